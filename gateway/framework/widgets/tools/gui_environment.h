#pragma once
// The GUI of the gateway window tests: a private Xvfb display and a wx
// application on it for the whole test program. When either cannot start,
// `*ready` stays false and the tests skip.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

#include <string>

#include "gui_capture.h"
#include "quorvel/gateway/widgets/dark_theme.h"
#include "zov/testing/xvfb.h"

namespace quorvel::gateway {

class GatewayGuiEnvironment : public ::testing::Environment {
 public:
  GatewayGuiEnvironment(std::string program, bool* ready) : program_(std::move(program)), ready_(ready) {}

  void SetUp() override {
    if (!xvfb_.Start()) return;
    GatewayDarkTheme::EnableDarkAppMode();
    wxApp::SetInstance(new wxApp());
    argv_[0] = program_.data();
    if (!wxEntryStart(argc_, argv_) || !wxTheApp->CallOnInit()) return;
    wxInitAllImageHandlers();
    *ready_ = true;
  }
  void TearDown() override {
    if (*ready_) {
      RunGuiFor(20);
      wxEntryCleanup();
    }
    xvfb_.Stop();
  }

 private:
  std::string program_;
  bool* ready_;
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  zov::testing::XvfbDisplay xvfb_;
};

}  // namespace quorvel::gateway
