// The kept static layer (background, frames, axes) against a frame painted
// wholly anew: after every kind of change the two frames are the same pixels
// and the same text runs.

#include "../src/chart_static_layer.h"

#include <cstring>
#include <functional>

#include "chart_window_fixture.h"

namespace quorvel::chart::testing {
namespace {

class ChartStaticLayerTest : public ChartWindowTest {
 protected:
  ChartStaticLayerTest() {
    chart_->m_mainOverlays = kOverlayEma | kOverlayBoll;
    chart_->ToggleSubIndicator(kSubMacd);
    chart_->ToggleSubIndicator(kSubVol);
    chart_->m_zoomLevel = 3;
    chart_->ApplyZoomLevel();
    chart_->UpdateKLineData("rb2505", WalkBars(600));
  }
  ~ChartStaticLayerTest() override {
    quorvel::app::SelectThemePalette(0, quorvel::app::CurrentThemePalette());
  }

  struct Frame {
    zov::canvas::Surface pixels;
    std::vector<ChartTextRun> runs;
  };
  Frame PaintWithLayer(bool kept) {
    chart_->m_cacheStaticLayer = kept;
    Frame frame{Paint().Clone(), runs_};
    chart_->m_cacheStaticLayer = true;
    return frame;
  }
  int LayerPaints() const { return chart_->m_staticLayer ? chart_->m_staticLayer->paints : 0; }
};

bool SamePixels(const zov::canvas::Surface& a, const zov::canvas::Surface& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y) {
    if (std::memcmp(a.Row(y), b.Row(y), size_t(a.width()) * 4) != 0) return false;
  }
  return true;
}

bool SameRuns(const std::vector<ChartTextRun>& a, const std::vector<ChartTextRun>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].text != b[i].text || a[i].x != b[i].x || a[i].y != b[i].y || a[i].size != b[i].size ||
        a[i].color != b[i].color)
      return false;
  }
  return true;
}

TEST_F(ChartStaticLayerTest, KeptLayerFrameEqualsAFreshFrameAfterEveryChange) {
  const int64_t last_time = chart_->m_bars.back().time;
  struct Step {
    const char* what;
    std::function<void(CKLineCharts&)> change;
    int layer_kept;  // 1: nothing the layer shows changed; 0: it changed; -1: either (scales may move)
  };
  const Step steps[] = {
      {"cross-hair move",
       [](CKLineCharts& c) {
         c.m_crossFlags |= 0x40;
         c.m_crossPoint = {400, 200};
         c.m_cursorIndex = c.m_lastVisible - 20;
       },
       1},
      {"tick inside the range",
       [&](CKLineCharts& c) {
         const double close = c.m_bars.back().close;
         c.UpdateRealtimeTick(last_time - 10, close + 0.01, 1'000'000, 0, 0, close, close + 0.02);
       },
       -1},
      {"tick above the range",
       [&](CKLineCharts& c) {
         const double high = c.m_priceMax + 5;
         c.UpdateRealtimeTick(last_time - 5, high, 1'000'100, 0, 0, high - 0.1, high);
       },
       0},
      {"tick opening a bar",
       [&](CKLineCharts& c) { c.UpdateRealtimeTick(last_time + 30, 101, 1'000'200, 0, 0, 100, 101); }, 0},
      {"pan", [](CKLineCharts& c) { c.PanBars(-120); }, 0},
      {"zoom", [](CKLineCharts& c) { c.ZoomStep(true); }, 0},
      {"resize", [this](CKLineCharts&) { window_.ResizeClient(kWidth - 130, kHeight - 70); }, 0},
      {"theme",
       [](CKLineCharts&) { quorvel::app::SelectThemePalette(2, quorvel::app::CurrentThemePalette()); }, 0},
      {"sub-pane added", [](CKLineCharts& c) { c.ToggleSubIndicator(kSubKdj); }, 0},
      {"period button", [](CKLineCharts& c) { c.m_showPeriodButton = true; }, 0},
  };
  // Two frames with the same inputs keep the layer.
  PaintWithLayer(true);
  PaintWithLayer(true);
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    const int paints = LayerPaints();
    step.change(*chart_);
    // After a change: painted into the frame, then kept once the inputs held, then copied.
    const Frame first = PaintWithLayer(true);
    const Frame second = PaintWithLayer(true);
    const Frame third = PaintWithLayer(true);
    if (step.layer_kept >= 0) {
      EXPECT_EQ(LayerPaints() - paints, step.layer_kept == 1 ? 0 : 1);
    }
    const Frame fresh = PaintWithLayer(false);
    const Frame* frames[] = {&first, &second, &third};
    for (int n = 0; n < 3; ++n) {
      EXPECT_TRUE(SamePixels(frames[n]->pixels, fresh.pixels)) << "frame " << n + 1;
      EXPECT_TRUE(SameRuns(frames[n]->runs, fresh.runs)) << "frame " << n + 1;
    }
  }
}

// A price bouncing between bid and ask moves a scale back and forth: both
// states keep a layer, and every frame still equals a fresh one.
TEST_F(ChartStaticLayerTest, InputsFlippingBetweenTwoStatesKeepBothLayers) {
  PaintWithLayer(true);
  PaintWithLayer(true);
  const int paints = LayerPaints();
  for (int frame = 0; frame < 8; ++frame) {
    SCOPED_TRACE(frame);
    chart_->m_showPeriodButton = frame % 2 == 0;
    const Frame kept = PaintWithLayer(true);
    const Frame fresh = PaintWithLayer(false);
    EXPECT_TRUE(SamePixels(kept.pixels, fresh.pixels));
    EXPECT_TRUE(SameRuns(kept.runs, fresh.runs));
  }
  // The first state was kept before the flips began and the second is read
  // once it comes back; after that both are copied.
  EXPECT_EQ(LayerPaints() - paints, 1);
}

}  // namespace
}  // namespace quorvel::chart::testing
