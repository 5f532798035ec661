// chart-render OUT.png [WxH] (--csv FILE | --sandbox HOST:PORT --symbol S --period P --from DAY --to DAY)
//              [--replay DAY] [--main EMA,MA,...] [--sub VOL,MACD,...] [--zoom N] [--skin N]
//              [--settings FILE] [--dump FILE] [--events FILE] [--formula FILE] [--position
//              B|S,PRICE,LOTS,MULT]
//              [--trades FILE] [--orders FILE [--orders-feed live|backtest]]
//              [--exrights HOST:PORT] [--texts FILE]
// Builds a chart from bars in a CSV file or from the tick server inside a
// headless kit window, plays scripted input into it, and writes the painted
// window, and on request the frame's text runs and a text dump of the model.

#include <grpcpp/grpcpp.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/theme_palette.h"
#include "chart/chart_dump.h"
#include "chart/chart_host_window.h"
#include "chart/kline_charts.h"
#include "net/data_center_client.h"
#include "zov/clock.h"
#include "zov/log_setup.h"
#include "zov/settings/local_data_processor.h"
#include "zov/uikit/dialog_builder.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/message_loop.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/win_messages.h"
#include "zov/uikit/window_wnd.h"
#ifdef CHART_RENDER_WX
#include <wx/app.h>
#include <wx/init.h>

#include "zov/uikit/wx_host.h"
#endif

#include <spdlog/spdlog.h>

#include "net/channels.h"
#include "net/ticks_history.h"
#include "strategy/trading_times.h"

namespace {

using quorvel::chart::CKLineCharts;
using quorvel::chart::KLineBar;
using quorvel::chart::OrderMarkerFeed;

// Holds what the command line can set, with the values that apply when an option is absent. An
// empty string means the option was not given, and the later steps test for that before they act.
struct Options {
  std::string out;
  int width = 1030;
  int height = 600;
  std::string csv;
  std::string sandbox;
  std::string symbol = "rb2505";
  std::string period = "5m";
  std::string from;
  std::string to;
  std::string replay;
  std::string main_overlays;
  std::string sub_panes;
  int zoom = 6;
  int skin = 0;
  std::string settings;
  std::string dump;
  std::string events;
  std::string formula;
  std::string position;
  std::string trades;
  std::string orders;
  bool backtest_orders = false;
  std::string exrights;
  std::string texts;
  bool wx = false;
  int wx_ms = 0;
};

// Returns the exit code as well as printing, so a step in main can leave with "return Fail(...)".
// It gives 1, while a command line that ParseArgs rejects gives 2 through Usage, which lets a
// calling script tell the two apart.
int Fail(const std::string& message) {
  std::fprintf(stderr, "chart-render: %s\n", message.c_str());
  return 1;
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: chart-render OUT.png [WxH] (--csv FILE | --sandbox HOST:PORT --symbol SYMBOL --period P "
      "--from YYYYMMDD --to YYYYMMDD) [--replay YYYYMMDD] [--main EMA,MA,...] [--sub VOL,MACD,...] "
      "[--zoom 1-11] [--skin 0|1|2] [--settings FILE] [--dump FILE] [--events FILE] [--formula FILE] "
      "[--position B|S,PRICE,LOTS,MULT] [--trades FILE] [--orders FILE [--orders-feed live|backtest]] "
      "[--exrights HOST:PORT] [--texts FILE] "
      "[--wx [--wx-ms MS]]\n");
  return 2;
}

// Empty pieces are dropped: "EMA,,MA" gives two parts and an empty text gives none.
// ApplyIndicators relies on the latter, since its loops then do nothing when --main or --sub is
// absent.
std::vector<std::string> SplitList(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, sep)) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// Compares the code with each entry of the period table and gives the index that SetPeriod and
// ChartPeriodOf take. Index 9 is passed over, so that entry cannot be chosen here. -1 tells main
// that nothing matched.
int PeriodIndexOf(const std::string& code) {
  for (int idx = 0; idx <= 13; ++idx) {
    if (idx != 9 && code == quorvel::chart::ChartPeriodOf(idx).code) return idx;
  }
  return -1;
}

// Fills both forms of the time, the raw number and its broken-down fields. gmtime_r applies no
// local time zone, so 34200 reads 09:30 on every machine. The callers add the prices.
KLineBar BarAt(int64_t time) {
  KLineBar bar;
  bar.time = time;
  const std::time_t t = static_cast<std::time_t>(time);
  gmtime_r(&t, &bar.tm);
  return bar;
}

