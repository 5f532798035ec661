/*
 * Loads the terminal's reference tables from the data center and shares them as one immutable
 * snapshot. A load builds a new ReferenceData privately, fills gaps from the previous snapshot,
 * derives the lookup sets and swaps it in at the end. Readers take a shared_ptr to the current
 * snapshot and keep a consistent view for as long as they hold it, whatever is published
 * meanwhile. Loads run one after another, and the lock that readers need is never held during a
 * request.
 */
#include "net/reference_data.h"

#include <spdlog/spdlog.h>
#include <zov/clock.h>

#include <ctime>
#include <mutex>

#include "net/data_center_client.h"
#include "zov/time_text.h"

using quorvel::net::CurrentReferenceData;
using quorvel::net::kMainIndices;
using quorvel::net::MainIndex;
using quorvel::net::PublishReferenceData;
using quorvel::net::ReferenceData;
using quorvel::net::SymbolFlagSet;

// The names here are used only where the symbol table has none for the index.
const std::array<quorvel::net::MainIndex, 7> quorvel::net::kMainIndices = {{
    {"sh000001", "上证指数"},
    {"sz399001", "深证成指"},
    {"sh000300", "沪深300"},
    {"sz399006", "创业板指"},
    {"sh000680", "科创综指"},
    {"sz399673", "创业板50"},
    {"sh000688", "科创50"},
}};

