/*
 * Translates page and run-type numbers into text keys and control names, and holds the small rules
 * for speed text, universe width, depth prices and symbol codes. The functions keep no state of
 * their own, and bad input gets an empty or neutral result instead of an error. StrategyRunTypeKey
 * is the one that reads shared data: it takes the user context's mutex and hands the run type it
 * finds to RunTypeKey. Symbol codes go through an ordered series of rules in which the first match
 * decides.
 */
#include "pages/frame/page_model.h"

#include <fmt/format.h>
#include <zov/ascii_text.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "app/dialog_kit/ui_language.h"
#include "app/setting_keys.h"
#include "mainframe/clicks/command_blocks.h"
#include "net/market_records.h"
#include "net/user_context.h"

namespace quorvel::pages {

namespace {

// The index is the page number. The fifth entry differs from that of kRunTypeKeys, so the number 4
// means trade escrow as a page and stock selection as a run type; the two must not be mixed.
constexpr std::array<std::string_view, 5> kPageKeys = {"research", "backtest", "papertrading", "livetrading",
                                                       "tradeescrow"};
constexpr std::array<std::string_view, 5> kRunTypeKeys = {"research", "backtest", "papertrading",
                                                          "livetrading", "stockselection"};
// Same order as kPageKeys; a page added to one needs its entry in the other.
constexpr std::array<std::string_view, 5> kPagePrefixes = {"rs", "bt", "pt", "lt", "te"};
// Live names that the paper page prefixes with "pt.".
constexpr std::string_view kPaperPrefixedStems[] = {"enter_order.", "createorder.", "ordertype.",
                                                    "market_level.", "layout_"};

// substr stops at the end of the text, so a text shorter than the prefix compares unequal and does
// not throw.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Compares lower case only; callers lower the pair first.
bool IsExchangePair(std::string_view pair) {
  return pair == "sh" || pair == "sz";
}

// "sh" or "sz" for the ids of Shanghai's and Shenzhen's stock exchanges; "" for any other.
std::string StockExchangePair(std::string_view exchange) {
  const std::string id = zov::AsciiLower(exchange);
  if (id == "sh" || id == "sse" || id == "shse" || id == "xshg") return "sh";
  if (id == "sz" || id == "szse" || id == "xshe") return "sz";
  return {};
}

}  // namespace

// The lower bound is tested before the cast, as -1 would turn into a huge index. The view points
// at a literal and stays valid for the whole run.
std::string_view StrategyPageKey(int page) {
  return page >= 0 && page < static_cast<int>(kPageKeys.size()) ? kPageKeys[static_cast<size_t>(page)] : "";
}

std::string_view RunTypeKey(int run_type) {
  return run_type >= 0 && run_type < static_cast<int>(kRunTypeKeys.size())
             ? kRunTypeKeys[static_cast<size_t>(run_type)]
             : "";
}

// An unknown id, an empty entry and a run type out of range all give an empty string, so a caller
// cannot tell them apart.
std::string StrategyRunTypeKey(int32_t strategy_id) {
  auto context = T_UserContext::Instance();
  std::lock_guard lock(context->mutex);
  auto it = context->strategies.find(strategy_id);
  if (it == context->strategies.end() || !it->second) return {};
  return std::string(RunTypeKey(it->second->run_type));
}

std::string_view PagePrefix(int page) {
  return page >= 0 && page < static_cast<int>(kPagePrefixes.size()) ? kPagePrefixes[static_cast<size_t>(page)]
                                                                    : "";
}

// Turns a live control name into its paper counterpart; for other pages the name comes back
// unchanged. The first matching rule wins: "lt.switch.log" becomes "pt.switch.log", "list_orders"
// becomes "list_orders.papertrading", and "layout_main" becomes "pt.layout_main".
std::string PageControlName(int strategy_page, std::string_view name) {
  if (strategy_page != kPagePaper) return std::string(name);
  if (StartsWith(name, "lt.")) return "pt." + std::string(name.substr(3));
  if (name == "strategy.plchart.livetrading") return "strategy.plchart.papertrading";
  if (StartsWith(name, "list_")) return std::string(name) + ".papertrading";
  for (std::string_view stem : kPaperPrefixedStems) {
    if (StartsWith(name, stem)) return "pt." + std::string(name);
  }
  return std::string(name);
}

bool PagePrefixedName(std::string_view clicked, std::string_view live_name) {
  return quorvel::mainframe::PagePrefixedName(clicked, live_name);
}

std::string BacktestSpeedText(const std::string& setting) {
  const int speed = quorvel::app::ParseLenientInt(setting.empty() ? std::string("0") : setting);
  // Only the listed speeds are shown as numbers. Anything else, such as 300 or an empty setting
  // read as 0, gets the text for no speed limit.
  switch (speed) {
    case 100:
    case 200:
    case 500:
    case 1000:
    case 2000:
      return fmt::format("{} ▼", speed);
    default:
      return fmt::format("{} ▼", quorvel::app::Tr("0 不限速"));
  }
}

// The log matters only in mode 1, where it takes 60 pixels in the compact layout and 120 in the
// normal one. Other modes have one width per layout.
int LiveUniverseWidth(bool compact, int universe_mode, bool log_shown) {
  if (universe_mode == 1) {
    if (compact) return log_shown ? 420 : 480;
    return log_shown ? 500 : 620;
  }
  return compact ? 250 : 320;
}

// Levels run from top to bottom of a price ladder: 0 to 4 are asks from the fifth to the first, 5
// to 9 are bids from the first to the fifth, and 10 is the midpoint. A result of 0 means there is
// no price.
double GetDepthLevelPrice(const std::shared_ptr<T_TickData>& tick, int level) {
  if (!tick || level < 0 || level > 10) return 0;
  auto usable = [](float price) { return price > 1e-6f ? static_cast<double>(price) : 0.0; };
  if (level <= 4) {
    // Level 1 reads ask_price[3], so at least four ask levels must be filled; with three the
    // result is 0.
    if (tick->ask_levels <= 4 - level) return 0;
    return usable(tick->ask_price[static_cast<size_t>(4 - level)]);
  }
  if (level <= 9) {
    if (tick->bid_levels <= level - 5) return 0;
    return usable(tick->bid_price[static_cast<size_t>(level - 5)]);
  }
  // The midpoint needs both sides. A bid of 10.00 and an ask of 10.02 give 10.01, while one
  // missing side gives 0 rather than half a price.
  if (tick->ask_levels < 1 || tick->bid_levels < 1) return 0;
  if (tick->ask_price[0] <= 1e-6f || tick->bid_price[0] <= 1e-6f) return 0;
  return (static_cast<double>(tick->bid_price[0]) + static_cast<double>(tick->ask_price[0])) * 0.5;
}

std::string NormalizeSymbolCode(std::string_view code, std::string_view exchange) {
  if (code.empty()) return {};
  // A code that already starts with the pair is returned as it is, with its case kept: "SH600519"
  // stays "SH600519".
  if (code.size() >= 2 && IsExchangePair(zov::AsciiLower(code.substr(0, 2)))) return std::string(code);
  // Only a stock exchange's id prefixes a stock code: "SHFE" is Shanghai's futures
  // exchange, and "rb2701" stays "rb2701".
  if (const std::string pair = StockExchangePair(exchange);
      !pair.empty() && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return pair + std::string(code);
  const size_t dot = code.find('.');
  // Needs text on both sides of the dot. Only the first two letters after it are compared, in
  // lower case, so "600519.SH" becomes "sh600519".
  if (dot != std::string_view::npos && dot > 0 && dot + 1 < code.size()) {
    const std::string suffix = zov::AsciiLower(code.substr(dot + 1).substr(0, 2));
    if (IsExchangePair(suffix)) return suffix + std::string(code.substr(0, dot));
  }
  // Without an exchange the first of six digits decides: "600519" becomes "sh600519" and "000001"
  // becomes "sz000001". Other first digits fall through and the code is returned unchanged.
  if (code.size() == 6 &&
      std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    if (code[0] == '5' || code[0] == '6' || code[0] == '9') return "sh" + std::string(code);
    if (code[0] == '0' || code[0] == '3') return "sz" + std::string(code);
  }
  return std::string(code);
}

std::string GatewayDisplayName(std::string_view gateway) {
  if (gateway == "dfcf") return "东财";
  if (gateway == "qmt") return "QMT";
  return std::string(gateway);
}

}  // namespace quorvel::pages
