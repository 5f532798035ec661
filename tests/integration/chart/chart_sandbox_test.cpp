// chart-render and live ticks against the sandbox program, started the way
// the README starts it (every service on a free loopback port).
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/theme_palette.h"
#include "chart/kline_charts.h"
#include "chart_test_support.h"
#include "net/channels.h"
#include "net/ticks_history.h"
#include "sandbox/testing/sandbox_program.h"
#include "strategy/trading_times.h"
#include "zov/canvas/surface.h"
#include "zov/settings/local_data_processor.h"
#include "zov/testing/temp_dir.h"
#include "zov/testing/xvfb.h"

// Handed to posix_spawn, so a child inherits variables set in this process, such as the TZ that a
// later test changes.
extern char** environ;

namespace quorvel::chart {
namespace {

// The symbol and the day range are shared by the rendering and the replay test; the replay test
// loads bars up to the day before kLastDay and feeds kLastDay as ticks.
constexpr const char* kSymbol = "rb2505";
constexpr const char* kFirstDay = "20251208";
constexpr const char* kLastDay = "20251212";

// quorvel-sandbox on free ports (20 s to come up); stopped with SIGTERM.
class SandboxProgram : public ::sandbox::testing::SandboxProgram {
 public:
  SandboxProgram() : ::sandbox::testing::SandboxProgram({}, std::chrono::seconds(20)) {}
  std::string TicksServer() const { return Address("ticks_server"); }
  std::string DataCenter() const { return Address("data_center"); }
};

// Runs a program to its end and returns its exit code, or -1 when it cannot be spawned or is ended
// by a signal. args[0] must be a path, because posix_spawn does not search PATH.
int RunProgram(std::vector<std::string> args) {
  // The pointers refer to the strings in `args`, which is taken by value and not changed again, so
  // they stay valid for the call. The list must end with a null pointer.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0].c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "key=value" fields of one dump line.
std::map<std::string, std::string> Fields(const std::string& line) {
  std::map<std::string, std::string> out;
  std::istringstream words(line);
  std::string word;
  words >> word;  // the record kind
  while (words >> word) {
    // Splits at the first '=' and passes over words without one: "bar kind=rise x=12" gives kind
    // "rise" and x "12". Values end at white space.
    const auto eq = word.find('=');
    if (eq != std::string::npos) out[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return out;
}

// Fetches the 5-minute bars from kFirstDay to `to_day`. The outcome of the request is not
// reported, so callers check that the result is not empty before using it.
std::vector<stKLineData> TickServerBars(const std::string& address, const std::string& to_day) {
  std::vector<stKLineData> bars;
  RequestTicksKLineData(CreateLargeMessageChannel(address), kSymbol, "5m", kFirstDay, to_day, bars,
                        std::chrono::seconds(30));
  return bars;
}

// Compares one run in three ways: the dump against the pixels of the picture, the dump against the
// bars the server gives, and the exit code when no server answers.
TEST(ChartSandboxTest, ChartRenderDrawsTheCandlesItDumps) {
  SandboxProgram sandbox;
  ASSERT_FALSE(sandbox.TicksServer().empty()) << "the sandbox did not start";
  const auto dir = std::filesystem::temp_directory_path() / ("chart_render_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string png = (dir / "chart.png").string();
  const std::string dump = (dir / "chart.txt").string();
  ASSERT_EQ(RunProgram({CHART_RENDER_PROGRAM, png, "--sandbox", sandbox.TicksServer(), "--symbol", kSymbol,
                        "--period", "5m", "--from", kFirstDay, "--to", kLastDay, "--sub", "VOL,MACD",
                        "--dump", dump}),
            0);

  auto picture = zov::canvas::Surface::LoadPng(png);
  ASSERT_TRUE(picture.ok()) << picture.message();
  quorvel::app::ThemePalette palette;
  // The program is run without --skin, and its colours are expected to be those of palette 0.
  quorvel::app::SelectThemePalette(0, palette);
  std::ifstream in(dump);
  // Declared outside the loop so that it still holds the final bar record afterwards, for the
  // comparison with the server's last bar.
  std::map<std::string, std::string> last_bar;
  int probed = 0;
  int panes = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("sub_pane ", 0) == 0) ++panes;
    if (line.rfind("bar ", 0) != 0) continue;
    last_bar = Fields(line);
    const std::string kind = last_bar["kind"];
    // A flat bar has neither the rise nor the fall colour to expect, so it is not probed.
    if (kind == "flat") continue;
    // A falling body is filled; a rising one is an outline, probed on its left edge.
    const int x = kind == "rise" ? std::stoi(last_bar["x"]) : std::stoi(last_bar["centre"]);
    // Probes halfway down the body, away from its upper and lower edges: a body from 100 to 120 is
    // read at 110.
    const int y = (std::stoi(last_bar["body_top"]) + std::stoi(last_bar["body_bottom"])) / 2;
    const uint32_t expected = kind == "rise" ? palette.barRise : palette.barFall;
    EXPECT_EQ(picture->PixelAt(x, y), expected) << line;
    ++probed;
  }
  // Without this lower bound a dump with no bars, or with flat ones alone, would pass the loop
  // unchecked.
  EXPECT_GT(probed, 100);
  EXPECT_EQ(panes, 2);

  // Asks the same server for the same days, so the last record of the dump and the last bar served
  // must be one bar.
  const auto served = TickServerBars(sandbox.TicksServer(), kLastDay);
  ASSERT_FALSE(served.empty());
  const stKLineData& tail = served.back();
  EXPECT_EQ(std::stoll(last_bar["time"]), tail.timestamp);
  // The comparison allows only a few units in the last place, so the dump has to write prices with
  // enough digits to read back the same double.
  EXPECT_DOUBLE_EQ(std::stod(last_bar["open"]), tail.open);
  EXPECT_DOUBLE_EQ(std::stod(last_bar["high"]), tail.high);
  EXPECT_DOUBLE_EQ(std::stod(last_bar["low"]), tail.low);
  EXPECT_DOUBLE_EQ(std::stod(last_bar["close"]), tail.close);
  EXPECT_EQ(std::stoll(last_bar["volume"]), tail.volume);
  std::filesystem::remove_all(dir);

  EXPECT_NE(RunProgram({CHART_RENDER_PROGRAM, png, "--sandbox", "127.0.0.1:1", "--symbol", kSymbol,
                        "--period", "5m", "--from", kFirstDay, "--to", kLastDay}),
            0)
      << "a dead tick server is an error, not an empty picture";
}

// Runs the program on a bar file alone, without a sandbox. The good run covers parameters, zoom
// and series; the bad ones separate exit code 1, for input that cannot be used, from 2, for a
// command line without a bar source.
TEST(ChartRenderTest, CsvBarsSettingsAndBadInput) {
  const auto dir = std::filesystem::temp_directory_path() / ("chart_render_csv_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string csv = (dir / "bars.csv").string();
  {
    // The inner block closes the file, so all rows are written before the program opens it.
    std::ofstream out(csv);
    out << "time,open,high,low,close,volume,amount,trades,buy,sell\n";
    // The amount is written as 0 and the trade count as 3 in each row; the latter is what
    // "trades=3" looks for in the dump.
    for (const auto& bar : testing::WalkBars(300)) {
      out << bar.time << ',' << bar.open << ',' << bar.high << ',' << bar.low << ',' << bar.close << ','
          << bar.volume << ",0,3," << bar.buyVolume << ',' << bar.sellVolume << '\n';
    }
  }
  const std::string settings = (dir / "wt.dat").string();
  {
    // The store is destroyed at the end of this block, before the program opens the same settings
    // file.
    zov::settings::CLocalDataProcessor store;
    ASSERT_TRUE(store.Open(settings));
    store.SetValue(35, "7,0", "chart_ma_params");
    store.SetValue(36, "10,10,9", "chart_sub_indicator_params");
  }
  const std::string png = (dir / "chart.png").string();
  const std::string dump = (dir / "chart.txt").string();
  ASSERT_EQ(RunProgram({CHART_RENDER_PROGRAM, png, "800x500", "--csv", csv, "--period", "1m", "--main",
                        "MA,GMMA", "--sub", "Delta,TCNT", "--zoom", "8", "--skin", "2", "--settings",
                        settings, "--dump", dump}),
            0);
  std::ifstream in(dump);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The stored "7,0" replaces the first two numbers, while 10,1 follow without having been stored.
  EXPECT_NE(text.find("params ma=7,0,10,1,"), std::string::npos);
  // The stored "10,10,9", whose first two numbers are equal, is not taken over: the dump shows
  // 12,26,9 instead.
  EXPECT_NE(text.find("params sub=12,26,9,"), std::string::npos);
  EXPECT_NE(text.find("zoom level=8 slot=10"), std::string::npos);
  EXPECT_NE(text.find("series gmma60 "), std::string::npos);
  EXPECT_NE(text.find("trades=3"), std::string::npos);
  EXPECT_TRUE(zov::canvas::Surface::LoadPng(png).ok());

  {
    // Opening the stream again truncates the file, so this one row is its whole content. Its fifth
    // field, the close, is not a number.
    std::ofstream out(csv);
    out << "1735722060,1,2,0.5,not-a-price,10\n";
  }
  EXPECT_EQ(RunProgram({CHART_RENDER_PROGRAM, png, "--csv", csv}), 1);
  EXPECT_EQ(RunProgram({CHART_RENDER_PROGRAM, png, "--csv", csv, "--main", "NOPE"}), 1);
  EXPECT_EQ(RunProgram({CHART_RENDER_PROGRAM, png}), 2) << "no bar source";
  std::filesystem::remove_all(dir);
}

// Loads several days as finished bars, replays the next day tick by tick, and requires the chart
// to end up the same as one computed afresh from the resulting bars. This catches indicators whose
// step-by-step update drifts from the full calculation.
TEST(ChartSandboxTest, ReplayedDayEndsAsAFullRecompute) {
  SandboxProgram sandbox;
  ASSERT_FALSE(sandbox.TicksServer().empty()) << "the sandbox did not start";
  // Stops one day before kLastDay, so the ticks replayed below do not add their volume to bars
  // that already contain it.
  const auto history = TickServerBars(sandbox.TicksServer(), "20251211");
  ASSERT_FALSE(history.empty());
  std::vector<T_TickData> ticks;
  RequestTicksFromTicksServer(CreateLargeMessageChannel(sandbox.TicksServer()), kLastDay, kSymbol, ticks,
                              std::chrono::seconds(30));
  // A handful of ticks would hardly exercise the updates, so the test stops here rather than pass
  // on too little data.
  ASSERT_GT(ticks.size(), 1000u);

  CKLineCharts chart;
  chart.SetPeriod(1);
  chart.ResetSymbol(kSymbol);
  strategy::TradingTimesTable table;
  strategy::BuildTradingTimesTable(table);
  strategy::SessionBarMap sessions;
  // The lookup reports no market listing for any symbol, so the sessions have to come from the
  // contract's product. 300 seconds must match the 5-minute bars loaded above and the value passed
  // to SetTradingSessions.
  strategy::FindContractTradingTimes(
      table, [](const std::string&) { return std::optional<int32_t>(); }, kSymbol, 300, sessions);
  ASSERT_FALSE(sessions.empty());
  // Set before bars and ticks arrive, since the sessions decide at which bar end a tick's minute
  // belongs.
  chart.SetTradingSessions(300, std::map<int, int>(sessions.begin(), sessions.end()));
  chart.m_mainOverlays = kOverlayEma | kOverlayBoll | kOverlaySar | kOverlayChan | kOverlayRule123;
  chart.ToggleSubIndicator(kSubVol | kSubMacd | kSubRsi | kSubKdj | kSubDelta);
  std::vector<KLineBar> bars;
  for (const auto& k : history) {
    KLineBar bar = testing::MakeBar(k.timestamp, k.open, k.high, k.low, k.close, k.volume);
    // The history gives MakeBar no trade count, so the count is set to 0 here.
    bar.tradeCount = 0;
    bars.push_back(bar);
  }
  chart.UpdateKLineData(kSymbol, bars);
  // Taken after the history is loaded and before the first tick, so the difference is the bars
  // opened by the replay.
  const size_t before = chart.m_bars.size();
  for (const auto& tick : ticks) {
    // Tick times are divided by 1000 because the chart takes seconds. Index 0 passes the first bid
    // and ask level.
    chart.UpdateRealtimeTick(tick.timestamp / 1000, tick.price, tick.volume, tick.outer_volume,
                             tick.inner_volume, tick.bid_price[0], tick.ask_price[0]);
  }
  // A full day of this product has 345 trading minutes, or 69 bars of 5 minutes, so 40 leaves room
  // for minutes without a tick.
  EXPECT_GT(chart.m_bars.size(), before + 40) << "the day's ticks open its bars";
  testing::ExpectSameLines(testing::FullDump(chart), testing::FreshDump(chart));
}

}  // namespace
// Draws two years of day bars with the data centre as a second source, then uses the text list to
// find the badges: each "S" gives the place where the picture is probed.
TEST(ChartSandboxTest, ChartRenderDrawsADayChartWithItsExRightsBadges) {
  SandboxProgram sandbox;
  ASSERT_FALSE(sandbox.DataCenter().empty()) << "the sandbox did not start";
  const zov::testing::TempDir temp("chart_xdxr");
  const std::filesystem::path dir = temp.path();
  const std::string png = (dir / "day.png").string();
  const std::string texts = (dir / "texts.txt").string();
  // The bars come from the tick server and the ex-rights data from the data centre, so both
  // addresses are passed.
  ASSERT_EQ(RunProgram({CHART_RENDER_PROGRAM, png, "1200x700", "--sandbox", sandbox.TicksServer(), "--symbol",
                        "sh600519", "--period", "1d", "--from", "20230101", "--to", "20241231", "--exrights",
                        sandbox.DataCenter(), "--zoom", "5", "--texts", texts}),
            0);
  auto picture = zov::canvas::Surface::LoadPng(png);
  ASSERT_TRUE(picture.ok()) << picture.message();
  std::ifstream in(texts);
  int badges = 0;
  bool title = false;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string text;
    float x = 0, y = 0;
    // The text ends at the tab, so it may contain spaces; the two numbers after it are the
    // position.
    std::getline(fields, text, '\t');
    fields >> x >> y;
    title = title || text == "sh600519(日K)";
    if (text != "S") continue;
    ++badges;
    // The badge body (#E04834) sits around the letter; the letter's edge may tint it slightly.
    const uint32_t pixel = picture->PixelAt(static_cast<int>(x) - 2, static_cast<int>(y) + 1);
    // Compares red, green and blue one at a time and leaves out the top byte. Red is 0xE0, or 224,
    // so 218 to 230 passes. Comparing the whole pixel as one number would let a small change in
    // red outweigh everything else.
    for (int shift : {16, 8, 0}) {
      EXPECT_NEAR(static_cast<int>((pixel >> shift) & 0xFF), static_cast<int>((0xFFE04834u >> shift) & 0xFF),
                  6)
          << line;
    }
  }
  EXPECT_TRUE(title);
  EXPECT_GE(badges, 1);
}

// Day bars carry no trade counts: the volume pane reads its average, the
// trade-count pane its (zero) count under one axis label.
TEST(ChartSandboxTest, ChartRenderReadsTheVolumeAndTradeCountPanesOfADayChart) {
  SandboxProgram sandbox;
  ASSERT_FALSE(sandbox.TicksServer().empty()) << "the sandbox did not start";
  const zov::testing::TempDir temp("chart_vol");
  const std::string png = (std::filesystem::path(temp.path()) / "vol.png").string();
  const std::string texts = (std::filesystem::path(temp.path()) / "t.txt").string();
  ASSERT_EQ(RunProgram({CHART_RENDER_PROGRAM, png, "1200x900", "--sandbox", sandbox.TicksServer(), "--symbol",
                        "sh600519", "--period", "1d", "--from", "20240101", "--to", "20240630", "--sub",
                        "VOL,TCNT", "--texts", texts}),
            0);
  std::ifstream in(texts);
  std::vector<std::string> rows;
  int zeros = 0;
  for (std::string line; std::getline(in, line);) {
    const std::string text = line.substr(0, line.find('\t'));
    // Keeps the header texts of the two panes in drawing order, which puts the volume row first,
    // as in --sub.
    if (text.rfind("VOL:", 0) == 0 || text.rfind("笔数", 0) == 0) rows.push_back(text);
    // Counts texts that are exactly "0"; the trade-count header "笔数  0" is not among them.
    zeros += text == "0";
  }
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0].find(" MA20:"), std::string::npos) << rows[0];
  EXPECT_NE(rows[0].find("倍"), std::string::npos) << rows[0];
  EXPECT_EQ(rows[1], "笔数  0");
  EXPECT_EQ(zeros, 2) << "the volume scale's bottom and the trade counts' one label";
}

TEST(ChartRenderWxTest, TheChartShowsInAWxWindow) {
  zov::testing::XvfbDisplay xvfb;
  // A machine without Xvfb skips the test instead of failing it.
  if (!xvfb.Start()) GTEST_SKIP() << "no Xvfb";
  const zov::testing::TempDir temp("chart_wx");
  const std::filesystem::path dir = temp.path();
  const std::string csv = (dir / "bars.csv").string();
  {
    std::ofstream out(csv);
    // Six columns and no heading row here, while the other CSV test writes ten columns with
    // headings; the program has to read both.
    for (const auto& bar : quorvel::chart::testing::WalkBars(200)) {
      out << bar.time << ',' << bar.open << ',' << bar.high << ',' << bar.low << ',' << bar.close << ','
          << bar.volume << '\n';
    }
  }
  const std::string png = (dir / "wx.png").string();
  ASSERT_EQ(RunProgram({CHART_RENDER_PROGRAM, png, "800x500", "--csv", csv, "--wx", "--wx-ms", "800"}), 0);
  auto picture = zov::canvas::Surface::LoadPng(png);
  ASSERT_TRUE(picture.ok()) << picture.message();
  quorvel::app::ThemePalette palette;
  quorvel::app::SelectThemePalette(0, palette);
  // No dump is requested in this run, so there are no positions to probe. The whole picture is
  // counted instead, and more than 100 pixels of each exact candle colour show that both kinds
  // were drawn.
  int rise = 0, fall = 0;
  for (int y = 0; y < picture->height(); ++y) {
    for (int x = 0; x < picture->width(); ++x) {
      const uint32_t px = picture->PixelAt(x, y);
      rise += px == palette.barRise;
      fall += px == palette.barFall;
    }
  }
  EXPECT_GT(rise, 100);
  EXPECT_GT(fall, 100);
}

}  // namespace quorvel::chart