// time,open,high,low,close,volume[,amount[,trades[,buy,sell]]]; a first line
// that does not start with a digit is a header.
std::string ReadCsvBars(const std::string& path, std::vector<KLineBar>& bars) {
  // Bars are appended in file order without sorting. An error may come after some have been
  // appended, so the vector is of use only when the returned text is empty.
  std::ifstream file(path);
  if (!file) return "cannot open \"" + path + "\"";
  std::string line;
  int line_no = 0;
  while (std::getline(file, line)) {
    ++line_no;
    // getline removes only the newline. Without this, a file with CR LF line ends would keep the
    // carriage return in its last field, and its blank lines would not count as empty.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // Only the first line may be a header. A title row further down goes through the parsing below
    // and is reported as an error with its line number.
    if (line_no == 1 && !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    const auto fields = SplitList(line, ',');
    if (fields.size() < 6)
      return path + ":" + std::to_string(line_no) + ": needs time,open,high,low,close,volume";
    // stoll and stod throw both on text that is no number and on a value out of range; the catch
    // turns either into a message with path and line. The bar is appended last, so a half-read one
    // never gets in.
    try {
      KLineBar bar = BarAt(std::stoll(fields[0]));
      bar.open = std::stod(fields[1]);
      bar.high = std::stod(fields[2]);
      bar.low = std::stod(fields[3]);
      bar.close = std::stod(fields[4]);
      bar.volume = std::stoll(fields[5]);
      if (fields.size() > 6) bar.amount = std::stod(fields[6]);
      if (fields.size() > 7) bar.tradeCount = std::stoll(fields[7]);
      // The buy and sell volumes are taken only as a pair: nine fields leave both at their
      // defaults, ten fill them from the last two.
      if (fields.size() > 9) {
        bar.buyVolume = std::stoll(fields[8]);
        bar.sellVolume = std::stoll(fields[9]);
      }
      bars.push_back(bar);
    } catch (const std::exception&) {
      return path + ":" + std::to_string(line_no) + ": \"" + line + "\" is not a bar";
    }
  }
  if (bars.empty()) return "\"" + path + "\" holds no bars";
  return {};
}

// B|S,openTime,openPrice,closeTime,closePrice per line.
std::string ReadTrades(const std::string& path, CKLineCharts& chart) {
  std::ifstream file(path);
  if (!file) return "cannot open \"" + path + "\"";
  std::string line;
  for (int n = 1; std::getline(file, line); ++n) {
    if (line.empty() || line[0] == '#') continue;
    const auto f = SplitList(line, ',');
    if (f.size() < 5 || (f[0] != "B" && f[0] != "S"))
      return path + ":" + std::to_string(n) + ": needs B|S,open time,open price,close time,close price";
    auto record = std::make_shared<quorvel::chart::ChartTradeRecord>();
    record->side = f[0][0];
    record->openTime = std::atoll(f[1].c_str());
    record->openPrice = std::atof(f[2].c_str());
    record->closeTime = std::atoll(f[3].c_str());
    record->closePrice = std::atof(f[4].c_str());
    chart.AddTradeRecord(record);
  }
  return {};
}

// time,B|S,price[,status] per line; live times are epoch seconds, backtest times the bars' own.
std::string ReadOrders(const std::string& path, OrderMarkerFeed feed, CKLineCharts& chart) {
  std::ifstream file(path);
  if (!file) return "cannot open \"" + path + "\"";
  // Orders are gathered first and handed over in one call after the loop, so a malformed line
  // returns before the chart's markers are touched.
  std::vector<Py_StrategyOrderPtr> orders;
  std::string line;
  for (int n = 1; std::getline(file, line); ++n) {
    if (line.empty() || line[0] == '#') continue;
    const auto f = SplitList(line, ',');
    if (f.size() < 3 || (f[1] != "B" && f[1] != "S"))
      return path + ":" + std::to_string(n) + ": needs time,B|S,price[,status]";
    auto order = std::make_shared<Py_StrategyOrder>();
    order->timestamp = std::atoll(f[0].c_str());
    // The side becomes a number, 1 for S and 0 for B, and a line that ends at the price gets
    // status 3. So "1700000000,S,3512" yields buysell 1, price 3512, status 3.
    order->buysell = f[1] == "S" ? 1 : 0;
    order->price = std::atof(f[2].c_str());
    order->status = f.size() > 3 ? std::atoi(f[3].c_str()) : 3;
    orders.push_back(order);
  }
  chart.SetOrderMarkers(orders, feed);
  return {};
}

// Virtual key codes of letters and digits equal their upper-case ASCII codes, so a single
// character needs no table: "a" gives 65. 0 stands for an unknown name, which PlayEvents reports
// as an error.
zov::uikit::UINT KeyOf(const std::string& name) {
  using namespace zov::uikit;
  if (name == "Up") return VK_UP;
  if (name == "Down") return VK_DOWN;
  if (name == "Left") return VK_LEFT;
  if (name == "Right") return VK_RIGHT;
  if (name == "Esc") return VK_ESCAPE;
  if (name.size() == 1) return static_cast<UINT>(std::toupper(static_cast<unsigned char>(name[0])));
  return 0;
}

// One input a line: move|down|up|click|dblclick|rdown|rup X Y, wheel X Y DELTA (the host
// moves the mouse there after it),
// key NAME [ctrl] [shift], menu ID (the answer of the next popup menu),
// file PATH (the answer of the next file dialog), wait MS.
std::string PlayEvents(const std::string& path, zov::uikit::HeadlessHost& host, zov::uikit::HWND hwnd,
                       zov::uikit::CPaintManagerUI& pm, zov::uikit::ScriptedDialogs& dialogs,
                       zov::ManualClock& clock) {
  using zov::uikit::MouseButton;
  std::ifstream file(path);
  if (!file) return "cannot open \"" + path + "\"";
  // The menu presenter set below stays installed after this function returns, so it shares
  // ownership of the queue instead of referring to a local variable.
  auto menu_answers = std::make_shared<std::vector<int>>();
  // Menus take their answers in the order of the script's menu lines, and 0 when none is left. A
  // menu line must therefore stand before the input that opens the menu.
  quorvel::chart::SetChartMenuPresenter([menu_answers](CKLineCharts*, const auto&, zov::uikit::POINT) {
    if (menu_answers->empty()) return 0;
    const int id = menu_answers->front();
    menu_answers->erase(menu_answers->begin());
    return id;
  });
  std::string line;
  // n also counts blank lines and # lines, so the number in an error is the line's real place in
  // the script.
  for (int n = 1; std::getline(file, line); ++n) {
    std::istringstream in(line);
    std::string verb;
    if (!(in >> verb) || verb[0] == '#') continue;
    const std::string where = path + ":" + std::to_string(n) + ": ";
    if (verb == "menu") {
      int id = 0;
      if (!(in >> id)) return where + "menu needs an id";
      menu_answers->push_back(id);
    } else if (verb == "file") {
      std::string answer;
      in >> answer;
      // Like a menu id, the path waits in a queue, so the file line must come before the input
      // that opens the dialog.
      dialogs.QueueFileAnswer(answer);
    } else if (verb == "wait") {
      int ms = 0;
      in >> ms;
      // Moves the manual clock forward without sleeping, so a long wait costs no real time. The
      // Pump at the end of the loop then runs with the new time.
      clock.Advance(ms);
    } else if (verb == "key") {
      std::string name, mod;
      in >> name;
      // Modifiers may come in either order. The word ctrl sets ctrl and any other word sets shift,
      // so "key a ctrl" sends code 65 with ctrl held and shift up.
      bool ctrl = false, shift = false;
      while (in >> mod) (mod == "ctrl" ? ctrl : shift) = true;
      const auto key = KeyOf(name);
      if (key == 0) return where + "unknown key \"" + name + "\"";
      host.KeyDown(hwnd, key, ctrl, shift);
      host.KeyUp(hwnd, key);
    } else {
      // Each verb not handled above is treated as mouse input, and its coordinates are read before
      // the verb is checked. A misspelt verb without numbers is thus reported as lacking X Y, not
      // as unknown.
      int x = 0, y = 0;
      if (!(in >> x >> y)) return where + verb + " needs X Y";
      const zov::uikit::POINT pt{x, y};
      if (verb == "move")
        host.MouseMove(hwnd, pt);
      else if (verb == "down")
        host.MouseDown(hwnd, pt);
      else if (verb == "up")
        host.MouseUp(hwnd, pt);
      else if (verb == "click")
        host.Click(hwnd, pt);
      else if (verb == "dblclick")
        host.DoubleClick(hwnd, pt);
      else if (verb == "rdown")
        host.MouseDown(hwnd, pt, MouseButton::kRight);
      else if (verb == "rup")
        host.MouseUp(hwnd, pt, MouseButton::kRight);
      else if (verb == "wheel") {
        // Stays 120 when the line ends after Y, because an extraction at the end of the stream
        // leaves the variable alone.
        int delta = 120;
        in >> delta;
        host.Wheel(hwnd, pt, delta);
      } else {
        return where + "unknown input \"" + verb + "\"";
      }
    }
    // Messages are handled and the window painted after each scripted line, so the next input
    // meets the state the previous one left, as it would with a live user.
    host.Pump();
    pm.Render();
  }
  return {};
}

// Checks the form of the arguments only; the period, the zoom range and the indicator names are
// checked later, where they are used. False makes main print the usage text.
bool ParseArgs(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as the option's value and advances the loop's own i, so the value is
    // not parsed again as an argument. False means the option was the last word.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string number;
    if (arg == "--csv") {
      if (!value(o.csv)) return false;
    } else if (arg == "--sandbox") {
      if (!value(o.sandbox)) return false;
    } else if (arg == "--symbol") {
      if (!value(o.symbol)) return false;
    } else if (arg == "--period") {
      if (!value(o.period)) return false;
    } else if (arg == "--from") {
      if (!value(o.from)) return false;
    } else if (arg == "--to") {
      if (!value(o.to)) return false;
    } else if (arg == "--replay") {
      if (!value(o.replay)) return false;
    } else if (arg == "--main") {
      if (!value(o.main_overlays)) return false;
    } else if (arg == "--sub") {
      if (!value(o.sub_panes)) return false;
    } else if (arg == "--settings") {
      if (!value(o.settings)) return false;
    } else if (arg == "--dump") {
      if (!value(o.dump)) return false;
    } else if (arg == "--events") {
      if (!value(o.events)) return false;
    } else if (arg == "--formula") {
      if (!value(o.formula)) return false;
    } else if (arg == "--position") {
      if (!value(o.position)) return false;
    } else if (arg == "--trades") {
      if (!value(o.trades)) return false;
    } else if (arg == "--orders") {
      if (!value(o.orders)) return false;
    } else if (arg == "--orders-feed") {
      std::string feed;
      if (!value(feed) || (feed != "live" && feed != "backtest")) return false;
      o.backtest_orders = feed == "backtest";
    } else if (arg == "--exrights") {
      if (!value(o.exrights)) return false;
    } else if (arg == "--texts") {
      if (!value(o.texts)) return false;
    } else if (arg == "--wx") {
      o.wx = true;
    } else if (arg == "--wx-ms") {
      if (!value(number)) return false;
      // atoi gives 0 for text that is no number, and main reads 0 as no time limit.
      o.wx_ms = std::atoi(number.c_str());
    } else if (arg == "--zoom" || arg == "--skin") {
      if (!value(number)) return false;
      (arg == "--zoom" ? o.zoom : o.skin) = std::atoi(number.c_str());
    } else if (o.out.empty()) {
      // The first word that is no option becomes the output path and the next one must be the
      // size. "800x400" converts two numbers and passes; "800" converts one and is rejected.
      o.out = arg;
    } else if (std::sscanf(arg.c_str(), "%dx%d", &o.width, &o.height) != 2 || o.width <= 0 || o.height <= 0) {
      std::fprintf(stderr, "chart-render: size \"%s\" is not WxH\n", arg.c_str());
      return false;
    }
  }
  // The two emptiness tests must differ, which demands exactly one source of bars: giving both
  // --csv and --sandbox fails, and so does giving neither.
  return !o.out.empty() && (o.csv.empty() != o.sandbox.empty());
}

