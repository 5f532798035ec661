#pragma once
// The host for tests and tools: no screen, an injected clock, a loop the test
// drives. Timers fire when the test's clock passes their due time and the
// loop is pumped; nested modal loops call the idle handler whenever nothing
// is left to do, so a test can advance the clock, click or post from there.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "zov/clock.h"
#include "zov/result.h"
#include "zov/uikit/ui_host.h"

namespace zov::uikit {

class CPaintManagerUI;

enum class MouseButton { kLeft, kRight, kMiddle };

class HeadlessHost final : public IUiHost {
 public:
  explicit HeadlessHost(const IClock& clock = SystemClock::Instance(),
                        RECT work_area = RECT{0, 0, 1920, 1080});
  ~HeadlessHost() override;

  // --- IUiHost ---------------------------------------------------------------------
  std::unique_ptr<INativeWindow> CreateNativeWindow(CWindowWnd& window) override;
  void StartTimer(HWND hwnd, UINT id, UINT elapse_ms) override;
  void StopTimer(HWND hwnd, UINT id) override;
  void WakeUp() override;
  bool RunModalLoop(const std::function<bool()>& done) override;
  RECT GetWorkArea() override { return work_area_; }
  std::vector<RECT> GetMonitorWorkAreas() override {
    return monitors_.empty() ? std::vector<RECT>{work_area_} : monitors_;
  }
  // The monitors' work areas the host reports (one, the work area, until set).
  void SetMonitorWorkAreas(std::vector<RECT> work_areas) { monitors_ = std::move(work_areas); }
  POINT GetCursorPos() override { return cursor_; }
  const IClock& Clock() override { return clock_; }

  // --- driving ------------------------------------------------------------------------
  // Fires due timers and dispatches posted messages until neither is left
  // (bounded). Returns how many were handled.
  size_t Pump();
  // Called by modal loops when idle. Without one a loop waits (real time) for
  // posts from other threads and gives up after the give-up time.
  void SetIdleHandler(std::function<void()> on_idle) { idle_ = std::move(on_idle); }
  void SetModalGiveUpMs(int64_t real_ms) { give_up_ms_ = real_ms; }
  size_t TimerCount() const { return timers_.size(); }
  // How often the loop was woken (posts, quit) since the host was made.
  size_t WakeUpCount() const { return wake_ups_.load(); }

  // --- input (client coordinates of hwnd; a window holding the capture gets
  //     the mouse instead, in its own coordinates) ------------------------------------
  bool MouseMove(HWND hwnd, POINT pt);
  bool MouseDown(HWND hwnd, POINT pt, MouseButton button = MouseButton::kLeft);
  bool MouseUp(HWND hwnd, POINT pt, MouseButton button = MouseButton::kLeft);
  bool Click(HWND hwnd, POINT pt, MouseButton button = MouseButton::kLeft);
  bool DoubleClick(HWND hwnd, POINT pt);
  bool Wheel(HWND hwnd, POINT pt, int delta);
  // Screen coordinates: to the capture window, else the topmost window there.
  bool ClickScreen(POINT screen_pt, MouseButton button = MouseButton::kLeft);
  bool MoveScreen(POINT screen_pt);
  bool KeyDown(HWND hwnd, UINT virtual_key, bool ctrl = false, bool shift = false, bool alt = false);
  bool KeyUp(HWND hwnd, UINT virtual_key);
  // One WM_CHAR per code point.
  bool TypeText(HWND hwnd, std::string_view utf8);

  // Moves the keyboard focus: WM_KILLFOCUS to the old window, WM_SETFOCUS to the new.
  void Activate(HWND hwnd);
  HWND FocusWindow() const { return focus_; }

  // Windows shown, topmost last.
  std::vector<HWND> VisibleWindows() const;
  bool IsShown(HWND hwnd) const;
  int InvalidateCount(HWND hwnd) const;

  struct NativeRecord {
    RECT bounds{};
    bool shown = false;
    std::string title;
    uint8_t opacity = 255;
    bool enabled = true;
    int invalidations = 0;
    uint64_t z = 0;
    CursorShape cursor = CursorShape::kArrow;
    std::string tooltip;  // shown now, "" when none
    POINT tooltip_at{};
  };
  // The tooltip a window shows now ("" when none).
  std::string ToolTipOf(HWND hwnd) const;
  // Text an input method is composing, for the focused control ("" ends it).
  bool ComposeText(HWND hwnd, std::string_view utf8);
  // The cursor a window last asked for.
  CursorShape CursorOf(HWND hwnd) const;

 private:
  friend class HeadlessNativeWindow;
  bool SendMouse(HWND hwnd, UINT msg, POINT client_pt, WPARAM extra = 0);
  HWND WindowAt(POINT screen_pt) const;

  const IClock& clock_;
  RECT work_area_;
  std::vector<RECT> monitors_;
  POINT cursor_{};
  struct Timer {
    UINT elapse_ms;
    int64_t due_ms;
  };
  std::map<std::pair<HWND, UINT>, Timer> timers_;
  std::map<HWND, NativeRecord> natives_;
  uint64_t next_z_ = 1;
  HWND focus_ = nullptr;
  std::function<void()> idle_;
  int64_t give_up_ms_ = 10'000;
  bool left_ = false;
  bool right_ = false;
  bool middle_ = false;
  std::mutex wake_mutex_;
  std::condition_variable wake_cv_;
  bool woken_ = false;
  std::atomic<size_t> wake_ups_{0};
};

// Lays out and paints the window's tree and writes it as a PNG.
Status RenderToPng(HWND hwnd, const std::string& path);

// Test helpers over a window's controls, found by name. They move the mouse
// to the control's centre and press there, as a person would, through the
// current host (which must be a HeadlessHost).
bool ClickControl(CPaintManagerUI& manager, std::string_view name);
bool DoubleClickControl(CPaintManagerUI& manager, std::string_view name);
bool RightClickControl(CPaintManagerUI& manager, std::string_view name);
// Clicks into the control to focus it, then types the text; Enter afterwards
// when asked.
bool TypeIntoControl(CPaintManagerUI& manager, std::string_view name, std::string_view utf8,
                     bool press_enter = false);
HeadlessHost* CurrentHeadlessHost();

}  // namespace zov::uikit
