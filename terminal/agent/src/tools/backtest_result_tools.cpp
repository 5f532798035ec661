// get_backtest_results (also the deferred run_backtest answer) and
// get_trade_details.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "agent/core/tool_inputs.h"
#include "agent/tools/host_tools.h"
#include "net/data_center_client.h"
#include "tool_support.h"

namespace quorvel::agent {

using quorvel::net::StrategyInfoPtr;

namespace {

using detail::Answer;

std::string TradeTime(int64_t seconds) {
  const std::string text = seconds > 0 ? FormatMinuteTime(seconds) : std::string();
  return text.empty() ? "-" : text;
}

double MaxDrawdownPercent(double initial, const std::vector<DailyPlEntry>& days) {
  double cumulative = 0, peak = initial, worst = 0;
  for (const auto& d : days) {
    cumulative += d.long_pl + d.short_pl - d.commission;
    const double value = initial + cumulative;
    peak = std::max(peak, value);
    if (peak > 0) worst = std::max(worst, (peak - value) / peak * 100);
  }
  return worst;
}

}  // namespace

std::string HandleToolGetBacktestResults(int32_t strategy_id) {
  auto dc = detail::DataCenter();
  if (!dc) return {};
  std::shared_ptr<T_Balance> balance;
  dc->GetBacktestBalance(strategy_id, balance);
  std::vector<std::shared_ptr<T_Hold>> trades;
  dc->GetBacktestCloseOrders(strategy_id, trades);
  std::vector<DailyPlEntry> days;
  double reply_cash = 100000;
  dc->GetBacktestReturns(strategy_id, days, &reply_cash);
  if (!balance) return {};
  const double initial = balance->init_cash > 0 ? balance->init_cash : reply_cash;
  const double final_equity = balance->equity;
  const double ret = initial > 0 ? (final_equity / initial - 1) * 100 : 0;
  const double drawdown =
      balance->max_drawdown > 0 ? balance->max_drawdown * 100 : MaxDrawdownPercent(initial, days);
  int wins = 0, losses = 0;
  double gross_profit = 0, gross_loss = 0;
  for (const auto& t : trades) {
    if (!t) continue;
    if (t->profit > 0) ++wins, gross_profit += t->profit;
    if (t->profit < 0) ++losses, gross_loss -= t->profit;
  }
  const int total = wins + losses;
  // Without a closed trade there is no win rate to show.
  const std::string win_rate = balance->win_ratio > 0 ? fmt::format("{:.1f}%", balance->win_ratio * 100)
                               : total > 0            ? fmt::format("{:.1f}%", 100.0 * wins / total)
                                                      : std::string("--");
  const double avg_win = wins ? gross_profit / wins : 0;
  const double avg_loss = losses ? gross_loss / losses : 0;
  const std::string factor = gross_loss > 0 ? fmt::format("{:.2f}", gross_profit / gross_loss)
                             : wins == 0    ? "n/a"
                                            : "∞ (无亏损交易)";
  double sharpe = balance->sharpe_ratio;
  if (sharpe <= 0 && days.size() >= 2) {
    double mean = 0;
    for (const auto& d : days) mean += d.long_pl + d.short_pl - d.commission;
    mean /= static_cast<double>(days.size());
    double var = 0;
    for (const auto& d : days) {
      const double x = d.long_pl + d.short_pl - d.commission - mean;
      var += x * x;
    }
    const double dev = std::sqrt(var / static_cast<double>(days.size()));
    if (dev > 0) sharpe = std::sqrt(252.0) * mean / dev;
  }
  std::string start = "(未指定)", end = "(未指定)";
  if (const StrategyInfoPtr info = detail::FindStrategy(strategy_id)) {
    if (!info->start_dt.empty()) start = info->start_dt;
    if (!info->end_dt.empty()) end = info->end_dt;
  }
  return fmt::format(
      "✓ 回测完成\n\n| 指标 | 数值 |\n|---|---|\n| 策略ID | {} |\n| 区间 | {} ~ {} |\n| 初始资金 | {:.2f} |\n"
      "| 最终权益 | {:.2f} |\n| **总收益率** | **{:+.2f}%** |\n| 最大回撤 | {:.2f}% |\n| 夏普比率（近似） | "
      "{:.2f} |\n"
      "| 总交易笔数 | {} |\n| 胜 / 负 | {} / {} |\n| 胜率 | {} |\n| 平均盈利 / 平均亏损 | {:.2f} / "
      "{:.2f} |\n"
      "| 盈亏比 | {} |\n\n> 这是 selvane 通过 Rozuriri Ziviri 使用真实历史数据跑出的回测结果。\n"
      "> 最终权益为回测结束时的盯市总资产（含浮动盈亏）。\n",
      strategy_id, start, end, initial, final_equity, ret, drawdown, sharpe, total, wins, losses, win_rate,
      avg_win, avg_loss, factor);
}

HostToolResult HandleToolGetTradeDetails(HostToolContext&, const PendingHostToolCall& call,
                                         int32_t strategy_id) {
  auto dc = detail::DataCenter();
  if (!dc) return Answer(call, false, detail::kDataCenterMissing);
  const double asked = ReadDoubleInput(call.input, "limit", 0);
  const std::size_t limit = asked >= 1 ? static_cast<std::size_t>(std::trunc(asked)) : 50;
  std::vector<std::shared_ptr<T_Hold>> trades;
  dc->GetBacktestCloseOrders(strategy_id, trades);
  trades.erase(std::remove(trades.begin(), trades.end(), nullptr), trades.end());
  if (trades.empty()) return Answer(call, false, "无平仓记录（请先运行回测）");
  const std::size_t shown = std::min(trades.size(), limit);
  std::string text = fmt::format(
      "## 交易明细（共 {} 笔，显示 {} 笔）\n\n| # | 品种 | 方向 | 开仓价 | 平仓价 | 数量 | 盈亏 | 开仓时间 | "
      "平仓时间 |\n"
      "|---|------|------|--------|--------|------|------|----------|----------|\n",
      trades.size(), shown);
  double total = 0, best = 0, worst = 0;
  int wins = 0, losses = 0;
  int streak = 0, longest = 0;
  double streak_sum = 0, longest_sum = 0;
  for (std::size_t i = 0; i < trades.size(); ++i) {
    const T_Hold& t = *trades[i];
    total += t.profit;
    if (t.profit > 0) ++wins, best = std::max(best, t.profit);
    if (t.profit < 0) ++losses, worst = std::min(worst, t.profit);
    if (t.profit < 0) {
      ++streak;
      streak_sum += t.profit;
      if (streak > longest) longest = streak, longest_sum = streak_sum;
    } else {
      streak = 0;
      streak_sum = 0;
    }
    if (i < shown) {
      text += fmt::format("| {} | {} | {} | {:.2f} | {:.2f} | {} | {:+.2f} | {} | {} |\n", i + 1, t.symbol,
                          t.buysell != 0 ? "空" : "多", t.open_price, t.close_price, t.close_volume, t.profit,
                          TradeTime(t.open_time), TradeTime(t.close_time));
    }
  }
  text += fmt::format(
      "\n### 交易统计摘要\n- 总笔数: {} (盈利 {} / 亏损 {})\n- 总盈亏: {:+.2f}\n- 单笔最大盈利: "
      "{:.2f}，单笔最大亏损: {:.2f}\n"
      "- 最大连续亏损: {} 笔，累计亏损 {:.2f}\n\n> AI "
      "可根据亏损交易的共性特征（时间、方向、持仓时长）提出针对性改进。\n",
      trades.size(), wins, losses, total, best, worst, longest, longest_sum);
  return Answer(call, true, std::move(text));
}

}  // namespace quorvel::agent
