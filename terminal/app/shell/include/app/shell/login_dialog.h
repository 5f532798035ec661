#pragma once
// The login dialog: server and quote-server choice, login name and
// password, saved accounts, the three-second auto-login countdown, and the
// doors to the forgot-password and register dialogs. It only stores the
// login settings and closes with 1; start-up logs in.

#include <string>
#include <utility>
#include <vector>

#include "app/dialog_kit/dialog_chrome.h"
#include "app/shell/shell_dialog_base.h"
#include "net/login_settings.h"
#include "zov/uikit/window_impl_base.h"

namespace quorvel::app {

class CLoginDialog : public zov::uikit::WindowImplBase {
 public:
  static constexpr zov::uikit::UINT kAutoLoginTimer = 3;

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
};

}  // namespace quorvel::app