// Writes the window's frame, and on request its text runs and the model dump.
int WriteOutputs(const Options& o, zov::uikit::HWND hwnd, CKLineCharts& chart) {
  std::vector<quorvel::chart::ChartTextRun> runs;
  // The chart records its text runs through this pointer while RenderToPng paints. It must be
  // cleared before the function returns, because runs is a local vector and a later paint would
  // write through a dangling pointer.
  chart.m_textRuns = &runs;
  auto written = zov::uikit::RenderToPng(hwnd, o.out);
  chart.m_textRuns = nullptr;
  if (!written) return Fail("cannot write \"" + o.out + "\": " + written.message());
  if (!o.texts.empty()) {
    std::ofstream texts(o.texts);
    if (!texts) return Fail("cannot write \"" + o.texts + "\"");
    for (const auto& run : runs) {
      // std::hex stays set on the stream until changed, so std::dec is restored after the colour;
      // otherwise whole-number fields of the next row would come out in hexadecimal.
      texts << run.text << '\t' << run.x << '\t' << run.y << '\t' << run.size << '\t' << std::hex << run.color
            << std::dec << '\n';
    }
  }
  if (!o.dump.empty()) {
    std::ofstream dump(o.dump);
    if (!dump) return Fail("cannot write \"" + o.dump + "\"");
    quorvel::chart::WriteChartDump(chart, dump);
  }
  return 0;
}

