/*
 * Hosts a web view with a code editor inside a kit control, and carries code between the editor,
 * the user context and the server. The view is made the first time the control is really visible;
 * until its page has loaded, code waits in pending_code_. After that, text goes in by script and
 * comes back as bridge messages. A save first updates the strategy in the user context, then calls
 * ModifyCode off to the side, and its result returns through the hidden ResultSink window to the
 * save callback.
 */
#include "app/shell/cef_control_ui.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "app/shell/dialog_tasks.h"
#include "app/theme_palette.h"
#include "net/strategy_center_client.h"
#include "net/user_context.h"
#include "zov/browser/editor_scripts.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/window_wnd.h"

namespace quorvel::app {

using namespace zov::uikit;

namespace {

// A static inside the function exists from its first use, so the setter does not depend on the
// order in which globals are built. An empty factory means no view is ever made.
WebViewFactory& Factory() {
  static WebViewFactory factory;
  return factory;
}

std::string& Pages() {
  static std::string folder;
  return folder;
}

constexpr const char* kInvalidStrategy = "策略信息无效";
constexpr const char* kNothingToSave = "没有可保存的策略代码";

}  // namespace

// A hidden window that takes save results back onto the UI thread.
struct CCEFControlUI::ResultSink final : public CWindowWnd {
  explicit ResultSink(CCEFControlUI* owner) : owner(owner) {}
  const char* GetWindowClassName() const override { return "CEFControlResultSink"; }
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override {
    if (msg == kMsgDialogTaskResult) {
      if (auto result = TakePostedPayload<GrpcBoolResult>(lparam)) {
        // The callback is moved out and the member cleared before the call, so the callback may
        // start another save without its new callback being wiped afterwards. The explicit null is
        // needed because a moved-from std::function has no guaranteed state.
        if (auto callback = std::move(owner->on_save_)) {
          owner->on_save_ = nullptr;
          callback(result->ok, result->message);
        }
      }
      return 0;
    }
    return CWindowWnd::HandleMessage(msg, wparam, lparam);
  }
  CCEFControlUI* owner;
};

void SetWebViewFactory(WebViewFactory factory) {
  Factory() = std::move(factory);
}
std::unique_ptr<zov::browser::IWebView> MakeWebView(HWND host) {
  return Factory() ? Factory()(host) : nullptr;
}
void SetPagesFolder(std::string folder) {
  Pages() = std::move(folder);
}
const std::string& PagesFolder() {
  return Pages();
}

CCEFControlUI::CCEFControlUI() = default;

CCEFControlUI::~CCEFControlUI() {
  // Joined first: the savers post to the sink's window, and destroying a std::thread that is still
  // joinable ends the program. This waits for any running ModifyCode call.
  for (auto& saver : savers_) saver.join();
  // The sink holds a raw pointer to this control, so its window must go before the control does.
  if (sink_ && IsWindow(sink_->GetHWND())) sink_->DestroyWindow();
  view_.reset();
  on_code_ = nullptr;
  on_save_ = nullptr;
}

void* CCEFControlUI::GetInterface(std::string_view name) {
  if (name == "CEFControlUI") return this;
  return CControlUI::GetInterface(name);
}

void CCEFControlUI::DoInit() {
  CreateViewIfShown();
}

// One hidden ancestor is enough to hide the control, whatever its own flag says.
bool CCEFControlUI::ShownInWindow() const {
  for (const CControlUI* control = this; control != nullptr; control = control->GetParent()) {
    if (!control->IsVisible()) return false;
  }
  return true;
}

void CCEFControlUI::SetVisible(bool visible) {
  CControlUI::SetVisible(visible);
  CreateViewIfShown();
}

void CCEFControlUI::SetInternVisible(bool visible) {
  CControlUI::SetInternVisible(visible);
  CreateViewIfShown();
}

// Can be called any number of times: it returns once a view exists, and a later call tries again
// if the factory gave none. Hiding the control afterwards keeps the view and its text.
void CCEFControlUI::CreateViewIfShown() {
  CPaintManagerUI* manager = GetManager();
  // Each view is a web process: an editor on a page never shown costs none.
  if (view_ || manager == nullptr || !Factory() || !ShownInWindow()) return;
  HWND host = manager->GetPaintWindow();
  view_ = Factory()(host);
  if (!view_) return;
  sink_ = std::make_unique<ResultSink>(this);
  sink_->Create(nullptr, "", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 1, 1);
  // The handlers go in before LoadUrl, so the end of the load cannot be missed.
  view_->SetBridgeHandler([this](const zov::browser::BridgeMessage& message) { OnBridgeMessage(message); });
  view_->SetKeyHandler([this](const zov::browser::KeyEvent& key) { return OnKey(key); });
  view_->SetLoadEndHandler([this](const std::string& url) { OnPageLoaded(url); });
  // The control may have been laid out before the view existed, when MoveView had nothing to move.
  MoveView(GetPos());
  view_->LoadUrl(zov::browser::EditorPageUrl(PagesFolder(), quorvel::app::CurrentThemeIndex()));
}

void CCEFControlUI::OnPageLoaded(const std::string& url) {
  ApplySkinStyle(quorvel::app::CurrentThemeIndex());
  // The blank page the view starts on has no editor to take code.
  if (url.empty() || url.rfind("about:", 0) == 0) return;
  // From here on SetText, FetchCode and SaveCode talk to the page instead of pending_code_.
  page_ready_ = true;
  // Code handed over before the editor existed goes in now.
  if (pending_code_) view_->RunScript(zov::browser::BuildSetTextScript(*pending_code_));
  pending_code_.reset();
}

void CCEFControlUI::SetPos(RECT rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  MoveView(rc);
}

// Places the view over the control's area but clear of the docked agent panel. With a row ending
// at 1600, a dock 400 wide and a splitter of 6, the dock begins at 1194: a control from 200 to
// 1600 gets a view 994 wide, and one starting at 1300 gets width 0.
void CCEFControlUI::MoveView(const RECT& rc) {
  if (!view_) return;
  CPaintManagerUI* manager = GetManager();
  int right = rc.right;
  int width_override = -1;
  if (manager != nullptr) {
    CControlUI* dock = manager->FindControl("global.agent.dock");
    if (dock != nullptr && dock->IsVisible() && dock->GetFixedWidth() >= 1) {
      CControlUI* row = manager->FindControl("main.content.row");
      if (row == nullptr) row = manager->GetRoot();
      const RECT row_rc = row != nullptr ? row->GetPos() : rc;
      int taken = dock->GetFixedWidth();
      CControlUI* splitter = manager->FindControl("global.agent.splitter");
      if (splitter != nullptr && splitter->IsVisible() && splitter->GetFixedWidth() >= 1)
        taken += splitter->GetFixedWidth();
      // A dock as wide as the row's right edge or wider would put this at or below zero, so the
      // row's own left edge is used instead.
      const int dock_left = taken < row_rc.right ? row_rc.right - taken : row_rc.left;
      if (rc.left < dock_left) {
        right = std::min(dock_left, rc.right);
      } else {
        width_override = 0;  // never over the docked agent panel
      }
    }
  }
  const int width = width_override >= 0 ? 0 : std::max(right - rc.left, 0);
  view_->Move(rc.left, rc.top, width, std::max(rc.bottom - rc.top, 0));
}

// Does nothing without a view; OnPageLoaded applies the current theme anyway when a page arrives.
void CCEFControlUI::ApplySkinStyle(int theme_index) {
  if (view_) view_->RunScript(zov::browser::BuildSkinStyleScript(theme_index));
}

// Before the page is ready each call replaces the waiting code, so only the last text reaches the
// editor.
void CCEFControlUI::SetText(std::string_view code) {
  spdlog::debug("[DIAG] CEF SetText code_len={}", code.size());
  if (!view_ || !page_ready_) {
    // No editor yet: nobody can edit it, so this is its code until there is.
    pending_code_ = std::string(code);
    return;
  }
  view_->RunScript(zov::browser::BuildSetTextScript(code));
}

// With an editor the answer comes later, as a getcode_reply message; without one the callback runs
// before this method returns. Callers must cope with both. A new call replaces a callback still
// waiting.
void CCEFControlUI::FetchCode(CodeCallback on_code) {
  on_code_ = std::move(on_code);
  if (view_ && page_ready_) {
    view_->RunScript(zov::browser::kFetchCodeScript);
    return;
  }
  // No editor yet: its code is what it was handed, or none.
  OnBridgeMessage({.name = "getcode_reply", .text = pending_code_.value_or(std::string())});
}

void CCEFControlUI::SaveCode(int strategy_id, SaveCallback on_result) {
  on_save_ = std::move(on_result);
  if (view_ && page_ready_) {
    // The page answers with a savecode message that carries the id and its text, and
    // OnBridgeMessage passes both to StoreAndSave.
    view_->RunScript(zov::browser::BuildSaveCodeScript(strategy_id));
  } else if (pending_code_ && !pending_code_->empty()) {
    StoreAndSave(strategy_id, *pending_code_);
  } else if (auto callback = std::move(on_save_)) {
    // Never overwrite the stored code with an editor that holds nothing.
    on_save_ = nullptr;
    callback(false, kNothingToSave);
  }
}

// Messages with any other name are ignored.
void CCEFControlUI::OnBridgeMessage(const zov::browser::BridgeMessage& message) {
  if (message.name == "savecode") {
    StoreAndSave(message.strategy_id, message.text);
  } else if (message.name == "getcode_reply") {
    if (auto callback = std::move(on_code_)) {
      on_code_ = nullptr;
      callback(message.text);
    }
  }
}

void CCEFControlUI::StoreAndSave(int strategy_id, const std::string& code) {
  bool known = false;
  {
    // The lock covers only the lookup and the copy. It is released before the callback or the
    // server call, so neither runs with the context's mutex held.
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    auto it = context->strategies.find(strategy_id);
    // An entry holding a null pointer counts as unknown, just like a missing one.
    if (it != context->strategies.end() && it->second) {
      // The local copy changes before the server has answered and keeps the new text even if
      // ModifyCode then fails.
      it->second->python_code = code;
      known = true;
    }
  }
  if (!known) {
    if (auto callback = std::move(on_save_)) {
      on_save_ = nullptr;
      callback(false, kInvalidStrategy);
    }
    return;
  }
  // Id and code are captured by value, because the task can outlive this call and runs apart from
  // the editor.
  DialogTask task = [strategy_id, code](GrpcBoolResult* result) {
    std::string error;
    result->ok = CStrategyCenterClient::Instance()->ModifyCode(strategy_id, code, error);
    result->message = error;
  };
  const HWND sink = sink_ ? sink_->GetHWND() : nullptr;
  if (IDialogTaskPoster* poster = CurrentDialogTaskPoster()) {
    poster->PostDialogTask(sink, std::move(task), 0);
    return;
  }
  // No worker queue yet: one short-lived thread per save, joined with the pane.
  savers_.emplace_back([sink, task = std::move(task)] {
    auto result = std::make_unique<GrpcBoolResult>();
    task(result.get());
    // Posting hands the result to the sink's thread, so the save callback never runs on the saver
    // thread.
    PostMessage(sink, kMsgDialogTaskResult, 0, std::move(result));
  });
}

// Returns true for the three editor shortcuts and false for other keys or when the host window is
// gone. The actions are posted rather than called, so they run from the message loop after this
// handler has returned. kMsgEditorLive carries 0 to start and 1 to stop.
bool CCEFControlUI::OnKey(const zov::browser::KeyEvent& key) {
  CPaintManagerUI* manager = GetManager();
  if (manager == nullptr || !IsWindow(manager->GetPaintWindow())) return false;
  const HWND host = manager->GetPaintWindow();
  switch (zov::browser::ClassifyEditorKey(GetName(), key.key_code, key.ctrl, key.shift, key.alt)) {
    case zov::browser::EditorShortcut::kSave:
      PostMessage(host, kMsgEditorSave, 0, 0);
      return true;
    case zov::browser::EditorShortcut::kStartLive:
      PostMessage(host, kMsgEditorLive, 0, 0);
      return true;
    case zov::browser::EditorShortcut::kStopLive:
      PostMessage(host, kMsgEditorLive, 1, 0);
      return true;
    case zov::browser::EditorShortcut::kNone:
      break;
  }
  return false;
}

}  // namespace quorvel::app
