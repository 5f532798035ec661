// The painted frame: candles by pixel probes, texts by the frame's text runs.

#include <fmt/format.h>
#include <zov/time_text.h>

#include <algorithm>
#include <set>

#include "app/dialog_kit/ui_language.h"
#include "chart_window_fixture.h"
#include "zov/uikit/text_contrast.h"

namespace quorvel::chart::testing {
namespace {

class ChartPaintTest : public ChartWindowTest {
 protected:
  // Centre of bar i's body and its body rows.
  struct Body {
    int left, right, centre, top, bottom;
  };
  Body BodyOf(int i) const {
    const auto& bar = chart_->m_bars[i];
    const int left = static_cast<int>(chart_->BarX(i));
    const int yo = chart_->PriceToY(bar.open), yc = chart_->PriceToY(bar.close);
    const int top = std::min(yo, yc);
    return {left, left + static_cast<int>(chart_->m_bodyWidth) - 1, static_cast<int>(chart_->BarCentreX(i)),
            top, top + std::max(1, std::abs(yc - yo))};
  }
};

TEST_F(ChartPaintTest, EmptyChartDrawsFramesTitleAndButtonsOnly) {
  struct Case {
    bool periodButton;
    std::vector<std::string> texts;
    float titleX;
  };
  const Case cases[] = {
      {false, {"name(1分钟)", "前复权"}, 0},
      {true, {"name", "1分钟", "前复权"}, 76},
  };
  for (const auto& c : cases) {
    chart_->m_showPeriodButton = c.periodButton;
    Paint();
    std::vector<std::string> texts;
    for (const auto& run : runs_) texts.push_back(run.text);
    std::sort(texts.begin(), texts.end());
    auto expected = c.texts;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(texts, expected);
    const auto* title = FindRun(c.texts[0]);
    ASSERT_NE(title, nullptr);
    const auto& ctrl = chart_->m_ctrlRect;
    EXPECT_EQ(title->x, ctrl.x + c.titleX);
    EXPECT_EQ(title->y, ctrl.y + 17);
    EXPECT_EQ(chart_->m_adjustButtonRect.w, 72);
    EXPECT_EQ(chart_->m_adjustButtonRect.h, 22);
    EXPECT_EQ(chart_->m_adjustButtonRect.x, ctrl.x + ctrl.w - 76);
  }
}

TEST_F(ChartPaintTest, CandlesAreHollowFilledOrFlatByDirection) {
  const int64_t t0 = WallTime(2025, 1, 2, 9, 1);
  chart_->m_zoomLevel = 11;
  chart_->ApplyZoomLevel();
  chart_->UpdateKLineData("rb2505", {MakeBar(t0, 10, 13, 8, 12), MakeBar(t0 + 60, 10 + 5e-7, 11, 9, 10),
                                     MakeBar(t0 + 120, 12, 12.5, 8.5, 9)});
  const auto& surface = Paint();
  const auto& p = quorvel::app::CurrentThemePalette();
  const Body rise = BodyOf(0), flat = BodyOf(1), fall = BodyOf(2);
  ASSERT_GT(rise.bottom - rise.top, 6);
  ASSERT_GT(rise.right - rise.left, 4);
  // Rising: outline in barRise, background inside, no wick through the body.
  EXPECT_EQ(surface.PixelAt(rise.left, (rise.top + rise.bottom) / 2), p.barRise);
  // Inside the outline (the wick's column depends on the body's sub-pixel start).
  EXPECT_EQ(surface.PixelAt(rise.left + 2, (rise.top + rise.bottom) / 2), p.chartBackground);
  EXPECT_EQ(surface.PixelAt(rise.centre, rise.top - 2), p.barRise) << "upper wick";
  // Falling: filled.
  EXPECT_EQ(surface.PixelAt(fall.left + 2, (fall.top + fall.bottom) / 2), p.barFall);
  // open = close + 5e-7 is flat: a mark on the close row, background just below it beside the wick.
  const int close_y = chart_->PriceToY(chart_->m_bars[1].close);
  EXPECT_EQ(surface.PixelAt(flat.left, close_y), p.barFlat);
  EXPECT_EQ(surface.PixelAt(flat.left, close_y + 3), p.chartBackground);
}

TEST_F(ChartPaintTest, DkCandlesTakeTheirColourFromTheMovingAverages) {
  chart_->m_zoomLevel = 11;
  chart_->ApplyZoomLevel();
  const int64_t t0 = WallTime(2025, 1, 2, 9, 1);
  chart_->UpdateKLineData("rb2505", {MakeBar(t0, 10, 13, 8, 12)});
  chart_->SetKLineType(1);
  chart_->m_maSeries[0] = {1.0};
  chart_->m_maSeries[1] = {2.0};  // line 1 below line 2
  const auto& surface = Paint();
  const auto& p = quorvel::app::CurrentThemePalette();
  const Body body = BodyOf(0);
  EXPECT_EQ(surface.PixelAt(body.left, (body.top + body.bottom) / 2), p.barFall);
  EXPECT_EQ(surface.PixelAt(body.left + 2, (body.top + body.bottom) / 2), p.chartBackground)
      << "still hollow";
}

TEST_F(ChartPaintTest, LastPriceTagOnlyWhileTheNewestBarIsVisible) {
  chart_->UpdateKLineData("rb2505", WalkBars(600));
  chart_->m_lastPrice = chart_->m_bars.back().close;
  Paint();
  const std::string tag = fmt::format("{:.2f}", chart_->m_bars.back().close);
  auto tags = [&] {
    int n = 0;
    for (const auto& run : runs_) n += run.text == tag && run.x == chart_->m_mainPaneX + chart_->m_mainPaneW;
    return n;
  };
  EXPECT_EQ(tags(), 1);
  chart_->PanBars(-100);
  Paint();
  EXPECT_EQ(tags(), 0);
}

// The last-price tag's text reads on the tag's fill in every skin, and the
// tag stays in the pane when the price is the pane's low or high: below or
// above it lie the time axis and the title row.
TEST_F(ChartPaintTest, TheLastPriceTagReadsAndStaysInThePane) {
  struct Case {
    const char* what;
    double step;  // per bar: falling ends at the pane's low, rising at its high
  } cases[] = {{"at the low", -0.5}, {"at the high", 0.5}};
  for (int skin : {0, 1, 2}) {
    quorvel::app::SelectThemePalette(skin, quorvel::app::CurrentThemePalette());
    for (const Case& c : cases) {
      SCOPED_TRACE(fmt::format("skin {} {}", skin, c.what));
      std::vector<KLineBar> bars;
      for (int i = 0; i < 300; ++i) {
        const double open = 400 + c.step * i, close = open + c.step;
        bars.push_back(MakeBar(1'735'722'060 + 60 * i, open, std::max(open, close) + 0.1,
                               std::min(open, close) - 0.1, close, 100));
      }
      chart_->UpdateKLineData("rb2505", bars);
      chart_->m_lastPrice = bars.back().close;
      chart_->Invalidate();
      const auto& surface = Paint();
      const int right = chart_->m_mainPaneX + chart_->m_mainPaneW;
      const std::string tag = fmt::format("{:.2f}", bars.back().close);
      const ChartTextRun* run = nullptr;
      for (const auto& r : runs_) {
        if (r.text == tag && r.x >= float(right)) run = &r;
      }
      ASSERT_NE(run, nullptr);
      // The fill beside the text: left of it on the light tag (inset 6 px),
      // right of it on the dark one.
      const int fill_x =
          run->x > float(right + 1) ? int(run->x) - 3 : right + int(run->size * 0.6f * float(tag.size())) + 3;
      const uint32_t fill = surface.PixelAt(fill_x, int(run->y - run->size / 3));
      const unsigned a = run->color >> 24;
      const auto mix = [&](int shift) {
        const unsigned t = (run->color >> shift) & 0xFF, b = (fill >> shift) & 0xFF;
        return ((t * a + b * (255 - a)) / 255) << shift;
      };
      const uint32_t text = 0xFF000000u | mix(16) | mix(8) | mix(0);
      EXPECT_GE(zov::uikit::ContrastRatio(text, fill | 0xFF000000u), zov::uikit::kMinTextContrast)
          << fmt::format("#{:08X} on #{:08X}", run->color, fill);
      const float pane_top = float(chart_->m_mainPaneY), pane_bottom = pane_top + float(chart_->m_mainPaneH);
      EXPECT_LE(run->y + 1, pane_bottom) << "the tag's text reaches the time axis";
      EXPECT_GE(run->y - run->size * 0.8f, pane_top) << "the tag's text reaches the title row";
      const uint32_t below = surface.PixelAt(fill_x, int(pane_bottom) + 2);
      EXPECT_NE(below, fill) << "the tag's fill reaches the time axis";
    }
  }
  quorvel::app::SelectThemePalette(0, quorvel::app::CurrentThemePalette());
}

// The scale's top and bottom labels read the pane's high and low, as do the
// high and low marks: when a mark ends up beside its scale label (the high or
// low is one of the newest bars) the price is not said twice side by side.
TEST_F(ChartPaintTest, AHighOrLowBesideTheScaleIsReadOnce) {
  struct Case {
    const char* what;
    double step;  // per bar: rising puts the high at the newest bar, falling the low
  } cases[] = {{"rising", 0.5}, {"falling", -0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<KLineBar> bars;
    for (int i = 0; i < 600; ++i) {
      // The extreme a few bars before the newest, its mark to the right.
      const int k = i < 585 ? i : 585 - (i - 585);
      const double open = 400 + c.step * k, close = open + (i < 585 ? c.step : -c.step);
      bars.push_back(MakeBar(1'735'722'060 + 60 * i, open, std::max(open, close) + 0.1,
                             std::min(open, close) - 0.1, close, 100));
    }
    chart_->UpdateKLineData("rb2505", bars);
    chart_->m_lastPrice = 0;  // no tag: the marks and the scale only
    Paint();
    const float line = 14;
    int marks = 0;
    for (size_t a = 0; a < runs_.size(); ++a) {
      for (size_t b = a + 1; b < runs_.size(); ++b) {
        const auto& x = runs_[a];
        const auto& y = runs_[b];
        if (x.text != y.text || x.text.find('.') == std::string::npos) continue;
        ++marks;
        const float wx = 8.0f * float(x.text.size());  // digits of the 14 px font
        const float wy = 8.0f * float(y.text.size());
        const float across = std::max(x.x, y.x) - std::min(x.x + wx, y.x + wy);
        const bool apart = std::fabs(x.y - y.y) >= line || across >= 4 * line;
        EXPECT_TRUE(apart) << x.text << " at " << x.x << "," << x.y << " and " << y.x << "," << y.y;
      }
    }
    EXPECT_GE(marks, 1) << "the high and low are read somewhere";
  }
}

// A quiet forex pair: the pane spans a few of its smallest steps, so
// neighbouring scale rows round to one price. Each price reads once.
TEST_F(ChartPaintTest, ScaleRowsRoundingToOnePriceReadOnce) {
  const double spans[] = {0.00002, 0.00004, 0.0001};
  for (const double span : spans) {
    SCOPED_TRACE(span);
    std::vector<KLineBar> bars;
    for (int i = 0; i < 120; ++i) {
      const double open = 1.07055 + span * ((i % 3) - 1) * 0.5;
      bars.push_back(
          MakeBar(1'735'722'060 + 60 * i, open, 1.07055 + span / 2, 1.07055 - span / 2, open, 100));
    }
    chart_->SetPriceDecimals(5);
    chart_->UpdateKLineData("EURUSD", bars);
    chart_->m_lastPrice = 0;
    Paint();
    const float scale_x = float(chart_->m_mainPaneX + chart_->m_mainPaneW + 10);
    std::vector<std::string> labels;
    for (const auto& run : runs_) {
      if (run.x == scale_x) labels.push_back(run.text);
    }
    EXPECT_FALSE(labels.empty());
    std::vector<std::string> once = labels;
    std::sort(once.begin(), once.end());
    once.erase(std::unique(once.begin(), once.end()), once.end());
    EXPECT_EQ(once.size(), labels.size()) << ::testing::PrintToString(labels);
  }
}

// A range of one price (a first tick's bar, a market that did not move):
// the high and the low are that one price, read once beside the bars, and
// the scale's labels, all of that price, say it once between them and the
// last-price tag.
TEST_F(ChartPaintTest, ARangeOfOnePriceIsReadOnce) {
  struct Case {
    const char* what;
    int bars, width, marks;
  } cases[] = {{"one bar", 1, kWidth, 1},
               {"five bars", 5, kWidth, 1},
               {"sixty bars", 60, kWidth, 1},
               {"one bar, the tag a few letters from its mark", 1, 200, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window_.ResizeClient(c.width, kHeight);
    auto bars = WalkBars(c.bars);
    for (auto& bar : bars) bar.open = bar.high = bar.low = bar.close = 100;
    chart_->UpdateKLineData("rb2505", bars);
    Paint();
    int marks = 0, scale = 0;
    for (const auto& run : runs_) {
      if (run.text != "100.00") continue;
      (run.x < float(chart_->m_mainPaneX + chart_->m_mainPaneW) ? marks : scale) += 1;
    }
    EXPECT_EQ(marks, c.marks) << "the high and low marks";
    EXPECT_EQ(scale, 1) << "the scale's labels and the last-price tag";
  }
}

// A slide into a long flat band of candles at its bottom (or a climb to one
// at its top): the extreme is among the newest bars, with candles all round
// it for more than a mark's width and height.
std::vector<KLineBar> BandAtTheEnd(double step) {
  std::vector<KLineBar> bars;
  const double sign = step > 0 ? 1 : -1;
  for (int i = 0; i < 300; ++i) {
    const double base = 400 + step * std::min(i, 240) + sign * ((i % 3) * 0.1 + (i == 290 ? 0.1 : 0));
    const double close = base + ((i % 2) != 0 ? 0.15 : -0.15);
    bars.push_back(MakeBar(1'735'722'060 + 60 * i, base, std::max(base, close) + 0.1,
                           std::min(base, close) - 0.1, close, 100));
  }
  return bars;
}

// The high and low marks sit beside their bars, and where that lies on
// neighbouring candles they move out to where they cover none, however far
// the candles reach round them.
TEST_F(ChartPaintTest, HighAndLowMarksStayOffTheCandles) {
  struct Case {
    std::string what;
    std::vector<KLineBar> bars;
  };
  const Case cases[] = {{"120 bars", WalkBars(120)},
                        {"300 bars", WalkBars(300)},
                        {"600 bars", WalkBars(600)},
                        {"a low in a band of candles", BandAtTheEnd(-0.1)},
                        {"a high in a band of candles", BandAtTheEnd(0.1)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chart_->UpdateKLineData("rb2505", c.bars);
    chart_->m_lastPrice = 0;
    Paint();
    int marks = 0;
    for (const auto& run : runs_) {
      if (run.size != 14 || run.x >= float(chart_->m_mainPaneX + chart_->m_mainPaneW)) continue;
      if (run.text.find_first_not_of("0123456789.") != std::string::npos) continue;
      ++marks;
      const float left = run.x, right = run.x + 8.4f * float(run.text.size());
      const float top = run.y - 11.2f, bottom = run.y + 2.8f;
      for (int i = chart_->m_firstVisible; i <= chart_->m_lastVisible; ++i) {
        const float x = float(chart_->m_mainPaneX + (i - chart_->m_firstVisible) * chart_->m_slotWidth);
        const float high = float(chart_->PriceToY(chart_->m_bars[size_t(i)].high));
        const float low = float(chart_->PriceToY(chart_->m_bars[size_t(i)].low));
        const bool over = x < right && left < x + float(chart_->m_bodyWidth) && high < bottom && top < low;
        EXPECT_FALSE(over) << run.text << " over bar " << i;
        if (over) break;
      }
    }
    EXPECT_EQ(marks, 2);
  }
}

// The averages' and sub-panes' value texts take their lines' colours; on the
// white skin a yellow line's text would not read, so it is drawn darker.
TEST_F(ChartPaintTest, LegendTextsReadOnEverySkin) {
  chart_->UpdateKLineData("rb2505", WalkBars(300));
  chart_->ToggleMainIndicator(kOverlayEma);
  chart_->ToggleSubIndicator(kSubMacd);
  for (int skin : {0, 1, 2}) {
    SCOPED_TRACE(skin);
    quorvel::app::SelectThemePalette(skin, quorvel::app::CurrentThemePalette());
    chart_->Invalidate();
    Paint();
    const uint32_t ground = quorvel::app::CurrentThemePalette().chartBackground | 0xFF000000u;
    int legends = 0;
    for (const auto& run : runs_) {
      if (run.text.rfind("EMA", 0) != 0 && run.text.rfind("DIF", 0) != 0 && run.text.rfind("DEA", 0) != 0)
        continue;
      ++legends;
      EXPECT_GE(zov::uikit::ContrastRatio(run.color, ground), zov::uikit::kMinTextContrast) << run.text;
    }
    EXPECT_GE(legends, 3);
  }
  quorvel::app::SelectThemePalette(0, quorvel::app::CurrentThemePalette());
}

// Sixteen moving-average entries do not fit beside the title: the row keeps
// the first ones in order and stops before the adjust button, or before the
// chart's edge when the button is hidden.
TEST_F(ChartPaintTest, TheTitleRowStopsBeforeTheAdjustButton) {
  chart_->UpdateKLineData("rb2505", WalkBars(300));
  chart_->ToggleMainIndicator(kOverlayEma | kOverlayMa | kOverlayMa2);
  for (bool button : {true, false}) {
    SCOPED_TRACE(button ? "with the button" : "without it");
    chart_->m_showAdjustButton = button;
    Paint();
    const auto& ctrl = chart_->m_ctrlRect;
    const float end = button ? float(chart_->m_adjustButtonRect.x) : float(ctrl.x + ctrl.w);
    std::vector<std::string> entries;
    for (const auto& run : runs_) {
      if (run.y >= chart_->m_mainPaneY || run.text.find('=') == std::string::npos) continue;
      entries.push_back(run.text);
      // The fixture's measurer reads only the size.
      const float right =
          run.x + chart_->Measurer().InkWidth(zov::canvas::FontSpec("", run.size, false), run.text);
      EXPECT_LE(right, end) << run.text << " runs past " << end;
    }
    ASSERT_GE(entries.size(), 3u);
    EXPECT_LT(entries.size(), 16u) << "nothing was left out: the case shows no overflow";
    EXPECT_EQ(entries.front().rfind("EMA", 0), 0u) << entries.front();
  }
}

// A narrow chart (a cell of a split grid) lays out its title row as the
// room allows: the title is shown whole between the period and adjust
// buttons or not at all, never under the adjust button's text.
TEST_F(ChartPaintTest, ANarrowChartsTitleStaysClearOfTheAdjustButton) {
  chart_->SetSymbolTitle(L"EURUSD", L"欧元/美元");
  chart_->m_showPeriodButton = true;
  const std::string title = "欧元/美元";
  struct Case {
    int width;
    bool shown;
  } cases[] = {{400, true}, {230, true}, {200, false}, {170, false}};
  for (bool bars : {false, true}) {
    if (bars) chart_->UpdateKLineData("EURUSD", WalkBars(40));
    for (const Case& c : cases) {
      SCOPED_TRACE(fmt::format("{} px, {}", c.width, bars ? "with bars" : "without bars"));
      window_.ResizeClient(c.width, 300);
      Paint();
      const auto* run = FindRun(title);
      EXPECT_EQ(run != nullptr, c.shown);
      if (run == nullptr) continue;
      const float right = run->x + chart_->Measurer().InkWidth(zov::canvas::FontSpec("", 14, false), title);
      EXPECT_LE(right + 4, float(chart_->m_adjustButtonRect.x)) << "the title runs under the button";
    }
  }
}

TEST_F(ChartPaintTest, LegendRowsAndPositionTags) {
  auto bars = WalkBars(200);
  chart_->UpdateKLineData("rb2505", bars);
  chart_->ToggleMainIndicator(kOverlayMa | kOverlayBoll | kOverlaySar | kOverlayGmma);
  const int last = static_cast<int>(chart_->m_bars.size()) - 1;
  chart_->m_maSeries[0][last] = 12.34;
  Paint();
  EXPECT_NE(FindRun("MA5=12.34"), nullptr);
  const ChartTextRun* boll = nullptr;
  const ChartTextRun* sar = nullptr;
  const ChartTextRun* gmma = nullptr;
  for (const auto& run : runs_) {
    if (run.text.rfind("BOLL UP", 0) == 0) boll = &run;
    if (run.text == "SAR(0.02,0.2)  ") sar = &run;
    if (run.text == "顾比  ") gmma = &run;
  }
  ASSERT_TRUE(boll && sar && gmma);
  EXPECT_EQ(sar->y, boll->y + 16);
  EXPECT_EQ(gmma->y, boll->y + 32);

  chart_->ClearOrderPriceLines();
  chart_->m_lastPrice = -1;
  chart_->SetOrderPriceLine('B', 3500, 2, 10);
  const auto saved = chart_->m_bars;
  std::vector<KLineBar> high;
  for (auto b : saved) {
    b.open += 3400, b.close += 3400, b.high += 3400, b.low += 3400;
    high.push_back(b);
  }
  high.back().high = 3600;
  high.back().low = 3400;
  chart_->UpdateKLineData("rb2505", high);
  Paint();
  EXPECT_NE(FindRun(" 2手多单 3500 "), nullptr);
  EXPECT_FALSE(HasRunStartingWith(" 200")) << "no profit before a price";
  chart_->m_lastPrice = 3510;
  Paint();
  EXPECT_NE(FindRun(" 200  0.29%"), nullptr);
}

TEST_F(ChartPaintTest, InfoBoxChangeIsRelativeToTheOpen) {
  const int64_t t0 = WallTime(2025, 1, 2, 9, 1);
  chart_->UpdateKLineData("rb2505", {MakeBar(t0, 9.5, 10.2, 9.4, 10.0), MakeBar(t0 + 60, 0.5, 1, 0.4, 0.5)});
  // A history load drops a bar opening at 0; the box still copes with one set in place.
  chart_->m_bars[1].open = 0;
  chart_->m_crossFlags |= 0x40;
  chart_->m_cursorIndex = 0;
  Paint();
  EXPECT_NE(FindRun("0.50"), nullptr);
  EXPECT_NE(FindRun("5.26%"), nullptr);
  chart_->m_cursorIndex = 1;
  Paint();
  EXPECT_NE(FindRun("--"), nullptr) << "an open of 0 has no change percent";
}

TEST_F(ChartPaintTest, ExRightsBadgesOnDayChartsOnly) {
  chart_->SetPeriod(6);
  std::vector<KLineBar> bars;
  for (int d = 2; d <= 10; ++d)
    bars.push_back(MakeBar(WallTime(2025, 1, d) - zov::kExchangeUtcOffsetSeconds, 10, 11, 9, 10.5));
  chart_->UpdateKLineData("sh600519", bars);
  XdxrEvent a;
  a.year = 2025, a.month = 1, a.day = 5, a.category = 1, a.fenhong = 10;
  XdxrEvent b = a;
  b.songzhuangu = 3;
  chart_->m_exRightsRecords = {a, b};
  Paint();
  ASSERT_EQ(chart_->m_exRightsMarks.size(), 1u);
  EXPECT_EQ(chart_->m_exRightsMarks[0].records.size(), 2u);
  const auto& mark = chart_->m_exRightsMarks[0];
  host_.MouseMove(Hwnd(), {(mark.left + mark.right) / 2, (mark.top + mark.bottom) / 2});
  Paint();
  EXPECT_NE(FindRun("── 第 1 次除权除息 ──"), nullptr);
  EXPECT_NE(FindRun("── 第 2 次除权除息 ──"), nullptr);

  chart_->SetPeriod(4);
  chart_->UpdateKLineData("sh600519", bars);
  Paint();
  EXPECT_TRUE(chart_->m_exRightsMarks.empty());
}

TEST_F(ChartPaintTest, TradeRecordsDrawDiscsAndTheirLineOnRequest) {
  chart_->UpdateKLineData("rb2505", WalkBars(100));
  const auto& bars = chart_->m_bars;
  auto record = std::make_shared<ChartTradeRecord>();
  record->symbol = "rb2505";
  record->side = 'B';
  record->openTime = bars[80].time;
  record->openPrice = bars[80].close;
  record->closeTime = bars[90].time;
  record->closePrice = bars[90].close;
  chart_->AddTradeRecord(record);
  for (bool line : {false, true}) {
    chart_->m_showTrades[0] = line;
    const auto& surface = Paint();
    const ChartTextRun* buy = FindRun("B");
    const ChartTextRun* sell = FindRun("S");
    ASSERT_TRUE(buy && sell);
    EXPECT_LT(buy->x, sell->x) << "B at the entry, S at the exit";
    // Midway between the discs the line shows only when asked for.
    const int mx = static_cast<int>((chart_->BarCentreX(80) + chart_->BarCentreX(90)) / 2);
    const int my = (chart_->PriceToY(bars[80].close) + chart_->PriceToY(bars[90].close)) / 2;
    bool red = false;
    for (int dy = -2; dy <= 2; ++dy) {
      const uint32_t px = surface.PixelAt(mx, my + dy);
      red = red || (((px >> 16) & 0xFF) > 0xA0 && ((px >> 8) & 0xFF) < 0x70 && (px & 0xFF) < 0x70);
    }
    EXPECT_EQ(red, line);
  }
}

TEST_F(ChartPaintTest, StructureDrawingsShowWithTheirLegendRows) {
  chart_->UpdateKLineData("rb2505", WalkBars(300));
  struct Case {
    uint32_t bit;
    const char* legend;
    bool found;
  };
  const Case cases[] = {
      {kOverlayTrendChannel, "趋势通道(", false}, {kOverlayOscBox, "震荡箱体(", false},
      {kOverlayWave, "波浪(34,55)", true},        {kOverlayRule123, "123法则:", true},
      {kOverlayChan, "缠论(笔:", true},
  };
  for (const auto& c : cases) {
    chart_->m_mainOverlays = 0;
    chart_->ToggleMainIndicator(c.bit);
    const bool found = c.bit == kOverlayTrendChannel
                           ? (chart_->m_upTrendChannel.found || chart_->m_downTrendChannel.found)
                       : c.bit == kOverlayOscBox ? chart_->m_oscBox.found
                                                 : true;
    if (!found) continue;  // nothing to draw for this walk
    Paint();
    EXPECT_TRUE(HasRunStartingWith(c.legend)) << c.legend;
    if (c.bit == kOverlayChan && !chart_->m_chanSignals.empty()) {
      EXPECT_TRUE(FindRun("低吸") != nullptr || FindRun("高抛") != nullptr || FindRun("买1") != nullptr ||
                  FindRun("卖1") != nullptr);
    }
  }
  // A falling channel draws its edges in its own colour.
  chart_->m_mainOverlays = 0;
  chart_->ToggleMainIndicator(kOverlayTrendChannel);
  if (chart_->m_downTrendChannel.found && chart_->m_downTrendChannel.endBar >= chart_->m_firstVisible) {
    const auto& surface = Paint();
    int edge = 0;
    for (int y = chart_->m_mainPaneY; y < chart_->m_mainPaneY + chart_->m_mainPaneH; ++y) {
      for (int x = chart_->m_mainPaneX; x < chart_->m_mainPaneX + chart_->m_mainPaneW; ++x) {
        const uint32_t px = surface.PixelAt(x, y);
        edge += std::abs(int((px >> 16) & 0xFF) - 0x55) < 16 && std::abs(int((px >> 8) & 0xFF) - 0xAA) < 16 &&
                std::abs(int(px & 0xFF) - 0x73) < 16;
      }
    }
    EXPECT_GT(edge, 10);
  }
}

TEST_F(ChartPaintTest, AdxRowNamesDirectionAndStrength) {
  chart_->UpdateKLineData("rb2505", WalkBars(60));
  chart_->ToggleSubIndicator(kSubAdx);
  struct Case {
    double previous, last;
    const char* words;
  };
  const Case cases[] = {
      {20, 25.0, "  增强↑  强趋势"},
      {30, 19.99, "  减弱↓  弱/无趋势"},
      {40, 50.0, "  增强↑  极强趋势"},
      {10, 20.0, "  增强↑  趋势形成"},
  };
  for (const auto& c : cases) {
    chart_->m_adxSeries.assign(chart_->m_bars.size(), 30.0);
    chart_->m_adxSeries[chart_->m_bars.size() - 2] = c.previous;
    chart_->m_adxSeries.back() = c.last;
    chart_->m_adxMax = 60;
    chart_->m_adxMin = 0;
    Paint();
    EXPECT_NE(FindRun(c.words), nullptr) << c.words;
  }
}

// How much of `fg` over `bg` a pixel shows (0 none, 1 all); -1 when it is no blend of the two.
double BlendOf(uint32_t px, uint32_t fg, uint32_t bg) {
  double sum = 0;
  int channels = 0;
  std::vector<double> alphas;
  for (int shift : {16, 8, 0}) {
    const int p = int((px >> shift) & 0xFF), f = int((fg >> shift) & 0xFF), b = int((bg >> shift) & 0xFF);
    if (std::abs(f - b) < 24) {
      if (std::abs(p - b) > 24) return -1;
      continue;
    }
    alphas.push_back(double(p - b) / double(f - b));
    sum += alphas.back();
    ++channels;
  }
  if (channels == 0) return -1;
  const double alpha = sum / channels;
  for (double a : alphas) {
    if (std::abs(a - alpha) > 0.2) return -1;
  }
  return alpha;
}

class SubPanePaintTest : public ChartPaintTest {
 protected:
  // Bars by index: volume 300 on even bars, 100 on odd ones; rising, flat and
  // falling in turn; trade counts 40 and 20 with a zero on bar 6.
  void LoadBars(int count, bool with_counts = true, int64_t volume_scale = 1) {
    const int64_t t0 = WallTime(2025, 1, 2, 9, 1);
    std::vector<KLineBar> bars;
    for (int i = 0; i < count; ++i) {
      const double open = i % 3 == 2 ? 12 : 10, close = i % 3 == 0 ? 12 : 10;
      KLineBar bar = MakeBar(t0 + 60 * i, open, 13, 9, close, (i % 2 == 0 ? 300 : 100) * volume_scale);
      bar.tradeCount = !with_counts || i == 6 ? 0 : i % 2 == 0 ? 40 : 20;
      bars.push_back(bar);
    }
    chart_->m_zoomLevel = 11;
    chart_->ApplyZoomLevel();
    chart_->UpdateKLineData("rb2505", bars);
  }
  const ChartRect& PaneOf(int bit) const {
    for (size_t k = 0; k < chart_->m_subPaneList.size(); ++k) {
      if (chart_->m_subPaneList[k] == bit) return chart_->m_subPaneRects[k];
    }
    ADD_FAILURE() << "no pane " << bit;
    return chart_->m_subPaneRects.front();
  }
  int SlotX(const ChartRect& r, int i) const {
    return int(chart_->m_slotWidth * (i - chart_->m_firstVisible) + r.x);
  }
  // A row inside the pane's lower quarter that no grid line crosses.
  static int ProbeRow(const ChartRect& r) {
    int y = r.y + r.h * 3 / 4;
    if ((y - r.y) % (r.h / 5) == 0) ++y;
    return y;
  }
};

// A chart of a split layout is a few hundred pixels wide: a sub-pane's title
// row keeps the order of its texts and leaves out those past the pane's edge
// rather than drawing them cut.
TEST_F(SubPanePaintTest, TitleRowsOfANarrowChartStayInsideTheirPanes) {
  LoadBars(80);
  chart_->ToggleSubIndicator(kSubVol | kSubMacd);
  for (int width : {1000, 300}) {
    SCOPED_TRACE(width);
    chart_->SetFixedWidth(width);
    Paint();
    for (int bit : {kSubVol, kSubMacd}) {
      const ChartRect& r = PaneOf(bit);
      int shown = 0;
      float right = 0;
      for (const auto& run : runs_) {
        if (run.y != float(r.y + 14) || run.x < float(r.x) || run.x > float(r.x + r.w)) continue;
        const float end = run.x + measurer_.Advance(zov::canvas::FontSpec("", run.size), run.text);
        EXPECT_LE(end, float(r.x + r.w)) << run.text;
        EXPECT_GE(run.x, right) << run.text << " drawn over the text before it";
        right = end;
        ++shown;
      }
      EXPECT_GE(shown, 1) << bit;
    }
  }
}

// A forex pair's or an index's volumes run to ten digits, wider than the axis
// column beside the pane: its labels then read in 万 and 亿 (or K, M, B).
TEST_F(SubPanePaintTest, VolumeAxisLabelsFitBesideThePane) {
  struct Case {
    quorvel::app::UiLanguage lang;
    int64_t scale;
    const char* unit;  // of the maximum's label
  } cases[] = {{quorvel::app::kLangZhCN, 1, nullptr},
               {quorvel::app::kLangZhCN, 5'000'000, "亿"},
               {quorvel::app::kLangEnUS, 5'000'000, "B"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.lang)) + " " + std::to_string(c.scale));
    quorvel::app::CUiLanguageManager::Instance().SetLanguage(c.lang);
    LoadBars(24, false, c.scale);
    if (std::find(chart_->m_subPaneList.begin(), chart_->m_subPaneList.end(), int(kSubVol)) ==
        chart_->m_subPaneList.end())
      chart_->ToggleSubIndicator(kSubVol);
    Paint();
    const ChartRect& r = PaneOf(kSubVol);
    const float edge = float(chart_->m_ctrlRect.x + chart_->m_ctrlRect.w);
    int labels = 0;
    bool top = c.unit == nullptr;
    for (const auto& run : runs_) {
      if (run.x != float(r.x + r.w + 10) || run.y < float(r.y) || run.y > float(r.y + r.h + 14)) continue;
      ++labels;
      top = top || run.text.find(c.unit) != std::string::npos;
      EXPECT_LE(run.x + measurer_.Advance(zov::canvas::FontSpec("", run.size), run.text), edge) << run.text;
    }
    EXPECT_GE(labels, 2);
    EXPECT_TRUE(top) << c.unit;
  }
  quorvel::app::CUiLanguageManager::Instance().SetLanguage(quorvel::app::kLangZhCN);
}

// Rising and flat bars are outlined, falling ones filled, in both panes; a
// trade count of zero is a line on the pane's bottom.
TEST_F(SubPanePaintTest, VolumeAndTradeCountBarsAreHollowOrFilledByDirection) {
  LoadBars(24);
  chart_->ToggleSubIndicator(kSubVol | kSubTcnt);
  const auto& surface = Paint();
  const auto& p = quorvel::app::CurrentThemePalette();
  ASSERT_GE(chart_->m_bodyWidth, 6);
  ASSERT_LE(chart_->m_firstVisible, 6);
  struct Case {
    int bar;
    uint32_t edge;
    bool filled;
  };
  const Case cases[] = {{12, p.barRise, false}, {16, p.barFlat, false}, {14, p.barFall, true}};
  for (int bit : {kSubVol, kSubTcnt}) {
    const ChartRect& r = PaneOf(bit);
    const int y = ProbeRow(r);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "pane " << bit << " bar " << c.bar);
      const int x = SlotX(r, c.bar);
      EXPECT_EQ(surface.PixelAt(x, y), c.edge);
      EXPECT_EQ(surface.PixelAt(x + 3, y), c.filled ? c.edge : p.chartBackground);
    }
  }
  const ChartRect& counts = PaneOf(kSubTcnt);
  const int x6 = SlotX(counts, 6);
  const int bottom = counts.y + counts.h;
  EXPECT_TRUE(surface.PixelAt(x6 + 3, bottom) == p.barRise ||
              surface.PixelAt(x6 + 3, bottom - 1) == p.barRise)
      << "a zero count is a line on the bottom";
  EXPECT_EQ(surface.PixelAt(x6 + 3, counts.y + counts.h - 4), p.chartBackground);
}

// The volume pane's 20-bar average: a line from bar 19 on, a dot while only
// one average is in view, and the value row that reads it.
TEST_F(SubPanePaintTest, VolumePaneDrawsItsAverageAndReadsItInItsValueRow) {
  const auto& p = quorvel::app::CurrentThemePalette();
  struct Case {
    int bars;
    const char* row;
  };
  const Case cases[] = {{24, "VOL:100 MA20:200 0.50倍"}, {20, "VOL:100 MA20:200 0.50倍"}, {19, "VOL:300"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bars);
    LoadBars(c.bars);
    if (chart_->m_subPaneList.empty()) chart_->ToggleSubIndicator(kSubVol);
    const auto& surface = Paint();
    EXPECT_NE(FindRun(c.row), nullptr) << c.row;
    EXPECT_FALSE(HasRunStartingWith("VOL  ")) << "no bare title under the row";
    const ChartRect& r = PaneOf(kSubVol);
    // The pane's top row (16 px, or half a short pane) is its title's: the bars scale below it.
    const int title = std::min(16, r.h / 2);
    const double unit = double(chart_->m_volumeMax) / (r.h - title);
    ASSERT_EQ(chart_->m_volumeMax, 300);
    const int y = r.y + r.h - int(200 / unit);
    const float w = chart_->m_bodyWidth - 1;
    // Strongest showing of the line's colour around a point of the average.
    auto line_at = [&](int x) {
      double best = 0;
      for (int row = y - 1; row <= y + 1; ++row)
        best = std::max(best, BlendOf(surface.PixelAt(x, row), p.indicatorLine2, p.chartBackground));
      return best;
    };
    // Above the short bar 19 (volume 100, top well below the average).
    const int x19 = SlotX(r, 19);
    if (c.bars == 24) {
      // The tallest bars (volume 300) stop below the title row.
      auto bar_in_row = [&](int y) {
        for (int x = r.x; x < r.x + r.w; ++x) {
          if (surface.PixelAt(x, y) == p.barFall || surface.PixelAt(x, y) == p.barRise) return true;
        }
        return false;
      };
      EXPECT_FALSE(bar_in_row(r.y + 1)) << "a bar in the title row";
      EXPECT_TRUE(bar_in_row(r.y + title + 2));
      EXPECT_GT(line_at(x19 + int(w / 2)), 0.5) << "the line runs over bar 19";
      EXPECT_GT(line_at(SlotX(r, 21) + int(w / 2)), 0.5) << "and bar 21";
      EXPECT_LT(line_at(SlotX(r, 17) + int(w / 2)), 0.1) << "nothing before bar 19";
    } else if (c.bars == 20) {
      EXPECT_GT(line_at(x19 + int(w / 2)), 0.5) << "a dot at the bar's middle";
      EXPECT_LT(line_at(x19 - 6), 0.1) << "no line";
    } else {
      EXPECT_LT(line_at(SlotX(r, 17) + int(w / 2)), 0.1);
    }
  }
}

// The trade-count pane names itself by its value; a pane of zeros (day bars
// without counts) has one axis label, where its values lie.
TEST_F(SubPanePaintTest, TradeCountPaneReadsItsCountAndAZeroScaleHasOneLabel) {
  struct Case {
    bool counts;
    const char* row;
  };
  const Case cases[] = {{true, "笔数  40"}, {false, "笔数  0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    LoadBars(23, c.counts);
    if (chart_->m_subPaneList.empty()) chart_->ToggleSubIndicator(kSubTcnt);
    Paint();
    EXPECT_NE(FindRun(c.row), nullptr);
    EXPECT_FALSE(HasRunStartingWith("TCNT"));
    const ChartRect& r = PaneOf(kSubTcnt);
    std::vector<const ChartTextRun*> labels;
    for (const auto& run : runs_) {
      if (run.x == float(r.x + r.w + 10) && run.y > r.y && run.y <= r.y + r.h) labels.push_back(&run);
    }
    ASSERT_FALSE(labels.empty());
    if (!c.counts) {
      ASSERT_EQ(labels.size(), 1u);
      EXPECT_EQ(labels[0]->text, "0");
      EXPECT_GT(labels[0]->y, r.y + r.h / 2) << "at the bottom, where the zeros are drawn";
    }
    std::set<std::string> distinct;
    for (const auto* run : labels) EXPECT_TRUE(distinct.insert(run->text).second) << run->text << " twice";
  }
}

// In English the chart's own texts (period, adjust button, legends) read in
// English from the shipped catalogue; the symbol's name is data and stays.
TEST_F(ChartPaintTest, TheChartsOwnTextsReadInEnglish) {
  auto& languages = app::CUiLanguageManager::Instance();
  languages.LoadCatalogs(QUORVEL_SKIN_DIR);
  languages.SetLanguageByCode("en-US");
  chart_->UpdateKLineData("rb2505", WalkBars(300));
  struct Case {
    uint32_t bit;
    const char* legend;
  };
  const Case cases[] = {
      {0, "Fwd adj."},
      {kOverlayGmma, "GMMA  "},
      {kOverlayTurtle, "Turtle(21,34,55)"},
      {kOverlayWave, "Waves(34,55)"},
      {kOverlayRule123, "123 rule:"},
      {kOverlayChan, "Chan(strokes:"},
  };
  for (const auto& c : cases) {
    chart_->m_mainOverlays = 0;
    if (c.bit != 0) chart_->ToggleMainIndicator(c.bit);
    Paint();
    EXPECT_TRUE(HasRunStartingWith(c.legend)) << c.legend;
    EXPECT_TRUE(std::any_of(runs_.begin(), runs_.end(), [](const ChartTextRun& run) {
      return run.text.size() > 4 && run.text.substr(run.text.size() - 4) == "(1m)";
    })) << "the title names the period in English";
    for (const auto& run : runs_) {
      const bool cjk = std::any_of(run.text.begin(), run.text.end(),
                                   [](char ch) { return static_cast<unsigned char>(ch) >= 0xE4; });
      EXPECT_FALSE(cjk) << c.legend << ": " << run.text;
    }
  }
  languages.SetLanguageByCode("zh-CN");
  languages.Clear();
}

}  // namespace
}  // namespace quorvel::chart::testing
