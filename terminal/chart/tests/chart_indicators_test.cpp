// The chart's series against the indicator library's reference fixtures, the
// heavy-analysis limit and the structure rules.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "chart/kline_charts.h"
#include "chart_test_support.h"

namespace quorvel::chart {
namespace {

// Length of each fixture and of the chart built from them; LoadFixture reads exactly this many
// values.
constexpr size_t kBars = 10'000;

// Reads raw doubles in the machine's own byte order. A missing or short file fails the check on
// the stream state, yet the vector still comes back at full length, with zeros where nothing was
// read, so callers can index it.
std::vector<double> LoadFixture(const std::string& name) {
  const std::string path = std::string(INDICATORS_FIXTURE_DIR) + "/" + name + ".f64";
  std::ifstream file(path, std::ios::binary);
  std::vector<double> values(kBars);
  file.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(kBars * sizeof(double)));
  EXPECT_TRUE(file.good()) << "cannot read " << path;
  return values;
}

// Compares from index first on, which lets callers skip a warm-up where chart and reference fill
// in different values.
void ExpectClose(const char* name, const std::vector<double>& actual, const std::vector<double>& expected,
                 size_t first) {
  SCOPED_TRACE(name);
  // A fatal assertion leaves only this helper, not the test that called it, so the remaining
  // series are still compared.
  ASSERT_EQ(actual.size(), expected.size());
  int failures = 0;
  // Stops after five mismatches, as a wrong series would otherwise print thousands of lines.
  for (size_t idx = first; idx < expected.size() && failures < 5; ++idx) {
    // The tolerance is relative for values above 1 and absolute below: a reference of 4000 allows
    // 4e-6, one of 0.01 allows 1e-9.
    const double limit = 1e-9 * std::max(1.0, std::fabs(expected[idx]));
    // Written as a negated comparison so that NaN on either side counts as a mismatch; a plain
    // "greater than" would be false for NaN and let it pass.
    if (!(std::fabs(actual[idx] - expected[idx]) <= limit)) {
      ADD_FAILURE() << "index " << idx << ": got " << actual[idx] << ", reference " << expected[idx];
      ++failures;
    }
  }
}

// Loads the bars once for the suite and shares them through a static pointer, which
// TearDownTestSuite deletes. Tests should only read them.
class ReferenceChartTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto high = LoadFixture("high");
    const auto low = LoadFixture("low");
    const auto close = LoadFixture("close");
    const auto volume = LoadFixture("volume");
    bars_ = new std::vector<KLineBar>();
    for (size_t idx = 0; idx < kBars; ++idx) {
      // No open prices are loaded, so the close stands in for the open. Times rise by 60 seconds,
      // which keeps each bar distinct when the chart merges by time.
      KLineBar bar = testing::MakeBar(1'735'722'060 + static_cast<int64_t>(idx) * 60, close[idx], high[idx],
                                      low[idx], close[idx], static_cast<int64_t>(volume[idx]));
      bars_->push_back(bar);
    }
  }
  static void TearDownTestSuite() { delete bars_; }
  static std::vector<KLineBar>* bars_;
};
std::vector<KLineBar>* ReferenceChartTest::bars_ = nullptr;

