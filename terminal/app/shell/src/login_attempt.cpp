// The login dialog's attempt: the calls run on a worker thread, the dialog's
// loop keeps painting and says what it waits for and for how long, and a
// failure's reason stays in view with the dialog ready for the next try.

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <string_view>
#include <vector>

#include "app/dialog_kit/ui_language.h"
#include "app/shell/login_dialog.h"
#include "app/theme_palette.h"
#include "net/call_cancel.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/win_messages.h"

namespace quorvel::app {

using namespace zov::uikit;

namespace {

constexpr UINT kAttemptStepMsg = WM_APP + 31;
constexpr UINT kAttemptDoneMsg = WM_APP + 32;

}  // namespace

std::string CLoginDialog::StatusText() const {
  const CControlUI* c = paint_manager_.FindControl("error_msg");
  return c != nullptr ? c->GetText() : std::string();
}

void CLoginDialog::ShowStatus(const std::string& text, bool is_error) {
  CControlUI* c = paint_manager_.FindControl("error_msg");
  if (c == nullptr) return;
  const auto& palette = CurrentThemePalette();
  const bool light = quorvel::app::IsLightColor(palette.panelBackground);
  const uint32_t color = !is_error ? palette.dialogText : light ? 0xFFC62828 : 0xFFFF6B6B;
  c->SetAttribute("textcolor", fmt::format("#{:08X}", color));
  c->SetText(text);
}

void CLoginDialog::StartAttempt(const quorvel::net::LoginSettings& typed) {
  cancel_ = std::make_shared<quorvel::net::CallCancel>();
  waited_s_ = 0;
  ShowAttemptStep(LoginAttempt::kConnecting, typed.server_address);
  SetI18nText(paint_manager_.FindControl("sumbit_login"), "取消登录");
  SetTimer(kLoginWaitTimer, 1000);
  const HWND hwnd = GetHWND();
  worker_ = std::thread([hwnd, typed, run = attempt_.run, cancel = cancel_] {
    quorvel::net::CallCancel::Scope scope(cancel);
    const LoginAttempt::Progress progress = [hwnd](LoginAttempt::Step step, const std::string& address) {
      zov::uikit::PostMessage(hwnd, kAttemptStepMsg, static_cast<WPARAM>(step),
                              std::make_unique<std::string>(address));
    };
    std::string reason = run(typed, progress);
    zov::uikit::PostMessage(hwnd, kAttemptDoneMsg, 0, std::make_unique<std::string>(std::move(reason)));
  });
}

void CLoginDialog::ShowAttemptStep(LoginAttempt::Step step, const std::string& address) {
  const std::string_view pattern = step == LoginAttempt::kConnecting  ? "正在连接 {}"
                                   : step == LoginAttempt::kLoggingIn ? "正在登录 {}"
                                                                      : "正在加载数据 {}";
  // Which server a login waits on, for whoever reads the log of a stalled one,
  // in the log's own words whatever the screen's language.
  spdlog::info("登录: {}", fmt::format(fmt::runtime(pattern), address));
  OnAttemptStep(TrFormat(pattern, address));
}

void CLoginDialog::OnAttemptStep(std::string step) {
  step_ = std::move(step);
  ShowStatus(waited_s_ > 0 ? TrFormat("{}（已等待 {} 秒）", step_, waited_s_) : step_, false);
}

void CLoginDialog::OnAttemptDone(std::string reason) {
  if (worker_.joinable()) worker_.join();
  KillTimer(kLoginWaitTimer);
  const bool cancelled = cancel_ && cancel_->Cancelled();
  cancel_.reset();
  step_.clear();
  SetI18nText(paint_manager_.FindControl("sumbit_login"), "登  录");
  if (reason.empty() && !cancelled) {
    Close(1);
    return;
  }
  if (cancelled) {
    ShowStatus(Tr("已取消登录"), false);
    return;
  }
  spdlog::info("登录失败: {}", reason);
  ShowStatus(TrReason(reason), true);
  if (attempt_.failed) attempt_.failed(reason);
}

void CLoginDialog::CancelAttempt() {
  if (cancel_) cancel_->Cancel();
}

bool CLoginDialog::HandleAttemptMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_TIMER && wparam == kLoginWaitTimer) {
    ++waited_s_;
    if (!step_.empty()) OnAttemptStep(step_);
    return true;
  }
  if (msg != kAttemptStepMsg && msg != kAttemptDoneMsg) return false;
  std::unique_ptr<std::string> text = TakePostedPayload<std::string>(lparam);
  std::string value = text ? std::move(*text) : std::string();
  if (msg == kAttemptStepMsg) {
    if (worker_.joinable()) ShowAttemptStep(static_cast<LoginAttempt::Step>(wparam), value);
  } else {
    OnAttemptDone(std::move(value));
  }
  return true;
}

void CLoginDialog::EndAttempt() {
  CancelAttempt();
  if (worker_.joinable()) worker_.join();
  cancel_.reset();
}

}  // namespace quorvel::app
