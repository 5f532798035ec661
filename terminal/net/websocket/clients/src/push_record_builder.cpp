/*
 * Parses serialized push messages and turns them into the terminal's own records.
 * ParseRepairingUtf8 takes the raw bytes, parses them strictly and, only when that fails, rewrites
 * the broken strings and parses once more. The filled frame is what BuildPushRecord takes: it
 * looks at which payload is set, copies that payload into its record type and pairs the record
 * with a message number. Nothing is kept between calls, so frames can be handled independently of
 * each other.
 */
#include "quorvel/net/push_record_builder.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/unknown_field_set.h>

#include "zov/time_text.h"

namespace quorvel::net {

namespace {

// `bytes` with each byte that starts no valid UTF-8 sequence as U+FFFD.
std::string ValidUtf8(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    // The lead byte fixes the length. 0 marks bytes that can't lead: continuation bytes 0x80 to
    // 0xBF, 0xC0 and 0xC1 (overlong by nature), and 0xF5 upwards, past U+10FFFF.
    const size_t len = c < 0x80                 ? 1
                       : c >= 0xC2 && c <= 0xDF ? 2
                       : c >= 0xE0 && c <= 0xEF ? 3
                       : c >= 0xF0 && c <= 0xF4 ? 4
                                                : 0;
    // The bounds test comes first, so the reads of bytes[i + k] below stay inside the string even
    // when a sequence is cut off at its end.
    bool valid = len != 0 && i + len <= bytes.size();
    for (size_t k = 1; valid && k < len; ++k)
      valid = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
    if (valid && len == 3) {
      const unsigned c1 = static_cast<unsigned char>(bytes[i + 1]);
      valid = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);  // overlong, surrogate
    }
    if (valid && len == 4) {
      const unsigned c1 = static_cast<unsigned char>(bytes[i + 1]);
      // After 0xF0 a second byte under 0x90 is overlong; after 0xF4 one from 0x90 up lies beyond
      // U+10FFFF.
      valid = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
    }
    if (!valid) {
      out += "\xEF\xBF\xBD";
      // Moves on by one byte, not by len, so good text behind a bad lead survives: E4 41 42
      // becomes U+FFFD, "A", "B".
      ++i;
      continue;
    }
    out.append(bytes, i, len);
    i += len;
  }
  return out;
}

// The wire form of a `type` message with its string fields made valid UTF-8,
// nested messages included; false when `payload` is no message at all.
bool RepairUtf8(const google::protobuf::Descriptor& type, const std::string& payload, int depth,
                std::string* out) {
  using google::protobuf::FieldDescriptor;
  using google::protobuf::UnknownField;
  // An unknown field set carries no schema, so this parse does not check strings for UTF-8 and
  // gets through where the typed one fails.
  google::protobuf::UnknownFieldSet fields;
  if (depth > 16 || !fields.ParseFromString(payload)) return false;
  google::protobuf::UnknownFieldSet fixed;
  for (int i = 0; i < fields.field_count(); ++i) {
    const UnknownField& field = fields.field(i);
    const FieldDescriptor* known = type.FindFieldByNumber(field.number());
    if (field.type() == UnknownField::TYPE_LENGTH_DELIMITED && known != nullptr) {
      // The schema tells text from other length-delimited data. A bytes field keeps its content,
      // as it may hold any value.
      if (known->type() == FieldDescriptor::TYPE_STRING) {
        fixed.AddLengthDelimited(field.number(), ValidUtf8(field.length_delimited()));
        continue;
      }
      std::string inner;
      // If the nested repair fails, by bad content or by depth, control drops to AddField below
      // and the field is kept as it came. Only a failure at the top level reaches the caller.
      if (known->type() == FieldDescriptor::TYPE_MESSAGE &&
          RepairUtf8(*known->message_type(), field.length_delimited(), depth + 1, &inner)) {
        fixed.AddLengthDelimited(field.number(), inner);
        continue;
      }
    }
    fixed.AddField(field);
  }
  return fixed.SerializeToString(out);
}

constexpr int32_t kCodeOpen = 79;  // "O"
constexpr int32_t kCodeBuy = 66;   // "B"

template <typename LogList>
T_UpdateStrategyLog MakeLogRecord(int32_t id, const LogList& logs) {
  T_UpdateStrategyLog record;
  record.id = id;
  record.logs.reserve(logs.size());
  // The braces fill the log entry by position, so this order must follow that of its members.
  for (const auto& log : logs) record.logs.push_back({log.timestamp(), log.level(), log.log()});
  return record;
}

Py_StrategyOrder MakeOrder(const message_push::StrategyOrderPush& push) {
  Py_StrategyOrder order;
  order.strategy_id = push.strategy_id();
  order.orderid = push.order_id();
  order.symbol = push.symbol();
  // Two-way choices: 79 gives "O" and any other code "C"; below, 66 gives 0 and any other code 1.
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

// Gives nullopt when no payload is set or its kind has no case here, so callers must check before
// using the record.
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
                                                   frame.investor_status_push().status(),
                                                   frame.investor_status_push().message()});
    case M::kStrategyPositionPush:
      return Make(kMsgStrategyPosition, MakePositions(frame.strategy_position_push()));
    case M::kLiveAccountSnapshotPush: {
      const auto& p = frame.live_account_snapshot_push();
      return Make(kMsgAccountSnapshot, AccountSnapshotUpdate{p.account_id(), p.snapshot_json()});
    }
    case M::kStrategyBalancePush: {
      const auto& p = frame.strategy_balance_push();
      // The last value is a sum: margin 200, balance 700 and frozen 100 give 1000.
      return Make(kMsgStrategyBalance,
                  BalanceUpdate{p.strategy_id(), p.init_cash(), p.margin() + p.balance() + p.frozen()});
    }
    case M::kAgentChat:
      // The PC side's too: the other terminals' tell this one whom the phone talks to.
      return Make(kMsgAgentChat, frame.agent_chat());
    case M::kAgentPresence:
      return Make(kMsgAgentPresence, frame.agent_presence());
    default:
      return std::nullopt;
  }
}

bool ParseRepairingUtf8(const std::string& payload, message_push::PushMessage* frame) {
  // ParseFromString clears the frame first, so the second attempt below inherits nothing from a
  // failed one. After a false result the frame's content must not be used.
  if (frame->ParseFromString(payload)) return true;
  std::string repaired;
  return RepairUtf8(*message_push::PushMessage::descriptor(), payload, 0, &repaired) &&
         frame->ParseFromString(repaired);
}

}  // namespace quorvel::net
