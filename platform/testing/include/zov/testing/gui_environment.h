#pragma once
// The one GUI of a test program's window tests: a private Xvfb display and a
// wx application on it, started before the first test and ended after the
// last. When either cannot start the environment is not ready and the tests
// skip. No wx header here: an area adds its own steps through the hooks.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace zov::testing {

class XvfbDisplay;

struct GuiOptions {
  std::string program;                   // argv[0] of the wx application
  std::string screen = "1600x900x24";    // the display's screen, as Xvfb takes it
  std::function<void()> before_wx;       // the display is up, wx not started: themes, environment
  std::function<bool()> after_wx;        // wx runs: what the tests need beside it; false: not ready
  std::function<void()> before_cleanup;  // the last test is done, wx still runs
};

class GuiEnvironment final : public ::testing::Environment {
 public:
  explicit GuiEnvironment(GuiOptions options);
  ~GuiEnvironment() override;
  GuiEnvironment(const GuiEnvironment&) = delete;
  GuiEnvironment& operator=(const GuiEnvironment&) = delete;

  void SetUp() override;
  void TearDown() override;
  // Whether the display, wx and the area's steps all started.
  bool ready() const { return ready_; }

 private:
  GuiOptions options_;
  std::unique_ptr<XvfbDisplay> xvfb_;
  bool wx_running_ = false;
  bool ready_ = false;
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
};

// Adds the program's GUI environment (GoogleTest owns it); once a program, at
// namespace scope, so that it starts before the first test.
GuiEnvironment* AddGuiEnvironment(GuiOptions options);

}  // namespace zov::testing
