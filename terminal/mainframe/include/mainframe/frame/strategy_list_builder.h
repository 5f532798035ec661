#pragma once
// Fills the five strategy lists from the user context: one row per listed
// strategy, the live list by descending id, and the row references the
// status pushes update later.

#include <cstdint>
#include <string>
#include <vector>

#include "net/user_context.h"

namespace zov::uikit {
class CPaintManagerUI;
class CLabelUI;
}  // namespace zov::uikit

namespace quorvel::mainframe {

class IStrategyPagesController;

inline constexpr const char* kResearchList = "research.strategy";
inline constexpr const char* kBacktestList = "backtest.strategy";
inline constexpr const char* kPaperTradingList = "papertrading.strategy";
inline constexpr const char* kLiveTradingList = "livetrading.strategy";
inline constexpr const char* kStockSelectionList = "stockselection.strategy";

// "{:+.2f}%" of the return since start, or "--" when the cash is not above 1e-8.
std::string FormatReturnSinceStart(double init_cash, double total_assets);

struct StrategyListSubscriptions {
  std::vector<int32_t> status;   // "stgystatus.{}"
  std::vector<int32_t> balance;  // "stgybalance.{}"
};

class StrategyListBuilder {
 public:
  StrategyListBuilder(zov::uikit::CPaintManagerUI& manager, IStrategyPagesController& pages)
      : manager_(manager), pages_(pages) {}

  // Caller holds the context's mutex. Returns the channels the rows want.
  StrategyListSubscriptions Build(T_UserContext& context);

  // Selects the live row showing `strategy_id`; false when no row shows it.
  bool SelectLiveRow(int32_t strategy_id) { return SelectRow(kLiveTradingList, strategy_id); }
  // The same in any of the five lists, with the row's selection notification.
  bool SelectRow(const char* list_name, int32_t strategy_id);
  // The same without the notification: the row is only highlighted again.
  bool HighlightRow(const char* list_name, int32_t strategy_id);
  // The id of the list's selected row; 0 for none.
  int32_t SelectedId(const char* list_name) const;
  // The ids the list's rows show, in row order.
  std::vector<int32_t> ShownIds(const char* list_name) const;

 private:
  bool SelectRowOf(const char* list_name, int32_t strategy_id, bool notify);
  void FillList(const char* list_name, const quorvel::net::StrategyInfoList& strategies, int32_t run_type,
                StrategyListSubscriptions& subscriptions);

  zov::uikit::CPaintManagerUI& manager_;
  IStrategyPagesController& pages_;
};

}  // namespace quorvel::mainframe
