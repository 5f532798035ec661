#include "sandbox/services/strategy_center/service_backtest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "zov/time_text.h"

namespace sandbox {
namespace {

constexpr double kCommissionRate = 0.0003;
constexpr int64_t kMaxDays = 1500;
constexpr const char* kBenchmark = "sh000300";

std::string DashedDate(int yyyymmdd) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100);
  return text;
}

// The held position: bought at the first day's open with all the cash.
struct Holding {
  std::string symbol;
  int multiplier = 1;
  int64_t quantity = 0;
  double init_cash = 0;
  double commission = 0;
  double cash = 0;  // left after the buy
  double EquityAt(double price) const { return cash + quantity * price * multiplier; }
};

Holding BuyAndHold(const DemoData& demo, const StrategyRecord& strategy, const std::string& symbol,
                   double first_open) {
  Holding held;
  held.symbol = symbol;
  int lot = 1;
  const std::string prefix = symbol.substr(0, 2);
  if (prefix == "sh" || prefix == "sz" || prefix == "bj") lot = 100;
  if (const auto inst = demo.InstrumentOf(symbol)) held.multiplier = std::max(1, inst->multiple());
  held.init_cash = strategy.init_cash > 0 ? strategy.init_cash : 1'000'000.0;
  const double unit_cost = first_open * held.multiplier * lot * (1 + kCommissionRate);
  held.quantity = unit_cost > 0 ? static_cast<int64_t>(held.init_cash / unit_cost) * lot : 0;
  const double value = held.quantity * first_open * held.multiplier;
  held.commission = value * kCommissionRate;
  held.cash = held.init_cash - value - held.commission;
  return held;
}

// The day series' figures the summary carries.
struct DayFigures {
  double final_equity = 0;
  double max_drawdown = 0;
  double sum_r = 0;
  double sum_r2 = 0;
  int profit_days = 0;
  int loss_days = 0;
};

// Each day's P/L and returns, the benchmark's from its first trade of the
// run, as the console report counts it.
DayFigures FillReturns(const Holding& held, int32_t strategy_id, const std::vector<GenBar>& bars,
                       const std::vector<GenBar>& benchmark, datacenter::UpdateBacktestReturnsReq& returns) {
  returns.set_strategy_id(strategy_id);
  returns.set_init_cash(held.init_cash);
  DayFigures f;
  double prev_equity = held.init_cash, peak = held.init_cash;
  size_t bench_idx = 0;
  const double bench_base = benchmark.empty() ? 0 : benchmark.front().open;
  for (size_t idx = 0; idx < bars.size(); ++idx) {
    const auto& bar = bars[idx];
    const double equity = held.EquityAt(bar.close);
    const double day_commission = idx == 0 ? held.commission : 0;
    auto* day = returns.add_daily_pl_list();
    day->set_trade_day(DashedDate(CivilFromDays(bar.timestamp_s / 86400)));
    day->set_strategy_id(strategy_id);
    // Net P/L of the day (long - short - commission) is the change of equity.
    day->set_long_pl(equity - prev_equity + day_commission);
    day->set_commission(day_commission);
    const double day_return = prev_equity > 0 ? equity / prev_equity - 1 : 0;
    f.sum_r += day_return;
    f.sum_r2 += day_return * day_return;
    f.profit_days += equity > prev_equity;
    f.loss_days += equity < prev_equity;
    peak = std::max(peak, equity);
    f.max_drawdown = std::max(f.max_drawdown, peak > 0 ? (peak - equity) / peak : 0);
    prev_equity = equity;
    returns.add_timestamps(bar.timestamp_s);
    returns.add_strategy_returns(equity / held.init_cash - 1);
    while (bench_idx + 1 < benchmark.size() && benchmark[bench_idx].timestamp_s < bar.timestamp_s)
      ++bench_idx;
    returns.add_benchmark_returns(bench_base > 0 ? benchmark[bench_idx].close / bench_base - 1 : 0);
  }
  f.final_equity = prev_equity;
  return f;
}

