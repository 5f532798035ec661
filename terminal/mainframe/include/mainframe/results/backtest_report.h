#pragma once
// The backtest report's three overview lists, their filling from a balance
// and the daily series' reconciliation; the finished-backtest result and the
// selection of a backtest strategy both build the report with these.

#include <cstdint>
#include <vector>

#include "net/service_records.h"

namespace zov::uikit {
class CControlUI;
class CListUI;
}  // namespace zov::uikit

namespace quorvel::mainframe {

class IStrategyPagesController;

// The value labels of the cells, column by column in creation order; null
// where a list was missing.
struct BacktestOverviewCells {
  std::vector<zov::uikit::CControlUI*> left, center, right;
};

// Hides each list's header, empties it and adds its cells with their first
// and then their second texts (a missing list is skipped).
BacktestOverviewCells BuildBacktestOverview(IStrategyPagesController& pages, zov::uikit::CListUI* left,
                                            zov::uikit::CListUI* center, zov::uikit::CListUI* right);
void ApplyBalanceToOverview(IStrategyPagesController& pages, const BacktestOverviewCells& cells,
                            const T_Balance& balance);
// Appends one entry when the series' sum misses the balance's profit by
// more than 0.01, so the curve ends at that profit.
void ReconcileDailyPl(std::vector<DailyPlEntry>& items, const T_Balance& balance, int32_t strategy_id);

}  // namespace quorvel::mainframe
