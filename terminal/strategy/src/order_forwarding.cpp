/*
 * Hands order, cancel and holdings requests to the client registered in the strategy context. Each
 * function fetches the client anew and keeps no pointer between calls. Without a client, order and
 * cancel calls answer with the same not-connected reply and the query with an empty list, so
 * callers need no null check of their own.
 */
#include "strategy/order_forwarding.h"

#include "strategy/strategy_context.h"

namespace quorvel::strategy {

using quorvel::net::TradeReply;

namespace {

// Fills in only the strategy number and the message; the other fields keep the defaults of
// TradeReply.
TradeReply NoClient(int32_t strategy_id) {
  TradeReply reply;
  reply.strategy_id = strategy_id;
  reply.message = "未连接交易中心";
  return reply;
}

}  // namespace

TradeReply SubmitBuyOpenOrder(int32_t strategy_id, std::string symbol, double price, int32_t quantity,
                              std::string order_type) {
  IStrategyReq* client = StrategyContext::Instance().OrderClient();
  if (client == nullptr) return NoClient(strategy_id);
  return client->BuyOpen(strategy_id, symbol, price, quantity, order_type);
}

TradeReply SubmitSellOpenOrder(int32_t strategy_id, std::string symbol, double price, int32_t quantity,
                               std::string order_type) {
  IStrategyReq* client = StrategyContext::Instance().OrderClient();
  if (client == nullptr) return NoClient(strategy_id);
  return client->SellOpen(strategy_id, symbol, price, quantity, order_type);
}

TradeReply SubmitBuyCloseOrder(int32_t strategy_id, std::string symbol, double price, int32_t quantity,
                               std::string order_type, int32_t open_order_id) {
  IStrategyReq* client = StrategyContext::Instance().OrderClient();
  if (client == nullptr) return NoClient(strategy_id);
  // The 0 is fixed here and callers cannot set it; SellClose is called the same way.
  return client->BuyClose(strategy_id, symbol, price, quantity, 0, order_type, open_order_id);
}

TradeReply SubmitSellCloseOrder(int32_t strategy_id, std::string symbol, double price, int32_t quantity,
                                std::string order_type, int32_t open_order_id) {
  IStrategyReq* client = StrategyContext::Instance().OrderClient();
  if (client == nullptr) return NoClient(strategy_id);
  return client->SellClose(strategy_id, symbol, price, quantity, 0, order_type, open_order_id);
}

TradeReply SubmitCancelOrder(int32_t strategy_id, int32_t order_id, std::string symbol) {
  IStrategyReq* client = StrategyContext::Instance().OrderClient();
  if (client == nullptr) return NoClient(strategy_id);
  // order_id names the order to cancel, so price and quantity are not needed.
  return client->CancelOrder(strategy_id, order_id, symbol);
}

std::vector<OpenHoldInfo> QueryStrategyOpenHolds(int32_t strategy_id, std::string symbol, int32_t buysell) {
  IStrategyReq* client = StrategyContext::Instance().OrderClient();
  // An empty result therefore does not tell a missing client from an account without open
  // holdings.
  if (client == nullptr) return {};
  return client->QueryOpenHolds(strategy_id, symbol, buysell);
}

}  // namespace quorvel::strategy