#ifdef CHART_RENDER_WX
// volatile sig_atomic_t is the type a signal handler may portably write. The handler does nothing
// but set it; the wx loop polls it and does the closing work outside the handler.
volatile std::sig_atomic_t g_terminate = 0;
void OnTerminate(int) {
  g_terminate = 1;
}
#endif

}  // namespace

// The main overlays and the sub panes named on the command line; the error, or "".
std::string ApplyIndicators(const Options& o, CKLineCharts& chart) {
  for (const auto& name : SplitList(o.main_overlays, ',')) {
    const uint32_t bit = quorvel::chart::MainOverlayBitByName(name);
    if (bit == 0) return "main indicator \"" + name + "\" is unknown";
    // Overlay bits are combined with OR, so naming the same overlay twice changes nothing.
    chart.m_mainOverlays |= bit;
  }
  // All names are resolved before the first toggle, so an unknown sub indicator returns its error
  // with no pane changed.
  std::vector<uint32_t> sub_order;
  for (const auto& name : SplitList(o.sub_panes, ',')) {
    const uint32_t bit = quorvel::chart::SubIndicatorBitByName(name);
    if (bit == 0) return "sub indicator \"" + name + "\" is unknown";
    sub_order.push_back(bit);
  }
  // Panes in the order given, as single toggles would lay them out.
  for (uint32_t bit : sub_order) chart.ToggleSubIndicator(bit);
  return {};
}

