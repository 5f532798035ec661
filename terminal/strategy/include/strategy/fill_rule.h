#pragma once
// How a backtest order meets the market. An order is judged as it is placed,
// against the symbol's last trade of the trading day so far (a stand-in for
// the touch), with nothing from later: a buy at or above that price, or a
// sell at or below it, fills at once and in full at the last price; any other
// price is refused, and so is every order before the symbol's first trade of
// its trading day. A price at or below `kMarketOrderPrice` asks for the last
// price. Every script order function goes through `JudgeOrderPrice`.
#include <map>
#include <set>
#include <string>

struct T_TickData;

namespace quorvel::strategy {

// Each symbol's last trade of the trading day so far, as the replay keeps it;
// an entry whose tick has time 0 has not traded yet.
using DayLastTrades = std::map<std::string, const T_TickData*>;

// Symbols whose last session of the trading day has ended: no market until
// the next trading day.
using ClosedMarkets = std::set<std::string>;

// A price at or below this asks for the market's last price.
inline constexpr double kMarketOrderPrice = 1e-6;

// What the rule makes of one order.
enum class FillVerdict { kFill, kNotReached, kNoMarket, kClosed };

struct FillJudgement {
  FillVerdict verdict = FillVerdict::kNoMarket;
  double price = 0;  // kFill: the price it fills at
  float last = 0;    // the last trade as the tick gave it; 0 without a market
};

// The rule alone: `trades` null or without a trade of `symbol` is no market;
// a symbol in `closed` has closed for the day.
FillJudgement JudgeFill(const DayLastTrades* trades, const std::string& symbol, double price, bool buy,
                        const ClosedMarkets* closed = nullptr);

// The rule over the running replay's trades (`StrategyContext::LastTrades`):
// true with `price` set to the fill price, or false after one warning line
// that starts with `function` and names both prices.
bool JudgeOrderPrice(const char* function, const std::string& symbol, double& price, bool buy);

}  // namespace quorvel::strategy
