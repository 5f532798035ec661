#pragma once
// The backtest report: the three metric columns ("list_left.backtest",
// "list_center.backtest", "list_right.backtest"), the equity curve and a
// local run's days (its ratios are the overview's, lists/overview_metrics.h).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/service_records.h"

namespace quorvel::pages {

// The curve ends at the reported profit: a gap above 0.01 becomes one more
// day, dated like the last one.
void ReconcileDailySeries(std::vector<DailyPlEntry>& days, double profit, int32_t strategy_id);

// A local run's curve, one day per new trading-day count of the day-end
// summaries; each day carries the change of the total value.
class LocalRunCurve {
 public:
  void Reset(int32_t strategy_id, double init_cash);
  // False for a summary within a day (no trade day) or a count already
  // added (the run's final summary).
  bool AddDay(int32_t trading_days, const std::string& trade_day, double total_value);
  const std::vector<DailyPlEntry>& days() const { return days_; }
  double init_cash() const { return init_cash_; }
  int32_t strategy_id() const { return strategy_id_; }

 private:
  int32_t strategy_id_ = 0;
  double init_cash_ = 0;
  double last_value_ = 0;
  int32_t last_count_ = 0;
  std::vector<DailyPlEntry> days_;
};

// Rows of the three columns: caption, text at creation, text right after.
struct ReportCellSpec {
  const char* caption;
  const char* created;
  const char* then;
};
enum ReportColumn : int { kReportLeft = 0, kReportCenter = 1, kReportRight = 2 };
inline constexpr const char* kReportColumnNames[] = {"list_left.backtest", "list_center.backtest",
                                                     "list_right.backtest"};
const std::vector<ReportCellSpec>& ReportColumnSpec(int column);
// Row of a caption in its column, or -1.
int ReportRow(int column, const char* caption);

}  // namespace quorvel::pages
