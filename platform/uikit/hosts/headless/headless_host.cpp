/*
 * Runs kit windows without a desktop: what a native window would show is kept in one record per
 * handle, and input is fed in as window messages. Mouse calls go through SendMouse, which picks
 * the receiving window, activates it on a press and dispatches; key calls go straight to the given
 * window. Timers fall due on the supplied clock and tick inside Pump, which RunModalLoop repeats
 * until its condition holds. The control helpers at the end lay the window out, find a control by
 * name and click its centre through the current host.
 */
#include "zov/uikit/headless_host.h"

#include <algorithm>
#include <chrono>

#include "zov/uikit/keyboard.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/window_wnd.h"

namespace zov::uikit {

class HeadlessNativeWindow final : public INativeWindow {
 public:
  // The bare index creates the record, so queries know the window before its first setter runs.
  // The host must outlive this object, since the destructor still reaches into it.
  HeadlessNativeWindow(HeadlessHost& host, HWND hwnd) : host_(host), hwnd_(hwnd) { host_.natives_[hwnd_]; }
  ~HeadlessNativeWindow() override {
    host_.natives_.erase(hwnd_);
    // Dropped without a WM_KILLFOCUS; otherwise the next Activate would report a dead handle as
    // the previous focus.
    if (host_.focus_ == hwnd_) host_.focus_ = nullptr;
  }
  void SetBounds(const RECT& rc) override { Record().bounds = rc; }
  void Show(bool show, bool /*activate*/) override {
    Record().shown = show;
    // Showing a window that is already shown raises it too, because each show takes a higher z.
    if (show) Record().z = host_.next_z_++;
  }
  void Invalidate(const RECT& /*rc*/) override { ++Record().invalidations; }
  void SetTitle(const std::string& title) override { Record().title = title; }
  // Needs no state here: SendMouse asks CWindowWnd::CaptureWindow() who holds the mouse.
  void SetCapture(bool /*capture*/) override {}
  void SetOpacity(uint8_t alpha) override { Record().opacity = alpha; }
  void SetFocus() override { host_.Activate(hwnd_); }
  void SetEnabled(bool enabled) override { Record().enabled = enabled; }
  void SetCursor(CursorShape shape) override { Record().cursor = shape; }
  void ShowToolTip(const std::string& text, POINT screen_pt) override {
    Record().tooltip = text;
    Record().tooltip_at = screen_pt;
  }
  void HideToolTip() override { Record().tooltip.clear(); }

