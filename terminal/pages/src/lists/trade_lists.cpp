// The paper and live pages' trade lists as the main window's posted results
// reach them: order and closed-position rows (also for the history tabs and
// the backtest page), symbol names and codes.

#include <fmt/format.h>

#include "pages/frame/page_model.h"
#include "pages/frame/strategy_pages_controller.h"
#include "pages/lists/trade_rows.h"
#include "pages/theme/page_palette.h"
#include "zov/uikit/list_ui.h"

namespace quorvel::pages {

using namespace zov::uikit;

void StrategyPagesController::SetSymbolLookups(SymbolLookups lookups) { lookups_ = std::move(lookups); }

void StrategyPagesController::FillOrderRows(CListUI* list, const Py_StrategyOrder& order) {
  pages::FillOrderRows(list, order, lookups_, CurrentPagePalette());
}

void StrategyPagesController::FillClosePositionRows(CListUI* list, const T_Hold& hold) {
  pages::FillClosePositionRows(list, hold, lookups_, CurrentPagePalette());
}

std::string StrategyPagesController::LookupSymbolName(const std::string& symbol) {
  return lookups_.symbol_name ? lookups_.symbol_name(symbol) : "-";
}

std::string StrategyPagesController::NormalizeSymbolCode(const std::string& code, const std::string& exchange) {
  return pages::NormalizeSymbolCode(code, exchange);
}

}  // namespace quorvel::pages
