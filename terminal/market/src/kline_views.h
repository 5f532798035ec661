#pragma once
// The market watch's chart views: the arrangement of the current view, the
// multi-symbol pager's mode, the indicator states and formula texts carried
// from one grid to the next, and the building of grids, cells, toolbars and
// menus. A part of MarketWatchController, which keeps the names the window
// calls.

#include <functional>
#include <string>
#include <vector>

#include "market/chart_views.h"
#include "market/market_watch_controller.h"

namespace quorvel::market {

class KLineViews {
 public:
  struct SymbolTitle {
    std::wstring code, name;
    int decimals = 2;
  };

  KLineViews(MarketWatchController& owner, quorvel::mainframe::CMainFrame& frame);

  SymbolTitle LookupTitle(const std::string& symbol) const;
  static void ApplyTitle(CKLineCharts* chart, const SymbolTitle& title, const std::string& symbol);
  // A grid or pager cell's chart: the state, the marker flags of keys 16 and 26, the linked cursor.
  CKLineCharts* NewCellChart(const ChartIndicatorState& state);
  void SaveIndicatorStates();
  zov::uikit::CControlUI* BuildChartToolbar(int chart_index, const ChartIndicatorState& state);
  void BuildGrid(zov::uikit::CContainerUI* parent, const std::vector<GridNode>& nodes,
                 const std::function<void(zov::uikit::CContainerUI*)>& cell);
  void EmptyChartView(zov::uikit::CContainerUI* view);
  // A grid rebuild; chart 0 takes `first_period` when not negative.
  void RebuildGrid(int layout, int first_period);
  CKLineCharts* AddBareChart(zov::uikit::CContainerUI* row);
  unsigned RunMenu(zov::uikit::HMENU menu, zov::uikit::CControlUI* anchor);
  void RegisterViewRoutes();
  void RegisterLayoutRoutes();

  ChartArrangement arrangement_ = ChartArrangement::Single;
  bool multi_symbol_mode_ = false;
  std::vector<ChartIndicatorState> saved_states_;
  std::vector<std::string> saved_formulas_;

 private:
  MarketWatchController& owner_;
  quorvel::mainframe::CMainFrame& frame_;
};

}  // namespace quorvel::market
