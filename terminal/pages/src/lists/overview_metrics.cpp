// The overview's ratios and today's figures.

#include "pages/lists/overview_metrics.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "app/dialog_kit/ui_language.h"
#include "pages/theme/page_palette.h"
#include "zov/time_text.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/label_ui.h"

namespace quorvel::pages {

// The day's long and short results less commission: 300 long, -120 short and 10 commission make
// 170.
double DailyNet(const DailyPlEntry& day) {
  return day.long_pl + day.short_pl - day.commission;
}

namespace {
// The caller's cash wins if it is positive; otherwise the balance's figure is used, or 0 without a
// balance. Callers must be ready for a base of 0.
double BaseCash(double init_cash, const T_Balance* balance) {
  if (init_cash > 1e-8) return init_cash;
  return balance != nullptr ? balance->init_cash : 0;
}
}  // namespace

// Tries three sources in turn: the balance's own positive figure, the mean daily return times 252,
// and the total return scaled by the number of days. The result is a fraction, not a percentage,
// and is empty if none applies. A negative figure in the balance does not count as given, so it is
// computed here.
std::optional<double> ComputeAnnualReturn(std::span<const DailyPlEntry> days, double init_cash,
                                          const T_Balance* balance) {
  if (balance != nullptr && balance->annual_return > 1e-8) return balance->annual_return;
  const double base = BaseCash(init_cash, balance);
  if (base > 1e-8 && days.size() >= 2) {
    double equity = base;
    double sum = 0;
    size_t count = 0;
    for (const DailyPlEntry& day : days) {
      const double previous = equity;
      equity += DailyNet(day);
      // A day that starts without positive equity has no meaningful return and is left out of the
      // mean. From a base of 1000, nets of 10 and 10.1 give 0.01 twice, which makes 2.52 a year.
      if (previous > 1e-8) {
        sum += (equity - previous) / previous;
        ++count;
      }
    }
    if (count > 0) return sum / static_cast<double>(count) * 252;
  }
  if (balance != nullptr && balance->init_cash > 1e-8) {
    const double static_equity = balance->balance + balance->margin + balance->frozen;
    // No recorded day counts as one, which avoids dividing by zero. Equity of 1050 on 1000 over
    // five days gives 0.05 * 252 / 5 = 2.52.
    const double n = days.empty() ? 1.0 : static_cast<double>(days.size());
    return (static_equity - balance->init_cash) / balance->init_cash * 252 / n;
  }
  return std::nullopt;
}

// Takes the daily returns from the second day on and divides their annualised mean by their
// annualised deviation, with no risk-free rate deducted. Three days yield two returns, the minimum
// for a result.
std::optional<double> ComputeSharpeRatio(std::span<const DailyPlEntry> days, double init_cash) {
  if (days.size() < 2 || !(init_cash > 1e-8)) return std::nullopt;
  double equity = init_cash;
  double previous = 0;
  double sum = 0;
  double sum_sq = 0;
  size_t count = 0;
  for (size_t i = 0; i < days.size(); ++i) {
    equity += DailyNet(days[i]);
    // The first day just sets the starting equity for the second, unlike in ComputeAnnualReturn,
    // where the first day's own return counts.
    if (i > 0 && previous > 1e-8) {
      const double r = (equity - previous) / previous;
      sum += r;
      sum_sq += r * r;
      ++count;
    }
    previous = equity;
  }
  if (count < 2) return std::nullopt;
  const double n = static_cast<double>(count);
  const double mean = sum / n;
  // Rounding can push the variance of nearly equal returns slightly below zero, and the square
  // root would then be NaN.
  const double sd = std::sqrt(std::max(sum_sq / n - mean * mean, 0.0));
  const double annual_sd = std::sqrt(252.0) * sd;
  // Written as a negated comparison so that a NaN deviation is refused as well as a zero one.
  if (!(sd > 1e-12) || !(annual_sd > 1e-12)) return std::nullopt;
  return mean * 252 / annual_sd;
}

// Returns the deepest fall from a running peak as a fraction of that peak. With a base of 1000,
// nets of 100, -220 and 50 give equities of 1100, 880 and 930, so the result is 220 / 1100 = 0.2.
double ComputeMaxDrawdown(std::span<const DailyPlEntry> days, double base) {
  double running = 0;
  double peak = 0;
  double worst = 0;
  for (size_t i = 0; i < days.size(); ++i) {
    running += DailyNet(days[i]);
    const double equity = base + running;
    if (i == 0) {
      // The peak starts at the equity after the first day, not at the base, so a loss on that day
      // alone is no drawdown.
      peak = equity;
      continue;
    }
    peak = std::max(peak, equity);
    if (peak > 1e-8) worst = std::max(worst, (peak - equity) / peak);
  }
  return worst;
}

// Divides the average win by the average loss, both after commission. Wins of 30 and 10 against
// one loss of 10 give 20 / 10 = 2. Without at least one of both kinds there is no ratio, and
// trades that break even join neither side.
std::optional<double> ComputeProfitLossRatio(std::span<const std::shared_ptr<T_Hold>> closes) {
  double wins = 0;
  double losses = 0;
  int win_count = 0;
  int loss_count = 0;
  for (const auto& close : closes) {
    if (!close || close->openclose == 'O') continue;
    const double net = close->profit - close->commission;
    if (net > 1e-9) {
      wins += net;
      ++win_count;
    } else if (net < -1e-9) {
      losses += -net;
      ++loss_count;
    }
  }
  if (win_count == 0 || loss_count == 0 || !(losses > 1e-9)) return std::nullopt;
  return (wins / win_count) / (losses / loss_count);
}

// A trade that breaks even after commission counts in the total but not as a win, so one win, one
// loss and one even trade give a third.
double ComputeWinRate(std::span<const std::shared_ptr<T_Hold>> closes) {
  int total = 0;
  int wins = 0;
  for (const auto& close : closes) {
    if (!close || close->openclose == 'O') continue;
    ++total;
    if (close->profit - close->commission > 1e-9) ++wins;
  }
  return total == 0 ? 0 : static_cast<double>(wins) / total;
}

// Prefers the balance's stored ratios and computes from the daily entries and closes when the
// stored one is not positive. The win rate has no such fallback and shows 0.00% without a stored
// value.
OverviewRatioTexts FormatOverviewRatios(const T_Balance* balance, std::span<const DailyPlEntry> days,
                                        double init_cash, std::span<const std::shared_ptr<T_Hold>> closes) {
  OverviewRatioTexts texts;
  texts.win_rate = balance != nullptr && balance->win_ratio > 1e-8
                       ? fmt::format("{:.2f}%", balance->win_ratio * 100)
                       : "0.00%";
  const double base = BaseCash(init_cash, balance);
  texts.drawdown = fmt::format("{:.2f}%", ComputeMaxDrawdown(days, base) * 100);

  std::optional<double> sharpe;
  if (balance != nullptr && balance->sharpe_ratio > 1e-8) {
    sharpe = balance->sharpe_ratio;
  } else {
    sharpe = ComputeSharpeRatio(days, init_cash);
  }
  texts.sharpe = sharpe && std::isfinite(*sharpe) ? fmt::format("{:.2f}", *sharpe) : "--";

  std::optional<double> pl_ratio;
  if (balance != nullptr && balance->profit_loss_ratio > 1e-8) {
    pl_ratio = balance->profit_loss_ratio;
  } else {
    pl_ratio = ComputeProfitLossRatio(closes);
  }
  // A value that is missing, not finite or not positive is shown as "--", so no inf or nan reaches
  // the page.
  texts.pl_ratio =
      pl_ratio && std::isfinite(*pl_ratio) && *pl_ratio > 1e-8 ? fmt::format("{:.2f}:1", *pl_ratio) : "--";

  const std::optional<double> annual = ComputeAnnualReturn(days, base, balance);
  if (annual && std::isfinite(*annual)) {
    // Kept as a number beside the text because the caller picks the label's colour by its sign.
    texts.annual_percent = *annual * 100;
    texts.annual = fmt::format("{:.2f}%", texts.annual_percent);
  } else {
    texts.annual = "--";
  }
  return texts;
}

// Works out today's net result from the static equity j, today's realised net k and the opening
// assets i. The opening figure is corrected first when it is missing or implausibly high, because
// both results depend on it.
TodayFigures ComputeTodayFigures(double static_equity, double today_close_pl, double today_commission,
                                 double today_init_total_assets) {
  const double j = static_equity;
  const double k = today_close_pl - today_commission;
  double i = today_init_total_assets;
  // Without an opening figure the present equity stands in, which makes the net 0. If the equity
  // is gone but a loss was booked, the opening is rebuilt: j = 0 and k = -50 give i = 50 and a
  // return of -100%.
  if (i < 1e-8) i = (j < 1e-8 && j - k >= 1e-8) ? j - k : j;
  // An opening above the equity by more than today's net or 100, whichever is larger, is replaced.
  // With j = 1000, k = 50 and an opening of 5000 the limit is 1100, so i becomes 950 and the net
  // 50.
  if (i > std::max(std::abs(k), 100.0) + j) i = j - k >= 1e-8 ? j - k : j;
  TodayFigures today;
  today.net = j - i;
  today.return_percent = i > 1e-8 ? (j - i) / i * 100 : 0;
  return today;
}

namespace {
// "2026-03-02" and "20260302" alike; empty unless eight digits.
std::string DayDigits(const std::string& text) {
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits.size() == 8 ? digits : std::string();
}

void AddExchangeDay(std::set<std::string>& out, int64_t seconds) {
  // An unset time of 0 would otherwise count as a day in 1970, for example the close time of a
  // hold still open.
  if (seconds <= 0) return;
  if (std::string day = DayDigits(zov::FormatLocalTime(seconds, "%Y-%m-%d")); !day.empty()) {
    out.insert(std::move(day));
  }
}
}  // namespace

// Collects the days from daily entries, filled orders and holds into one set, so a day found in
// several sources counts once. All are reduced to eight digits first; otherwise 2026-03-02 and
// 20260302 would be two days.
int CountRecordedTradingDays(std::span<const DailyPlEntry> days, std::span<const Py_StrategyOrderPtr> orders,
                             std::span<const std::shared_ptr<T_Hold>> closes) {
  std::set<std::string> distinct;
  for (const DailyPlEntry& day : days) {
    if (std::string digits = DayDigits(day.trade_day); !digits.empty()) distinct.insert(std::move(digits));
  }
  for (const Py_StrategyOrderPtr& order : orders) {
    // Orders that never traded do not make a day a trading day.
    if (order && (order->traded_qty > 0 || order->status == 3)) AddExchangeDay(distinct, order->timestamp);
  }
  for (const auto& hold : closes) {
    if (!hold) continue;
    AddExchangeDay(distinct, hold->open_time);
    AddExchangeDay(distinct, hold->close_time);
  }
  return static_cast<int>(distinct.size());
}

std::string FormatTurnoverAmount(double value, bool english) {
  if (english && value > 0) {
    if (value >= 1e10) return fmt::format("{:.0f}B", value / 1e9);
    if (value >= 1e9) return fmt::format("{:.1f}B", value / 1e9);
    if (value >= 1e6) return fmt::format("{:.0f}M", value / 1e6);
    if (value >= 10000) return fmt::format("{:.0f}K", value / 1000);
  }
  if (value >= 1e8) return fmt::format("{:.0f}亿", value / 1e8);
  if (value >= 10000) return fmt::format("{:.0f}万", value / 10000);
  if (value > 0) return fmt::format("{:.0f}", value);
  return "--";
}

std::string ShownLoadFailure(const std::string& text) {
  static constexpr std::string_view kStart = "数据加载失败：";
  static constexpr std::string_view kEnd = "，正在重试";
  // The length test comes first: it guarantees that start and end do not overlap, so the length
  // computed for substr below cannot wrap around.
  if (text.size() < kStart.size() + kEnd.size() || text.rfind(kStart, 0) != 0 ||
      text.compare(text.size() - kEnd.size(), kEnd.size(), kEnd) != 0)
    return quorvel::app::Tr(text);
  // The sentence is taken apart because the reason varies; frame and reason are translated
  // separately and put together again. The sizes are byte counts, which suits substr on UTF-8
  // text.
  const std::string reason = text.substr(kStart.size(), text.size() - kStart.size() - kEnd.size());
  // The reason may name the server it could not reach.
  static constexpr std::string_view kUnreachable = "无法连接服务器 ";
  const std::string shown =
      reason.rfind(kUnreachable, 0) == 0
          ? quorvel::app::TrFormat("无法连接服务器 {}", reason.substr(kUnreachable.size()))
          : quorvel::app::Tr(reason);
  return quorvel::app::TrFormat("数据加载失败：{}，正在重试", shown);
}

// The banner must not be null. An empty text hides it and brings back the toolbar's spacers; the
// tooltip repeats the sentence in case the label cuts it off.
void ShowLoadFailureBanner(zov::uikit::CControlUI* banner, const std::string& text) {
  const std::string shown = text.empty() ? std::string() : ShownLoadFailure(text);
  banner->SetText(shown);
  banner->SetToolTip(shown);
  banner->SetVisible(!text.empty());
  LetSentenceTakeBar(banner, !text.empty());
  if (auto* label = dynamic_cast<zov::uikit::CLabelUI*>(banner))
    label->SetTextColor(CurrentPagePalette().RiseColor);
}

void LetSentenceTakeBar(zov::uikit::CControlUI* sentence, bool shown) {
  auto* bar = sentence != nullptr ? dynamic_cast<zov::uikit::CContainerUI*>(sentence->GetParent()) : nullptr;
  if (bar == nullptr) return;
  for (int i = 0; i < bar->GetCount(); ++i) {
    zov::uikit::CControlUI* item = bar->GetItemAt(i);
    // Unnamed plain controls are the bar's spacers. They are hidden while the sentence is shown,
    // so that it gets their width, and controls with a name or another class are left alone.
    if (item != sentence && item->GetClass() == "ControlUI" && item->GetName().empty())
      item->SetVisible(!shown);
  }
}

}  // namespace quorvel::pages
