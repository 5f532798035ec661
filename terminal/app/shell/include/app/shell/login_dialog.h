#pragma once
// The login dialog: server and quote-server choice, login name and
// password, saved accounts, the three-second auto-login countdown, and the
// doors to the forgot-password and register dialogs. It stores the login
// settings and, given a login attempt, runs it on a thread of its own while
// it stays up, saying what it waits for; it closes with 1 once the login
// succeeded and keeps a failed one's reason in view. Without an attempt it
// closes with 1 at once and start-up logs in.

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/dialog_kit/dialog_chrome.h"
#include "app/shell/shell_dialog_base.h"
#include "net/login_settings.h"
#include "zov/uikit/window_impl_base.h"

namespace quorvel::net {
class CallCancel;
}

namespace quorvel::app {

// A login made from the dialog.
struct LoginAttempt {
  // What the attempt waits on, and the address it waits for; the dialog says it.
  enum Step { kConnecting, kLoggingIn, kLoading };
  using Progress = std::function<void(Step step, const std::string& address)>;
  // On the dialog's worker thread, with what was typed: tells each step it
  // waits on and answers "" once logged in, else why not. The calls it makes
  // end when the dialog cancels them.
  std::function<std::string(const quorvel::net::LoginSettings& typed, const Progress& progress)> run;
  // On the UI thread, after a run failed (not after a cancelled one).
  std::function<void(const std::string& reason)> failed;
};

class CLoginDialog : public zov::uikit::WindowImplBase {
 public:
  static constexpr zov::uikit::UINT kAutoLoginTimer = 3;
  // Once a second while a login attempt waits: the seconds it has waited.
  static constexpr zov::uikit::UINT kLoginWaitTimer = 4;

  CLoginDialog(quorvel::net::ISettingsStore& store, quorvel::net::ISecretProtector& protector);
  ~CLoginDialog() override;

  // Creates the dialog (title "用户登录") with the desktop as parent.
  bool CreateDialog();

  std::string GetServerAddress() const;
  std::string GetMarketServerAddress() const;

  // Popup call-backs.
  void SetServerAddress(const std::string& address);
  // The per-server TLS switch of the current server: kTlsLocal for a loopback
  // address (never encrypted unless its catalogue says so), else whether the
  // user turned TLS off for it. Changing it applies to the next connections.
  enum TlsChoice { kTlsLocal, kTlsOn, kTlsOff };
  TlsChoice ServerTlsChoice() const;
  void SetServerPlaintext(bool plaintext);
  void SetQuotePort(int port);
  void SelectSavedAccount(size_t index);

  const std::vector<quorvel::net::SavedAccount>& saved_accounts() const { return saved_accounts_; }
  bool auto_login_running() const { return timer_running_; }

  // Set before ShowModal; the login button then runs it (see LoginAttempt).
  void SetLoginAttempt(LoginAttempt attempt) { attempt_ = std::move(attempt); }
  bool login_running() const { return worker_.joinable(); }
  // What the status line shows: a step, a failure's reason, or "".
  std::string StatusText() const;

  const char* GetWindowClassName() const override { return "CLoginDialog"; }
  void OnClick(zov::uikit::TNotifyUI& msg) override;
  zov::uikit::CControlUI* CreateControl(std::string_view class_name) override;

 protected:
  std::string GetSkinFolder() override { return "Skin"; }
  std::string GetSkinFile() override { return "login.xml"; }
  zov::uikit::LRESULT OnCreate(zov::uikit::UINT msg, zov::uikit::WPARAM wparam, zov::uikit::LPARAM lparam,
                               bool& handled) override;
  zov::uikit::LRESULT OnNcHitTest(zov::uikit::UINT msg, zov::uikit::WPARAM wparam, zov::uikit::LPARAM lparam,
                                  bool& handled) override;
  zov::uikit::LRESULT ResponseDefaultKeyEvent(zov::uikit::WPARAM) override { return 0; }
  zov::uikit::LRESULT HandleCustomMessage(zov::uikit::UINT msg, zov::uikit::WPARAM wparam,
                                          zov::uikit::LPARAM lparam, bool& handled) override;
  zov::uikit::LRESULT HandleMessage(zov::uikit::UINT msg, zov::uikit::WPARAM wparam,
                                    zov::uikit::LPARAM lparam) override;
  zov::uikit::LRESULT OnDestroy(zov::uikit::UINT msg, zov::uikit::WPARAM wparam, zov::uikit::LPARAM lparam,
                                bool& handled) override;

  // The forgot-password and register doors (resolve, connect, run the dialog).
  virtual void OpenForgetPasswordDialog();
  virtual void OpenRegisterDialog();
  virtual void OpenContextMenu();

 private:
  void Initialise();
  void ApplyLoginTheme();
  void RefreshMarketText();
  void SubmitLogin();
  void OpenPopupAt(const char* button_name, int which);
  // The attempt's worker and what the dialog shows of it.
  void StartAttempt(const quorvel::net::LoginSettings& typed);
  void OnAttemptStep(std::string step);
  void ShowAttemptStep(LoginAttempt::Step step, const std::string& address);
  void OnAttemptDone(std::string reason);
  void CancelAttempt();
  // Cancels and waits for the worker (the dialog is going).
  void EndAttempt();
  bool HandleAttemptMessage(zov::uikit::UINT msg, zov::uikit::WPARAM wparam, zov::uikit::LPARAM lparam);
  void ShowStatus(const std::string& text, bool is_error);

  quorvel::net::ISettingsStore& store_;
  quorvel::net::ISecretProtector& protector_;
  DialogBuilderCallback builder_callback_;
  bool timer_running_ = false;
  int auto_login_ticks_ = 0;
  std::string server_address_;
  std::string market_server_address_;
  std::vector<quorvel::net::SavedAccount> saved_accounts_;
  // The open list popup: it calls back into this dialog, so it never
  // outlives it, and a press anywhere on the dialog closes it (a window
  // manager may never give it the focus whose loss would).
  DialogPopupSet popups_;
  LoginAttempt attempt_;
  std::thread worker_;
  std::shared_ptr<quorvel::net::CallCancel> cancel_;
  std::string step_;
  int waited_s_ = 0;
};

}  // namespace quorvel::app
