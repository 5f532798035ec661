#pragma once
// One interpreter for the whole test program: started on first use, then
// every test loads its script through the host and reads `__main__` back.

#include <pybind11/embed.h>

#include <memory>
#include <string>
#include <vector>

#include "pyapi/python_script_host.h"
#include "strategy/replay_tick_source.h"
#include "strategy/strategy_context.h"
#include "strategy/strategy_core.h"
#include "strategy_test_support.h"

namespace quorvel::pyapi::testing {

namespace py = pybind11;
using quorvel::pyapi::PythonScriptHost;
using quorvel::strategy::StrategyContext;
using quorvel::strategy::StrategyCore;
using quorvel::strategy::StrategyRunParams;

// Ticks handed out per symbol, the same for every day.
class StubTickSource final : public quorvel::strategy::IReplayTickSource {
 public:
  zov::Result<std::vector<quorvel::strategy::T_TickData>> DayTicks(const std::string& day,
                                                                   const std::string& symbol) override {
    std::vector<quorvel::strategy::T_TickData> out;
    for (const auto& tick : ticks) {
      if (tick.symbol != symbol) continue;
      auto copy = tick;
      copy.timestamp += (DaySeconds(day) - DaySeconds(first_day)) * 1000;
      out.push_back(copy);
    }
    return out;
  }
  static int64_t DaySeconds(const std::string& day) {
    return quorvel::strategy::testing::Wall(std::stoi(day.substr(0, 4)), std::stoi(day.substr(4, 2)),
                                            std::stoi(day.substr(6, 2)));
  }
  std::string first_day = "20240102";
  std::vector<quorvel::strategy::T_TickData> ticks;  // stamped on first_day
};

inline PythonScriptHost& Host() {
  static PythonScriptHost& host = []() -> PythonScriptHost& {
    PythonScriptHost& h = PythonScriptHost::Instance();
    quorvel::pyapi::LoadSteps steps;  // no services
    h.SetLoadSteps(steps);
    h.StartInterpreter(L"/usr");
    return h;
  }();
  return host;
}

// A core ready for one load on the calling thread.
struct ScriptRun {
  explicit ScriptRun(const std::string& source, const std::string& day = "20240102") {
    StrategyRunParams params;
    params.strategy_id = 7;
    params.run_mode = quorvel::strategy::kRunModeLocalBacktest;
    params.start_date = day;
    params.end_date = day;
    params.starting_cash = 1'000'000;
    params.strategy_source = source;
    StrategyContext::Instance().Start(
        quorvel::strategy::EngineHandles{nullptr, &core.Cache(), &core.Portfolio(), &window}, params,
        nullptr);
    StrategyContext::Instance().SetUniverse({});
    core.SetScriptHost(&Host());
    core.SetMainWindow(&window);
    core.SetReplayTicksToWindow(false);
    core.SetReplayTickSource(ticks);
    core.SetReplaySleeper([](int32_t) {});
    core.Portfolio().SetTradeLineStream(nullptr);
  }
  // Loads and replays; a ScriptCallError is reported as the core would.
  void Load() {
    try {
      Host().LoadStrategy(core);
    } catch (const quorvel::strategy::ScriptCallError& error) {
      quorvel::strategy::ReportScriptError("本地回测", error.error());
    }
  }

  std::shared_ptr<StubTickSource> ticks = std::make_shared<StubTickSource>();
  quorvel::strategy::testing::RecordingPoster window;
  StrategyCore core;
};

// repr() of an expression evaluated in __main__ (or the error's type and text).
inline std::string Eval(const std::string& expression) {
  py::gil_scoped_acquire gil;
  try {
    py::object names = py::module_::import("__main__").attr("__dict__");
    return py::str(py::eval(expression, names, names));
  } catch (py::error_already_set& error) {
    return std::string("raised ") + error.what();
  }
}

// Runs statements in __main__; "" or the error.
inline std::string Exec(const std::string& code) {
  py::gil_scoped_acquire gil;
  try {
    py::object names = py::module_::import("__main__").attr("__dict__");
    py::exec(code, names, names);
    return "";
  } catch (py::error_already_set& error) {
    return error.what();
  }
}

}  // namespace quorvel::pyapi::testing
