#pragma once
// Market labels of symbols and strategies ("A股", "国内期货", ...), from the
// reference data and the symbol's shape.

#include <set>
#include <string>
#include <vector>

namespace quorvel::net {
struct ReferenceData;
}  // namespace quorvel::net

namespace quorvel::agent {

std::string MarketTypeLabel(int code);
std::string LeadingLetters(const std::string& symbol);
bool IsFuturesSymbol(const std::string& symbol, const quorvel::net::ReferenceData& data);
std::string SymbolMarketLabel(const std::string& symbol, const quorvel::net::ReferenceData& data);
// Appends the symbols listed in "all_stocks" lists and the labels of
// get_market_symbols_list(<code>) calls found in strategy code.
void ScanCodeMarkets(const std::string& code, std::vector<std::string>& symbols,
                     std::set<std::string>& labels);
// The labels of the set in the fixed order, joined by "/".
std::string JoinMarketLabels(const std::set<std::string>& labels);
// Labels of the first 40 symbols.
void CollectSymbolMarkets(const std::vector<std::string>& symbols, std::set<std::string>& labels,
                          const quorvel::net::ReferenceData& data);

}  // namespace quorvel::agent
