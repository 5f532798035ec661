/*
 * Draws the status bar's rounded pills and opens their popups on hover. The shared base paints the
 * shape and handles mouse enter and leave; the derived pills say which popup is their own and
 * which ones to close. The popups are reached through one shared interface set from outside, and
 * their contents come from fields that the status indicators fill in.
 */
#include "mainframe/chrome/status_pills.h"

#include <zov/ascii_text.h>

#include <algorithm>

#include "zov/canvas/canvas.h"
#include "zov/canvas/path.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/ui_events.h"
#include "zov/uikit/window_wnd.h"

namespace quorvel::mainframe {

using namespace zov::uikit;

namespace {
// Not owned: nothing here deletes it, so the object must stay alive until SetPillPopups replaces
// it or sets null.
IPillPopups* g_popups = nullptr;
}  // namespace

void SetPillPopups(IPillPopups* popups) {
  g_popups = popups;
}

IPillPopups& PillPopups() {
  // Stands in while no popups are set, so callers get a usable reference and needn't test for
  // null.
  static IPillPopups none;
  return g_popups != nullptr ? *g_popups : none;
}

// A round_x of zero or less means fully round ends. The result is capped to the box that is drawn,
// one pixel smaller than the control: 100 by 24 gives min(99, 24, 23) = 23, a corner radius of
// 11.5.
int PillArcDiameter(int w, int h, int round_x) {
  const int r = round_x > 0 ? round_x : h / 2;
  return std::min({w - 1, 2 * r, h - 1});
}

void CPillPanelUI::PaintBkColor(zov::canvas::Canvas& canvas) {
  const RECT rc = GetPos();
  const int w = rc.right - rc.left;
  const int h = rc.bottom - rc.top;
  if (w <= 0 || h <= 0) return;
  const float d = static_cast<float>(PillArcDiameter(w, h, GetBorderRound().cx));
  // The half-pixel shift puts a one-pixel border on whole pixels inside the control.
  const auto box = zov::canvas::RectF::FromXYWH(rc.left + 0.5f, rc.top + 0.5f, w - 1.0f, h - 1.0f);
  zov::canvas::Path path;
  path.AddRoundRect(box, zov::canvas::CornerRadii::Uniform(std::max(0.0f, d / 2)));
  // Colour 0 means none, so fill and border can be left out separately.
  if (GetBkColor() != 0) canvas.DrawPath(path, zov::canvas::Paint::Fill(GetBkColor()));
  if (GetBorderColor() != 0 && GetBorderSize() > 0) {
    canvas.DrawPath(path, zov::canvas::Paint::Stroke(GetBorderColor(), static_cast<float>(GetBorderSize())));
  }
}

POINT CPillPanelUI::ScreenAnchor() const {
  const RECT rc = GetPos();
  POINT pt{rc.left, rc.top};
  if (CPaintManagerUI* manager = GetManager()) {
    // Without a manager or window the point stays in layout coordinates.
    if (CWindowWnd* window = CWindowWnd::FromHandle(manager->GetPaintWindow()))
      pt = window->ClientToScreen(pt);
  }
  return pt;
}

void CPillPanelUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_MOUSEENTER) {
    // The other popups close first, so moving straight from pill to pill doesn't leave two open.
    HideOthers();
    ShowOwn();
  } else if (event.Type == UIEVENT_MOUSELEAVE) {
    HideOwn();
  }
  // The base class gets the event in both cases, so the usual layout handling still runs.
  CHorizontalLayoutUI::DoEvent(event);
}

void* CQuoteConnPanelUI::GetInterface(std::string_view name) {
  if (name == "QuoteConnPanel") return this;
  return CHorizontalLayoutUI::GetInterface(name);
}
void CQuoteConnPanelUI::HideOthers() {
  PillPopups().HideEndpointsPopup();
  PillPopups().HidePhoneAgentPopup();
}
void CQuoteConnPanelUI::ShowOwn() {
  // Shows what the last indicator refresh stored in the pill; hovering doesn't fetch anything.
  PillPopups().ShowConnectionTooltip(ScreenAnchor(), panelTitle, hostText, portText, statusText,
                                     statusColour);
}
void CQuoteConnPanelUI::HideOwn() {
  PillPopups().HideConnectionTooltip();
}

void* CServerConnInfoPanelUI::GetInterface(std::string_view name) {
  if (name == "ServerConnInfoPanel") return this;
  return CHorizontalLayoutUI::GetInterface(name);
}
void CServerConnInfoPanelUI::HideOthers() {
  PillPopups().HideConnectionTooltip();
  PillPopups().HidePhoneAgentPopup();
}
void CServerConnInfoPanelUI::ShowOwn() {
  PillPopups().ShowEndpointsPopup(ScreenAnchor());
}
void CServerConnInfoPanelUI::HideOwn() {
  PillPopups().HideEndpointsPopup();
}

void* CMobileAgentPanelUI::GetInterface(std::string_view name) {
  if (name == "MobileAgentPanel") return this;
  return CHorizontalLayoutUI::GetInterface(name);
}
void CMobileAgentPanelUI::HideOthers() {
  PillPopups().HideConnectionTooltip();
  PillPopups().HideEndpointsPopup();
}
void CMobileAgentPanelUI::ShowOwn() {
  PillPopups().ShowPhoneAgentPopup(ScreenAnchor(), statusText, logLines, statusColour);
}
void CMobileAgentPanelUI::HideOwn() {
  PillPopups().HidePhoneAgentPopup();
}

// Maps a layout tag, in any letter case, to a new pill. The caller receives the raw pointer and
// has to take charge of it; null means that the tag is not a pill.
zov::uikit::CControlUI* CreatePillControl(std::string_view tag) {
  auto same = [&](std::string_view name) { return zov::EqualsIgnoreCase(tag, name); };
  if (same("QuoteConnPanel")) return new CQuoteConnPanelUI();
  if (same("ServerConnInfoPanel")) return new CServerConnInfoPanelUI();
  if (same("MobileAgentPanel")) return new CMobileAgentPanelUI();
  return nullptr;
}

}  // namespace quorvel::mainframe
