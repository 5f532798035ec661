// place_strategy_order, cancel_strategy_order, set_order_window.
#include <fmt/format.h>

#include "agent/core/agent_hooks.h"
#include "agent/core/tool_inputs.h"
#include "agent/tools/host_tools.h"
#include "net/trade_client.h"
#include "strategy/strategy_context.h"
#include "tool_support.h"

namespace quorvel::agent {

using quorvel::net::kRunLiveTrading;
using quorvel::net::kRunPaperTrading;
using quorvel::net::StrategyInfoPtr;
using quorvel::net::TradeReply;

namespace {

using detail::Answer;

// Largest quantity accepted for one order, itself included. The refusal text in
// HandleToolPlaceStrategyOrder spells the number out, so the two have to change together.
constexpr int32_t kMaxOrderQty = 1000000;

// The bound strategy an order or cancel may act on; empty with the refusal.
// Only the binding names it (never the call's input), and its run type must
// be the panel's, so a paper trader never sends a live order.
std::string BoundStrategyProblem(const TraderBinding& b, int32_t strategy_id) {
  if (b.strategy_id < 1 || strategy_id != b.strategy_id) return "没有绑定策略";
  const StrategyInfoPtr info = detail::FindStrategy(b.strategy_id);
  if (!info) return fmt::format("绑定的策略 {} 不存在", b.strategy_id);
  // Any panel value other than "live" is treated as paper, so an unexpected value can only lead to
  // a paper strategy, and a live one is then refused.
  const bool live = b.panel == "live";
  if (info->run_type != (live ? kRunLiveTrading : kRunPaperTrading)) {
    return fmt::format("绑定的策略 {} 不是{}交易策略，不能下单", b.strategy_id, live ? "实盘" : "模拟");
  }
  return {};
}

// Prefers the trade center's own message and falls back to the numeric code, so a refusal always
// carries some detail.
std::string RefusedText(const TradeReply& reply) {
  return reply.message.empty() ? fmt::format("交易中心拒绝了请求（代码 {}）", reply.code)
                               : fmt::format("交易中心拒绝了请求：{}", reply.message);
}

}  // namespace

// Nothing is sent until five gates have passed in turn: authorisation, an order channel, the bound
// strategy, the input ranges and a known action. The run type check in BoundStrategyProblem has to
// come before the client calls, because they receive only the strategy id and no paper or live
// flag.
HostToolResult HandleToolPlaceStrategyOrder(HostToolContext& context, const PendingHostToolCall& call,
                                            int32_t strategy_id) {
  const TraderBinding& b = context.binding;
  if (!b.bound || !b.auto_trade_authorised) {
    return Answer(call, false, "未授权自动交易。请用户在交易员面板点击「授权自动交易」后再下单。");
  }
  IStrategyReq* client = strategy::StrategyContext::Instance().OrderClient();
  if (!client) return Answer(call, false, "交易通道未连接");
  if (std::string problem = BoundStrategyProblem(b, strategy_id); !problem.empty())
    return Answer(call, false, std::move(problem));
  const std::string action = ReadTextInput(call.input, "action");
  const std::string symbol = ReadTextInput(call.input, "symbol");
  const double price = ReadDoubleInput(call.input, "price", 0);
  const int32_t qty = ReadIntInput(call.input, "qty", 0);
  const std::string order_type = ReadOrderTypeInput(call.input);
  const int32_t close_order_id = ReadIntInput(call.input, "close_order_id", 0);
  // Quantities from 1 to 1000000 pass. The negated price test also refuses NaN, which a plain
  // price <= 0 would let through.
  if (symbol.empty() || qty < 1 || qty > kMaxOrderQty || !(price > 0)) {
    return Answer(call, false, "需要 symbol、price>0，且 0<qty<=1000000");
  }
  TradeReply reply;
  // Action words are compared exactly, and an unknown one returns before any client call is made.
  // Only the two closing actions pass on close_order_id, which is 0 when the input does not give
  // it; for an opening action it is ignored.
  if (action == "buy_open") {
    reply = client->BuyOpen(strategy_id, symbol, price, qty, order_type);
  } else if (action == "sell_open") {
    reply = client->SellOpen(strategy_id, symbol, price, qty, order_type);
  } else if (action == "sell_close") {
    reply = client->SellClose(strategy_id, symbol, price, qty, 0, order_type, close_order_id);
  } else if (action == "buy_close") {
    reply = client->BuyClose(strategy_id, symbol, price, qty, 0, order_type, close_order_id);
  } else {
    return Answer(call, false, "action 只能是 buy_open、sell_open、sell_close、buy_close");
  }
  // A refused order must not read as placed.
  if (!reply.ok()) return Answer(call, false, RefusedText(reply));
  // An accepted reply means the order was submitted, not filled, which is why the text sends the
  // agent to get_strategy_orders. It also states whether the order was live or paper.
  const bool live = b.panel == "live";
  return Answer(
      call, true,
      fmt::format(
          "已向策略 {} 提交 {} {} {} 价格 {:.4f} 数量 {}（{}）。请再用 get_strategy_orders 确认委托状态。{}",
          strategy_id, action, symbol, live ? "实盘" : "模拟", price, qty, order_type,
          live ? "这是实盘单。" : "这是模拟单。"));
}

// Cancelling needs the same authorisation and passes the same binding check as placing an order,
// so a trader can act only through its own strategy. Both the order id and the symbol are
// required, because CancelOrder is given both.
HostToolResult HandleToolCancelStrategyOrder(HostToolContext& context, const PendingHostToolCall& call,
                                             int32_t strategy_id) {
  const TraderBinding& b = context.binding;
  if (!b.bound || !b.auto_trade_authorised) return Answer(call, false, "未授权自动交易，不能撤单。");
  IStrategyReq* client = strategy::StrategyContext::Instance().OrderClient();
  if (!client) return Answer(call, false, "交易通道未连接");
  if (std::string problem = BoundStrategyProblem(b, strategy_id); !problem.empty())
    return Answer(call, false, std::move(problem));
  const int32_t order_id = ReadIntInput(call.input, "order_id", 0);
  const std::string symbol = ReadTextInput(call.input, "symbol");
  if (order_id <= 0 || symbol.empty()) return Answer(call, false, "需要 order_id 和 symbol");
  const TradeReply reply = client->CancelOrder(strategy_id, order_id, symbol);
  // Success here means that the cancel request was accepted; the order may still have to be looked
  // up to learn its final state.
  if (!reply.ok()) return Answer(call, false, RefusedText(reply));
  return Answer(
      call, true,
      fmt::format("已提交撤销策略 {} 的委托 {}（{}）。请再查委托确认。", strategy_id, order_id, symbol));
}

// Fills in the order form through a hook of the main window and submits nothing. For that reason
// it asks only for a bound trader, not for auto-trade authorisation, and needs no order client.
HostToolResult HandleToolSetOrderWindow(HostToolContext& context, const PendingHostToolCall& call) {
  const TraderBinding& b = context.binding;
  if (!b.bound) return Answer(call, false, "只有智能体交易员可以修改策略下单窗口");
  const std::string symbol = ReadTextInput(call.input, "symbol");
  const double price = ReadDoubleInput(call.input, "price", 0);
  const int32_t qty = ReadIntInput(call.input, "qty", 0);
  const std::string side = ReadTextInput(call.input, "side", "buy");
  const std::string openclose = ReadTextInput(call.input, "openclose", "open");
  if (symbol.empty() || !(price > 0) || qty <= 0) return Answer(call, false, "需要 symbol、price>0、qty>0");
  auto filler = agent_hooks::OrderWindow();
  if (!filler) return Answer(call, false, "主窗口还不能填写下单窗口");
  // Reads the panel the same way as BoundStrategyProblem: everything but "live" is paper.
  const bool paper = b.panel != "live";
  // The hook reports false when it found no matching controls. side and openclose are handed over
  // as given, with "buy" and "open" standing in when they are absent.
  if (!filler(paper, symbol, price, qty, side, openclose))
    return Answer(call, false, "没有找到对应版面的下单控件");
  return Answer(call, true,
                fmt::format("已把{}下单窗口改为 {} {} {} 价格 {:.4f} 数量 {}。这只更新界面，没有提交订单。",
                            paper ? "模拟" : "实盘", symbol, side, openclose, price, qty));
}

}  // namespace quorvel::agent
