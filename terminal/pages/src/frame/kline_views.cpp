// The strategy pages' K-line views: the backtest view's symbol on entering
// the backtest page and the period switches of the K-line toolbars per
// screen layout. The views themselves belong to the market watch.

#include "chart/kline_charts.h"
#include "mainframe/main_frame.h"
#include "mainframe/results/result_services.h"
#include "net/user_context.h"
#include "pages/editor/code_editor_actions.h"
#include "pages/frame/page_model.h"
#include "pages/frame/strategy_pages_controller.h"

namespace quorvel::pages {

namespace {

using namespace zov::uikit;

constexpr const char* kBacktestView = "klinechartsview.backtest";

bool InsideControl(const CControlUI* control, std::string_view name) {
  for (; control != nullptr; control = control->GetParent()) {
    if (control->GetName() == name) return true;
  }
  return false;
}

}  // namespace

void StrategyPagesController::SetDataCenter(
    std::unique_ptr<quorvel::mainframe::IResultDataCenter> data_center) {
  data_center_ = std::move(data_center);
}

void StrategyPagesController::InitPeriodSwitches(bool compact) {
  auto* market = frame_.state().market.get();
  if (market == nullptr) return;
  for (const char* toolbar :
       {"kline.toolbar.livetrading", "kline.toolbar.stocks", "kline.toolbar.stocks.hk",
        "kline.toolbar.futures", "kline.toolbar.foreign", "kline.toolbar.papertrading"}) {
    market->InitPeriodSwitch(toolbar, compact);
  }
}

void StrategyPagesController::ShowBacktestKLineSymbol() {
  auto& state = frame_.state();
  if (!state.market) return;
  int32_t backtest_id = 0;
  std::string code;
  bool known = false;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    backtest_id = context->current_backtest_id;
    auto it = context->strategies.find(backtest_id);
    if (it != context->strategies.end() && it->second) {
      known = true;
      code = it->second->python_code;
    }
  }
  if (backtest_id == 0) return;
  // The symbol a chart shows, from the registry of bound charts.
  auto symbol_of = [&](const quorvel::chart::CKLineCharts* chart) -> std::string {
    for (const auto& [key, bound] : state.chart_bindings) {
      if (bound == chart) return key.substr(0, key.rfind('.'));
    }
    return {};
  };
  const bool backtest_charts = state.charts.size() == 1 && InsideControl(state.charts.front(), kBacktestView);
  if (backtest_charts && !symbol_of(state.charts.front()).empty()) return;

  if (!data_center_) data_center_ = quorvel::mainframe::MakeDataCenterResults();
  std::vector<std::string> universe;
  std::string symbol;
  if (data_center_->GetStrategyUniverse(backtest_id, universe) && !universe.empty())
    symbol = universe.front();
  // A code names its symbol as the user writes it ("600519.SH"); views use the market's codes.
  if (symbol.empty() && known) {
    const std::string named = quorvel::pages::ScanUniverseCallsInCode(code);
    if (!named.empty()) symbol = quorvel::pages::NormalizeSymbolCode(named);
  }
  if (symbol.empty() && !backtest_charts) {
    for (const quorvel::chart::CKLineCharts* chart : state.charts) {
      symbol = symbol_of(chart);
      if (!symbol.empty()) break;
    }
  }
  if (!symbol.empty()) state.market->ActivateKLineView(kBacktestView, symbol);
}

}  // namespace quorvel::pages
