#pragma once
// Records the chart computes from its bars and the records it is handed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::chart {

// A finished or open position drawn over the bars; the strategy pages fill it.
struct ChartTradeRecord {
  std::string symbol;
  char side = 'B';       // 'B': opened by buying
  int64_t openTime = 0;  // epoch seconds
  int64_t closeTime = 0;
  double openPrice = 0;  // NaN or infinite when not set
  double closePrice = 0;
};
using ChartTradeRecordPtr = std::shared_ptr<const ChartTradeRecord>;

struct OrderPriceLine {
  double price = 0;
  int lots = 0;
  int multiplier = 0;
};

struct RsiDivergence {
  int fromBar = 0;
  int toBar = 0;
  bool bearish = false;  // top divergence
};

// --- chan-theory structure ---------------------------------------------------
struct ChanMergedBar {
  int firstBar = 0;
  int lastBar = 0;
  double high = 0;
  double low = 0;
  int direction = 0;  // 1 up, -1 down, 0 not set
};

struct ChanFractal {
  int kind = 0;  // 1 top, 2 bottom
  int mergedIndex = 0;
  int barIndex = 0;
  double high = 0;
  double low = 0;
  double price = 0;

  bool operator==(const ChanFractal&) const = default;
};

struct ChanStroke {
  ChanFractal start;
  ChanFractal end;

  bool operator==(const ChanStroke&) const = default;
};

struct ChanPivot {
  int firstStroke = 0;
  int lastStroke = 0;
  int startBar = 0;
  int endBar = 0;
  double upper = 0;
  double lower = 0;

  bool operator==(const ChanPivot&) const = default;
};

struct ChanTrendSegment {
  int startBar = 0;
  int endBar = 0;
  double startValue = 0;
  bool rising = false;

  bool operator==(const ChanTrendSegment&) const = default;
};

struct ChanSignal {
  int kind = 0;  // 0, 2 buy-low; 1, 3 sell-high
  int barIndex = 0;
  double price = 0;

  bool operator==(const ChanSignal&) const = default;
};

struct FibExtreme {
  int barIndex = 0;
  int period = 0;
  bool isHigh = false;
  double price = 0;

  bool operator==(const FibExtreme&) const = default;
};

// --- swings, channels, box, patterns -----------------------------------------
struct ChartSwingPoint {
  int barIndex = 0;
  double price = 0;
  bool isHigh = false;

  bool operator==(const ChartSwingPoint&) const = default;
};

struct ChannelBreakout {
  int barIndex = 0;
  int side = 0;  // 0 close above, 1 close below
  double distance = 0;

  bool operator==(const ChannelBreakout&) const = default;
};

struct ChartTrendChannel {
  bool found = false;
  int startBar = 0;
  int endBar = 0;
  double slope = 0;
  double intercept = 0;
  double upperOffset = 0;
  double lowerOffset = 0;
  int direction = 0;  // 0 flat, 1 rising, 2 falling
  double rSquared = 0;
  double residualStd = 0;
  std::vector<ChannelBreakout> breakouts;

  bool operator==(const ChartTrendChannel&) const = default;
};

struct ChartOscBox {
  bool found = false;
  int startBar = 0;
  int endBar = 0;
  double upper = 0;
  double lower = 0;
  double mid = 0;
  int upperTouches = 0;
  int lowerTouches = 0;
  double score = 0;
  int breakoutDirection = 0;  // 0 none, 1 up, 2 down
  int breakoutBar = -1;
  std::vector<int> upperTouchBars;
  std::vector<int> lowerTouchBars;

  bool operator==(const ChartOscBox&) const = default;
};

struct PatternPoint {
  int bar = 0;
  double price = 0;

  bool operator==(const PatternPoint&) const = default;
};

struct Rule123Pattern {
  int kind = 0;  // 0 top reversal, 1 bottom reversal
  PatternPoint trendStart, trendEnd, trendBreak, point3, point1, point2, signal;

  bool operator==(const Rule123Pattern&) const = default;
};

struct Rule2BPattern {
  int kind = 0;  // 0 top, 1 bottom
  int firstBar = 0;
  double firstPrice = 0;
  int secondBar = 0;
  double secondPrice = 0;
  int signalBar = 0;
  double signalClose = 0;

  bool operator==(const Rule2BPattern&) const = default;
};

}  // namespace quorvel::chart
