#pragma once
// Facade of the data centre: stored strategy and backtest results, market
// information and the reference-data loaders. One blocking call with a
// deadline per operation.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "net/market_info_records.h"
#include "net/reference_data.h"
#include "net/service_records.h"

namespace grpc {
class Channel;
}

// Scopes of the order and hold queries (wire values).
namespace quorvel::net {

enum class ResultScope : int { kUnspecified = 0, kToday = 1, kHistory = 2 };

inline constexpr const char* kDataCenterNotConnected = "未连接数据中心，请检查网络或服务器地址";

}  // namespace quorvel::net

class CDataCenterClient {
 public:
  struct Link;  // channel and stub; see detail/service_links.h

  static std::shared_ptr<CDataCenterClient> Instance();
  CDataCenterClient();
  ~CDataCenterClient();

  // Safe while other threads call: calls in flight keep the stub they started with.
  void Connect(const std::string& target);
  void ConnectChannel(std::shared_ptr<grpc::Channel> channel, std::string address = {});
  void InstallLink(std::shared_ptr<const Link> link);
  bool IsConnected() const;
  void SetCallTimeout(std::chrono::milliseconds timeout) { call_timeout_ms_ = timeout.count(); }
  void SetBulkTimeout(std::chrono::milliseconds timeout) { bulk_timeout_ms_ = timeout.count(); }

  // --- Strategy and backtest results ---
  // Return true when the call succeeded (the pages' result texts come from elsewhere).
  bool GetStrategyBalance(int strategy_id, std::shared_ptr<T_Balance>& balance);
  bool GetBacktestBalance(int strategy_id, std::shared_ptr<T_Balance>& balance);
  // The four reads below return false when the call failed, so a caller can
  // tell a failure from an empty answer.
  bool GetStrategyOrders(int strategy_id, std::vector<Py_StrategyOrderPtr>& orders,
                         const std::string& start_dt = {}, const std::string& end_dt = {},
                         quorvel::net::ResultScope scope = quorvel::net::ResultScope::kUnspecified);
  void GetBacktestOrders(int strategy_id, std::vector<Py_StrategyOrderPtr>& orders);
  bool GetStrategyHolds(int strategy_id, std::vector<std::shared_ptr<T_Hold>>& holds,
                        const std::string& start_dt = {}, const std::string& end_dt = {},
                        quorvel::net::ResultScope scope = quorvel::net::ResultScope::kUnspecified);
  void GetBacktestCloseOrders(int strategy_id, std::vector<std::shared_ptr<T_Hold>>& holds);
  void GetStrategyPosition(int strategy_id, std::vector<std::shared_ptr<T_Position>>& positions);
  void GetBacktestPositions(int strategy_id, std::vector<std::shared_ptr<T_Position>>& positions);
  bool GetStrategyLogs(int strategy_id, std::vector<std::shared_ptr<stStrategyLog>>& logs, int limit);
  void GetInvestorLogs(int investor_id, std::vector<std::shared_ptr<stStrategyLog>>& logs);
  int GetStrategyDailyPl(int strategy_id, std::vector<DailyPlEntry>& entries, double* init_cash = nullptr);
  int GetBacktestReturns(int strategy_id, std::vector<DailyPlEntry>& entries, double* init_cash = nullptr);
  bool GetStrategyUniverse(int strategy_id, std::vector<std::string>& symbols);
  // 0 on success, -1 with the service's error text in `error` on failure.
  int UpdateStrategyUniverse(int strategy_id, const std::set<std::string>& symbols,
                             std::string* error = nullptr);
  // The same in the given order (the stored order).
  int UpdateStrategyUniverseInOrder(int strategy_id, const std::vector<std::string>& symbols,
                                    std::string* error = nullptr);
  // Hands (has_data, snapshot_json) to `apply`; (false, "") when the call failed.
  void FetchLiveAccountSnapshot(const std::function<void(bool, const std::string&)>& apply,
                                const std::string& account_id);
  // True when the call went through and the reply's code is 0; else the error text.
  bool DeleteStrategyLogs(int strategy_id, std::string* error = nullptr);
  bool DeleteInvestorLogs(int investor_id, std::string* error = nullptr);

  // --- Market information: 0 on success, -1 on failure ---
  int GetNewsBySymbol(const std::string& symbol, std::vector<NewsEntry>& entries, bool* has_more = nullptr,
                      int limit = 20, int64_t before_time = 0, std::string* error = nullptr);
  int GetStockFinance(const std::string& symbol, quorvel::net::StockFinanceSummary& summary,
                      bool* from_cache = nullptr, std::string* error = nullptr);
  int GetStockXdxr(const std::string& symbol, std::vector<XdxrEvent>& events, bool* from_cache = nullptr,
                   bool* skipped_non_ashare = nullptr, std::string* error = nullptr);
  void GetZndpStocks(const std::string& zndp_type, std::vector<stZndpStockData>& rows, int strategy_id);
  // Appends shared records to `pool`; false with the status text in `error`
  // when the call failed (nothing appended).
  bool GetZndpStocks(const std::string& zndp_type, std::vector<std::shared_ptr<stZndpStockData>>& pool,
                     int strategy_id, std::string* error);

  // --- Reference-data loaders: entries in the reply, 0 when the call failed ---
  int GetHotspotStocksRank(const std::string& trade_date, std::vector<HotspotStockData>& ranking,
                           std::vector<std::string>& symbols);
  int GetProduct(std::map<std::string, stProductData>& products);
  int GetMarketSymbols(int market, std::map<std::string, stMarketSymbolData>& symbols);
  int GetStocks(std::map<std::string, stStocks>& stocks);
  int GetHS300Stocks(std::vector<std::string>& list);
  // Contracts whose terms fail CheckInstrumentTerms are left out, each told in one line
  // and, with `refused`, kept there by name with that line.
  int GetInstruments(std::map<std::string, stInstrumentData>& instruments,
                     std::map<std::string, std::string>* refused = nullptr);
  // Only the named contracts, including those the data centre no longer lists.
  int GetInstruments(const std::vector<std::string>& names,
                     std::map<std::string, stInstrumentData>& instruments,
                     std::map<std::string, std::string>* refused = nullptr);
  int GetHotPlates(std::map<int32_t, stPlateData>& plates);
  int GetPlateStocks(std::multimap<int32_t, std::string>& by_plate,
                     std::multimap<std::string, stPlateStockData>& by_symbol);
  int GetZovStocks(std::vector<std::string>& list);
  int GetHotspotPlates(std::vector<int32_t>& plate_ids);
  // -1 when the call failed (logged), otherwise the entry count.
  int GetTradeTimes(std::map<int32_t, stTradeTimeData>& trade_times);
  int GetMainInstruments(int seqno, const std::vector<std::string>& products,
                         const std::vector<std::string>& filter_products, std::vector<std::string>& list);

 private:
  std::shared_ptr<const Link> Snapshot() const;

  mutable std::mutex mutex_;  // guards link_ only
  std::shared_ptr<const Link> link_;
  std::atomic<int64_t> call_timeout_ms_;
  std::atomic<int64_t> bulk_timeout_ms_;
};
