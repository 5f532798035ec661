#pragma once
// The shutdown watcher of a gateway window: waits on the shared shutdown
// condition (200 ms at most each time; a taken stop signal wakes it at once)
// and, once SIGTERM or SIGINT was taken or a remote stop arrived at the message centre or the strategy centre
// client, calls `on_stop` once (which posts the window's ordered shutdown to
// the GUI thread). Every way out of a gateway window (close box, menu, remote
// stop, signal) ends in that one shutdown.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quorvel::gateway {

// True once the process-wide message-centre or strategy-centre client acted on a stop order.
bool RemoteStopArrived();

// Blocks SIGTERM and SIGINT in the calling thread. Call it first in `main`,
// before any thread starts, so that every thread inherits the mask and only
// the thread of WatchGatewayStopSignals takes them.
void BlockGatewayStopSignals();
// Starts, once per process, the thread that takes the blocked stop signals:
// the first one is logged and marks the process as stopping.
void WatchGatewayStopSignals();
// The stop signal taken (SIGTERM or SIGINT), 0 while none came.
int StopSignalArrived();

class GatewayShutdownWatcher {
 public:
  GatewayShutdownWatcher() = default;
  ~GatewayShutdownWatcher() { Stop(); }
  GatewayShutdownWatcher(const GatewayShutdownWatcher&) = delete;
  GatewayShutdownWatcher& operator=(const GatewayShutdownWatcher&) = delete;

  // Nothing when already running. A taken stop signal always counts; besides
  // it `stop_arrived` (RemoteStopArrived when empty; a window that is not
  // hosted passes one that is always false).
  // `poll`: the longest wait between two looks at `stop_arrived`.
  void Start(std::shared_ptr<std::condition_variable> shutdown, std::function<void()> on_stop,
             std::function<bool()> stop_arrived = {},
             std::chrono::milliseconds poll = std::chrono::milliseconds(200));
  // Wakes and joins the watcher; never call it from `on_stop`.
  void Stop();
  bool running() const { return running_.load(); }
  // The signal thread's call: every running watcher looks again now.
  static void WakeAllForSignal();

 private:
  void Wake();

  std::atomic<bool> running_{false};
  std::mutex mutex_;                  // held by the watcher except while it waits or stops
  std::condition_variable own_wake_;  // waited on when no shutdown condition was given
  std::shared_ptr<std::condition_variable> shutdown_;
  std::thread thread_;
};

}  // namespace quorvel::gateway
