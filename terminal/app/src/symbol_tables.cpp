/*
 * Answers whether a code is listed, by exact lookup or by a case-blind search that returns the key
 * as the table spells it.
 */
#include <app/symbol_tables.h>
#include <zov/ascii_text.h>

namespace quorvel::app {
namespace {

// Scans from the start because the set is ordered case-sensitively; the first match wins, and no
// match gives an empty string.
std::string FindIgnoringCase(const std::set<std::string, std::less<>>& keys, std::string_view code) {
  for (const auto& key : keys) {
    if (zov::EqualsIgnoreCase(key, code)) return key;
  }
  return {};
}

}  // namespace

bool SymbolTables::IsStock(std::string_view code) const {
  return stocks.find(code) != stocks.end();
}

bool SymbolTables::IsKnownSymbol(std::string_view code) const {
  return instruments.find(code) != instruments.end() || market_symbols.find(code) != market_symbols.end() ||
         symbol_data.find(code) != symbol_data.end();
}

std::string SymbolTables::FindInstrumentIgnoringCase(std::string_view code) const {
  return FindIgnoringCase(instruments, code);
}

std::string SymbolTables::FindMarketSymbolIgnoringCase(std::string_view code) const {
  return FindIgnoringCase(market_symbols, code);
}

}  // namespace quorvel::app