 private:
  HeadlessHost::NativeRecord& Record() { return host_.natives_[hwnd_]; }
  HeadlessHost& host_;
  HWND hwnd_;
};

HeadlessHost::HeadlessHost(const IClock& clock, RECT work_area) : clock_(clock), work_area_(work_area) {}

void HeadlessHost::Activate(HWND hwnd) {
  if (hwnd == focus_) return;
  HWND old = focus_;
  // Set before any message goes out, so a handler that activates the same window again returns at
  // the check above.
  focus_ = hwnd;
  // The window losing the keyboard hears of it first, as on a desktop.
  if (CWindowWnd* w = CWindowWnd::FromHandle(old))
    w->Dispatch(WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // If focus goes from A to B and A's handler activates C, the inner call has already sent C its
  // WM_SETFOCUS; sending B one now would leave two windows believing they have the keyboard.
  if (focus_ != hwnd) return;  // the handler moved the focus elsewhere
  if (CWindowWnd* w = CWindowWnd::FromHandle(hwnd))
    w->Dispatch(WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
}
HeadlessHost::~HeadlessHost() = default;

std::unique_ptr<INativeWindow> HeadlessHost::CreateNativeWindow(CWindowWnd& window) {
  return std::make_unique<HeadlessNativeWindow>(*this, window.GetHWND());
}

void HeadlessHost::StartTimer(HWND hwnd, UINT id, UINT elapse_ms) {
  // Starting an existing timer replaces it and counts its period afresh.
  timers_[{hwnd, id}] = Timer{elapse_ms, clock_.SteadyMs() + elapse_ms};
}

void HeadlessHost::StopTimer(HWND hwnd, UINT id) {
  timers_.erase({hwnd, id});
}

void HeadlessHost::WakeUp() {
  ++wake_ups_;
  {
    // RunModalLoop tests the flag under the same mutex, and the flag stays set until that wait
    // consumes it, so a wake-up arriving just before the wait still ends it.
    std::lock_guard lock(wake_mutex_);
    woken_ = true;
  }
  wake_cv_.notify_all();
}

size_t HeadlessHost::Pump() {
  size_t handled = 0;
  // Bounded: a handler that posts to itself forever must not hang a test.
  for (int round = 0; round < 1000; ++round) {
    size_t this_round = 0;
    int64_t now = clock_.SteadyMs();
    // Due timers are copied out first, because handlers may start or stop timers and so change the
    // map during the loop.
    std::vector<std::pair<std::pair<HWND, UINT>, int64_t>> due;
    for (const auto& [key, timer] : timers_) {
      if (timer.due_ms <= now) due.emplace_back(key, timer.due_ms);
    }
    std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const auto& [key, due_ms] : due) {
      auto it = timers_.find(key);
      if (it == timers_.end()) continue;  // killed by an earlier tick
      // One tick per pump like a real timer; missed periods are not replayed.
      int64_t next = it->second.due_ms + it->second.elapse_ms;
      // With a period of 100 due at 1000, a pump at 1050 ticks once and keeps the rhythm at 1100;
      // a pump at 1350 also ticks once and moves the next to 1450. This is stored before the
      // dispatch because the handler may stop the timer and leave the iterator dangling.
      it->second.due_ms = next > now ? next : now + it->second.elapse_ms;
      DispatchTimerTick(key.first, key.second);
      ++this_round;
    }
    // Runs after the ticks, so messages posted by timer handlers are handled in the same round. A
    // further round follows until one finds nothing to do.
    this_round += PumpPendingMessages();
    handled += this_round;
    if (this_round == 0) break;
  }
  return handled;
}

bool HeadlessHost::RunModalLoop(const std::function<bool()>& done) {
  // Measured in real time rather than on clock_, so the limit is reached even while clock_ stands
  // still. Any work done by Pump restarts it.
  auto start = std::chrono::steady_clock::now();
  while (!done()) {
    if (Pump() > 0) {
      start = std::chrono::steady_clock::now();
      continue;
    }
    if (done()) break;
    // With an idle callback the loop neither sleeps nor checks the limit, so the callback itself
    // has to bring about new work or the end condition.
    if (idle_) {
      idle_();
      continue;
    }
    std::unique_lock lock(wake_mutex_);
    // The short timeout lets the loop notice due timers and a changed condition that come without
    // a wake-up.
    wake_cv_.wait_for(lock, std::chrono::milliseconds(5), [this] { return woken_; });
    woken_ = false;
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(give_up_ms_)) return false;
  }
  return true;
}

// Ordered from the earliest shown to the latest. Unlike WindowAt, this does not put topmost
// windows ahead.
std::vector<HWND> HeadlessHost::VisibleWindows() const {
  std::vector<std::pair<uint64_t, HWND>> shown;
  for (const auto& [hwnd, rec] : natives_) {
    if (rec.shown) shown.emplace_back(rec.z, hwnd);
  }
  std::sort(shown.begin(), shown.end());
  std::vector<HWND> out;
  for (const auto& [z, hwnd] : shown) out.push_back(hwnd);
  return out;
}

bool HeadlessHost::IsShown(HWND hwnd) const {
  auto it = natives_.find(hwnd);
  return it != natives_.end() && it->second.shown;
}

// A handle without a record, such as a destroyed window's, gives 0; the other per-window queries
// likewise fall back to a default.
int HeadlessHost::InvalidateCount(HWND hwnd) const {
  auto it = natives_.find(hwnd);
  return it == natives_.end() ? 0 : it->second.invalidations;
}

std::string HeadlessHost::ToolTipOf(HWND hwnd) const {
  auto it = natives_.find(hwnd);
  return it == natives_.end() ? std::string() : it->second.tooltip;
}

// Goes directly to the paint manager, so no WM_CHAR is sent and the enabled state is not checked,
// unlike TypeText.
bool HeadlessHost::ComposeText(HWND hwnd, std::string_view utf8) {
  CPaintManagerUI* pm = CPaintManagerUI::FromWindow(hwnd);
  if (pm == nullptr) return false;
  pm->SetCompositionText(utf8);
  return true;
}

CursorShape HeadlessHost::CursorOf(HWND hwnd) const {
  auto it = natives_.find(hwnd);
  return it == natives_.end() ? CursorShape::kArrow : it->second.cursor;
}

HWND HeadlessHost::WindowAt(POINT pt) const {
  HWND best = nullptr;
  uint64_t best_z = 0;
  bool best_top = false;
  for (const auto& [hwnd, rec] : natives_) {
    if (!rec.shown || !rec.bounds.Contains(pt)) continue;
    CWindowWnd* w = CWindowWnd::FromHandle(hwnd);
    bool top = w != nullptr && w->IsTopmost();
    // Topmost outranks z, and z decides among equals. A topmost window with z 3 beats an ordinary
    // one with z 9 whichever the map yields first.
    if (best == nullptr || (top && !best_top) || (top == best_top && rec.z > best_z)) {
      best = hwnd;
      best_z = rec.z;
      best_top = top;
    }
  }
  return best;
}

bool HeadlessHost::SendMouse(HWND hwnd, UINT msg, POINT client_pt, WPARAM extra) {
  CWindowWnd* source = CWindowWnd::FromHandle(hwnd);
  if (source == nullptr) return false;
  POINT screen = source->ClientToScreen(client_pt);
  // The pointer moves even if the target then refuses the input.
  cursor_ = screen;
  CWindowWnd* target = CWindowWnd::CaptureWindow();
  if (target == nullptr) target = source;
  if (!target->IsEnabled()) return false;  // windows under a modal loop ignore input
  // The point goes through screen coordinates because the capturing window may not be the one
  // named by the caller; it can come out negative or beyond the target's size.
  POINT pt = target->ScreenToClient(screen);
  bool press = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN;
  // A press under capture, or on a no-activate window, leaves the focus where it is.
  if (press && CWindowWnd::CaptureWindow() == nullptr && !target->IsNoActivate()) {
    HWND hwnd_target = target->GetHWND();
    Activate(hwnd_target);  // a press activates the window under it
    // Focus handlers may have destroyed the window, so target must not be touched again; the press
    // still counts as delivered.
    if (CWindowWnd::FromHandle(hwnd_target) == nullptr) return true;
  }
  SetMouseButtonState(left_, right_, middle_);
  // The wheel delta in extra sits in the high word and the flags in the low one, so they combine
  // without clashing: delta 120 with the left button held gives 0x00780001.
  WPARAM keys = extra | (left_ ? MK_LBUTTON : 0) | (right_ ? MK_RBUTTON : 0) | (middle_ ? MK_MBUTTON : 0) |
                (IsKeyDown(VK_SHIFT) ? MK_SHIFT : 0) | (IsKeyDown(VK_CONTROL) ? MK_CONTROL : 0);
  target->Dispatch(msg, keys, MAKELPARAM(pt.x, pt.y));
  return true;
}

bool HeadlessHost::MouseMove(HWND hwnd, POINT pt) {
  return SendMouse(hwnd, WM_MOUSEMOVE, pt);
}

bool HeadlessHost::MouseDown(HWND hwnd, POINT pt, MouseButton button) {
  // Sent while the button still counts as up, so the window sees a hover at the point before the
  // press, not a drag.
  SendMouse(hwnd, WM_MOUSEMOVE, pt);
  UINT msg = WM_LBUTTONDOWN;
  if (button == MouseButton::kLeft) left_ = true;
  if (button == MouseButton::kRight) {
    right_ = true;
    msg = WM_RBUTTONDOWN;
  }
  if (button == MouseButton::kMiddle) {
    middle_ = true;
    msg = WM_MBUTTONDOWN;
  }
  return SendMouse(hwnd, msg, pt);
}

// The button is cleared before sending, so the release message no longer lists it as held, just as
// a press already does.
bool HeadlessHost::MouseUp(HWND hwnd, POINT pt, MouseButton button) {
  UINT msg = WM_LBUTTONUP;
  if (button == MouseButton::kLeft) left_ = false;
  if (button == MouseButton::kRight) {
    right_ = false;
    msg = WM_RBUTTONUP;
  }
  if (button == MouseButton::kMiddle) {
    middle_ = false;
    msg = WM_MBUTTONUP;
  }
  return SendMouse(hwnd, msg, pt);
}

bool HeadlessHost::Click(HWND hwnd, POINT pt, MouseButton button) {
  if (!MouseDown(hwnd, pt, button)) return false;
  // The result is ignored because the press may have closed or disabled the window.
  MouseUp(hwnd, pt, button);
  return true;
}

bool HeadlessHost::DoubleClick(HWND hwnd, POINT pt) {
  if (!Click(hwnd, pt)) return false;
  // Set by hand since MouseDown would send a plain press; the window gets down, up, double-click,
  // up.
  left_ = true;
  SendMouse(hwnd, WM_LBUTTONDBLCLK, pt);
  left_ = false;
  SendMouse(hwnd, WM_LBUTTONUP, pt);
  return true;
}

bool HeadlessHost::Wheel(HWND hwnd, POINT pt, int delta) {
  // As on the desktop, the pointer's position is delivered again after a wheel step.
  const bool handled = SendMouse(hwnd, WM_MOUSEWHEEL, pt, MAKEWPARAM(0, delta));
  SendMouse(hwnd, WM_MOUSEMOVE, pt);
  return handled;
}

bool HeadlessHost::ClickScreen(POINT screen_pt, MouseButton button) {
  CWindowWnd* target = CWindowWnd::CaptureWindow();
  // A capturing window takes the click even when the point lies outside it.
  HWND hwnd = target != nullptr ? target->GetHWND() : WindowAt(screen_pt);
  CWindowWnd* w = CWindowWnd::FromHandle(hwnd);
  if (w == nullptr) return false;
  return Click(hwnd, w->ScreenToClient(screen_pt), button);
}

bool HeadlessHost::MoveScreen(POINT screen_pt) {
  CWindowWnd* target = CWindowWnd::CaptureWindow();
  HWND hwnd = target != nullptr ? target->GetHWND() : WindowAt(screen_pt);
  CWindowWnd* w = CWindowWnd::FromHandle(hwnd);
  if (w == nullptr) return false;
  return MouseMove(hwnd, w->ScreenToClient(screen_pt));
}

bool HeadlessHost::KeyDown(HWND hwnd, UINT vk, bool ctrl, bool shift, bool alt) {
  CWindowWnd* w = CWindowWnd::FromHandle(hwnd);
  if (w == nullptr || !w->IsEnabled()) return false;
  SetModifierState(ctrl, shift, alt);
  w->Dispatch(WM_KEYDOWN, vk, 0);
  // Modifiers last for this one message, so they cannot leak into later input.
  SetModifierState(false, false, false);
  return true;
}

bool HeadlessHost::KeyUp(HWND hwnd, UINT vk) {
  CWindowWnd* w = CWindowWnd::FromHandle(hwnd);
  if (w == nullptr || !w->IsEnabled()) return false;
  w->Dispatch(WM_KEYUP, vk, 0);
  return true;
}

bool HeadlessHost::TypeText(HWND hwnd, std::string_view utf8) {
  CWindowWnd* w = CWindowWnd::FromHandle(hwnd);
  if (w == nullptr || !w->IsEnabled()) return false;
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = c;
    size_t n = 1;
    // The lead byte gives the length and the top bits. For C3 A9, C3 leaves 3 and a length of 2,
    // then (3 << 6) | 0x29 gives E9, sent as one WM_CHAR.
    if (c >= 0xF0) {
      cp = c & 0x07;
      n = 4;
    } else if (c >= 0xE0) {
      cp = c & 0x0F;
      n = 3;
    } else if (c >= 0xC0) {
      cp = c & 0x1F;
      n = 2;
    }
    for (size_t k = 1; k < n && i + k < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += n;
    // A handler for the previous character may have destroyed the window, so the handle is checked
    // before w is used again.
    if (CWindowWnd::FromHandle(hwnd) == nullptr) return false;
    w->Dispatch(WM_CHAR, cp, 0);
  }
  return true;
}

// --- helpers ------------------------------------------------------------------------

HeadlessHost* CurrentHeadlessHost() {
  return dynamic_cast<HeadlessHost*>(&CurrentHost());
}

Status RenderToPng(HWND hwnd, const std::string& path) {
  CPaintManagerUI* pm = CPaintManagerUI::FromWindow(hwnd);
  if (pm == nullptr) return Status::Fail(2, "window has no control tree to render");
  const canvas::Surface& surface = pm->RenderFull();
  if (surface.IsNull()) return Status::Fail(22, "window has no size to render");
  return surface.WritePng(path);
}

namespace {

CControlUI* Locate(CPaintManagerUI& manager, std::string_view name, POINT* center) {
  // Brings positions up to date first; otherwise the click could land where the control used to
  // be.
  manager.UpdateLayout();
  CControlUI* control = manager.FindControl(name);
  if (control == nullptr || !control->IsVisible()) return nullptr;
  const RECT& rc = control->GetPos();
  *center = POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  return control;
}

}  // namespace

// The host gets a point, not the control, so something covering the centre would be clicked
// instead.
bool ClickControl(CPaintManagerUI& manager, std::string_view name) {
  HeadlessHost* host = CurrentHeadlessHost();
  POINT pt;
  if (host == nullptr || Locate(manager, name, &pt) == nullptr) return false;
  return host->Click(manager.GetPaintWindow(), pt);
}

bool DoubleClickControl(CPaintManagerUI& manager, std::string_view name) {
  HeadlessHost* host = CurrentHeadlessHost();
  POINT pt;
  if (host == nullptr || Locate(manager, name, &pt) == nullptr) return false;
  return host->DoubleClick(manager.GetPaintWindow(), pt);
}

bool RightClickControl(CPaintManagerUI& manager, std::string_view name) {
  HeadlessHost* host = CurrentHeadlessHost();
  POINT pt;
  if (host == nullptr || Locate(manager, name, &pt) == nullptr) return false;
  return host->Click(manager.GetPaintWindow(), pt, MouseButton::kRight);
}

bool TypeIntoControl(CPaintManagerUI& manager, std::string_view name, std::string_view utf8,
                     bool press_enter) {
  HeadlessHost* host = CurrentHeadlessHost();
  POINT pt;
  CControlUI* control = Locate(manager, name, &pt);
  if (host == nullptr || control == nullptr) return false;
  HWND hwnd = manager.GetPaintWindow();
  host->Click(hwnd, pt);
  // The click alone may not give this control the focus, and the typed characters are addressed to
  // the window, not to the control.
  if (manager.GetFocus() != control) control->SetFocus();
  if (!host->TypeText(hwnd, utf8)) return false;
  if (press_enter) host->KeyDown(hwnd, VK_RETURN);
  return true;
}

}  // namespace zov::uikit
