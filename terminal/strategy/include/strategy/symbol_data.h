#pragma once
// Records the scripting interface hands to the windows: the shared
// `SymbolData` of a symbol (display name and price precision) and the rows of
// a stock-selection result (`stZndpStockData`). Names arrive as UTF-8 and are
// kept in GBK with a UTF-16 form, as the windows draw them.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::net {
struct ReferenceData;
}  // namespace quorvel::net

namespace quorvel::strategy {

struct SymbolData {
  std::string symbol;
  std::string code;  // stock code; the symbol again for contracts and market symbols
  std::string name;  // GBK
  std::u16string reserved_wide;
  std::u16string wide_name;
  std::string industry;  // GBK; empty but for stocks
  std::u16string wide_industry;
  std::string reserved;
  int32_t price_digits = 0;  // decimals prices of the symbol show
};
using SymbolDataPtr = std::shared_ptr<SymbolData>;
using SymbolDataList = std::vector<SymbolDataPtr>;  // payload of WM_USER+103

// One stock-selection row; the first six fields are the script's.
struct stZndpStockData {
  std::string symbol;
  std::string code;
  std::string name;
  int32_t bullbear = 0;
  double jgjk = 0;  // the score rows are sorted by, highest first
  int32_t diff = 0;
  int32_t popularity_rank = 0;  // 0: not in the popularity list
  uint8_t stock_pool = 0;
  uint8_t index_flag = 0;
  uint8_t reserved = 0;
  std::array<uint8_t, 5> hot_topics{};  // flag k: member of hot topic k+1
};
using ZndpStockList = std::vector<std::shared_ptr<stZndpStockData>>;  // payload of WM_USER+109

// Decimals of a futures price tick: 0 for 1 or more (or no positive tick),
// else floor(log10(1/tick)) + 1.
int32_t PriceDigitsOfTick(double tick);
// The symbol as a stock, else a futures contract, else a market symbol; null
// when the reference data knows it as none of these.
SymbolDataPtr BuildSymbolData(const quorvel::net::ReferenceData& data, const std::string& symbol);
// UTF-8 to GBK and the GBK form decoded back to UTF-16.
void SetGbkText(const std::string& utf8, std::string& gbk, std::u16string& wide);

// The records built at start-up for the windows (a snapshot).
std::map<std::string, SymbolDataPtr> UniverseInstruments();

}  // namespace quorvel::strategy
