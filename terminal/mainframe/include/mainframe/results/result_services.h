#pragma once
// What the posted results call outside the window: the data centre (on the
// UI thread, as the results that need it do), the strategy workspace, and
// the worker queue's posts. Defaults reach the real services; tests swap in
// recording ones.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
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

// A strategy's workspace folder: its "strategy.py" and the guides written
// beside it.
class IStrategyWorkspace {
 public:
  virtual ~IStrategyWorkspace() = default;
  virtual std::filesystem::path MakeStrategyWorkspaceDirName(int32_t strategy_id,
                                                             const std::string& name) = 0;
  virtual bool WorkspacePathExists(const std::filesystem::path& dir) = 0;
  // False with "无法读取 strategy.py" when the code cannot be read.
  virtual bool ImportStrategyFromWorkspace(const std::filesystem::path& dir, std::string& code,
                                           std::string& error) = 0;
  virtual bool WorkspaceCodeEquals(const std::string& code, const std::string& imported) = 0;
  virtual bool WriteWorkspaceStrategyFile(const std::filesystem::path& dir, const std::string& code,
                                          std::string& error) = 0;
  // Refreshes the workspace around the code (guides, folders); writes no code.
  virtual void ExportStrategyWorkspace(int32_t strategy_id, const std::string& name, std::string* note) = 0;
};

// The strategies' workspace folders (under `root` when given, else the
// process's workspace root): the code file and the folders only; the guides
// come from the workspace export.
std::unique_ptr<IStrategyWorkspace> MakeFolderStrategyWorkspace(
    std::optional<std::filesystem::path> root = {});

// The worker queue's posts the results make; null ones do nothing.
struct ResultWorkerPosts {
  std::function<void(int32_t strategy_id)> load_strategy_data;
  std::function<void(int32_t strategy_id)> load_strategy_logs;
  std::function<void(int32_t user_id)> strategy_list_refresh;
};

}  // namespace quorvel::mainframe
