/*
 * Implements IMainWindow with a plain window that shows the title, the user name and a login
 * status. A 30-second timer does the recurring work: it sends the push heartbeat, checks both
 * connections for timeouts and refreshes the quote counter. The engine and the feed arrive through
 * setters after construction, so the timer tests each pointer before using it. Push records reach
 * the window as posted messages and are accepted without being displayed.
 */
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/dialog_kit/dialog_chrome.h"
#include "app/dialog_kit/ui_language.h"
#include "app/shell/main_window.h"
#include "app/shell/update_check.h"
#include "net/user_context.h"
#include "quorvel/net/data_feed_client.h"
#include "quorvel/net/message_push_client.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/window_impl_base.h"

namespace quorvel::app {
namespace {

using namespace zov::uikit;

constexpr UINT kConnectionTimer = 4;
constexpr UINT kConnectionTimerMs = 30'000;

// Posts push records to the window; a record the window never takes is
// freed by the message queue.
class WindowPushPoster final : public quorvel::net::IPushPoster {
 public:
  explicit WindowPushPoster(HWND hwnd) : hwnd_(hwnd) {}
  // Ownership of the record moves into the message queue with the post, so the caller no longer
  // holds it, whatever the result.
  bool Post(uint32_t message, std::unique_ptr<quorvel::net::PushRecord> record) override {
    return PostMessage(hwnd_, message, 0, std::move(record));
  }

 private:
  HWND hwnd_;
};

class CMainStandInWnd final : public WindowImplBase, public IMainWindow {
 public:
  explicit CMainStandInWnd(std::shared_ptr<CMessagePushClient> push) : push_(std::move(push)) {}

  const char* GetWindowClassName() const override { return "CMainStandInWnd"; }
  std::string GetSkinFolder() override { return "Skin"; }
  std::string GetSkinFile() override { return "main_standin.xml"; }

  bool CreateMainWindow(const std::string& title) override {
    if (Create(nullptr, title, 0x10CF0100, 0x00060100) == nullptr) return false;
    CenterWindow();
    return true;
  }
  // The qualified call reaches the base window's handle. A bare GetHWND() would call this override
  // again without end.
  HWND GetHWND() const override { return CWindowWnd::GetHWND(); }
  unsigned ShowModal() override {
    spdlog::info("主窗口已显示: {}", GetTitle());
    return CWindowWnd::ShowModal();
  }
  void SetEngine(std::shared_ptr<ITerminalEngine> engine) override { engine_ = std::move(engine); }
  void SetDataFeed(std::shared_ptr<CDataFeedClient> feed) override { feed_ = std::move(feed); }
  std::shared_ptr<quorvel::net::IPushPoster> PushPoster() override {
    // The poster copies the handle as it is now and does not follow later changes, so ask for it
    // after CreateMainWindow has succeeded.
    return std::make_shared<WindowPushPoster>(CWindowWnd::GetHWND());
  }

  void InitWindow() override {
    ApplyBrandTexts(paint_manager_);
    if (CControlUI* title = paint_manager_.FindControl("main.title")) title->SetText(GetTitle());
    std::string user;
    {
      // The inner block releases the context's mutex before any control is touched; only a copy of
      // the name leaves it.
      auto context = T_UserContext::Instance();
      std::lock_guard lock(context->mutex);
      user = context->user_name;
    }
    if (CControlUI* label = paint_manager_.FindControl("main.user")) label->SetText(user);
    SetI18nText(paint_manager_.FindControl("main.status"), "已登录");
    ApplyCaptionButtonImages(paint_manager_.FindControl("closebtn"), "close");
    SetTimer(kConnectionTimer, kConnectionTimerMs);
  }

  void OnClick(TNotifyUI& msg) override {
    if (msg.pSender != nullptr && msg.pSender->GetName() == "closebtn") {
      Close(IDOK);
      return;
    }
    WindowImplBase::OnClick(msg);
  }

  LRESULT ResponseDefaultKeyEvent(WPARAM) override { return 0; }

 protected:
  LRESULT HandleCustomMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override {
    if (msg == WM_TIMER && wparam == kConnectionTimer) {
      handled = true;
      if (push_) {
        push_->SendHeartbeat();
        push_->CheckReceiveTimeout();
      }
      if (feed_) feed_->CheckFeedTimeout();
      if (engine_) {
        // Only a CountingEngine can report a number of quotes. With another engine the label keeps
        // its text.
        if (auto* counting = dynamic_cast<CountingEngine*>(engine_.get())) {
          if (CControlUI* label = paint_manager_.FindControl("main.quotes")) {
            label->SetText(fmt::format("{}: {}", Tr("行情推送"), counting->quotes()));
          }
        }
      }
      return 0;
    }
    if (msg == kMsgRunAutoUpdateCheck) {
      handled = true;
      if (auto* check = TerminalUpdateCheck::Current()) check->RunAutoUpdateCheck();
      return 0;
    }
    if (msg == kMsgUpdateBadge) {
      handled = true;
      ++badge_messages_;
      return 0;
    }
    // Both ends of the range are included. The test stands after the two named messages so that it
    // cannot swallow them should their values fall inside it.
    if (msg >= WM_USER + 100 && msg <= WM_USER + 140) {
      // Push records and task results: the stand-in shows none; the queue frees them.
      handled = true;
      return 0;
    }
    return WindowImplBase::HandleCustomMessage(msg, wparam, lparam, handled);
  }

 private:
  std::shared_ptr<CMessagePushClient> push_;
  std::shared_ptr<CDataFeedClient> feed_;
  std::shared_ptr<ITerminalEngine> engine_;
  int badge_messages_ = 0;
};

}  // namespace

std::unique_ptr<IMainWindow> MakeStandInMainWindow(std::shared_ptr<CMessagePushClient> push_client) {
  return std::make_unique<CMainStandInWnd>(std::move(push_client));
}

}  // namespace quorvel::app
