// The backtest report from the ledger's records and the day-end totals.

#include "strategy/backtest_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "strategy/strategy_portfolio.h"
#include "zov/time_text.h"

namespace quorvel::strategy {

namespace {

// Marks a figure that could not be worked out. The formatting helpers test isfinite and print "--"
// for it, so NaN must not be replaced by 0, which would read as a real result.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
constexpr double kTradingDaysPerYear = 252;

// Values within 1e-6 of zero count as flat, which keeps rounding residue from showing as a gain or
// loss. NaN fails both comparisons and gives 0 too.
int SignOf(double value) {
  return value > 1e-6 ? 1 : value < -1e-6 ? -1 : 0;
}

// "20240315" becomes "2024-03-15". Text of another length passes through unchanged, and an empty
// day shows as "--".
std::string Dashed(const std::string& day) {
  if (day.size() != 8) return day.empty() ? "--" : day;
  return day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6, 2);
}

// Needs text of the YYYYMMDD shape: substr throws on fewer than six characters. MakeBacktestReport
// checks the days with ValidDay before WeekOf brings them here.
std::chrono::sys_days DayOf(const std::string& day) {
  const int y = std::atoi(day.substr(0, 4).c_str());
  const unsigned m = static_cast<unsigned>(std::atoi(day.substr(4, 2).c_str()));
  const unsigned d = static_cast<unsigned>(std::atoi(day.substr(6, 2).c_str()));
  return std::chrono::sys_days(std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d});
}

// Monday of the day's week, as days since the epoch.
int64_t WeekOf(const std::string& day) {
  const std::chrono::sys_days d = DayOf(day);
  // c_encoding numbers Sunday 0 and Monday 1, so adding 6 modulo 7 gives Monday 0 and Sunday 6. A
  // Sunday therefore belongs to the week that began six days earlier.
  const unsigned from_monday = (std::chrono::weekday(d).c_encoding() + 6) % 7;
  return (d - std::chrono::days(from_monday)).time_since_epoch().count();
}

// The total before the period that holds the last day: the last day-end
// total of an earlier period, else the starting cash.
template <typename Key>
double TotalBefore(double starting_cash, const std::vector<BacktestDayTotal>& days, Key key) {
  if (days.empty()) return starting_cash;
  const auto current = key(days.back().trade_day);
  double before = starting_cash;
  // Relies on the days being in date order: a later match overwrites an earlier one. With totals
  // 110 and 120 in one week and 130 in the next, the result is 120; when the days share one
  // period, the starting cash stays.
  for (const BacktestDayTotal& day : days) {
    if (key(day.trade_day) != current) before = day.total_value;
  }
  return before;
}

