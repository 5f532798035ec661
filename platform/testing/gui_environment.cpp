/*
 * Brings up a private display, then wx on it, then the caller's own step, and takes them down in
 * reverse. SetUp returns at the first step that fails, which leaves ready_ false, and TearDown
 * touches wx only if wx_running_ was set.
 */
#include "zov/testing/gui_environment.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

#include <utility>

#include "zov/testing/xvfb.h"

namespace zov::testing {

GuiEnvironment::GuiEnvironment(GuiOptions options)
    : options_(std::move(options)), xvfb_(std::make_unique<XvfbDisplay>()) {}

// Defaulted here, where XvfbDisplay is a complete type, as unique_ptr needs to delete it.
GuiEnvironment::~GuiEnvironment() = default;

void GuiEnvironment::SetUp() {
  if (!xvfb_->Start(options_.screen)) return;
  if (options_.before_wx) options_.before_wx();
  wxApp::SetInstance(new wxApp());  // a GUI application: without one wx starts a console one
  argv_[0] = options_.program.data();
  if (!wxEntryStart(argc_, argv_) || !wxTheApp->CallOnInit()) return;
  wx_running_ = true;
  wxInitAllImageHandlers();
  ready_ = !options_.after_wx || options_.after_wx();
}

void GuiEnvironment::TearDown() {
  if (wx_running_) {
    if (options_.before_cleanup) options_.before_cleanup();
    wxEntryCleanup();
    wx_running_ = false;
  }
  ready_ = false;
  xvfb_->Stop();
}

GuiEnvironment* AddGuiEnvironment(GuiOptions options) {
  auto* environment = new GuiEnvironment(std::move(options));
  ::testing::AddGlobalTestEnvironment(environment);
  return environment;
}

}  // namespace zov::testing
