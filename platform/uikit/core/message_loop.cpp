// The process-wide window registry and posted-message queue. Handles are
// numbers that are never reused, so a post to a closed window fails instead of
// reaching a newer one.

#include "zov/uikit/message_loop.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/window_registry.h"
#include "zov/uikit/window_wnd.h"

namespace zov::uikit {
namespace {

// A queued message owns its payload. When there is one, lparam carries the payload's raw pointer,
// which is good only while the payload lives.
struct PostedMessage {
  HWND hwnd;
  UINT msg;
  WPARAM wparam;
  LPARAM lparam;
  std::unique_ptr<IPostedPayload> payload;
};

struct QueueState {
  std::mutex mutex;
  std::unordered_map<uintptr_t, CWindowWnd*> windows;  // live, not being destroyed
  // Counting up from a nonzero start keeps a valid handle from ever equalling nullptr.
  uintptr_t next_id = 0x1000;
  std::deque<PostedMessage> queue;
};

QueueState& State() {
  static QueueState* state = new QueueState();  // outlives static windows
  return *state;
}

// Records of the posted messages whose handlers are running (innermost last).
thread_local std::vector<IPostedPayload*> t_current_payloads;

std::atomic<bool> g_quit{false};
std::atomic<int> g_quit_code{0};
std::atomic<bool> g_ending{false};

uintptr_t Id(HWND hwnd) {
  return reinterpret_cast<uintptr_t>(hwnd);
}

}  // namespace

// Stores a plain pointer and takes no ownership; the window has to be unregistered before it dies,
// or Lookup would hand out a dangling pointer.
HWND WindowRegistry::Register(CWindowWnd* window) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  uintptr_t id = s.next_id++;
  s.windows[id] = window;
  return reinterpret_cast<HWND>(id);
}

// Removing the window and its queued messages under one lock leaves no gap in which another thread
// could post to it.
void WindowRegistry::Unregister(HWND hwnd) {
  // Declared outside the locked block so that payload destructors run after the unlock. One that
  // posted a message while the lock was held would deadlock on the non-recursive mutex.
  std::deque<PostedMessage> dropped;
  {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.windows.erase(Id(hwnd));
    for (auto it = s.queue.begin(); it != s.queue.end();) {
      if (it->hwnd == hwnd) {
        dropped.push_back(std::move(*it));
        it = s.queue.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Payloads of the dropped messages are freed here, outside the lock.
}

CWindowWnd* WindowRegistry::Lookup(HWND hwnd) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  auto it = s.windows.find(Id(hwnd));
  return it == s.windows.end() ? nullptr : it->second;
}

// Gives a snapshot in no particular order; a window in it may close before the caller gets to it,
// so look each handle up again.
std::vector<HWND> WindowRegistry::AllWindows() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  std::vector<HWND> out;
  out.reserve(s.windows.size());
  for (const auto& [id, wnd] : s.windows) out.push_back(reinterpret_cast<HWND>(id));
  return out;
}

bool IsWindow(HWND hwnd) {
  if (hwnd == nullptr) return false;
  auto& s = State();
  std::lock_guard lock(s.mutex);
  return s.windows.count(Id(hwnd)) != 0;
}

namespace {
// Checks the window and appends under the same lock, so a message is queued only for a window
// registered at that moment. It does not wake the host; that is left to the callers.
bool Enqueue(HWND hwnd, UINT msg, WPARAM wparam, std::unique_ptr<IPostedPayload> payload) {
  if (hwnd == nullptr) return false;
  auto& s = State();
  std::lock_guard lock(s.mutex);
  if (s.windows.count(Id(hwnd)) == 0) return false;  // payload freed on return
  LPARAM lparam = payload ? reinterpret_cast<LPARAM>(payload->Get()) : 0;
  s.queue.push_back(PostedMessage{hwnd, msg, wparam, lparam, std::move(payload)});
  return true;
}
}  // namespace

bool PostMessageWithPayload(HWND hwnd, UINT msg, WPARAM wparam, std::unique_ptr<IPostedPayload> payload) {
  if (!Enqueue(hwnd, msg, wparam, std::move(payload))) return false;
  // The wake-up comes after Enqueue has released the lock, so the host may call back into the
  // queue.
  CurrentHost().WakeUp();
  return true;
}

// Without a wake-up, the message waits until something else causes a pump.
bool PostMessageQuietly(HWND hwnd, UINT msg, WPARAM wparam, std::unique_ptr<IPostedPayload> payload) {
  return Enqueue(hwnd, msg, wparam, std::move(payload));
}

bool PostMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (hwnd == nullptr) return false;
  {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.windows.count(Id(hwnd)) == 0) return false;
    s.queue.push_back(PostedMessage{hwnd, msg, wparam, lparam, nullptr});
  }
  CurrentHost().WakeUp();
  return true;
}

// Hands ownership to the caller only from within the handler of the message that carries the
// payload. Both the pointer and the type must match, so another lparam or a wrong type yields null
// and leaves the payload with its message.
void* TakePostedPayloadRaw(LPARAM lparam, const std::type_info& type) {
  if (t_current_payloads.empty()) return nullptr;
  IPostedPayload* payload = t_current_payloads.back();
  if (payload == nullptr || reinterpret_cast<LPARAM>(payload->Get()) != lparam || payload->Type() != type) {
    return nullptr;
  }
  return payload->Release();
}

// Runs the handler at once on the calling thread, ahead of anything queued; a closed window gives
// 0.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  CWindowWnd* wnd = WindowRegistry::Lookup(hwnd);
  return wnd ? wnd->Dispatch(msg, wparam, lparam) : 0;
}

size_t PumpPendingMessages() {
  std::deque<PostedMessage> batch;
  {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // Taking the whole queue at once means messages posted by handlers wait for the next pump, so
    // a handler that reposts itself cannot keep this loop running. It also frees the lock before
    // any handler runs.
    batch.swap(s.queue);
  }
  size_t dispatched = 0;
  while (!batch.empty()) {
    PostedMessage m = std::move(batch.front());
    batch.pop_front();
    // Looked up for each message, since an earlier handler in this batch may have closed the
    // window.
    CWindowWnd* wnd = WindowRegistry::Lookup(m.hwnd);
    if (wnd == nullptr) continue;  // closed meanwhile: m.payload freed here
    // Null is pushed for a message without payload too, so a nested pump hides the outer message's
    // payload from the inner handler.
    t_current_payloads.push_back(m.payload.get());
    wnd->Dispatch(m.msg, m.wparam, m.lparam);
    t_current_payloads.pop_back();
    ++dispatched;
  }
  return dispatched;
}

// Messages that a running pump has already taken into its batch are not counted.
size_t PendingMessageCount() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  return s.queue.size();
}

void PostQuitMessage(int exit_code) {
  // The code is stored before the flag, so a thread that sees the quit request also reads its exit
  // code.
  g_quit_code = exit_code;
  g_quit = true;
  CurrentHost().WakeUp();
}

bool IsQuitRequested() {
  return g_quit.load();
}
int QuitExitCode() {
  return g_quit_code.load();
}
// Lets the loop run again after an ordinary quit, but has no effect once the program is ending.
void WindowRegistry::ClearQuit() {
  if (!g_ending) g_quit = false;
}

void RequestProgramEnd(int exit_code) {
  // Set before the quit request, so a ClearQuit in between cannot withdraw it.
  g_ending = true;
  PostQuitMessage(exit_code);
}

bool IsProgramEnding() {
  return g_ending.load();
}

void ClearProgramEnd() {
  g_ending = false;
  g_quit = false;
}

}  // namespace zov::uikit
