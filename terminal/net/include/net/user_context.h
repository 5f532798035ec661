#pragma once
// The logged-in user and what the pages show of the user's strategies and
// broker accounts. Holds no token and no password.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One strategy of the user; shared between the lists and the map.
struct T_StrategyInfo {
  int32_t strategy_id = 0;
  std::string apikey;
  int32_t investor_id = 0;  // trade investor of a live strategy; 0 for none
  int32_t run_type = 0;
  int32_t market_type = 0;
  std::string name;
  std::string start_dt;
  std::string end_dt;
  std::string python_code;  // bytes as received
  double init_cash = 0;
  double total_assets = 0;
  int32_t run_status = 0;  // non-zero shows as running
  std::string freq_type;   // the strategy's period text; the list loaders leave it empty
  int32_t listed = 1;      // lists show only records where this is non-zero
  // Controls of the record's list row, kept by the strategy pages; never owned.
  void* row_status_label = nullptr;
  void* row_start_button = nullptr;
  void* row_extra = nullptr;
  void* row = nullptr;
};

// One broker account of the user.
struct T_TradeInvestor {
  int32_t investor_id = 0;
  int32_t user_id = 0;
  std::string broker_id;
  std::string broker_name;
  std::string trade_account;
  std::string trade_password;
  std::string app_id;
  std::string auth_code;
  std::string app_name;
  int32_t status = 0;          // read only; never sent
  std::string status_message;  // why a stopped investor is not running; read only
  std::string gateway;
  std::string remote_local = "local";
  // Controls of the trade-escrow row; never owned.
  void* row_status_label = nullptr;
  void* row_start_button = nullptr;
  void* row = nullptr;
};

namespace quorvel::net {

// Run types of a strategy.
enum StrategyRunType : int32_t {
  kRunResearch = 0,
  kRunBacktest = 1,
  kRunPaperTrading = 2,
  kRunLiveTrading = 3,
  kRunStockSelection = 4,
};

using StrategyInfoPtr = std::shared_ptr<T_StrategyInfo>;
using TradeInvestorPtr = std::shared_ptr<T_TradeInvestor>;
using StrategyInfoList = std::vector<StrategyInfoPtr>;
using StrategyInfoMap = std::map<int32_t, StrategyInfoPtr>;

}  // namespace quorvel::net

struct T_UserContext {
  // The one context of the process, created on first use.
  static std::shared_ptr<T_UserContext> Instance();

  // Writers (login, list rebuilds) hold this while they change the record;
  // readers on other threads take it too.
  mutable std::mutex mutex;

  int32_t user_id = 0;
  std::string user_name;
  int32_t current_strategy_id = 0;
  int32_t current_research_id = 0;
  int32_t current_backtest_id = 0;
  int32_t current_papertrading_id = 0;
  int32_t current_livetrading_id = 0;
  int32_t current_stockselection_id = 0;
  int32_t current_tradeescrow_id = 0;
  bool backtest_code_visible = true;
  bool research_code_visible = true;
  bool papertrading_code_visible = true;
  bool livetrading_code_visible = false;
  bool stockselection_code_visible = true;
  quorvel::net::StrategyInfoList research_strategies;
  quorvel::net::StrategyInfoList backtest_strategies;
  quorvel::net::StrategyInfoList papertrading_strategies;
  quorvel::net::StrategyInfoList livetrading_strategies;
  quorvel::net::StrategyInfoList stockselection_strategies;
  quorvel::net::StrategyInfoMap strategies;
  std::map<int32_t, quorvel::net::TradeInvestorPtr> trade_investors;
};
