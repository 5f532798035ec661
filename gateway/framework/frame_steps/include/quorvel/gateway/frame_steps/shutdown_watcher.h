#pragma once
// The shutdown watcher of a gateway window: waits on the shared shutdown
// condition (200 ms at most each time) and, once a remote stop arrived at the
// message centre or the strategy centre client, calls `on_stop` once (which
// posts the window's remote-stop handler to the GUI thread).

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quorvel::gateway {

// True once the process-wide message-centre or strategy-centre client acted on a stop order.
bool RemoteStopArrived();

class GatewayShutdownWatcher {
 public:
  GatewayShutdownWatcher() = default;
  ~GatewayShutdownWatcher() { Stop(); }
  GatewayShutdownWatcher(const GatewayShutdownWatcher&) = delete;
  GatewayShutdownWatcher& operator=(const GatewayShutdownWatcher&) = delete;

  // Nothing when already running. `stop_arrived` defaults to RemoteStopArrived.
  void Start(std::shared_ptr<std::condition_variable> shutdown, std::function<void()> on_stop,
             std::function<bool()> stop_arrived = {});
  // Wakes and joins the watcher; never call it from `on_stop`.
  void Stop();
  bool running() const { return running_.load(); }

 private:
  std::atomic<bool> running_{false};
  std::shared_ptr<std::condition_variable> shutdown_;
  std::thread thread_;
};

}  // namespace quorvel::gateway
