#pragma once
// Records the message-push client hands to the main window, one per push.
// The window's handler owns a posted record; a record that cannot be posted
// is freed by the poster.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "message_push.pb.h"

namespace quorvel::push {

// Window message numbers of the records (the window kit's WM_USER is 0x0400).
inline constexpr uint32_t kWmUser = 0x0400;
inline constexpr uint32_t kMsgStrategyOrder = kWmUser + 104;
inline constexpr uint32_t kMsgStrategyLog = kWmUser + 111;
inline constexpr uint32_t kMsgStrategyStatus = kWmUser + 113;
inline constexpr uint32_t kMsgInvestorLog = kWmUser + 114;
inline constexpr uint32_t kMsgStrategyPosition = kWmUser + 122;
inline constexpr uint32_t kMsgAccountSnapshot = kWmUser + 123;
inline constexpr uint32_t kMsgInvestorStatus = kWmUser + 124;
inline constexpr uint32_t kMsgStrategyBalance = kWmUser + 130;
inline constexpr uint32_t kMsgAgentChat = kWmUser + 140;

// One log line of a strategy or an investor.
struct stStrategyLog {
  int64_t timestamp = 0;
  int32_t level = 0;
  std::string text;
};

struct T_Position {
  int32_t position_id = 0;
  std::string symbol;
  int32_t buysell = 0;  // character code as pushed (66 "B", 83 "S")
  int32_t multiplier = 0;
  int32_t volume = 0;
  double avg_price = 0;
  double used_margin = 0;
  int32_t freeze_volume = 0;
  double float_pnl = 0;
};

// The order record of the scripting interface, as far as pushes fill it.
struct Py_StrategyOrder {
  int32_t strategy_id = 0;
  int32_t orderid = 0;
  std::string symbol;
  std::string openclose;  // "O" or "C"
  int32_t buysell = 0;    // 0 buy, 1 sell
  double price = 0;
  int32_t qty = 0;
  double trade_price = 0;
  int32_t trade_volume = 0;
  int32_t status = 0;
  int64_t timestamp = 0;  // seconds
  std::string datetime;   // local "%Y-%m-%d %H:%M:%S"
  std::string status_msg;
  std::string remark;
  double commission = 0;
  int32_t available_qty = 0;
  int32_t avl_sell_qty = 0;
  int32_t real_sell_qty = 0;
  double close_profit_loss = 0;
  double max_profit = 0;
  std::string name;
  std::string exchange;
};

struct T_UpdateStrategyLog {
  int32_t id = 0;  // strategy id, or investor id for investor logs
  std::vector<stStrategyLog> logs;
};

struct StatusUpdate {
  int32_t id = 0;
  int32_t status = 0;  // StrategyStatus or InvestorStatus number
};

struct PositionUpdate {
  int32_t strategy_id = 0;
  std::vector<std::shared_ptr<T_Position>> positions;
};

struct AccountSnapshotUpdate {
  std::string account_id;
  std::string snapshot_json;
};

struct BalanceUpdate {
  int32_t strategy_id = 0;
  double init_cash = 0;
  double total = 0;  // margin + balance + frozen
};

using PushRecord = std::variant<Py_StrategyOrder, T_UpdateStrategyLog, StatusUpdate, PositionUpdate,
                                AccountSnapshotUpdate, BalanceUpdate, message_push::AgentChatMsg>;

// Where records go: the main window in the product, a recording sink in tests.
class IPushPoster {
 public:
  virtual ~IPushPoster() = default;
  // Thread-safe. Takes the record in every case; false when no window took it.
  virtual bool Post(uint32_t message, std::unique_ptr<PushRecord> record) = 0;
};

}  // namespace quorvel::push
