#pragma once
// The pages' numbering and naming: top pages, strategy pages, view keys,
// the live-to-paper control names, and the small pure helpers every page
// uses (order-book prices, symbol codes, gateway names).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct T_TickData;

namespace quorvel::pages {

// Top pages of "tablayout.top.menu".
inline constexpr int kTopPageZndp = 5;
inline constexpr int kTopPageStrategy = 6;
inline constexpr int kTopPageStockSelection = 7;
inline constexpr int kTopPageApiDoc = 8;
// Strategy pages of "tablayout.strategy.menu".
inline constexpr int kPageResearch = 0;
inline constexpr int kPageBacktest = 1;
inline constexpr int kPagePaper = 2;
inline constexpr int kPageLive = 3;
inline constexpr int kPageTradeEscrow = 4;

// "research", "backtest", "papertrading", "livetrading", "tradeescrow";
// empty for any other page.
std::string_view StrategyPageKey(int page);
// Run types 0-4: "research" … "stockselection"; empty for any other.
std::string_view RunTypeKey(int run_type);
// The run-type key of a strategy of the user context; empty when unknown.
std::string StrategyRunTypeKey(int32_t strategy_id);
// "rs", "bt", "pt", "lt", "te" for pages 0-4.
std::string_view PagePrefix(int page);

// The name to look up for a live-page control while `strategy_page` is
// shown: on the paper page the paper control's name, else the name itself.
std::string PageControlName(int strategy_page, std::string_view name);
// Whether a clicked control stands for the live-page control `live_name`
// (the paper page's buttons act like the live page's).
bool PagePrefixedName(std::string_view clicked, std::string_view live_name);

// Text of "bt.ticks_per_sec" for the stored ticks-per-second setting.
std::string BacktestSpeedText(const std::string& setting);
// Width of the live page's quote-list panel.
int LiveUniverseWidth(bool compact, int universe_mode, bool log_shown);

// Order-book level 0-4 (ask 5..1), 5-9 (bid 1..5), 10 (mid); 0: no price.
double GetDepthLevelPrice(const std::shared_ptr<T_TickData>& tick, int level);
// "sh"/"sz" plus the code where the exchange can be decided, else the code.
std::string NormalizeSymbolCode(std::string_view code, std::string_view exchange = {});
// "东财" for "dfcf", "QMT" for "qmt", else the kind itself.
std::string GatewayDisplayName(std::string_view gateway);

}  // namespace quorvel::pages
