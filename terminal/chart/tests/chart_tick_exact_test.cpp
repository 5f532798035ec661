// After every tick into the last bar, each series and structure a chart steps
// from its carried state must equal, to the bit, what a full run over the same
// bars gives: overlays and panes by table, ticks inside and outside the last
// bar's range, repeated prices, and ticks that open bars.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "chart/kline_charts.h"
#include "chart_test_support.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/ui_host.h"

namespace quorvel::chart {
namespace {

using Lines = std::vector<std::string>;

uint64_t Bits(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

void AddSeries(Lines& out, const char* name, const std::vector<double>& values) {
  std::string line = fmt::format("{} n={}", name, values.size());
  for (double v : values) line += fmt::format(" {:x}", Bits(v));
  out.push_back(std::move(line));
}

std::string Box(const ChartOscBox& b) {
  return fmt::format("box {} {} {} {} {} {} {} {} {} {} {} {} {}", b.found, b.startBar, b.endBar, b.upper,
                     b.lower, b.mid, b.upperTouches, b.lowerTouches, b.score, b.breakoutDirection,
                     b.breakoutBar, fmt::join(b.upperTouchBars, ","), fmt::join(b.lowerTouchBars, ","));
}

std::string Channel(const ChartTrendChannel& c) {
  std::string line =
      fmt::format("channel {} {} {} {} {} {} {} {} {} {}", c.found, c.startBar, c.endBar, c.slope,
                  c.intercept, c.upperOffset, c.lowerOffset, c.direction, c.rSquared, c.residualStd);
  for (const auto& b : c.breakouts) line += fmt::format(" [{} {} {}]", b.barIndex, b.side, b.distance);
  return line;
}

// Every computed result of a chart, doubles as their bits.
Lines Results(const CKLineCharts& c) {
  Lines out;
  for (const auto& line : c.m_maSeries) AddSeries(out, "ma", line);
  for (const auto* s : {&c.m_emaSeries5, &c.m_emaSeries6, &c.m_bollMid, &c.m_bollUpper, &c.m_bollLower,
                        &c.m_sarSeries, &c.m_rsiSeries, &c.m_atrAvgSeries, &c.m_trueRangeSeries,
                        &c.m_chanHigh34, &c.m_chanLow34, &c.m_chanHigh55, &c.m_chanLow55, &c.m_volumeMa,
                        &c.m_obvSeries, &c.m_cciSeries, &c.m_adxSeries, &c.m_wrSeries}) {
    AddSeries(out, "series", *s);
  }
  for (const auto* group : {&c.m_gmmaSeries}) {
    for (const auto& line : *group) AddSeries(out, "gmma", line);
  }
  for (const auto& line : c.m_turtleSeries) AddSeries(out, "turtle", line);
  for (const auto& line : c.m_macdSeries) AddSeries(out, "macd", line);
  for (const auto& line : c.m_kdjSeries) AddSeries(out, "kdj", line);
  for (const auto& line : c.m_hmmProbSeries) AddSeries(out, "hmm", line);
  out.push_back(fmt::format("hmm regimes {}", fmt::join(c.m_hmmRegimes, ",")));
  out.push_back(fmt::format("scales {} {} {} {} {} {} {} {} {} {}", c.m_macdMax, c.m_macdMin, c.m_kdjMax,
                            c.m_kdjMin, c.m_rsiMax, c.m_rsiMin, c.m_atrMax, c.m_atrMin, c.m_hmmMax,
                            c.m_hmmMin));
  out.push_back(
      fmt::format("more scales {} {} {} {}", c.m_volumeMax, c.m_tradeCountMax, c.m_obvMax, c.m_cciMax));
  for (const auto& d : c.m_rsiDivergences)
    out.push_back(fmt::format("div {} {} {}", d.fromBar, d.toBar, d.bearish));
  for (const auto& m : c.m_chanMergedBars) {
    out.push_back(fmt::format("merged {} {} {} {} {}", m.firstBar, m.lastBar, m.high, m.low, m.direction));
  }
  for (const auto& f : c.m_chanFractals) {
    out.push_back(
        fmt::format("fractal {} {} {} {} {} {}", f.kind, f.mergedIndex, f.barIndex, f.high, f.low, f.price));
  }
  for (const auto& s : c.m_chanStrokes) {
    out.push_back(
        fmt::format("stroke {} {} {} {}", s.start.barIndex, s.start.price, s.end.barIndex, s.end.price));
  }
  for (const auto& p : c.m_chanPivots) {
    out.push_back(fmt::format("pivot {} {} {} {} {} {}", p.firstStroke, p.lastStroke, p.startBar, p.endBar,
                              p.upper, p.lower));
  }
  for (const auto& t : c.m_chanTrendSegments) {
    out.push_back(fmt::format("trend {} {} {} {}", t.startBar, t.endBar, t.startValue, t.rising));
  }
  for (const auto& s : c.m_chanSignals)
    out.push_back(fmt::format("signal {} {} {}", s.kind, s.barIndex, s.price));
  for (const auto& f : c.m_fibExtremes) {
    out.push_back(fmt::format("fib {} {} {} {}", f.barIndex, f.period, f.isHigh, f.price));
  }
  for (const auto* list : {&c.m_waveSwingPoints, &c.m_waveSwingPoints55}) {
    for (const auto& p : *list) out.push_back(fmt::format("swing {} {} {}", p.barIndex, p.price, p.isHigh));
  }
  out.push_back(Channel(c.m_upTrendChannel));
  out.push_back(Channel(c.m_downTrendChannel));
  out.push_back(Box(c.m_oscBox));
  for (const auto& p : c.m_rule123Patterns) {
    std::string line = fmt::format("r123 {}", p.kind);
    for (const PatternPoint* at :
         {&p.trendStart, &p.trendEnd, &p.trendBreak, &p.point3, &p.point1, &p.point2, &p.signal}) {
      line += fmt::format(" {}@{:x}", at->bar, Bits(at->price));
    }
    out.push_back(std::move(line));
  }
  for (const auto& p : c.m_rule2BPatterns) {
    out.push_back(fmt::format("r2b {} {}@{:x} {}@{:x} {}@{:x}", p.kind, p.firstBar, Bits(p.firstPrice),
                              p.secondBar, Bits(p.secondPrice), p.signalBar, Bits(p.signalClose)));
  }
  return out;
}

// The kit host whose clock paces tick repaints, for one test.
struct ScopedHost {
  zov::ManualClock clock;
  zov::uikit::HeadlessHost host{clock};
  ScopedHost() { zov::uikit::SetCurrentHost(&host); }
  ~ScopedHost() { zov::uikit::SetCurrentHost(nullptr); }
};

// The rule pattern lines of Results.
Lines RuleLines(const CKLineCharts& c) {
  Lines out;
  for (auto& line : Results(c)) {
    if (line.starts_with("r123 ") || line.starts_with("r2b ")) out.push_back(std::move(line));
  }
  return out;
}

template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

struct Selection {
  const char* name;
  uint32_t main;
  uint32_t sub;
  int period_index;
  double narrow = 1;    // bars pressed towards 100 by this factor: ticks then move the true range a lot
  bool zigzag = false;  // legs of eight bars on a slow wave instead of the random walk
};

// Swing points every eight bars on a slow wave whose highs and lows creep a
// little past the ones before, so 2B and 1-2-3 patterns form all along. The
// last swing high sits five bars from the end and the bars after it hold just
// above the high before it: the 2B signal of that pair waits on the last close.
std::vector<KLineBar> ZigzagBars(int count) {
  auto bars = testing::WalkBars(count);
  const int peak = count - 6;
  double close = 100;
  for (int idx = 0; idx < count; ++idx) {
    const int phase = ((idx - peak + 8) % 16 + 16) % 16;
    const double leg = phase < 8 ? phase : 16 - phase;
    const double open = close;
    close = 100 + 4 * std::sin((idx - peak) / 30.0) + 0.5 * leg + 0.05 * (idx % 3);
    KLineBar& bar = bars[idx];
    bar.open = open;
    bar.close = close;
    bar.high = std::max(open, close) + 0.1 + 0.02 * (idx % 5);
    bar.low = std::min(open, close) - 0.1 - 0.02 * (idx % 7);
  }
  double high_before = 0;
  for (int idx = peak - 19; idx <= peak - 13; ++idx) high_before = std::max(high_before, bars[idx].high);
  for (int idx = peak + 1; idx < count; ++idx) {
    KLineBar& bar = bars[idx];
    bar.open = bar.close = high_before + 0.05;
    bar.high = bar.close + 0.1;
    bar.low = bar.close - 0.1;
  }
  return bars;
}

constexpr uint32_t kHeavyMain = kOverlayEma | kOverlayBoll | kOverlaySar | kOverlayGmma | kOverlayChan |
                                kOverlayWave | kOverlayTrendChannel | kOverlayOscBox;
constexpr uint32_t kOtherMain = kOverlayMa | kOverlaySar | kOverlayTurtle | kOverlayRule123 | kOverlayChan;
constexpr uint32_t kEveryMain = kHeavyMain | kOverlayMa | kOverlayTurtle | kOverlayRule123;
constexpr uint32_t kHeavySub = kSubMacd | kSubKdj | kSubRsi | kSubAtr | kSubHmm;

const Selection kSelections[] = {
    {"heavy", kHeavyMain, kHeavySub, 0},
    {"every overlay", kEveryMain, kHeavySub, 0},
    {"turtle channels alone", kOverlayTurtle, 0, 0},
    {"rule patterns alone", kOverlayRule123, 0, 0, 1, true},
    {"every overlay on swings", kEveryMain, kHeavySub, 0, 1, true},
    {"ma overlay alone", kOverlayMa, 0, 0},
    {"every overlay on a narrow range", kEveryMain, kSubKdj | kSubRsi, 0, 0.04},
    {"other overlays", kOtherMain, kSubVol | kSubObv | kSubCci | kSubAdx | kSubDelta, 1},
    {"ema on the simple-average period", kOverlayEma | kOverlayOscBox, kSubWr | kSubSkdj | kSubTcnt, 9},
    {"ma2 and panes", kOverlayMa2 | kOverlayBoll, kSubMacd | kSubRsi | kSubKdj | kSubAtr, 3},
    {"simple averages of the period", kOverlayBoll, kSubVol | kSubMacd | kSubTcnt, 9},
    {"structures on a narrow range", kOverlayOscBox | kOverlayChan | kOverlayWave | kOverlayTrendChannel,
     kSubKdj | kSubRsi, 0, 0.04},
};

class TickExactTest : public ::testing::TestWithParam<Selection> {};

// Every tick still steps the chart under the address sanitizer, where the
// full run beside each tick costs minutes: there one tick in four is compared.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kCompareEvery = 4;
#else
constexpr int kCompareEvery = 1;
#endif

TEST_P(TickExactTest, EveryTickMatchesAFullRun) {
  const Selection& sel = GetParam();
  ScopedHost host;
  CKLineCharts chart;
  chart.SetPeriod(sel.period_index);
  chart.m_mainOverlays = sel.main;
  chart.ToggleSubIndicator(sel.sub);
  chart.m_subParams.hmmWindow = 60;
  auto bars = sel.zigzag ? ZigzagBars(260) : testing::WalkBars(260);
  for (auto& bar : bars) {
    for (double* v : {&bar.open, &bar.high, &bar.low, &bar.close}) *v = 100 + (*v - 100) * sel.narrow;
  }
  chart.UpdateKLineData("a", bars);
  CKLineCharts fresh;
  fresh.SetPeriod(sel.period_index);
  fresh.m_mainOverlays = sel.main;
  fresh.ToggleSubIndicator(sel.sub);
  fresh.m_subParams = chart.m_subParams;

  const int64_t last_time = bars.back().time;
  int64_t cum = 1000;
  double price = bars.back().close;
  uint64_t state = 11;
  int checked = 0;
  // The rule patterns must move with ticks into one bar, or the walk shows nothing of them.
  Lines last_rules;
  size_t last_count = 0, most_patterns = 0;
  int rule_moves = 0;
  for (int tick = 0; tick < 240; ++tick) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const int pick = static_cast<int>((state >> 33) % 10);
    const KLineBar& last = chart.m_bars.back();
    if (pick < 3) {
      price = last.close;  // the same price again
    } else if (pick < 5) {
      price = pick == 3 ? last.high : last.low;  // equal to an end of the range
    } else if (pick < 7) {
      price = last.low + (last.high - last.low) * static_cast<double>((state >> 40) % 100) / 100.0;
    } else {
      // A new high or low of the bar, by up to 2.4: highs lead in the first bar, lows in the next.
      const double reach = 0.3 * static_cast<double>(1 + (state >> 50) % 8);
      const bool up = pick == 7 || (pick == 8 && tick < 118);
      price = up ? last.high + reach : std::max(1.0, last.low - reach);
    }
    cum += 1 + static_cast<int64_t>((state >> 45) % 5);
    const int64_t time = last_time - 59 + tick / 2;  // 120 s: the last bar and two new ones
    chart.UpdateRealtimeTick(time, price, cum, cum / 2, cum - cum / 2, price - 0.1, price + 0.1);
    Lines rules = RuleLines(chart);
    if (chart.m_bars.size() == last_count && rules != last_rules) ++rule_moves;
    most_patterns = std::max(most_patterns, rules.size());
    last_rules = std::move(rules);
    last_count = chart.m_bars.size();
    if (tick % kCompareEvery != kCompareEvery - 1) continue;

    fresh.m_visibleBars = chart.m_visibleBars;
    fresh.UpdateKLineData("fresh", chart.m_bars);
    fresh.m_firstVisible = chart.m_firstVisible;
    fresh.m_lastVisible = chart.m_lastVisible;
    fresh.RecalcIndicators();
    // The tick's own layout sets the pane scales from the visible bars: so does the full run's.
    fresh.RecalcLayout();
    ASSERT_EQ(fresh.m_firstVisible, chart.m_firstVisible) << "tick " << tick;
    ASSERT_EQ(fresh.m_lastVisible, chart.m_lastVisible) << "tick " << tick;
    const Lines got = Results(chart);
    const Lines want = Results(fresh);
    ASSERT_EQ(got.size(), want.size()) << "tick " << tick;
    for (size_t idx = 0; idx < want.size(); ++idx) {
      ASSERT_EQ(got[idx], want[idx]) << "tick " << tick << " price " << price;
    }
    ++checked;
  }
  if (sel.zigzag) {
    EXPECT_GT(most_patterns, 0u);
    EXPECT_GT(rule_moves, 0);
  }
  EXPECT_EQ(chart.m_bars.size(), bars.size() + 2);
  EXPECT_EQ(checked, 240 / kCompareEvery);
}

INSTANTIATE_TEST_SUITE_P(Selections, TickExactTest, ::testing::ValuesIn(kSelections), CaseName<Selection>);

// Short jagged walks put swing points, and the patterns read from them, at
// every distance from the last bar: the patterns after each tick must be those
// of a full run.
TEST(TickExactRules, PatternsOnShortJaggedWalksMatchAFullRun) {
  ScopedHost host;
  uint64_t state = 7;
  auto next = [&](int range) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % static_cast<uint64_t>(range));
  };
  int moved = 0;
  for (int walk = 0; walk < 300; ++walk) {
    const int count = 30 + next(50);
    std::vector<KLineBar> bars;
    double close = 100;
    for (int idx = 0; idx < count; ++idx) {
      const double open = close;
      close = std::max(50.0, close + (next(41) - 20) * 0.1 + 1.5 * std::sin(idx / 3.0 + walk));
      bars.push_back(testing::MakeBar(1'735'722'060 + idx * 60, open, std::max(open, close) + next(10) * 0.1,
                                      std::min(open, close) - next(10) * 0.1, close));
    }
    CKLineCharts chart;
    chart.m_mainOverlays = kOverlayRule123;
    chart.UpdateKLineData("a", bars);
    CKLineCharts fresh;
    fresh.m_mainOverlays = kOverlayRule123;
    Lines before = RuleLines(chart);
    int64_t cum = 1000;
    for (int tick = 0; tick < 12; ++tick) {
      const KLineBar& last = chart.m_bars.back();
      const double price =
          next(4) == 0 ? last.close : last.low - 2 + (last.high - last.low + 4) * next(101) / 100.0;
      cum += 1;
      chart.UpdateRealtimeTick(bars.back().time - 30, price, cum, 0, 0, price - 0.1, price + 0.1);
      ASSERT_EQ(chart.m_bars.size(), bars.size());
      fresh.UpdateKLineData("fresh", chart.m_bars);
      const Lines got = RuleLines(chart);
      ASSERT_EQ(got, RuleLines(fresh)) << "walk " << walk << " tick " << tick;
      if (got != before) ++moved;
      before = got;
    }
  }
  EXPECT_GT(moved, 20);
}

