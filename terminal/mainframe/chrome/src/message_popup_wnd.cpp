/*
 * Shows small notification windows that fade in, stay for a while and fade out. ShowToast
 * allocates a toast, records it in LiveToasts and creates its window; InitWindow places it, starts
 * the timers and fills in the texts. HandleMessage drives the rest from two timers and the mouse,
 * with hovering holding back the fade-out and the title bar allowing a drag. OnFinalMessage
 * removes the toast from the set and deletes it, so callers get a window handle and not the
 * object. CloseAllToasts ends those still in the set.
 */
#include "mainframe/chrome/message_popup_wnd.h"

#include <set>

#include "app/dialog_kit/dialog_chrome.h"
#include "app/dialog_kit/ui_language.h"
#include "app/theme_palette.h"
#include "mainframe/chrome/dialog_colors.h"
#include "mainframe/chrome/small_modal_dialog.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/control_ui.h"

namespace quorvel::mainframe {

using namespace zov::uikit;

namespace {

constexpr int kAnchorGap = 6;
constexpr int kEdgeKeep = 8;
constexpr int kCornerGap = 16;
constexpr uint32_t kSuccessColor = 0xFF3BC85D;
constexpr uint32_t kFailureColor = 0xFFFE4949;

struct KindLook {
  const char* title;
  const char* icon;
  uint32_t color;  // 0: the dialog accent
};

KindLook LookOf(int kind) {
  switch (kind) {
    case kToastSuccess:
      return {"保存成功", "✓", kSuccessColor};
    case kToastFailure:
      return {"保存失败", "✕", kFailureColor};
    default:
      return {"提示", "ℹ", 0};
  }
}

// The toasts alive, so that the main window can close them when it goes.
std::set<CMessagePopupWnd*>& LiveToasts() {
  static std::set<CMessagePopupWnd*> toasts;
  return toasts;
}

}  // namespace

POINT CMessagePopupWnd::PlaceToast(const RECT& work, int w, int h, std::optional<POINT> anchor) {
  // Without an anchor the toast sits in the lower right corner: a 300 by 100 toast in a work area
  // ending at (1920, 1040) goes to (1604, 924).
  if (!anchor) return POINT{work.right - w - kCornerGap, work.bottom - h - kCornerGap};
  int x = anchor->x;
  // Example with the same sizes and an anchor at (1700, 1000): 1700 + 300 passes 1920, so x
  // becomes 1612. Below the anchor y would be 1006 and end at 1106, past 1040, so the toast flips
  // above it to 894.
  if (x + w > work.right) x = work.right - w - kEdgeKeep;
  if (x < work.left) x = work.left + kEdgeKeep;
  int y = anchor->y + kAnchorGap;
  if (y + h > work.bottom) y = anchor->y - h - kAnchorGap;
  // Checked after the flip, which can push the toast over the top edge.
  if (y < work.top) y = work.top + kEdgeKeep;
  return POINT{x, y};
}

void CMessagePopupWnd::InitWindow() {
  const RECT work = CurrentHost().GetWorkArea();
  const RECT rc = GetWindowRect();
  const int w = rc.Width();
  const int h = rc.Height();
  const POINT at = PlaceToast(work, w, h, hasAnchor ? std::optional<POINT>(anchor) : std::nullopt);
  SetExStyle(GetExStyle() | WS_EX_TOPMOST);
  // The window is moved while hidden and shown only after its opacity is 0, so it does not flash
  // up before the fade-in. The layered style must be set before SetLayeredAlpha can take effect.
  SetWindowPos(at.x, at.y, w, h, SWP_HIDEWINDOW);
  alpha = 0;
  SetExStyle(GetExStyle() | WS_EX_LAYERED);
  SetLayeredAlpha(0);
  ShowWindow(true, true);
  SetTimer(kFadeTimer, kFadeTickMs);
  SetTimer(kDisplayTimer, kDisplayMs);

  const KindLook look = LookOf(kind);
  // A colour of 0 in KindLook stands for the dialog accent, which is looked up now so that it
  // follows the current theme.
  const uint32_t kind_color = look.color != 0 ? look.color : DialogAccent();
  // Callers pass the Chinese source texts; a composed text comes translated
  // (its pattern is the key) and passes through unchanged.
  quorvel::app::SetI18nText(paint_manager_.FindControl("msg_title"), title.empty() ? look.title : title);
  if (CControlUI* c = paint_manager_.FindControl("msg_icon")) {
    c->SetText(look.icon);
    SetControlTextColor(c, kind_color);
  }
  if (CControlUI* c = paint_manager_.FindControl("msg_accent")) c->SetBkColor(kind_color);
  quorvel::app::SetI18nText(paint_manager_.FindControl("msgtext"), message);
  ApplyColors(kind_color);
  // StartDragAt accepts the title bar only with this mark; without it the toast cannot be dragged.
  if (CControlUI* bar = paint_manager_.FindControl("titlebar")) bar->SetUserData("draggable");
}

void CMessagePopupWnd::ApplyColors(uint32_t /*kind_color*/) {
  const auto& p = quorvel::app::CurrentThemePalette();
  const bool light = IsLightTheme();
  CControlUI* root = paint_manager_.GetRoot();
  if (root != nullptr) {
    root->SetBkColor(light ? p.dialogBorder : 0xFF5A6B80);
    if (auto* box = static_cast<IContainerUI*>(root->GetInterface("IContainer"))) {
      if (box->GetCount() > 0) box->GetItemAt(0)->SetBkColor(light ? 0xFFFFFFFF : p.dialogBackground);
    }
  }
  if (CControlUI* bar = paint_manager_.FindControl("titlebar")) {
    bar->SetBkColor(light ? 0xFFFFFFFF : p.dialogBackground);
    bar->SetBorderColor(light ? p.dialogBorder : 0xFF34425A);
  }
  SetControlTextColor(paint_manager_.FindControl("msg_title"), light ? p.text : 0xFFE6ECF5);
  SetControlTextColor(paint_manager_.FindControl("msgtext"), light ? 0xFF4B5563 : 0xFFD7DEE8);
  quorvel::app::ApplyCaptionButtonImages(paint_manager_.FindControl("closebtn"), "close");
}

// Starts from full opacity whatever alpha was, even if the fade-in had not finished. Both
// directions share kFadeTimer, and fadingOut tells OnFadeTick which way to go.
void CMessagePopupWnd::StartFadeOut() {
  fadingOut = true;
  alpha = 255;
  SetTimer(kFadeTimer, kFadeTickMs);
}

void CMessagePopupWnd::OnFadeTick() {
  if (fadingOut) {
    alpha -= kAlphaStep;
    if (alpha <= 0) {
      KillTimer(kFadeTimer);
      Close(kDialogConfirmed);
      // Leaves before the cast below, where a negative alpha would wrap: -5 would become 251,
      // almost opaque.
      return;
    }
  } else {
    alpha += kAlphaStep;
    if (alpha >= 255) {
      // Capped for the same cast, in which 260 would turn into 4.
      alpha = 255;
      KillTimer(kFadeTimer);
    }
  }
  SetLayeredAlpha(static_cast<uint8_t>(alpha));
}

void CMessagePopupWnd::StartDragAt(POINT client_pt) {
  // The hit test may return a control lying on the title bar, so the search climbs through the
  // parents until it meets the marked bar or runs out.
  for (CControlUI* c = paint_manager_.FindControl(client_pt); c != nullptr; c = c->GetParent()) {
    if (c->GetName() == "titlebar" && c->GetUserData() == "draggable") {
      dragging = true;
      SetCapture();
      const POINT screen = ClientToScreen(client_pt);
      const RECT rc = GetWindowRect();
      // Keeps the distance from the window corner to the pointer. Grabbed at screen x 130 with the
      // window at 100, the offset is 30; moving the pointer to 200 then puts the window at 170.
      dragOffset = POINT{screen.x - rc.left, screen.y - rc.top};
      return;
    }
  }
}

LRESULT CMessagePopupWnd::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  const POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  switch (msg) {
    case WM_TIMER:
      if (wparam == kFadeTimer) {
        OnFadeTick();
        return 0;
      }
      if (wparam == kDisplayTimer) {
        // Window timers repeat, so this one is stopped at its first tick.
        KillTimer(kDisplayTimer);
        expired = true;
        // While the pointer is over the toast only expired is noted, and WM_MOUSELEAVE starts the
        // fade-out later.
        if (!hovered) StartFadeOut();
        return 0;
      }
      break;
    case WM_MOUSEMOVE:
      // The hosts report the leave (WM_MOUSELEAVE) without being asked.
      hovered = true;
      if (dragging) {
        const POINT screen = ClientToScreen(pt);
        const RECT rc = GetWindowRect();
        SetWindowPos(screen.x - dragOffset.x, screen.y - dragOffset.y, rc.Width(), rc.Height(),
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      break;
    case WM_LBUTTONDOWN:
      // The message still goes on to the base class, so the controls receive the press as well.
      StartDragAt(pt);
      break;
    case WM_LBUTTONUP:
      if (dragging) {
        // The controls see the release first: dropping the capture before
        // would cancel a press on the close button.
        const LRESULT result = WindowImplBase::HandleMessage(msg, wparam, lparam);
        dragging = false;
        ReleaseCapture();
        return result;
      }
      break;
    case WM_MOUSELEAVE:
      hovered = false;
      if (expired) StartFadeOut();
      break;
    default:
      break;
  }
  return WindowImplBase::HandleMessage(msg, wparam, lparam);
}

void CMessagePopupWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender != nullptr && msg.pSender->GetName() == "closebtn") {
    // The close button fades the toast out instead of closing it at once, so the click is kept
    // from the base class.
    StartFadeOut();
    return;
  }
  WindowImplBase::Notify(msg);
}