datacenter::UpdateBacktestSummaryReq MakeSummary(const Holding& held, int32_t strategy_id,
                                                 const std::vector<GenBar>& bars, const DayFigures& f,
                                                 int first, int last) {
  const double profit = f.final_equity - held.init_cash;
  const int days = static_cast<int>(bars.size());
  const double mean = f.sum_r / days;
  const double volatility = std::sqrt(std::max(0.0, f.sum_r2 / days - mean * mean)) * std::sqrt(252.0);
  const double annual_return = std::pow(f.final_equity / held.init_cash, 252.0 / days) - 1;
  datacenter::UpdateBacktestSummaryReq summary;
  summary.set_strategy_id(strategy_id);
  summary.set_init_cash(held.init_cash);
  summary.set_balance(held.cash);
  summary.set_equity(f.final_equity);
  summary.set_prev_equity(bars.size() > 1 ? held.EquityAt(bars[bars.size() - 2].close) : held.init_cash);
  summary.set_float_pl(profit + held.commission);
  summary.set_commission(held.commission);
  summary.set_profit(profit);
  summary.set_trade_days(days);
  summary.set_profit_days(f.profit_days);
  summary.set_loss_days(f.loss_days);
  // The share of the assets in the position, in percent (the record's unit).
  summary.set_position(
      f.final_equity > 0 ? held.quantity * bars.back().close * held.multiplier / f.final_equity * 100 : 0);
  summary.set_start_dt(DashedDate(first));
  summary.set_end_dt(DashedDate(last));
  summary.set_long_count(held.quantity > 0 ? 1 : 0);
  summary.set_backtest_times(DashedDate(first) + " ~ " + DashedDate(last));
  // The position is never closed: no closed trade, so no win rate.
  summary.set_win_ratio(0);
  summary.set_annual_return(annual_return);
  summary.set_annual_volatility(volatility);
  summary.set_sharpe_ratio(volatility > 0 ? (annual_return - 0.02) / volatility : 0);
  summary.set_max_drawdown(f.max_drawdown);
  summary.set_trade_count(0);
  summary.set_win_count(0);
  return summary;
}

// The one buy and the position it left, stored with the summary and returns.
void StoreRun(SandboxState& state, const Holding& held, int32_t strategy_id, const std::vector<GenBar>& bars,
              const datacenter::UpdateBacktestSummaryReq& summary,
              const datacenter::UpdateBacktestReturnsReq& returns) {
  datacenter::StrategyOrder order;
  order.set_strategy_id(strategy_id);
  order.set_order_id(1);
  order.set_symbol(held.symbol);
  order.set_multiplier(held.multiplier);
  order.set_openclose('O');
  order.set_buysell('B');
  order.set_order_type("market");
  order.set_price(bars.front().open);
  order.set_volume(static_cast<int32_t>(held.quantity));
  order.set_submit_time(bars.front().timestamp_s + 9 * 3600 + 30 * 60);
  order.set_status(2);
  order.set_trade_price(bars.front().open);
  order.set_trade_volume(static_cast<int32_t>(held.quantity));
  order.set_trade_time(order.submit_time());
  order.set_status_msg("全部成交");

  datacenter::StrategyPosition position;
  position.set_position_id(1);
  position.set_symbol(held.symbol);
  position.set_buysell('B');
  position.set_multiplier(held.multiplier);
  position.set_volume(static_cast<int32_t>(held.quantity));
  position.set_avg_price(bars.front().open);
  position.set_float_pnl(held.quantity * (bars.back().close - bars.front().open) * held.multiplier);

  state.UpdateRecords(strategy_id, [&](StrategyRecords& records) {
    records.backtest_summary = summary;
    records.backtest_returns = returns;
    records.daily_pl.assign(returns.daily_pl_list().begin(), returns.daily_pl_list().end());
    records.backtest_orders = {order};
    records.backtest_positions.clear();
    if (held.quantity > 0) records.backtest_positions.push_back(position);
    records.backtest_close_orders.clear();
  });
}

}  // namespace

