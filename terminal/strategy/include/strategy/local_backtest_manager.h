#pragma once
// The one local backtest of the process (the interpreter is process-wide):
// checks Python, swaps the strategy context over to the run, creates and
// starts a fresh backtest core, and watches it from a monitor thread until
// the run reports its end; then stops and destroys the core and restores
// the context. Every wait is bounded.

#include <functional>
#include <memory>
#include <string>

#include "strategy/python_probe.h"

namespace quorvel::strategy {

class IMainWindowPoster;
class IScriptHost;
class StrategyCore;

// The waits of the manager, in milliseconds.
struct LocalBacktestLimits {
  int start_wait_ms = 20'000;  // a new Start waits this long for the previous run
  int exit_wait_ms = 10'000;   // process exit waits this long, plus the clean-up
  int min_cleanup_ms = 2'000;  // the clean-up of an ended run always gets this long
  int monitor_wake_ms = 100;   // the monitor's longest sleep
  int monitor_pause_ms = 200;  // between the run's end and its teardown
  int stop_poll_ms = 50;       // StopAndWait's polling
};

class LocalBacktestManager {
 public:
  static LocalBacktestManager& Instance();

  explicit LocalBacktestManager(LocalBacktestLimits limits = {});
  ~LocalBacktestManager();  // stops a run, waits at most exit_wait_ms plus the clean-up
  LocalBacktestManager(const LocalBacktestManager&) = delete;
  LocalBacktestManager& operator=(const LocalBacktestManager&) = delete;

  // The interpreter every run's core uses; it must outlive the manager's runs.
  void SetScriptHost(IScriptHost* host);
  // The name the next runs' tracebacks give the source (a file path); empty: "strategy_{id}.py".
  void SetSourceName(std::string name);
  // Where the Python check looks when no usable home is given.
  void SetPythonProbeEnvironment(PythonProbeEnvironment env);
  // The pause between a run's end and its teardown, for the next runs: a
  // window takes the run's last posts in it; a console has none to wait for.
  void SetMonitorPause(int ms);
  // Applied to each new core before it starts (tests: tick source, sleeper).
  void SetCoreSetup(std::function<void(StrategyCore&)> setup);

  bool IsRunning() const;
  // Empty addresses take 127.0.0.1:8090 and 127.0.0.1:19000. False with the
  // reason in `error` when nothing was started.
  bool Start(IMainWindowPoster* window, int strategy_id, const std::string& source, double initial_cash,
             const std::string& start_date, const std::string& end_date, int ticks_per_second,
             bool live_tick_replay, const std::string& ticks_server_address,
             const std::string& data_center_address, const std::wstring& python_home, std::string& error);
  // Asks the current run to stop; returns at once.
  void RequestStop();
  // Asks the run to stop, waits at most `timeout_ms` for it, tears it down;
  // whether the manager is idle.
  bool StopAndWait(int timeout_ms);
  // The run's work is over (the core's end of run).
  void MarkFinished();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;  // shared with the monitor, which may outlive a manager at exit
};

}  // namespace quorvel::strategy
