#pragma once
// Headless fixture of the chrome tests: the skin from the source tree, the
// headless host on a manual clock, scripted message boxes, the black skin.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/theme_palette.h"
#include "zov/clock.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/skin_resources.h"
#include "zov/uikit/ui_host.h"

namespace quorvel::mainframe::testing {

class ChromeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* src = std::getenv("QUORVEL_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    auto skin = zov::uikit::OpenSkinFolder(std::string(src) + "/terminal/skin");
    ASSERT_TRUE(skin.ok());
    zov::uikit::SetProcessSkin(*skin);
    zov::uikit::SetCurrentHost(&host_);
    zov::uikit::SetMessageBoxService(&dialogs_);
    zov::app::SelectThemePalette(0, zov::app::CurrentThemePalette());
    host_.SetModalGiveUpMs(2000);
  }
  void TearDown() override {
    host_.SetIdleHandler(nullptr);
    zov::uikit::SetMessageBoxService(nullptr);
    zov::uikit::SetCurrentHost(nullptr);
    zov::uikit::SetProcessSkin(nullptr);
    zov::app::SelectThemePalette(0, zov::app::CurrentThemePalette());
  }
  // Advances the clock in steps of `step_ms`, pumping after each.
  void Run(int64_t total_ms, int64_t step_ms = 20) {
    for (int64_t done = 0; done < total_ms; done += step_ms) {
      clock_.Advance(step_ms);
      host_.Pump();
    }
  }
  // Where the tests write their pictures.
  static std::string PngPath(const std::string& name) {
    const char* bin = std::getenv("QUORVEL_BINARY_DIR");
    std::filesystem::path dir = std::filesystem::path(bin != nullptr ? bin : ".") / "test-png" / "mainframe-chrome";
    std::filesystem::create_directories(dir);
    return (dir / (name + ".png")).string();
  }

  zov::ManualClock clock_;
  zov::uikit::HeadlessHost host_{clock_};
  zov::uikit::ScriptedDialogs dialogs_;
};

}  // namespace quorvel::mainframe::testing