// Swing structures built right at the edge of what the last bar reaches.
struct RuleEdge {
  const char* name;
  // (first and last bar from the end, high, low, close) over flat bars at 100.
  std::vector<std::array<double, 5>> marks;
  std::vector<double> ticks;
  int count = 40;
  int signal_at_load = -1;  // a 1-2-3 signal the load must find there
};

// A 1-2-3 top whose signal scan ends at the last kept low, which the low five
// bars before the end replaces: the close below the break point between the
// two is its signal while that low holds.
std::vector<std::array<double, 5>> ReplacedLowMarks() {
  std::vector<std::array<double, 5>> marks = {{40, 40, 99.5, 97.0, 99.0}, {36, 36, 102.0, 99.9, 101.0},
                                              {32, 32, 99.5, 98.0, 99.0}, {28, 28, 103.0, 99.9, 102.0},
                                              {24, 24, 99.5, 97.5, 99.0}, {20, 20, 101.0, 99.9, 100.5}};
  for (int back = 19; back >= 1; --back) {
    const double high = 100.9 - 0.05 * (19 - back);
    double low = high - 0.2, close = high - 0.1;
    if (back == 14) low = 97.0;
    if (back == 10) low = 97.2, close = 97.3;
    if (back == 6) low = 96.5;
    marks.push_back({static_cast<double>(back), static_cast<double>(back), high, low, close});
  }
  return marks;
}

