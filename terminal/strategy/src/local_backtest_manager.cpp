/*
 * Runs one backtest at a time on a StrategyCore and tears it down on a monitor thread. Start swaps
 * the run into the shared StrategyContext, starts the core and then the monitor, which sleeps
 * until the run is marked finished, puts the context back, stops the core and frees it. A stop
 * request sets the context's abort flag, wakes the waiters and interrupts the script. The state
 * sits in a shared Impl, so a monitor that outlasts its manager still has it; such threads pass to
 * a process-wide owner that deals with them at exit.
 */
#include "strategy/local_backtest_manager.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "strategy/script_host.h"
#include "strategy/strategy_context.h"
#include "strategy/strategy_core.h"
#include "zov/text_encoding.h"

namespace quorvel::strategy {

using Clock = std::chrono::steady_clock;

namespace {

// Set by a monitor thread as its last act, so a waiter knows a join is quick.
class MonitorEnd {
 public:
  void Signal() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    ended_cv_.notify_all();
  }
  // A deadline already past still returns the flag as it stands, which lets JoinEnded ask without
  // waiting.
  bool WaitUntil(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return ended_cv_.wait_until(lock, deadline, [this] { return ended_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_cv_;
  bool ended_ = false;
};

// Monitors a manager let go of before their run ended (a script deaf to the
// stop). They touch the strategy context and the log registry, which exit
// destroys, so they must not run past exit's destructors: exit first joins
// each one that ends within its clean-up time, and if one is still running
// it ends the process, with its status, before the destructors. Never
// destroyed itself.
class LeftMonitors {
 public:
  static LeftMonitors& Instance() {
    static LeftMonitors* left = new LeftMonitors;
    return *left;
  }

  void Take(std::thread monitor, std::shared_ptr<MonitorEnd> end, int wait_ms) {
    // Comes before the lock because JoinAll takes the same non-recursive mutex. It also keeps
    // ended threads from piling up.
    JoinEnded();
    std::lock_guard lock(mutex_);
    left_.push_back(Left{std::move(monitor), std::move(end), wait_ms});
  }

  // Joins the monitors that end by `deadline`; whether none is left.
  bool JoinAll(Clock::time_point deadline) {
    // The list is emptied under the lock and waited on outside it, so Take is not blocked for the
    // length of the wait.
    std::vector<Left> taken;
    {
      std::lock_guard lock(mutex_);
      taken.swap(left_);
    }
    std::vector<Left> running;
    for (Left& left : taken) {
      // The deadline is shared by all threads, so the wait as a whole is bounded, not each one's.
      if (left.end->WaitUntil(deadline)) {
        left.thread.join();
      } else {
        running.push_back(std::move(left));
      }
    }
    std::lock_guard lock(mutex_);
    for (Left& left : running) left_.push_back(std::move(left));
    // Also false when another thread was handed over during the wait.
    return left_.empty();
  }

 private:
  struct Left {
    std::thread thread;
    std::shared_ptr<MonitorEnd> end;
    int wait_ms = 0;
  };

  LeftMonitors() {
    // Built before this handler is registered, so exit destroys them after it runs.
    StrategyContext::Instance();
    spdlog::default_logger_raw();
    // on_exit rather than atexit, because the handler needs the exit status to pass on to _Exit.
    on_exit([](int status, void*) { Instance().AtExit(status); }, nullptr);
  }

  void JoinEnded() { JoinAll(Clock::now()); }

  void AtExit(int status) {
    int wait_ms = 0;
    {
      std::lock_guard lock(mutex_);
      // The longest allowance serves for all: threads with 500 and 2000 ms share one deadline 2000
      // ms away.
      for (const Left& left : left_) wait_ms = std::max(wait_ms, left.wait_ms);
    }
    if (JoinAll(Clock::now() + std::chrono::milliseconds(wait_ms))) return;
    spdlog::warn("LocalBacktestManager: 本地回测线程在退出时仍未结束，跳过析构直接退出");
    if (spdlog::logger* logger = spdlog::default_logger_raw()) logger->flush();
    // _Exit does not promise to flush C streams, so buffered output is written out here.
    std::fflush(nullptr);
    std::_Exit(status);
  }

  std::mutex mutex_;
  std::vector<Left> left_;
};

}  // namespace

struct LocalBacktestManager::Impl : std::enable_shared_from_this<Impl> {
  explicit Impl(LocalBacktestLimits l) : limits(l) {}

  // Call with the mutex held. A run that has ended is not idle while its thread is still unjoined,
  // so a new Start goes through StopAndWait and its join first.
  bool IdleLocked() const { return !running.load() && !monitor.joinable() && core == nullptr; }

  void Notify() {
    std::shared_ptr<std::condition_variable> signal;
    {
      std::lock_guard lock(mutex);
      // The copy keeps the condition variable alive through notify_all even if the monitor resets
      // `wake` meanwhile.
      signal = wake;
    }
    if (signal) signal->notify_all();
  }

  void MarkFinished() {
    // Set before the notify, so that a monitor woken by it finds the flag and leaves its loop.
    finished.store(true);
    Notify();  // through a copy, so a teardown cannot free it in between
  }

  // The stop request, and a break into script code that never returns to the replay.
  void InterruptScript() {
    IScriptHost* script_host = nullptr;
    {
      std::lock_guard lock(mutex);
      script_host = host;
    }
    if (script_host != nullptr && running.load()) script_host->InterruptScript();
  }

  // Call without the mutex: the monitor needs it to finish. Returns whether the manager is idle
  // afterwards, so it is also true when there was nothing to stop. If the run does not finish in
  // time the thread is left in place for a later call.
  bool StopAndWait(int timeout_ms) {
    StrategyContext::Instance().RequestAbort();
    Notify();
    InterruptScript();
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < deadline && running.load() && !finished.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(limits.stop_poll_ms));
    }
    if (finished.load() || !running.load()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // Passes on what is left of the timeout, but never less than min_cleanup_ms, so a run that
      // finished at the last moment still gets time to clean up. With 1000 ms given and 300 used,
      // 700 remain.
      CleanupMonitor(std::max<int>(static_cast<int>(std::max<int64_t>(left, 0)), limits.min_cleanup_ms));
    }
    std::lock_guard lock(mutex);
    return IdleLocked();
  }

