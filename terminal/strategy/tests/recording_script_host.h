/*
 * Host calls append their names to one list, so a test can check their order from start to
 * release. The trading callbacks go through Call, which records the name, runs on_call, counts per
 * name and then throws a ScriptCallError or returns true. StartInterpreter, LoadStrategy and
 * ReleaseScript bypass Call, so raise_on has no effect on them. The hooks and raise_on are read
 * without the mutex, so set them before another thread makes calls.
 */
#pragma once
// A script host without an interpreter: records every call in order and
// raises where a test asks it to.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "strategy/script_host.h"
#include "strategy/strategy_core.h"

namespace quorvel::strategy::testing {

class FakeScriptError final : public quorvel::strategy::IScriptError {
 public:
  explicit FakeScriptError(std::string message) : message_(std::move(message)) {}
  zov::Result<std::string> FormatTraceback() const override {
    return "Traceback (most recent call last):\nValueError: " + message_;
  }
  std::string Message() const override { return message_; }

 private:
  std::string message_;
};

class RecordingScriptHost final : public quorvel::strategy::IScriptHost {
 public:
  using Core = quorvel::strategy::StrategyCore;

  void StartInterpreter(const std::wstring& home) override {
    Record("StartInterpreter");
    {
      std::lock_guard lock(mutex_);
      started_home = home;
    }
    // Thrown after the call and home are stored, so a test can still check both when the start
    // fails.
    if (!start_failure.empty()) throw std::runtime_error(start_failure);
  }
  void LoadStrategy(Core& core) override {
    Record("LoadStrategy");
    if (on_load) on_load(core);
  }
  void ReleaseScript() override { Record("ReleaseScript"); }
  bool CallBeforeTrading() override { return Call("before_trading"); }
  bool CallOpenAuction() override { return Call("open_auction"); }
  bool CallCloseAuction() override { return Call("close_auction"); }
  bool CallHandleData() override { return Call("handle_data"); }
  bool CallHandleTick(const quorvel::strategy::T_TickData& tick) override {
    // Runs before the call is recorded, unlike on_call, which runs after.
    if (on_tick) on_tick(tick);
    return Call("handle_tick");
  }
  bool CallAfterTrading() override { return Call("after_trading"); }
  void CallBarHandlers(const quorvel::strategy::Py_stKLineData& bar) override {
    if (on_bar) on_bar(bar);
    // The bar type is part of the name: a "1m" bar is counted, and matched in raise_on, as
    // "handle_bar 1m", apart from other types.
    Call("handle_bar " + bar.type);
  }

  std::vector<std::string> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  size_t Count(const std::string& name) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& call : calls_) n += call == name;
    return n;
  }

  // Callback name -> the call number (1-based, per name) that raises.
  std::map<std::string, int> raise_on;
  std::function<void(Core&)> on_load;
  std::function<void(const quorvel::strategy::T_TickData&)> on_tick;
  std::function<void(const quorvel::strategy::Py_stKLineData&)> on_bar;
  std::function<void(const std::string&)> on_call;  // before the raise check
  std::wstring started_home;
  std::string start_failure;  // StartInterpreter throws this text when set

 private:
  void Record(const std::string& name) {
    std::lock_guard lock(mutex_);
    calls_.push_back(name);
  }
  bool Call(const std::string& name) {
    Record(name);
    // The mutex is free here, so the hook may use Calls() or Count(), which already include this
    // call.
    if (on_call) on_call(name);
    int number = 0;
    {
      std::lock_guard lock(mutex_);
      number = ++counts_[name];
    }
    const auto it = raise_on.find(name);
    // Equality makes the failure happen once: with 2, the first call passes, the second throws and
    // the third returns true again.
    if (it != raise_on.end() && it->second == number) {
      throw quorvel::strategy::ScriptCallError(std::make_shared<FakeScriptError>(name + " failed"));
    }
    return true;
  }

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::map<std::string, int> counts_;
};

}  // namespace quorvel::strategy::testing
