/*
 * Gives small dialogs a common modal run, a title bar drawn by their own layout, and shared
 * closing, key and colour handling. RunModal creates and centres the window before entering the
 * modal loop; during creation HandleMessage removes the system caption, and hit testing then lets
 * the layout's "titlebar" area stand in for it.
 */
#include "mainframe/chrome/small_modal_dialog.h"

#include "app/dialog_kit/dialog_chrome.h"
#include "app/theme_palette.h"
#include "mainframe/chrome/dialog_colors.h"
#include "zov/uikit/control_ui.h"

namespace quorvel::mainframe {

using namespace zov::uikit;

namespace {
constexpr DWORD kDialogStyle =
    WS_POPUP | WS_BORDER | WS_SYSMENU | WS_DLGFRAME | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
}  // namespace

UINT CSmallModalDialog::RunModal(HWND owner, const std::string& caption) {
  // A window that can't be created gives the same result as a cancelled dialog, so callers need no
  // separate failure path.
  if (Create(owner, caption, kDialogStyle, WS_EX_WINDOWEDGE) == nullptr) return kDialogCancelled;
  CenterWindow();
  return ShowModal();
}

LRESULT CSmallModalDialog::TitleBarHitTest(POINT pt) {
  CControlUI* control = paint_manager_.FindControl(pt);
  if (control == nullptr) return HTCLIENT;
  // Tested before the parent walk: a close button inside the title bar would otherwise count as
  // caption, and pressing it would start a window drag instead of a click.
  if (control->GetName() == "closebtn") return HTCLIENT;
  for (CControlUI* c = control; c != nullptr; c = c->GetParent()) {
    if (c->GetName() == "titlebar") return HTCAPTION;
  }
  return HTCLIENT;
}

LRESULT CSmallModalDialog::OnNcHitTest(UINT, WPARAM, LPARAM lparam, bool& handled) {
  handled = true;
  return TitleBarHitTest(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
}

LRESULT CSmallModalDialog::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_CREATE) {
    // Whole client, no caption: the layout draws its own title bar.
    SetStyle((GetStyle() & ~WS_CAPTION) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  } else if (msg == WM_NCLBUTTONDBLCLK) {
    // Swallowed before the base class sees it, because the drawn title bar reports HTCAPTION and a
    // double click there would get the system's caption handling.
    return 0;
  } else if (msg == WM_KEYDOWN && (wparam == VK_RETURN || wparam == VK_ESCAPE)) {
    // A key that OnDialogKey declines goes on to the base class.
    if (OnDialogKey(static_cast<UINT>(wparam))) return 0;
  }
  return WindowImplBase::HandleMessage(msg, wparam, lparam);
}

bool CSmallModalDialog::CloseByButton(const std::string& name) {
  if (name == "btn.ok") {
    Close(kDialogConfirmed);
  } else if (name == "btn.cancel" || name == "closebtn") {
    Close(kDialogCancelled);
  } else {
    // False tells the caller that the name is not a closing button and still needs handling.
    return false;
  }
  return true;
}

void CSmallModalDialog::ApplyDialogColors(const char* title_name) {
  quorvel::app::ApplyDialogThemeColors(paint_manager_);
  const auto& p = quorvel::app::CurrentThemePalette();
  // Set after the general theme pass, so that the title's own colour is the last one applied.
  SetControlTextColor(paint_manager_.FindControl(title_name), IsLightTheme() ? p.text : p.dialogText);
}

void CSmallModalDialog::SetControlText(const char* name, const std::string& text) {
  if (CControlUI* c = paint_manager_.FindControl(name)) c->SetText(text);
}

}  // namespace quorvel::mainframe
