#pragma once
// Shared by the result handlers: taking a record whichever poster made it,
// and the user context's current ids read under its lock.

#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include "net/user_context.h"
#include "quorvel/net/push_records.h"
#include "strategy/window_poster.h"
#include "zov/uikit/message_loop.h"

namespace quorvel::mainframe::results_detail {

template <typename T, typename Variant>
struct IsAlternative;
template <typename T, typename... Ts>
struct IsAlternative<T, std::variant<Ts...>> : std::bool_constant<(std::is_same_v<T, Ts> || ...)> {};

// The record of a posted message as T: posted directly, by the strategy
// engine, or by the message-push client. Null when lParam carries none or
// another type (the queue then frees it).
template <typename T>
std::unique_ptr<T> TakeRecord(zov::uikit::LPARAM lparam) {
  if (lparam == 0) return nullptr;
  if (auto direct = zov::uikit::TakePostedPayload<T>(lparam)) return direct;
  if (auto posted = zov::uikit::TakePostedPayload<quorvel::strategy::PostedPayload>(lparam)) {
    if (auto* typed = dynamic_cast<quorvel::strategy::Posted<T>*>(posted.get())) {
      return std::make_unique<T>(std::move(typed->value));
    }
    return nullptr;
  }
  if constexpr (IsAlternative<T, quorvel::net::PushRecord>::value) {
    if (auto pushed = zov::uikit::TakePostedPayload<quorvel::net::PushRecord>(lparam)) {
      if (auto* value = std::get_if<T>(pushed.get())) return std::make_unique<T>(std::move(*value));
    }
  }
  return nullptr;
}

struct CurrentIds {
  int32_t user = 0;
  int32_t strategy = 0;
  int32_t backtest = 0;
  int32_t paper = 0;
  int32_t live = 0;
  int32_t stock_selection = 0;
  int32_t research = 0;
};

inline CurrentIds ReadCurrentIds() {
  auto context = T_UserContext::Instance();
  std::lock_guard lock(context->mutex);
  return {context->user_id,
          context->current_strategy_id,
          context->current_backtest_id,
          context->current_papertrading_id,
          context->current_livetrading_id,
          context->current_stockselection_id,
          context->current_research_id};
}

inline constexpr int kTopPageStrategy = 6;
inline constexpr int kTopPageStockSelection = 7;
inline constexpr int kPageResearch = 0;
inline constexpr int kPageBacktest = 1;
inline constexpr int kPagePaper = 2;
inline constexpr int kPageLive = 3;

}  // namespace quorvel::mainframe::results_detail
