#pragma once
// The last local backtest of each strategy, kept in the user's data folder
// (owner-only), so that after a restart the backtest page shows that run and
// says it is the local one and when it ran, not a centre's report silently.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "net/service_records.h"
#include "zov/result.h"

namespace quorvel::pages {

struct StoredReportCell {
  int column = 0;
  std::string caption;
  std::string text;  // as the cell showed it
  int sign = 0;      // >0 rise colour, <0 fall colour
};

struct StoredLocalReport {
  int32_t strategy_id = 0;
  int64_t finished_at = 0;  // Unix seconds
  double init_cash = 0;
  std::vector<StoredReportCell> cells;
  std::vector<DailyPlEntry> days;
  // The run's own lists, so none of the page's lists shows another run's rows.
  // A file kept before the lists were has none.
  std::vector<Py_StrategyOrder> orders;  // arrival order
  std::vector<T_Position> positions;
  std::vector<T_Hold> closes;
};

// At most this many rows of each list are kept (the latest).
inline constexpr size_t kMaxStoredListRows = 10000;

// <data>/quorvel/local_backtests ($XDG_DATA_HOME or ~/.local/share).
std::filesystem::path LocalReportFolder();

// Replaces the strategy's stored run (folder 0700, file 0600, written whole
// then renamed, so a crash leaves the old one or the new one).
zov::Status SaveLocalReport(const std::filesystem::path& folder, const StoredLocalReport& report);
// Nothing when none is stored or the file cannot be read as one.
std::optional<StoredLocalReport> LoadLocalReport(const std::filesystem::path& folder, int32_t strategy_id);
// A centre run finished after it: the stored one is no longer the last.
void ForgetLocalReport(const std::filesystem::path& folder, int32_t strategy_id);

// "本地回测 2024-01-12 15:30" on the exchange's clock.
std::string LocalReportCaption(const StoredLocalReport& report);

}  // namespace quorvel::pages