// Checks the shape alone, eight ASCII digits, which is what the substr calls in DayOf and the
// month key need.
bool ValidDay(const std::string& day) {
  return day.size() == 8 && std::all_of(day.begin(), day.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Takes a fraction, not a percentage: 0.1234 gives "12.34%".
std::string Percent(double fraction) {
  return std::isfinite(fraction) ? fmt::format("{:0.2f}%", fraction * 100) : "--";
}

std::string Fixed(double value) {
  return std::isfinite(value) ? fmt::format("{:0.2f}", value) : "--";
}

// The change of `value` against `base` as a signed percentage; "--" without a base.
ReportCellText Change(int column, const char* caption, double base, double value) {
  // Written as a negated comparison so that a NaN base is caught as well; `base <= 1e-8` would let
  // it through.
  if (!(base > 1e-8) || !std::isfinite(value)) return {column, caption, "--", 0};
  // From 100000 to 101500 this is 1.5, shown as "+1.50%" with sign 1.
  const double percent = (value - base) / base * 100;
  return {column, caption, fmt::format("{:+.2f}%", percent), SignOf(percent)};
}

// The sign comes from the value, not from the rounded text: 0.004 shows as "0.00" and still has
// sign 1.
ReportCellText Signed(int column, const char* caption, double value) {
  return {column, caption, Fixed(value), std::isfinite(value) ? SignOf(value) : 0};
}

ReportCellText Plain(int column, const char* caption, std::string text) {
  return {column, caption, std::move(text), 0};
}

// The day of an order's booking, YYYYMMDD.
std::string OrderDay(const Py_StrategyOrder& order) {
  std::string digits;
  // The booked text is preferred and the UTC timestamp is the fallback. Both start with year,
  // month and day, so keeping the digits alone gives the same form: "2024-03-15 09:30:00" becomes
  // "20240315".
  const std::string text = order.datetime.size() >= 10 && order.datetime != "--"
                               ? order.datetime.substr(0, 10)
                               : zov::FormatUtcTime(order.timestamp, "%Y-%m-%d");
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

}  // namespace

// The largest fall from a running peak, as a positive fraction. The peak starts at the starting
// cash, so a loss on the first day counts. Cash 100000 with totals 120000, 90000 and 110000 gives
// (120000 - 90000) / 120000 = 0.25.
double MaxDrawdownOf(double starting_cash, const std::vector<BacktestDayTotal>& days) {
  double peak = starting_cash;
  double worst = 0;
  for (const BacktestDayTotal& day : days) {
    peak = std::max(peak, day.total_value);
    // Until the peak is positive there is nothing to divide by, and the day is passed over.
    if (peak > 1e-8) worst = std::max(worst, (peak - day.total_value) / peak);
  }
  return worst;
}

// Builds the row for one closing order. CloseRowsOf and ClosePairOf both go through here, so the
// list and the pairs agree on prices, times and commission.
T_Hold CloseRowOf(const StrategyPortfolio& portfolio, const Py_StrategyOrder& order) {
  const auto position = portfolio.position_map.find(order.symbol);
  const double multiplier =
      position != portfolio.position_map.end() && position->second ? position->second->multiplier : 1;
  // A sell closes a long and a buy closes a short. The row carries the side of the position that
  // was closed, which is the opposite of the order's own side.
  const bool closes_long = order.buysell != 0;
  T_Hold row;
  row.order_id = order.orderid;
  row.symbol = order.symbol;
  row.multiplier = static_cast<int32_t>(multiplier);
  row.openclose = 'C';
  row.buysell = closes_long ? 'B' : 'S';
  row.open_volume = order.real_sell_qty;
  row.close_volume = order.real_sell_qty;
  row.close_price = order.price;
  row.profit = order.close_profit_loss;
  // What the closed units cost on average follows from their profit.
  const double per_unit = row.profit / (std::max(order.real_sell_qty, 1) * std::max(multiplier, 1.0));
  row.open_price = closes_long ? order.price - per_unit : order.price + per_unit;
  // The close's own commission, and the opening commission of each lot it finished.
  row.commission = order.commission;
  // The text is parsed only when the order carries no timestamp; the lots below follow the same
  // rule.
  row.close_time = order.timestamp > 0 ? order.timestamp : ParseDateTimeText(order.datetime);
  if (const auto links = portfolio.close_links.find(order.orderid); links != portfolio.close_links.end()) {
    for (int32_t lot_id : links->second) {
      const auto lot = portfolio.order_map.find(lot_id);
      if (lot == portfolio.order_map.end() || !lot->second) continue;
      row.commission += lot->second->commission;
      const int64_t opened =
          lot->second->timestamp > 0 ? lot->second->timestamp : ParseDateTimeText(lot->second->datetime);
      // Keeps the earliest opening among the finished lots. An open_time of 0 means none found
      // yet, so a lot without a usable time must not be taken into the comparison.
      if (opened > 0 && (row.open_time == 0 || opened < row.open_time)) row.open_time = opened;
    }
  }
  // A lot the close took only part of still opened what it closed.
  if (const auto opened = portfolio.close_open_times.find(order.orderid);
      opened != portfolio.close_open_times.end() && (row.open_time == 0 || opened->second < row.open_time))
    row.open_time = opened->second;
  return row;
}

// Rows keep the order of portfolio.orders. Null entries and closes that sold nothing are left out,
// so the win ratio counts executed closes.
std::vector<T_Hold> CloseRowsOf(const StrategyPortfolio& portfolio) {
  std::vector<T_Hold> rows;
  for (const OrderPtr& order : portfolio.orders) {
    if (order && order->openclose == "C" && order->real_sell_qty > 0)
      rows.push_back(CloseRowOf(portfolio, *order));
  }
  return rows;
}

// Takes prices, times and commission from CloseRowOf and turns the side back into the number form,
// 0 for long and 1 for short.
StrategyOpenCloseOrder ClosePairOf(const StrategyPortfolio& portfolio, const Py_StrategyOrder& order) {
  const T_Hold row = CloseRowOf(portfolio, order);
  StrategyOpenCloseOrder pair;
  pair.symbol = order.symbol;
  pair.name = order.name;
  pair.exchange = order.exchange;
  pair.open_side = row.buysell == 'B' ? 0 : 1;
  // A close may finish several lots, but the pair has room for one opening id and takes the first.
  // Without links the id keeps its default.
  if (const auto links = portfolio.close_links.find(order.orderid);
      links != portfolio.close_links.end() && !links->second.empty())
    pair.open_order_id = links->second.front();
  pair.open_price = static_cast<float>(row.open_price);
  pair.open_qty = row.open_volume;
  pair.open_time = row.open_time;
  // An unknown opening time gives empty text rather than a date at the epoch.
  pair.open_datetime = row.open_time > 0 ? zov::FormatUtcDateTime(row.open_time) : std::string();
  pair.close_order_id = order.orderid;
  pair.close_price = static_cast<float>(order.price);
  pair.close_qty = row.close_volume;
  pair.close_datetime = order.datetime;
  pair.close_time = row.close_time;
  pair.profit = row.profit;
  pair.commission = row.commission;
  return pair;
}

// One entry per day, so the indexes match report.days; a day without a usable close holds NaN
// instead of being skipped. The values run from the base, not from day to day: base 4000 and close
// 4100 give 0.025. Without a base the list is empty.
std::vector<double> BenchmarkDayReturns(const BacktestReport& report) {
  std::vector<double> returns;
  if (!(report.benchmark_base > 1e-8)) return returns;
  for (const BacktestDayTotal& day : report.days) {
    returns.push_back(std::isfinite(day.benchmark_close) && day.benchmark_close > 1e-8
                          ? day.benchmark_close / report.benchmark_base - 1
                          : kNone);
  }
  return returns;
}

// Both figures are reset first, so a report that is filled again keeps nothing from before. `days`
// is the length of the run used for annualising.
void SetBenchmarkFigures(BacktestReport& report, const std::vector<double>& day_returns, size_t days) {
  report.benchmark_return = kNone;
  report.benchmark_annual = kNone;
  for (const double r : day_returns) {
    // The last usable entry wins, since entries are measured from the base. Demanding more than -1
    // keeps the base of the power below positive.
    if (std::isfinite(r) && r > -1) report.benchmark_return = r;
  }
  if (!std::isfinite(report.benchmark_return) || days == 0) return;
  // A return of 5% over 126 days becomes 1.05 squared minus 1, or 10.25% a year.
  report.benchmark_annual =
      std::pow(1 + report.benchmark_return, kTradingDaysPerYear / static_cast<double>(days)) - 1;
}

// Copies the days and builds the closes first, because the benchmark and win figures further down
// read them from the report. The account figures come from the positions, the risk figures from
// the day totals. Figures that lack data become NaN, apart from those with a plain fallback such
// as zero.
BacktestReport MakeBacktestReport(const StrategyPortfolio& portfolio,
                                  const std::vector<BacktestDayTotal>& days, const std::string& start_day,
                                  const std::string& end_day, double elapsed_s, double benchmark_base) {
  BacktestReport report;
  report.strategy_id = portfolio.strategy_id;
  report.days = days;
  report.closes = CloseRowsOf(portfolio);
  T_Balance& b = report.balance;
  const double cash = portfolio.starting_cash;
  double open_pnl = 0;
  // The sums start from the amounts carried in, so the shown profit and commission include them.
  double close_pnl = portfolio.base_close_pnl;
  double commission = portfolio.base_commission;
  double margin = 0;
  for (const PositionPtr& pos : portfolio.position_list) {
    open_pnl += pos->long_open_pnl + pos->short_open_pnl;
    close_pnl += pos->long_close_pnl + pos->short_close_pnl;
    commission += pos->long_commission + pos->short_commission;
    margin += pos->long_margin + pos->short_margin;
  }
  b.init_cash = cash;
  // The carried-in amounts are taken out again here, so they do not move the equity. With cash
  // 100000, open profit 100, close profit 500 carried in plus 200 new, and commission 30 carried
  // in plus 20 new, the equity is 100000 + 100 + 200 - 20 = 100280.
  b.equity =
      cash + open_pnl + close_pnl - portfolio.base_close_pnl - (commission - portfolio.base_commission);
  b.balance = portfolio.available_cash;
  b.margin = margin;
  b.float_pl = open_pnl;
  b.close_pl = close_pnl;
  b.commission = commission;
  b.profit = b.equity - cash;
  // The part of the equity that is not available cash: 80000 available of 100000 gives 20. This is
  // already a percentage, so the cell prints it without multiplying.
  b.position = b.equity > 1e-8 ? 100 - portfolio.available_cash / b.equity * 100 : 0;
  b.start_dt = Dashed(start_day);
  b.end_dt = Dashed(end_day);
  b.backtest_times = fmt::format("{:0.3f}s", std::max(elapsed_s, 0.0));

  // Days: each against the day before, the first against the starting cash.
  b.trade_days = static_cast<int32_t>(days.size());
  double previous = cash;
  double sum = 0;
  double sum_sq = 0;
  for (const BacktestDayTotal& day : days) {
    // A day within 1e-6 of the one before counts as neither, so the two counts may add up to less
    // than trade_days.
    if (day.total_value - previous > 1e-6) ++b.profit_days;
    if (day.total_value - previous < -1e-6) ++b.loss_days;
    const double r = previous > 1e-8 ? day.total_value / previous - 1 : 0;
    sum += r;
    sum_sq += r * r;
    previous = day.total_value;
  }
  // An empty list passes this test, and TotalBefore then returns the cash. A single malformed day
  // turns both the week and the month figure into NaN, as periods could not be compared.
  const bool valid_days =
      std::all_of(days.begin(), days.end(), [](const auto& d) { return ValidDay(d.trade_day); });
  // With a single day the reference is the starting cash, so today's change covers the whole run.
  b.prev_equity = days.size() >= 2 ? days[days.size() - 2].total_value : cash;
  b.prev_week_equity = valid_days ? TotalBefore(cash, days, WeekOf) : kNone;
  b.prev_month_equity =
      valid_days ? TotalBefore(cash, days, [](const std::string& d) { return d.substr(0, 6); }) : kNone;
  b.max_drawdown = MaxDrawdownOf(cash, days);
  const double n = static_cast<double>(days.size());
  // The power needs a positive ratio, hence the checks on cash and the last total. Growth from
  // 100000 to 110000 in 126 days gives 1.1 squared minus 1, or 21%.
  b.annual_return = !days.empty() && cash > 1e-8 && days.back().total_value > 0
                        ? std::pow(days.back().total_value / cash, kTradingDaysPerYear / n) - 1
                        : kNone;
  const double mean = n > 0 ? sum / n : 0;
  // The deviation divides by n, not n - 1, and needs two days. The floor at 0 catches a tiny
  // negative variance from rounding, which would make the root NaN.
  const double sd = n >= 2 ? std::sqrt(std::max(sum_sq / n - mean * mean, 0.0)) : kNone;
  b.annual_volatility = std::isfinite(sd) ? sd * std::sqrt(kTradingDaysPerYear) : kNone;
  // Mean over deviation with no risk-free rate taken off. A curve with no variation has no ratio,
  // which avoids dividing by almost zero.
  b.sharpe_ratio = std::isfinite(sd) && sd > 1e-12 ? mean / sd * std::sqrt(kTradingDaysPerYear) : kNone;
  // The benchmark from its first trade of the run to its last close.
  if (benchmark_base > 1e-8) report.benchmark_base = benchmark_base;
  // Has to follow the assignments of report.days and report.benchmark_base, since
  // BenchmarkDayReturns reads both.
  SetBenchmarkFigures(report, BenchmarkDayReturns(report), days.size());
  // How they are worked out against the benchmark is not fixed: none.
  b.alpha = kNone;
  b.beta = kNone;

  // Orders: opening counts by side; trades of the last day.
  const std::string last_day = days.empty() ? end_day : days.back().trade_day;
  // A negative count means the day was recorded without one; today's trades are then counted from
  // the orders by date.
  const bool day_counted = !days.empty() && days.back().trades >= 0;
  for (const OrderPtr& order : portfolio.orders) {
    if (!order || order->traded_qty <= 0) continue;
    ++b.trade_count;
    if (order->openclose == "O") ++(order->buysell == 0 ? b.long_count : b.short_count);
    if (!day_counted && OrderDay(*order) == last_day) ++report.today_trades;
  }
  // The trading day's count, its night session included.
  if (day_counted) report.today_trades = days.back().trades;

  // Closes: a close wins when it realised a profit.
  int wins = 0;
  int losses = 0;
  double won = 0;
  double lost = 0;
  for (const T_Hold& close : report.closes) {
    if (close.profit > 1e-6) {
      ++wins;
      won += close.profit;
    } else if (close.profit < -1e-6) {
      ++losses;
      // Subtracting a negative profit keeps `lost` positive, so the ratio below comes out
      // positive.
      lost -= close.profit;
    }
  }
  // Break-even closes stay in the divisor: three wins, one loss and one flat close give 0.6.
  b.win_ratio = report.closes.empty() ? kNone : static_cast<double>(wins) / report.closes.size();
  // Average win against average loss: 900 over three wins and 200 over one loss give 300 / 200 =
  // 1.5. Without a close on either side there is no ratio.
  b.profit_loss_ratio = wins > 0 && losses > 0 && lost > 1e-9 ? (won / wins) / (lost / losses) : kNone;
  return report;
}

// The sequence of this list is also the line order of FormatBacktestReportBlock, so moving a cell
// changes the text output too.
std::vector<ReportCellText> FormatBacktestReportCells(const BacktestReport& report) {
  const T_Balance& b = report.balance;
  constexpr int L = kReportColumnLeft;
  constexpr int C = kReportColumnCenter;
  constexpr int R = kReportColumnRight;
  // The pattern arrives as a parameter, and fmt accepts such a string only through fmt::runtime.
  auto ratio = [](double value, const char* pattern) {
    return std::isfinite(value) ? fmt::format(fmt::runtime(pattern), value) : std::string("--");
  };
  ReportCellText annual = Plain(L, "策略年化", Percent(b.annual_return));
  // Plain sets sign 0, so the sign is added afterwards from the fraction; an unknown figure keeps
  // 0.
  if (std::isfinite(b.annual_return)) annual.sign = SignOf(b.annual_return);
  const bool has_prev = std::isfinite(b.prev_equity) && b.prev_equity > 1e-8;
  return {
      Change(L, "策略收益", b.init_cash, b.equity),
      annual,
      Plain(L, "基准收益", Percent(report.benchmark_return)),
      Plain(L, "基准年化", Percent(report.benchmark_annual)),
      Plain(L, "夏普比率", ratio(b.sharpe_ratio, "{:0.2f}")),
      Plain(L, "最大回撤", Percent(b.max_drawdown)),
      Plain(L, "盈亏比",
            std::isfinite(b.profit_loss_ratio) && b.profit_loss_ratio > 1e-8
                ? fmt::format("{:0.2f}:1", b.profit_loss_ratio)
                : "--"),
      Plain(L, "胜率%", Percent(b.win_ratio)),
      Plain(L, "阿尔法", Percent(b.alpha)),
      Plain(L, "贝塔", ratio(b.beta, "{:0.2f}")),
      Plain(L, "波动率", Percent(b.annual_volatility)),
      Plain(C, "初始资金", Fixed(b.init_cash)),
      Plain(C, "回测周期", "Tick"),
      Plain(C, "开始日期", b.start_dt),  // as the record holds them
      Plain(C, "结束日期", b.end_dt),
      Plain(C, "今日交易", fmt::format("{}次", report.today_trades)),
      Plain(C, "盈利天数", fmt::format("{}", b.profit_days)),
      Plain(C, "亏损天数", fmt::format("{}", b.loss_days)),
      Plain(C, "开仓次数", fmt::format("{}", b.long_count + b.short_count)),
      Plain(C, "多仓次数", fmt::format("{}", b.long_count)),
      Plain(C, "空仓次数", fmt::format("{}", b.short_count)),
      Plain(C, "回测时间", b.backtest_times.empty() ? "0.000s" : b.backtest_times),
      Plain(R, "总资产", Fixed(b.equity)),
      Plain(R, "可用余额", Fixed(b.balance)),
      Plain(R, "当前仓位", std::isfinite(b.position) ? fmt::format("{:0.2f}%", b.position) : "--"),
      has_prev ? Signed(R, "今日净盈亏", b.equity - b.prev_equity) : Plain(R, "今日净盈亏", "--"),
      Change(R, "今日收益", b.prev_equity, b.equity),
      Change(R, "本周收益", b.prev_week_equity, b.equity),
      Change(R, "本月收益", b.prev_month_equity, b.equity),
      Signed(R, "浮动盈亏", b.float_pl),
      Signed(R, "平仓盈亏", b.close_pl),
      Plain(R, "手续费", Fixed(b.commission)),
      Signed(R, "净盈亏", b.profit),
  };
}

// Profit is rounded to a whole number, while prices and commission keep two decimals.
std::vector<std::string> CloseRowTexts(const T_Hold& close) {
  return {fmt::format("{}", close.order_id),       close.buysell == 'B' ? "多" : "空",
          fmt::format("{:.2f}", close.open_price), fmt::format("{:.2f}", close.close_price),
          fmt::format("{:.0f}", close.profit),     fmt::format("{:.2f}", close.commission),
          fmt::format("{}", close.open_volume),    zov::FormatUtcDateTime(close.open_time),
          zov::FormatUtcDateTime(close.close_time)};
}

// One "caption: text" line per cell, then one line per close with its fields joined by spaces.
std::string FormatBacktestReportBlock(const BacktestReport& report) {
  std::string text;
  for (const ReportCellText& cell : FormatBacktestReportCells(report)) {
    text += cell.caption + ": " + cell.text + "\n";
  }
  for (const T_Hold& close : report.closes) {
    std::string line = "平仓:";
    for (const std::string& cell : CloseRowTexts(close)) line += " " + cell;
    text += line + "\n";
  }
  return text;
}

}  // namespace quorvel::strategy