// The bars from the CSV file or the sandbox's tick server, then its replayed ticks; the error, or "".
std::string LoadBars(const Options& o, int period_index, CKLineCharts& chart) {
  std::vector<KLineBar> bars;
  if (!o.csv.empty()) {
    const std::string error = ReadCsvBars(o.csv, bars);
    if (!error.empty()) return error;
    chart.UpdateKLineData(o.symbol, bars);
  } else {
    // The days are required only here, because the CSV branch takes whatever the file holds.
    // --replay likewise has an effect only in this branch.
    if (o.from.empty() || o.to.empty()) return "--sandbox needs --from and --to days (YYYYMMDD)";
    auto channel = CreateLargeMessageChannel(o.sandbox);
    const int duration = quorvel::chart::ChartPeriodOf(period_index).durationSec;
    quorvel::strategy::TradingTimesTable table;
    quorvel::strategy::BuildTradingTimesTable(table);
    quorvel::strategy::SessionBarMap sessions;
    // The trading sessions are worked out for the bar length in seconds and given to the chart
    // before any bars arrive. The lookup passed in always answers with an empty optional, so the
    // table gets nothing from it.
    quorvel::strategy::FindContractTradingTimes(
        table, [](const std::string&) { return std::optional<int32_t>(); }, o.symbol, duration, sessions);
    chart.SetTradingSessions(duration, std::map<int, int>(sessions.begin(), sessions.end()));
    std::vector<stKLineData> raw;
    RequestTicksKLineData(channel, o.symbol, o.period, o.from, o.to, raw, std::chrono::seconds(30));
    if (raw.empty()) {
      // Why (unreachable, refused, too large) is in the warning above.
      return "no " + o.period + " bars of " + o.symbol + " from the tick server at " + o.sandbox;
    }
    for (const auto& k : raw) {
      KLineBar bar = BarAt(k.timestamp);
      bar.symbol = o.symbol;
      bar.open = k.open;
      bar.high = k.high;
      bar.low = k.low;
      bar.close = k.close;
      bar.volume = k.volume;
      bars.push_back(bar);
    }
    chart.UpdateKLineData(o.symbol, bars);
    // Replayed ticks come after the history is in place, so they act on the loaded bars as live
    // ticks would. A day without ticks is an error, not a silent skip.
    if (!o.replay.empty()) {
      std::vector<T_TickData> ticks;
      RequestTicksFromTicksServer(channel, o.replay, o.symbol, ticks, std::chrono::seconds(30));
      if (ticks.empty()) return "no ticks of " + o.symbol + " on " + o.replay + " from " + o.sandbox;
      for (const auto& tick : ticks) {
        // The integer division cuts the timestamp from thousandths to whole units: 1700000000999
        // becomes 1700000000. Ticks are fed in the order received.
        chart.UpdateRealtimeTick(tick.timestamp / 1000, tick.price, tick.volume, tick.outer_volume,
                                 tick.inner_volume, tick.bid_price[0], tick.ask_price[0]);
      }
    }
  }
  return {};
}

