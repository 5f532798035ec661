#include "app/shell/login_dialog.h"

#include <fmt/format.h>

#include "app/dialog_kit/brand.h"
#include "app/dialog_kit/ui_language.h"
#include "app/shell/login_popups.h"
#include "app/theme_palette.h"
#include "net/login_settings.h"
#include "net/service_endpoints.h"
#include "net/transport_security.h"
#include "zov/uikit/check_box_ui.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/text_contrast.h"
#include "zov/uikit/ui_host.h"

namespace quorvel::app {

using quorvel::net::DefaultServerHost;
using quorvel::net::ISecretProtector;
using quorvel::net::ISettingsStore;
using quorvel::net::kKeyAutoLogin;
using quorvel::net::LoginSettings;
using quorvel::net::ReadLoginSettings;
using quorvel::net::ReadSavedAccounts;
using quorvel::net::WriteLoginSettings;

using namespace zov::uikit;

namespace {

constexpr int kAutoLoginSeconds = 3;

int LenientInt(const std::string& text) {
  size_t idx = 0;
  while (idx < text.size() && (text[idx] == ' ' || text[idx] == '\t')) ++idx;
  bool negative = false;
  if (idx < text.size() && (text[idx] == '+' || text[idx] == '-')) negative = text[idx++] == '-';
  long long value = 0;
  while (idx < text.size() && text[idx] >= '0' && text[idx] <= '9' && value < 1'000'000'000) {
    value = value * 10 + (text[idx++] - '0');
  }
  return static_cast<int>(negative ? -value : value);
}

void SetColors(CPaintManagerUI& pm, const char* name,
               std::initializer_list<std::pair<const char*, uint32_t>> colors) {
  CControlUI* c = pm.FindControl(name);
  if (c == nullptr) return;
  for (const auto& [attr, color] : colors) c->SetAttribute(attr, fmt::format("#{:08X}", color));
}

}  // namespace

CLoginDialog::CLoginDialog(ISettingsStore& store, ISecretProtector& protector)
    : store_(store), protector_(protector), server_address_(DefaultServerHost()) {}

CLoginDialog::~CLoginDialog() {
  EndAttempt();
  popups_.CloseAll();
}

bool CLoginDialog::CreateDialog() {
  return Create(nullptr, "用户登录", UI_WNDSTYLE_DIALOG, WS_EX_APPWINDOW) != nullptr;
}

CControlUI* CLoginDialog::CreateControl(std::string_view class_name) {
  return builder_callback_.CreateControl(class_name);
}

std::string CLoginDialog::GetServerAddress() const {
  return server_address_.empty() ? DefaultServerHost() : server_address_;
}

std::string CLoginDialog::GetMarketServerAddress() const {
  return market_server_address_.empty() ? QuoteServerOnHostOf(GetServerAddress(), 9080)
                                        : market_server_address_;
}

LRESULT CLoginDialog::OnCreate(UINT, WPARAM, LPARAM, bool& handled) {
  handled = true;
  ApplyFramelessWindowStyle(*this);
  paint_manager_.Init(GetHWND());
  paint_manager_.SetRoundCorner(0, 0);
  // No pre-message filter: Enter and Escape do nothing here.
  CDialogBuilder builder;
  auto root = builder.Build(GetSkinFile(), this, &paint_manager_);
  if (!root) {
    build_error_ = root.message();
    UiMessageBox(nullptr, "加载登录界面失败", "Quorvel", MB_OK | MB_ICONERROR);
    return -1;
  }
  paint_manager_.AttachDialog(root.value());
  paint_manager_.AddNotifier(this);
  SetIcon(107);
  Initialise();
  return 0;
}

void CLoginDialog::Initialise() {
  ApplyBrandTexts(paint_manager_);
  ApplyLoginTheme();
  LoginSettings settings = ReadLoginSettings(store_, protector_);
  const bool auto_login = LenientInt(store_.ReadValue(kKeyAutoLogin)) != 0;
  saved_accounts_ = ReadSavedAccounts(store_, protector_);
  if (!settings.server_address.empty()) server_address_ = settings.server_address;
  market_server_address_ = NormalizeQuoteServerAddress(settings.market_server_address, GetServerAddress());
  int port = PortOfAddress(market_server_address_);
  if (port != 9080 && port != 9180) market_server_address_ = QuoteServerOnHostOf(GetServerAddress(), 9080);
  if (CControlUI* c = paint_manager_.FindControl("btn.server_address")) c->SetText(server_address_);
  RefreshMarketText();
  std::string login = settings.login_id;
  std::string password = settings.password;
  bool unreadable = settings.password_unreadable;
  if (!saved_accounts_.empty()) {
    login = saved_accounts_.front().login_name;
    password = saved_accounts_.front().password;
    unreadable = unreadable || (password.empty() && settings.password_unreadable);
  }
  if (CControlUI* phone = paint_manager_.FindControl("phone")) {
    phone->SetText(login);
    phone->SetFocus();
  }
  if (CControlUI* c = paint_manager_.FindControl("password")) c->SetText(password);
  auto* check = static_cast<CCheckBoxUI*>(paint_manager_.FindControl("check_autologin"));
  if (check != nullptr) check->SetCheck(auto_login);
  if (unreadable) {
    // Say why and wait for the password instead of counting down to "密码不能为空".
    ShowDialogErrorText(paint_manager_,
                        Tr("无法读取保存的密码：") + protector_.UnreadableReason() + Tr("。请输入密码。"));
    if (CControlUI* c = paint_manager_.FindControl("password")) c->SetFocus();
  }
  if (auto_login && !unreadable) {
    if (CControlUI* c = paint_manager_.FindControl("sumbit_login")) {
      c->SetText(fmt::format("{}秒后自动登录", kAutoLoginSeconds - auto_login_ticks_));
    }
    if (!timer_running_) timer_running_ = SetTimer(kAutoLoginTimer, 1000);
  }
  const BrandRecord& brand = CurrentBrand();
  if (CControlUI* c = paint_manager_.FindControl("login.title")) {
    c->SetText(brand.language_manager ? fmt::format("{} v{}", Tr("量化交易终端"), brand.version)
                                      : fmt::format("量化交易终端 v{}", brand.version));
  }
}

void CLoginDialog::ApplyLoginTheme() {
  const auto& p = quorvel::app::CurrentThemePalette();
  CPaintManagerUI& pm = paint_manager_;
  if (CControlUI* root = pm.FindControl("login.root")) {
    root->SetBkColor(p.panelBackground);
    root->SetBorderColor(p.dialogBorder);
    root->SetBorderSize(1);
    root->SetAttribute("inset", "1,1,1,1");
  }
  SetColors(pm, "login.titlebar", {{"bkcolor", p.panelBackground}});
  ApplyCaptionButtonImages(pm.FindControl("closebtn"), "close");
  // The brand orange, in a shade that reads on the panel behind it.
  for (const char* name : {"login.brand", "login.slogan"}) {
    if (CControlUI* c = pm.FindControl(name))
      SetColors(pm, name, {{"textcolor", quorvel::app::BrandTextColour(*c, 0xFFF85E1C)}});
  }
  SetColors(pm, "label.system.name", {{"textcolor", p.dialogMutedText}});
  for (const char* name :
       {"login.title", "login.lbl.server", "login.lbl.market", "login.lbl.phone", "login.lbl.password"}) {
    SetColors(pm, name, {{"textcolor", p.dialogText}});
  }
  for (const char* name : {"phone", "password"}) {
    SetColors(
        pm, name,
        {{"bkcolor", p.dialogBackground}, {"bordercolor", p.dialogBorder}, {"textcolor", p.dialogText}});
    if (CControlUI* c = pm.FindControl(name)) {
      c->SetAttribute("nativebkcolor", fmt::format("0x{:08X}", p.dialogBackground));
      c->SetAttribute("forecolor", fmt::format("0x{:08X}", p.dialogText));  // the typed text
      c->SetAttribute("focusbkcolor", fmt::format("0x{:08X}", p.dialogBackground));
      c->SetAttribute("focusbordercolor", fmt::format("0x{:08X}", p.accent));
    }
  }
  for (const char* name : {"btn.server_address", "btn.market_server", "btn.account_list"}) {
    SetColors(pm, name,
              {{"bkcolor", p.dialogBackground},
               {"hotbkcolor", p.hotBackground},
               {"bordercolor", p.dialogBorder},
               {"textcolor", p.dialogText}});
  }
  const uint32_t login_color = ConfirmButtonColor(p.accent);
  const uint32_t login_hover = ConfirmButtonHoverColor(p.accent);
  SetColors(pm, "sumbit_login",
            {{"bkcolor", login_color},
             {"bordercolor", login_color},
             {"hotbkcolor", login_hover},
             {"textcolor", 0xFFFFFFFF},
             {"hottextcolor", 0xFFFFFFFF}});
  for (const char* name : {"btn.auto_login", "btn.forget_password", "btn.register_user"}) {
    SetColors(pm, name, {{"textcolor", p.dialogText}, {"hottextcolor", p.accent}});
  }
  SetColors(pm, "check_autologin", {{"textcolor", p.dialogMutedText}});
  SetColors(pm, "error_msg", {{"textcolor", 0xFFFF0000}});
  if (CControlUI* root = pm.GetRoot()) root->Invalidate();
}

void CLoginDialog::RefreshMarketText() {
  CControlUI* button = paint_manager_.FindControl("btn.market_server");
  if (button == nullptr) return;
  const int port = PortOfAddress(market_server_address_);
  const bool translate = CurrentBrand().language_manager;
  if (port == 9180) {
    button->SetText(fmt::format("{} ({})", translate ? Tr("行情2") : "行情2", market_server_address_));
  } else if (port == 9080) {
    button->SetText(fmt::format("{} ({})", translate ? Tr("行情1") : "行情1", market_server_address_));
  } else {
    button->SetText(market_server_address_);
  }
}

CLoginDialog::TlsChoice CLoginDialog::ServerTlsChoice() const {
  const std::string host = quorvel::net::HostOfAddress(NormalizeServerAddress(GetServerAddress()));
  if (quorvel::net::IsLoopbackHost(host)) return kTlsLocal;
  return quorvel::net::IsServerPlaintext(store_, GetServerAddress()) ? kTlsOff : kTlsOn;
}

void CLoginDialog::SetServerPlaintext(bool plaintext) {
  if (!quorvel::net::SetServerPlaintext(store_, GetServerAddress(), plaintext)) return;
  quorvel::net::ApplyStoredTransportSecurity(store_);
}

void CLoginDialog::SetServerAddress(const std::string& address) {
  server_address_ = address;
  if (CControlUI* c = paint_manager_.FindControl("btn.server_address")) c->SetText(server_address_);
  const int port = PortOfAddress(market_server_address_);
  if (port == 9080 || port == 9180) {
    market_server_address_ = QuoteServerOnHostOf(server_address_, port);
    RefreshMarketText();
  }
}

void CLoginDialog::SetQuotePort(int port) {
  market_server_address_ = QuoteServerOnHostOf(GetServerAddress(), port == 9180 ? 9180 : 9080);
  RefreshMarketText();
}

void CLoginDialog::SelectSavedAccount(size_t index) {
  if (index >= saved_accounts_.size()) return;
  if (CControlUI* c = paint_manager_.FindControl("phone")) c->SetText(saved_accounts_[index].login_name);
  if (CControlUI* c = paint_manager_.FindControl("password")) c->SetText(saved_accounts_[index].password);
}

void CLoginDialog::SubmitLogin() {
  // While an attempt waits the button is its way out.
  if (login_running()) {
    CancelAttempt();
    return;
  }
  ShowStatus("", true);
  CControlUI* phone = paint_manager_.FindControl("phone");
  CControlUI* password = paint_manager_.FindControl("password");
  LoginSettings settings;
  settings.login_id = phone != nullptr ? phone->GetText() : std::string();
  if (settings.login_id.empty()) {
    ShowStatus(Tr("手机号不能为空"), true);
    return;
  }
  settings.password = password != nullptr ? password->GetText() : std::string();
  if (settings.password.empty()) {
    ShowStatus(Tr("密码不能为空"), true);
    return;
  }
  auto* check = static_cast<CCheckBoxUI*>(paint_manager_.FindControl("check_autologin"));
  settings.auto_login = check != nullptr && check->GetCheck();
  settings.server_address = GetServerAddress();
  std::string market = market_server_address_.empty() ? QuoteServerOnHostOf(settings.server_address, 9080)
                                                      : market_server_address_;
  market_server_address_ = NormalizeQuoteServerAddress(market, settings.server_address);
  RefreshMarketText();
  settings.market_server_address = market_server_address_;
  WriteLoginSettings(store_, protector_, settings);
  if (timer_running_) {
    KillTimer(kAutoLoginTimer);
    timer_running_ = false;
  }
  if (attempt_.run) {
    StartAttempt(settings);
  } else {
    Close(1);
  }
}

void CLoginDialog::OpenPopupAt(const char* button_name, int which) {
  CControlUI* button = paint_manager_.FindControl(button_name);
  if (button == nullptr) return;
  popups_.CloseAll();
  POINT anchor = ClientToScreen(POINT{button->GetPos().left, button->GetPos().bottom});
  CLoginListPopupWnd* popup = nullptr;
  const char* title = nullptr;
  if (which == 0) {
    popup = new CServerListPopupWnd(this, anchor);
    title = "ServerListPopup";
  } else if (which == 1) {
    popup = new CMarketServerListPopupWnd(this, anchor);
    title = "MarketServerListPopup";
  } else if (!saved_accounts_.empty()) {
    popup = new CAccountListPopupWnd(this, anchor, &saved_accounts_);
    title = "AccountListPopup";
  }
  if (popup == nullptr) return;
  const HWND hwnd = popup->Open(title);  // deletes itself when it fails
  if (hwnd != nullptr) popups_.Add(hwnd);
}

void CLoginDialog::OnClick(TNotifyUI& msg) {
  const std::string name = msg.pSender != nullptr ? msg.pSender->GetName() : std::string();
  if (name == "sumbit_login") {
    SubmitLogin();
  } else if (name == "btn.server_address") {
    OpenPopupAt("btn.server_address", 0);
  } else if (name == "btn.market_server") {
    OpenPopupAt("btn.market_server", 1);
  } else if (name == "btn.account_list") {
    OpenPopupAt("btn.account_list", 2);
  } else if (name == "closebtn") {
    Close(2);
  } else if (name == "btn.auto_login") {
    auto* check = static_cast<CCheckBoxUI*>(paint_manager_.FindControl("check_autologin"));
    if (check != nullptr && check->GetCheck() && timer_running_) {
      KillTimer(kAutoLoginTimer);
      timer_running_ = false;
      SetI18nText(paint_manager_.FindControl("sumbit_login"), "登  录");
    }
    if (check != nullptr) check->SetCheck(!check->GetCheck());
  } else if (name == "btn.forget_password") {
    OpenForgetPasswordDialog();
  } else if (name == "btn.register_user") {
    OpenRegisterDialog();
  } else {
    WindowImplBase::OnClick(msg);
  }
}

LRESULT CLoginDialog::HandleCustomMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
  if (HandleAttemptMessage(msg, wparam, lparam)) {
    handled = true;
    return 0;
  }
  if (msg == WM_TIMER && wparam == kAutoLoginTimer) {
    handled = true;
    ++auto_login_ticks_;
    if (auto_login_ticks_ >= kAutoLoginSeconds) {
      KillTimer(kAutoLoginTimer);
      timer_running_ = false;
      if (CControlUI* c = paint_manager_.FindControl("sumbit_login")) c->Activate();
    } else if (CControlUI* c = paint_manager_.FindControl("sumbit_login")) {
      c->SetText(fmt::format("{}秒后自动登录", kAutoLoginSeconds - auto_login_ticks_));
    }
    return 0;
  }
  return WindowImplBase::HandleCustomMessage(msg, wparam, lparam, handled);
}

