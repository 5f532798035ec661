// get_symbol_klines, analyze_indicators and the bar fetch they share.
#include <fmt/format.h>
#include <grpcpp/grpcpp.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <numeric>

#include "agent/core/tool_inputs.h"
#include "agent/tools/host_tools.h"
#include "indicators/indicator_kernels.h"
#include "net/channels.h"
#include "net/market_records.h"
#include "net/ticks_history.h"
#include "strategy/kline_cache.h"
#include "strategy/strategy_context.h"
#include "ticks.grpc.pb.h"
#include "tool_support.h"
#include "zov/time_text.h"

namespace quorvel::agent {
namespace {

using detail::Answer;

// Caps the tick server request for one symbol's bars at eight seconds. FetchSymbolKlines reads its
// cache only after this call has come back, so a silent server can hold a tool up for that long.
constexpr std::chrono::milliseconds kTickServerDeadline(8000);

// Turns a bar period into the number of days to request. The shorter the bar, the shorter the
// span. Periods not named here, "1d" among them, get 420 days; that span holds 300 weekdays, above
// the 240 bars FetchSymbolKlines will keep. The match is exact, so the period has to be normalized
// first.
int LookBackDays(const std::string& period) {
  if (period == "1m") return 5;
  if (period == "5m") return 12;
  if (period == "15m") return 25;
  if (period == "30m") return 40;
  if (period == "60m") return 80;
  return 420;
}

void FetchFromTickServer(const std::string& address, const std::string& symbol, const std::string& period,
                         std::vector<stKLineData>& bars) {
  // A channel and stub of this call only.
  RequestTicksKLineData(CreateLargeMessageChannel(address), symbol, period, DateDaysAgo(LookBackDays(period)),
                        DateDaysAgo(0), bars, kTickServerDeadline);
}

// Averages the newest n values, counting back from the end. With {1, 2, 3, 4} and n = 2 the result
// is 3.5; with n = 10 all four are averaged. n must be at least 1, since it is the divisor. The
// 0.0 start value keeps the sum in double; a plain 0 would truncate it to int at each addition.
double MeanOfLast(const std::vector<double>& values, std::size_t n) {
  if (values.empty()) return 0;
  n = std::min(n, values.size());
  return std::accumulate(values.end() - static_cast<std::ptrdiff_t>(n), values.end(), 0.0) /
         static_cast<double>(n);
}

// Indicator series may come back empty, and back() on an empty vector is undefined, so an empty
// series reads as 0.
double LastOr0(const std::vector<double>& values) {
  return values.empty() ? 0 : values.back();
}

// Picks one sentence for the indicator values. The first matching test wins, so order matters: in
// "dip", rsi 30 with j 95 reads as low, because the low test comes first. A style other than "dip"
// or "trend" uses the mixed rules at the end.
std::string Reading(const std::string& style, double close, double ma20, double dif, double dea, double rsi,
                    double j) {
  if (style == "dip") {
    if (rsi < 35 || j < 20) return "偏低，符合低吸观察";
    if (rsi > 70 || j > 90) return "偏高，符合高抛观察";
    return "不在低吸/高抛区间，等待";
  }
  // Price and MACD must agree. Close above ma20 with dif below dea, or equality in either pair,
  // falls through to the "inconsistent" sentence.
  if (style == "trend") {
    if (close > ma20 && dif > dea) return "收盘在 MA20 之上且 MACD 多头，趋势偏多";
    if (close < ma20 && dif < dea) return "收盘在 MA20 之下且 MACD 空头，趋势偏空";
    return "均线与 MACD 不一致，不追单";
  }
  // rsi 74 with j 96 in an upward trend stops here and never reaches the overbought test; rsi 80
  // skips this line and is reported as overbought.
  if (close > ma20 && dif > dea && rsi < 75) return "趋势偏多，未严重超买";
  if (rsi < 35 && j < 25) return "超卖回调，可观察低吸";
  if (rsi > 75 || j > 95) return "超买，优先考虑减仓而不是追高";
  return "没有明确边沿，保持观望";
}

}  // namespace

// Gives an empty string for a missing or unprintable time, so table cells stay blank instead of
// showing the placeholder text. The notice list in the log tools uses it too.
std::string FormatMinuteTime(int64_t seconds) {
  if (seconds <= 0) return {};
  const std::string text = zov::FormatLocalTime(seconds, "%Y-%m-%d %H:%M");
  return text == zov::kNoTimeText ? std::string() : text;
}

// Asks the tick server first when an address is configured, and turns to the strategy engine's
// cache only if that left no bars. The caller's vector is cleared up front, so old bars never mix
// with new ones. The result is the number kept, at most 240, and 0 means nothing was found.
int32_t FetchSymbolKlines(const std::string& symbol, const std::string& period, int32_t count,
                          std::vector<stKLineData>& bars) {
  bars.clear();
  if (symbol.empty()) return 0;
  const std::size_t n = static_cast<std::size_t>(std::clamp(count, 20, 240));
  auto& engine = strategy::StrategyContext::Instance();
  const std::string address = engine.RunParams().ticks_server_address;
  if (!address.empty()) FetchFromTickServer(address, symbol, period, bars);
  if (bars.empty()) {
    if (strategy::KLineCache* cache = engine.Cache()) cache->GetBars(symbol, period, bars);
  }
  // Drops bars from the front, so the newest stay: 300 bars with n = 120 lose the first 180.
  // Without the size test, end() - n would point before begin().
  if (bars.size() > n) bars.erase(bars.begin(), bars.end() - static_cast<std::ptrdiff_t>(n));
  return static_cast<int32_t>(bars.size());
}

HostToolResult HandleToolGetSymbolKlines(HostToolContext&, const PendingHostToolCall& call) {
  const std::string symbol = ReadTextInput(call.input, "symbol");
  if (symbol.empty()) return Answer(call, false, "需要 symbol");
  const std::string ktype = NormalizeKlinePeriod(ReadTextInput(call.input, "ktype", "1d"));
  std::vector<stKLineData> bars;
  FetchSymbolKlines(symbol, ktype, ReadIntInput(call.input, "count", 60), bars);
  if (bars.empty()) return Answer(call, false, fmt::format("没有取到 {} {} K 线", symbol, ktype));
  const std::size_t shown = std::min<std::size_t>(15, bars.size());
  std::string text = fmt::format(
      "**最近 K 线** {} {} 共 {} 根，下表为最近 {} 根\n\n| 时间 | 开 | 高 | 低 | 收 | 量 |\n"
      "|---|---:|---:|---:|---:|---:|\n",
      symbol, ktype, bars.size(), shown);
  // Starts at the last `shown` bars: with 60 bars and 15 shown, i runs from 45 to 59.
  for (std::size_t i = bars.size() - shown; i < bars.size(); ++i) {
    const stKLineData& b = bars[i];
    text += fmt::format("| {} | {:.4f} | {:.4f} | {:.4f} | {:.4f} | {} |\n", FormatMinuteTime(b.timestamp),
                        b.open, b.high, b.low, b.close, b.volume);
  }
  return Answer(call, true, std::move(text));
}

HostToolResult HandleToolAnalyzeIndicators(HostToolContext& context, const PendingHostToolCall& call) {
  const std::string symbol = ReadTextInput(call.input, "symbol");
  if (symbol.empty()) return Answer(call, false, "需要 symbol");
  const std::string ktype = NormalizeKlinePeriod(ReadTextInput(call.input, "ktype", "1d"));
  std::vector<stKLineData> bars;
  FetchSymbolKlines(symbol, ktype, ReadIntInput(call.input, "count", 120), bars);
  // With 20 bars guaranteed, MA20 really averages 20 closes. A requested count of 5 can still
  // pass, because the fetch raises it to 20.
  if (bars.size() < 20) {
    return Answer(call, false,
                  fmt::format("{} {} 只有 {} 根 K 线，不足以计算副图指标", symbol, ktype, bars.size()));
  }
  std::vector<double> closes, highs, lows;
  for (const auto& b : bars) {
    closes.push_back(b.close);
    highs.push_back(b.high);
    lows.push_back(b.low);
  }
  const double ma5 = MeanOfLast(closes, 5), ma10 = MeanOfLast(closes, 10), ma20 = MeanOfLast(closes, 20);
  const double rsi = ComputeRsi(closes, 14);
  const auto macd = indicators::ComputeMacd(closes, 12, 26, 9);
  const auto kdj = indicators::ComputeKdj(closes, lows, highs, 9, 3, 3);
  // The MACD result uses the same k, d and j field names as KDJ; here they are read as DIF, DEA
  // and the histogram.
  const double dif = LastOr0(macd.k), dea = LastOr0(macd.d), hist = LastOr0(macd.j);
  const double k = LastOr0(kdj.k), d = LastOr0(kdj.d), j = LastOr0(kdj.j);
  const double close = closes.back();
  std::string style = context.binding.trading_style;
  if (style.empty()) style = "mixed";
  return Answer(
      call, true,
      fmt::format(
          "**副图指标** {} {} 收盘 {:.4f}（{} 根）\n\n| 指标 | 数值 |\n|---|---:|\n"
          "| MA5 / MA10 / MA20 | {:.4f} / {:.4f} / {:.4f} |\n| MACD DIF / DEA / 柱 | {:.4f} / {:.4f} / "
          "{:.4f} |\n"
          "| KDJ K / D / J | {:.2f} / {:.2f} / {:.2f} |\n| RSI14 | {:.2f} |\n\n按当前风格「{}」的读法：{}\n"
          "这是根据最近 K 线算出的副图读数，不是下单指令。\n",
          symbol, ktype, close, bars.size(), ma5, ma10, ma20, dif, dea, hist, k, d, j, rsi,
          TradingStyleLabel(style), Reading(style, close, ma20, dif, dea, rsi, j)));
}

}  // namespace quorvel::agent