// Ex-rights, the position line, trades, orders and the formula; the error, or "".
std::string ApplyMarks(const Options& o, CKLineCharts& chart, zov::uikit::ScriptedDialogs& dialogs) {
  if (!o.exrights.empty()) {
    CDataCenterClient client;
    client.Connect(o.exrights);
    std::vector<XdxrEvent> events;
    // Fails only when the call reports an error and delivered nothing. Records that came with an
    // error code are still used, and a successful call with no records leaves the chart with an
    // empty list.
    if (client.GetStockXdxr(o.symbol, events) != 0 && events.empty()) {
      return "no ex-rights records of " + o.symbol + " from the data centre at " + o.exrights;
    }
    chart.m_exRightsRecords = events;
  }
  if (!o.position.empty()) {
    // "B,3500,2,10" becomes side 'B', price 3500, 2 lots and multiplier 10. All four parts are
    // required.
    const auto f = SplitList(o.position, ',');
    if (f.size() != 4 || (f[0] != "B" && f[0] != "S")) return "--position needs B|S,PRICE,LOTS,MULT";
    chart.SetOrderPriceLine(f[0][0], std::atof(f[1].c_str()), std::atoi(f[2].c_str()),
                            std::atoi(f[3].c_str()));
  }
  if (!o.trades.empty()) {
    const std::string error = ReadTrades(o.trades, chart);
    if (!error.empty()) return error;
  }
  if (!o.orders.empty()) {
    const std::string error =
        ReadOrders(o.orders, o.backtest_orders ? OrderMarkerFeed::kBacktest : OrderMarkerFeed::kLive, chart);
    if (!error.empty()) return error;
  }
  if (!o.formula.empty()) {
    // The answer must be queued first, because the load call on the next line asks the file dialog
    // service for the path.
    dialogs.QueueFileAnswer(o.formula);
    chart.LoadMaiFormulaFile();
  }
  return {};
}

