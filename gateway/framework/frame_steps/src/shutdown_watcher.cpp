#include "quorvel/gateway/frame_steps/shutdown_watcher.h"

#include <chrono>

#include "quorvel/gateway/message_push_client.h"
#include "quorvel/gateway/strategy_center_client.h"

namespace quorvel::gateway {

bool RemoteStopArrived() {
  return CMessagePushClient::Instance()->StopNotifications() > 0 ||
         CStrategyCenterClient::Instance()->StopNotifications() > 0;
}

void GatewayShutdownWatcher::Start(std::shared_ptr<std::condition_variable> shutdown,
                                   std::function<void()> on_stop, std::function<bool()> stop_arrived) {
  if (running_.exchange(true)) return;
  shutdown_ = shutdown;
  if (!stop_arrived) stop_arrived = RemoteStopArrived;
  thread_ =
      std::thread([this, shutdown, on_stop = std::move(on_stop), stop_arrived = std::move(stop_arrived)] {
        std::mutex mutex;
        std::unique_lock lock(mutex);
        while (running_) {
          if (shutdown) {
            shutdown->wait_for(lock, std::chrono::milliseconds(200));
          } else {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            lock.lock();
          }
          if (!running_) return;
          if (stop_arrived()) {
            on_stop();
            return;
          }
        }
      });
}

void GatewayShutdownWatcher::Stop() {
  if (!running_.exchange(false)) return;
  if (shutdown_) shutdown_->notify_all();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace quorvel::gateway
