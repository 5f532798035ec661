#include "app/shell/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <mutex>
#include <thread>
#include <utility>

#include "net/call_cancel.h"
#include "zov/uikit/message_loop.h"

namespace quorvel::app {
namespace {

int g_signal_pipe[2] = {-1, -1};
std::mutex g_calls_mutex;
std::shared_ptr<quorvel::net::CallCancel> g_calls;

void OnStopSignal(int number) {
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] ssize_t written = ::write(g_signal_pipe[1], &byte, 1);
}

}  // namespace

void InstallStopSignalHandler() {
  if (g_signal_pipe[0] >= 0 || ::pipe2(g_signal_pipe, O_CLOEXEC) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

void StartStopSignalWatcher(void (*on_signal)(int number)) {
  if (g_signal_pipe[0] < 0) return;
  std::thread([on_signal] {
    unsigned char byte = 0;
    while (::read(g_signal_pipe[0], &byte, 1) == 1) {
      if (on_signal != nullptr) on_signal(byte);
      // For good: a box start-up shows after this one must not wait for a press.
      zov::uikit::RequestProgramEnd(0);
      std::lock_guard lock(g_calls_mutex);
      if (g_calls) g_calls->Cancel();
    }
  }).detach();
}

void CancelCallsOnStopSignal(std::shared_ptr<quorvel::net::CallCancel> calls) {
  std::lock_guard lock(g_calls_mutex);
  g_calls = std::move(calls);
}

}  // namespace quorvel::app