int main(int argc, char** argv) {
  {
    // The console the program had, behind the same folding of repeats as every program.
    zov::ProgramLogOptions log_options;
    // The default logger's sinks are read before the setup call, so the program's log keeps going
    // to the same output.
    log_options.sinks = spdlog::default_logger()->sinks();
    log_options.pattern = "%+";
    zov::SetUpProgramLog(log_options);
  }
  Options o;
  if (!ParseArgs(argc, argv, o)) return Usage();
  const int period_index = PeriodIndexOf(o.period);
  if (period_index < 0)
    return Fail("period \"" + o.period +
                "\" is unknown (1m, 5m, 15m, 30m, 60m, 120m, 1d, W, M, 3m, 5s, 15s, 30s)");
  if (o.zoom < 1 || o.zoom > 11) return Fail("zoom " + std::to_string(o.zoom) + " is not 1-11");
  if (!o.settings.empty() && !zov::settings::CLocalDataProcessor::Instance()->Open(o.settings)) {
    return Fail("cannot open the settings file \"" + o.settings + "\"");
  }
  quorvel::app::SelectThemePalette(o.skin, quorvel::app::CurrentThemePalette());

  // Declared before the window so that they outlive it: locals are destroyed in reverse order, and
  // the host keeps using the clock while the window exists.
  zov::ManualClock clock;
  zov::uikit::HeadlessHost host(clock);
  zov::uikit::SetCurrentHost(&host);
#ifdef CHART_RENDER_WX
  // The chart in a wx window, operable until closed (or for --wx-ms of real time).
  std::unique_ptr<zov::uikit::WxHost> wx_host;
  if (o.wx) {
    wxApp::SetInstance(new wxApp());
    int wx_argc = 1;  // our options are not wx's
    if (!wxEntryStart(wx_argc, argv) || !wxTheApp->CallOnInit()) return Fail("cannot open the display");
    wx_host = std::make_unique<zov::uikit::WxHost>();
    zov::uikit::SetCurrentHost(wx_host.get());
  }
#else
  if (o.wx) return Fail("this build has no wx host");
#endif
  // The scripted dialogs take the place of real file and message boxes before the window exists,
  // so no step can stop to wait for a person.
  zov::uikit::ScriptedDialogs dialogs;
  zov::uikit::SetFileDialogService(&dialogs);
  zov::uikit::SetMessageBoxService(&dialogs);
  quorvel::chart::ChartHostWindow window;
  auto* chart_ptr = window.CreateWithChart(o.width, o.height);
  if (chart_ptr == nullptr) return Fail("cannot create the chart window");
  CKLineCharts& chart = *chart_ptr;
  chart.SetPeriod(period_index);
  chart.ResetSymbol(o.symbol);
  chart.SetSymbolTitle(std::wstring(o.symbol.begin(), o.symbol.end()),
                       std::wstring(o.symbol.begin(), o.symbol.end()));
  if (const std::string error = ApplyIndicators(o, chart); !error.empty()) return Fail(error);
  // The level is stored first and then put into effect by ApplyZoomLevel, before the bars are
  // loaded.
  chart.m_zoomLevel = o.zoom;
  chart.ApplyZoomLevel();

  if (const std::string error = LoadBars(o, period_index, chart); !error.empty()) return Fail(error);

  if (const std::string error = ApplyMarks(o, chart, dialogs); !error.empty()) return Fail(error);
  // Layout comes before painting, and both before any scripted input, so the first X Y of an
  // events file refers to a window that is already arranged.
  window.pm.UpdateLayout();
  window.pm.RenderFull();
#ifdef CHART_RENDER_WX
  // This branch returns by itself, so an --events script is played only in the headless host.
  if (wx_host) {
    // SIGTERM ends the window like --wx-ms does, with the last frame written.
    std::signal(SIGTERM, OnTerminate);
    window.ShowWindow(true, true);
    const auto hwnd = window.GetHWND();
    // The loop ends on SIGTERM, when the window is closed, or when the time is up. Without a
    // positive --wx-ms the limit is INT32_MAX milliseconds, about 24.8 days.
    wx_host->RunUntil([hwnd] { return g_terminate != 0 || !zov::uikit::IsWindow(hwnd); },
                      o.wx_ms > 0 ? o.wx_ms : INT32_MAX);
    int code = 0;
    // A window the user closed has no frame left to paint, so nothing is written and the code
    // stays 0.
    if (zov::uikit::IsWindow(hwnd)) {
      code = WriteOutputs(o, hwnd, chart);
      window.DestroyWindow();
    }
    // The order matters: the current-host pointer is cleared before the host it refers to is
    // destroyed, and wx itself is shut down only after the host is gone.
    zov::uikit::SetCurrentHost(nullptr);
    wx_host.reset();
    wxTheApp->OnExit();
    wxEntryCleanup();
    if (code == 0) std::printf("%s: %zu bars in a wx window\n", o.out.c_str(), chart.m_bars.size());
    return code;
  }
#endif
  // The window is activated and the chart focused before the script starts, so that its key lines
  // have a target.
  host.Activate(window.GetHWND());
  chart.SetFocus();
  if (!o.events.empty()) {
    const std::string error = PlayEvents(o.events, host, window.GetHWND(), window.pm, dialogs, clock);
    if (!error.empty()) return Fail(error);
  }
  if (const int code = WriteOutputs(o, window.GetHWND(), chart); code != 0) return code;
  // Both ends of the visible range count, hence the + 1: bars 100 to 219 are 120 visible.
  std::printf("%s: %zu bars, %d visible\n", o.out.c_str(), chart.m_bars.size(),
              chart.m_lastVisible - chart.m_firstVisible + 1);
  return 0;
}
