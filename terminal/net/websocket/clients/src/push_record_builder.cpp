#include "quorvel/net/push_record_builder.h"

#include "zov/time_text.h"

namespace quorvel::net {

namespace {

constexpr int32_t kCodeOpen = 79;  // "O"
constexpr int32_t kCodeBuy = 66;   // "B"

template <typename LogList>
T_UpdateStrategyLog MakeLogRecord(int32_t id, const LogList& logs) {
  T_UpdateStrategyLog record;
  record.id = id;
  record.logs.reserve(logs.size());
  for (const auto& log : logs) record.logs.push_back({log.timestamp(), log.level(), log.log()});
  return record;
}

Py_StrategyOrder MakeOrder(const message_push::StrategyOrderPush& push) {
  Py_StrategyOrder order;
  order.strategy_id = push.strategy_id();
  order.orderid = push.order_id();
  order.symbol = push.symbol();
  order.openclose = push.openclose() == kCodeOpen ? "O" : "C";
  order.buysell = push.buysell() == kCodeBuy ? 0 : 1;
  order.price = push.price();
  order.qty = push.volume();
  order.trade_price = push.trade_price();
  order.traded_qty = push.trade_volume();
  order.status = push.status();
  order.timestamp = push.submit_time();
  order.datetime = zov::FormatLocalDateTime(push.submit_time());
  order.status_msg = push.status_msg();
  order.remark = push.remark();
  return order;
}

PositionUpdate MakePositions(const message_push::StrategyPositionPush& push) {
  PositionUpdate update;
  update.strategy_id = push.strategy_id();
  update.positions.reserve(push.strategy_position_size());
  for (const auto& p : push.strategy_position()) {
    auto pos = std::make_shared<T_Position>();
    pos->position_id = p.position_id();
    pos->symbol = p.symbol();
    pos->buysell = p.buysell();
    pos->multiplier = p.multiplier();
    pos->volume = p.volume();
    pos->avg_price = p.avg_price();
    pos->used_margin = p.used_margin();
    pos->freeze_volume = p.freeze_volume();
    update.positions.push_back(std::move(pos));
  }
  return update;
}

BuiltRecord Make(uint32_t message, PushRecord record) {
  return {message, std::make_unique<PushRecord>(std::move(record))};
}

}  // namespace

std::optional<BuiltRecord> BuildPushRecord(const message_push::PushMessage& frame) {
  using M = message_push::PushMessage;
  switch (frame.message_type_case()) {
    case M::kStrategyLogPush: {
      const auto& p = frame.strategy_log_push();
      return Make(kMsgStrategyLog, MakeLogRecord(p.strategy_id(), p.logs()));
    }
    case M::kInvestorLogPush: {
      const auto& p = frame.investor_log_push();
      return Make(kMsgInvestorLog, MakeLogRecord(p.investor_id(), p.logs()));
    }
    case M::kStrategyOrderPush:
      return Make(kMsgStrategyOrder, MakeOrder(frame.strategy_order_push()));
    case M::kStrategyStatusPush:
      return Make(kMsgStrategyStatus, StatusUpdate{frame.strategy_status_push().strategy_id(),
                                                   frame.strategy_status_push().status()});
    case M::kInvestorStatusPush:
      return Make(kMsgInvestorStatus, StatusUpdate{frame.investor_status_push().investor_id(),
                                                   frame.investor_status_push().status()});
    case M::kStrategyPositionPush:
      return Make(kMsgStrategyPosition, MakePositions(frame.strategy_position_push()));
    case M::kLiveAccountSnapshotPush: {
      const auto& p = frame.live_account_snapshot_push();
      return Make(kMsgAccountSnapshot, AccountSnapshotUpdate{p.account_id(), p.snapshot_json()});
    }
    case M::kStrategyBalancePush: {
      const auto& p = frame.strategy_balance_push();
      return Make(kMsgStrategyBalance,
                  BalanceUpdate{p.strategy_id(), p.init_cash(), p.margin() + p.balance() + p.frozen()});
    }
    case M::kAgentChat:
      // The PC side's own messages come back through the relay; not for the window.
      if (frame.agent_chat().sender() == message_push::AGENT_PEER_PC) return std::nullopt;
      return Make(kMsgAgentChat, frame.agent_chat());
    default:
      return std::nullopt;
  }
}

}  // namespace quorvel::net
