#pragma once
// Headless fixture of the chrome tests: the main window's (skin from the
// source tree, headless host on a manual clock, scripted message boxes, the
// black skin), plus clock steps and a folder for pictures.

#include <filesystem>
#include <string>

#include "mainframe/chrome/browser_panes.h"
#include "mainframe_test_support.h"

namespace quorvel::mainframe::testing {

class ChromeTest : public HeadlessTest {
 protected:
  void TearDown() override {
    HeadlessTest::TearDown();
    quorvel::app::SelectThemePalette(0, quorvel::app::CurrentThemePalette());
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
    std::filesystem::path dir =
        std::filesystem::path(bin != nullptr ? bin : ".") / "test-png" / "mainframe-chrome";
    std::filesystem::create_directories(dir);
    return (dir / (name + ".png")).string();
  }
};

// A window whose layout holds the two browser panes.
class PanesWindow final : public zov::uikit::WindowImplBase {
 public:
  explicit PanesWindow(std::string layout) : layout_(std::move(layout)) {}
  const char* GetWindowClassName() const override { return "PanesWindow"; }
  zov::uikit::CControlUI* CreateControl(std::string_view tag) override {
    return CreateBrowserPaneControl(tag);
  }

 protected:
  std::string GetSkinFolder() override { return {}; }
  std::string GetSkinFile() override { return layout_; }

 private:
  std::string layout_;
};

}  // namespace quorvel::mainframe::testing