void CMessagePopupWnd::OnFinalMessage(HWND hwnd) {
  LiveToasts().erase(this);
  WindowImplBase::OnFinalMessage(hwnd);
  delete this;
}

void CloseAllToasts() {
  // The copy is needed because destroying a toast erases it from the live set, which would
  // invalidate an iterator running over that set.
  const std::set<CMessagePopupWnd*> toasts = LiveToasts();  // each erases itself
  for (CMessagePopupWnd* toast : toasts) toast->DestroyWindow();
}

HWND ShowToast(int kind, const std::string& title, const std::string& text, std::optional<POINT> anchor) {
  auto* toast = new CMessagePopupWnd();
  // Recorded before Create, so that the final message of a failed creation finds the entry and
  // removes it. The fields below are also set first, because InitWindow reads them.
  LiveToasts().insert(toast);
  toast->kind = kind;
  toast->title = title;
  toast->message = text;
  if (anchor) {
    toast->anchor = *anchor;
    toast->hasAnchor = true;
  }
  constexpr DWORD kStyle =
      WS_POPUP | WS_BORDER | WS_SYSMENU | WS_DLGFRAME | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  // A toast never takes the keyboard from the window it reports on.
  HWND hwnd =
      toast->Create(nullptr, "MessagePopupWindow", kStyle & ~WS_CAPTION, WS_EX_WINDOWEDGE | WS_EX_NOACTIVATE);
  // A failed creation has destroyed the window, and the final message freed the object.
  if (hwnd == nullptr) return nullptr;
  toast->ShowWindow(true, true);
  return hwnd;
}

}  // namespace quorvel::mainframe
