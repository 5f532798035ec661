/*
 * Backs the popup windows opened around the login dialog: the server list, the market port list,
 * the saved accounts and a menu. The list popups are filled, coloured and then placed, and they
 * hand the user's choice to the login dialog through dialog_ before closing with IDOK. Two server
 * entries have no address of their own: their click runs an HTTP look-up, and the reply is checked
 * here before it reaches the dialog. The menu window stands apart, since it deletes itself.
 */
#include "app/shell/login_popups.h"

#include <fmt/format.h>
#include <zov/ascii_text.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "app/dialog_kit/dialog_chrome.h"
#include "app/dialog_kit/ui_language.h"
#include "app/shell/login_dialog.h"
#include "app/theme_palette.h"
#include "net/transport_security.h"
#include "zov/network/http_fetcher.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/list_header_ui.h"
#include "zov/uikit/list_label_element_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/scroll_bar_ui.h"

namespace quorvel::app {

using namespace zov::uikit;

namespace {

constexpr size_t kMaxLookupBytes = 4096;  // the first line is all we use
constexpr long kLookupTimeoutS = 5;

// The cast matters: isalnum is undefined for a negative char, which a byte above 0x7F can be. A
// colon is not accepted, so a host that still holds one is refused.
bool IsHostChar(char ch) {
  return std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '-' || ch == '_';
}

// Tied to one exact accent value. A palette whose accent differs by a single bit gets the ordinary
// dialog text colour instead of white.
uint32_t HoverText(const quorvel::app::ThemePalette& p) {
  return p.accent == 0xFFF85E1C ? 0xFFFFFFFF : p.dialogText;
}

// 127.x.y.z with each part a number up to 255, or "localhost".
bool IsLoopbackHost(std::string_view host) {
  if (host == "localhost") return true;
  int parts[4] = {-1, -1, -1, -1};
  char tail = 0;
  const std::string text(host);
  if (std::sscanf(text.c_str(), "%d.%d.%d.%d%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4)
    return false;
  for (int part : parts) {
    if (part < 0 || part > 255) return false;
  }
  return parts[0] == 127;
}

}  // namespace

// Takes the first source that applies: the environment variable, then the build's macro of the
// same name, then 127.0.0.1. An environment value that is not loopback is ignored without notice,
// while the macro is used as it stands.
std::string DefaultLookupHost() {
  // A loopback host given at start (a sandbox on its own address answers its look-ups).
  if (const char* given = std::getenv("QUORVEL_LOOKUP_HOST"); given != nullptr && IsLoopbackHost(given)) {
    return given;
  }
#ifdef QUORVEL_LOOKUP_HOST
  return QUORVEL_LOOKUP_HOST;
#else
  return "127.0.0.1";
#endif
}

std::string LookupServerUrl(std::string_view host, std::string_view name) {
  std::string escaped;
  // Walking the name as unsigned char keeps each escape at two hex digits: a space becomes %20 and
  // the byte 0xE4 becomes %E4. Only the name is escaped; the host goes in unchanged.
  for (unsigned char ch : name) {
    if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
      escaped += static_cast<char>(ch);
    } else {
      escaped += fmt::format("%{:02X}", ch);
    }
  }
  // The answer names the server to log in to: asked as the services are, over https where
  // their connections are encrypted.
  const char* scheme = quorvel::net::UsesTls(std::string(host) + ":9580") ? "https" : "http";
  return fmt::format("{}://{}:9580/query_ip?name={}", scheme, host, escaped);
}

// Returns "host" or "host:port" from the first line of the reply, or an empty string if anything
// is off. "host1:8080\nrest" gives "host1:8080", while "host1:70000" gives an empty string.
std::string ParseLookupReply(std::string_view body) {
  std::string_view text = zov::Trim(body);
  if (auto eol = text.find('\n'); eol != std::string_view::npos) text = zov::Trim(text.substr(0, eol));
  if (text.empty()) return {};
  // Splitting at the last colon leaves any earlier one in the host, where IsHostChar refuses it:
  // "a:b:80" yields the host "a:b" and fails.
  auto colon = text.rfind(':');
  std::string_view host = colon == std::string_view::npos ? text : text.substr(0, colon);
  if (host.empty() || host.size() > 253 || !std::all_of(host.begin(), host.end(), IsHostChar)) return {};
  if (colon != std::string_view::npos) {
    std::string_view port = text.substr(colon + 1);
    // These checks must come before std::stoi. With one to five digits the largest value is 99999,
    // so the conversion can neither throw nor overflow.
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return {};
    if (std::stoi(std::string(port)) > 65535) return {};
  }
  return std::string(text);
}

std::string LookupServerAddress(std::string_view name) {
  return LookupServerAddress(name, DefaultLookupHost());
}

// A failed fetch and a refused reply both come back as an empty string, so callers have a single
// failure case to handle. The constant is in seconds and the option in milliseconds, hence 5 *
// 1000.
std::string LookupServerAddress(std::string_view name, std::string_view host) {
  zov::network::HttpGetOptions options;
  options.timeout_ms = kLookupTimeoutS * 1000;
  options.max_body_bytes = kMaxLookupBytes;
  options.ca_file = quorvel::net::CurrentTransportSecurity().ca_file;
  const auto body = zov::network::CurlHttpFetcher().Get(LookupServerUrl(host, name), options);
  return body ? ParseLookupReply(*body) : std::string();
}

// ---------------------------------------------------------------------------------------------

void CLoginListPopupWnd::InitWindow() {
  // Filling comes first because it can set the popup's size, as the account list does from its row
  // count. Placement comes last, when the size is settled.
  Fill();
  ApplyPopupTheme();
  PlaceAtAnchor();
}

// One routine serves the different popups: it tries the known control names and skips those the
// current window does not have. A newly added server entry must be listed here to get the theme
// colours.
void CLoginListPopupWnd::ApplyPopupTheme() {
  const auto& p = quorvel::app::CurrentThemePalette();
  if (CControlUI* root = paint_manager_.FindControl("popup.root")) {
    root->SetBkColor(p.dialogBackground);
    root->SetBorderColor(p.dialogBorder);
  }
  for (const char* name : {"server_210", "server_live", "server_192", "server_tavrino", "server_hk",
                           "market_server_9080", "market_server_9180"}) {
    if (CControlUI* c = paint_manager_.FindControl(name)) {
      c->SetAttribute("bkcolor", fmt::format("#{:08X}", p.dialogBackground));
      c->SetAttribute("textcolor", fmt::format("#{:08X}", p.dialogText));
      c->SetAttribute("hotbkcolor", fmt::format("#{:08X}", p.hotBackground));
      c->SetAttribute("hottextcolor", fmt::format("#{:08X}", HoverText(p)));
      c->SetAttribute("pushedtextcolor", "#FFFFFFFF");
    }
  }
  if (CControlUI* list = paint_manager_.FindControl("account_list")) {
    uint32_t selected = ConfirmButtonColor(p.accent);
    list->SetAttribute("bkcolor", fmt::format("#{:08X}", p.dialogBackground));
    list->SetAttribute("itembkcolor", fmt::format("#{:08X}", p.dialogBackground));
    list->SetAttribute("itemtextcolor", fmt::format("#{:08X}", p.dialogText));
    list->SetAttribute("itemhotbkcolor", fmt::format("#{:08X}", p.hotBackground));
    list->SetAttribute("itemhottextcolor", fmt::format("#{:08X}", HoverText(p)));
    list->SetAttribute("itemselectedbkcolor", fmt::format("#{:08X}", selected));
    list->SetAttribute("itemselectedtextcolor", "#FFFFFFFF");
    list->SetAttribute("itemlinecolor", fmt::format("#{:08X}", p.border));
  }
}

constexpr const char* kTlsOffQuestion =
    "关闭后，登录凭据、会话和交易账户密码将以明文发往该服务器。确定关闭 TLS 吗？";

const char* CServerListPopupWnd::TlsSwitchText(int choice) {
  switch (choice) {
    case CLoginDialog::kTlsOff:
      return "该服务器未加密（点击开启 TLS）";
    case CLoginDialog::kTlsOn:
      return "该服务器使用 TLS 加密（点击关闭）";
    default:
      return "本机服务器，不加密";
  }
}

void CServerListPopupWnd::Fill() {
  if (CControlUI* toggle = paint_manager_.FindControl("server_tls")) {
    const int choice = dialog_->ServerTlsChoice();
    toggle->SetText(Tr(TlsSwitchText(choice)));
    toggle->SetEnabled(choice != CLoginDialog::kTlsLocal);
  }
}

void CServerListPopupWnd::OnClick(TNotifyUI& msg) {
  const std::string name = msg.pSender != nullptr ? msg.pSender->GetName() : std::string();
  if (name == "server_tls") {
    const int choice = dialog_->ServerTlsChoice();
    // Turning encryption on happens at once, but turning it off asks first. MB_DEFBUTTON2 makes No
    // the default button, so a hasty Enter keeps TLS on.
    if (choice == CLoginDialog::kTlsOff) {
      dialog_->SetServerPlaintext(false);
    } else if (choice == CLoginDialog::kTlsOn &&
               UiMessageBox(GetHWND(), kTlsOffQuestion, "连接加密",
                            MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES) {
      dialog_->SetServerPlaintext(true);
    }
    // Reads the state back from the dialog, so the switch text is right whether the user agreed or
    // declined. The popup stays open.
    Fill();
    return;
  }
  // The visible text of these entries is the address itself, so changing a label changes the
  // server that is set.
  if (name == "server_210" || name == "server_192" || name == "server_live") {
    dialog_->SetServerAddress(msg.pSender->GetText());
    Close(IDOK);
  } else if (name == "server_tavrino" || name == "server_hk") {
    const bool master = name == "server_tavrino";
    std::string address = LookupServerAddress(master ? "master" : "hk_office1");
    // Only a found address closes the popup. After a failure it stays open, and the user can pick
    // another entry.
    if (!address.empty()) {
      dialog_->SetServerAddress(address);
      Close(IDOK);
    } else {
      UiMessageBox(GetHWND(), "获取服务器地址失败", master ? "Tavrino服务器" : "香港服务器",
                   MB_OK | MB_ICONWARNING);
    }
  }
}

void CMarketServerListPopupWnd::OnClick(TNotifyUI& msg) {
  const std::string name = msg.pSender != nullptr ? msg.pSender->GetName() : std::string();
  if (name == "market_server_9080" || name == "market_server_9180") {
    dialog_->SetQuotePort(name == "market_server_9180" ? 9180 : 9080);
    Close(IDOK);
  }
}

int CAccountListPopupWnd::PopupHeight(size_t accounts) {
  const int n = static_cast<int>(accounts);
  // Rows are 38 high with a line of 1 between them, plus 14 around the list. The floor of 77 is
  // two rows and their line, so one account gives 91, as two do. Three give 116 + 14 = 130, and
  // nine would give 364 but are held to 350.
  return std::min(350, std::max(77, 38 * n + std::max(0, n - 1)) + 14);
}

void CAccountListPopupWnd::Fill() {
  auto* list = static_cast<CListUI*>(paint_manager_.FindControl("account_list"));
  if (list == nullptr || accounts_ == nullptr) return;
  if (list->GetHeader() != nullptr) list->GetHeader()->SetVisible(false);
  for (size_t idx = 0; idx < accounts_->size(); ++idx) {
    auto* item = new CListLabelElementUI();
    // The index in the name is what Notify reads back to find the account, so the prefix and the
    // numbering must match there.
    item->SetName(fmt::format("account_{}", idx));
    item->SetText((*accounts_)[idx].login_name);
    item->SetFixedHeight(38);
    list->Add(item);
  }
  const auto& p = quorvel::app::CurrentThemePalette();
  list->SetAttribute("vscrollbar", accounts_->size() > 2 ? "true" : "false");
  if (CScrollBarUI* bar = list->GetVerticalScrollBar()) {
    bar->SetFixedWidth(8);
    bar->SetBkColor(p.scrollBarTrack);
    bar->SetAttribute("thumbcolor", fmt::format("#{:08X}", p.scrollBarThumb));
  }
  paint_manager_.SetInitSize(240, PopupHeight(accounts_->size()));
}

void CAccountListPopupWnd::Notify(TNotifyUI& msg) {
  // The list's own name also starts with "account_", so it has to be excluded by hand. For a row,
  // substr(8) drops that prefix: "account_12" selects index 12. A suffix that is not a number
  // makes stoul throw, and the message is then dropped.
  if ((msg.sType == "click" || msg.sType == "itemclick") && msg.pSender != nullptr &&
      msg.pSender->GetName().rfind("account_", 0) == 0 && msg.pSender->GetName() != "account_list") {
    size_t index = 0;
    try {
      index = std::stoul(msg.pSender->GetName().substr(8));
    } catch (...) {
      return;
    }
    dialog_->SelectSavedAccount(index);
    Close(IDOK);
    return;
  }
  CLoginListPopupWnd::Notify(msg);
}

// The object must come from new. When this returns false it has already deleted itself, so the
// caller must not touch the pointer again.
bool CMenuWnd::Open(POINT at) {
  if (Create(owner_, "Menu", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_TOPMOST) == nullptr) {
    delete this;
    return false;
  }
  SetWindowPos(at.x, at.y, 200, 300, SWP_NOACTIVATE);
  ShowWindow(true, true);
  return true;
}

void CMenuWnd::OnClick(TNotifyUI& msg) {
  const std::string name = msg.pSender != nullptr ? msg.pSender->GetName() : std::string();
  if (name == "menu12") {
    PostQuitMessage(0);
  }
}

void CMenuWnd::OnFinalMessage(HWND hwnd) {
  WindowImplBase::OnFinalMessage(hwnd);
  // Must stay the last statement: the base class still needs the object, and no member may be used
  // afterwards.
  delete this;
}

LRESULT CMenuWnd::HandleCustomMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
  if (msg == WM_MOUSELEAVE) {
    handled = true;
    Close(IDCANCEL);
    return 0;
  }
  return WindowImplBase::HandleCustomMessage(msg, wparam, lparam, handled);
}

}  // namespace quorvel::app
