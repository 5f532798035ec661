/*
 * Builds the three metric columns of the backtest overview and later writes a balance into them.
 * The builder returns the value cells by position, and the update addresses them by those same
 * positions, so the order of the metric tables and the indices in the update have to change
 * together. A separate step makes the daily profit entries add up to the balance's total profit.
 */
#include "mainframe/results/backtest_report.h"

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "mainframe/page_controllers.h"
#include "mainframe/results/result_labels.h"
#include "zov/uikit/list_header_ui.h"
#include "zov/uikit/list_ui.h"

namespace quorvel::mainframe {

using zov::uikit::CControlUI;
using zov::uikit::CListUI;

namespace {

// Takes a fraction, so 0.1234 becomes "12.34%". A value that is already in percent must not pass
// through here.
std::string Percent(double fraction) {
  return fmt::format("{:0.2f}%", fraction * 100);
}

// Caption, text at creation, text after creation ("" keeps it).
struct Metric {
  const char* caption;
  std::string created;
  std::string then;
};

// The result has one slot per metric even when the list is null; the slots are then null, so
// indexing by metric position stays within bounds.
std::vector<CControlUI*> BuildColumn(IStrategyPagesController& pages, CListUI* list,
                                     const std::vector<Metric>& metrics) {
  std::vector<CControlUI*> values(metrics.size(), nullptr);
  if (list == nullptr) return values;
  if (auto* header = list->GetHeader()) header->SetVisible(false);
  list->RemoveAll();
  for (size_t i = 0; i < metrics.size(); ++i) {
    values[i] = pages.AddMetricCell(list, metrics[i].caption, metrics[i].created, 100, 100);
  }
  // The second texts are set in a pass of their own, after all cells of the column exist.
  for (size_t i = 0; i < metrics.size(); ++i) {
    if (values[i] != nullptr && !metrics[i].then.empty()) SetLabelTextAndColor(values[i], metrics[i].then, 0);
  }
  return values;
}

}  // namespace

BacktestOverviewCells BuildBacktestOverview(IStrategyPagesController& pages, CListUI* left, CListUI* center,
                                            CListUI* right) {
  // Also used as both texts of row 4 in the centre column, the trade-day count that gets its unit
  // below.
  const std::string days = pages.FormatDays(0, "次");
  const std::vector<Metric> left_metrics = {
      {"策略收益", "", "0.00%"}, {"策略年化", "", "0.00%"}, {"基准收益", "", "0.00%"},
      {"基准年化", "", "0.00%"}, {"夏普比率", "", "0.0"},   {"最大回撤", "", "0.00%"},
      {"盈亏比", "", "0:0"},     {"胜率%", "", "0.00%"},    {"阿尔法", "", "0.00"},
      {"贝塔", "", "0.0"},       {"波动率", "", "0.00%"}};
  const std::vector<Metric> center_metrics = {
      {"初始资金", "0", "0.00"}, {"回测周期", "Tick", ""}, {"开始日期", "--", ""},    {"结束日期", "--", ""},
      {"今日交易", days, days},  {"盈利天数", "0", ""},    {"亏损天数", "0", ""},     {"开仓次数", "0", ""},
      {"多仓次数", "0", ""},     {"空仓次数", "0", ""},    {"回测时间", "0.000s", ""}};
  const std::vector<Metric> right_metrics = {
      {"总资产", "", "0.00"},     {"可用余额", "", "0.00"}, {"当前仓位", "", "0.00%"},
      {"今日净盈亏", "", "0.00"}, {"今日收益", "", "0.00"}, {"本周收益", "", "0.00"},
      {"本月收益", "", "0.00"},   {"浮动盈亏", "", "0.00"}, {"平仓盈亏", "", "0.00"},
      {"手续费", "", "0.00"},     {"净盈亏", "", "0.00"}};
  BacktestOverviewCells cells;
  cells.left = BuildColumn(pages, left, left_metrics);
  cells.center = BuildColumn(pages, center, center_metrics);
  cells.right = BuildColumn(pages, right, right_metrics);
  if (cells.center[4] != nullptr) pages.FormatCountWithUnit(cells.center[4], 0, "次");
  return cells;
}

// Expects cells from BuildBacktestOverview, with 11 entries in each column, since the indices are
// not checked here. It leaves l[2], l[3], c[1] and r[3] to r[6] alone, so those keep what they
// showed before.
void ApplyBalanceToOverview(IStrategyPagesController& pages, const BacktestOverviewCells& cells,
                            const T_Balance& b) {
  const auto& l = cells.left;
  const auto& c = cells.center;
  const auto& r = cells.right;
  auto plain = [](CControlUI* label, const std::string& text) { SetLabelTextAndColor(label, text, 0); };
  // Derived from initial cash and equity rather than from a stored return.
  SetChangePercentLabel(l[0], b.init_cash, b.equity);
  plain(l[1], Percent(b.annual_return));
  plain(l[4], fmt::format("{:0.2f}", b.sharpe_ratio));
  plain(l[5], Percent(b.max_drawdown));
  // A ratio of 1.5 shows as "1.50:1".
  plain(l[6], fmt::format("{:0.2f}:1", b.profit_loss_ratio));
  plain(l[7], Percent(b.win_ratio));
  plain(l[8], Percent(b.alpha));
  plain(l[9], fmt::format("{:0.2f}", b.beta));
  plain(l[10], Percent(b.annual_volatility));
  plain(c[0], fmt::format("{:0.2f}", b.init_cash));
  plain(c[2], b.start_dt);
  plain(c[3], b.end_dt);
  if (c[4] != nullptr) {
    pages.FormatCountWithUnit(c[4], b.trade_days, "次");
    plain(c[4], pages.FormatDays(b.trade_days, "次"));
  }
  plain(c[5], fmt::format("{}", b.profit_days));
  plain(c[6], fmt::format("{}", b.loss_days));
  // Total openings are the sum of both sides: 3 long and 2 short show 5 here, then 3 and 2 in the
  // next two rows.
  plain(c[7], fmt::format("{}", b.long_count + b.short_count));
  plain(c[8], fmt::format("{}", b.long_count));
  plain(c[9], fmt::format("{}", b.short_count));
  plain(c[10], b.backtest_times);
  plain(r[0], fmt::format("{:0.2f}", b.equity));
  plain(r[1], fmt::format("{:0.2f}", b.balance));
  // position is printed as it stands, without the factor of 100 that Percent applies, so 35.5
  // shows as "35.50%".
  plain(r[2], fmt::format("{:0.2f}%", b.position));
  SetSignedValueLabel(r[7], b.float_pl);
  SetSignedValueLabel(r[8], b.close_pl);
  plain(r[9], fmt::format("{:0.2f}", b.commission));
  SetSignedValueLabel(r[10], b.profit);
}

// Compares the sum of long and short results less commission with balance.profit and appends one
// entry for the gap. With entries adding up to 100 and a profit of 120, the new entry carries 20;
// a negative gap works the same way.
void ReconcileDailyPl(std::vector<DailyPlEntry>& items, const T_Balance& balance, int32_t strategy_id) {
  double sum = 0;
  for (const DailyPlEntry& item : items) sum += item.long_pl + item.short_pl - item.commission;
  // Differences up to 0.01 count as rounding and add nothing.
  if (std::fabs(sum - balance.profit) <= 0.01) return;
  DailyPlEntry correction;
  // The correction falls on the last listed day, or has an empty day when there are no entries.
  correction.trade_day = items.empty() ? std::string() : items.back().trade_day;
  correction.strategy_id = strategy_id;
  // The whole gap goes into long_pl whichever side caused it, so the total is right but the split
  // between long and short is not meaningful for this entry.
  correction.long_pl = balance.profit - sum;
  items.push_back(std::move(correction));
}

}  // namespace quorvel::mainframe
