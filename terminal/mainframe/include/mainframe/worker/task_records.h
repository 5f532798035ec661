#pragma once
// Records the worker tasks post back to the main window. The receiving
// handler owns each one; a record that finds no window is freed by the task.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/market_info_records.h"
#include "net/order_records.h"
#include "net/service_records.h"
#include "net/user_context.h"

namespace quorvel::mainframe {

inline constexpr uint32_t kWmUser = 0x0400;
inline constexpr uint32_t kMsgStrategyLogsLoaded = kWmUser + 115;
inline constexpr uint32_t kMsgInvestorLogsLoaded = kWmUser + 116;
inline constexpr uint32_t kMsgStrategyLogsDeleted = kWmUser + 117;
inline constexpr uint32_t kMsgStrategyListRefreshed = kWmUser + 118;
inline constexpr uint32_t kMsgServiceResult = kWmUser + 119;
inline constexpr uint32_t kMsgZndpStocksLoaded = kWmUser + 120;
inline constexpr uint32_t kMsgStrategyDataLoaded = kWmUser + 121;
inline constexpr uint32_t kMsgStockFinanceLoaded = kWmUser + 125;
inline constexpr uint32_t kMsgStockXdxrLoaded = kWmUser + 131;
inline constexpr uint32_t kMsgAccountSynced = kWmUser + 132;
inline constexpr uint32_t kMsgNewsLoaded = kWmUser + 139;

struct LogLoadResult {
  int32_t ownerId = 0;  // strategy or investor id
  std::vector<std::shared_ptr<stStrategyLog>> logs;
  bool ok = false;
  std::string message;
};

struct LogDeleteResult {
  int32_t strategyId = 0;
  bool done = true;
  bool ok = false;  // whether the data centre accepted the deletion
};

struct StrategyDataResult {
  int32_t strategyId = 0;
  std::vector<std::string> universe;
  std::shared_ptr<T_Balance> balance;
  std::vector<std::shared_ptr<T_Position>> positions;
  std::vector<Py_StrategyOrderPtr> orders;
  std::vector<std::shared_ptr<T_Hold>> holds;
  std::vector<DailyPlEntry> dailyPl;
  double initCash = 0;
  // Why a call of the load failed; empty when all went through.
  std::string failure;
  // Carried for the page that asked; the task does not read them.
  std::string text1, text2, text3, text4;
};

struct ZndpStocksResult {
  int32_t strategyId = 0;
  std::vector<std::shared_ptr<stZndpStockData>> stocks;
};

struct StockFinanceResult {
  bool ok = false;
  std::string symbol;
  quorvel::net::StockFinanceSummary summary;
  bool fromCache = false;
  std::string message;
};

struct StockXdxrResult {
  bool ok = false;
  std::string symbol;
  std::vector<XdxrEvent> records;
  bool fromCache = false;
  bool skippedNonAShare = false;
  std::string message;
};

struct SyncAccountResult {
  bool ok = false;
  std::string message;
  int32_t strategyId = 0;
  int32_t syncedPositions = 0;
};

struct NewsResult {
  bool ok = false;
  std::string symbol;
  std::vector<NewsEntry> items;
  bool hasMore = false;
  std::string message;
};

// The user's strategy lists as the strategy centre returned them.
struct StrategyListRefreshResult {
  int32_t userId = 0;
  bool ok = false;
  quorvel::net::StrategyInfoList research, backtest, papertrading, livetrading, stockselection;
  quorvel::net::StrategyInfoMap byId;
};

}  // namespace quorvel::mainframe
