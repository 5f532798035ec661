#pragma once
// The overview's figures as pure functions: ratios over the daily P/L,
// today's figures from the balance, turnover texts.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/order_records.h"
#include "net/service_records.h"
#include "zov/uikit/control_ui.h"

namespace quorvel::pages {

// A day's P/L: long + short − commission.
double DailyNet(const DailyPlEntry& day);

// Fraction per year; the balance's own figure when it has one.
std::optional<double> ComputeAnnualReturn(std::span<const DailyPlEntry> days, double init_cash,
                                          const T_Balance* balance);
std::optional<double> ComputeSharpeRatio(std::span<const DailyPlEntry> days, double init_cash);
// Largest fall from a peak of the equity, as a fraction (0 with fewer than two days).
double ComputeMaxDrawdown(std::span<const DailyPlEntry> days, double base);
// Average net win over average net loss of the closed positions; none
// without both a win and a loss.
std::optional<double> ComputeProfitLossRatio(std::span<const std::shared_ptr<T_Hold>> closes);
// Share of the closed positions with a net above zero, as a fraction; 0 without any.
double ComputeWinRate(std::span<const std::shared_ptr<T_Hold>> closes);

// The overview's texts of the five ratios.
struct OverviewRatioTexts {
  std::string win_rate;
  std::string drawdown;
  std::string sharpe;
  std::string pl_ratio;
  std::string annual;
  double annual_percent = 0;  // for its colour; 0 when there is none
};
OverviewRatioTexts FormatOverviewRatios(const T_Balance* balance, std::span<const DailyPlEntry> days,
                                        double init_cash, std::span<const std::shared_ptr<T_Hold>> closes);

// Today's net P/L and return from the static equity, today's closed P/L
// and commission and the day's initial total assets (repaired when missing
// or implausible).
struct TodayFigures {
  double net = 0;
  double return_percent = 0;
};
TodayFigures ComputeTodayFigures(double static_equity, double today_close_pl, double today_commission,
                                 double today_init_total_assets);

// A run's trading days from its own records: the distinct exchange dates of
// its daily P/L, of its filled orders and of its closed positions' opens and
// closes (a paper run may have trades before it has any daily P/L).
int CountRecordedTradingDays(std::span<const DailyPlEntry> days, std::span<const Py_StrategyOrderPtr> orders,
                             std::span<const std::shared_ptr<T_Hold>> closes);

// "3亿", "6万", "999", "--"; in English the same turnovers read "310M",
// "57K", "999", "--" (亿 and 万 have no English unit).
std::string FormatTurnoverAmount(double value, bool english = false);

// A failed load's sentence ("数据加载失败：…，正在重试") in the screen's language.
std::string ShownLoadFailure(const std::string& text);
// While a bar's failure sentence shows, it takes the bar's free room: the
// bar's unnamed spacers step aside (and come back with `shown` false).
void LetSentenceTakeBar(zov::uikit::CControlUI* sentence, bool shown);
// Shows that sentence for `text` on its banner in the rise colour, or hides
// it when `text` is empty.
void ShowLoadFailureBanner(zov::uikit::CControlUI* banner, const std::string& text);

}  // namespace quorvel::pages
