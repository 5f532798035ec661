#pragma once
// A headless kit window built from a layout text whose "AgentChatView" tags
// make chat views: what the panel and chat view tests put controls in.

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "agent/ui/agent_chat_view.h"
#include "zov/uikit/dialog_builder.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/win_messages.h"
#include "zov/uikit/window_wnd.h"

namespace quorvel::agent::testing {

class AgentUiWindow : public zov::uikit::CWindowWnd, public zov::uikit::IDialogBuilderCallback {
 public:
  const char* GetWindowClassName() const override { return "AgentUiWindow"; }
  zov::uikit::CControlUI* CreateControl(std::string_view tag) override {
    if (tag == CAgentChatView::kClassName) return new CAgentChatView();
    return extra_controls ? extra_controls(tag) : nullptr;
  }
  // Tags a test adds; null for the others.
  std::function<zov::uikit::CControlUI*(std::string_view)> extra_controls;
  // `body` is the root control's markup; false when the layout fails.
  bool Build(int w, int h, const std::string& body) {
    if (Create(nullptr, "agent", zov::uikit::WS_POPUP, 0, 0, 0, w, h) == nullptr) return false;
    pm.Init(GetHWND());
    zov::uikit::CDialogBuilder builder;
    auto root = builder.Build(
        "<Window size=\"" + std::to_string(w) + "," + std::to_string(h) + "\">" + body + "</Window>", this,
        &pm);
    if (!root) return false;
    pm.AttachDialog(root.value());
    ResizeClient(w, h);
    pm.UpdateLayout();
    return true;
  }
  zov::uikit::CPaintManagerUI pm;

 protected:
  zov::uikit::LRESULT HandleMessage(zov::uikit::UINT msg, zov::uikit::WPARAM w,
                                    zov::uikit::LPARAM l) override {
    zov::uikit::LRESULT result = 0;
    if (pm.GetPaintWindow() != nullptr && pm.MessageHandler(msg, w, l, result)) return result;
    return CWindowWnd::HandleMessage(msg, w, l);
  }
};

// A skin file's root element (without the XML declaration and comments).
inline std::string SkinFileBody(const std::string& relative) {
  const char* root = std::getenv("QUORVEL_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/terminal/skin/" + relative);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  for (const char* open : {"<?", "<!--"}) {
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open)) {
      const size_t close = text.find(open[1] == '?' ? "?>" : "-->", at);
      text.erase(at, close + (open[1] == '?' ? 2 : 3) - at);
    }
  }
  return text;
}

}  // namespace quorvel::agent::testing
