// Ticks recompute only what they change; the series must end as a full
// recompute over the same bars leaves them.
#include <gtest/gtest.h>

#include <sstream>

#include "chart/kline_charts.h"
#include "chart_test_support.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/ui_host.h"

namespace quorvel::chart {
namespace {

constexpr uint32_t kAllMain = kOverlayEma | kOverlayBoll | kOverlaySar | kOverlayGmma | kOverlayChan |
                              kOverlayWave | kOverlayRule123 | kOverlayTurtle | kOverlayTrendChannel |
                              kOverlayOscBox;
constexpr uint32_t kAllSub = kSubVol | kSubMacd | kSubRsi | kSubKdj | kSubHmm;
constexpr uint32_t kMoreSub = kSubObv | kSubCci | kSubAtr | kSubAdx | kSubDelta;

TEST(TickEquivalenceTest, TicksEndAsAFullRecompute) {
  zov::ManualClock clock;
  zov::uikit::HeadlessHost host(clock);
  zov::uikit::SetCurrentHost(&host);
  for (uint32_t sub : {kAllSub, kMoreSub}) {
    SCOPED_TRACE(sub);
    CKLineCharts chart;
    chart.m_mainOverlays = kAllMain;
    chart.ToggleSubIndicator(sub);
    auto bars = testing::WalkBars(600);
    chart.UpdateKLineData("a", bars);
    const int64_t last_time = bars.back().time;
    int64_t cum = 1000;
    double price = bars.back().close;
    uint64_t state = 7;
    // Ticks inside the last bar, ones that stretch its range, then new bars.
    for (int tick = 0; tick < 400; ++tick) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      const double step = static_cast<double>((state >> 33) % 1001) / 1000.0 - 0.5;
      price = std::max(1.0, price + step * (tick % 50 == 0 ? 6 : 0.6));
      cum += 1 + static_cast<int64_t>((state >> 45) % 5);
      const int64_t time = last_time - 59 + tick / 2;  // 200 s: the last bar and three new ones
      chart.UpdateRealtimeTick(time, price, cum, cum / 2, cum - cum / 2, price - 0.1, price + 0.1);
    }
    ASSERT_GT(chart.m_bars.size(), bars.size());
    testing::ExpectSameLines(testing::FullDump(chart), testing::FreshDump(chart));
  }
  zov::uikit::SetCurrentHost(nullptr);
}

}  // namespace
}  // namespace quorvel::chart
