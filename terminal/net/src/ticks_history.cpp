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
#include <thread>

#include "call_unary.h"
#include "detail/ticks_stub.h"
#include "net/call_budget.h"
#include "net/reference_data.h"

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
void TellLeftOut(const char* what, const std::string& name, int refused, int beyond, int limit) {
  if (refused > 0) {
    spdlog::warn("{}应答 {}：{} 条时间超出 1990-2100 或价格无效，已丢弃", what, name, refused);
  }
  if (beyond > 0) spdlog::warn("{}应答 {}：超过 {} 条上限，{} 条未读取", what, name, limit, beyond);
}

// A reply refused whole for its size (over the receive limit, or cut by the
// channel's memory quota) is a fault of the peer, told as such.
template <typename Reply>
void TellRefusedReply(const char* what, const std::string& name, const zov::Result<Reply>& reply) {
  if (reply.code() == static_cast<int>(grpc::StatusCode::RESOURCE_EXHAUSTED)) {
    spdlog::warn("{}应答 {}：应答过大，已拒绝（{}）", what, name, reply.message());
  }
}

}  // namespace

int quorvel::net::ReadKLineReply(const ticks::KLineDataRsp& reply, const std::string& symbol,
                                 const std::string& ktype, std::vector<stKLineData>& bars) {
  const int size = reply.kline_size();
  // A chart and a run want the latest bars: the cut keeps the end of the reply.
  const int first = std::max(0, size - kMaxBarsPerReply);
  bars.reserve(bars.size() + static_cast<size_t>(size - first));
  int refused = 0;
  for (int idx = first; idx < size; ++idx) {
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
  TellLeftOut("K线", symbol + " " + ktype, refused, first, kMaxBarsPerReply);
  return size - first - refused;
}

int quorvel::net::ReadTicksReply(const ticks::TicksRsp& reply, const std::string& symbol,
                                 std::vector<T_TickData>& ticks_out) {
  const int size = reply.ticks_size();
  const int end = std::min(size, kMaxTicksPerReply);
  ticks_out.reserve(ticks_out.size() + static_cast<size_t>(end));
  int refused = 0;
  for (int idx = 0; idx < end; ++idx) {
    const ticks::Tick& t = reply.ticks(idx);
    // Milliseconds: floor to seconds without overflow at the int64 ends.
    const int64_t seconds = t.timestamp() / 1000 - (t.timestamp() % 1000 < 0 ? 1 : 0);
    if (!InMarketYears(seconds) || !std::isfinite(t.price())) {
      ++refused;
      continue;
    }
    ticks_out.push_back(TickFromTicksServer(t, symbol));
  }
  TellLeftOut("Tick", symbol, refused, size - end, kMaxTicksPerReply);
  return end - refused;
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
  return quorvel::net::ReadKLineReply(*rsp, symbol, ktype, bars);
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
  return quorvel::net::ReadTicksReply(*rsp, symbol, ticks_out);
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
  auto stub = ticks::Ticks::NewStub(channel);
  return RequestTicksKLineData(*stub, symbol, ktype, start_day, end_day, bars, timeout);
}

int RequestTicksFromTicksServer(const std::shared_ptr<grpc::Channel>& channel, const std::string& day,
                                const std::string& symbol, std::vector<T_TickData>& ticks_out,
                                std::chrono::milliseconds timeout) {
  auto stub = ticks::Ticks::NewStub(channel);
  return RequestTicksFromTicksServer(*stub, day, symbol, ticks_out, timeout);
}

zov::Status LoadHistoricalTicksForBacktest(IHistoryPreloadHost& engine) {
  auto channel = CreateLargeMessageChannel(engine.TicksServerAddress());
  auto stub = ticks::Ticks::NewStub(channel);
  return LoadHistoricalTicksForBacktest(engine, *stub, quorvel::net::kPreloadInFlight);
}
