#pragma once
// The reference data the services hand out, read from the readable files
// under sandbox/data/ (JSON, plus the default strategy source). Immutable
// once loaded; the data centre's write rpcs change their own copies.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datacenter.pb.h"
#include "sandbox/core/sandbox_state.h"
#include "sandbox/market/tick_generator.h"
#include "zov/result.h"

namespace sandbox {

struct DemoData {
  // Reads every file of `dir`; a missing or malformed file is an error naming it.
  static zov::Result<DemoData> Load(const std::string& dir);
  // The data folder: $QUORVEL_SANDBOX_DATA, else "sandbox-data" beside the
  // executable, else the source tree's sandbox/data.
  static std::string DefaultDir();

  std::vector<UserAccount> users;
  std::vector<datacenter::Stock> stocks;
  std::vector<datacenter::Product> products;
  std::vector<datacenter::Instrument> instruments;
  std::vector<std::string> main_instruments;
  std::vector<std::string> second_main_instruments;
  std::vector<datacenter::SymbolInfo> market_symbols;
  std::vector<datacenter::TradeTime> trade_times;
  std::vector<datacenter::PlateData> plates;
  std::vector<datacenter::PlateStockData> plate_stocks;
  std::vector<datacenter::HotspotPlateData> hotspot_plates;
  std::vector<std::string> hotspot_rank;
  std::map<int, std::vector<std::string>> hk_plate_stocks;
  std::vector<std::string> hs300;
  std::vector<std::string> zov_pool;
  std::map<std::string, datacenter::GetZndpStocksRsp> zndp_pools;  // by zndp_type
  std::vector<datacenter::NewsItem> news;
  std::map<std::string, std::vector<datacenter::StockXdxrRecord>> xdxr;  // by symbol
  std::map<int, std::vector<std::string>> default_universe;              // by market_type; 0 = any other
  std::string default_strategy_code;                                     // holds "__DEFAULT_UNIVERSE__"
  // The default source with `universe` as its Python list.
  std::string DefaultStrategyCode(const std::vector<std::string>& universe) const;

  // Generator profile of a symbol; any month of a listed futures product
  // gets its product's; unknown symbols get one inferred from their form
  // (sh/sz/bj stocks, futures letters+digits, else round the clock).
  MarketProfile ProfileOf(const std::string& symbol) const;
  // Lists the contracts of `today` (YYYYMMDD): the nearest two listed months
  // of each product expiring after it (the first is the main contract), the
  // nearest Hong Kong futures month, and default universes and market-watch pools that follow them.
  // Load() rolls to the system date; a sandbox rolls to its clock's.
  void RollContracts(int today);
  // A listed contract, or any month of a listed product; empty otherwise.
  std::optional<datacenter::Instrument> InstrumentOf(const std::string& symbol) const;
  // Market number of a symbol as GetMarketSymbols gives it, or 0.
  int MarketOf(const std::string& symbol) const;

  std::map<std::string, MarketProfile> profiles;
  std::map<std::string, TradingSessions> session_sets;
  // Holiday calendars by key ("cn", "hk").
  std::map<std::string, std::shared_ptr<const HolidayCalendar>> calendars;

 private:
  static zov::Result<DemoData> LoadFiles(const std::string& dir);
  // The steps of LoadFiles, in the order the files name each other.
  static zov::Status LoadCalendars(const std::filesystem::path& dir, DemoData* data);
  static zov::Status LoadMarkets(const std::filesystem::path& dir, DemoData* data);
  static zov::Status LoadPlatesAndNews(const std::filesystem::path& dir, DemoData* data);

  struct ProductRoll {
    std::vector<int> months;  // listed months, 1..12
    int expire_day = 15;
    bool czce = false;  // codes with one year digit (SA605)
    std::string name;
  };
  struct ProductTemplate {
    datacenter::Instrument instrument;  // without id, month and expiry
    MarketProfile profile;
  };
  struct HkRoll {
    size_t index = 0;  // in market_symbols
    std::string product;
    int expire_day = 28;
    MarketProfile profile;
    datacenter::Instrument terms;  // the contract's terms, without id and month
  };
  std::map<std::string, ProductRoll> product_rolls_;
  std::map<std::string, ProductTemplate> product_templates_;
  std::vector<HkRoll> hk_rolls_;
  std::map<int, std::vector<std::string>> universe_templates_;
  std::map<std::string, datacenter::GetZndpStocksRsp> zndp_templates_;  // as plates.json lists them
};

}  // namespace sandbox