  bool CleanupMonitor(int timeout_ms) {
    std::thread taken;
    std::shared_ptr<MonitorEnd> end;
    {
      std::lock_guard lock(mutex);
      if (!monitor.joinable()) return true;
      // Taken out under the lock and waited for outside it, since MonitorLoop locks the same mutex
      // to tear down. A second caller then finds no thread and returns true.
      taken = std::move(monitor);
      end = std::move(monitor_end);
    }
    // A timeout of zero or less joins with no limit.
    if (timeout_ms <= 0 || end->WaitUntil(Clock::now() + std::chrono::milliseconds(timeout_ms))) {
      taken.join();
      return true;
    }
    spdlog::warn("LocalBacktestManager: 清理线程超时（{} ms）仍未结束", timeout_ms);
    // A std::thread destroyed while joinable terminates the process, so it has to be handed on.
    LeftMonitors::Instance().Take(std::move(taken), std::move(end), limits.min_cleanup_ms);
    return false;
  }

  // Hands a monitor still running to the owner that outlives every manager.
  void LeaveMonitor() {
    std::lock_guard lock(mutex);
    if (!monitor.joinable()) return;
    LeftMonitors::Instance().Take(std::move(monitor), std::move(monitor_end), limits.min_cleanup_ms);
  }

  void MonitorLoop() {
    {
      // A private mutex, there just because wait_until needs one. Notifiers do not take it, so a
      // notify can fall between the check of `finished` and the wait; the monitor_wake_ms limit
      // makes sure the flag is looked at again.
      std::mutex own;
      std::unique_lock lock(own);
      for (;;) {
        std::shared_ptr<std::condition_variable> signal;
        {
          std::lock_guard guard(mutex);
          signal = wake;
        }
        if (!signal || finished.load()) break;
        signal->wait_until(lock, Clock::now() + std::chrono::milliseconds(limits.monitor_wake_ms));
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(limits.monitor_pause_ms));
    StrategyCore* stopping = nullptr;
    {
      std::lock_guard lock(mutex);
      StrategyContext::Instance().RestoreAfterLocalBacktest(saved);
      // Stays valid outside the lock: during a run no one but this function moves `core` away, and
      // Start refuses while it is set.
      stopping = core.get();
    }
    if (stopping != nullptr) {
      try {
        // Called without the mutex, so a slow stop does not block the setters or RequestStop. A
        // std::exception is logged and the teardown goes on; otherwise it would leave the thread
        // and terminate the process.
        stopping->Stop();
      } catch (const std::exception& error) {
        spdlog::error("LocalBacktestManager: 停止回测核心失败: {}", error.what());
      }
    }
    // Declared outside the locked block so that the core is destroyed after the mutex is released,
    // and before the thread signals its end.
    std::unique_ptr<StrategyCore> ended;
    {
      std::lock_guard lock(mutex);
      StrategyContext::Instance().RestoreAfterLocalBacktest(saved);
      // Done in the same locked step that clears `running`, so the abort of this run does not
      // carry over to the next.
      StrategyContext::Instance().ClearAbort();
      ended = std::move(core);
      wake.reset();
      saved = {};
      finished.store(true);
      running.store(false);
    }
  }

  LocalBacktestLimits limits;
  std::atomic<bool> running{false};
  std::atomic<bool> finished{false};
  mutable std::mutex mutex;  // guards what follows and the context swap
  std::unique_ptr<StrategyCore> core;
  std::shared_ptr<std::condition_variable> wake;
  std::thread monitor;
  std::shared_ptr<MonitorEnd> monitor_end;  // the current monitor's
  StrategyContext::SavedRun saved;
  IScriptHost* host = nullptr;
  std::string source_name;
  PythonProbeEnvironment probe_env = DefaultPythonProbeEnvironment();
  // Called by Start with the mutex held, so it must not call back into methods that lock it.
  std::function<void(StrategyCore&)> core_setup;
};

LocalBacktestManager& LocalBacktestManager::Instance() {
  StrategyContext::Instance();  // built first, so it outlives the manager at exit
  static LocalBacktestManager manager;
  return manager;
}

LocalBacktestManager::LocalBacktestManager(LocalBacktestLimits limits)
    : impl_(std::make_shared<Impl>(limits)) {
  // Its exit handler registered now runs after this manager's destructor when it is a static.
  LeftMonitors::Instance();
}

LocalBacktestManager::~LocalBacktestManager() {
  if (impl_->running.load()) {
    StrategyContext::Instance().RequestAbort();
    impl_->Notify();
  }
  // If this runs out with the run unfinished, the thread is still joinable in Impl, and
  // LeaveMonitor must take it before Impl can go.
  impl_->StopAndWait(impl_->limits.exit_wait_ms);
  // A monitor still alive keeps its state (the shared Impl) and ends on its own; this never waits for it.
  impl_->LeaveMonitor();
}

void LocalBacktestManager::SetScriptHost(IScriptHost* host) {
  std::lock_guard lock(impl_->mutex);
  // Not owned. A running core keeps the host it was given at Start, while interrupts go to the one
  // set here.
  impl_->host = host;
}

void LocalBacktestManager::SetSourceName(std::string name) {
  std::lock_guard lock(impl_->mutex);
  impl_->source_name = std::move(name);
}

void LocalBacktestManager::SetMonitorPause(int ms) {
  std::lock_guard lock(impl_->mutex);
  impl_->limits.monitor_pause_ms = std::max(ms, 0);
}

void LocalBacktestManager::SetPythonProbeEnvironment(PythonProbeEnvironment env) {
  std::lock_guard lock(impl_->mutex);
  impl_->probe_env = std::move(env);
}

void LocalBacktestManager::SetCoreSetup(std::function<void(StrategyCore&)> setup) {
  std::lock_guard lock(impl_->mutex);
  impl_->core_setup = std::move(setup);
}

bool LocalBacktestManager::IsRunning() const {
  return impl_->running.load();
}

void LocalBacktestManager::RequestStop() {
  std::shared_ptr<std::condition_variable> signal;
  {
    std::lock_guard lock(impl_->mutex);
    // Checked under the same lock as the abort below. The monitor clears both under it, so a late
    // request cannot leave the abort flag set on an idle manager.
    if (!impl_->running.load()) return;
    StrategyContext::Instance().RequestAbort();
    signal = impl_->wake;
  }
  if (signal) signal->notify_all();
  // Takes the mutex itself, so it has to stay outside the block above.
  impl_->InterruptScript();
}

bool LocalBacktestManager::StopAndWait(int timeout_ms) {
  return impl_->StopAndWait(timeout_ms);
}

void LocalBacktestManager::MarkFinished() {
  impl_->MarkFinished();
}

bool LocalBacktestManager::Start(IMainWindowPoster* window, int strategy_id, const std::string& source,
                                 double initial_cash, const std::string& start_date,
                                 const std::string& end_date, int ticks_per_second, bool live_tick_replay,
                                 const std::string& ticks_server_address,
                                 const std::string& data_center_address, const std::wstring& python_home,
                                 std::string& error) {
  Impl& impl = *impl_;
  bool busy = false;
  {
    std::lock_guard lock(impl.mutex);
    busy = !impl.IdleLocked();
  }
  if (busy && !impl.StopAndWait(impl.limits.start_wait_ms)) {
    error = "上一轮本地回测尚未完全退出（可能仍在拉取 Tick）。请稍候再试，勿连续快速点击";
    return false;
  }

  std::lock_guard lock(impl.mutex);
  // Asked again because the mutex was free during the wait and another Start may have got in.
  if (!impl.IdleLocked()) {
    error = "本地回测正在运行或清理中（因 Python GIL 暂仅支持单策略）";
    return false;
  }
  std::string home = zov::WideToUtf8(python_home);
  // The given folder is used when it holds the DLL; otherwise the probe looks for one. A failure
  // here returns before any run state has been changed.
  if (home.empty() || !HasPython310Dll(home)) {
    PythonProbeResult probe;
    if (!ProbePython310("", probe, impl.probe_env) || !probe.ok || probe.home.empty()) {
      error = !probe.message.empty()
                  ? probe.message
                  : fmt::format("未找到可用的 Python {} 环境（产品内置 {}，或请在设置中指定 {} 的 python3）",
                                LinkedPythonVersion(), RuntimeFolderName(), LinkedPythonVersion());
      return false;
    }
    home = probe.home;
  }

  StrategyRunParams params;
  params.ticks_server_address =
      ticks_server_address.empty() ? kDefaultTicksServerAddress : ticks_server_address;
  params.data_center_address = data_center_address.empty() ? kDefaultDataCenterAddress : data_center_address;
  params.python_home = zov::Utf8ToWide(home);
  params.strategy_id = strategy_id;
  params.run_mode = kRunModeLocalBacktest;
  params.starting_cash = initial_cash;
  params.start_date = start_date;
  params.end_date = end_date;
  params.strategy_source = source;
  params.strategy_source_name = impl.source_name;

  impl.core = std::make_unique<StrategyCore>();
  StrategyCore& core = *impl.core;
  // The context is handed the core's portfolio, so the core must exist first, and the context is
  // restored before the core is freed.
  impl.saved = StrategyContext::Instance().BeginLocalBacktest(params, window, &core.Portfolio());
  // The last run left this true; a monitor seeing it would tear the new run down at once.
  impl.finished.store(false);
  core.SetMainWindow(window);
  core.SetPythonHome(params.python_home);
  core.SetTicksServerAddress(params.ticks_server_address);
  core.SetDataCenterAddress(params.data_center_address);
  core.SetReplaySpeed(std::max(ticks_per_second, 0));
  core.SetReplayTicksToWindow(live_tick_replay);
  core.SetScriptHost(impl.host);
  // Weak, because Impl owns the core and the core is given this handler: a shared pointer would be
  // a cycle that keeps both alive.
  std::weak_ptr<Impl> owner = impl_;
  core.SetRunFinishedHandler([owner] {
    if (auto alive = owner.lock()) alive->MarkFinished();
  });
  if (impl.core_setup) impl.core_setup(core);

  impl.wake = std::make_shared<std::condition_variable>();
  // Set before the core starts, so IsRunning already answers true during the start; the failure
  // path below takes it back.
  impl.running.store(true);
  const zov::Status started = core.Start(params, impl.wake);
  if (!started.ok()) {
    error = started.message();
    StrategyContext::Instance().RestoreAfterLocalBacktest(impl.saved);
    impl.core.reset();
    impl.wake.reset();
    impl.running.store(false);
    return false;
  }
  impl.monitor_end = std::make_shared<MonitorEnd>();
  // Holds Impl by shared pointer, so the state outlives the manager if need be. The thread's first
  // step locks the mutex that Start still holds, so it begins with the run fully set up.
  impl.monitor = std::thread([self = impl_, end = impl.monitor_end] {
    self->MonitorLoop();
    end->Signal();
  });
  return true;
}

}  // namespace quorvel::strategy