const RuleEdge kRuleEdges[] = {
    // Highs A and B with a low between and one after B: the 2B signal of the
    // pair waits on the last close, B no longer the last kept point.
    {"2B signal of a kept pair waits on the last close",
     {{22, 22, 101.0, 100.5, 100.8},
      {16, 16, 99.5, 98.0, 99.0},
      {10, 10, 101.5, 100.9, 101.2},
      {9, 1, 101.3, 101.1, 101.2},
      {7, 7, 101.3, 98.5, 101.2}},
     {100.9, 101.2, 100.95, 101.25, 101.0, 100.5, 101.3}},
    // The tick's own high replaces the last kept high B until a higher tick
    // takes that away again: the 2B pair returns to B.
    {"the last kept high replaced, then given back",
     {{24, 24, 101.0, 100.5, 100.8},
      {18, 18, 99.5, 98.0, 99.0},
      {17, 17, 100.2, 99.9, 100.1},
      {16, 16, 100.4, 99.9, 100.3},
      {15, 15, 100.6, 99.9, 100.5},
      {14, 14, 100.8, 99.9, 100.7},
      {13, 13, 101.0, 99.9, 100.9},
      {12, 12, 101.5, 100.9, 101.0},
      {11, 7, 100.9, 100.7, 100.8},
      {6, 6, 102.0, 100.0, 101.0},
      {5, 1, 101.8, 100.0, 101.0}},
     {101.0, 100.9, 101.1, 102.5, 101.0, 100.8, 99.0, 101.0}},
    {"the tick's own low ends a 1-2-3 signal scan",
     ReplacedLowMarks(),
     {100.0, 100.5, 96.0, 100.0, 99.0},
     48,
     38},
};

