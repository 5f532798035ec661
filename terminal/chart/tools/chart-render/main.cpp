// chart-render OUT.png [WxH] (--csv FILE | --sandbox HOST:PORT --symbol S --period P --from DAY --to DAY)
//              [--replay DAY] [--main EMA,MA,...] [--sub VOL,MACD,...] [--zoom N] [--skin N]
//              [--settings FILE] [--dump FILE]
// Builds a chart model from bars in a CSV file or from the tick server, and
// writes a plain preview picture and, on request, a text dump of the model.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/local_data_processor.h"
#include "app/theme_palette.h"
#include "chart/chart_dump.h"
#include "chart/kline_charts.h"
#include "chart_preview.h"
#include <grpcpp/grpcpp.h>

#include "net/channels.h"
#include "net/ticks_history.h"
#include "strategy/trading_times.h"

namespace {

using quorvel::chart::CKLineCharts;
using quorvel::chart::KLineBar;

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
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "chart-render: %s\n", message.c_str());
  return 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: chart-render OUT.png [WxH] (--csv FILE | --sandbox HOST:PORT --symbol SYMBOL --period P "
               "--from YYYYMMDD --to YYYYMMDD) [--replay YYYYMMDD] [--main EMA,MA,...] [--sub VOL,MACD,...] "
               "[--zoom 1-11] [--skin 0|1|2] [--settings FILE] [--dump FILE]\n");
  return 2;
}

std::vector<std::string> SplitList(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, sep)) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

