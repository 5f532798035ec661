// Frame-sized drawing loads of the chart and the chat view on a 1600x900
// surface: candles (body rect + wick line), text runs, measuring.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "zov/canvas/canvas.h"
#include "zov/canvas/fixed_advance_text_measurer.h"
#include "zov/canvas/pango_text_measurer.h"
#include "zov/canvas/text_measurer.h"

namespace zov::canvas {
namespace {

// Draws, measures and encodes synthetic chart content over and over to time the canvas library.
// Candles, polyline points and the MakeLabels texts are built ahead of the timed loop; whatever
// sits inside it, such as an erase or a new Canvas, counts as time. MakeCandles and DrawCandles
// feed both the candle and the PNG benchmark. Where drawing is checked, the check runs after the
// loop, on what the passes left behind, and reports through SkipWithError.
constexpr int kWidth = 1600;
constexpr int kHeight = 900;

struct Candle {
  float x, open, close, high, low;
};

// Prices double as y coordinates, with no scaling step. Each bar opens at the last close, moved by
// a sine so the data repeats from run to run: bar 0 opens and closes at 450, bar 1 closes near
// 454.3 with its wick from 443 to about 461.3.
std::vector<Candle> MakeCandles(int count) {
  std::vector<Candle> out;
  out.reserve(count);
  float price = 450;
  for (int bar_idx = 0; bar_idx < count; ++bar_idx) {
    float open = price;
    float close = price + std::sin(bar_idx * 0.37f) * 12;
    float high = std::max(open, close) + 6 + (bar_idx % 7);
    float low = std::min(open, close) - 6 - (bar_idx % 5);
    // Wraps after 1580 bars, so x stays within 10 to 1589 and a 6-wide body ends by 1595. Bars
    // start one pixel apart and therefore overlap.
    out.push_back({float(bar_idx % 1580) + 10, open, close, high, low});
    // The clamp bounds the next open. A close can pass it by at most 12 and a wick by 12 more, so
    // everything stays between y 58 and 844, inside the surface.
    price = std::clamp(close, 80.0f, 820.0f);
  }
  return out;
}

// A rising or unchanged candle costs two draws, wick and hollow body; a falling one costs three,
// with a fill under its outline. `anti_alias` reaches only that fill.
void DrawCandles(Canvas& canvas, const std::vector<Candle>& candles, bool anti_alias) {
  Paint rise = Paint::Stroke(0xFFFF4D4F, 1, false).SetCap(StrokeCap::kSquare);
  Paint fall_fill = Paint::Fill(0xFF14C08A, anti_alias);
  Paint fall_line = Paint::Stroke(0xFF14C08A, 1, false).SetCap(StrokeCap::kSquare);
  for (const Candle& c : candles) {
    bool up = c.close >= c.open;
    const Paint& line = up ? rise : fall_line;
    canvas.DrawLine(c.x + 3, c.high, c.x + 3, c.low, line);
    // The extra 1 keeps a body visible when open equals close: 450 and 450 give a box from 450 to
    // 451.
    RectF body{c.x, std::min(c.open, c.close), c.x + 6, std::max(c.open, c.close) + 1};
    if (up) {
      canvas.DrawRect(body, rise);
    } else {
      canvas.DrawRect(body, fall_fill);
      canvas.DrawRect(body, fall_line);
    }
  }
}

// Pixels of the surface that differ from `background`: a benchmark whose
// drawing went wrong (nothing drawn) fails instead of reporting a fast time.
int64_t PixelsOtherThan(const Surface& surface, uint32_t background) {
  int64_t count = 0;
  // The scan uses the file's constants, not the surface's own size, so the surface must be at
  // least kWidth by kHeight.
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) count += surface.RawPixelAt(x, y) != background;
  }
  return count;
}