class TickExactRuleEdgeTest : public ::testing::TestWithParam<RuleEdge> {};

TEST_P(TickExactRuleEdgeTest, PatternsMatchAFullRun) {
  const RuleEdge& edge = GetParam();
  ScopedHost host;
  const int count = edge.count;
  std::vector<KLineBar> bars;
  for (int idx = 0; idx < count; ++idx) {
    bars.push_back(testing::MakeBar(1'735'722'060 + idx * 60, 100, 100.1, 99.9, 100));
  }
  for (const auto& [first, last, high, low, close] : edge.marks) {
    for (int back = static_cast<int>(first); back >= static_cast<int>(last); --back) {
      KLineBar& bar = bars[count - back];
      bar.open = bar.close = close;
      bar.high = high;
      bar.low = low;
    }
  }
  CKLineCharts chart;
  chart.m_mainOverlays = kOverlayRule123;
  chart.UpdateKLineData("a", bars);
  CKLineCharts fresh;
  fresh.m_mainOverlays = kOverlayRule123;
  if (edge.signal_at_load >= 0) {
    EXPECT_TRUE(std::any_of(chart.m_rule123Patterns.begin(), chart.m_rule123Patterns.end(),
                            [&](const Rule123Pattern& p) { return p.signal.bar == edge.signal_at_load; }));
  }
  Lines before = RuleLines(chart);
  int moved = 0;
  int64_t cum = 1000;
  for (double price : edge.ticks) {
    chart.UpdateRealtimeTick(bars.back().time - 30, price, ++cum, 0, 0, price - 0.1, price + 0.1);
    ASSERT_EQ(chart.m_bars.size(), bars.size());
    fresh.UpdateKLineData("fresh", chart.m_bars);
    const Lines got = RuleLines(chart);
    ASSERT_EQ(got, RuleLines(fresh)) << "price " << price;
    if (got != before) ++moved;
    before = got;
  }
  EXPECT_GT(moved, 0);
}

INSTANTIATE_TEST_SUITE_P(Edges, TickExactRuleEdgeTest, ::testing::ValuesIn(kRuleEdges), CaseName<RuleEdge>);

}  // namespace
}  // namespace quorvel::chart
