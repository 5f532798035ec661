#pragma once
// The order push a gateway sends the strategy router for one strategy order,
// the same for every revision of the order-channel schema (each gateway links
// one revision, so this is written once over the revision's message type).

#include <cstdint>
#include <set>
#include <string>

namespace quorvel::gateway {

// Fills `message`'s order push from `order` (any record with the order
// fields the push carries).
template <typename PushMessage, typename Order>
void FillOrderPush(const Order& order, PushMessage& message) {
  auto* push = message.mutable_order_push();
  push->set_strategy_id(order.strategy_id);
  push->set_order_id(order.order_id);
  push->set_symbol(order.symbol);
  push->set_open_close(order.open_close);
  push->set_buy_sell(order.buy_sell);
  push->set_price(order.price);
  push->set_qty(order.qty);
  push->set_volume_traded(order.volume_traded);
  push->set_volume_total(order.volume_total);
  push->set_order_status(order.order_status);
  push->set_status_msg(order.status_msg);
  push->set_trade_price(order.trade_price);
  push->set_trade_qty(order.trade_qty);
}

// Create and cancel answers carry the same four members.
template <typename Answer, typename Request>
void FillOrderAnswer(Answer* answer, const Request& request, int32_t code, const std::string& message) {
  answer->set_code(code);
  answer->set_message(message);
  answer->set_strategy_id(request.strategy_id());
  answer->set_order_id(request.order_id());
}

// A cancel of an order that has ended (filled, cancelled, failed) is answered
// with this code and text, after the order's final state is pushed again: the
// earlier push may have died with the gateway or a link.
inline constexpr int32_t kCancelOfEndedOrder = 2;
inline std::string CancelOfEndedOrderText(const std::string& status) {
  return "订单状态为" + status + "，无法撤单";
}

// Tells each order of `book` (keys to shared pointers; one order may sit
// under several keys) once, in key order: the first entry of each id that
// `id_of(key, order)` gives goes to `tell`.
template <typename Book, typename IdOf, typename Tell>
void TellEachOrderOnce(const Book& book, IdOf id_of, Tell tell) {
  std::set<std::string> told;
  for (const auto& [key, order] : book) {
    if (order && told.insert(id_of(key, *order)).second) tell(order);
  }
}

}  // namespace quorvel::gateway
