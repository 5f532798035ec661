#pragma once
// A kit window holding one code-editor pane named "pyeditor.backtest" (it
// records the editor messages the pane posts to it), and a demo strategy.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/cef_control_ui.h"
#include "net/strategy_center_client.h"
#include "net/user_context.h"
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
  CCEFControlUI* Pane() {
    return static_cast<CCEFControlUI*>(paint_manager_.FindControl("pyeditor.backtest"));
  }
  std::vector<std::pair<zov::uikit::UINT, zov::uikit::WPARAM>> posted;

 protected:
  zov::uikit::LRESULT HandleCustomMessage(zov::uikit::UINT msg, zov::uikit::WPARAM wparam,
                                          zov::uikit::LPARAM lparam, bool& handled) override {
    if (msg == kMsgEditorSave || msg == kMsgEditorLive) {
      posted.emplace_back(msg, wparam);
      handled = true;
      return 0;
    }
    return WindowImplBase::HandleCustomMessage(msg, wparam, lparam, handled);
  }
};

// Logs the demo user in on the process-wide strategy-centre client, creates
// one backtest strategy and loads the user's strategies into the user
// context; the new strategy's id, or 0 with the reason in `error`.
inline int CreateDemoStrategy(const std::string& strategy_center, const std::string& name,
                              std::string& error) {
  auto client = CStrategyCenterClient::Instance();
  client->Connect(strategy_center);
  if (!client->UserLogin("13800138000", "quorvel123", error)) return 0;
  if (!client->CreateStrategy(name, 1, 100000, 0, "2024-01-02", "2024-03-01", error, {"sh600000"})) return 0;
  auto context = T_UserContext::Instance();
  if (!client->QueryStrategyList(context->user_id)) {
    error = "strategy list not loaded";
    return 0;
  }
  std::lock_guard lock(context->mutex);
  for (auto it = context->strategies.rbegin(); it != context->strategies.rend(); ++it) {
    if (it->second && it->second->name == name) return it->first;
  }
  error = "new strategy not listed";
  return 0;
}

}  // namespace quorvel::app::testing
