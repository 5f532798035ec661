// The kept main pane against a frame painted wholly anew. Overlay sets by
// table, both themes, zooms, DK and line modes, a dotted formula line and bars
// pressed into a narrow range; ticks inside and outside the last bar's range,
// repeated prices, new highs and lows and bars that open. After every tick the
// frame from the kept layer is the same pixels as one painted anew, and most
// ticks did take the kept layer. A hidden chart holds no kept layer.

#include "../src/chart_body_layer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "chart_window_fixture.h"

namespace quorvel::chart::testing {
namespace {

struct BodyCase {
  const char* name;
  uint32_t main;
  std::vector<int> subs;
  int zoom;
  int theme;  // palette index
  int kline_type;
  bool line_mode;
  const char* formula;  // main-pane formula, or null
  bool narrow;          // bars pressed into a narrow range: ticks move the scale and structures often
  bool cross = false;   // the cross-hair through a sub-pane, its info box over the main pane
  int bars = 700;
};

constexpr uint32_t kEvery = kOverlayEma | kOverlayMa | kOverlayBoll | kOverlaySar | kOverlayTurtle |
                            kOverlayGmma | kOverlayChan | kOverlayWave | kOverlayTrendChannel |
                            kOverlayOscBox | kOverlayRule123;

class ChartBodyLayerTest : public ChartWindowTest, public ::testing::WithParamInterface<BodyCase> {
 protected:
  ~ChartBodyLayerTest() override { quorvel::app::SelectThemePalette(0, quorvel::app::CurrentThemePalette()); }

