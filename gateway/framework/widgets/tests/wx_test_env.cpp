/*
 * Gives the widget tests their GUI: an environment registered during static initialisation, frames
 * that are shown and painted before use, and events handed directly to a window's handlers. The
 * helpers wait by running the GUI loop, so they work only while the environment is ready.
 */
#include "wx_test_env.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include <memory>

#include "gateway_gui_options.h"
#include "widget_gallery.h"

namespace quorvel::gateway::testing {
namespace {

// The gateways' GUI test environment, under this program's name.
auto* const kEnvironment = zov::testing::AddGuiEnvironment(GatewayGuiOptions("gw_widgets_tests"));

}  // namespace

bool GuiAvailable() {
  return kEnvironment->ready();
}

TestFrame::TestFrame(const wxSize& size)
    : frame_(new wxFrame(nullptr, wxID_ANY, "test", wxPoint(0, 0), size)) {
  frame_->Show();
  RunGuiFor(30);
}

TestFrame::~TestFrame() {
  // Destroy() only queues a top-level window for deletion; the short loop run lets idle processing
  // delete it.
  frame_->Destroy();
  RunGuiFor(10);
}

void Click(wxWindow* button) {
  wxCommandEvent event(wxEVT_BUTTON, button->GetId());
  event.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(event);
}

void SendFocus(wxWindow* window, bool gained) {
  wxFocusEvent event(gained ? wxEVT_SET_FOCUS : wxEVT_KILL_FOCUS, window->GetId());
  event.SetEventObject(window);
  window->GetEventHandler()->ProcessEvent(event);
}

std::unique_ptr<wxTimer> WhenModal(std::function<void(wxDialog*)> action) {
  auto timer = std::make_unique<wxTimer>();
  timer->Bind(wxEVT_TIMER, [timer = timer.get(), action](wxTimerEvent&) {
    for (wxWindow* window : wxTopLevelWindows) {
      auto* dialog = wxDynamicCast(window, wxDialog);
      if (dialog != nullptr && dialog->IsModal()) {
        // Stopped first, because the action may run a nested loop in which another tick would call
        // it again.
        timer->Stop();
        action(dialog);
        return;
      }
    }
  });
  timer->Start(20);
  return timer;
}

}  // namespace quorvel::gateway::testing
