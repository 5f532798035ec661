// 3,000 symbols ticking once a second through WM_USER+101 into the main
// window, six universe lists of 500 rows and twelve market-watch lists of
// 50, OnUiTick every 50 ms, for 60 simulated seconds. Reports the mean and
// p99 of one tick's handling and of one OnUiTick, and the memory the run
// added. The last rows must show the last prices.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_window.h"
#include "mainframe/main_frame.h"
#include "mainframe/services/window_posters.h"
#include "mainframe/ticks/live_tick_handler.h"
#include "mainframe/ticks/ui_tick_refresher.h"
#include "strategy/window_poster.h"
#include "zov/clock.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/skin_resources.h"

namespace {

using namespace zov::uikit;
using namespace quorvel::mainframe;

// The sizes depend on each other: six universe lists of 500 rows cover the 3,000 symbols exactly
// once, and 20 UI ticks a second match the 50 ms the clock advances after each slice.
constexpr int kSymbols = 3000;
constexpr int kUniverseRows = 500;
constexpr int kZndpRows = 50;
constexpr int kSeconds = 60;
constexpr int kUiTicksPerSecond = 20;

// Resident memory in kB from the proc file system. Where the file or the line is missing it
// returns 0, and the memory counters then come out as 0.
long RssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // Parsing starts after the six characters of the label; strtol skips the blanks and stops at
    // the unit, so "VmRSS:   12345 kB" gives 12345.
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// Writes price and change into a market-watch row, as the market watch does.
class BenchMarket final : public IMarketWatchController {
 public:
  // Needs a container row with at least three cells, price in cell 1 and change in cell 2; the
  // market-watch rows below have four. SetText is called only when the text differs, so an
  // unchanged price costs a format and a comparison.
  void UpdateZndpRow(CControlUI* row, const T_TickData&, double last, double change) override {
    auto* box = static_cast<CContainerUI*>(row);
    const std::string price = fmt::format("{:.2f}", last);
    if (box->GetItemAt(1)->GetText() != price) box->GetItemAt(1)->SetText(price);
    const std::string pct = fmt::format("{:0.2f}", change);
    if (box->GetItemAt(2)->GetText() != pct) box->GetItemAt(2)->SetText(pct);
  }
};

// Index 0 gives sh600000 and index 2999 gives sh602999. Rows and ticks both build their keys here,
// which is what makes them match.
std::string Symbol(int index) {
  return fmt::format("sh{:06d}", 600000 + index);
}

CListHBoxElementUI* MakeRow(int cells) {
  auto* row = new CListHBoxElementUI();
  for (int i = 0; i < cells; ++i) row->Add(new CLabelUI());
  return row;
}

// Takes a copy because it sorts. The index is p times the count, cut down to a whole number and
// capped at the last element: 1,200 samples at 0.99 give index 1188. An empty input gives 0.
double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

double Mean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += v;
  return values.empty() ? 0 : sum / values.size();
}

