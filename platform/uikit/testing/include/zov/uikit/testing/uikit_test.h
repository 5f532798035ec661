#pragma once
// The fixture of the kit's window tests: the headless host on a manual clock
// and fixed-advance text measuring, installed for one test.

#include <gtest/gtest.h>

#include "zov/canvas/fixed_advance_text_measurer.h"
#include "zov/canvas/text_measurer.h"
#include "zov/clock.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/testing/test_window.h"

namespace zov::uikit::testing {

// Installs the headless host and the fixed measurer for one test.
class UikitTest : public ::testing::Test {
 protected:
  UikitTest() : host_(clock_), measurer_scope_(measurer_) { SetCurrentHost(&host_); }
  ~UikitTest() override { SetCurrentHost(nullptr); }

  ManualClock clock_;
  HeadlessHost host_;
  canvas::FixedAdvanceTextMeasurer measurer_;
  canvas::ScopedTextMeasurer measurer_scope_;
};

}  // namespace zov::uikit::testing
