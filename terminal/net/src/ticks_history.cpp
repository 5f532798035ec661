#include "net/ticks_history.h"

#include <fmt/format.h>
#include <grpcpp/grpcpp.h>
#include <spdlog/spdlog.h>
#include <zov/time_text.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "call_unary.h"
#include "detail/ticks_stub.h"
#include "net/call_budget.h"
#include "net/reference_data.h"
#include "net/ticks_server_stub.h"

using quorvel::net::CurrentReferenceData;
using quorvel::net::kPreloadPeriods;
using quorvel::net::PreloadPeriod;
using quorvel::net::TickFromTicksServer;
using zov::FormatDayDigits;

using quorvel::net::IHistoryPreloadHost;
using quorvel::net::TradingDate;
using quorvel::net::detail::CallUnary;

const quorvel::net::PreloadPeriod quorvel::net::kPreloadPeriods[7] = {
    {"1m", "20230901"},  {"5m", "20230801"},   {"15m", "20230801"}, {"30m", "20230701"},
    {"60m", "20230601"}, {"120m", "20230401"}, {"1d", "20221101"},
};

namespace {

// The symbol's market number as text; empty when the symbol table lacks it.
std::string MarketIdText(const std::string& symbol) {
  const auto data = CurrentReferenceData();
  const stMarketSymbolData* entry = data->FindMarketSymbol(symbol);
  return entry ? std::to_string(entry->market) : std::string();
}

}  // namespace

namespace {

bool InMarketYears(int64_t seconds) {
  return seconds >= quorvel::net::kEarliestTickSeconds && seconds < quorvel::net::kLatestTickSeconds;
}

// Told once per reply, with how many were left out and why.
void TellLeftOut(const char* what, const std::string& name, int refused) {
  if (refused > 0) {
    spdlog::warn("{}应答 {}：{} 条时间超出 1990-2100 或价格无效，已丢弃", what, name, refused);
  }
}

void TellTooMany(const char* what, const std::string& name, int64_t size, int limit) {
  spdlog::warn("{}应答 {}：应答过大，已拒绝（{} 条，多于所请求的 {} 条）", what, name, size, limit);
}

// A reply refused whole for its size (over the receive limit, over what was
// asked, or cut by the channel's memory quota) is a fault of the peer, told as such.
template <typename Reply>
void TellRefusedReply(const char* what, const std::string& name, const zov::Result<Reply>& reply) {
  if (reply.code() == static_cast<int>(grpc::StatusCode::RESOURCE_EXHAUSTED)) {
    spdlog::warn("{}应答 {}：应答过大，已拒绝（{}）", what, name, reply.message());
  } else {
    spdlog::warn("{}请求 {} 失败：{}", what, name, reply.message());
  }
}

// Days from 1970-01-01 of a YYYYMMDD text; nullopt when it is none.
std::optional<int64_t> DayNumber(std::string_view text) {
  const std::string digits = StripNonDigits(text);
  if (digits.size() != 8 || digits != text) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year(std::stoi(digits.substr(0, 4))),
                                        std::chrono::month(std::stoi(digits.substr(4, 2))),
                                        std::chrono::day(std::stoi(digits.substr(6, 2)))};
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days(ymd).time_since_epoch().count();
}

