#pragma once
// Posted messages between threads and the UI thread. A post either lands in
// the queue or fails at once (window gone); a payload posted with it is owned
// by the queue until its handler runs, and is freed whatever happens: post
// failed, window destroyed with the message queued, or handler did not take it.

#include <cstddef>
#include <memory>
#include <typeinfo>
#include <utility>

#include "zov/uikit/ui_types.h"

namespace zov::uikit {

// Type-erased owner of one posted record.
class IPostedPayload {
 public:
  virtual ~IPostedPayload() = default;
  virtual void* Get() const = 0;
  virtual const std::type_info& Type() const = 0;
  // Hands the record to the caller; the owner then frees nothing.
  virtual void* Release() = 0;
};

template <typename T>
class TypedPayload final : public IPostedPayload {
 public:
  explicit TypedPayload(std::unique_ptr<T> value) : value_(std::move(value)) {}
  void* Get() const override { return value_.get(); }
  const std::type_info& Type() const override { return typeid(T); }
  void* Release() override { return value_.release(); }

 private:
  std::unique_ptr<T> value_;
};

// Any thread. Returns false when the window does not exist (or is being
// destroyed); the payload is then freed before returning.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wparam = 0, LPARAM lparam = 0);
bool PostMessageWithPayload(HWND hwnd, UINT msg, WPARAM wparam, std::unique_ptr<IPostedPayload> payload);

// Posts a record; the handler sees its address as lParam (valid during the
// handler) and may keep it with TakePostedPayload<T>(lParam).
template <typename T>
bool PostMessage(HWND hwnd, UINT msg, WPARAM wparam, std::unique_ptr<T> payload) {
  if (!payload) return PostMessage(hwnd, msg, wparam, 0);
  return PostMessageWithPayload(hwnd, msg, wparam, std::make_unique<TypedPayload<T>>(std::move(payload)));
}

// Any thread. Like PostMessage, but the UI thread is not woken for it: the
// message waits for the loop's next wake (a timer tick, which dispatches what
// was posted before it, input, or another post; the host's idle backstop at
// the latest). For records that come dozens of times a second and are shown
// by a periodic timer anyway, so that each does not cost a pass of the loop.
bool PostMessageQuietly(HWND hwnd, UINT msg, WPARAM wparam, std::unique_ptr<IPostedPayload> payload);
template <typename T>
bool PostMessageQuietly(HWND hwnd, UINT msg, WPARAM wparam, std::unique_ptr<T> payload) {
  std::unique_ptr<IPostedPayload> owner;
  if (payload) owner = std::make_unique<TypedPayload<T>>(std::move(payload));
  return PostMessageQuietly(hwnd, msg, wparam, std::move(owner));
}

// UI thread, inside the handler of a posted message: takes ownership of the
// record that came with it. Null when lparam is not the current record or
// the type does not match (then the queue still frees it).
void* TakePostedPayloadRaw(LPARAM lparam, const std::type_info& type);
template <typename T>
std::unique_ptr<T> TakePostedPayload(LPARAM lparam) {
  return std::unique_ptr<T>(static_cast<T*>(TakePostedPayloadRaw(lparam, typeid(T))));
}

// UI thread: calls the window's HandleMessage now. 0 when the window is gone.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wparam = 0, LPARAM lparam = 0);

// Any thread: whether the handle names a live window.
bool IsWindow(HWND hwnd);

// UI thread: dispatches every message posted so far (not those posted by the
// handlers meanwhile). Returns how many were dispatched.
size_t PumpPendingMessages();
// Any thread: messages waiting in the queue.
size_t PendingMessageCount();

// Ends the running loops: every nested modal loop returns, and the outermost
// loop clears the request when it ends.
void PostQuitMessage(int exit_code);
bool IsQuitRequested();
int QuitExitCode();

// Any thread: the program is to end (a stop signal). Like PostQuitMessage,
// and for good: no loop clears it, and a modal window shown afterwards
// returns at once without appearing, so no box waits for a press.
void RequestProgramEnd(int exit_code);
bool IsProgramEnding();
// For tests that request the end more than once in one process.
void ClearProgramEnd();

}  // namespace zov::uikit
