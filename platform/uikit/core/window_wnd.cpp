/*
 * Implements window objects on top of a host that supplies native windows, timers and the modal
 * loop. Create registers a handle, makes the native window and sends WM_CREATE and WM_SIZE; sent
 * messages pass through Dispatch to the virtual HandleMessage and, by default, to DefWindowProc,
 * which destroys the window on WM_CLOSE. Windows refer to each other by handle and look it up
 * again before use, since handlers can destroy them. native_ is tested before each use, so a
 * window also works without one.
 */
#include "zov/uikit/window_wnd.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "core/window_registry.h"

namespace zov::uikit {
namespace {

// At most one window holds the capture. The pointer is not owned, so the destructor and
// DestroyWindow clear it.
CWindowWnd* g_capture = nullptr;
int g_modal_loops = 0;  // nesting depth of running modal loops

std::vector<std::pair<int, WindowCreateObserver>>& CreateObservers() {
  // A function-local static is built on first use, so observers can be added even during static
  // initialisation of other code.
  static std::vector<std::pair<int, WindowCreateObserver>> observers;
  return observers;
}
int g_next_observer_id = 1;

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

}  // namespace

int AddWindowCreateObserver(WindowCreateObserver observer) {
  int id = g_next_observer_id++;
  CreateObservers().emplace_back(id, std::move(observer));
  return id;
}

void RemoveWindowCreateObserver(int id) {
  auto& observers = CreateObservers();
  observers.erase(
      std::remove_if(observers.begin(), observers.end(), [id](const auto& e) { return e.first == id; }),
      observers.end());
}

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd() {
  // After DestroyWindow hwnd_ is null and nothing is left to do here.
  if (hwnd_ != nullptr && !destroying_) {
    // A window object going away while its window lives: tear the window down
    // without calling back into the (already destroyed) subclass.
    if (g_capture == this) g_capture = nullptr;
    for (UINT id : timers_) CurrentHost().StopTimer(hwnd_, id);
    WindowRegistry::Unregister(hwnd_);
    hwnd_ = nullptr;
  }
}

CWindowWnd* CWindowWnd::FromHandle(HWND hwnd) {
  return WindowRegistry::Lookup(hwnd);
}
CWindowWnd* CWindowWnd::CaptureWindow() {
  return g_capture;
}

HWND CWindowWnd::Create(HWND parent, const std::string& name, DWORD style, DWORD ex_style, const RECT& rc) {
  return Create(parent, name, style, ex_style, rc.left, rc.top, rc.Width(), rc.Height());
}

HWND CWindowWnd::Create(HWND parent, const std::string& name, DWORD style, DWORD ex_style, int x, int y,
                        int cx, int cy) {
  // Calling Create on a live window returns its handle and ignores the new arguments.
  if (hwnd_ != nullptr) return hwnd_;
  parent_ = parent;
  title_ = name;
  // Visibility is held back until the end: the flag is read from the style argument after
  // WM_CREATE and WM_SIZE, so the window first appears already built and laid out.
  style_ = style & ~WS_VISIBLE;
  ex_style_ = ex_style;
  destroying_ = false;
  // Defaulted sizes become 640 by 480 and negative ones 0; defaulted positions become 0.
  int w = cx == CW_USEDEFAULT ? kDefaultWidth : std::max(0, cx);
  int h = cy == CW_USEDEFAULT ? kDefaultHeight : std::max(0, cy);
  int left = x == CW_USEDEFAULT ? 0 : x;
  int top = y == CW_USEDEFAULT ? 0 : y;
  window_rect_ = RECT{left, top, left + w, top + h};
  // Registered before the native window is made and before the first message, so the handle
  // already resolves for both.
  hwnd_ = WindowRegistry::Register(this);
  native_ = CurrentHost().CreateNativeWindow(*this);
  if (native_) {
    native_->SetTitle(title_);
    native_->SetBounds(window_rect_);
  }
  if (Dispatch(WM_CREATE, 0, 0) == -1) {
    DestroyWindow();
    return nullptr;
  }
  if (hwnd_ == nullptr) return nullptr;  // destroyed during creation
  {
    // A copy: an observer may add or remove observers.
    auto observers = CreateObservers();
    for (auto& entry : observers) {
      entry.second(hwnd_);
      if (hwnd_ == nullptr) return nullptr;
    }
  }
  Dispatch(WM_SIZE, SIZE_RESTORED, MAKELPARAM(window_rect_.Width(), window_rect_.Height()));
  if ((style & WS_VISIBLE) != 0 && hwnd_ != nullptr) ShowWindow(true, (ex_style_ & WS_EX_NOACTIVATE) == 0);
  return hwnd_;
}

void CWindowWnd::DestroyWindow() {
  if (hwnd_ == nullptr || destroying_) return;
  // Stops a second DestroyWindow, for instance from a WM_DESTROY handler, from running the
  // teardown twice. Create resets it.
  destroying_ = true;
  HWND hwnd = hwnd_;
  Dispatch(WM_DESTROY, 0, 0);
  for (UINT id : timers_) CurrentHost().StopTimer(hwnd, id);
  timers_.clear();
  if (g_capture == this) g_capture = nullptr;
  // From here posts fail and queued messages (with their payloads) are freed.
  WindowRegistry::Unregister(hwnd);
  if (native_) native_->Show(false, false);
  native_.reset();
  HandleMessage(WM_NCDESTROY, 0, 0);
  hwnd_ = nullptr;
  visible_ = false;
  // Owned popups go with their owner.
  for (HWND other : WindowRegistry::AllWindows()) {
    CWindowWnd* w = WindowRegistry::Lookup(other);
    if (w != nullptr && w->parent_ == hwnd) w->parent_ = nullptr;
  }
  // Must stay the last statement, as no member may be touched afterwards.
  OnFinalMessage(hwnd);  // may delete this
}

void CWindowWnd::ShowWindow(bool show, bool take_focus) {
  if (hwnd_ == nullptr) return;
  // WM_SHOWWINDOW is sent just on a change, but showing a visible window again can still give it
  // focus.
  if (visible_ != show) {
    visible_ = show;
    if (native_) native_->Show(show, take_focus && !IsNoActivate());
    Dispatch(WM_SHOWWINDOW, show ? 1 : 0, 0);
  }
  if (show && take_focus && !IsNoActivate()) SetFocus();
}

bool CWindowWnd::ShowWindow(int cmd) {
  bool was = visible_;
  switch (cmd) {
    case SW_HIDE:
      ShowWindow(false, false);
      break;
    case SW_SHOWNOACTIVATE:
      ShowWindow(true, false);
      break;
    case SW_SHOWMAXIMIZED:
      // The style bits change before ApplyBounds, which asks IsMaximized which kind of WM_SIZE to
      // send.
      style_ |= WS_MAXIMIZE;
      style_ &= ~WS_MINIMIZE;
      ApplyBounds(CurrentHost().GetWorkArea(), true);
      ShowWindow(true, true);
      break;
    case SW_SHOWMINIMIZED:
      style_ |= WS_MINIMIZE;
      ShowWindow(true, false);
      break;
    case SW_RESTORE:
      style_ &= ~(WS_MINIMIZE | WS_MAXIMIZE);
      ShowWindow(true, true);
      break;
    default:
      ShowWindow(true, true);
      break;
  }
  return was;
}

// Disables the owner, runs a nested loop until the window is gone or the program quits, and
// returns the WM_CLOSE value. Close(IDOK) posts WM_CLOSE with 1, Dispatch writes 1 into result,
// the default handling destroys the window, and the loop ends. A window destroyed without WM_CLOSE
// gives IDCANCEL.
UINT CWindowWnd::ShowModal() {
  if (hwnd_ == nullptr) return IDCANCEL;
  if (IsProgramEnding()) return static_cast<UINT>(QuitExitCode());
  HWND self = hwnd_;
  HWND owner = parent_;
  if (CWindowWnd* o = FromHandle(owner)) o->EnableWindow(false);
  ShowWindow(true, true);
  UINT result = IDCANCEL;
  ++modal_depth_;
  ++g_modal_loops;
  // The result is read from the WM_CLOSE that ends the loop; the window object
  // may be gone by the time the loop returns, so it lands in this frame.
  UINT* previous_slot = result_slot_;
  result_slot_ = &result;
  CurrentHost().RunModalLoop([self] { return !IsWindow(self) || IsQuitRequested(); });
  --g_modal_loops;
  bool quit = IsQuitRequested();
  if (quit) {
    result = static_cast<UINT>(QuitExitCode());
    // Only the outermost loop clears the quit request. With two loops nested, the inner one leaves
    // the count at 1 and the request standing, so the outer one ends as well.
    if (g_modal_loops == 0) WindowRegistry::ClearQuit();
  }
  if (CWindowWnd* me = FromHandle(self)) {
    me->result_slot_ = previous_slot;
    --me->modal_depth_;
  }
  if (CWindowWnd* o = FromHandle(owner)) {
    o->EnableWindow(true);
    o->SetFocus();
  }
  return result;
}

void CWindowWnd::Close(UINT result) {
  if (hwnd_ == nullptr) return;
  PostMessage(WM_CLOSE, result, 0);
}

void CWindowWnd::CenterWindow() {
  RECT centre_on = CurrentHost().GetWorkArea();
  if (CWindowWnd* owner = FromHandle(parent_)) {
    if (owner->IsVisible()) centre_on = owner->GetWindowRect();
  }
  const RECT screen =
      WorkAreaAt(POINT{centre_on.left + centre_on.Width() / 2, centre_on.top + centre_on.Height() / 2});
  // A layout sized for a larger screen is shrunk to the work area, and the
  // window kept on it: without a window manager nothing else would move it.
  const int w = std::min(window_rect_.Width(), screen.Width());
  const int h = std::min(window_rect_.Height(), screen.Height());
  int x = centre_on.left + (centre_on.Width() - w) / 2;
  int y = centre_on.top + (centre_on.Height() - h) / 2;
  // The width was capped to the work area, so the upper bound is never below the lower one, as
  // std::clamp requires. A 1200 wide window on a 0 to 1000 area becomes 1000 wide at x 0.
  x = std::clamp(x, screen.left, screen.right - w);
  y = std::clamp(y, screen.top, screen.bottom - h);
  const bool shrunk = w != window_rect_.Width() || h != window_rect_.Height();
  SetWindowPos(x, y, w, h, SWP_NOZORDER | (shrunk ? 0 : SWP_NOSIZE));
}

RECT CWindowWnd::WorkAreaAt(POINT pt) {
  const std::vector<RECT> areas = CurrentHost().GetMonitorWorkAreas();
  for (const RECT& area : areas) {
    // Right and bottom edges are exclusive, so a point on the border of two adjoining monitors
    // belongs to one of them. A point outside them all falls back to the first.
    if (pt.x >= area.left && pt.x < area.right && pt.y >= area.top && pt.y < area.bottom) return area;
  }
  return areas.empty() ? CurrentHost().GetWorkArea() : areas.front();
}

// A negative value keeps that dimension: -1, 300 on a 640 by 480 window gives 640 by 300.
void CWindowWnd::ResizeClient(int cx, int cy) {
  int w = cx < 0 ? window_rect_.Width() : cx;
  int h = cy < 0 ? window_rect_.Height() : cy;
  SetWindowPos(0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CWindowWnd::SendMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  return hwnd_ ? Dispatch(msg, wparam, lparam) : 0;
}

bool CWindowWnd::PostMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  return zov::uikit::PostMessage(hwnd_, msg, wparam, lparam);
}

bool CWindowWnd::SetTimer(UINT id, UINT elapse_ms) {
  if (hwnd_ == nullptr) return false;
  // Remembered so that destruction can stop every timer still running. An interval of 0 is raised
  // to 1 ms.
  timers_.insert(id);
  CurrentHost().StartTimer(hwnd_, id, std::max<UINT>(1, elapse_ms));
  return true;
}

bool CWindowWnd::KillTimer(UINT id) {
  if (hwnd_ == nullptr || timers_.erase(id) == 0) return false;
  CurrentHost().StopTimer(hwnd_, id);
  return true;
}

bool CWindowWnd::SetWindowPos(int x, int y, int cx, int cy, UINT flags) {
  if (hwnd_ == nullptr) return false;
  RECT rc = window_rect_;
  if ((flags & SWP_NOMOVE) == 0) rc = RECT{x, y, x + rc.Width(), y + rc.Height()};
  if ((flags & SWP_NOSIZE) == 0)
    rc = RECT{rc.left, rc.top, rc.left + std::max(0, cx), rc.top + std::max(0, cy)};
  // A pure move sends no WM_SIZE. Moving a 200 by 100 window to 50,60 with SWP_NOSIZE gives
  // 50,60,250,160 and resized stays false.
  bool resized = rc.Width() != window_rect_.Width() || rc.Height() != window_rect_.Height();
  ApplyBounds(rc, resized);
  if ((flags & SWP_SHOWWINDOW) != 0) ShowWindow(true, (flags & SWP_NOACTIVATE) == 0);
  if ((flags & SWP_HIDEWINDOW) != 0) ShowWindow(false, false);
  return true;
}

void CWindowWnd::ApplyBounds(const RECT& rc, bool notify_size) {
  window_rect_ = rc;
  if (native_) native_->SetBounds(rc);
  if (notify_size) {
    WPARAM kind = IsMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
    Dispatch(WM_SIZE, kind, MAKELPARAM(rc.Width(), rc.Height()));
  }
}

void CWindowWnd::SetTitle(const std::string& title) {
  title_ = title;
  if (native_) native_->SetTitle(title);
}

void CWindowWnd::EnableWindow(bool enable) {
  enabled_ = enable;
  if (native_) native_->SetEnabled(enable);
}

void CWindowWnd::SetLayeredAlpha(uint8_t alpha) {
  alpha_ = alpha;
  // The value is stored for any window but reaches the native one just for layered windows.
  if (native_ && (ex_style_ & WS_EX_LAYERED) != 0) native_->SetOpacity(alpha);
}

void CWindowWnd::SetCapture() {
  if (hwnd_ == nullptr || g_capture == this) return;
  CWindowWnd* previous = g_capture;
  // Switched before the old holder is told, so HasCapture is already false in its
  // WM_CAPTURECHANGED handler. ReleaseCapture keeps the same order.
  g_capture = this;
  if (previous != nullptr) {
    if (previous->native_) previous->native_->SetCapture(false);
    previous->Dispatch(WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd_));
  }
  if (native_) native_->SetCapture(true);
}

