#pragma once
// What the universe normaliser needs of the reference-data tables: key
// lookups and case-insensitive searches. The owner of the tables implements
// it (and guards it against concurrent reloads); SymbolTables is a plain
// in-memory implementation.

#include <set>
#include <string>
#include <string_view>

namespace quorvel::app {

class ISymbolTables {
 public:
  virtual ~ISymbolTables() = default;
  // A key of the A-share stock table (e.g. sh600519).
  virtual bool IsStock(std::string_view code) const = 0;
  // A key of the futures instrument table, the market symbol table or the
  // strategy engine's symbol-data table.
  virtual bool IsKnownSymbol(std::string_view code) const = 0;
  // The futures instrument key equal to `code` ignoring case, as stored; "" when none.
  virtual std::string FindInstrumentIgnoringCase(std::string_view code) const = 0;
  // The same over the market symbol table.
  virtual std::string FindMarketSymbolIgnoringCase(std::string_view code) const = 0;
};

class SymbolTables final : public ISymbolTables {
 public:
  std::set<std::string, std::less<>> stocks;
  std::set<std::string, std::less<>> instruments;
  std::set<std::string, std::less<>> market_symbols;
  std::set<std::string, std::less<>> symbol_data;

  bool IsStock(std::string_view code) const override;
  bool IsKnownSymbol(std::string_view code) const override;
  std::string FindInstrumentIgnoringCase(std::string_view code) const override;
  std::string FindMarketSymbolIgnoringCase(std::string_view code) const override;
};

}  // namespace quorvel::app
