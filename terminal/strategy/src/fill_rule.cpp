#include "strategy/fill_rule.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>

#include "strategy/market_records.h"
#include "strategy/strategy_context.h"

namespace quorvel::strategy {

namespace {

// The shortest decimal that reads back as the tick's single-precision price:
// the price as the screen shows it and as a trader types it.
double ShownPrice(float price) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof(text), price);
  double shown = price;
  std::from_chars(text, written.ptr, shown);
  return shown;
}

}  // namespace

FillJudgement JudgeFill(const DayLastTrades* trades, const std::string& symbol, double price, bool buy,
                        const ClosedMarkets* closed) {
  FillJudgement judgement;
  if (trades == nullptr) return judgement;
  if (closed != nullptr && closed->count(symbol) != 0) {
    judgement.verdict = FillVerdict::kClosed;
    return judgement;
  }
  const auto found = trades->find(symbol);
  if (found == trades->end() || found->second == nullptr || found->second->timestamp <= 0 ||
      !(found->second->price > 0))
    return judgement;
  judgement.last = found->second->price;
  // The ledger books and marks the tick's price as it widens to a double; a
  // typed price at the shown decimal is the same price, compared exactly.
  const double booked = judgement.last;
  const double shown = ShownPrice(judgement.last);
  const bool reached = price <= kMarketOrderPrice ||
                       (buy ? price >= std::min(booked, shown) : price <= std::max(booked, shown));
  judgement.verdict = reached ? FillVerdict::kFill : FillVerdict::kNotReached;
  if (reached) judgement.price = booked;
  return judgement;
}

bool JudgeOrderPrice(const char* function, const std::string& symbol, double& price, bool buy) {
  const StrategyContext& context = StrategyContext::Instance();
  const FillJudgement judgement =
      JudgeFill(context.LastTrades(), symbol, price, buy, context.ClosedMarkets());
  switch (judgement.verdict) {
    case FillVerdict::kFill:
      price = judgement.price;
      return true;
    case FillVerdict::kClosed:
      spdlog::warn("{}: {} 已收盘，没有可成交的市场，已拒绝", function, symbol);
      return false;
    case FillVerdict::kNoMarket:
      spdlog::warn("{}: {} 本交易日尚无成交，没有可成交的市场，已拒绝", function, symbol);
      return false;
    case FillVerdict::kNotReached:
      if (buy) {
        spdlog::warn("{}: {} 买价{}低于现价{}，市场未到此价，已拒绝", function, symbol, price,
                     judgement.last);
      } else {
        spdlog::warn("{}: {} 卖价{}高于现价{}，市场未到此价，已拒绝", function, symbol, price,
                     judgement.last);
      }
      return false;
  }
  return false;
}

}  // namespace quorvel::strategy