zov::Result<ServiceBacktestSummary> RunServiceBacktest(SandboxState& state, const DemoData& demo,
                                                       const TickGenerator& generator,
                                                       const StrategyRecord& strategy,
                                                       const BacktestLogSink& log) {
  using R = zov::Result<ServiceBacktestSummary>;
  auto universe = state.Records(strategy.strategy_id).universe;
  if (universe.empty()) {
    auto it = demo.default_universe.find(0);
    if (it != demo.default_universe.end()) universe = it->second;
  }
  if (universe.empty()) return R::Fail(-1, "策略股票池为空，无法回测");
  const std::string symbol = universe.front();

  // Today in China time; a period reaching past it ends yesterday.
  const int today = CivilFromDays((state.clock().WallMs() / 1000 + zov::kExchangeUtcOffsetSeconds) / 86400);
  int last = ParseYmd(strategy.end_dt);
  if (last == 0 || last >= today) last = CivilFromDays(DaysFromCivil(today) - 1);
  int first = ParseYmd(strategy.start_dt);
  if (first == 0) first = CivilFromDays(DaysFromCivil(last) - 60);
  if (first > last) {
    return R::Fail(-1, "回测区间无效: " + strategy.start_dt + " 晚于 " + strategy.end_dt);
  }
  first = CivilFromDays(std::max<int64_t>(DaysFromCivil(first), DaysFromCivil(last) - kMaxDays));

  log(1, "回测开始: " + symbol + " " + DashedDate(first) + " ~ " + DashedDate(last));
  const auto bars = generator.DailyBars(symbol, demo.ProfileOf(symbol), first, last);
  if (bars.empty()) return R::Fail(-1, "回测区间内 " + symbol + " 没有行情");
  const auto benchmark = generator.DailyBars(kBenchmark, demo.ProfileOf(kBenchmark), first, last);

  const Holding held = BuyAndHold(demo, strategy, symbol, bars.front().open);
  datacenter::UpdateBacktestReturnsReq returns;
  const DayFigures figures = FillReturns(held, strategy.strategy_id, bars, benchmark, returns);
  const auto summary = MakeSummary(held, strategy.strategy_id, bars, figures, first, last);
  StoreRun(state, held, strategy.strategy_id, bars, summary, returns);
  const int days = static_cast<int>(bars.size());
  const double profit = figures.final_equity - held.init_cash;
  char line[160];
  std::snprintf(line, sizeof line, "回测完成: %s %s, %d 个交易日, 盈亏 %.2f", symbol.c_str(),
                summary.backtest_times().c_str(), days, profit);
  log(1, line);
  return ServiceBacktestSummary{symbol, days, profit};
}

}  // namespace sandbox

namespace sandbox {

std::vector<std::string> RunStandInSelection(const SandboxState& state, const DemoData& demo,
                                             const TickGenerator& generator) {
  constexpr size_t kMaxPicks = 20;
  constexpr size_t kMeanDays = 20;
  const int today = CivilFromDays((state.clock().WallMs() / 1000 + zov::kExchangeUtcOffsetSeconds) / 86400);
  const int last = CivilFromDays(DaysFromCivil(today) - 1);
  const int first = CivilFromDays(DaysFromCivil(last) - 45);  // 20 trading days and more
  std::vector<std::string> picks;
  for (const auto& stock : demo.stocks) {
    if (picks.size() >= kMaxPicks) break;
    const std::string& symbol = stock.symbol();
    const std::string prefix = symbol.substr(0, 2);
    if (prefix != "sh" && prefix != "sz") continue;
    const auto bars = generator.DailyBars(symbol, demo.ProfileOf(symbol), first, last);
    if (bars.size() < kMeanDays) continue;
    double sum = 0;
    for (size_t i = bars.size() - kMeanDays; i < bars.size(); ++i) sum += bars[i].close;
    if (bars.back().close > sum / kMeanDays) picks.push_back(symbol);
  }
  return picks;
}

}  // namespace sandbox
