// The backtest report's figures and the columns that show them. One builder
// serves a finished centre run, a stored result and a local run; a local run
// fills the ratio cells from its own days and closes.

#include "pages/backtest/backtest_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/shell/ui_language.h"
#include "mainframe/main_frame.h"
#include "mainframe/results/posted_results.h"
#include "mainframe/results/result_labels.h"
#include "pages/frame/strategy_pages_controller.h"
#include "pages/theme/page_palette.h"
#include "strategy/ledger_records.h"
#include "zov/uikit/horizontal_layout_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_container_element_ui.h"
#include "zov/uikit/list_header_ui.h"
#include "zov/uikit/list_ui.h"

namespace quorvel::pages {

using namespace zov::uikit;
using quorvel::mainframe::SetChangePercentLabel;
using quorvel::mainframe::SetLabelTextAndColor;
using quorvel::mainframe::SetSignedValueLabel;

namespace {

double DayNet(const DailyPlEntry& day) {
  return day.long_pl + day.short_pl - day.commission;
}

std::string Percent(double fraction) {
  return fmt::format("{:0.2f}%", fraction * 100);
}

bool CountsAsClose(const std::shared_ptr<T_Hold>& hold) {
  return hold && hold->openclose != 'O';
}

}  // namespace

namespace run_ratios {

std::vector<double> DailyEquity(const std::vector<DailyPlEntry>& days, double init_cash) {
  std::vector<double> equity;
  equity.reserve(days.size());
  double sum = 0;
  for (const DailyPlEntry& day : days) {
    sum += DayNet(day);
    equity.push_back(init_cash + sum);
  }
  return equity;
}

std::optional<double> ComputeAnnualReturn(const std::vector<DailyPlEntry>& days, double init_cash,
                                          const T_Balance* balance) {
  if (balance != nullptr && balance->annual_return > 1e-8) return balance->annual_return;
  const double base = init_cash > 1e-8 ? init_cash : balance != nullptr ? balance->init_cash : 0;
  if (base > 1e-8 && days.size() >= 2) {
    const std::vector<double> equity = DailyEquity(days, base);
    double sum = 0;
    int count = 0;
    double previous = base;
    for (double value : equity) {
      if (previous > 1e-8) {
        sum += (value - previous) / previous;
        ++count;
      }
      previous = value;
    }
    if (count > 0) return sum / count * 252;
  }
  if (balance != nullptr && balance->init_cash > 1e-8) {
    const double static_equity = balance->balance + balance->margin + balance->frozen;
    const double n = days.empty() ? 1.0 : static_cast<double>(days.size());
    return (static_equity - balance->init_cash) / balance->init_cash * 252 / n;
  }
  return std::nullopt;
}

std::optional<double> ComputeSharpeRatio(const std::vector<DailyPlEntry>& days, double init_cash) {
  if (days.size() < 2 || init_cash <= 1e-8) return std::nullopt;
  const std::vector<double> equity = DailyEquity(days, init_cash);
  std::vector<double> returns;
  for (size_t i = 1; i < equity.size(); ++i) {
    if (equity[i - 1] > 1e-8) returns.push_back((equity[i] - equity[i - 1]) / equity[i - 1]);
  }
  if (returns.size() < 2) return std::nullopt;
  double mean = 0;
  for (double r : returns) mean += r;
  mean /= static_cast<double>(returns.size());
  double variance = 0;
  for (double r : returns) variance += (r - mean) * (r - mean);
  const double deviation = std::sqrt(variance / static_cast<double>(returns.size()));
  const double annual_deviation = std::sqrt(252.0) * deviation;
  if (deviation <= 1e-12 || annual_deviation <= 1e-12) return std::nullopt;
  return mean * 252 / annual_deviation;
}

double ComputeMaxDrawdown(const std::vector<DailyPlEntry>& days, double init_cash) {
  const std::vector<double> equity = DailyEquity(days, init_cash > 1e-8 ? init_cash : 0);
  if (equity.size() < 2) return 0;
  double peak = equity.front();
  double largest = 0;
  for (size_t i = 1; i < equity.size(); ++i) {
    peak = std::max(peak, equity[i]);
    if (peak > 1e-8) largest = std::max(largest, (peak - equity[i]) / peak);
  }
  return largest;
}

std::optional<double> ComputeProfitLossRatio(const std::vector<std::shared_ptr<T_Hold>>& closes) {
  double wins = 0;
  double losses = 0;
  int win_count = 0;
  int loss_count = 0;
  for (const auto& hold : closes) {
    if (!CountsAsClose(hold)) continue;
    const double net = hold->profit - hold->commission;
    if (net > 1e-9) {
      wins += net;
      ++win_count;
    } else if (net < -1e-9) {
      losses += -net;
      ++loss_count;
    }
  }
  if (win_count == 0 || loss_count == 0 || losses <= 1e-9) return std::nullopt;
  const double ratio = (wins / win_count) / (losses / loss_count);
  if (!std::isfinite(ratio)) return std::nullopt;
  return ratio;
}

double ComputeWinRate(const std::vector<std::shared_ptr<T_Hold>>& closes) {
  int total = 0;
  int wins = 0;
  for (const auto& hold : closes) {
    if (!CountsAsClose(hold)) continue;
    ++total;
    if (hold->profit - hold->commission > 1e-9) ++wins;
  }
  return total == 0 ? 0 : static_cast<double>(wins) / total;
}

}  // namespace run_ratios

void ReconcileDailySeries(std::vector<DailyPlEntry>& days, double profit, int32_t strategy_id) {
  double sum = 0;
  for (const DailyPlEntry& day : days) sum += DayNet(day);
  if (std::fabs(sum - profit) <= 0.01) return;
  DailyPlEntry correction;
  correction.trade_day = days.empty() ? std::string() : days.back().trade_day;
  correction.strategy_id = strategy_id;
  correction.long_pl = profit - sum;
  days.push_back(std::move(correction));
}

void LocalRunCurve::Reset(int32_t strategy_id, double init_cash) {
  strategy_id_ = strategy_id;
  init_cash_ = init_cash;
  last_value_ = init_cash;
  last_count_ = 0;
  days_.clear();
}

bool LocalRunCurve::AddDay(int32_t trading_days, const std::string& trade_day, double total_value) {
  // Summaries within a day carry no trade day; only the day's end counts.
  if (trade_day.empty() || trading_days <= last_count_) return false;
  DailyPlEntry day;
  day.trade_day = trade_day;
  day.strategy_id = strategy_id_;
  day.long_pl = total_value - last_value_;
  days_.push_back(std::move(day));
  last_value_ = total_value;
  last_count_ = trading_days;
  return true;
}

const std::vector<ReportCellSpec>& ReportColumnSpec(int column) {
  static const std::vector<ReportCellSpec> kLeft = {
      {"策略收益", "", "0.00%"}, {"策略年化", "", "0.00%"}, {"基准收益", "", "0.00%"},
      {"基准年化", "", "0.00%"}, {"夏普比率", "", "0.0"},   {"最大回撤", "", "0.00%"},
      {"盈亏比", "", "0:0"},     {"胜率%", "", "0.00%"},    {"阿尔法", "", "0.00"},
      {"贝塔", "", "0.0"},       {"波动率", "", "0.00%"}};
  static const std::vector<ReportCellSpec> kCenter = {
      {"初始资金", "0", "0.00"}, {"回测周期", "Tick", ""}, {"开始日期", "--", ""},    {"结束日期", "--", ""},
      {"今日交易", "", ""},      {"盈利天数", "0", ""},    {"亏损天数", "0", ""},     {"开仓次数", "0", ""},
      {"多仓次数", "0", ""},     {"空仓次数", "0", ""},    {"回测时间", "0.000s", ""}};
  static const std::vector<ReportCellSpec> kRight = {
      {"总资产", "", "0.00"},     {"可用余额", "", "0.00"}, {"当前仓位", "", "0.00%"},
      {"今日净盈亏", "", "0.00"}, {"今日收益", "", "0.00"}, {"本周收益", "", "0.00"},
      {"本月收益", "", "0.00"},   {"浮动盈亏", "", "0.00"}, {"平仓盈亏", "", "0.00"},
      {"手续费", "", "0.00"},     {"净盈亏", "", "0.00"}};
  switch (column) {
    case kReportLeft:
      return kLeft;
    case kReportCenter:
      return kCenter;
    default:
      return kRight;
  }
}

int ReportRow(int column, const char* caption) {
  const auto& spec = ReportColumnSpec(column);
  for (size_t i = 0; i < spec.size(); ++i) {
    if (std::string_view(spec[i].caption) == caption) return static_cast<int>(i);
  }
  return -1;
}

// ---------------------------------------------------------------- the columns

CControlUI* StrategyPagesController::AddReportCell(CListUI* list, const std::string& caption,
                                                   const std::string& value, int caption_width,
                                                   int value_width) {
  if (list == nullptr) return nullptr;
  if (CControlUI* shared = AddMetricCell(list, caption, value, caption_width, value_width)) return shared;
  // The overview's cell builder is not there: the same row, built here.
  const PagePalette palette = CurrentPagePalette();
  auto* row = new CListContainerElementUI();
  row->SetFixedHeight(30);
  row->SetMinHeight(30);
  row->SetMaxHeight(30);
  auto* cells = new CHorizontalLayoutUI();
  auto* caption_label = new CLabelUI();
  quorvel::app::SetI18nText(caption_label, caption);
  caption_label->SetTextColor(palette.SecondaryTextColor);
  caption_label->SetFixedWidth(caption_width);
  caption_label->SetTextStyle(DT_SINGLELINE | DT_VCENTER);
  auto* value_label = new CLabelUI();
  value_label->SetText(value);
  value_label->SetTextColor(palette.TextColor);
  value_label->SetFixedWidth(value_width);
  value_label->SetTextStyle(DT_SINGLELINE | DT_VCENTER);
  cells->Add(caption_label);
  cells->Add(value_label);
  row->Add(cells);
  list->Add(row);
  return value_label;
}

void StrategyPagesController::ResetBacktestReportCells() {
  for (int column = kReportLeft; column <= kReportRight; ++column) {
    std::vector<CControlUI*>& values = report_cells_[column];
    values.clear();
    auto* list = dynamic_cast<CListUI*>(Find(kReportColumnNames[column]));
    if (list == nullptr) continue;
    if (CListHeaderUI* header = list->GetHeader()) header->SetVisible(false);
    list->RemoveAll();
    for (const ReportCellSpec& cell : ReportColumnSpec(column)) {
      values.push_back(AddReportCell(list, cell.caption, cell.created, 100, 100));
    }
    const auto& spec = ReportColumnSpec(column);
    for (size_t i = 0; i < spec.size(); ++i) {
      if (values[i] != nullptr && *spec[i].then != '\0') SetLabelTextAndColor(values[i], spec[i].then, 0);
    }
  }
  if (CControlUI* days = ReportCell(kReportCenter, "今日交易")) {
    FormatCountWithUnit(days, 0, "次");
    SetLabelTextAndColor(days, FormatDays(0, "次"), 0);
  }
}

CControlUI* StrategyPagesController::ReportCell(int column, const char* caption) const {
  const int row = ReportRow(column, caption);
  const std::vector<CControlUI*>& values = report_cells_[column];
  if (row < 0 || row >= static_cast<int>(values.size())) return nullptr;
  // A column rebuilt elsewhere leaves the remembered labels behind.
  auto* list = dynamic_cast<CListUI*>(Find(kReportColumnNames[column]));
  if (list == nullptr || list->GetCount() != static_cast<int>(values.size())) return nullptr;
  return values[row];
}

bool StrategyPagesController::FillBacktestReport(int32_t strategy_id,
                                                 const std::shared_ptr<T_Balance>& balance,
                                                 std::vector<DailyPlEntry> days, double init_cash) {
  ResetBacktestReportCells();
  if (balance) {
    const T_Balance& b = *balance;
    auto plain = [this](int column, const char* caption, const std::string& text) {
      SetLabelTextAndColor(ReportCell(column, caption), text, 0);
    };
    SetChangePercentLabel(ReportCell(kReportLeft, "策略收益"), b.init_cash, b.equity);
    plain(kReportLeft, "策略年化", Percent(b.annual_return));
    plain(kReportLeft, "夏普比率", fmt::format("{:0.2f}", b.sharpe_ratio));
    plain(kReportLeft, "最大回撤", Percent(b.max_drawdown));
    plain(kReportLeft, "盈亏比", fmt::format("{:0.2f}:1", b.profit_loss_ratio));
    plain(kReportLeft, "胜率%", Percent(b.win_ratio));
    plain(kReportLeft, "阿尔法", Percent(b.alpha));
    plain(kReportLeft, "贝塔", fmt::format("{:0.2f}", b.beta));
    plain(kReportLeft, "波动率", Percent(b.annual_volatility));
    plain(kReportCenter, "初始资金", fmt::format("{:0.2f}", b.init_cash));
    plain(kReportCenter, "开始日期", b.start_dt);
    plain(kReportCenter, "结束日期", b.end_dt);
    if (CControlUI* count = ReportCell(kReportCenter, "今日交易")) {
      FormatCountWithUnit(count, b.trade_days, "次");
      SetLabelTextAndColor(count, FormatDays(b.trade_days, "次"), 0);
    }
    plain(kReportCenter, "盈利天数", fmt::format("{}", b.profit_days));
    plain(kReportCenter, "亏损天数", fmt::format("{}", b.loss_days));
    plain(kReportCenter, "开仓次数", fmt::format("{}", b.long_count + b.short_count));
    plain(kReportCenter, "多仓次数", fmt::format("{}", b.long_count));
    plain(kReportCenter, "空仓次数", fmt::format("{}", b.short_count));
    plain(kReportCenter, "回测时间", b.backtest_times);
    plain(kReportRight, "总资产", fmt::format("{:0.2f}", b.equity));
    plain(kReportRight, "可用余额", fmt::format("{:0.2f}", b.balance));
    plain(kReportRight, "当前仓位", fmt::format("{:0.2f}%", b.position));
    SetSignedValueLabel(ReportCell(kReportRight, "浮动盈亏"), b.float_pl);
    SetSignedValueLabel(ReportCell(kReportRight, "平仓盈亏"), b.close_pl);
    plain(kReportRight, "手续费", fmt::format("{:0.2f}", b.commission));
    SetSignedValueLabel(ReportCell(kReportRight, "净盈亏"), b.profit);
    ReconcileDailySeries(days, b.profit, strategy_id);
  }
  report_days_ = days;
  SetBacktestPlSeries(report_days_, init_cash);
  return true;
}

void StrategyPagesController::ResetLocalRunReport(int32_t strategy_id, double init_cash) {
  ResetBacktestReportCells();
  local_curve_.Reset(strategy_id, init_cash);
  report_days_.clear();
  SetBacktestPlSeries(report_days_, init_cash);
}

void StrategyPagesController::OnBacktestDaySummary(const quorvel::strategy::PortfolioSummary& summary) {
  if (!local_run_active_) return;
  if (!local_curve_.AddDay(summary.trading_days, summary.trade_day, summary.total_value)) return;
  report_days_ = local_curve_.days();
  SetBacktestPlSeries(report_days_, local_curve_.init_cash());
}

void StrategyPagesController::OnLocalBacktestFinished(int32_t strategy_id) {
  if (!local_run_active_ || strategy_id != local_curve_.strategy_id()) return;
  local_run_active_ = false;
  markers_pending_ = false;
  ApplyBacktestOrderMarkers();
  const std::vector<DailyPlEntry>& days = local_curve_.days();
  const double cash = local_curve_.init_cash();
  std::vector<std::shared_ptr<T_Hold>> closes;
  for (const auto& [id, hold] : frame_.results().backtest().closes) closes.push_back(hold);

  const auto annual = run_ratios::ComputeAnnualReturn(days, cash, nullptr);
  const auto sharpe = run_ratios::ComputeSharpeRatio(days, cash);
  const auto ratio = run_ratios::ComputeProfitLossRatio(closes);
  if (annual && std::isfinite(*annual)) {
    SetSignedPercent(ReportCell(kReportLeft, "策略年化"), *annual * 100);
  } else {
    SetLabelTextAndColor(ReportCell(kReportLeft, "策略年化"), "--", 0);
  }
  SetLabelTextAndColor(ReportCell(kReportLeft, "夏普比率"),
                       sharpe && std::isfinite(*sharpe) ? fmt::format("{:0.2f}", *sharpe) : "--", 0);
  SetLabelTextAndColor(ReportCell(kReportLeft, "最大回撤"),
                       Percent(run_ratios::ComputeMaxDrawdown(days, cash)), 0);
  SetLabelTextAndColor(ReportCell(kReportLeft, "盈亏比"),
                       ratio && *ratio > 1e-8 ? fmt::format("{:0.2f}:1", *ratio) : "--", 0);
  SetLabelTextAndColor(ReportCell(kReportLeft, "胜率%"), Percent(run_ratios::ComputeWinRate(closes)), 0);
}

void StrategyPagesController::SetSignedPercent(CControlUI* label, double percent) {
  if (label == nullptr) return;
  SetLabelTextAndColor(label, fmt::format("{:0.2f}%", percent),
                       SignedValueColor(CurrentPagePalette(), percent));
}

}  // namespace quorvel::pages