void BM_Candles10k(benchmark::State& state) {
  Surface surface(kWidth, kHeight);
  std::vector<Candle> candles = MakeCandles(10000);
  const bool anti_alias = state.range(0) != 0;
  for (auto _ : state) {
    // Each pass starts from a plain background, so the pixel count after the loop sees the last
    // frame alone.
    surface.Erase(0xFF14151A);
    Canvas canvas(surface);
    DrawCandles(canvas, candles, anti_alias);
    benchmark::DoNotOptimize(surface.RawPixelAt(800, 450));
  }
  // 10,000 candles across the width cover a good part of the surface.
  if (PixelsOtherThan(surface, 0xFF14151A) < 10'000) state.SkipWithError("the candles are not drawn");
  // Counts candles, not frames, so the rate reads as candles per second.
  state.SetItemsProcessed(state.iterations() * int64_t(candles.size()));
  state.SetLabel(anti_alias ? "body fill anti-aliased" : "no anti-alias");
}
BENCHMARK(BM_Candles10k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PolylineDashed(benchmark::State& state) {
  Surface surface(kWidth, kHeight);
  std::vector<PointF> points;
  for (int bar_idx = 0; bar_idx < 1580; ++bar_idx)
    points.push_back({10.0f + bar_idx, 450 + 200 * std::sin(bar_idx * 0.02f)});
  Paint line = Paint::Stroke(0xFF47B3FF, 1.5f);
  if (state.range(0)) line.SetDash({2, 3});
  for (auto _ : state) {
    // No erase here: passes draw over one another, and the check below compares with 0 instead of
    // the dark background.
    Canvas canvas(surface);
    canvas.DrawPolyline(points, line);
  }
  if (PixelsOtherThan(surface, 0) < 1'000) state.SkipWithError("the line is not drawn");
  state.SetItemsProcessed(state.iterations() * int64_t(points.size()));
}
BENCHMARK(BM_PolylineDashed)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The index at the end makes every label distinct although the eight words repeat: 0 gives "日K 0"
// and 8 gives "日K 8".
std::vector<std::string> MakeLabels(int count) {
  std::vector<std::string> out;
  out.reserve(count);
  const char* words[] = {"日K", "前复权", "MA5", "3021.55", "成交量 12.3万", "Close", "沪深300", "+1.25%"};
  for (int idx = 0; idx < count; ++idx)
    out.push_back(std::string(words[idx % 8]) + " " + std::to_string(idx));
  return out;
}

void BM_TextRuns1k(benchmark::State& state) {
  Surface surface(kWidth, kHeight);
  std::vector<std::string> labels = MakeLabels(1000);
  FontSpec font("微软雅黑", 12);
  for (auto _ : state) {
    surface.Erase(0xFF14151A);
    Canvas canvas(surface);
    for (size_t idx = 0; idx < labels.size(); ++idx) {
      float x = float(idx % 10) * 158 + 4;
      // The integer division picks the row before the cast. Label 37 is in column 7, row 3, at x
      // 1110, y 39.
      float y = float(idx / 10) * 9 + 12;
      canvas.DrawText(labels[idx], x, y, font, 0xFFC0C0C0);
    }
  }
  if (PixelsOtherThan(surface, 0xFF14151A) == 0) state.SkipWithError("no text drawn");
  state.SetItemsProcessed(state.iterations() * int64_t(labels.size()));
}
BENCHMARK(BM_TextRuns1k)->Unit(benchmark::kMillisecond);

void BM_TextInRect1k(benchmark::State& state) {
  Surface surface(kWidth, kHeight);
  std::vector<std::string> labels = MakeLabels(1000);
  FontSpec font("Tahoma", 12);
  for (auto _ : state) {
    Canvas canvas(surface);
    for (size_t idx = 0; idx < labels.size(); ++idx) {
      // Cells are 18 high but rows only 9 apart, so each row overlaps half of the one above.
      RectF cell = RectF::FromXYWH(float(idx % 10) * 160, float(idx / 10) * 9, 150, 18);
      canvas.DrawTextInRect(labels[idx], cell, font, 0xFFFFFFFF,
                            kTextCenter | kTextVCenter | kTextSingleLine | kTextEndEllipsis);
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(labels.size()));
}
BENCHMARK(BM_TextInRect1k)->Unit(benchmark::kMillisecond);

// One short run (16 characters) drawn again and again, as an axis label is
// from frame to frame.
void BM_TextRunCached(benchmark::State& state) {
  Surface surface(kWidth, kHeight);
  // One canvas serves all passes, which keeps its setup out of the time.
  Canvas canvas(surface);
  FontSpec font("微软雅黑", 12);
  const std::string label = "3021.55 +1.25% K";
  float total = 0;
  for (auto _ : state) total += canvas.DrawText(label, 40, 40, font, 0xFFC0C0C0);
  // Written as a negation so that a NaN total fails too.
  if (!(total > 0)) state.SkipWithError("nothing drawn");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextRunCached)->Unit(benchmark::kMicrosecond);

// A label never seen before: measured (as layout code does) and then drawn.
void BM_TextNewLabel(benchmark::State& state) {
  Surface surface(kWidth, kHeight);
  Canvas canvas(surface);
  FontSpec font("微软雅黑", 12);
  ITextMeasurer& measurer = TextMeasurer();
  int64_t serial = 0;
  char label[32];
  float total = 0;
  for (auto _ : state) {
    // Each serial adds 0.01, so texts do not repeat within the loop: "1000.00", then "1000.01".
    std::snprintf(label, sizeof(label), "%.2f", 1000.0 + static_cast<double>(serial++) * 0.01);
    const float width = measurer.Advance(font, label);
    // Subtracting the width makes the label end at x 200, which is why it must be measured first.
    total += canvas.DrawText(label, 200 - width, 40, font, 0xFFC0C0C0);
  }
  if (!(total > 0)) state.SkipWithError("nothing drawn");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextNewLabel)->Unit(benchmark::kMicrosecond);

// A chart frame of 1,000 price labels, all new each frame.
void BM_TextFrame1kNewLabels(benchmark::State& state) {
  Surface surface(kWidth, kHeight);
  FontSpec font("微软雅黑", 12);
  // Lives outside the loop so that numbering runs on across frames: the second frame starts at
  // "1010.00".
  int64_t serial = 0;
  char label[32];
  for (auto _ : state) {
    surface.Erase(0xFF14151A);
    Canvas canvas(surface);
    for (int idx = 0; idx < 1000; ++idx) {
      std::snprintf(label, sizeof(label), "%.2f", 1000.0 + static_cast<double>(serial++) * 0.01);
      canvas.DrawText(label, float(idx % 10) * 158 + 4, float(idx / 10) * 9 + 12, font, 0xFFC0C0C0);
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_TextFrame1kNewLabels)->Unit(benchmark::kMillisecond);

// Measuring as layout does it: distinct texts (cache misses) and repeats.
void BM_MeasureAdvance(benchmark::State& state) {
  PangoTextMeasurer measurer;
  std::vector<std::string> labels = MakeLabels(int(state.range(0)));
  FontSpec font("微软雅黑", 13.5f);
  float total = 0;
  for (auto _ : state) {
    for (const std::string& label : labels) total += measurer.Advance(font, label);
  }
  // Gives the sum a use, so the compiler cannot discard the measuring as dead work.
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * int64_t(labels.size()));
}
BENCHMARK(BM_MeasureAdvance)->Arg(100)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The same loop and font as BM_MeasureAdvance with the fixed-advance measurer, so the times per
// item can be compared.
void BM_MeasureFixed(benchmark::State& state) {
  FixedAdvanceTextMeasurer measurer;
  std::vector<std::string> labels = MakeLabels(1000);
  FontSpec font("微软雅黑", 13.5f);
  float total = 0;
  for (auto _ : state) {
    for (const std::string& label : labels) total += measurer.Advance(font, label);
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * int64_t(labels.size()));
}
BENCHMARK(BM_MeasureFixed)->Unit(benchmark::kMicrosecond);

void BM_EncodePng(benchmark::State& state) {
  Surface surface(kWidth, kHeight);
  surface.Erase(0xFF14151A);
  {
    // The inner block ends the canvas before the surface is encoded, and the drawing stays
    // untimed.
    Canvas canvas(surface);
    DrawCandles(canvas, MakeCandles(2000), true);
  }
  for (auto _ : state) {
    // The result is created and destroyed in each pass, so allocating and freeing the bytes counts
    // too.
    Result<std::vector<uint8_t>> png = surface.EncodePng();
    benchmark::DoNotOptimize(png.ok());
  }
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zov::canvas
