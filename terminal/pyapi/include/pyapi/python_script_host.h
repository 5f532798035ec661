#pragma once
// The embedded CPython interpreter behind the strategy core's IScriptHost.
// One interpreter per process, started once and never restarted: a failed
// start is final and later runs fail at once with its message. The starting
// thread releases the interpreter lock; each run's strategy thread then holds
// it, with its own thread state, for its whole load (and the replay inside).
//
// Every load starts from a clean `__main__`: the registered names, a fresh
// `g`, `log` and the two streams, nothing an earlier script defined. Only the
// run's source executes; it runs with the user's rights.

#include <functional>
#include <memory>
#include <string>

#include "strategy/script_host.h"

namespace quorvel::pyapi {

// The data steps of a load; tests replace them (no services).
struct LoadSteps {
  // Connects to the data centre (when the address is set) and loads the reference data.
  std::function<void(const std::string& data_center_address)> load_reference;
  // The run's history into the core's cache.
  std::function<void(strategy::StrategyCore& core)> load_history;
  // What runs once `init` and the history are in: the replay when unset; a
  // strategy the services run on the live feed puts its own loop here.
  std::function<void(strategy::StrategyCore& core)> run;
  static LoadSteps Default();
};

class PythonScriptHost final : public strategy::IScriptHost {
 public:
  static PythonScriptHost& Instance();

  void SetLoadSteps(LoadSteps steps);

  void StartInterpreter(const std::wstring& home) override;
  void LoadStrategy(strategy::StrategyCore& core) override;
  void ReleaseScript() override;

  bool CallBeforeTrading() override;
  bool CallOpenAuction() override;
  bool CallCloseAuction() override;
  bool CallHandleData() override;
  bool CallHandleTick(const strategy::T_TickData& tick) override;
  bool CallAfterTrading() override;
  void CallBarHandlers(const strategy::Py_stKLineData& bar) override;
  bool WantsBars() const override;
  bool WantsTicks() const override;
  // Raises KeyboardInterrupt in the loading thread's script code (through the
  // interpreter's asynchronous exceptions, which reach any thread, unlike
  // signals and pending calls), again every second until the load returns.
  void InterruptScript() override;

  // Whether the loaded script defines the callback (its flag); false before a load.
  bool HasCallback(const std::string& name) const;
  // Where the last load's first script error lies, "file:line:column: Type: message"
  // (the column for syntax errors); empty when the load raised nothing.
  std::string LastFailure() const;

 private:
  PythonScriptHost();
  struct Impl;
  std::unique_ptr<Impl> impl_;  // never destroyed: the interpreter is not finalised
};

}  // namespace quorvel::pyapi