// Fills the window's lists and row tables, then plays the simulated minute through the posters and
// OnUiTick, and compares the visible rows at the end. Samples from all passes go into the same two
// vectors, while the memory figures are those of the last pass.
void BM_MarketMinute(benchmark::State& state) {
  quorvel::bench::HeadlessSkinHost window_host(state);
  if (!window_host.ok()) return;
  zov::ManualClock& clock = window_host.clock;
  HeadlessHost& host = window_host.host;

  std::vector<double> tick_us, ui_us;
  long rss_growth_kb = 0;
  long rss_window_kb = 0;
  bool answer_ok = true;
  for (auto _ : state) {
    const long rss_start = RssKb();
    long rss_before = 0;
    {
      MainFrameOptions options;
      options.market = std::make_unique<BenchMarket>();
      options.clock = &clock;
      CMainFrame frame(std::move(options));
      frame.CreateMainWindow("bench");
      frame.SwitchTopPage(5);  // the market watch: its A-share universe list is visible
      // Two digits, so that the price cells can equal the expected text, which is formatted with
      // two decimals.
      frame.SetPriceDigits([](const std::string&) { return 2; });
      // Rows: list k of the universe lists holds symbols [k*500, k*500+500).
      int list_index = 0;
      std::vector<std::pair<CControlUI*, int>> checks;
      for (const std::string& name : UniverseListNames()) {
        // The list may be absent from the layout. Its rows are still made and entered in the
        // table, so the number of rows that ticks can reach stays the same.
        auto* list = dynamic_cast<CListUI*>(frame.paint_manager().FindControl(name));
        QuoteRowTable& table = frame.RowTable(name, QuoteListKind::kUniverse);
        for (int r = 0; r < kUniverseRows; ++r) {
          const int symbol = list_index * kUniverseRows + r;
          CListHBoxElementUI* row = MakeRow(5);
          if (list) list->Add(row);
          table.Set(Symbol(symbol), row);
          // Remembers the last row of each visible list, for example symbol 499 for the first one.
          // Lists that are not visible are left out of the final comparison.
          if (list && list->IsVisible() && r == kUniverseRows - 1) checks.push_back({row, symbol});
        }
        ++list_index;
      }
      const QuoteListKind kinds[] = {QuoteListKind::kZndpStocks, QuoteListKind::kZndpFutures,
                                     QuoteListKind::kZndpHkStocks};
      int zndp_index = 0;
      for (const std::string& name : ZndpListNames()) {
        auto* list = dynamic_cast<CListUI*>(frame.paint_manager().FindControl(name));
        // Four lists in a row share a kind: 0 to 3 stocks, 4 to 7 futures, 8 to 11 Hong Kong
        // stocks. More than twelve names would index past the end of kinds.
        QuoteRowTable& table = frame.RowTable(name, kinds[zndp_index / 4]);
        for (int r = 0; r < kZndpRows; ++r) {
          CListHBoxElementUI* row = MakeRow(4);
          if (list) list->Add(row);
          // Twelve lists of 50 rows use symbols 0 to 599, so those symbols have a market-watch row
          // besides their universe row. The modulo takes effect only if the lists outgrow
          // kSymbols.
          table.Set(Symbol((zndp_index * kZndpRows + r) % kSymbols), row);
        }
        ++zndp_index;
      }
      // The strategy engine's poster, as in the program.
      std::shared_ptr<WindowPosters> posters = frame.Posters();
      rss_window_kb = RssKb() - rss_start;
      // A second reading after the rows exist separates the memory of the window from the growth
      // during the ticks.
      rss_before = RssKb();
      float last_price = 0;
      for (int second = 0; second < kSeconds; ++second) {
        // The price rises one cent each simulated second, from 10.00 to 10.59, so the displayed
        // text changes with every round.
        last_price = 10.0f + second * 0.01f;
        for (int slice = 0; slice < kUiTicksPerSecond; ++slice) {
          // Spreads the symbols over the second: slice 0 sends 0 to 149 and slice 19 sends 2850 to
          // 2999. Multiplying before dividing loses no symbol even when the counts do not divide
          // evenly.
          const int first = slice * kSymbols / kUiTicksPerSecond;
          const int end = (slice + 1) * kSymbols / kUiTicksPerSecond;
          for (int s = first; s < end; ++s) {
            T_TickData tick;
            tick.symbol = Symbol(s);
            tick.timestamp = clock.WallMs();
            tick.price = last_price;
            tick.pre_close = 10;
            // The volume is a running total and grows by the delta of 1000, because each symbol
            // ticks once a second.
            tick.volume = 1000 * (second + 1);
            tick.volume_delta = 1000;
            tick.type = 1 + (s % 9);
            tick.turnover = 1e6 * (second + 1) + s;
            tick.bid_levels = tick.ask_levels = 5;
            for (int level = 0; level < 5; ++level) {
              tick.bid_price[level] = last_price - 0.01f * (level + 1);
              tick.ask_price[level] = last_price + 0.01f * (level + 1);
            }
            // The clock starts after the tick has been filled in, so a sample covers wrapping,
            // posting and handling the message.
            const auto start = std::chrono::steady_clock::now();
            posters->Post(kMsgLiveTick,
                          std::make_unique<quorvel::strategy::Posted<T_TickData>>(std::move(tick)));
            // Pumping after every post keeps one tick to one sample; a batch would hide the slow
            // ones from the p99.
            PumpPendingMessages();
            tick_us.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
          }
          // Simulated time moves only here, so all 150 ticks of a slice carry the same timestamp.
          // Twenty steps of 50 ms make one second.
          clock.Advance(50);
          const auto start = std::chrono::steady_clock::now();
          frame.OnUiTick();
          ui_us.push_back(
              std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
      }
      const std::string expected = fmt::format("{:.2f}", last_price);
      for (auto& [row, symbol] : checks) {
        // Cell 3 of a universe row has to show the price of the last second, "10.59".
        answer_ok &= static_cast<CContainerUI*>(row)->GetItemAt(3)->GetText() == expected;
      }
      // With no visible list there would be nothing to compare, and the loop above would pass
      // without having checked a row.
      answer_ok &= !checks.empty();
      answer_ok &= frame.state().ticks.latestTicks().size() == static_cast<size_t>(kSymbols);
      // Read before the window closes, while the data kept for the ticks is still held. The two
      // sample vectors grow during the same span and are included.
      rss_growth_kb = RssKb() - rss_before;
      frame.Close();
      host.Pump();
    }
  }
  if (!answer_ok) state.SkipWithError("rows do not show the last prices");
  state.counters["tick_mean_us"] = Mean(tick_us);
  state.counters["tick_p99_us"] = Percentile(tick_us, 0.99);
  state.counters["uitick_mean_us"] = Mean(ui_us);
  state.counters["uitick_p99_us"] = Percentile(ui_us, 0.99);
  state.counters["rss_window_kb"] = static_cast<double>(rss_window_kb);
  state.counters["rss_ticks_60s_kb"] = static_cast<double>(rss_growth_kb);
}
BENCHMARK(BM_MarketMinute)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
