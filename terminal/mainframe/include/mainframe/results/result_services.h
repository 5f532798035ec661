#pragma once
// What the posted results call outside the window: the data centre (on the
// UI thread, as the results that need it do) and the worker queue's posts
// (the strategy workspace is the window's, CMainFrame::StrategyWorkspace). Defaults reach the real services;
// tests swap in recording ones.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/market_info_records.h"
#include "net/order_records.h"
#include "net/service_records.h"

namespace quorvel::mainframe {

class IResultDataCenter {
 public:
  virtual ~IResultDataCenter() = default;
  virtual bool GetStrategyBalance(int32_t strategy_id, std::shared_ptr<T_Balance>& balance) = 0;
  virtual bool GetStrategyUniverse(int32_t strategy_id, std::vector<std::string>& symbols) = 0;
  virtual void GetBacktestOrders(int32_t strategy_id, std::vector<Py_StrategyOrderPtr>& orders) = 0;
  virtual void GetBacktestCloseOrders(int32_t strategy_id, std::vector<std::shared_ptr<T_Hold>>& holds) = 0;
  virtual void GetBacktestPositions(int32_t strategy_id,
                                    std::vector<std::shared_ptr<T_Position>>& positions) = 0;
  virtual bool GetBacktestBalance(int32_t strategy_id, std::shared_ptr<T_Balance>& balance) = 0;
  virtual int GetBacktestReturns(int32_t strategy_id, std::vector<DailyPlEntry>& items,
                                 double* init_cash) = 0;
  // A market-watch pool of the strategy; false (nothing added) when the call failed.
  virtual bool GetZndpStocks(const std::string& /*pool_type*/,
                             std::vector<std::shared_ptr<stZndpStockData>>& /*pool*/,
                             int32_t /*strategy_id*/) {
    return false;
  }
};

// The process's data-centre client.
std::unique_ptr<IResultDataCenter> MakeDataCenterResults();

// The worker queue's posts the results make; null ones do nothing.
struct ResultWorkerPosts {
  std::function<void(int32_t strategy_id)> load_strategy_data;
  std::function<void(int32_t strategy_id)> load_strategy_logs;
  std::function<void(int32_t user_id)> strategy_list_refresh;
};

}  // namespace quorvel::mainframe