  // The window's pixels, without a text record (which turns the kept layer off).
  zov::canvas::Surface Frame(bool kept) {
    chart_->m_cacheBodyLayer = kept;
    window_.pm.UpdateLayout();
    zov::canvas::Surface out = window_.pm.RenderFull().Clone();
    chart_->m_cacheBodyLayer = true;
    return out;
  }
  int Repaints() const { return chart_->m_bodyLayer ? chart_->m_bodyLayer->repaints : 0; }
  int SubRepaints() const { return chart_->m_bodyLayer ? chart_->m_bodyLayer->sub_repaints : 0; }
};

// The first pixel that differs, as "x,y", or empty.
std::string FirstDifference(const zov::canvas::Surface& a, const zov::canvas::Surface& b) {
  if (a.width() != b.width() || a.height() != b.height()) return "size";
  for (int y = 0; y < a.height(); ++y) {
    if (std::memcmp(a.Row(y), b.Row(y), size_t(a.width()) * 4) == 0) continue;
    for (int x = 0; x < a.width(); ++x) {
      if (a.RawPixelAt(x, y) != b.RawPixelAt(x, y)) return std::to_string(x) + "," + std::to_string(y);
    }
  }
  return "";
}

std::vector<KLineBar> NarrowBars(int count) {
  auto bars = WalkBars(count);
  for (auto& bar : bars) {
    for (double* v : {&bar.open, &bar.high, &bar.low, &bar.close}) *v = 100 + (*v - 100) * 0.02;
  }
  return bars;
}

TEST_P(ChartBodyLayerTest, EveryFrameFromTheKeptPaneEqualsAFrameAnew) {
  const BodyCase& c = GetParam();
  quorvel::app::SelectThemePalette(c.theme, quorvel::app::CurrentThemePalette());
  chart_->m_mainOverlays = c.main;
  for (int sub : c.subs) chart_->ToggleSubIndicator(static_cast<uint32_t>(sub));
  chart_->m_zoomLevel = c.zoom;
  chart_->ApplyZoomLevel();
  chart_->m_kLineType = c.kline_type;
  if (c.line_mode) chart_->SetLineMode(true);
  chart_->UpdateKLineData("rb2505", c.narrow ? NarrowBars(c.bars) : WalkBars(c.bars));
  if (c.formula != nullptr) chart_->CompileMaiFormula(c.formula);
  chart_->m_lastPrice = chart_->m_bars.back().close;
  if (c.cross) {
    window_.pm.UpdateLayout();
    window_.pm.RenderFull();
    ASSERT_FALSE(chart_->m_subPaneRects.empty());
    const ChartRect& r = chart_->m_subPaneRects.back();
    chart_->m_crossFlags |= 0x40;
    chart_->m_crossPoint = {r.x + r.w / 2, r.y + r.h / 3};
    chart_->m_cursorIndex = chart_->m_lastVisible - 10;
  }
  for (int n = 0; n < 3; ++n) Frame(true);

  int64_t time = chart_->m_bars.back().time;
  int64_t cum = 1'000'000;
  uint64_t state = 7;
  const int repaints = Repaints(), sub_repaints = SubRepaints();
  constexpr int kTicks = 48;
  for (int tick = 0; tick < kTicks; ++tick) {
    const KLineBar& bar = chart_->m_bars.back();
    const double span = std::max(bar.high - bar.low, 0.01);
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double u = double((state >> 33) % 1000) / 1000.0;
    double price = bar.low + u * span;                  // inside the bar
    if (tick % 7 == 3) price = bar.close;               // a repeated price
    if (tick % 11 == 5) price = bar.high + span * 0.3;  // a new high
    if (tick % 13 == 8) price = bar.low - span * 0.3;   // a new low
    if (tick == 20 || tick == 36) time += 60;           // a bar opens
    cum += 3;
    chart_->UpdateRealtimeTick(time - 10, price, cum, 0, 0, price - 0.01, price + 0.01);
    chart_->m_lastPrice = price;
    const auto kept = Frame(true);
    const auto fresh = Frame(false);
    ASSERT_EQ(FirstDifference(kept, fresh), "") << c.name << " tick " << tick << " price " << price;
  }
  // Ticks that moved no scale nor structure took the kept pane, and sub-panes theirs.
  EXPECT_GT(Repaints() - repaints, kTicks / 3) << c.name;
  const bool keepable =
      std::any_of(c.subs.begin(), c.subs.end(), [](int s) { return s != kSubAdx && s != kSubRsi; });
  if (keepable) {
    EXPECT_GT(SubRepaints() - sub_repaints, kTicks / 3) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Overlays, ChartBodyLayerTest,
    ::testing::Values(
        BodyCase{"every overlay, five panes",
                 kEvery,
                 {kSubMacd, kSubKdj, kSubRsi, kSubAtr, kSubHmm},
                 6,
                 0,
                 0,
                 false,
                 nullptr,
                 false},
        BodyCase{"every overlay, zoom 1, light", kEvery, {kSubMacd}, 1, 2, 0, false, nullptr, false},
        BodyCase{"every overlay, narrow range", kEvery, {kSubVol}, 3, 0, 0, false, nullptr, true},
        BodyCase{"lines only, DK candles",
                 kOverlayMa | kOverlayEma | kOverlayGmma,
                 {},
                 8,
                 0,
                 1,
                 false,
                 nullptr,
                 false},
        BodyCase{"dashed lines and a dotted formula",
                 kOverlayTurtle | kOverlayChan,
                 {kSubVol},
                 2,
                 2,
                 0,
                 false,
                 "M: MA(CLOSE,SHORT_LEN), SUBGRAPH0, DOTLINE;",
                 false},
        BodyCase{"bands, SAR and a formula",
                 kOverlayBoll | kOverlaySar,
                 {},
                 8,
                 0,
                 0,
                 false,
                 "M: MA(CLOSE,SHORT_LEN), SUBGRAPH0;",
                 false},
        BodyCase{"close line", kOverlayMa, {kSubVol}, 4, 0, 0, true, nullptr, false},
        BodyCase{"cross-hair over the panes",
                 kOverlayMa | kOverlayBoll | kOverlayChan,
                 {kSubVol, kSubMacd, kSubKdj, kSubAtr, kSubHmm},
                 3,
                 0,
                 0,
                 false,
                 nullptr,
                 false,
                 true},
        BodyCase{"panes of every kind",
                 kOverlayMa,
                 {kSubObv, kSubCci, kSubSkdj, kSubWr, kSubDelta},
                 6,
                 2,
                 0,
                 false,
                 nullptr,
                 false,
                 true},
        BodyCase{"panes that draw beyond themselves",
                 kOverlayMa,
                 {kSubRsi, kSubAdx, kSubTcnt},
                 2,
                 0,
                 0,
                 false,
                 nullptr,
                 false,
                 true},
        // MACD draws nothing before its 35th bar; the ticks open no bar past that.
        BodyCase{"too few bars for MACD",
                 kOverlayMa,
                 {kSubVol, kSubMacd},
                 6,
                 0,
                 0,
                 false,
                 nullptr,
                 false,
                 true,
                 30},
        BodyCase{"structures alone",
                 kOverlayWave | kOverlayTrendChannel | kOverlayOscBox | kOverlayRule123,
                 {},
                 5,
                 2,
                 0,
                 false,
                 nullptr,
                 true}),
    [](const ::testing::TestParamInfo<BodyCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// A chart on a page not shown keeps no pixels (a window-sized layer each, on
// every page holding a chart); shown again it paints the same frame anew.
TEST_F(ChartWindowTest, AHiddenChartLetsGoOfItsKeptLayers) {
  chart_->m_mainOverlays = kOverlayMa | kOverlayBoll;
  chart_->ToggleSubIndicator(static_cast<uint32_t>(kSubMacd));
  chart_->UpdateKLineData("rb2505", WalkBars(300));
  chart_->m_lastPrice = chart_->m_bars.back().close;
  window_.pm.UpdateLayout();
  window_.pm.RenderFull();
  const zov::canvas::Surface before = window_.pm.RenderFull().Clone();
  ASSERT_TRUE(chart_->m_bodyLayer && !chart_->m_bodyLayer->pixels.IsNull());
  ASSERT_TRUE(chart_->m_staticLayer);

  struct Hide {
    const char* name;
    void (*hide)(CKLineCharts&, bool shown);
  };
  const Hide hides[] = {
      {"the chart itself", [](CKLineCharts& c, bool shown) { c.SetVisible(shown); }},
      {"its page", [](CKLineCharts& c, bool shown) { c.GetParent()->SetVisible(shown); }},
  };
  for (const Hide& hide : hides) {
    hide.hide(*chart_, false);
    EXPECT_FALSE(chart_->m_bodyLayer && !chart_->m_bodyLayer->pixels.IsNull()) << hide.name;
    EXPECT_FALSE(chart_->m_staticLayer) << hide.name;
    hide.hide(*chart_, true);
    window_.pm.UpdateLayout();
    window_.pm.RenderFull();
    EXPECT_EQ(FirstDifference(window_.pm.RenderFull(), before), "") << hide.name;
    EXPECT_TRUE(chart_->m_bodyLayer && !chart_->m_bodyLayer->pixels.IsNull()) << hide.name;
  }
}

}  // namespace
}  // namespace quorvel::chart::testing
