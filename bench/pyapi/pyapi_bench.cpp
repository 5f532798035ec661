// The scripting interface's costs: a replay through a Python handle_tick,
// one callback with a full ledger, and history_bars on a long bar list.
#include <benchmark/benchmark.h>
#include <pybind11/embed.h>
#include <pybind11/numpy.h>
#include <spdlog/spdlog.h>

#include "pyapi/python_script_host.h"
#include "replay_days.h"
#include "strategy/strategy_context.h"
#include "strategy/strategy_core.h"

namespace {

namespace py = pybind11;
using namespace quorvel::strategy::bench;
using namespace quorvel::strategy;
using quorvel::pyapi::PythonScriptHost;

PythonScriptHost& Host() {
  static PythonScriptHost& host = []() -> PythonScriptHost& {
    spdlog::set_level(spdlog::level::warn);
    PythonScriptHost& h = PythonScriptHost::Instance();
    h.SetLoadSteps(quorvel::pyapi::LoadSteps{});  // no services
    h.StartInterpreter(L"/usr");
    return h;
  }();
  return host;
}

std::string UniverseLiteral() {
  std::string text = "['" + std::string(kFutures) + "'";
  for (int stock_idx = 0; stock_idx < kStocks; ++stock_idx) text += ", '" + StockSymbol(stock_idx) + "'";
  return text + "]";
}

// Points the context at `core` for a run over `days` replay days and loads `source`.
void LoadRun(StrategyCore& core, const std::string& source, int days,
             std::shared_ptr<IReplayTickSource> ticks) {
  core.SetScriptHost(&Host());
  core.SetReplayTickSource(std::move(ticks));
  core.Portfolio().SetTradeLineStream(nullptr);
  StrategyRunParams params;
  params.run_mode = kRunModeLocalBacktest;
  params.start_date = MemoryTickSource::DayText(0);
  params.end_date = MemoryTickSource::DayText(days - 1);
  params.starting_cash = 1e9;
  params.strategy_source = source;
  StrategyContext::Instance().Start(EngineHandles{nullptr, &core.Cache(), &core.Portfolio(), nullptr}, params,
                                    nullptr);
  StrategyContext::Instance().SetTradingDays(0);
  Host().LoadStrategy(core);
}

int64_t GlobalInt(const char* expression) {
  py::gil_scoped_acquire gil;
  py::object names = py::module_::import("__main__").attr("__dict__");
  return py::eval(expression, names, names).cast<int64_t>();
}

void BM_ReplayThroughPythonHandleTick(benchmark::State& state) {
  Host();
  auto source = std::make_shared<MemoryTickSource>();
  const std::string script =
      "def init(context):\n"
      "    set_universe(" +
      UniverseLiteral() +
      ")\n"
      "    g.ticks = 0\n"
      "    g.price = 0.0\n"
      "def handle_tick(context, tick):\n"
      "    g.ticks += 1\n"
      "    g.price = tick.price\n";
  const int64_t expected = static_cast<int64_t>(kDays) * (kFuturesTicksPerDay + kStocks * kStockTicksPerDay);
  int64_t ticks = 0;
  for (auto _ : state) {
    StrategyCore core;
    LoadRun(core, script, kDays, source);
    state.PauseTiming();
    if (GlobalInt("g.ticks") != expected || StrategyContext::Instance().TradingDays() != kDays) {
      state.SkipWithError("wrong number of handle_tick calls");
    }
    ticks += expected;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(ticks);
}
BENCHMARK(BM_ReplayThroughPythonHandleTick)->Unit(benchmark::kMillisecond)->Iterations(2);

// A day with no ticks: the load ends after init.
class NoTicks final : public IReplayTickSource {
 public:
  zov::Result<std::vector<T_TickData>> DayTicks(const std::string&, const std::string&) override {
    return std::vector<T_TickData>{};
  }
};

void BM_NoOpHandleTickWithBookedOrders(benchmark::State& state) {
  Host();
  StrategyCore core;
  LoadRun(core, "def handle_tick(context, tick):\n    pass\n", 1, std::make_shared<NoTicks>());
  StrategyPortfolio& portfolio = core.Portfolio();
  const int64_t time_s = DayStart(0) + 10 * 3600;
  for (int order_idx = 0; order_idx < 2000; ++order_idx) {
    char symbol[16];
    std::snprintf(symbol, sizeof(symbol), "sh6010%02d", order_idx % 50);
    double price = 10;
    portfolio.OrderShares(time_s, symbol, price, 100);
  }
  if (portfolio.position_list.size() != 50 || portfolio.orders.size() != 2000) {
    state.SkipWithError("ledger not filled");
    return;
  }
  T_TickData tick = ReplayDays()[0][0];
  for (auto _ : state) {
    benchmark::DoNotOptimize(Host().CallHandleTick(tick));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NoOpHandleTickWithBookedOrders)->Unit(benchmark::kMicrosecond);

// 150,000 finished one-minute bars of sh600000 in the core's cache.
std::vector<stKLineData> PutLongBarList(StrategyCore& core) {
  core.Cache().SetMaxBars(0);
  std::vector<stKLineData> bars(150'000);
  for (size_t idx = 0; idx < bars.size(); ++idx) {
    const double price = 10 + static_cast<double>(idx % 1000) / 100;
    bars[idx] = stKLineData{DayStart(0) - 86400 * 400 + static_cast<int64_t>(idx) * 60,
                            price,
                            price,
                            price + 0.1,
                            price - 0.1,
                            100};
  }
  core.Cache().PutBars("sh600000", "1m", bars);
  return bars;
}

void BM_HistoryBarsFiveFieldsOf200(benchmark::State& state) {
  Host();
  StrategyCore core;
  LoadRun(core, "pass\n", 1, std::make_shared<NoTicks>());
  const std::vector<stKLineData> bars = PutLongBarList(core);
  py::gil_scoped_acquire gil;
  py::object history_bars = py::module_::import("__main__").attr("history_bars");
  py::list fields;
  for (const char* name : {"open", "high", "low", "close", "volume"}) fields.append(name);
  for (auto _ : state) {
    py::tuple arrays = history_bars("sh600000", 200, "1m", fields);
    benchmark::DoNotOptimize(arrays.ptr());
  }
  py::tuple arrays = history_bars("sh600000", 200, "1m", fields);
  const auto close = arrays[3].cast<py::array_t<double>>();
  if (arrays.size() != 5 || close.size() != 200 || close.at(199) != bars.back().close) {
    state.SkipWithError("wrong bars");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HistoryBarsFiveFieldsOf200)->Unit(benchmark::kMicrosecond);

// The shipped crossover's call: one field, a short window, once per bar.
void BM_HistoryBarsCloseOf21(benchmark::State& state) {
  Host();
  StrategyCore core;
  LoadRun(core, "pass\n", 1, std::make_shared<NoTicks>());
  const std::vector<stKLineData> bars = PutLongBarList(core);
  py::gil_scoped_acquire gil;
  py::object history_bars = py::module_::import("__main__").attr("history_bars");
  for (auto _ : state) {
    py::object closes = history_bars("sh600000", 21, "1m", "close");
    benchmark::DoNotOptimize(closes.ptr());
  }
  const auto closes = history_bars("sh600000", 21, "1m", "close").cast<py::array_t<double>>();
  if (closes.size() != 21 || closes.at(20) != bars.back().close ||
      closes.at(0) != bars[bars.size() - 21].close) {
    state.SkipWithError("wrong bars");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HistoryBarsCloseOf21)->Unit(benchmark::kMicrosecond);

}  // namespace
