#pragma once
// One wx GUI application on a private Xvfb display for a whole test program,
// started before the first test; tests skip when `WxGui::available` is false.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

#include "zov/testing/xvfb.h"

namespace quorvel::gateway::ctp {

class WxGui : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!xvfb_.Start()) return;
    wxApp::SetInstance(new wxApp());
    static int argc = 1;
    static char name[] = "ctp_gui_tests";
    static char* argv[] = {name, nullptr};
    available = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    if (available) wxInitAllImageHandlers();
  }
  void TearDown() override {
    if (available) wxEntryCleanup();
    xvfb_.Stop();
  }
  static inline bool available = false;

 private:
  zov::testing::XvfbDisplay xvfb_;
};

}  // namespace quorvel::gateway::ctp
