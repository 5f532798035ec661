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
#include "net/service_records.h"  // stStrategyLog, T_Position, Py_StrategyOrder

namespace quorvel::net {

using ::Py_StrategyOrder;
using ::stStrategyLog;
using ::T_Position;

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
inline constexpr uint32_t kMsgAgentPresence = kWmUser + 141;

struct T_UpdateStrategyLog {
  int32_t id = 0;  // strategy id, or investor id for investor logs
  std::vector<stStrategyLog> logs;
};

struct StatusUpdate {
  int32_t id = 0;
  int32_t status = 0;   // StrategyStatus or InvestorStatus number
  std::string message;  // an investor's failed start: why, when the service said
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

using PushRecord =
    std::variant<Py_StrategyOrder, T_UpdateStrategyLog, StatusUpdate, PositionUpdate, AccountSnapshotUpdate,
                 BalanceUpdate, message_push::AgentChatMsg, message_push::AgentPresence>;

// Where records go: the main window in the product, a recording sink in tests.
class IPushPoster {
 public:
  virtual ~IPushPoster() = default;
  // Thread-safe. Takes the record in every case; false when no window took it.
  virtual bool Post(uint32_t message, std::unique_ptr<PushRecord> record) = 0;
};

}  // namespace quorvel::net
