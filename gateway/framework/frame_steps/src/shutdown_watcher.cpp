#include "quorvel/gateway/frame_steps/shutdown_watcher.h"

#include <pthread.h>
#include <signal.h>
#include <spdlog/spdlog.h>

#include <chrono>

#include "quorvel/gateway/message_push_client.h"
#include "quorvel/gateway/strategy_center_client.h"

namespace quorvel::gateway {

bool RemoteStopArrived() {
  return CMessagePushClient::Instance()->StopNotifications() > 0 ||
         CStrategyCenterClient::Instance()->StopNotifications() > 0;
}

namespace {

std::atomic<int> stop_signal{0};

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  return signals;
}

}  // namespace

void BlockGatewayStopSignals() {
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void WatchGatewayStopSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    BlockGatewayStopSignals();
    std::thread([] {
      const sigset_t signals = StopSignals();
      int number = 0;
      if (sigwait(&signals, &number) != 0) return;
      spdlog::info("收到停止信号 ({})，正在退出进程...", number == SIGTERM ? "SIGTERM" : "SIGINT");
      stop_signal.store(number);
    }).detach();
  });
}

int StopSignalArrived() {
  return stop_signal.load();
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
          if (StopSignalArrived() != 0 || stop_arrived()) {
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
