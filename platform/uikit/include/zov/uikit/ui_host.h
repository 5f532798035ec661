#pragma once
// What the kit asks of a host (headless or wx): a native peer per window,
// timers, a wake-up for cross-thread posts and a way to run a nested loop.
// The core never includes a GUI toolkit; it talks to the host through this.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zov/clock.h"
#include "zov/uikit/ui_types.h"

namespace zov::uikit {

class CWindowWnd;

// Mouse cursor shapes a window can show.
enum class CursorShape { kArrow, kSizeNS, kHand };

// The host's side of one kit window.
class INativeWindow {
 public:
  virtual ~INativeWindow() = default;
  virtual void SetBounds(const RECT& screen_rect) = 0;
  virtual void Show(bool show, bool activate) = 0;
  // Client rectangle that must be repainted from the kit's surface.
  virtual void Invalidate(const RECT& client_rect) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetCapture(bool capture) = 0;
  // Whole-window opacity of a layered window, 0..255.
  virtual void SetOpacity(uint8_t alpha) = 0;
  virtual void SetFocus() = 0;
  virtual void SetEnabled(bool enabled) = 0;
  // The cursor shown while the mouse is over the window.
  virtual void SetCursor(CursorShape /*shape*/) {}
  // A tooltip near a screen point, until hidden or replaced.
  virtual void ShowToolTip(const std::string& /*text*/, POINT /*screen_pt*/) {}
  virtual void HideToolTip() {}
};

class IUiHost {
 public:
  virtual ~IUiHost() = default;
  virtual std::unique_ptr<INativeWindow> CreateNativeWindow(CWindowWnd& window) = 0;
  // Starts or restarts the window timer; each tick must reach
  // DispatchTimerTick(hwnd, id) on the UI thread.
  virtual void StartTimer(HWND hwnd, UINT id, UINT elapse_ms) = 0;
  virtual void StopTimer(HWND hwnd, UINT id) = 0;
  // Any thread: a message was posted; the UI thread should pump soon.
  virtual void WakeUp() = 0;
  // Dispatches messages, timers and input until done() is true. Returns false
  // when the host had to give up (a headless loop with nothing left to wait for).
  virtual bool RunModalLoop(const std::function<bool()>& done) = 0;
  virtual RECT GetWorkArea() = 0;
  // The work area of every monitor, the primary first.
  virtual std::vector<RECT> GetMonitorWorkAreas() { return {GetWorkArea()}; }
  virtual POINT GetCursorPos() = 0;
  virtual const IClock& Clock() = 0;
};

// The host of this process; a headless host is made on first use when none
// was installed. Install before the first window is created.
IUiHost& CurrentHost();
void SetCurrentHost(IUiHost* host);

// Hosts call this for each timer tick: the messages posted so far are
// dispatched first, then the tick (ignored when the window is gone).
void DispatchTimerTick(HWND hwnd, UINT id);

}  // namespace zov::uikit