TEST_F(ReferenceChartTest, SeriesAgreeWithTheReferences) {
  CKLineCharts chart;
  chart.m_maParams.maLines[0].period = 5;
  chart.m_maParams.maLines[2].period = 20;
  chart.m_maParams.emaLines[0].period = 12;
  chart.m_maParams.emaLines[1].period = 26;
  chart.m_maParams.emaLines[2].period = 5;
  chart.UpdateKLineData("ref", *bars_);
  // Setting the masks directly computes nothing by itself, hence the RecalcIndicators call before
  // the series are read.
  chart.m_mainOverlays = kOverlayEma | kOverlayBoll;
  chart.m_subIndicators = kSubRsi | kSubCci | kSubWr | kSubAdx;
  chart.RecalcIndicators();
  // The EMAs are compared from bar 0, so their seed must match the reference as well as the later
  // values.
  ExpectClose("EMA 12", chart.m_maSeries[0], LoadFixture("ema_12"), 0);
  ExpectClose("EMA 26", chart.m_maSeries[1], LoadFixture("ema_26"), 0);
  ExpectClose("EMA 5", chart.m_maSeries[2], LoadFixture("ema_5"), 0);
  // RSI 14 needs 14 price changes and so 15 bars, making index 14 the first. CCI and WR need a
  // window of 14 bars, which is full at index 13.
  ExpectClose("RSI 14", chart.m_rsiSeries, LoadFixture("rsi_14"), 14);
  ExpectClose("CCI 14", chart.m_cciSeries, LoadFixture("cci_14"), 13);
  ExpectClose("WR 14", chart.m_wrSeries, LoadFixture("willr_14"), 13);
  // The chart folds bar 0's true range into its seed; past the warm-up the two agree.
  ExpectClose("ADX 14", chart.m_adxSeries, LoadFixture("adx_14"), 2000);

  // BOLL deviation: (upper - mid) / width is the sample deviation.
  const auto std20 = LoadFixture("std_20");
  // Halving the distance from middle to upper band undoes the band width of 2 and leaves the
  // deviation itself, comparable from index 19, the first full window of 20.
  std::vector<double> deviation(kBars, 0.0);
  for (size_t idx = 0; idx < kBars; ++idx)
    deviation[idx] = (chart.m_bollUpper[idx] - chart.m_bollMid[idx]) / 2.0;
  ExpectClose("BOLL mid", chart.m_bollMid, LoadFixture("ma_20"), 19);
  ExpectClose("BOLL deviation", deviation, std20, 19);

  // MA and EMA lines share m_maSeries, so the EMA values above are gone after this recalculation
  // and slots 0 and 2 now hold MA 5 and MA 20.
  chart.m_mainOverlays = kOverlayMa | kOverlayTurtle;
  chart.RecalcIndicators();
  ExpectClose("MA 5", chart.m_maSeries[0], LoadFixture("ma_5"), 4);
  ExpectClose("MA 20", chart.m_maSeries[2], LoadFixture("ma_20"), 19);
  std::vector<double> high(kBars), low(kBars);
  for (size_t idx = 0; idx < kBars; ++idx) {
    high[idx] = (*bars_)[idx].high;
    low[idx] = (*bars_)[idx].low;
  }
  // The Turtle channels' kernel against the reference extremes (window 9), from index 8.
  std::vector<double> upper9, lower9;
  ComputePriceChannel(*bars_, 9, upper9, lower9);
  ExpectClose("channel 9 upper", upper9, LoadFixture("max_9"), 8);
  ExpectClose("channel 9 lower", lower9, LoadFixture("min_9"), 8);
  // Turtle 21 against a plain window scan.
  std::vector<double> hh(kBars, 0.0), ll(kBars, 0.0);
  // The window covers the current bar and the 20 before it, so index 20 is the first with a full
  // one.
  for (size_t idx = 20; idx < kBars; ++idx) {
    hh[idx] = *std::max_element(high.begin() + idx - 20, high.begin() + idx + 1);
    ll[idx] = *std::min_element(low.begin() + idx - 20, low.begin() + idx + 1);
  }
  // Compared from index 0, unlike most series here: the chart must hold 0 for the first 20 bars,
  // as hh and ll do.
  ExpectClose("Turtle 21 upper", chart.m_turtleSeries[0], hh, 0);
  ExpectClose("Turtle 21 lower", chart.m_turtleSeries[1], ll, 0);
}

// The limit is inclusive: 8000 bars are analysed, 8001 are not.
TEST(ChartIndicatorsTest, HeavyAnalysesRunUpTo8000Bars) {
  CKLineCharts chart;
  chart.m_mainOverlays = kOverlayChan | kOverlayWave | kOverlayOscBox;
  chart.UpdateKLineData("a", testing::WalkBars(8000));
  EXPECT_FALSE(chart.m_chanStrokes.empty());
  EXPECT_FALSE(chart.m_waveSwingPoints.empty());
  // The same chart still holds the strokes and swings of the previous load, so this also checks
  // that passing the limit clears old results instead of leaving them on the new bars.
  chart.UpdateKLineData("a", testing::WalkBars(8001));
  EXPECT_TRUE(chart.m_chanStrokes.empty());
  EXPECT_TRUE(chart.m_waveSwingPoints.empty());
  EXPECT_FALSE(chart.m_oscBox.found);

  chart.UpdateKLineData("a", testing::WalkBars(500));
  EXPECT_FALSE(chart.m_chanStrokes.empty());
  // The switch overrides the count: 500 bars are well under the limit, and the recalculation still
  // empties the strokes.
  chart.m_heavyAnalysesOff = true;
  chart.RecalcIndicators();
  EXPECT_TRUE(chart.m_chanStrokes.empty());
}

