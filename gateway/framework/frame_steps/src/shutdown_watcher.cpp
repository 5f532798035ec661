/*
 * Turns a stop, be it SIGTERM, SIGINT or a remote notification, into a call of the gateway's own
 * stop function. The signals are blocked and taken by one detached thread, which records the
 * number and wakes the registered watchers. A watcher sleeps on a condition variable between
 * polls, and its thread ends after running on_stop.
 */
#include "quorvel/gateway/frame_steps/shutdown_watcher.h"

#include <pthread.h>
#include <signal.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <set>

#include "quorvel/gateway/message_push_client.h"
#include "quorvel/gateway/strategy_center_client.h"

namespace quorvel::gateway {

bool RemoteStopArrived() {
  return CMessagePushClient::Instance()->StopNotifications() > 0 ||
         CStrategyCenterClient::Instance()->StopNotifications() > 0;
}

namespace {

std::atomic<int> stop_signal{0};

// The running watchers: a taken signal wakes each at once, not at its next
// poll (the launcher kills a gateway still there 2.5 s after its SIGTERM).
std::mutex& WatchersMutex() {
  static std::mutex mutex;
  return mutex;
}
std::set<GatewayShutdownWatcher*>& Watchers() {
  static std::set<GatewayShutdownWatcher*> watchers;
  return watchers;
}

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  return signals;
}

}  // namespace

// New threads inherit this mask, so call it before starting any: a thread that leaves SIGTERM
// unblocked could receive it there, and the default action would end the process without on_stop.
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
      // Stored before the wake, so that a woken watcher already reads a non-zero signal.
      stop_signal.store(number);
      GatewayShutdownWatcher::WakeAllForSignal();
    }).detach();
  });
}

int StopSignalArrived() {
  return stop_signal.load();
}

void GatewayShutdownWatcher::WakeAllForSignal() {
  // While this is held, Stop cannot get past its erase, so a watcher stays registered until its
  // Wake is done.
  std::lock_guard registry(WatchersMutex());
  for (GatewayShutdownWatcher* watcher : Watchers()) watcher->Wake();
}

void GatewayShutdownWatcher::Wake() {
  {
    // Taken and let go: the watcher is either before its check or in its wait.
    std::lock_guard lock(mutex_);
  }
  if (shutdown_) shutdown_->notify_all();
  own_wake_.notify_all();
}

void GatewayShutdownWatcher::Start(std::shared_ptr<std::condition_variable> shutdown,
                                   std::function<void()> on_stop, std::function<bool()> stop_arrived,
                                   std::chrono::milliseconds poll) {
  if (running_.exchange(true)) return;
  shutdown_ = shutdown;
  if (!stop_arrived) stop_arrived = RemoteStopArrived;
  {
    std::lock_guard registry(WatchersMutex());
    Watchers().insert(this);
  }
  thread_ = std::thread(
      [this, shutdown, poll, on_stop = std::move(on_stop), stop_arrived = std::move(stop_arrived)] {
        std::condition_variable& wake = shutdown ? *shutdown : own_wake_;
        std::unique_lock lock(mutex_);
        while (running_) {
          // A remote stop notifies `shutdown` too; the poll catches one that did not.
          if (StopSignalArrived() == 0) wake.wait_for(lock, poll);
          if (!running_) return;
          if (StopSignalArrived() != 0 || stop_arrived()) {
            // Wake locks mutex_, so on_stop has to run without it or a Stop called from there
            // would deadlock.
            lock.unlock();
            on_stop();
            return;
          }
        }
      });
}

void GatewayShutdownWatcher::Stop() {
  if (!running_.exchange(false)) return;
  {
    std::lock_guard registry(WatchersMutex());
    Watchers().erase(this);
  }
  Wake();
  // on_stop may call Stop on the watcher's own thread, and a thread cannot join itself.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace quorvel::gateway
