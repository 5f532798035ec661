#pragma once
// Every test of this program runs inside one wx GUI application on a private
// Xvfb display, started before the first test; tests skip without Xvfb.

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <functional>
#include <memory>

namespace quorvel::gateway::testing {

bool GuiAvailable();

#define QUORVEL_REQUIRE_GUI() \
  if (!::quorvel::gateway::testing::GuiAvailable()) GTEST_SKIP() << "no Xvfb display"

// A shown top-level frame destroyed at the end of the test.
class TestFrame {
 public:
  explicit TestFrame(const wxSize& size = wxSize(800, 600));
  ~TestFrame();
  wxFrame* get() const { return frame_; }
  wxFrame* operator->() const { return frame_; }

 private:
  wxFrame* frame_;
};

// A click as the toolkit delivers it: wxEVT_BUTTON from the button itself.
void Click(wxWindow* button);
// Focus moving onto or away from a window.
void SendFocus(wxWindow* window, bool gained);
// Runs `action` on the first modal dialog once its modal loop runs. The
// caller keeps the returned timer until that loop has ended.
[[nodiscard]] std::unique_ptr<wxTimer> WhenModal(std::function<void(wxDialog*)> action);

}  // namespace quorvel::gateway::testing