LRESULT CLoginDialog::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_NCLBUTTONDOWN) popups_.CloseAll();
  if (msg == WM_RBUTTONUP) {
    OpenContextMenu();
    return 0;
  }
  return WindowImplBase::HandleMessage(msg, wparam, lparam);
}

LRESULT CLoginDialog::OnDestroy(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
  EndAttempt();
  popups_.CloseAll();
  return WindowImplBase::OnDestroy(msg, wparam, lparam, handled);
}

LRESULT CLoginDialog::OnNcHitTest(UINT, WPARAM, LPARAM lparam, bool& handled) {
  handled = true;
  return DialogHitTest(*this, paint_manager_, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}, true);
}

void CLoginDialog::OpenContextMenu() {
  POINT at = CurrentHost().GetCursorPos();
  (new CMenuWnd(GetHWND()))->Open(at);
}

}  // namespace quorvel::app

#include "app/shell/account_dialogs.h"
#include "net/service_endpoints.h"
#include "net/strategy_center_client.h"

namespace quorvel::app {

namespace {
void ConnectStrategyCenterFor(const std::string& server_address) {
  ServiceEndpoints endpoints = ResolveEndpoints(server_address, 9080, 3);
  CStrategyCenterClient::Instance()->Connect(endpoints.strategy_center);
}
}  // namespace

void CLoginDialog::OpenForgetPasswordDialog() {
  ConnectStrategyCenterFor(GetServerAddress());
  RunForgetPwdDialog();
}

void CLoginDialog::OpenRegisterDialog() {
  ConnectStrategyCenterFor(GetServerAddress());
  RunRegisterDialog();
}

}  // namespace quorvel::app
