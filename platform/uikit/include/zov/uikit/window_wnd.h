#pragma once
// A top-level or popup window of the kit. Subclasses answer messages in
// HandleMessage; the host gives the window a native peer (a real window or a
// headless record). Geometry is kept here, in screen pixels.

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "zov/uikit/message_loop.h"
#include "zov/uikit/ui_host.h"
#include "zov/uikit/win_messages.h"

namespace zov::uikit {

// Called on the UI thread right after a window has handled WM_CREATE (its
// layout built) and before its first WM_SIZE; windows whose WM_CREATE failed
// are not reported. Returns an id for RemoveWindowCreateObserver.
using WindowCreateObserver = std::function<void(HWND)>;
int AddWindowCreateObserver(WindowCreateObserver observer);
void RemoveWindowCreateObserver(int id);

class CWindowWnd {
 public:
  CWindowWnd();
  virtual ~CWindowWnd();
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;

  HWND GetHWND() const { return hwnd_; }
  operator HWND() const { return hwnd_; }  // NOLINT: classic handle use

  // Creates the window: WM_CREATE then WM_SIZE reach HandleMessage. A size of
  // CW_USEDEFAULT leaves it to WM_CREATE (layouts set their initial size).
  // Returns null when WM_CREATE answered -1.
  HWND Create(HWND parent, const std::string& name, DWORD style, DWORD ex_style, int x = CW_USEDEFAULT,
              int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT);
  HWND Create(HWND parent, const std::string& name, DWORD style, DWORD ex_style, const RECT& rc);
  void DestroyWindow();

  void ShowWindow(bool show = true, bool take_focus = true);
  bool ShowWindow(int cmd);
  // Runs a nested loop until the window is destroyed; the owner is disabled
  // meanwhile. Returns the code given to Close, the quit code when a quit
  // request ended the loop, or IDCANCEL when the window went away otherwise.
  UINT ShowModal();
  // Posts WM_CLOSE carrying the result code.
  void Close(UINT result = IDOK);
  // Centres on the owner (or the work area), shrinking a window larger than
  // the work area to fit and keeping it on that screen.
  void CenterWindow();
  // The work area of the monitor holding the point (the first when none does).
  static RECT WorkAreaAt(POINT pt);
  void SetIcon(UINT resource_id) { icon_id_ = resource_id; }
  void ResizeClient(int cx = -1, int cy = -1);

  LRESULT SendMessage(UINT msg, WPARAM wparam = 0, LPARAM lparam = 0);
  bool PostMessage(UINT msg, WPARAM wparam = 0, LPARAM lparam = 0);
  template <typename T>
  bool PostMessage(UINT msg, WPARAM wparam, std::unique_ptr<T> payload) {
    return zov::uikit::PostMessage(hwnd_, msg, wparam, std::move(payload));
  }

  // Timers tick as WM_TIMER with the id in wParam.
  bool SetTimer(UINT id, UINT elapse_ms);
  bool KillTimer(UINT id);

  RECT GetWindowRect() const { return window_rect_; }
  RECT GetClientRect() const { return RECT{0, 0, window_rect_.Width(), window_rect_.Height()}; }
  bool SetWindowPos(int x, int y, int cx, int cy, UINT flags);
  bool MoveWindow(int x, int y, int cx, int cy) {
    return SetWindowPos(x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  POINT ClientToScreen(POINT pt) const { return POINT{pt.x + window_rect_.left, pt.y + window_rect_.top}; }
  POINT ScreenToClient(POINT pt) const { return POINT{pt.x - window_rect_.left, pt.y - window_rect_.top}; }

  DWORD GetStyle() const { return style_; }
  void SetStyle(DWORD style) { style_ = style; }
  DWORD GetExStyle() const { return ex_style_; }
  void SetExStyle(DWORD ex_style) { ex_style_ = ex_style; }
  HWND GetParent() const { return parent_; }
  const std::string& GetTitle() const { return title_; }
  void SetTitle(const std::string& title);
  bool IsVisible() const { return visible_; }
  bool IsEnabled() const { return enabled_; }
  void EnableWindow(bool enable);
  bool IsModal() const { return modal_depth_ > 0; }
  bool IsMinimized() const { return (style_ & WS_MINIMIZE) != 0; }
  bool IsMaximized() const { return (style_ & WS_MAXIMIZE) != 0; }

  // Popup properties: tool, topmost and no-activate come from the extended
  // style; the layered opacity applies when WS_EX_LAYERED is set.
  bool IsTopmost() const { return (ex_style_ & WS_EX_TOPMOST) != 0; }
  bool IsNoActivate() const { return (ex_style_ & WS_EX_NOACTIVATE) != 0; }
  void SetLayeredAlpha(uint8_t alpha);
  uint8_t GetLayeredAlpha() const { return alpha_; }

  void SetCapture();
  // The cursor shown over this window (recorded by the headless host, set by the wx host).
  void SetCursor(CursorShape shape) {
    if (native_) native_->SetCursor(shape);
  }
  void ReleaseCapture();
  bool HasCapture() const;
  void SetFocus();
  void Invalidate(const RECT& rc);

  virtual const char* GetWindowClassName() const = 0;
  virtual const char* GetSuperClassName() const { return nullptr; }
  virtual UINT GetClassStyle() const { return 0; }

  // The window with mouse capture, if any (UI thread).
  static CWindowWnd* CaptureWindow();
  // The live window of a handle, null when gone (UI thread).
  static CWindowWnd* FromHandle(HWND hwnd);
  INativeWindow* native() const { return native_.get(); }

  // Entry of every message; public so that hosts and SendMessage reach it.
  LRESULT Dispatch(UINT msg, WPARAM wparam, LPARAM lparam);

 protected:
  virtual LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam);
  // Last call on a window, after WM_NCDESTROY; a heap window may delete itself.
  virtual void OnFinalMessage(HWND hwnd);
  // Default behaviour of messages nobody handled (WM_CLOSE destroys).
  LRESULT DefWindowProc(UINT msg, WPARAM wparam, LPARAM lparam);

 private:
  friend class WindowRegistry;
  void ApplyBounds(const RECT& rc, bool notify_size);

  HWND hwnd_ = nullptr;
  HWND parent_ = nullptr;
  std::string title_;
  DWORD style_ = 0;
  DWORD ex_style_ = 0;
  RECT window_rect_{};
  bool visible_ = false;
  bool enabled_ = true;
  bool destroying_ = false;
  uint8_t alpha_ = 255;
  UINT icon_id_ = 0;
  int modal_depth_ = 0;
  UINT* result_slot_ = nullptr;  // where the running modal loop wants the close code
  std::set<UINT> timers_;
  std::unique_ptr<INativeWindow> native_;
};

}  // namespace zov::uikit
