#pragma once
// The order push a gateway sends the strategy router for one strategy order,
// the same for every revision of the order-channel schema (each gateway links
// one revision, so this is written once over the revision's message type).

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

}  // namespace quorvel::gateway
