#pragma once
// How the engine hands records to the main window: a message number and an
// owned payload. The window kit's poster implements this in the product; a
// recording sink does in tests.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "strategy/chart_bar_record.h"

namespace quorvel::strategy {

inline constexpr uint32_t kWmUser = 0x400;
inline constexpr uint32_t kMsgTick = kWmUser + 101;              // T_TickData
inline constexpr uint32_t kMsgUniverse = kWmUser + 103;          // SymbolDataList
inline constexpr uint32_t kMsgOrder = kWmUser + 104;             // Py_StrategyOrder
inline constexpr uint32_t kMsgHoldRow = kWmUser + 105;           // Position
inline constexpr uint32_t kMsgOpenClosePair = kWmUser + 106;     // StrategyOpenCloseOrder
inline constexpr uint32_t kMsgPortfolioSummary = kWmUser + 107;  // PortfolioSummary
inline constexpr uint32_t kMsgStrategyLoaded = kWmUser + 108;    // no payload (null)
inline constexpr uint32_t kMsgZndpStocks = kWmUser + 109;        // ZndpStockList
inline constexpr uint32_t kMsgKLineReply = kWmUser + 110;        // T_UpdateKLineDataRsp
inline constexpr uint32_t kMsgStrategyLog = kWmUser + 111;       // T_UpdateStrategyLog
inline constexpr uint32_t kMsgBacktestFinished = kWmUser + 136;  // BacktestFinished
inline constexpr uint32_t kMsgBacktestChart = kWmUser + 137;     // BacktestChartOpen
inline constexpr uint32_t kMsgBacktestBars = kWmUser + 138;      // BacktestChartBars

// A local backtest starts: open the chart of its first symbol.
struct BacktestChartOpen {
  int32_t strategy_id = 0;
  std::string symbol;
  bool live_tick_replay = true;
};

// A local backtest ended without live tick replay: its bars per period name.
struct BacktestChartBars {
  int32_t strategy_id = 0;
  std::string symbol;
  std::map<std::string, std::vector<ChartBarRecord>> bars;
};

// Base of every posted payload; the receiving handler owns it.
struct PostedPayload {
  virtual ~PostedPayload() = default;
};

template <typename T>
struct Posted final : PostedPayload {
  explicit Posted(T v) : value(std::move(v)) {}
  T value;
};

class IMainWindowPoster {
 public:
  virtual ~IMainWindowPoster() = default;
  // Thread-safe. Takes the payload in every case (it is freed when the window
  // does not take it); false when the post failed.
  virtual bool Post(uint32_t message, std::unique_ptr<PostedPayload> payload) = 0;
  // Whether posts of `message` are of any use to this window: the engine
  // skips making what it would drop (a console run shows no chart).
  virtual bool Takes(uint32_t message) const {
    (void)message;
    return true;
  }
};

// Whether there is a window and it takes `message`.
inline bool WindowTakes(const IMainWindowPoster* window, uint32_t message) {
  return window != nullptr && window->Takes(message);
}

// Posts a copy of `value`; nothing when there is no window.
template <typename T>
bool PostRecord(IMainWindowPoster* window, uint32_t message, T value) {
  if (window == nullptr) return false;
  return window->Post(message, std::make_unique<Posted<T>>(std::move(value)));
}

// The payload of a recorded post as T, or null when it holds something else.
template <typename T>
const T* PayloadAs(const PostedPayload* payload) {
  const auto* typed = dynamic_cast<const Posted<T>*>(payload);
  return typed == nullptr ? nullptr : &typed->value;
}

}  // namespace quorvel::strategy
