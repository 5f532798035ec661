#include "app/shell/shell_dialog_base.h"

#include <fmt/format.h>

#include "app/theme_palette.h"

namespace quorvel::app {

using namespace zov::uikit;

void DialogPopupSet::CloseAll() {
  for (HWND popup : popups_) {
    if (CWindowWnd* window = CWindowWnd::FromHandle(popup)) window->DestroyWindow();
  }
  popups_.clear();
}

bool CFramelessDialog::CreateDialog(const std::string& title, HWND parent) {
  if (Create(parent, title, WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_APPWINDOW) ==
      nullptr) {
    return false;
  }
  CenterWindow();
  return true;
}

CControlUI* CFramelessDialog::CreateControl(std::string_view class_name) {
  return builder_callback_.CreateControl(class_name);
}

std::string CFramelessDialog::FieldText(const char* name) {
  CControlUI* c = paint_manager_.FindControl(name);
  return c != nullptr ? c->GetText() : std::string();
}

LRESULT CFramelessDialog::OnNcHitTest(UINT, WPARAM, LPARAM lparam, bool& handled) {
  handled = true;
  return DialogHitTest(*this, paint_manager_, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
}

LRESULT CFramelessDialog::OnDestroy(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
  popups_.CloseAll();
  return WindowImplBase::OnDestroy(msg, wparam, lparam, handled);
}

LRESULT CFramelessDialog::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCLBUTTONDBLCLK) return 0;
  // A press elsewhere on the dialog closes its popups: a window manager may
  // never give a popup the focus whose loss would.
  if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_NCLBUTTONDOWN) popups_.CloseAll();
  return WindowImplBase::HandleMessage(msg, wparam, lparam);
}

void CFramelessDialog::ShowError(std::string_view text) {
  ShowDialogErrorText(paint_manager_, text);
}

void CFramelessDialog::SetControlText(const char* name, const std::string& text) {
  if (CControlUI* c = paint_manager_.FindControl(name)) c->SetText(text);
}

bool CFramelessDialog::AnchorBelow(const char* name, POINT& anchor) {
  CControlUI* c = paint_manager_.FindControl(name);
  if (c == nullptr) return false;
  const RECT rc = c->GetPos();
  anchor = ClientToScreen(POINT{rc.left, rc.bottom});
  return true;
}

HWND CAnchoredPopupWnd::Open(const std::string& title) {
  HWND hwnd = Create(nullptr, title, WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
  if (hwnd == nullptr) {
    delete this;
    return nullptr;
  }
  SetFocus();
  return hwnd;
}

void CAnchoredPopupWnd::OnFinalMessage(HWND hwnd) {
  WindowImplBase::OnFinalMessage(hwnd);
  delete this;
}

LRESULT CAnchoredPopupWnd::OnKillFocus(UINT, WPARAM, LPARAM, bool& handled) {
  handled = true;
  PostMessage(WM_CLOSE, IDCANCEL, 0);
  return 0;
}

void CAnchoredPopupWnd::PlaceAtAnchor(int width, int height) {
  const SIZE size = paint_manager_.GetInitSize();
  const RECT rc = GetWindowRect();
  if (width <= 0) width = size.cx > 0 ? size.cx : rc.Width();
  if (height <= 0) height = size.cy > 0 ? size.cy : rc.Height();
  SetWindowPos(anchor_.x, anchor_.y, width, height, SWP_NOACTIVATE);
}

void CAnchoredPopupWnd::ThemeChoices(std::initializer_list<const char*> names) {
  const auto& p = quorvel::app::CurrentThemePalette();
  if (CControlUI* root = paint_manager_.FindControl("popup.root")) {
    root->SetBkColor(p.dialogBackground);
    root->SetBorderColor(p.dialogBorder);
  }
  for (const char* name : names) {
    if (CControlUI* c = paint_manager_.FindControl(name)) {
      c->SetAttribute("bkcolor", fmt::format("#{:08X}", p.dialogBackground));
      c->SetAttribute("textcolor", fmt::format("#{:08X}", p.dialogText));
      c->SetAttribute("hotbkcolor", fmt::format("#{:08X}", p.hotBackground));
    }
  }
}

}  // namespace quorvel::app