int PeriodIndexOf(const std::string& code) {
  for (int idx = 0; idx <= 13; ++idx) {
    if (idx != 9 && code == quorvel::chart::ChartPeriodOf(idx).code) return idx;
  }
  return -1;
}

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
  std::ifstream file(path);
  if (!file) return "cannot open \"" + path + "\"";
  std::string line;
  int line_no = 0;
  while (std::getline(file, line)) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line_no == 1 && !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    const auto fields = SplitList(line, ',');
    if (fields.size() < 6) return path + ":" + std::to_string(line_no) + ": needs time,open,high,low,close,volume";
    try {
      KLineBar bar = BarAt(std::stoll(fields[0]));
      bar.open = std::stod(fields[1]);
      bar.high = std::stod(fields[2]);
      bar.low = std::stod(fields[3]);
      bar.close = std::stod(fields[4]);
      bar.volume = std::stoll(fields[5]);
      if (fields.size() > 6) bar.amount = std::stod(fields[6]);
      if (fields.size() > 7) bar.tradeCount = std::stoll(fields[7]);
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

bool ParseArgs(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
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
    } else if (arg == "--zoom" || arg == "--skin") {
      if (!value(number)) return false;
      (arg == "--zoom" ? o.zoom : o.skin) = std::atoi(number.c_str());
    } else if (o.out.empty()) {
      o.out = arg;
    } else if (std::sscanf(arg.c_str(), "%dx%d", &o.width, &o.height) != 2 || o.width <= 0 || o.height <= 0) {
      std::fprintf(stderr, "chart-render: size \"%s\" is not WxH\n", arg.c_str());
      return false;
    }
  }
  return !o.out.empty() && (o.csv.empty() != o.sandbox.empty());
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseArgs(argc, argv, o)) return Usage();
  const int period_index = PeriodIndexOf(o.period);
  if (period_index < 0) return Fail("period \"" + o.period + "\" is unknown (1m, 5m, 15m, 30m, 60m, 120m, 1d, W, M, 3m, 5s, 15s, 30s)");
  if (o.zoom < 1 || o.zoom > 11) return Fail("zoom " + std::to_string(o.zoom) + " is not 1-11");
  if (!o.settings.empty() && !zov::app::CLocalDataProcessor::Instance()->Open(o.settings)) {
    return Fail("cannot open the settings file \"" + o.settings + "\"");
  }
  zov::app::SelectThemePalette(o.skin, zov::app::CurrentThemePalette());

  CKLineCharts chart;
  chart.DoInit();
  chart.SetPeriod(period_index);
  chart.ResetSymbol(o.symbol);
  chart.SetPos(zov::uikit::RECT{0, 0, o.width, o.height}, false);
  for (const auto& name : SplitList(o.main_overlays, ',')) {
    const uint32_t bit = quorvel::chart::MainOverlayBitByName(name);
    if (bit == 0) return Fail("main indicator \"" + name + "\" is unknown");
    chart.m_mainOverlays |= bit;
  }
  std::vector<uint32_t> sub_order;
  for (const auto& name : SplitList(o.sub_panes, ',')) {
    const uint32_t bit = quorvel::chart::SubIndicatorBitByName(name);
    if (bit == 0) return Fail("sub indicator \"" + name + "\" is unknown");
    sub_order.push_back(bit);
  }
  // Panes in the order given, as single toggles would lay them out.
  for (uint32_t bit : sub_order) chart.ToggleSubIndicator(bit);
  chart.m_zoomLevel = o.zoom;
  chart.ApplyZoomLevel();

  std::vector<KLineBar> bars;
  if (!o.csv.empty()) {
    const std::string error = ReadCsvBars(o.csv, bars);
    if (!error.empty()) return Fail(error);
    chart.UpdateKLineData(o.symbol, bars);
  } else {
    if (o.from.empty() || o.to.empty()) return Fail("--sandbox needs --from and --to days (YYYYMMDD)");
    auto channel = CreateLargeMessageChannel(o.sandbox);
    auto stub = ticks::Ticks::NewStub(channel);
    const int duration = quorvel::chart::ChartPeriodOf(period_index).durationSec;
    quorvel::strategy::TradingTimesTable table;
    quorvel::strategy::BuildTradingTimesTable(table);
    quorvel::strategy::SessionBarMap sessions;
    quorvel::strategy::FindContractTradingTimes(
        table, [](const std::string&) { return std::optional<int32_t>(); }, o.symbol, duration, sessions);
    chart.SetTradingSessions(duration, std::map<int, int>(sessions.begin(), sessions.end()));
    std::vector<stKLineData> raw;
    RequestTicksKLineData(*stub, o.symbol, o.period, o.from, o.to, raw, std::chrono::seconds(30));
    if (raw.empty()) {
      return Fail("no " + o.period + " bars of " + o.symbol + " from the tick server at " + o.sandbox +
                  " (is the sandbox running?)");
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
    if (!o.replay.empty()) {
      std::vector<T_TickData> ticks;
      RequestTicksFromTicksServer(*stub, o.replay, o.symbol, ticks, std::chrono::seconds(30));
      if (ticks.empty()) return Fail("no ticks of " + o.symbol + " on " + o.replay + " from " + o.sandbox);
      for (const auto& tick : ticks) {
        chart.UpdateRealtimeTick(tick.timestamp / 1000, tick.price, tick.volume, tick.outer_volume, tick.inner_volume,
                                 tick.bid_price[0], tick.ask_price[0]);
      }
    }
  }

  chart.LayoutForPaint(zov::uikit::RECT{0, 0, o.width, o.height});
  auto surface = zov::canvas::Surface::Create(o.width, o.height);
  if (!surface.ok()) return Fail("cannot make a " + std::to_string(o.width) + "x" + std::to_string(o.height) + " picture");
  quorvel::chart::render::DrawChartPreview(chart, *surface);
  if (auto written = surface->WritePng(o.out); !written.ok()) return Fail("cannot write \"" + o.out + "\": " + written.message());
  if (!o.dump.empty()) {
    std::ofstream dump(o.dump);
    if (!dump) return Fail("cannot write \"" + o.dump + "\"");
    quorvel::chart::WriteChartDump(chart, dump);
  }
  std::printf("%s: %zu bars, %d visible\n", o.out.c_str(), chart.m_bars.size(),
              chart.m_lastVisible - chart.m_firstVisible + 1);
  return 0;
}