// Bars of one period a day can hold: one a period of its 86,400 seconds;
// one for a day or longer, and a minute's count for a period it cannot read.
int BarsPerDay(std::string_view ktype) {
  constexpr int kMinuteBars = 1440;
  if (ktype.size() < 2) return kMinuteBars;
  int seconds_each = 0;
  switch (ktype.back()) {
    case 's':
      seconds_each = 1;
      break;
    case 'm':
      seconds_each = 60;
      break;
    case 'h':
      seconds_each = 3600;
      break;
    case 'd':
    case 'w':
    case 'M':
    case 'y':
      return 1;
    default:
      return kMinuteBars;
  }
  int64_t count = 0;
  for (char c : ktype.substr(0, ktype.size() - 1)) {
    if (c < '0' || c > '9' || count > 86'400) return kMinuteBars;
    count = count * 10 + (c - '0');
  }
  if (count <= 0) return kMinuteBars;
  const int64_t period = count * seconds_each;
  return static_cast<int>(std::max<int64_t>(1, (86'400 + period - 1) / period));
}

// Millisecond times a trading day's ticks may carry: its night session runs
// on the evening of the weekday before it, a Friday for a Monday.
constexpr int64_t kNightDaysBefore = 3;

struct TickWindow {
  int64_t first_ms = quorvel::net::kEarliestTickSeconds * 1000;
  int64_t end_ms = quorvel::net::kLatestTickSeconds * 1000;
};

TickWindow WindowOf(const std::string& day) {
  TickWindow window;
  if (const auto number = DayNumber(day)) {
    const int64_t start_ms = *number * 86'400'000;
    window.first_ms = std::max(window.first_ms, start_ms - kNightDaysBefore * 86'400'000);
    window.end_ms = std::min(window.end_ms, start_ms + 86'400'000);
  }
  return window;
}

constexpr size_t kRepeatScan = 64;

bool SameTick(const T_TickData& a, const T_TickData& b) {
  return a.timestamp == b.timestamp && a.price == b.price && a.volume == b.volume &&
         a.position == b.position && a.ask_price[0] == b.ask_price[0] && a.ask_volume[0] == b.ask_volume[0] &&
         a.bid_price[0] == b.bid_price[0] && a.bid_volume[0] == b.bid_volume[0];
}

// Exchanges list no level price below zero (zero: the level is empty).
bool LevelPrice(double price) {
  return std::isfinite(price) && price >= 0;
}

void TellTally(const std::string& symbol, const std::string& day, const quorvel::net::TickTally& tally) {
  const std::string name = day.empty() ? symbol : symbol + " " + day;
  const auto tell = [&](int count, const char* why) {
    if (count > 0) spdlog::warn("Tick应答 {}：{} 条{}，已丢弃", name, count, why);
  };
  tell(tally.bad_time, "时间不在所请求的交易日或超出 1990-2100");
  tell(tally.bad_price, "价格无效或不大于 0");
  tell(tally.bad_volume, "成交量或持仓量为负");
  tell(tally.repeats, "完全重复");
  if (tally.reordered > 0) spdlog::warn("Tick应答 {}：{} 条时间乱序，已按时间排列", name, tally.reordered);
}

}  // namespace

int quorvel::net::BarsAsked(std::string_view ktype, std::string_view start_day, std::string_view end_day) {
  const auto first = DayNumber(start_day);
  const auto last = DayNumber(end_day);
  if (!first || !last) return kMaxBarsPerReply;
  const int64_t days = std::max<int64_t>(*last - *first + 1, 1);
  return static_cast<int>(std::min<int64_t>(days * BarsPerDay(ktype), kMaxBarsPerReply));
}

int quorvel::net::ReadKLineReply(const ticks::KLineDataRsp& reply, const std::string& symbol,
                                 const std::string& ktype, std::vector<stKLineData>& bars, int most) {
  const int size = reply.kline_size();
  if (size > most) {
    TellTooMany("K线", symbol + " " + ktype, size, most);
    return 0;
  }
  bars.reserve(bars.size() + static_cast<size_t>(size));
  int refused = 0;
  for (int idx = 0; idx < size; ++idx) {
    const ticks::KLine& k = reply.kline(idx);
    if (!InMarketYears(k.timestamp()) || !std::isfinite(k.open()) || !std::isfinite(k.close()) ||
        !std::isfinite(k.high()) || !std::isfinite(k.low())) {
      ++refused;
      continue;
    }
    stKLineData bar;
    bar.timestamp = k.timestamp();
    bar.open = k.open();
    bar.close = k.close();
    bar.high = k.high();
    bar.low = k.low();
    bar.volume = k.volume();
    bars.push_back(bar);
  }
  TellLeftOut("K线", symbol + " " + ktype, refused);
  return size - refused;
}

namespace {

// Time, then the day's cumulative volume, which only grows: the order the
// exchange sent them in.
bool EarlierTick(const T_TickData& a, const T_TickData& b) {
  return a.timestamp != b.timestamp ? a.timestamp < b.timestamp : a.volume < b.volume;
}

// Appends the ticks of `read` that repeat none of the latest kept ones of
// their key to `out`'s first `kept` ticks, dropping the rest of `out`.
// `out` may be `read` itself (with `kept` 0): a kept tick then moves down
// to its place, ahead of those still to be read.
void DropRepeats(std::vector<T_TickData>& read, size_t kept, std::vector<T_TickData>& out,
                 quorvel::net::TickTally& tally) {
  const bool in_place = &read == &out;
  if (!in_place) out.reserve(kept + read.size());
  size_t run_start = kept;  // the kept ticks of the current key
  for (size_t idx = 0; idx < read.size(); ++idx) {
    T_TickData& tick = read[idx];
    if (run_start < kept && EarlierTick(out[run_start], tick)) run_start = kept;
    // Within one key only its latest few: a peer's run of equal keys costs no square.
    const size_t from = std::max(run_start, kept - std::min(kept, kRepeatScan));
    const bool repeat = std::any_of(out.begin() + static_cast<std::ptrdiff_t>(from),
                                    out.begin() + static_cast<std::ptrdiff_t>(kept),
                                    [&tick](const T_TickData& earlier) { return SameTick(earlier, tick); });
    if (repeat) {
      ++tally.repeats;
      continue;
    }
    if (!in_place) {
      out.push_back(std::move(tick));
    } else if (kept != idx) {
      out[kept] = std::move(tick);
    }
    ++kept;
    ++tally.kept;
  }
  if (in_place) out.erase(out.begin() + static_cast<std::ptrdiff_t>(kept), out.end());
}

}  // namespace

int quorvel::net::ReadTicksReply(const ticks::TicksRsp& reply, const std::string& symbol,
                                 const std::string& day, std::vector<T_TickData>& ticks_out,
                                 TickTally* tally_out) {
  TickTally tally;
  const int size = reply.ticks_size();
  tally.received = size;
  if (size > kMaxTicksPerReply) {
    TellTooMany("Tick", symbol, size, kMaxTicksPerReply);
    tally.refused = true;
    if (tally_out != nullptr) *tally_out = tally;
    return 0;
  }
  const TickWindow window = WindowOf(day);
  std::vector<T_TickData> read;
  read.reserve(static_cast<size_t>(size));
  for (int idx = 0; idx < size; ++idx) {
    const ticks::Tick& t = reply.ticks(idx);
    if (t.timestamp() < window.first_ms || t.timestamp() >= window.end_ms) {
      ++tally.bad_time;
    } else if (!std::isfinite(t.price()) || t.price() <= 0 || !LevelPrice(t.a1_p()) ||
               !LevelPrice(t.b1_p())) {
      ++tally.bad_price;
    } else if (t.volume() < 0 || t.position() < 0 || t.a1_v() < 0 || t.b1_v() < 0) {
      ++tally.bad_volume;
    } else {
      read.push_back(TickFromTicksServer(t, symbol));
    }
  }
  for (size_t idx = 1; idx < read.size(); ++idx) {
    if (EarlierTick(read[idx], read[idx - 1])) ++tally.reordered;
  }
  // Equal keys keep the reply's order.
  if (tally.reordered > 0) std::stable_sort(read.begin(), read.end(), EarlierTick);
  if (ticks_out.empty()) {
    // The day's own list: its repeats are dropped where the ticks lie, and
    // the list is handed over whole, not copied a record at a time.
    DropRepeats(read, 0, read, tally);
    ticks_out = std::move(read);
  } else {
    DropRepeats(read, ticks_out.size(), ticks_out, tally);
  }
  TellTally(symbol, day, tally);
  if (tally_out != nullptr) *tally_out = tally;
  return tally.kept;
}

int RequestTicksKLineData(ticks::Ticks::StubInterface& stub, const std::string& symbol,
                          const std::string& ktype, const std::string& start_day, const std::string& end_day,
                          std::vector<stKLineData>& bars, std::chrono::milliseconds timeout) {
  ticks::KLineDataReq req;
  req.set_symbol(symbol);
  req.set_ktype(ktype);
  req.set_start_dt(start_day);
  req.set_end_dt(end_day);
  req.set_market_id(MarketIdText(symbol));
  auto rsp = CallUnary(stub, &ticks::Ticks::StubInterface::GetKLineData, req, timeout);
  if (!rsp) {
    TellRefusedReply("K线", symbol + " " + ktype, rsp);
    return 0;
  }
  return quorvel::net::ReadKLineReply(*rsp, symbol, ktype, bars,
                                      quorvel::net::BarsAsked(ktype, start_day, end_day));
}

int RequestTicksFromTicksServer(ticks::Ticks::StubInterface& stub, const std::string& day,
                                const std::string& symbol, std::vector<T_TickData>& ticks_out,
                                std::chrono::milliseconds timeout) {
  ticks::TicksReq req;
  req.set_date(day);
  req.set_symbol(symbol);
  req.set_market_id(MarketIdText(symbol));
  auto rsp = CallUnary(stub, &ticks::Ticks::StubInterface::GetTicks, req, timeout);
  if (!rsp) {
    TellRefusedReply("Tick", symbol, rsp);
    return 0;
  }
  return quorvel::net::ReadTicksReply(*rsp, symbol, day, ticks_out);
}

std::string StripNonDigits(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  return digits;
}

zov::Result<TradingDate> ParseTradingDate(std::string_view text) {
  const std::string digits = StripNonDigits(text);
  if (digits.size() != 8) {
    return zov::Error{-1, fmt::format("日期格式无效: '{}'（需要 YYYYMMDD 或 YYYY-MM-DD）", text)};
  }
  TradingDate date{std::stoi(digits.substr(0, 4)), std::stoi(digits.substr(4, 2)),
                   std::stoi(digits.substr(6, 2))};
  const std::chrono::year_month_day ymd{std::chrono::year(date.year), std::chrono::month(date.month),
                                        std::chrono::day(date.day)};
  if (!ymd.ok()) {
    return zov::Error{-1, fmt::format("日期格式无效: '{}'（需要 YYYYMMDD 或 YYYY-MM-DD）", text)};
  }
  return date;
}

namespace {

struct PreloadDays {
  std::chrono::sys_days start;
  std::chrono::sys_days end;
};

// The days the preload asks for: the lookback before a backtest's first day,
// or before today (today too once its bars are complete, after 18:00).
zov::Result<PreloadDays> PreloadWindow(IHistoryPreloadHost& engine) {
  using namespace std::chrono;
  sys_days anchor;
  sys_days end;
  const int lookback = engine.LookbackDays() < 1 ? 30 : engine.LookbackDays();
  if (engine.RunType() == 1) {
    auto parsed = ParseTradingDate(engine.BacktestStartDay());
    if (!parsed) return parsed.error();
    anchor = sys_days(year_month_day{year(parsed->year), month(parsed->month), day(parsed->day)});
    end = anchor - days(1);
  } else {
    const std::tm now = engine.CurrentLocalTime();
    anchor = sys_days(year_month_day{year(now.tm_year + 1900), month(now.tm_mon + 1), day(now.tm_mday)});
    end = now.tm_hour < 18 ? anchor - days(1) : anchor;
  }
  return PreloadDays{anchor - days(lookback), end};
}

// One preload request, in table order: period by period, each symbol in turn.
struct Request {
  const PreloadPeriod* period;
  std::string first_day;
  const std::string* symbol;
  bool first_of_period;
};

// A request's reply, kept until it is taken in table order.
struct Slot {
  bool done = false;
  int count = 0;
  std::vector<stKLineData> bars;
};

// The helpers are told to stop and joined on every way out.
struct JoinHelpers {
  std::vector<std::thread>& helpers;
  std::mutex& mutex;
  std::condition_variable& changed;
  bool& cancelled;
  ~JoinHelpers() {
    {
      std::lock_guard lock(mutex);
      cancelled = true;
    }
    changed.notify_all();
    for (std::thread& helper : helpers) helper.join();
  }
};

}  // namespace

zov::Status LoadHistoricalTicksForBacktest(IHistoryPreloadHost& engine, ticks::Ticks::StubInterface& stub,
                                           size_t in_flight) {
  auto window_days = PreloadWindow(engine);
  if (!window_days) return window_days.error();
  const std::chrono::sys_days start = window_days->start;
  const std::string end_day = FormatDayDigits(window_days->end);
  spdlog::info("开始加载历史Tick数据日期: {} {}", FormatDayDigits(start), end_day);

  const std::vector<std::string> universe = engine.Universe();
  // Every request in table order: period by period, each symbol in turn.
  std::vector<Request> requests;
  for (const PreloadPeriod& period : kPreloadPeriods) {
    if (!engine.WantsPeriod(period.ktype)) continue;
    // A window that starts before the period's fixed day still gets its days.
    const std::string first_day = std::min<std::string>(period.first_day, FormatDayDigits(start));
    for (size_t idx = 0; idx < universe.size(); ++idx)
      requests.push_back(Request{&period, first_day, &universe[idx], idx == 0});
  }
  // Up to `in_flight` requests are under way while the replies are taken in
  // table order on this thread, so the cache, the log and a stop see them as
  // one after another; a reply waits at most `in_flight` places ahead. The
  // transport holds a whole reply before it refuses one too large, so the
  // first request goes alone and the window opens only as far as the largest
  // reply seen allows: a peer whose replies fail or swell stays one at a time.
  std::vector<Slot> slots(requests.size());
  std::mutex mutex;
  std::condition_variable changed;
  size_t next = 0;   // the next request a helper takes
  size_t taken = 0;  // replies handed on so far
  bool cancelled = false;
  size_t window = 1;
  size_t largest = 0;  // bars of the largest reply so far
  quorvel::net::CallBudget* const budget = quorvel::net::CallBudget::Current();
  const auto fetch = [&] {
    quorvel::net::CallBudget::Lent lent(budget);
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return cancelled || next == requests.size() || next < taken + window; });
      if (cancelled || next == requests.size()) return;
      const size_t idx = next++;
      lock.unlock();
      std::vector<stKLineData> bars;
      const Request& request = requests[idx];
      const int count = RequestTicksKLineData(stub, *request.symbol, request.period->ktype, request.first_day,
                                              end_day, bars);
      lock.lock();
      slots[idx].count = count;
      slots[idx].bars = std::move(bars);
      slots[idx].done = true;
      // A failed or empty reply says nothing of the next one.
      if (count > 0 && static_cast<size_t>(count) > largest) largest = static_cast<size_t>(count);
      if (largest > 0)
        window = std::clamp<size_t>(quorvel::net::kPreloadBarsInFlight / largest, 1, in_flight);
      changed.notify_all();
    }
  };
  std::vector<std::thread> helpers;
  const size_t helper_count = std::min(std::max<size_t>(in_flight, 1), requests.size());
  // Helpers start as the window opens: each thread keeps the memory of the
  // replies it read, so a peer asked one request at a time costs one thread.
  const bool in_parallel = in_flight > 1 && !requests.empty();
  const auto add_helpers = [&] {
    size_t wanted = 0;
    {
      std::lock_guard lock(mutex);
      wanted = std::min(window, helper_count);
    }
    while (helpers.size() < wanted) helpers.emplace_back(fetch);
  };
  JoinHelpers join_helpers{helpers, mutex, changed, cancelled};
  if (in_parallel) add_helpers();

  for (size_t idx = 0; idx < requests.size(); ++idx) {
    const Request& request = requests[idx];
    if (request.first_of_period && engine.StopRequested()) {
      spdlog::info("加载历史Tick数据被强制停止（周期切换前）");
      return {};
    }
    if (engine.StopRequested()) {
      spdlog::info("加载历史Tick数据被强制停止（品种循环中）");
      return {};
    }
    Slot slot;
    if (!in_parallel) {
      slot.count = RequestTicksKLineData(stub, *request.symbol, request.period->ktype, request.first_day,
                                         end_day, slot.bars);
    } else {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return slots[idx].done; });
      slot = std::move(slots[idx]);
      ++taken;
      changed.notify_all();
      lock.unlock();
      add_helpers();
    }
    spdlog::info("加载 {} {} {} 个K线数据", *request.symbol, request.period->ktype, slot.count);
    engine.PutBars(*request.symbol, request.period->ktype, std::move(slot.bars));
  }
  spdlog::info("加载历史Tick数据完成。");
  return {};
}

int RequestTicksKLineData(const std::shared_ptr<grpc::Channel>& channel, const std::string& symbol,
                          const std::string& ktype, const std::string& start_day, const std::string& end_day,
                          std::vector<stKLineData>& bars, std::chrono::milliseconds timeout) {
  auto stub = quorvel::net::NewTicksServerStub(channel, "行情服务器");
  return RequestTicksKLineData(*stub, symbol, ktype, start_day, end_day, bars, timeout);
}

int RequestTicksFromTicksServer(const std::shared_ptr<grpc::Channel>& channel, const std::string& day,
                                const std::string& symbol, std::vector<T_TickData>& ticks_out,
                                std::chrono::milliseconds timeout) {
  auto stub = quorvel::net::NewTicksServerStub(channel, "行情服务器");
  return RequestTicksFromTicksServer(*stub, day, symbol, ticks_out, timeout);
}

zov::Status LoadHistoricalTicksForBacktest(IHistoryPreloadHost& engine) {
  auto stub = quorvel::net::NewTicksServerStub(engine.TicksServerAddress());
  return LoadHistoricalTicksForBacktest(engine, *stub, quorvel::net::kPreloadInFlight);
}