namespace {

std::mutex g_reference_mutex;  // guards g_reference only
std::mutex g_load_mutex;       // one load at a time: each builds on the last
// Starts as an empty snapshot, and PublishReferenceData turns null into another empty one, so
// readers always get a non-null pointer.
std::shared_ptr<const ReferenceData> g_reference = std::make_shared<const ReferenceData>();

// The pointer leads into the map itself, so it is valid only while the snapshot that owns the map
// is held.
template <typename Map>
const typename Map::mapped_type* FindIn(const Map& map, const typename Map::key_type& key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

std::string LocalDate(const zov::IClock& clock) {
  return zov::FormatLocalTime(clock.WallMs() / 1000, "%Y-%m-%d");
}

// A reload fills fresh containers; one that a failed (or empty) reply left
// empty keeps what the earlier load brought.
template <typename Container>
void KeepIfEmpty(Container& fresh, const Container& previous) {
  if (fresh.empty()) fresh = previous;
}

bool IsShOrSz(const std::string& key) {
  return key.size() >= 2 && (key.compare(0, 2, "sh") == 0 || key.compare(0, 2, "sz") == 0);
}

}  // namespace

const stStocks* quorvel::net::ReferenceData::FindStock(const std::string& symbol) const {
  return FindIn(stockMap, symbol);
}
const stInstrumentData* quorvel::net::ReferenceData::FindInstrument(const std::string& symbol) const {
  return FindIn(instrumentMap, symbol);
}
const stMarketSymbolData* quorvel::net::ReferenceData::FindMarketSymbol(const std::string& symbol) const {
  return FindIn(marketSymbolMap, symbol);
}
// A symbol stored with false counts as absent, the same as one not stored.
bool quorvel::net::ReferenceData::IsMember(const SymbolFlagSet& set, const std::string& symbol) {
  const bool* flag = FindIn(set, symbol);
  return flag && *flag;
}
// 0 means the symbol is not in the ranking.
int32_t quorvel::net::ReferenceData::PopularityRank(const std::string& symbol) const {
  const int32_t* rank = FindIn(popularityRankMap, symbol);
  return rank ? *rank : 0;
}

std::shared_ptr<const ReferenceData> quorvel::net::CurrentReferenceData() {
  std::lock_guard lock(g_reference_mutex);
  return g_reference;
}

void quorvel::net::PublishReferenceData(std::shared_ptr<const ReferenceData> data) {
  std::lock_guard lock(g_reference_mutex);
  g_reference = data ? std::move(data) : std::make_shared<const ReferenceData>();
}

// The order of the steps matters: each table gets its fallback from the previous snapshot before
// anything is derived from it, and later steps read tables filled by earlier ones.
void LoadReferenceData(CDataCenterClient& client, const zov::IClock& clock) {
  // Held for the whole load. Without it, two loads could start from the same snapshot and the
  // later publish would lose what the other had fetched.
  std::lock_guard load_lock(g_load_mutex);
  const std::shared_ptr<const ReferenceData> previous = CurrentReferenceData();
  auto data = std::make_shared<ReferenceData>();
  ReferenceData& d = *data;

  // 1. Popularity ranking of the day.
  const int ranked = client.GetHotspotStocksRank(LocalDate(clock), d.hotspotStockList, d.hotspotSymbolList);
  KeepIfEmpty(d.hotspotStockList, previous->hotspotStockList);
  KeepIfEmpty(d.hotspotSymbolList, previous->hotspotSymbolList);
  // Built after the fallback, so the ranks match the list even when it came from the earlier load.
  for (const auto& entry : d.hotspotStockList) d.popularityRankMap[entry.symbol] = entry.rank_id;
  spdlog::info("加载人气榜股票列表, 个数={}", ranked);

  // 2-4. Products, every market's symbols, stocks.
  spdlog::info("加载品种列表, 个数={}", client.GetProduct(d.productMap));
  KeepIfEmpty(d.productMap, previous->productMap);
  client.GetMarketSymbols(-1, d.marketSymbolMap);
  KeepIfEmpty(d.marketSymbolMap, previous->marketSymbolMap);
  spdlog::info("加载市场商品, 个数={}", d.marketSymbolMap.size());
  spdlog::info("加载A股股票信息(数据中心), 个数={}", client.GetStocks(d.stockMap));
  // Must come before step 5: the rows added there would make the map non-empty, and a failed stock
  // reply would then never get the earlier stocks back.
  KeepIfEmpty(d.stockMap, previous->stockMap);

  // 5. Complete the A-shares from the symbol table.
  for (const auto& [key, entry] : d.marketSymbolMap) {
    // Rows from the stock table win; the symbol table only adds what is absent there.
    if (!IsShOrSz(key) || d.stockMap.count(key)) continue;
    stStocks stock;
    stock.symbol = key;
    // "sh600000" gives the code "600000"; a key that is only the prefix is kept whole.
    stock.code = key.size() > 2 ? key.substr(2) : key;
    stock.name = entry.cname;
    stock.tick = entry.price_tick > 0 ? entry.price_tick : 0.01;
    d.stockMap.emplace(key, std::move(stock));
  }
  spdlog::info("加载A股股票信息(合并后全部A股), 个数={}", d.stockMap.size());

  // 6-7. HS300 and futures instruments.
  spdlog::info("加载沪深300股票信息, 个数={}", client.GetHS300Stocks(d.hs300SymbolList));
  KeepIfEmpty(d.hs300SymbolList, previous->hs300SymbolList);
  spdlog::info("加载期货合约信息, 个数={}",
               client.GetInstruments(d.instrumentMap, &d.refusedInstrumentTerms));
  KeepIfEmpty(d.instrumentMap, previous->instrumentMap);

  // 8-9. Hot topics and their stocks.
  spdlog::info("加载热点题材, 个数={}", client.GetHotPlates(d.hotPlateMap));
  KeepIfEmpty(d.hotPlateMap, previous->hotPlateMap);
  const int plate_rows = client.GetPlateStocks(d.plateStocksByPlate, d.plateStocksBySymbol);
  KeepIfEmpty(d.plateStocksByPlate, previous->plateStocksByPlate);
  KeepIfEmpty(d.plateStocksBySymbol, previous->plateStocksBySymbol);
  spdlog::info("加载热点题材股票池, 个数={}", plate_rows);

  // 10. The operator's stock pool.
  const int zov_count = client.GetZovStocks(d.zovStockList);
  KeepIfEmpty(d.zovStockList, previous->zovStockList);
  // The set is rebuilt from the list after its fallback, so the two agree.
  for (const auto& symbol : d.zovStockList) d.zovStockSet[symbol] = true;
  spdlog::info("加载股票池, 个数={}", zov_count);

  // 11-12. Hot-topic ids and the five hot-topic sets.
  const int plate_id_count = client.GetHotspotPlates(d.hotspotPlateIdList);
  KeepIfEmpty(d.hotspotPlateIdList, previous->hotspotPlateIdList);
  spdlog::info("加载热点题材ID, 个数={}", plate_id_count);
  if (!d.hotspotPlateIdList.empty()) {
    // A set's number is the id's place in the list. An id of 0 or less leaves its set empty
    // without moving the later ones: ids 12, 0, 30 fill sets 0 and 2.
    for (size_t pos = 0; pos < 5 && pos < d.hotspotPlateIdList.size(); ++pos) {
      const int32_t plate_id = d.hotspotPlateIdList[pos];
      if (plate_id <= 0) continue;
      // One plate id has many stocks, and the range covers them all; an unknown id gives an empty
      // range.
      auto [first, last] = d.plateStocksByPlate.equal_range(plate_id);
      for (auto it = first; it != last; ++it) d.hotTopicSets[pos][it->second] = true;
    }
    spdlog::info("加载热点1={}, 热点2={}, 热点3={},", d.hotTopicSets[0].size(), d.hotTopicSets[1].size(),
                 d.hotTopicSets[2].size());
  }

  // 13. The main indices.
  for (const MainIndex& index : kMainIndices) {
    const std::string symbol = index.symbol;
    d.indexSymbolSet[symbol] = true;
    // Points into marketSymbolMap, which this loop doesn't change; null when the table lacks the
    // index.
    const stMarketSymbolData* entry = d.FindMarketSymbol(symbol);
    const std::string table_name = entry && !entry->cname.empty() ? entry->cname : index.name;
    auto it = d.stockMap.find(symbol);
    // An index without a stock row gets one here, so it can be looked up through FindStock like a
    // stock.
    if (it == d.stockMap.end()) {
      stStocks stock;
      stock.symbol = symbol;
      stock.code = symbol.substr(2);
      stock.name = table_name;
      stock.industry = "指数";
      stock.tick = entry && entry->price_tick > 0 ? entry->price_tick : 0.01;
      d.stockMap.emplace(symbol, std::move(stock));
    } else if (it->second.name.empty()) {
      it->second.name = table_name;
      if (it->second.industry.empty()) it->second.industry = "指数";
    }
  }
  spdlog::info("加载指数, 个数={}", d.indexSymbolSet.size());

  // 14-16. Trading times and the main contracts.
  client.GetTradeTimes(d.tradeTimeMap);
  KeepIfEmpty(d.tradeTimeMap, previous->tradeTimeMap);
  const std::vector<std::string> filter = {"TS", "T", "TF", "TL"};
  // Both calls use the same filter, so the main and second main lists leave room for the same
  // comparison.
  client.GetMainInstruments(1, {}, filter, d.mainInstrumentList);
  KeepIfEmpty(d.mainInstrumentList, previous->mainInstrumentList);
  spdlog::info("加载主力合约, 个数={}", d.mainInstrumentList.size());
  client.GetMainInstruments(2, {}, filter, d.secondMainInstrumentList);
  KeepIfEmpty(d.secondMainInstrumentList, previous->secondMainInstrumentList);
  spdlog::info("加载次主力合约, 个数={}", d.secondMainInstrumentList.size());

  // 17. Every symbol, in key order.
  d.allMarketSymbolList.reserve(d.marketSymbolMap.size());
  for (const auto& [key, entry] : d.marketSymbolMap) d.allMarketSymbolList.push_back(key);

  // Readers see the old snapshot until this swap, never a half-filled one. An exception before it
  // leaves the old one in place. The reference d must not be used to change the data after this,
  // as other threads may be reading it.
  PublishReferenceData(std::move(data));
}

void LoadReferenceData() {
  // Uses the shared client and the system clock; the other overload takes both as arguments.
  LoadReferenceData(*CDataCenterClient::Instance(), zov::SystemClock::Instance());
}
