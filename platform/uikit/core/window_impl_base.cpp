/*
 * Base for windows whose content is built from a skin file and run by a paint manager. OnCreate
 * builds and attaches the control tree, and HandleMessage then offers each message to an On
 * handler, HandleCustomMessage, the paint manager and finally CWindowWnd, stopping at the first
 * that takes it. Control notifications come back through Notify, which tries the registered
 * virtual windows before OnClick. OnFinalMessage undoes the registrations that OnCreate made.
 */
#include "zov/uikit/window_impl_base.h"

#include <algorithm>

#include "zov/uikit/dialogs.h"

namespace zov::uikit {

// Names are unique: a second pump under a used name is refused and the first stays. The pointer is
// stored as given and not owned, so a pump must be removed before it dies.
bool CNotifyPump::AddVirtualWnd(std::string name, CNotifyPump* pump) {
  for (const auto& [n, p] : virtual_wnds_) {
    if (n == name) return false;
  }
  virtual_wnds_.emplace_back(std::move(name), pump);
  return true;
}

bool CNotifyPump::RemoveVirtualWnd(const std::string& name) {
  auto it = std::find_if(virtual_wnds_.begin(), virtual_wnds_.end(),
                         [&](const auto& e) { return e.first == name; });
  if (it == virtual_wnds_.end()) return false;
  virtual_wnds_.erase(it);
  return true;
}

bool CNotifyPump::NotifyPump(TNotifyUI& msg) {
  if (msg.sVirtualWnd.empty()) return false;
  for (const auto& [n, p] : virtual_wnds_) {
    if (n == msg.sVirtualWnd && p != nullptr) {
      // Only a pump that also implements INotifyUI can receive the message; otherwise the search
      // goes on, and false lets the window handle it itself.
      if (auto* notify = dynamic_cast<INotifyUI*>(p)) {
        notify->Notify(msg);
        return true;
      }
    }
  }
  return false;
}

WindowImplBase::WindowImplBase() = default;
WindowImplBase::~WindowImplBase() = default;

void WindowImplBase::OnFinalMessage(HWND /*hwnd*/) {
  paint_manager_.RemovePreMessageFilter(this);
  paint_manager_.RemoveNotifier(this);
}

void WindowImplBase::Notify(TNotifyUI& msg) {
  // A message claimed by a virtual window stops here, so OnClick doesn't see it.
  if (NotifyPump(msg)) return;
  if (msg.sType == DUI_MSGTYPE_CLICK) OnClick(msg);
}

void WindowImplBase::OnClick(TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  const std::string& name = msg.pSender->GetName();
  if (name == "closebtn") {
    // Close posts WM_CLOSE instead of destroying at once, so the window and the sender outlive
    // this click handler.
    Close(IDCANCEL);
  } else if (name == "minbtn") {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (name == "maxbtn") {
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (name == "restorebtn") {
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  }
}

CControlUI* WindowImplBase::CreateControl(std::string_view /*class_name*/) {
  return nullptr;
}

LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wparam) {
  if (wparam == VK_ESCAPE) {
    Close(IDCANCEL);
    return 1;
  }
  return 0;
}

// Pre-message filter registered in OnCreate. The answer travels in handled, not in the return
// value, and a 0 from ResponseDefaultKeyEvent leaves Escape free for others.
LRESULT WindowImplBase::MessageHandler(UINT msg, WPARAM wparam, LPARAM /*lparam*/, bool& handled) {
  if (msg == WM_KEYDOWN && wparam == VK_ESCAPE) {
    handled = ResponseDefaultKeyEvent(wparam) != 0;
    return 0;
  }
  return 0;
}

// HandleMessage sets handled to true before calling a handler, so one with nothing to do must
// clear it, or the message would stop here. For WM_CLOSE, that would keep the window open, since
// the default in CWindowWnd is what destroys it.
LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}
LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}
LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM wparam, LPARAM, bool& handled) {
  if (IsMinimized()) {
    handled = false;
    return 0;
  }
  // Stays handled: 1 lets the deactivation go ahead, and activation gets 0. A minimized window
  // takes the default path above.
  return wparam == 0 ? 1 : 0;
}
// Leaving handled set with a result of 0 keeps the message from going any further; OnNcPaint does
// the same.
LRESULT WindowImplBase::OnNcCalcSize(UINT, WPARAM, LPARAM, bool&) {
  return 0;
}
LRESULT WindowImplBase::OnNcPaint(UINT, WPARAM, LPARAM, bool&) {
  return 0;
}

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lparam, bool& handled) {
  handled = true;
  POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  RECT client = GetClientRect();
  RECT caption = paint_manager_.GetCaptionRect();
  // Left, top and right of the caption are insets from the client edges, while bottom is measured
  // down from the client top. With an 800 wide client at 0,0 and a caption of 0,0,100,32, the area
  // runs from 0 to 700 across and 0 to 32 down.
  RECT area{client.left + caption.left, client.top + caption.top, client.right - caption.right,
            caption.bottom > 0 ? client.top + caption.bottom : client.top};
  if (caption.bottom > 0 && area.Contains(pt)) {
    CControlUI* control = paint_manager_.FindControl(pt);
    // Buttons, edits and combos lying on the caption must stay HTCLIENT, or pressing them would
    // count as pressing the title bar. A point with no control under it is client area too.
    if (control != nullptr && control->GetInterface("Button") == nullptr &&
        control->GetInterface("Edit") == nullptr && control->GetInterface("Combo") == nullptr &&
        control->GetInterface("RichEdit") == nullptr) {
      return HTCAPTION;
    }
  }
  return HTCLIENT;
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}
LRESULT WindowImplBase::OnMouseWheel(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}
LRESULT WindowImplBase::OnMouseHover(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}
LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}
LRESULT WindowImplBase::OnChar(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}
LRESULT WindowImplBase::OnSysCommand(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, bool& handled) {
  handled = true;
  // The manager needs the window handle first; the skin lookup and the build below both go through
  // it.
  paint_manager_.Init(GetHWND());
  paint_manager_.AddPreMessageFilter(this);
  std::string file = GetSkinFile();
  std::string folder = GetSkinFolder();
  ISkinResources* skin = paint_manager_.Skin();
  // The plain name wins. The folder is put in front just when the plain name is missing and the
  // longer one exists, so "main.xml" in folder "login" becomes "login/main.xml".
  if (skin != nullptr && !folder.empty() && !skin->Exists(file) && skin->Exists(folder + "/" + file)) {
    file = folder + "/" + file;
  }
  CDialogBuilder builder;
  auto root = builder.Build(file, this, &paint_manager_);
  if (!root) {
    build_error_ = root.message();
    UiMessageBox(nullptr, "加载资源文件失败: " + build_error_, "Quorvel", MB_OK | MB_ICONERROR);
    // A result of -1 makes CWindowWnd::Create destroy the window and return null.
    return -1;
  }
  paint_manager_.AttachDialog(root.value());
  paint_manager_.AddNotifier(this);
  // Runs last, when the controls are attached and notifications already reach this window.
  InitWindow();
  return 0;
}

LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}
LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}
LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}
LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}
LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}
LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

// Sees messages without a case in HandleMessage and also those whose handler cleared handled. An
// override must set handled to true to keep a message.
LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  bool handled = true;
  switch (msg) {
    case WM_CREATE:
      result = OnCreate(msg, wparam, lparam, handled);
      break;
    case WM_CLOSE:
      result = OnClose(msg, wparam, lparam, handled);
      break;
    case WM_DESTROY:
      result = OnDestroy(msg, wparam, lparam, handled);
      break;
    case WM_NCACTIVATE:
      result = OnNcActivate(msg, wparam, lparam, handled);
      break;
    case WM_NCCALCSIZE:
      result = OnNcCalcSize(msg, wparam, lparam, handled);
      break;
    case WM_NCPAINT:
      result = OnNcPaint(msg, wparam, lparam, handled);
      break;
    case WM_NCHITTEST:
      result = OnNcHitTest(msg, wparam, lparam, handled);
      break;
    case WM_GETMINMAXINFO:
      result = OnGetMinMaxInfo(msg, wparam, lparam, handled);
      break;
    case WM_MOUSEWHEEL:
      result = OnMouseWheel(msg, wparam, lparam, handled);
      break;
    case WM_SIZE:
      result = OnSize(msg, wparam, lparam, handled);
      break;
    case WM_CHAR:
      result = OnChar(msg, wparam, lparam, handled);
      break;
    case WM_SYSCOMMAND:
      result = OnSysCommand(msg, wparam, lparam, handled);
      break;
    case WM_KEYDOWN:
      result = OnKeyDown(msg, wparam, lparam, handled);
      break;
    case WM_KILLFOCUS:
      result = OnKillFocus(msg, wparam, lparam, handled);
      break;
    case WM_SETFOCUS:
      result = OnSetFocus(msg, wparam, lparam, handled);
      break;
    case WM_LBUTTONUP:
      result = OnLButtonUp(msg, wparam, lparam, handled);
      break;
    case WM_LBUTTONDOWN:
      result = OnLButtonDown(msg, wparam, lparam, handled);
      break;
    case WM_MOUSEMOVE:
      result = OnMouseMove(msg, wparam, lparam, handled);
      break;
    case WM_MOUSEHOVER:
      result = OnMouseHover(msg, wparam, lparam, handled);
      break;
    default:
      handled = false;
      break;
  }
  if (!handled) result = HandleCustomMessage(msg, wparam, lparam, handled);
  // From here on the paint manager gets its turn, which is how mouse and key input that no handler
  // claimed reaches the controls.
  if (handled) return result;
  if (paint_manager_.PreMessageHandler(msg, wparam, lparam, result)) return result;
  if (paint_manager_.MessageHandler(msg, wparam, lparam, result)) return result;
  return CWindowWnd::HandleMessage(msg, wparam, lparam);
}

}  // namespace zov::uikit