// Derives the kinds of both ends from the direction: a falling stroke runs from kind 1, a top, to
// kind 2, a bottom, and a rising one the other way. Equal prices count as rising.
ChanStroke Stroke(int start_bar, double start_price, int end_bar, double end_price) {
  ChanStroke stroke;
  stroke.start = {start_price > end_price ? 1 : 2, 0, start_bar, 0, 0, start_price};
  stroke.end = {start_price > end_price ? 2 : 1, 0, end_bar, 0, 0, end_price};
  return stroke;
}

TEST(ChartIndicatorsTest, ChanPivotsFromOverlappingStrokes) {
  // Highs 10, 12, 11 and lows 8, 9, 7.
  std::vector<ChanStroke> strokes = {Stroke(0, 8, 5, 10), Stroke(5, 12, 10, 9), Stroke(10, 7, 15, 11)};
  auto pivots = BuildChanPivots(strokes);
  ASSERT_EQ(pivots.size(), 1u);
  // The pivot is the range shared by the three strokes: its upper edge is the lowest high, min(10,
  // 12, 11) = 10, and its lower edge the highest low, max(8, 9, 7) = 9.
  EXPECT_DOUBLE_EQ(pivots[0].upper, 10);
  EXPECT_DOUBLE_EQ(pivots[0].lower, 9);
  EXPECT_EQ(pivots[0].startBar, 0);
  EXPECT_EQ(pivots[0].endBar, 15);
  // A following triple that overlaps narrows the pivot and stretches its span.
  strokes.push_back(Stroke(15, 9.5, 20, 9.2));
  pivots = BuildChanPivots(strokes);
  ASSERT_EQ(pivots.size(), 1u);
  // The last three strokes have highs 12, 11 and 9.5 and lows 9, 7 and 9.2. They overlap with each
  // other and with the pivot, so its top drops from 10 to 9.5 instead of a second pivot being
  // opened.
  EXPECT_DOUBLE_EQ(pivots[0].upper, 9.5);
  EXPECT_EQ(pivots[0].endBar, 20);
}

