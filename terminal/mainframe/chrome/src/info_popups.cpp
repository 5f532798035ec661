/*
 * Shows small topmost popups near an anchor point: a connection tooltip, a list of service
 * endpoints, a phone assistant log and an investor tooltip. Each ShowAt follows the same path:
 * EnsureWindow creates the window if needed, the contents are refreshed, and PlaceAt sizes, places
 * and shows it without taking the focus. CInfoPopupWnd holds the shared window code. The instances
 * are created on first use and kept, while their windows can be destroyed and made again.
 */
#include "mainframe/chrome/info_popups.h"

#include <fmt/format.h>

#include "app/dialog_kit/ui_language.h"
#include "app/theme_palette.h"
#include "mainframe/chrome/dialog_colors.h"
#include "mainframe/chrome/message_popup_wnd.h"
#include "net/service_endpoints.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/control_ui.h"
#include "zov/uikit/dialog_builder.h"
#include "zov/uikit/ui_host.h"

namespace quorvel::mainframe {

using namespace zov::uikit;

namespace {

constexpr int kGap = 6;
constexpr uint32_t kGreen = 0xFF39E365;
constexpr uint32_t kAmber = 0xFFFFB020;
constexpr int kLogLines = 10;

}  // namespace

POINT PlaceInfoPopup(const RECT& work, int cx, int cy, POINT anchor) {
  // Prefers the space above the anchor and drops below it if that would cross the top. With the
  // work area's top at 0 and cy 200, an anchor at y 1000 gives 794; one at y 100 gives -106, so
  // 106 is used.
  int y = anchor.y - cy - kGap;
  if (y < work.top) y = anchor.y + kGap;
  int x = anchor.x;
  // The left edge is checked after the right one, so a popup wider than the work area keeps its
  // left side in view.
  if (x + cx > work.right) x = work.right - cx;
  if (x < work.left) x = work.left;
  if (y + cy > work.bottom) y = work.bottom - cy;
  return POINT{x, y};
}

std::string StripEndpointToHostPort(std::string_view address) {
  // At most one scheme is removed, matched in lower case. The text from the first slash on is then
  // cut and trailing spaces dropped, so host:9000/feed becomes host:9000. Without a slash, find
  // returns npos and substr keeps the whole text.
  for (std::string_view scheme : {"ws://", "wss://", "http://", "https://"}) {
    if (address.substr(0, scheme.size()) == scheme) {
      address.remove_prefix(scheme.size());
      break;
    }
  }
  address = address.substr(0, address.find('/'));
  while (!address.empty() && (address.back() == '/' || address.back() == ' ')) address.remove_suffix(1);
  return std::string(address);
}

void SetEndpointLabel(CPaintManagerUI& manager, const char* label_name, const std::string& text) {
  // An empty address shows as two dashes, which also overwrites an address left from an earlier
  // refresh.
  if (CControlUI* label = manager.FindControl(label_name)) label->SetText(text.empty() ? "--" : text);
}

// ---- the shared window ---------------------------------------------------------------

bool CInfoPopupWnd::EnsureWindow() {
  // An existing window is reused, so the layout is built once per window, in the WM_CREATE branch
  // of HandleMessage. Callers stop when this returns false, as there would be no controls to fill.
  if (GetHWND() != nullptr) return true;
  // WS_EX_NOACTIVATE leaves the focus where it is, WS_EX_TOOLWINDOW keeps the popup off the
  // taskbar, and WS_EX_LAYERED is what allows the alpha set in WM_CREATE.
  Create(nullptr, Caption(), WS_POPUP, WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
  return GetHWND() != nullptr;
}

void CInfoPopupWnd::Hide() {
  if (GetHWND() != nullptr) ShowWindow(SW_HIDE);
}

void CInfoPopupWnd::PlaceAt(POINT anchor) {
  // The size comes from the layout through the paint manager, so the layout must be built before
  // this runs.
  const SIZE size = paint_manager_.GetInitSize();
  const POINT at = PlaceInfoPopup(CurrentHost().GetWorkArea(), size.cx, size.cy, anchor);
  SetWindowPos(at.x, at.y, size.cx, size.cy, SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

void CInfoPopupWnd::SetLabel(const char* name, const std::string& text) {
  if (CControlUI* c = paint_manager_.FindControl(name)) c->SetText(text);
}

void CInfoPopupWnd::SetLabelColour(const char* name, uint32_t argb) {
  SetControlTextColor(paint_manager_.FindControl(name), argb);
}

void CInfoPopupWnd::ColourFrame() {
  const auto& p = quorvel::app::CurrentThemePalette();
  const bool light = IsLightTheme();
  if (CControlUI* root = paint_manager_.GetRoot()) {
    root->SetBkColor(light ? 0xFFFFFFFF : p.dialogBackground);
    root->SetBorderColor(p.dialogBorder);
  }
  SetLabelColour("tip_title", p.accent);
  if (CControlUI* sep = paint_manager_.FindControl("tip.sep")) sep->SetBkColor(light ? 0xFFF0F0F0 : p.border);
}

void CInfoPopupWnd::ColourCaptionBeside(const char* value_name, const char* caption, uint32_t argb) {
  // Searches the value's own container, since captions are matched by text and not by control
  // name. A missing value, parent or container interface ends the search quietly.
  CControlUI* value = paint_manager_.FindControl(value_name);
  auto* parent = value != nullptr
                     ? static_cast<IContainerUI*>(value->GetParent() != nullptr
                                                      ? value->GetParent()->GetInterface("IContainer")
                                                      : nullptr)
                     : nullptr;
  if (parent == nullptr) return;
  for (int idx = 0; idx < parent->GetCount(); ++idx) {
    CControlUI* c = parent->GetItemAt(idx);
    // The caption shows translated; its source text names it.
    const bool named = c->GetText() == caption || c->GetCustomAttribute("i18n.src") == caption;
    if (c != value && named) SetControlTextColor(c, argb);
  }
}

LRESULT CInfoPopupWnd::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_CREATE) {
    // Init ties the paint manager to the window before the builder uses it. If the layout fails to
    // build, nothing is attached and there is no root, which the Refresh methods of three popups
    // test for.
    paint_manager_.Init(GetHWND());
    CDialogBuilder builder;
    if (auto root = builder.Build(LayoutFile(), nullptr, &paint_manager_))
      paint_manager_.AttachDialog(root.value());
    SetLayeredAlpha(Opacity());
    return 0;
  }
  // Answers activation changes here and so skips the default handling, which would redraw the
  // frame. Returning 1 when wparam is 0 lets the deactivation go ahead.
  if (msg == WM_NCACTIVATE && !IsMinimized()) return wparam == 0 ? 1 : 0;
  LRESULT result = 0;
  if (paint_manager_.MessageHandler(msg, wparam, lparam, result)) return result;
  return CWindowWnd::HandleMessage(msg, wparam, lparam);
}

void CInfoPopupWnd::OnFinalMessage(HWND /*hwnd*/) {
  // The object stays; the next show creates a new window.
}

// ---- connection tooltip --------------------------------------------------------------

void CQuoteConnTooltipWnd::ShowAt(POINT anchor, const std::string& title, const std::string& host,
                                  const std::string& port, const std::string& status, uint32_t colour) {
  if (!EnsureWindow()) return;
  // A colour of 0 stands for not given and becomes green.
  statusColour = colour != 0 ? colour : kGreen;
  Refresh();
  // The default title goes through SetI18nText so that it can show translated; a title passed in
  // is shown as it is.
  if (title.empty()) {
    quorvel::app::SetI18nText(paint_manager_.FindControl("tip_title"), "连接状态");
  } else {
    SetLabel("tip_title", title);
  }
  SetLabel("tip_ip", host.empty() ? "--" : host);
  SetLabel("tip_port", port.empty() ? "--" : port);
  SetLabel("tip_status", status.empty() ? "--" : status);
  PlaceAt(anchor);
}

void CQuoteConnTooltipWnd::Refresh() {
  // Does nothing before the window and its layout exist, so it can be called whether or not the
  // tooltip was ever shown.
  if (GetHWND() == nullptr || paint_manager_.GetRoot() == nullptr) return;
  const auto& p = quorvel::app::CurrentThemePalette();
  const uint32_t status = statusColour != 0 ? statusColour : kGreen;
  ColourFrame();
  SetLabelColour("tip_title_dot", status);
  SetLabelColour("tip_ip", p.text);
  SetLabelColour("tip_port", p.text);
  SetLabelColour("tip_status", status);
  // The captions are given in their source language; ColourCaptionBeside still finds them once
  // translated, through i18n.src.
  ColourCaptionBeside("tip_ip", "IP 地址", p.secondaryText);
  ColourCaptionBeside("tip_port", "端口", p.secondaryText);
  ColourCaptionBeside("tip_status", "连接状态", p.secondaryText);
  paint_manager_.Invalidate();
}

// ---- endpoints popup -----------------------------------------------------------------

void CServerConnInfoPopupWnd::ShowAt(POINT anchor) {
  if (!EnsureWindow()) return;
  const auto& p = quorvel::app::CurrentThemePalette();
  if (CControlUI* root = paint_manager_.FindControl("tip.root")) {
    root->SetBkColor(p.dialogBackground);
    root->SetBorderColor(p.dialogBorder);
  }
  SetLabelColour("tip_title", p.accent);
  if (CControlUI* sep = paint_manager_.FindControl("tip.sep")) sep->SetBkColor(p.border);
  // Each key names a pair of labels, such as tip.lbl.ticks_server for the caption and
  // ep.ticks_server for the address, so a new endpoint needs both in the layout and its own line
  // in Refresh.
  for (const char* key : {"api_gateway", "strategy_center", "data_center", "trading_center", "ticks_server",
                          "quote_ws", "message_ws"}) {
    SetLabelColour(fmt::format("tip.lbl.{}", key).c_str(), p.dialogMutedText);
    SetLabelColour(fmt::format("ep.{}", key).c_str(), p.dialogText);
  }
  Refresh();
  PlaceAt(anchor);
}

void CServerConnInfoPopupWnd::Refresh() {
  const ServiceEndpoints& e = CurrentServiceEndpoints();
  uint32_t dot = kAmber;
  // Any one of these four addresses is enough to count the set as known; all seven labels are then
  // filled, with dashes where empty. With none of the four, all seven show dashes and the dot
  // stays amber, even if ticks_server has a value.
  if (!e.strategy_center.empty() || !e.data_center.empty() || !e.api_gateway.empty() || !e.quote_ws.empty()) {
    SetEndpointLabel(paint_manager_, "ep.api_gateway", StripEndpointToHostPort(e.api_gateway));
    SetEndpointLabel(paint_manager_, "ep.strategy_center", e.strategy_center);
    SetEndpointLabel(paint_manager_, "ep.data_center", e.data_center);
    SetEndpointLabel(paint_manager_, "ep.trading_center", e.trading_center);
    SetEndpointLabel(paint_manager_, "ep.ticks_server", e.ticks_server);
    SetEndpointLabel(paint_manager_, "ep.quote_ws", StripEndpointToHostPort(e.quote_ws));
    SetEndpointLabel(paint_manager_, "ep.message_ws", StripEndpointToHostPort(e.message_ws));
    dot = e.discovered ? kGreen : kAmber;
  } else {
    for (const char* name : {"ep.api_gateway", "ep.strategy_center", "ep.data_center", "ep.trading_center",
                             "ep.ticks_server", "ep.quote_ws", "ep.message_ws"}) {
      SetEndpointLabel(paint_manager_, name, "");
    }
  }
  SetLabelColour("tip_title_dot", dot);
}

// ---- phone assistant popup -----------------------------------------------------------

void CMobileAgentPopupWnd::ShowAt(POINT anchor, const std::string& status,
                                  const std::vector<std::string>& log_lines, uint32_t colour) {
  if (!EnsureWindow()) return;
  statusColour = colour != 0 ? colour : kGreen;
  quorvel::app::SetI18nText(paint_manager_.FindControl("tip_title"), "手机助手");
  if (status.empty()) {
    quorvel::app::SetI18nText(paint_manager_.FindControl("tip_status"), "未启用");
  } else {
    SetLabel("tip_status", status);
  }
  // All ten rows are written on each show, so no line from an earlier log remains. With three
  // lines, rows 0 to 2 are filled and 3 to 9 cleared; lines after the tenth are not shown. An
  // empty log puts a notice in row 0.
  for (int i = 0; i < kLogLines; ++i) {
    const std::string name = fmt::format("log.{}", i);
    if (static_cast<int>(log_lines.size()) > i) {
      SetLabel(name.c_str(), log_lines[i]);
    } else if (i == 0) {
      quorvel::app::SetI18nText(paint_manager_.FindControl(name), "还没有远程会话");
    } else {
      SetLabel(name.c_str(), "");
    }
  }
  // Runs after the texts are set because a row's colour depends on whether the row is empty.
  Refresh();
  PlaceAt(anchor);
}

void CMobileAgentPopupWnd::Refresh() {
  if (GetHWND() == nullptr || paint_manager_.GetRoot() == nullptr) return;
  const auto& p = quorvel::app::CurrentThemePalette();
  ColourFrame();
  SetLabelColour("tip_title_dot", statusColour);
  SetLabelColour("tip_status", statusColour);
  for (int i = 0; i < kLogLines; ++i) {
    CControlUI* label = paint_manager_.FindControl(fmt::format("log.{}", i));
    if (label != nullptr) SetControlTextColor(label, label->GetText().empty() ? p.secondaryText : p.text);
  }
  paint_manager_.Invalidate();
}

// ---- investor tooltip ----------------------------------------------------------------

void CInvestorTooltipWnd::ShowAt(POINT anchor) {
  if (!EnsureWindow()) return;
  Refresh();
  PlaceAt(anchor);
}

void CInvestorTooltipWnd::ShowForInvestor(POINT anchor, const std::string& investor,
                                          const std::string& broker, const std::string& account,
                                          const std::string& channel) {
  if (!EnsureWindow()) return;
  const std::pair<const char*, const std::string*> values[] = {{"tip_investor", &investor},
                                                               {"tip_broker", &broker},
                                                               {"tip_account", &account},
                                                               {"tip_channel", &channel}};
  for (const auto& [name, text] : values) SetLabel(name, text->empty() ? "--" : *text);
  // ShowAt recolours and places the tooltip without touching these texts, so calling it alone
  // keeps what the window already holds.
  ShowAt(anchor);
}

void CInvestorTooltipWnd::Refresh() {
  if (GetHWND() == nullptr || paint_manager_.GetRoot() == nullptr) return;
  const auto& p = quorvel::app::CurrentThemePalette();
  ColourFrame();
  SetLabelColour("tip.title", p.accent);
  const std::pair<const char*, const char*> values[] = {
      {"tip_investor", "投资人ID"}, {"tip_broker", "券商名称"}, {"tip_account", "交易账户"}};
  for (const auto& [value, caption] : values) {
    SetLabelColour(value, p.text);
    ColourCaptionBeside(value, caption, p.secondaryText);
  }
  SetLabelColour("tip_channel", IsLightTheme() ? 0xFF1FA045 : 0xFF4DD0A0);
  ColourCaptionBeside("tip_channel", "交易渠道", p.secondaryText);
  paint_manager_.Invalidate();
}

// ---- instances -----------------------------------------------------------------------

CQuoteConnTooltipWnd& GetQuoteConnTooltipWnd() {
  static auto* instance = new CQuoteConnTooltipWnd();  // never deleted: windows may outlive statics
  return *instance;
}
CServerConnInfoPopupWnd& GetServerConnInfoPopupWnd() {
  static auto* instance = new CServerConnInfoPopupWnd();
  return *instance;
}
CMobileAgentPopupWnd& GetMobileAgentPopupWnd() {
  static auto* instance = new CMobileAgentPopupWnd();
  return *instance;
}
CInvestorTooltipWnd& GetInvestorTooltipWnd() {
  static auto* instance = new CInvestorTooltipWnd();
  return *instance;
}

void CloseChromePopups() {
  // The list type is spelled out because the four pointers have different classes and need
  // converting to the shared base. Windows are destroyed but the objects stay, so a later ShowAt
  // can create a window again.
  for (CInfoPopupWnd* popup :
       std::initializer_list<CInfoPopupWnd*>{&GetQuoteConnTooltipWnd(), &GetServerConnInfoPopupWnd(),
                                             &GetMobileAgentPopupWnd(), &GetInvestorTooltipWnd()}) {
    popup->DestroyWindow();
  }
  CloseAllToasts();
}

void ConnectionPopups::ShowConnectionTooltip(POINT anchor, const std::string& title, const std::string& host,
                                             const std::string& port, const std::string& status,
                                             uint32_t colour) {
  // These ConnectionPopups members forward to the shared instances, so two ConnectionPopups
  // objects drive the same windows.
  GetQuoteConnTooltipWnd().ShowAt(anchor, title, host, port, status, colour);
}
void ConnectionPopups::ShowEndpointsPopup(POINT anchor) {
  GetServerConnInfoPopupWnd().ShowAt(anchor);
}
void ConnectionPopups::ShowPhoneAgentPopup(POINT anchor, const std::string& status,
                                           const std::vector<std::string>& log, uint32_t colour) {
  GetMobileAgentPopupWnd().ShowAt(anchor, status, log, colour);
}
void ConnectionPopups::HideConnectionTooltip() {
  GetQuoteConnTooltipWnd().Hide();
}
void ConnectionPopups::HideEndpointsPopup() {
  GetServerConnInfoPopupWnd().Hide();
}
void ConnectionPopups::HidePhoneAgentPopup() {
  GetMobileAgentPopupWnd().Hide();
}

}  // namespace quorvel::mainframe
