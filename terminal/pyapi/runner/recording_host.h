#pragma once
// The interpreter host of a console or service run, with the run's outcome
// noted on the way out: why Python did not start, why the script did not
// load, and what the run left (Record, under the lock). Every other call goes
// to the inner host as it is.

#include <exception>
#include <mutex>
#include <string>

#include "pyapi/python_script_host.h"
#include "strategy/script_host.h"
#include "strategy/strategy_core.h"

namespace quorvel::pyapi {

// Result: a record with `loaded`, `completed` and `failure` fields.
template <typename Result>
class RecordingHost : public strategy::IScriptHost {
 public:
  RecordingHost(strategy::IScriptHost& inner, Result& result) : result_(result), inner_(inner) {}

  void StartInterpreter(const std::wstring& home) override {
    try {
      inner_.StartInterpreter(home);
    } catch (const std::exception& error) {
      std::lock_guard lock(mutex_);
      result_.failure = std::string("Python 启动失败: ") + error.what();
      throw;
    }
  }
  void LoadStrategy(strategy::StrategyCore& core) override {
    struct Note {
      RecordingHost& host;
      strategy::StrategyCore& core;
      bool returned = false;
      ~Note() {
        std::lock_guard lock(host.mutex_);
        host.Record(core, returned);
      }
    } note{*this, core};
    try {
      inner_.LoadStrategy(core);
    } catch (const std::exception& error) {
      const std::string place = PythonScriptHost::Instance().LastFailure();
      std::lock_guard lock(mutex_);
      result_.failure = place.empty() ? error.what() : "策略出错: " + place;
      throw;
    }
    note.returned = true;
  }
  void ReleaseScript() override { inner_.ReleaseScript(); }
  bool CallBeforeTrading() override { return inner_.CallBeforeTrading(); }
  bool CallOpenAuction() override { return inner_.CallOpenAuction(); }
  bool CallCloseAuction() override { return inner_.CallCloseAuction(); }
  bool CallHandleData() override { return inner_.CallHandleData(); }
  bool CallHandleTick(const strategy::T_TickData& tick) override { return inner_.CallHandleTick(tick); }
  bool CallAfterTrading() override { return inner_.CallAfterTrading(); }
  void CallBarHandlers(const strategy::Py_stKLineData& bar) override { inner_.CallBarHandlers(bar); }
  bool WantsBars() const override { return inner_.WantsBars(); }
  bool WantsTicks() const override { return inner_.WantsTicks(); }
  void InterruptScript() override { inner_.InterruptScript(); }

  Result Outcome() {
    std::lock_guard lock(mutex_);
    return result_;
  }

 protected:
  // What the run left, once the load returned (`returned`) or failed; the lock is held.
  virtual void Record(strategy::StrategyCore& core, bool returned) = 0;

  Result& result_;
  std::mutex mutex_;

 private:
  strategy::IScriptHost& inner_;
};

}  // namespace quorvel::pyapi
