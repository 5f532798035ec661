#pragma once
// A kit window holding one code-editor pane named "pyeditor.backtest"; it
// records the editor messages the pane posts to it.

#include <utility>
#include <vector>

#include "app/shell/cef_control_ui.h"
#include "zov/uikit/window_impl_base.h"

namespace quorvel::app::testing {

class EditorWindow final : public zov::uikit::WindowImplBase {
 public:
  const char* GetWindowClassName() const override { return "EditorWindow"; }
  std::string GetSkinFolder() override { return {}; }
  std::string GetSkinFile() override {
    return R"(<Window size="640,420"><VerticalLayout><CEFControlUI name="pyeditor.backtest"/></VerticalLayout></Window>)";
  }
  zov::uikit::CControlUI* CreateControl(std::string_view name) override {
    return name == "CEFControlUI" ? new CCEFControlUI() : nullptr;
  }
  CCEFControlUI* Pane() { return static_cast<CCEFControlUI*>(paint_manager_.FindControl("pyeditor.backtest")); }
  std::vector<std::pair<zov::uikit::UINT, zov::uikit::WPARAM>> posted;

 protected:
  zov::uikit::LRESULT HandleCustomMessage(zov::uikit::UINT msg, zov::uikit::WPARAM wparam, zov::uikit::LPARAM lparam,
                                          bool& handled) override {
    if (msg == kMsgEditorSave || msg == kMsgEditorLive) {
      posted.emplace_back(msg, wparam);
      handled = true;
      return 0;
    }
    return WindowImplBase::HandleCustomMessage(msg, wparam, lparam, handled);
  }
};

}  // namespace quorvel::app::testing
