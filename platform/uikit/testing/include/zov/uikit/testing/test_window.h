#pragma once
// A window built from a layout text that records the notifications and
// messages it receives: the kit's tests, the screen checks and the layout
// fuzzer open their layouts in it. Test plumbing: nothing of the product
// links it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zov/uikit/dialog_builder.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/window_wnd.h"

namespace zov::uikit::testing {

struct Seen {
  std::string type;
  std::string sender;
  WPARAM wparam;
  LPARAM lparam;
};

class TestWindow : public CWindowWnd, public INotifyUI, public IDialogBuilderCallback {
 public:
  const char* GetWindowClassName() const override { return "TestWindow"; }

  // Creates the window and builds the layout into it; false on failure.
  bool Open(const std::string& xml, int cx = 400, int cy = 300, HWND owner = nullptr) {
    xml_ = xml;
    return Create(owner, "test", WS_POPUP, 0, 0, 0, cx, cy) != nullptr && pm.GetRoot() != nullptr;
  }
  // The layout the next Create builds (Open sets it too).
  void SetLayout(std::string xml) { xml_ = std::move(xml); }
  void Notify(TNotifyUI& msg) override {
    seen.push_back(Seen{msg.sType, msg.pSender ? msg.pSender->GetName() : "", msg.wParam, msg.lParam});
    if (on_notify) on_notify(msg);
  }
  CControlUI* CreateControl(std::string_view class_name) override {
    return create_control ? create_control(class_name) : nullptr;
  }
  // Notifications of one type, in order.
  std::vector<Seen> Of(const std::string& type) const {
    std::vector<Seen> out;
    for (const Seen& s : seen) {
      if (s.type == type) out.push_back(s);
    }
    return out;
  }
  template <typename T>
  T* Find(std::string_view name) {
    return dynamic_cast<T*>(pm.FindControl(name));
  }

  CPaintManagerUI pm;
  std::vector<Seen> seen;
  std::vector<UINT> messages;  // every message number seen, in order
  std::function<void(TNotifyUI&)> on_notify;
  std::function<CControlUI*(std::string_view)> create_control;
  std::function<bool(UINT, WPARAM, LPARAM, LRESULT*)> on_message;  // true = handled
  std::string build_error;

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM w, LPARAM l) override {
    messages.push_back(msg);
    if (msg == WM_CREATE) {
      pm.Init(GetHWND());
      CDialogBuilder builder;
      auto root = builder.Build(xml_, this, &pm);
      if (!root) {
        build_error = root.message();
        return -1;
      }
      pm.AttachDialog(root.value());
      pm.AddNotifier(this);
      return 0;
    }
    LRESULT result = 0;
    if (on_message && on_message(msg, w, l, &result)) return result;
    if (pm.MessageHandler(msg, w, l, result)) return result;
    return CWindowWnd::HandleMessage(msg, w, l);
  }

 private:
  std::string xml_;
};

}  // namespace zov::uikit::testing
