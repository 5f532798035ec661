#pragma once
// A backtest's report from the run's own records: the figures of the three
// report columns and the closed-trade rows, and the texts the report shows
// for them. The backtest page (a local run or a stored result) and the
// console runner show the same texts, made here.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "net/service_records.h"
#include "strategy/ledger_records.h"

namespace quorvel::strategy {

class StrategyPortfolio;

// The account's total value at one trading day's end (YYYYMMDD), with the
// filled orders the day booked (-1: not counted; its orders are then those
// dated that day) and the benchmark's close (NaN: none).
struct BacktestDayTotal {
  std::string trade_day;
  double total_value = 0;
  int32_t trades = -1;
  double benchmark_close = std::numeric_limits<double>::quiet_NaN();
};

struct BacktestReport {
  int32_t strategy_id = 0;
  // A figure that cannot be computed (too few days, no loss to divide by) is NaN.
  T_Balance balance;
  int32_t today_trades = 0;  // filled orders of the last trading day
  // The benchmark's change over the run and its annualised rate (NaN: no
  // benchmark, or no price of it).
  double benchmark_return = std::numeric_limits<double>::quiet_NaN();
  double benchmark_annual = std::numeric_limits<double>::quiet_NaN();
  double benchmark_base = std::numeric_limits<double>::quiet_NaN();  // its first trade of the run
  std::vector<T_Hold> closes;  // one per closing order, in booking order
  std::vector<BacktestDayTotal> days;
};

// The end of a local run (posted as kMsgBacktestFinished).
struct BacktestFinished {
  int32_t strategy_id = 0;
  BacktestReport report;
};

// The report of a run: `days` the day-end totals in order, `start_day` and
// `end_day` the run's range (YYYYMMDD), `elapsed_s` the replay's wall time;
// `benchmark_base` the benchmark's price the run starts from (its first
// trade of the run), NaN without one.
BacktestReport MakeBacktestReport(const StrategyPortfolio& portfolio,
                                  const std::vector<BacktestDayTotal>& days, const std::string& start_day,
                                  const std::string& end_day, double elapsed_s,
                                  double benchmark_base = std::numeric_limits<double>::quiet_NaN());

// The benchmark's return at each of the report's days' end against its
// first trade of the run (NaN: no close known yet); empty without a benchmark.
std::vector<double> BenchmarkDayReturns(const BacktestReport& report);
// The benchmark's change over the run (its last known day return) and its
// annualised rate over the run's `days` trading days, from those returns
// (NaN entries skipped); both stay NaN when none is known. The console
// report and the page's stored report take them from here.
void SetBenchmarkFigures(BacktestReport& report, const std::vector<double>& day_returns, size_t days);

// One closed-trade row per closing order: its closed quantity, the average
// open price of what it closed, its realised profit and the commission of
// both legs.
std::vector<T_Hold> CloseRowsOf(const StrategyPortfolio& portfolio);
T_Hold CloseRowOf(const StrategyPortfolio& portfolio, const Py_StrategyOrder& close);
// The same as the pair record the window's closed-trade list takes while a run goes.
StrategyOpenCloseOrder ClosePairOf(const StrategyPortfolio& portfolio, const Py_StrategyOrder& close);

// Largest fall from a running peak, as a fraction, over the starting cash
// followed by the day-end totals.
double MaxDrawdownOf(double starting_cash, const std::vector<BacktestDayTotal>& days);

enum ReportColumnIndex : int { kReportColumnLeft = 0, kReportColumnCenter = 1, kReportColumnRight = 2 };

// One value of the report: its column, caption and text; `sign` colours it
// (1 rise, -1 fall, 0 plain).
struct ReportCellText {
  int column = 0;
  std::string caption;
  std::string text;
  int sign = 0;
};

// Every cell of the three columns, in column order and row order.
std::vector<ReportCellText> FormatBacktestReportCells(const BacktestReport& report);

// The console's result block: "caption: text" per cell, then one "平仓:" line per closed-trade row.
std::string FormatBacktestReportBlock(const BacktestReport& report);

// The texts of a closed-trade row, as the 平仓 list's cells read them (code and
// name left out: the list looks them up).
std::vector<std::string> CloseRowTexts(const T_Hold& close);

}  // namespace quorvel::strategy
