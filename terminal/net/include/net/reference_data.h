#pragma once
// Market reference data kept for the life of the process: stocks and
// indices, futures instruments and products, every market's symbol table,
// main contracts, pools, hot topics and trading times. Texts are the bytes
// the data centre sent.
//
// A load fills a fresh `ReferenceData` and swaps it in under a lock; readers
// take a snapshot (`CurrentReferenceData()`), which never changes under them,
// and look entries up with find(), never by inserting.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zov/result.h"

namespace zov {
class IClock;
}
class CDataCenterClient;

struct stStocks {
  std::string symbol;
  std::string code;
  std::string name;
  std::string industry;
  int32_t multiple = 1;
  double tick = 0.01;
  double total_share = 0;
  double float_share = 0;
  double s_fa_bps = 0;
  double s_fa_eps_basic = 0;
  double equity_roe = 0;
};

struct stInstrumentData {
  std::string symbol;
  std::string name;
  int32_t product_class = 0;
  std::string exchange;
  std::string product;
  int32_t multiplier = 1;
  double price_tick = 0.01;
  double long_margin_ratio = 0;
  double short_margin_ratio = 0;
  std::string extra;  // not filled by the loaders
};

namespace quorvel::net {
// Terms a run can price with: a finite tick above zero, a multiplier of 1 to
// 1,000,000 and margin ratios from 0 to 1. The error names the contract.
zov::Status CheckInstrumentTerms(const stInstrumentData& instrument);
}  // namespace quorvel::net

struct HotspotStockData {
  int32_t rank_id = 0;
  std::string symbol;
};

struct stMarketSymbolData {
  int32_t market = 0;
  std::string symbol;
  std::string cname;
  std::string ename;
  int32_t decimal = 0;
  int32_t trade_time = 0;
  int32_t lotsize = 0;
  double price_tick = 0;
};

struct stProductData {
  std::string product_id;
  std::string product_name;
  std::string exchange_id;
  int32_t multiple = 0;
  float tick = 0;
};

struct stPlateData {
  int32_t plate_id = 0;
  std::string plate_name;
  std::string plate_desc;
  std::string title;
  std::string summary;
};

struct stPlateStockData {
  int32_t plate_id = 0;
  std::string plate_name;
  std::string stock_id;
  std::string stock_desc;
};

struct stTradeTimeData {
  int32_t tradetime_id = 0;
  int32_t utc = 0;
  std::string tradetimes;
};

namespace quorvel::net {

using SymbolFlagSet = std::map<std::string, bool>;

// Every container of the reference data. Names follow the process-wide
// containers the rest of the terminal knows (without their "g_").
struct ReferenceData {
  std::vector<HotspotStockData> hotspotStockList;
  std::vector<std::string> hotspotSymbolList;
  std::map<std::string, int32_t> popularityRankMap;
  std::map<std::string, stProductData> productMap;
  std::map<std::string, stMarketSymbolData> marketSymbolMap;
  std::map<std::string, stStocks> stockMap;
  std::vector<std::string> hs300SymbolList;
  std::map<std::string, stInstrumentData> instrumentMap;
  std::map<std::string, std::string> refusedInstrumentTerms;  // contract -> why its terms were refused
  std::map<int32_t, stPlateData> hotPlateMap;
  std::multimap<int32_t, std::string> plateStocksByPlate;
  std::multimap<std::string, stPlateStockData> plateStocksBySymbol;
  std::vector<std::string> zovStockList;
  SymbolFlagSet zovStockSet;
  std::vector<int32_t> hotspotPlateIdList;
  std::array<SymbolFlagSet, 5> hotTopicSets;  // index 0 is hot topic 1
  SymbolFlagSet indexSymbolSet;
  std::map<int32_t, stTradeTimeData> tradeTimeMap;
  std::vector<std::string> mainInstrumentList;
  std::vector<std::string> secondMainInstrumentList;
  std::vector<std::string> allMarketSymbolList;

  // Lookups that never insert; null when absent.
  const stStocks* FindStock(const std::string& symbol) const;
  const stInstrumentData* FindInstrument(const std::string& symbol) const;
  const stMarketSymbolData* FindMarketSymbol(const std::string& symbol) const;
  static bool IsMember(const SymbolFlagSet& set, const std::string& symbol);
  int32_t PopularityRank(const std::string& symbol) const;  // 0 when not ranked
};

// The main indices, in load order: symbol and the name used when the symbol
// table has none.
struct MainIndex {
  const char* symbol;
  const char* name;
};
extern const std::array<MainIndex, 7> kMainIndices;

// The current snapshot; empty containers before the first load.
std::shared_ptr<const ReferenceData> CurrentReferenceData();
// Replaces the current snapshot (loads and tests).
void PublishReferenceData(std::shared_ptr<const ReferenceData> data);

}  // namespace quorvel::net

// Loads everything from the data centre into fresh containers and publishes
// them. A container that a failed call left empty keeps what the earlier
// load brought; lists are replaced, never appended to, on a reload.
void LoadReferenceData(CDataCenterClient& client, const zov::IClock& clock);
// Through the process-wide facade and the system clock.
void LoadReferenceData();
