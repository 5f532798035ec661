#pragma once
// Manual orders of the live and paper pages, forwarded to the strategy
// order client the running terminal core published. Each call reads the
// client once (a local backtest may swap it meanwhile) and blocks on the
// trading centre. The reply goes back so a page can show a refusal; with no
// client published nothing is sent and the reply's code is -1.

#include <cstdint>
#include <string>
#include <vector>

#include "net/trade_client.h"

namespace quorvel::strategy {

quorvel::net::TradeReply SubmitBuyOpenOrder(int32_t strategy_id, std::string symbol, double price,
                                            int32_t quantity, std::string order_type);
quorvel::net::TradeReply SubmitSellOpenOrder(int32_t strategy_id, std::string symbol, double price,
                                             int32_t quantity, std::string order_type);
// `open_order_id` names the lot to close; 0 closes without naming one.
quorvel::net::TradeReply SubmitBuyCloseOrder(int32_t strategy_id, std::string symbol, double price,
                                             int32_t quantity, std::string order_type, int32_t open_order_id);
quorvel::net::TradeReply SubmitSellCloseOrder(int32_t strategy_id, std::string symbol, double price,
                                              int32_t quantity, std::string order_type,
                                              int32_t open_order_id);
quorvel::net::TradeReply SubmitCancelOrder(int32_t strategy_id, int32_t order_id, std::string symbol);
// Both sides with buy/sell code 0; empty without a client.
std::vector<OpenHoldInfo> QueryStrategyOpenHolds(int32_t strategy_id, std::string symbol, int32_t buysell);

}  // namespace quorvel::strategy
