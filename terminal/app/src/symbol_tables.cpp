#include <app/symbol_tables.h>

#include <cctype>

namespace quorvel::app {
namespace {

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t idx = 0; idx < a.size(); ++idx) {
    if (std::toupper(static_cast<unsigned char>(a[idx])) !=
        std::toupper(static_cast<unsigned char>(b[idx]))) {
      return false;
    }
  }
  return true;
}

std::string FindIgnoringCase(const std::set<std::string, std::less<>>& keys, std::string_view code) {
  for (const auto& key : keys) {
    if (EqualIgnoringCase(key, code)) return key;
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
