#pragma once
// The interpreter as the strategy core sees it. The embedded-Python host
// implements it; tests use a recording C++ host. Only a local-backtest core
// talks to it, and only on its strategy thread.

#include <memory>
#include <stdexcept>
#include <string>

#include "strategy/market_records.h"
#include "strategy/strategy_log.h"

namespace quorvel::strategy {

class StrategyCore;

// A script callback raised; carries the interpreter's error for the report.
class ScriptCallError : public std::runtime_error {
 public:
  explicit ScriptCallError(std::shared_ptr<const IScriptError> error);
  const IScriptError& error() const { return *error_; }

 private:
  std::shared_ptr<const IScriptError> error_;
};

class IScriptHost {
 public:
  virtual ~IScriptHost() = default;

  // Starts the process-wide interpreter once; later calls do nothing. Throws
  // a std::exception when it cannot start (the next run tries again).
  virtual void StartInterpreter(const std::wstring& home) = 0;
  // A local-backtest core's first task: runs the run's source, finds the
  // callbacks, loads reference data and history, calls `init` and then
  // `core.RunLocalBacktest()`. Reports script errors itself; may throw
  // ScriptCallError or std::exception, which the core reports.
  virtual void LoadStrategy(StrategyCore& core) = 0;
  // Drops the script's module reference (end of a run, stop task).
  virtual void ReleaseScript() = 0;

  // Each calls the script's function of that name with a fresh context;
  // false when the script does not define it; throws ScriptCallError when it raises.
  virtual bool CallBeforeTrading() = 0;
  virtual bool CallOpenAuction() = 0;
  virtual bool CallCloseAuction() = 0;
  virtual bool CallHandleData() = 0;
  virtual bool CallHandleTick(const T_TickData& tick) = 0;
  virtual bool CallAfterTrading() = 0;
  // `handle_bar`, then the period handler whose period is the bar's type;
  // throws ScriptCallError at the first that raises.
  virtual void CallBarHandlers(const Py_stKLineData& bar) = 0;
  // Whether the script defines any bar handler: when not, the replay makes no bar events.
  virtual bool WantsBars() const { return true; }
  // Whether the script defines handle_tick: when not, the replay skips the call.
  virtual bool WantsTicks() const { return true; }
  // Any thread, returns at once: breaks into script code that is running
  // (a loop that never returns) so that a stop request is seen; the host
  // repeats it until the run's load returns.
  virtual void InterruptScript() {}
};

}  // namespace quorvel::strategy
