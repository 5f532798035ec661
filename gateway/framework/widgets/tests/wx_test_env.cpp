#include "wx_test_env.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <memory>

#include "quorvel/gateway/widgets/dark_theme.h"
#include "widget_gallery.h"
#include "zov/testing/xvfb.h"

namespace quorvel::gateway::testing {
namespace {

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!xvfb_.Start()) return;
    GatewayDarkTheme::EnableDarkAppMode();  // before the toolkit, as every gateway does
    wxApp::SetInstance(new wxApp());
    static int argc = 1;
    static char name[] = "gw_widgets_tests";
    static char* argv[] = {name, nullptr};
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return;
    wxInitAllImageHandlers();
    available_ = true;
  }
  void TearDown() override {
    if (available_) {
      RunGuiFor(20);
      wxEntryCleanup();
    }
    xvfb_.Stop();
  }
  static bool available_;

 private:
  zov::testing::XvfbDisplay xvfb_;
};

bool GuiEnvironment::available_ = false;

[[maybe_unused]] auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

bool GuiAvailable() {
  return GuiEnvironment::available_;
}

TestFrame::TestFrame(const wxSize& size)
    : frame_(new wxFrame(nullptr, wxID_ANY, "test", wxPoint(0, 0), size)) {
  frame_->Show();
  RunGuiFor(30);
}

TestFrame::~TestFrame() {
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