namespace quorvel::chart {
namespace {

// One line of a --texts file: a drawn text and its position in the picture.
struct TextRun {
  std::string text;
  float x = 0, y = 0;
};

// Reads the file in the order it was written. A file that cannot be opened gives an empty list,
// which the lookups below report as a missing text.
std::vector<TextRun> ReadTextRuns(const std::string& path) {
  std::vector<TextRun> runs;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    TextRun run;
    std::getline(fields, run.text, '\t');
    fields >> run.x >> run.y;
    runs.push_back(run);
  }
  return runs;
}

// Live orders are true epoch seconds; the bars and the hover box read the exchange's clock even on
// a machine running in UTC.
TEST(ChartSandboxTest, LiveOrderMarkersSitOnTheirExchangeTimeBars) {
  // getenv returns a pointer that the setenv below may invalidate, so the value is copied first.
  // Afterwards the pointer is used only to tell an unset variable from an empty one.
  const char* saved_tz = std::getenv("TZ");
  const std::string restore = saved_tz ? saved_tz : "";
  // Must come before the sandbox and the renderer are started, because they inherit the
  // environment as it is at that moment.
  setenv("TZ", "UTC", 1);
  SandboxProgram sandbox;
  ASSERT_FALSE(sandbox.TicksServer().empty()) << "the sandbox did not start";
  const zov::testing::TempDir temp("chart_live_markers");
  const std::filesystem::path dir = temp.path();
  const std::string orders = (dir / "orders.csv").string();
  // 1717380000 is 02:00 UTC on 2024-06-03, which is 10:00 on the exchange's clock, 8 hours ahead.
  // The bar stamp expected below is 28800 seconds larger: 1717408800. The sell goes from 06:00 UTC
  // to 14:00 in the same way.
  std::ofstream(orders) << "1717380000,B,1600\n1717394400,S,1620\n";
  const std::string png = (dir / "chart.png").string();
  const std::string dump = (dir / "chart.txt").string();
  const std::string texts = (dir / "texts.txt").string();
  const std::vector<std::string> base = {
      CHART_RENDER_PROGRAM, png,        "1366x700", "--sandbox", sandbox.TicksServer(),
      "--symbol",           "sh600519", "--period", "5m",        "--from",
      "20240603",           "--to",     "20240603", "--orders",  orders};
  // Adds options to a copy of the base command. Size, symbol and days stay the same from run to
  // run, so positions read from the first run also hold for the hover runs.
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  ASSERT_EQ(RunProgram(with({"--dump", dump, "--texts", texts})), 0);

  struct Case {
    const char* name;
    const char* letter;
    int64_t bar_time;  // the bar's own stamp: the exchange's wall clock read as UTC
    const char* hover;
  };
  const Case cases[] = {{"buy at 10:00", "B", 1717408800, "2024-06-03 10:00:00"},
                        {"sell at 14:00", "S", 1717423200, "2024-06-03 14:00:00"}};
  // Maps the stamp of the bar a marker sits on to that bar's centre in pixels, taken from the
  // dump.
  std::map<int64_t, int> centre_of_bar;
  {
    std::ifstream in(dump);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("order_marker ", 0) != 0) continue;
      auto f = Fields(line);
      centre_of_bar[std::stoll(f["bar_time"])] = std::stoi(f["centre"]);
    }
  }
  const auto runs = ReadTextRuns(texts);
  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case& row = cases[n];
    SCOPED_TRACE(row.name);
    // Has to stop the test when the stamp is missing: operator[] below would otherwise insert it
    // with centre 0 and the search would look at the left edge.
    ASSERT_EQ(centre_of_bar.count(row.bar_time), 1u) << "no marker on its bar";
    // The letter alone could match a text elsewhere, so it must also lie less than 12 pixels from
    // the centre of its bar.
    const auto letter = std::find_if(runs.begin(), runs.end(), [&](const TextRun& r) {
      return r.text == row.letter && std::abs(r.x - centre_of_bar[row.bar_time]) < 12;
    });
    ASSERT_NE(letter, runs.end()) << "the marker is not drawn over its bar";

    const std::string events = (dir / ("hover" + std::to_string(n) + ".txt")).string();
    // Moves the pointer to the bar's centre, 4 pixels above the letter's own position, to land on
    // the marker. The temporary stream is closed before the program reads the file.
    std::ofstream(events) << "move " << centre_of_bar[row.bar_time] << ' ' << int(letter->y) - 4 << "\n";
    const std::string hover_texts = (dir / ("hover" + std::to_string(n) + ".texts")).string();
    // Each hover needs a run of its own, with separate event and text files, so the box of the
    // first case cannot satisfy the second.
    ASSERT_EQ(RunProgram(with({"--events", events, "--texts", hover_texts})), 0);
    const auto hover = ReadTextRuns(hover_texts);
    EXPECT_TRUE(std::any_of(hover.begin(), hover.end(), [&](const TextRun& r) {
      return r.text == row.hover;
    })) << "the hover box reads the exchange's clock";
  }
  // A variable that was unset before is removed again, since an empty TZ is not the same as none.
  if (saved_tz)
    setenv("TZ", restore.c_str(), 1);
  else
    unsetenv("TZ");
}

}  // namespace
}  // namespace quorvel::chart
