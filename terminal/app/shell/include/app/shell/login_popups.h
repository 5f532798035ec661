#pragma once
// The login dialog's popups: server list (with the address-lookup service),
// quote-server port, saved accounts, and the context menu; plus the lookup.

#include <string>
#include <string_view>
#include <vector>

#include "app/shell/shell_dialog_base.h"
#include "net/login_settings.h"
#include "zov/uikit/window_impl_base.h"

namespace quorvel::app {

class CLoginDialog;

// The address of a named server from the lookup service (GET /query_ip on
// port 9580 of the lookup host, 5 s, at most 4 KiB): the reply's first line
// when it is a host or host:port, else empty.
std::string LookupServerAddress(std::string_view name);
std::string LookupServerAddress(std::string_view name, std::string_view host);
// The lookup service's URL for a name on a host (build setting QUORVEL_LOOKUP_HOST).
std::string LookupServerUrl(std::string_view host, std::string_view name);
// The environment's QUORVEL_LOOKUP_HOST when it is a loopback host, else the build setting, else
// 127.0.0.1.
std::string DefaultLookupHost();
// The first line of a reply, trimmed; empty unless it is a host or host:port.
std::string ParseLookupReply(std::string_view body);

// Base of the three list popups: an anchored popup built from a layout and
// themed, closed when it loses the focus or by its dialog.
class CLoginListPopupWnd : public CAnchoredPopupWnd {
 public:
  CLoginListPopupWnd(CLoginDialog* dialog, zov::uikit::POINT anchor)
      : CAnchoredPopupWnd(anchor), dialog_(dialog) {}

 protected:
  void ApplyPopupTheme();
  virtual void Fill() {}
  void InitWindow() override;

  CLoginDialog* dialog_;
};

class CServerListPopupWnd final : public CLoginListPopupWnd {
 public:
  using CLoginListPopupWnd::CLoginListPopupWnd;
  const char* GetWindowClassName() const override { return "ServerListPopupWnd"; }
  void OnClick(zov::uikit::TNotifyUI& msg) override;
  // The TLS switch's text for a choice of the login dialog.
  static const char* TlsSwitchText(int choice);

 protected:
  std::string GetSkinFile() override { return "server_list_popup.xml"; }
  void Fill() override;
};

class CMarketServerListPopupWnd final : public CLoginListPopupWnd {
 public:
  using CLoginListPopupWnd::CLoginListPopupWnd;
  const char* GetWindowClassName() const override { return "MarketServerListPopupWnd"; }
  void OnClick(zov::uikit::TNotifyUI& msg) override;

 protected:
  std::string GetSkinFile() override { return "market_server_list_popup.xml"; }
};

class CAccountListPopupWnd final : public CLoginListPopupWnd {
 public:
  CAccountListPopupWnd(CLoginDialog* dialog, zov::uikit::POINT anchor,
                       const std::vector<quorvel::net::SavedAccount>* accounts)
      : CLoginListPopupWnd(dialog, anchor), accounts_(accounts) {}
  const char* GetWindowClassName() const override { return "AccountListPopupWnd"; }
  void Notify(zov::uikit::TNotifyUI& msg) override;
  // Height for n accounts: min(350, max(77, 38n + max(0, n-1)) + 14).
  static int PopupHeight(size_t accounts);

 protected:
  std::string GetSkinFile() override { return "account_list_popup.xml"; }
  void Fill() override;

 private:
  const std::vector<quorvel::net::SavedAccount>* accounts_;
};

// The login dialog's context menu: "menu12" quits, "menu1" does nothing;
// closes when the mouse leaves it.
class CMenuWnd final : public zov::uikit::WindowImplBase {
 public:
  explicit CMenuWnd(zov::uikit::HWND owner) : owner_(owner) {}
  bool Open(zov::uikit::POINT at);
  const char* GetWindowClassName() const override { return "MenuWnd"; }
  void OnClick(zov::uikit::TNotifyUI& msg) override;

 protected:
  std::string GetSkinFolder() override { return "Skin"; }
  std::string GetSkinFile() override { return "popup_menu.xml"; }
  void OnFinalMessage(zov::uikit::HWND hwnd) override;
  zov::uikit::LRESULT HandleCustomMessage(zov::uikit::UINT msg, zov::uikit::WPARAM wparam,
                                          zov::uikit::LPARAM lparam, bool& handled) override;

 private:
  zov::uikit::HWND owner_;
};

}  // namespace quorvel::app