void CWindowWnd::ReleaseCapture() {
  if (g_capture != this) return;
  g_capture = nullptr;
  if (native_) native_->SetCapture(false);
  Dispatch(WM_CAPTURECHANGED, 0, 0);
}

bool CWindowWnd::HasCapture() const {
  return g_capture == this;
}

void CWindowWnd::SetFocus() {
  if (native_) native_->SetFocus();
}

void CWindowWnd::Invalidate(const RECT& rc) {
  if (native_) native_->Invalidate(rc);
}

LRESULT CWindowWnd::Dispatch(UINT msg, WPARAM wparam, LPARAM lparam) {
  // Recorded before handling, because the handler may destroy the window. If a handler refuses to
  // close, the loop runs on and the next WM_CLOSE overwrites the value.
  if (msg == WM_CLOSE && result_slot_ != nullptr) *result_slot_ = static_cast<UINT>(wparam);
  return HandleMessage(msg, wparam, lparam);
}

LRESULT CWindowWnd::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  return DefWindowProc(msg, wparam, lparam);
}

LRESULT CWindowWnd::DefWindowProc(UINT msg, WPARAM wparam, LPARAM /*lparam*/) {
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow();
      return 0;
    case WM_SYSCOMMAND:
      if (wparam == SC_CLOSE) {
        // Goes through WM_CLOSE so that overrides can step in and a modal window returns IDCANCEL.
        SendMessage(WM_CLOSE, IDCANCEL, 0);
      } else if (wparam == SC_MAXIMIZE) {
        ShowWindow(SW_SHOWMAXIMIZED);
      } else if (wparam == SC_RESTORE) {
        ShowWindow(SW_RESTORE);
      } else if (wparam == SC_MINIMIZE) {
        ShowWindow(SW_SHOWMINIMIZED);
      }
      return 0;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_NCACTIVATE:
      return 1;
    default:
      return 0;
  }
}

// Does nothing by default, so the object remains its creator's to free; an override may delete it
// here.
void CWindowWnd::OnFinalMessage(HWND /*hwnd*/) {}

}  // namespace zov::uikit