// Two signals conflict when they are at most five bars apart: 100 and 105 do, 100 and 106 don't.
// Kinds 0 and 1 outrank 2 and 3 whichever comes first; between equals the earlier bar stays.
TEST(ChartIndicatorsTest, SignalConflicts) {
  struct Case {
    const char* name;
    std::vector<ChanSignal> in;
    std::vector<int> kept_kinds;
  };
  const Case cases[] = {
      {"primary beats momentum", {{0, 100, 1}, {3, 103, 1}}, {0}},
      {"momentum loses to a later primary", {{2, 100, 1}, {1, 105, 1}}, {1}},
      {"same rank: the later goes", {{0, 100, 1}, {1, 104, 1}}, {0}},
      {"six bars apart keep both", {{0, 100, 1}, {1, 106, 1}}, {0, 1}},
      {"equal bars sort by kind", {{3, 100, 1}, {0, 100, 1}}, {0}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    std::vector<int> kinds;
    for (const auto& signal : RemoveSignalConflicts(row.in)) kinds.push_back(signal.kind);
    EXPECT_EQ(kinds, row.kept_kinds);
  }
}

TEST(ChartIndicatorsTest, BoxCandidatesAreScoredOrRejected) {
  // Twenty bars swinging between 99 and 101 around a last close of 100.
  std::vector<KLineBar> bars;
  // Closes go 100.8, 100.8, 99.2, 99.2 and repeat, while each bar spans 99 to 101. That is why all
  // 20 bars count as touches of the upper edge.
  for (int idx = 0; idx < 20; ++idx) {
    const double close = idx % 4 < 2 ? 100.8 : 99.2;
    bars.push_back(testing::MakeBar(idx * 60, close, 101, 99, close));
  }
  BoxSettings settings;
  // The box height is judged against this price: 2 / 100 = 2 % is accepted, while 2 / 5 = 40 % and
  // 2 / 400 = 0.5 % get a negative score.
  settings.ref = 100;
  settings.avgTR = 2;
  ChartOscBox box;
  EXPECT_GT(ScoreBoxCandidate(bars, 0, 19, settings, box), 0);
  EXPECT_TRUE(box.found);
  EXPECT_EQ(box.upperTouches, 20);
  settings.ref = 5;  // a box 40 % of the price
  EXPECT_LT(ScoreBoxCandidate(bars, 0, 19, settings, box), 0);
  settings.ref = 400;  // 0.5 %
  EXPECT_LT(ScoreBoxCandidate(bars, 0, 19, settings, box), 0);
}

// A flat stretch gives each oscillator pane the one flat-window answer the
// formula language and the script functions give: RSI 50, CCI 0, KDJ 50.
TEST(ChartIndicatorsTest, FlatWindowsGiveOneAnswerPerIndicator) {
  // In a flat window the usual formulas divide zero by zero. 1537.53 has no exact binary form, so
  // a rounded average can differ slightly from the level; the exact comparisons below require that
  // such residue isn't taken for movement.
  for (const double level : {3.0, 1537.53, 1234567.89}) {
    SCOPED_TRACE(level);
    std::vector<KLineBar> bars;
    for (int idx = 0; idx < 40; ++idx)
      bars.push_back(testing::MakeBar(60 * (idx + 1), level, level, level, level));
    CKLineCharts chart;
    chart.m_subIndicators = kSubRsi | kSubCci | kSubKdj | kSubWr;
    chart.UpdateKLineData("flat", bars);
    // Checked fatally because back() on an empty vector is undefined.
    ASSERT_FALSE(chart.m_rsiSeries.empty());
    ASSERT_FALSE(chart.m_cciSeries.empty());
    ASSERT_FALSE(chart.m_kdjSeries[0].empty());
    ASSERT_FALSE(chart.m_wrSeries.empty());
    EXPECT_EQ(chart.m_rsiSeries.back(), 50);
    EXPECT_EQ(chart.m_cciSeries.back(), 0);
    EXPECT_EQ(chart.m_kdjSeries[0].back(), 50);
    // The chart draws Williams %R below zero: the middle of its range.
    EXPECT_EQ(chart.m_wrSeries.back(), -50);
  }
}

TEST(ChartIndicatorsTest, ShortInputsAndFreeFunctions) {
  EXPECT_EQ(ComputeChartEma({7}, 12), std::vector<double>{7});
  // With fewer values than the period the result keeps the input's length and is filled with
  // zeros, so it still lines up with the bars.
  EXPECT_EQ(ComputeChartSma({1, 2, 3}, 5), (std::vector<double>{0, 0, 0}));
  EXPECT_TRUE(FindSwingPoints(testing::WalkBars(33), 34).empty());

  CKLineCharts chart;
  chart.m_subIndicators = kSubRsi;
  // 14 bars give only 13 changes, one short of what RSI 14 needs, so the series stays empty. One
  // more bar gives a full-length series whose first real value is at index 14.
  auto bars = testing::WalkBars(14);
  chart.UpdateKLineData("a", bars);
  EXPECT_TRUE(chart.m_rsiSeries.empty());
  bars = testing::WalkBars(15);
  chart.UpdateKLineData("a", bars);
  ASSERT_EQ(chart.m_rsiSeries.size(), 15u);
  EXPECT_GT(chart.m_rsiSeries[14], 0);

  CKLineCharts sar;
  sar.m_mainOverlays = kOverlaySar;
  sar.UpdateKLineData("a", {testing::MakeBar(60, 10, 11, 9, 10), testing::MakeBar(120, 10, 12, 9.5, 10),
                            testing::MakeBar(180, 10, 12, 9.5, 10.5)});
  // Bar 0 has no SAR value yet and holds 0; the direction is only known from the second close.
  EXPECT_DOUBLE_EQ(sar.m_sarSeries[0], 0);
  EXPECT_DOUBLE_EQ(sar.m_sarSeries[1], 11) << "equal first closes start down at high[0]";
}

TEST(ChartIndicatorsTest, Rule2BNeedsAConfirmingClose) {
  // A swing high at bar 10 (price 100), another at bar 20 (102, 2 % higher), then a drop below 100.
  std::vector<KLineBar> bars;
  for (int idx = 0; idx < 40; ++idx) {
    double high = 95;
    if (idx == 10) high = 100;
    if (idx == 20) high = 102;
    // These closes are under the first high of 100 from the start, so bar 21 confirms the pattern
    // simply as the first bar after the second high. Bar 20 closes below 100 too but isn't taken
    // as its own confirmation.
    const double close = idx == 23 ? 94 : 94.5;
    bars.push_back(testing::MakeBar(idx * 60, close, high, idx == 15 || idx == 30 ? 90 : 93, close));
  }
  CKLineCharts chart;
  chart.m_mainOverlays = kOverlayRule123;
  chart.UpdateKLineData("a", bars);
  ASSERT_FALSE(chart.m_rule2BPatterns.empty());
  EXPECT_EQ(chart.m_rule2BPatterns[0].firstBar, 10);
  EXPECT_EQ(chart.m_rule2BPatterns[0].secondBar, 20);
  EXPECT_EQ(chart.m_rule2BPatterns[0].signalBar, 21);
}

}  // namespace
}  // namespace quorvel::chart
