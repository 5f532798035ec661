#pragma once
// SIGTERM and SIGINT for the kit programs. They may reach any thread
// (libraries start threads of their own before main), so the handler only
// writes a byte to a pipe; a watcher thread reads it and asks the kit to end
// the program: the open modal loops end, and a dialog or box shown after
// that returns at once, so start-up goes straight to its shutdown.

#include <memory>

namespace quorvel::net {
class CallCancel;
}

namespace quorvel::app {

// First thing in main: a signal that comes early waits in the pipe.
void InstallStopSignalHandler();
// Once the window host is installed. `on_signal` (may be null) runs on the
// watcher thread before the quit request is posted.
void StartStopSignalWatcher(void (*on_signal)(int number) = nullptr);

// The calls of `calls` (null: none) end when a stop signal comes: the UI
// thread's blocking calls, which no modal loop's end reaches.
void CancelCallsOnStopSignal(std::shared_ptr<quorvel::net::CallCancel> calls);

}  // namespace quorvel::app
