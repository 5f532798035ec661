// The local backtest replay: trading day by trading day, tick by tick,
// through the script's callbacks, the bar builders and the simulated ledger.

#include <fmt/format.h>
#include <pthread.h>
#include <sched.h>
#include <spdlog/spdlog.h>
#include <zov/time_text.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <deque>
#include <future>
#include <iterator>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <thread>
#include <utility>

#include "net/ticks_history.h"
#include "strategy/backtest_holidays.h"
#include "strategy/backtest_report.h"
#include "strategy/fill_rule.h"
#include "strategy/replay_tick_source.h"
#include "strategy/script_host.h"
#include "strategy/strategy_core.h"
#include "strategy/strategy_log.h"
#include "strategy/strategy_thread.h"
#include "strategy/window_poster.h"

namespace quorvel::strategy {

const std::set<std::string>& BacktestHolidays() {
  static const std::set<std::string> kHolidays = {
      "20230102", "20230123", "20230124", "20230125", "20230126", "20230127", "20230405", "20230501",
      "20230502", "20230503", "20230622", "20230623", "20230929", "20231002", "20231003", "20231004",
      "20231005", "20231006", "20240101", "20240209", "20240212", "20240213", "20240214", "20240215",
      "20240216", "20240404", "20240405", "20240501", "20240502", "20240503", "20240610", "20240916",
      "20240917", "20241001", "20241002", "20241003", "20241004", "20250101", "20250128", "20250129",
      "20250130", "20250131", "20250203", "20250204", "20250404", "20250501", "20250502", "20250505",
      "20250602", "20251001", "20251002", "20251003", "20251006", "20251007", "20251008", "20260101",
      "20260102", "20260216", "20260217", "20260218", "20260219", "20260220", "20260223", "20260406",
      "20260501", "20260504", "20260505", "20260619", "20260925", "20261001", "20261002", "20261005",
      "20261006", "20261007"};
  return kHolidays;
}

const std::set<std::string>& HongKongHolidays() {
  static const std::set<std::string> kHolidays = {
      "20230102", "20230123", "20230124", "20230125", "20230405", "20230407", "20230410", "20230501",
      "20230526", "20230622", "20231002", "20231023", "20231225", "20231226", "20240101", "20240212",
      "20240213", "20240329", "20240401", "20240404", "20240501", "20240515", "20240610", "20240701",
      "20240918", "20241001", "20241011", "20241225", "20241226", "20250101", "20250129", "20250130",
      "20250131", "20250404", "20250418", "20250421", "20250501", "20250505", "20250701", "20251001",
      "20251007", "20251029", "20251225", "20251226", "20260101", "20260217", "20260218", "20260219",
      "20260403", "20260406", "20260407", "20260501", "20260525", "20260619", "20260701", "20261001",
      "20261019", "20261225"};
  return kHolidays;
}

bool MarketOpensOn(MarketCalendar calendar, std::chrono::sys_days day) {
  if (calendar == MarketCalendar::kEveryDay) return true;
  const std::chrono::weekday weekday(day);
  if (weekday == std::chrono::Saturday || weekday == std::chrono::Sunday) return false;
  switch (calendar) {
    case MarketCalendar::kMainland:
      return BacktestHolidays().count(zov::FormatDayDigits(day)) == 0;
    case MarketCalendar::kHongKong:
      return HongKongHolidays().count(zov::FormatDayDigits(day)) == 0;
    default:
      return true;
  }
}

namespace {

using quorvel::net::TradingDate;
using std::chrono::sys_days;
using zov::FormatDayDigits;

constexpr int64_t kDayOpenSeconds = 8 * 3600 + 45 * 60;    // before_trading
constexpr int64_t kDayCloseSeconds = 15 * 3600 + 30 * 60;  // after_trading
constexpr int64_t kOpenAuctionSeconds = 9 * 3600 + 26 * 60;
constexpr int64_t kCloseAuctionSeconds = 14 * 3600 + 58 * 60;
constexpr int kTicksPerPostUnpaced = 1000;
// A pause in the ticks at least this long ends a session (the shortest
// break between sessions, 10:15-10:30, is shorter and left alone).
constexpr int64_t kSessionBreakSeconds = 30 * 60;
const char* const kChartPeriods[] = {"5s", "15s", "30s", "1m", "3m", "5m", "15m", "30m", "60m", "1d"};

sys_days DayOf(const TradingDate& date) {
  using namespace std::chrono;
  return sys_days(year_month_day{year(date.year), month(date.month), day(date.day)});
}

int64_t DaySeconds(sys_days day) {
  return static_cast<int64_t>(day.time_since_epoch().count()) * kSecondsPerDay;
}

TradingDate ParseRunDate(const std::string& text) {
  auto parsed = ParseTradingDate(text);
  if (!parsed.ok()) throw std::invalid_argument(parsed.message());
  return *parsed;
}

ChartBarRecord ChartBarOf(const stKLineData& bar) {
  ChartBarRecord record;
  record.time = bar.timestamp;
  FillUtcCalendar(record);
  record.tm_isdst = -1;
  record.open = bar.open;
  record.close = bar.close;
  record.high = bar.high;
  record.low = bar.low;
  record.volume = bar.volume;
  record.turnover = bar.turnover;
  return record;
}

// Drops the ticks after `not_after_ms` (exchange wall time): a run that ends
// today must not trade in hours that have not happened, whatever a source
// hands out for them.
void DropTicksAfter(std::vector<T_TickData>& ticks, int64_t not_after_ms) {
  std::erase_if(ticks, [not_after_ms](const T_TickData& tick) { return tick.timestamp > not_after_ms; });
}

// A tick as the replay keeps it until its turn: the fields the tick server
// fills (a trade and one level a side), and the symbol's place in the
// universe. A tick with more than that (a source other than the server) is
// kept whole beside the day's packed ticks and `whole` points at it; the
// packed fields then still hold its time and price.
struct PackedTick {
  int64_t timestamp = 0;
  float price = 0;
  int32_t volume = 0;
  int32_t position = 0;
  int32_t ask_volume = 0;
  float ask_price = 0;
  float bid_price = 0;
  int32_t bid_volume = 0;
  uint32_t symbol = 0;  // universe index
  uint32_t whole = 0;   // 1 + index into the day's whole ticks; 0: none
  int8_t bid_levels = 0;
  int8_t ask_levels = 0;
};

bool IsZeroBits(float value) {
  return std::bit_cast<uint32_t>(value) == 0;
}

// Whether `tick` comes back from its packed fields as it is, but for the
// fields the replay sets itself (type, the day's prices, pre_close, is_backtest).
bool Packs(const T_TickData& tick, const std::string& listed) {
  if (tick.symbol != listed || tick.volume_delta != 0 || tick.position_delta != 0 || tick.outer_volume != 0 ||
      tick.inner_volume != 0)
    return false;
  if (tick.bid_levels < 0 || tick.bid_levels > quorvel::net::kTickLevels || tick.ask_levels < 0 ||
      tick.ask_levels > quorvel::net::kTickLevels)
    return false;
  for (size_t level = 1; level < quorvel::net::kTickLevels; ++level) {
    if (tick.ask_volume[level] != 0 || tick.bid_volume[level] != 0 || !IsZeroBits(tick.ask_price[level]) ||
        !IsZeroBits(tick.bid_price[level]))
      return false;
  }
  return true;
}

// A symbol's day of ticks, packed on the reader thread that fetched it.
struct PackedList {
  size_t received = 0;  // as the source sent them
  std::vector<PackedTick> ticks;
  std::vector<T_TickData> whole;  // PackedTick::whole counts from this list's first
};

PackedList PackList(std::vector<T_TickData>&& fetched, uint32_t symbol_idx, const std::string& listed,
                    int64_t not_after_ms) {
  PackedList list;
  list.received = fetched.size();
  DropTicksAfter(fetched, not_after_ms);
  list.ticks.reserve(fetched.size());
  for (T_TickData& tick : fetched) {
    PackedTick& packed = list.ticks.emplace_back();
    packed.timestamp = tick.timestamp;
    packed.price = tick.price;
    packed.volume = tick.volume;
    packed.position = tick.position;
    packed.ask_volume = tick.ask_volume[0];
    packed.ask_price = tick.ask_price[0];
    packed.bid_price = tick.bid_price[0];
    packed.bid_volume = tick.bid_volume[0];
    packed.symbol = symbol_idx;
    if (Packs(tick, listed)) {
      packed.bid_levels = static_cast<int8_t>(tick.bid_levels);
      packed.ask_levels = static_cast<int8_t>(tick.ask_levels);
    } else {
      list.whole.push_back(std::move(tick));
      packed.whole = static_cast<uint32_t>(list.whole.size());
    }
  }
  return list;
}

// The packed fields into `tick`, whose other fields hold what a packed tick
// leaves them (zero) and its symbol.
void Unpack(const PackedTick& packed, T_TickData& tick) {
  tick.timestamp = packed.timestamp;
  tick.price = packed.price;
  tick.volume = packed.volume;
  tick.position = packed.position;
  tick.volume_delta = 0;
  tick.position_delta = 0;
  tick.bid_levels = packed.bid_levels;
  tick.ask_levels = packed.ask_levels;
  tick.ask_volume[0] = packed.ask_volume;
  tick.ask_price[0] = packed.ask_price;
  tick.bid_price[0] = packed.bid_price;
  tick.bid_volume[0] = packed.bid_volume;
}

// The order of a day's ticks (each symbol's appended in turn) by time, ties
// in fetch order: what a stable sort by time gives. Each symbol's ticks
// arrive in time order, so neighbouring symbols are merged pairwise; a
// source that sends them otherwise is sorted.
void OrderDayTicks(const std::vector<PackedTick>& ticks, std::vector<uint32_t>& order) {
  order.resize(ticks.size());
  std::iota(order.begin(), order.end(), 0u);
  if (ticks.empty()) return;
  std::vector<int64_t> times(ticks.size());
  bool in_order = true;
  std::vector<uint32_t> bounds;  // each symbol's first tick, then the end
  for (uint32_t idx = 0; idx < ticks.size(); ++idx) {
    times[idx] = ticks[idx].timestamp;
    if (idx == 0 || ticks[idx].symbol != ticks[idx - 1].symbol) {
      bounds.push_back(idx);
    } else if (times[idx] < times[idx - 1]) {
      in_order = false;
    }
  }
  bounds.push_back(static_cast<uint32_t>(ticks.size()));
  if (bounds.size() <= 2) return;
  const auto earlier = [&times](uint32_t a, uint32_t b) { return times[a] < times[b]; };
  if (!in_order) {
    std::stable_sort(order.begin(), order.end(), earlier);
    return;
  }
  // std::merge takes the first range's element on a tie: the earlier fetch.
  std::vector<uint32_t> merged(order.size());
  while (bounds.size() > 2) {
    std::vector<uint32_t> next{0};
    for (size_t run = 0; run + 1 < bounds.size(); run += 2) {
      const uint32_t lo = bounds[run];
      const uint32_t mid = bounds[run + 1];
      const uint32_t hi = run + 2 < bounds.size() ? bounds[run + 2] : mid;
      std::merge(order.begin() + lo, order.begin() + mid, order.begin() + mid, order.begin() + hi,
                 merged.begin() + lo, earlier);
      next.push_back(hi);
    }
    order.swap(merged);
    bounds.swap(next);
  }
}

// Trading days fetched ahead of the one that replays, fewer for a long universe.
constexpr size_t kDaysAheadMost = 3;
constexpr size_t kSymbolDaysAhead = 24;

size_t DaysAhead(size_t symbols) {
  return std::clamp<size_t>(kSymbolDaysAhead / std::max<size_t>(symbols, 1), 1, kDaysAheadMost);
}
// Requests of one day's lists in flight at once: the replay waits for the
// whole day, and most of that wait is the server's, not ours. The day the
// replay waits for now (its first) is asked for with more at once.
constexpr size_t kFetchThreads = 4;
constexpr size_t kAwaitedFetchThreads = 8;

// Every symbol's list of `date`, in universe order; a list left unasked
// because a stop came first stays empty (nullopt).
using DayTickLists = std::vector<std::optional<zov::Result<PackedList>>>;

// A reader thread takes its share of the processor without taking it from
// the replay's thread at each wake-up: the run waits on the replay, and on
// a busy machine a reader woken by a reply would otherwise preempt it.
void ReadInTheBackground() {
  if (OnAStrategyThread()) return;
  sched_param param{};
  (void)pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
}

// Each list is packed as it comes: a symbol's day as whole records is over
// a megabyte, and only the few lists in flight are ever held so.
DayTickLists FetchDayTicks(IReplayTickSource& source, const std::string& date,
                           const std::vector<std::string>& universe, int64_t not_after_ms, size_t threads) {
  ReadInTheBackground();
  DayTickLists lists(universe.size());
  std::atomic<size_t> next{0};
  const auto fetch = [&] {
    ReadInTheBackground();
    for (size_t idx = next.fetch_add(1); idx < universe.size(); idx = next.fetch_add(1)) {
      if (StrategyContext::Instance().AbortRequested()) continue;
      auto fetched = source.DayTicks(date, universe[idx]);
      if (!fetched.ok()) {
        lists[idx] = zov::Error{fetched.code(), fetched.message()};
        continue;
      }
      lists[idx] = PackList(std::move(*fetched), static_cast<uint32_t>(idx), universe[idx], not_after_ms);
    }
  };
  std::vector<std::future<void>> helpers;
  for (size_t helper = 1; helper < std::min(threads, universe.size()); ++helper)
    helpers.push_back(std::async(std::launch::async, fetch));
  fetch();
  for (std::future<void>& helper : helpers) helper.get();
  return lists;
}

// A day's ticks of every symbol in replay order.
struct DayTicks {
  std::vector<PackedTick> ticks;
  std::vector<T_TickData> whole;
};

// A trading day's ticks as the replay takes them: every symbol's list and,
// when every list came, the ticks in replay order.
struct FetchedDay {
  DayTickLists lists;        // a list whose ticks moved to `ticks` keeps only its counts
  std::vector<size_t> kept;  // each list's ticks, when every list came
  bool complete = false;
  DayTicks ticks;
  // The benchmark's first and last trade of the day; NaN when it has none.
  double benchmark_first = std::numeric_limits<double>::quiet_NaN();
  double benchmark_last = std::numeric_limits<double>::quiet_NaN();
};

// The next trading days' ticks, fetched, decoded and ordered on reader
// threads while the replay's thread replays: one day's fetch takes about as
// long as its replay, so a few are under way at once.
struct DayAhead {
  sys_days day;
  std::future<FetchedDay> fetched;
};

// The orders from `from` on that filled.
int32_t FilledSince(const std::vector<OrderPtr>& orders, size_t from) {
  return static_cast<int32_t>(
      std::count_if(orders.begin() + static_cast<std::ptrdiff_t>(from), orders.end(),
                    [](const OrderPtr& order) { return order && order->traded_qty > 0; }));
}

// The first and last trade among `ticks`, by time.
template <typename Tick>
void TakeFirstAndLast(const std::vector<Tick>& ticks, double& first, double& last) {
  const Tick* earliest = nullptr;
  const Tick* latest = nullptr;
  for (const Tick& tick : ticks) {
    if (!(tick.price > 0)) continue;
    if (earliest == nullptr || tick.timestamp < earliest->timestamp) earliest = &tick;
    if (latest == nullptr || tick.timestamp >= latest->timestamp) latest = &tick;
  }
  if (earliest != nullptr) first = earliest->price;
  if (latest != nullptr) last = latest->price;
}

// The lists one after another in universe order, then arranged in replay order.
DayTicks MergeDayTicks(DayTickLists& lists) {
  DayTicks day;
  std::vector<PackedTick> listed;
  size_t total = 0;
  for (const auto& list : lists) total += (*list)->ticks.size();
  listed.reserve(total);
  for (auto& list : lists) {
    PackedList& packed = **list;
    const auto whole_before = static_cast<uint32_t>(day.whole.size());
    for (PackedTick& tick : packed.ticks) {
      if (tick.whole != 0) tick.whole += whole_before;
    }
    listed.insert(listed.end(), packed.ticks.begin(), packed.ticks.end());
    std::move(packed.whole.begin(), packed.whole.end(), std::back_inserter(day.whole));
    packed.ticks = {};
    packed.whole = {};
  }
  // Ticks of several symbols in time order, ties in fetch order.
  std::vector<uint32_t> order;
  OrderDayTicks(listed, order);
  day.ticks.reserve(listed.size());
  for (const uint32_t idx : order) day.ticks.push_back(listed[idx]);
  return day;
}

// `benchmark` (empty: none) is fetched on its own when the universe lacks it;
// a failed fetch of it leaves the day without its prices, never ends the run.
FetchedDay FetchDay(IReplayTickSource& source, const std::string& date,
                    const std::vector<std::string>& universe, const std::string& benchmark, size_t threads) {
  // A run that ends today stops at the exchange clock's now.
  const int64_t wall_ms = StrategyContext::Instance().Clock().WallMs();
  const int64_t not_after_ms = LocalWallSeconds(wall_ms / 1000) * 1000 + wall_ms % 1000;
  FetchedDay day;
  day.lists = FetchDayTicks(source, date, universe, not_after_ms, threads);
  for (const auto& list : day.lists) {
    if (!list || !list->ok()) return day;
  }
  const auto in_universe = std::find(universe.begin(), universe.end(), benchmark);
  if (!benchmark.empty() && in_universe != universe.end()) {
    TakeFirstAndLast((*day.lists[static_cast<size_t>(in_universe - universe.begin())])->ticks,
                     day.benchmark_first, day.benchmark_last);
  } else if (!benchmark.empty() && !StrategyContext::Instance().AbortRequested()) {
    auto ticks = source.DayTicks(date, benchmark);
    if (ticks.ok()) {
      DropTicksAfter(*ticks, not_after_ms);
      TakeFirstAndLast(*ticks, day.benchmark_first, day.benchmark_last);
    }
  }
  for (const auto& list : day.lists) day.kept.push_back((*list)->ticks.size());
  day.ticks = MergeDayTicks(day.lists);
  day.complete = true;
  return day;
}

// A run without live tick replay ends with its first symbol's bars for the
// chart, when the window takes them.
void PostChartBars(KLineCache& cache, IMainWindowPoster& window, int32_t strategy_id,
                   const std::string& symbol) {
  if (!window.Takes(kMsgBacktestBars)) return;
  BacktestChartBars chart{strategy_id, symbol, {}};
  // The chart shows one symbol: history the run never read is fetched for it alone.
  cache.LoadHistoryOf(symbol, std::vector<std::string>(std::begin(kChartPeriods), std::end(kChartPeriods)));
  for (const char* period : kChartPeriods) {
    std::vector<stKLineData> bars;
    cache.GetBars(symbol, period, bars);
    if (bars.empty()) continue;
    auto& records = chart.bars[period];
    for (const stKLineData& bar : bars) {
      if (bar.timestamp > 0 && bar.close > 1e-6) records.push_back(ChartBarOf(bar));
    }
  }
  PostRecord(&window, kMsgBacktestBars, std::move(chart));
}

// Each symbol trades its own sessions on its own calendar (`sessions_of`,
// in universe order): one whose sessions are unknown is refused rather than
// cut on a guess, and so is a range that ends before it starts. The reason
// of the first refusal; empty when the run may go.
std::string UnreadyRunFailure(const KLineCache& cache, const std::vector<std::string>& universe,
                              sys_days first_day, sys_days end_day,
                              std::vector<ContractSessions>& sessions_of) {
  std::string failure;
  for (const std::string& symbol : universe) {
    sessions_of.push_back(cache.SessionsOf(symbol));
    if (sessions_of.back().Found()) continue;
    spdlog::error("[{}] 找不到交易时间，不能回测，已拒绝", symbol);
    if (failure.empty()) failure = fmt::format("{} 找不到交易时间", symbol);
  }
  if (first_day > end_day) {
    spdlog::error("回测开始日期 {} 晚于结束日期 {}，已拒绝", FormatDayDigits(first_day),
                  FormatDayDigits(end_day));
    if (failure.empty())
      failure =
          fmt::format("开始日期 {} 晚于结束日期 {}", FormatDayDigits(first_day), FormatDayDigits(end_day));
  }
  return failure;
}

// Publishes a replay's table in the context while it lives.
template <typename Table, void (StrategyContext::*Set)(const Table*)>
class Published {
 public:
  explicit Published(const Table* table) { (StrategyContext::Instance().*Set)(table); }
  ~Published() { (StrategyContext::Instance().*Set)(nullptr); }
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;
};

// Per symbol of the day, looked up by name at its first tick only.
// The two records a symbol's ticks are replayed in, by turns: the tick in
// replay and the one before it, which classifies it.
struct TickSlots {
  std::array<T_TickData, 2> ticks;
  std::array<bool, 2> whole{};  // the slot last took a whole tick: its other fields may be set
  size_t next = 0;
};

struct DaySymbol {
  const std::string* name = nullptr;  // null until the first tick
  TickSlots* slots = nullptr;
  KLineCache::ReplaySymbol bars;
  const T_TickData** last = nullptr;
  double* pre_close = nullptr;
  StkStrategyPosition* position = nullptr;  // null: the symbol has none (too short a name)
  // The end of the session its last tick lies in (or the next one after
  // it), and that session's place in the symbol's list; 0: none known.
  int64_t session_end = 0;
  size_t session_idx = 0;
  bool session_done = false;
};

// The symbols whose session has ended by `second`: each is handed to
// `finish` once, and closed for orders after its day's last session.
// Returns the earliest session end still ahead.
int64_t EndSessionsBefore(int64_t second, std::vector<DaySymbol>& day_symbols,
                          const std::vector<ContractSessions>& sessions_of,
                          const std::vector<std::string>& universe, ClosedMarkets& closed,
                          const std::function<void(const DaySymbol&)>& finish) {
  int64_t next_end = std::numeric_limits<int64_t>::max();
  for (size_t symbol_idx = 0; symbol_idx < day_symbols.size(); ++symbol_idx) {
    DaySymbol& ended = day_symbols[symbol_idx];
    if (ended.name == nullptr || ended.session_done || ended.session_end == 0) continue;
    if (ended.session_end > second) {
      next_end = std::min(next_end, ended.session_end);
      continue;
    }
    ended.session_done = true;
    finish(ended);
    if (ended.session_idx + 1 == sessions_of[symbol_idx].times->SessionSeconds().size()) {
      closed.insert(*ended.name);
      closed.insert(universe[symbol_idx]);
    }
  }
  return next_end;
}

// Tells each symbol's count of the day's ticks; false, with the reason in
// `failure`, when a request failed.
template <typename Day>
bool TellDayTicks(const std::string& date, const std::vector<std::string>& universe, const Day& day,
                  std::string& failure) {
  for (size_t symbol_idx = 0; symbol_idx < universe.size(); ++symbol_idx) {
    const std::string& symbol = universe[symbol_idx];
    const auto& fetched = day.lists[symbol_idx];
    if (StrategyContext::Instance().AbortRequested() || !fetched) break;
    if (!fetched->ok()) {
      spdlog::error("[{}] [{}] Tick 请求失败: {}", date, symbol, fetched->message());
      failure = fmt::format("{} {} 的 Tick 请求失败: {}", date, symbol, fetched->message());
      return false;
    }
    spdlog::info("[{}] [{}] Tick {} 条", date, symbol,
                 day.complete ? day.kept[symbol_idx] : (*fetched)->received);
  }
  return true;
}

// Where a raising callback sends the replay.
enum class AfterError { kNone, kDayEnd, kRunEnd };

// Previous closes: the last daily bar before the first day.
void TakePreviousCloses(KLineCache& cache, const std::vector<std::string>& universe, int64_t first_day_s,
                        std::map<std::string, double>& previous_closes) {
  for (const std::string& symbol : universe) {
    std::vector<stKLineData> bars;
    cache.GetBars(symbol, "1d", bars);
    for (auto it = bars.rbegin(); it != bars.rend(); ++it) {
      if (it->timestamp < first_day_s && it->close > 1e-6) {
        previous_closes[symbol] = it->close;
        break;
      }
    }
  }
}

// Days after today have no ticks yet: the run stops at today, said once
// (before its first day when that is after today).
sys_days LastDayWithTicks(sys_days first_day, sys_days last_day, int64_t wall_ms) {
  const sys_days today{
      std::chrono::floor<std::chrono::days>(std::chrono::seconds(LocalWallSeconds(wall_ms / 1000)))};
  if (first_day > today) {
    spdlog::warn("回测开始日期 {} 晚于今天 {}，还没有行情，已拒绝", FormatDayDigits(first_day),
                 FormatDayDigits(today));
    return first_day - std::chrono::days(1);
  }
  if (last_day > today) {
    spdlog::warn("回测结束日期 {} 晚于今天 {}，今天之后还没有行情，回测到 {} 为止", FormatDayDigits(last_day),
                 FormatDayDigits(today), FormatDayDigits(today));
    return today;
  }
  return last_day;
}

}  // namespace

void StrategyCore::FinishSessionBars(const std::string& symbol, const T_TickData& last_tick,
                                     int64_t ends_by) {
  auto& context = StrategyContext::Instance();
  const std::vector<Py_stKLineData> bars = cache_.FinishIntradayBars(symbol, last_tick, ends_by);
  // The bars arrive at the session's end: the latest end among the minute bars.
  int64_t session_end = 0;
  for (const Py_stKLineData& bar : bars) {
    if (bar.kdata.timestamp % 60 == 0) session_end = std::max(session_end, bar.kdata.timestamp);
  }
  if (session_end > 0) context.FollowReplayTick(std::min(session_end, ends_by) * 1000);
  for (const Py_stKLineData& bar : bars) {
    if (context.AbortRequested()) return;
    CallBarHandlers(bar);
  }
}

void StrategyCore::CloseDayBars(const std::vector<std::string>& universe, const DayLastTrades& last_trades,
                                const BarCallback& on_bar, ClosedMarkets& closed) {
  // The day's bar of each symbol that traded reaches the bar handlers
  // (handle_1d) finished, while its last trade still stands.
  for (const std::string& symbol : universe) {
    stKLineData day_bar;
    cache_.GetCurrentBar(symbol, "1d", day_bar);
    const bool traded = day_bar.timestamp > 0 && day_bar.close > 1e-6;
    if (traded) {
      previous_closes_[symbol] = day_bar.close;
      T_TickData close_tick;
      close_tick.symbol = symbol;
      close_tick.timestamp = day_bar.timestamp * 1000;
      close_tick.price = static_cast<float>(day_bar.close);
      MarkPosition(close_tick);
    }
    cache_.CloseDayBar(symbol);
    if (!traded || !on_bar || StrategyContext::Instance().AbortRequested()) continue;
    const auto last = last_trades.find(symbol);
    on_bar(Py_stKLineData{symbol, "1d", day_bar, last != last_trades.end() ? *last->second : T_TickData{}});
  }
  // After the close no market takes an order until the next trading day.
  for (const std::string& symbol : universe) closed.insert(symbol);
  for (const auto& [symbol, last_tick] : last_trades) closed.insert(symbol);
}

// One local backtest run: its start, each trading day's steps (fetch, open,
// ticks, close) and its end, with the state they share.
class StrategyCore::LocalReplay {
 public:
  explicit LocalReplay(StrategyCore& core)
      : core_(core),
        context_(StrategyContext::Instance()),
        universe_(context_.Universe()),
        strategy_id_(context_.RunParams().strategy_id) {}
  LocalReplay(const LocalReplay&) = delete;
  LocalReplay& operator=(const LocalReplay&) = delete;

  void Run() {
    StartRun();
    for (sys_days day = first_day_; day <= last_day_ && !context_.AbortRequested();
         day += std::chrono::days(1)) {
      if (!ReplayDay(day)) break;
    }
    FinishRun();
  }

 private:
  // The state of one trading day's tick loop.
  struct TickDay {
    int64_t day_s = 0;
    int64_t last_second = 0;
    int64_t last_minute = -1;
    bool open_auction_done = false;
    bool close_auction_done = false;
    int64_t tick_counter = 0;
    int64_t next_session_end = std::numeric_limits<int64_t>::max();
  };

  // Calls one script callback; a raise is reported under `label`.
  static bool CallScript(const char* label, const std::function<void()>& call) {
    try {
      call();
      return true;
    } catch (const ScriptCallError& error) {
      ReportScriptError(label, error.error());
      return false;
    }
  }

  // A day is replayed when one of the universe's markets opens; an empty
  // universe keeps the mainland's calendar.
  bool IsTradingDay(sys_days day) const {
    if (sessions_of_.empty()) return MarketOpensOn(MarketCalendar::kMainland, day);
    return std::any_of(sessions_of_.begin(), sessions_of_.end(), [day](const ContractSessions& sessions) {
      return MarketOpensOn(sessions.Calendar(), day);
    });
  }

  void StartRun();
  bool ReplayDay(sys_days day);
  bool TakeDay(sys_days day, const std::string& date);
  void FetchDaysAhead(sys_days day, DayTicks spent);
  bool OpenDay();
  void ReplayTicks();
  bool ReplayTick(const PackedTick& packed);
  T_TickData& TakeSlot(TickSlots& slots, const PackedTick& packed, const std::string& name);
  bool OnNewSecond(int64_t timestamp_ms, int64_t second);
  bool CloseDay(const std::string& date);
  void FinishRun();

  StrategyCore& core_;
  StrategyContext& context_;
  const std::vector<std::string> universe_;
  const int32_t strategy_id_;
  sys_days first_day_;
  sys_days last_day_;
  std::string run_from_, run_to_;
  std::vector<ContractSessions> sessions_of_;
  std::chrono::steady_clock::time_point started_at_;
  std::vector<BacktestDayTotal> day_totals_;  // the report's days
  std::string benchmark_;
  double benchmark_base_ = std::numeric_limits<double>::quiet_NaN();
  bool first_trading_day_ = true;
  Sleeper sleep_;

  bool fetch_failed_ = false;
  // The day's ticks, packed in replay order; each is unpacked in its turn
  // into one of its symbol's slots, and each symbol's last tick points at one.
  DayTicks day_ticks_;
  std::map<std::string, TickSlots> tick_slots_;  // by the ticks' own name, for the run
  DayLastTrades day_last_ticks_;
  const T_TickData no_tick_;
  // Orders meet the market of the trading day so far: none before its first tick.
  std::optional<Published<DayLastTrades, &StrategyContext::SetLastTrades>> published_trades_;
  std::vector<DaySymbol> day_symbols_;
  BarCallback on_bar_;
  bool wants_ticks_ = false;
  // Symbols past their day's last session; orders meet no market there.
  ClosedMarkets closed_markets_;
  std::optional<Published<ClosedMarkets, &StrategyContext::SetClosedMarkets>> published_closed_;
  std::deque<DayAhead> days_ahead_;
  size_t days_ahead_most_ = 1;
  // Of the day that replays: its benchmark close and the orders before it.
  double benchmark_close_ = std::numeric_limits<double>::quiet_NaN();
  size_t orders_before_ = 0;
  TickDay tick_day_;
};

// Start of the run: the chart, the dates, the refusals, the clock, the
// previous closes and the day loop's tables.
void StrategyCore::LocalReplay::StartRun() {
  if (core_.main_window_ != nullptr && !universe_.empty()) {
    // A chart that follows the replay reads the cache from its own thread,
    // which fetches no history: its symbol gets all of it now.
    if (core_.replay_ticks_to_window_)
      core_.cache_.LoadHistoryOf(
          universe_.front(), std::vector<std::string>(std::begin(kChartPeriods), std::end(kChartPeriods)));
    PostRecord(core_.main_window_, kMsgBacktestChart,
               BacktestChartOpen{strategy_id_, universe_.front(), core_.replay_ticks_to_window_});
  }
  const StrategyRunParams params = context_.RunParams();
  const TradingDate start = ParseRunDate(params.start_date);
  const TradingDate end = ParseRunDate(params.end_date);
  first_day_ = DayOf(start);
  last_day_ = LastDayWithTicks(first_day_, DayOf(end), context_.Clock().WallMs());
  run_from_ = FormatDayDigits(first_day_);
  run_to_ = FormatDayDigits(last_day_);
  context_.SetRunDates(run_from_, run_to_);
  LogStrategySystemLine(fmt::format("回测区间: {} ~ {}", run_from_, run_to_));
  if (start.year < kHolidayTableFirstYear || end.year > kHolidayTableLastYear) {
    spdlog::warn("回测日期范围 [{}-{}] 超出假期表覆盖年份({}–{})，交易日/假期可能不准确", start.year,
                 end.year, kHolidayTableFirstYear, kHolidayTableLastYear);
  }
  core_.local_backtest_failure_ =
      UnreadyRunFailure(core_.cache_, universe_, first_day_, DayOf(end), sessions_of_);
  if (!core_.local_backtest_failure_.empty()) last_day_ = first_day_ - std::chrono::days(1);
  if (!core_.tick_source_) core_.tick_source_ = MakeTicksServerTickSource(core_.ticks_server_address_);
  started_at_ = std::chrono::steady_clock::now();
  benchmark_ = context_.Benchmark();

  // The clock restarts at the run's first day and then only moves forward:
  // each trading day starts at its first tick (the night session of the
  // evening before) or at 08:45, whichever is earlier.
  context_.SetReplayClock(DaySeconds(first_day_));
  TakePreviousCloses(core_.cache_, universe_, DaySeconds(first_day_), core_.previous_closes_);
  // From the first callback on the account is worth its cash plus its positions at their last prices.
  core_.portfolio_.RecalcTotals();

  sleep_ = core_.sleeper_
               ? core_.sleeper_
               : Sleeper([](int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
  published_trades_.emplace(&day_last_ticks_);
  // A script without bar handlers gets no bar events made for it.
  StrategyCore& core = core_;
  on_bar_ = core_.script_host_->WantsBars()
                ? BarCallback([&core](const Py_stKLineData& bar) { core.CallBarHandlers(bar); })
                : BarCallback();
  wants_ticks_ = core_.script_host_->WantsTicks();
  published_closed_.emplace(&closed_markets_);
  days_ahead_most_ = DaysAhead(universe_.size());
}

// One calendar day of the loop; false when the run is to stop.
bool StrategyCore::LocalReplay::ReplayDay(sys_days day) {
  const std::chrono::weekday weekday(day);
  const std::string date = FormatDayDigits(day);
  if (!IsTradingDay(day)) {
    if (weekday != std::chrono::Saturday && weekday != std::chrono::Sunday)
      spdlog::info("假期 [{}] 跳过", date);
    return true;
  }
  context_.CountTradingDay();
  spdlog::info("回测日期 [{}]", date);
  if (!TakeDay(day, date)) return false;
  tick_day_ = TickDay{};
  tick_day_.day_s = DaySeconds(day);
  if (!OpenDay()) return false;  // the report asked the run to stop
  ReplayTicks();
  return CloseDay(date);
}

// The day's ticks, fetched ahead or now; the next days' fetches set going.
bool StrategyCore::LocalReplay::TakeDay(sys_days day, const std::string& date) {
  FetchedDay fetched_day;
  if (!days_ahead_.empty() && days_ahead_.front().day == day) {
    fetched_day = days_ahead_.front().fetched.get();
    days_ahead_.pop_front();
  } else {
    fetched_day = FetchDay(*core_.tick_source_, date, universe_, benchmark_, kAwaitedFetchThreads);
  }
  fetch_failed_ = !TellDayTicks(date, universe_, fetched_day, core_.local_backtest_failure_);
  if (context_.AbortRequested() || fetch_failed_ || !fetched_day.complete) {
    spdlog::info("回测因停止/异常中断，跳过日期 [{}]", date);
    return false;
  }
  // The day before is freed on the reader thread, with the next day's fetch.
  day_last_ticks_.clear();
  DayTicks spent = std::exchange(day_ticks_, std::move(fetched_day.ticks));
  benchmark_close_ = fetched_day.benchmark_last;
  if (!std::isfinite(benchmark_base_)) benchmark_base_ = fetched_day.benchmark_first;
  orders_before_ = core_.portfolio_.orders.size();
  FetchDaysAhead(day, std::move(spent));
  return true;
}

void StrategyCore::LocalReplay::FetchDaysAhead(sys_days day, DayTicks spent) {
  sys_days next_day = days_ahead_.empty() ? day : days_ahead_.back().day;
  while (days_ahead_.size() < days_ahead_most_) {
    next_day += std::chrono::days(1);
    while (next_day <= last_day_ && !IsTradingDay(next_day)) next_day += std::chrono::days(1);
    if (next_day > last_day_) break;
    days_ahead_.push_back(DayAhead{
        next_day, std::async(std::launch::async,
                             [source = core_.tick_source_.get(), this, next_date = FormatDayDigits(next_day),
                              spent = std::move(spent)]() mutable {
                               spent = {};
                               return FetchDay(*source, next_date, universe_, benchmark_, kFetchThreads);
                             })});
  }
}

// The day's window opens: the clock at its start, then before_trading.
bool StrategyCore::LocalReplay::OpenDay() {
  const int64_t day_s = tick_day_.day_s;
  const int64_t day_start_s =
      day_ticks_.ticks.empty() ? day_s + kDayOpenSeconds
                               : std::min(day_s + kDayOpenSeconds, day_ticks_.ticks.front().timestamp / 1000);
  if (std::exchange(first_trading_day_, false)) {
    context_.SetReplayClock(day_start_s);
  } else {
    context_.FollowReplayTick(day_start_s * 1000);
  }
  closed_markets_.clear();
  StrategyCore& core = core_;
  return CallScript("回测 before_trading", [&core] { core.CallBeforeTrading(); });
}

// The day's ticks in time order. Auctions fire at the first tick at or
// after their time on the trading date, so the previous evening's night
// ticks fire neither.
void StrategyCore::LocalReplay::ReplayTicks() {
  day_last_ticks_.clear();
  day_symbols_.assign(universe_.size(), DaySymbol{});
  for (const PackedTick& packed : day_ticks_.ticks) {
    if (!ReplayTick(packed)) break;
  }
}

// One tick: the session ends and timed callbacks its second brings, then the
// tick through the bars, the ledger and handle_tick; false to leave the day.
bool StrategyCore::LocalReplay::ReplayTick(const PackedTick& packed) {
  if (context_.AbortRequested()) {
    spdlog::info("强制停止回测");
    return false;
  }
  const int64_t second = packed.timestamp / 1000;
  if (second > tick_day_.last_second && !OnNewSecond(packed.timestamp, second)) return false;
  DaySymbol& day_symbol = day_symbols_[packed.symbol];
  // A source may name its ticks unlike the request (such a tick is kept
  // whole): key by the tick's own name.
  const std::string& name =
      packed.whole != 0 ? day_ticks_.whole[packed.whole - 1].symbol : universe_[packed.symbol];
  if (day_symbol.name == nullptr || *day_symbol.name != name) {
    const auto entry = day_last_ticks_.try_emplace(name, &no_tick_).first;
    day_symbol.name = &entry->first;
    day_symbol.last = &entry->second;
    const auto [slots, made] = tick_slots_.try_emplace(name);
    if (made) {
      for (T_TickData& slot : slots->second.ticks) slot.symbol = name;
    }
    day_symbol.slots = &slots->second;
    day_symbol.bars = core_.cache_.InternReplaySymbol(name);
    day_symbol.pre_close = &core_.previous_closes_[name];
    day_symbol.position = core_.portfolio_.GetPosition(name).get();
  }
  if (second >= day_symbol.session_end) {
    if (const auto& times = sessions_of_[packed.symbol].times) {
      FindSessionEnd(*times, second, day_symbol.session_end, day_symbol.session_idx);
      day_symbol.session_done = false;
      if (day_symbol.session_end > 0)
        tick_day_.next_session_end = std::min(tick_day_.next_session_end, day_symbol.session_end);
    }
  }
  T_TickData& tick = TakeSlot(*day_symbol.slots, packed, *day_symbol.name);
  ClassifyReplayTick(**day_symbol.last, tick);
  tick.pre_close = *day_symbol.pre_close;
  tick.is_backtest = true;
  *day_symbol.last = &tick;
  // The tick takes the day so far, then builds the bars, under one lock.
  core_.cache_.OnReplayTickWithDay(day_symbol.bars, tick, on_bar_);
  if (context_.AbortRequested()) return false;
  if (day_symbol.position != nullptr) {
    core_.portfolio_.MarkToMarket(*day_symbol.position, tick);
    core_.portfolio_.UpdateLastPrice(*day_symbol.position, tick);
  }
  IScriptHost& host = *core_.script_host_;
  if (wants_ticks_ && !CallScript("回测 handle_tick/Tick回调", [&host, &tick] { host.CallHandleTick(tick); }))
    return false;
  if (core_.main_window_ != nullptr && core_.replay_ticks_to_window_) {
    // Unpaced runs post every 1000th tick; the window's queue never reports a backlog here.
    if (core_.replay_speed_ > 0 || tick_day_.tick_counter % kTicksPerPostUnpaced == 0)
      PostRecord(core_.main_window_, kMsgTick, tick);
  }
  ++tick_day_.tick_counter;
  if (core_.replay_speed_ > 0) sleep_(std::max(1000 / core_.replay_speed_, 1));
  return true;
}

// The symbol's slot that does not hold its last tick, with the tick unpacked
// into it (or copied, when kept whole).
T_TickData& StrategyCore::LocalReplay::TakeSlot(TickSlots& slots, const PackedTick& packed,
                                                const std::string& name) {
  const size_t slot = slots.next;
  slots.next ^= 1;
  T_TickData& tick = slots.ticks[slot];
  if (packed.whole != 0) {
    tick = day_ticks_.whole[packed.whole - 1];
    slots.whole[slot] = true;
    return tick;
  }
  if (slots.whole[slot]) {
    tick = T_TickData{};
    tick.symbol = name;
    slots.whole[slot] = false;
  }
  Unpack(packed, tick);
  return tick;
}

// A tick of a later second: sessions that ended by then finish, the clock
// follows, and the auctions and handle_data fire; false to leave the day.
bool StrategyCore::LocalReplay::OnNewSecond(int64_t timestamp_ms, int64_t second) {
  TickDay& day = tick_day_;
  // Each symbol's session ends on its own: its bars that have ended by
  // then reach the handlers at that end, whatever else still trades.
  if (second >= day.next_session_end) {
    day.next_session_end = EndSessionsBefore(
        second, day_symbols_, sessions_of_, universe_, closed_markets_, [this](const DaySymbol& ended) {
          if (!context_.AbortRequested())
            core_.FinishSessionBars(*ended.name, **ended.last, ended.session_end);
        });
    if (context_.AbortRequested()) return false;
  }
  // Markets cut by the clock: a break in their ticks ends a session.
  if (day.last_second > 0 && second - day.last_second >= kSessionBreakSeconds) {
    const int64_t ends_by = (day.last_second + 59) / 60 * 60;
    for (size_t symbol_idx = 0; symbol_idx < day_symbols_.size() && !context_.AbortRequested();
         ++symbol_idx) {
      const DaySymbol& paused = day_symbols_[symbol_idx];
      if (paused.name == nullptr || sessions_of_[symbol_idx].times) continue;
      core_.FinishSessionBars(*paused.name, **paused.last, ends_by);
    }
    if (context_.AbortRequested()) return false;
  }
  day.last_second = second;
  context_.FollowReplayTick(timestamp_ms);
  StrategyCore& core = core_;
  if (!day.open_auction_done && second >= day.day_s + kOpenAuctionSeconds) {
    day.open_auction_done = true;
    if (!CallScript("回测 open_auction", [&core] { core.CallOpenAuction(); })) return false;
  }
  if (!day.close_auction_done && second >= day.day_s + kCloseAuctionSeconds) {
    day.close_auction_done = true;
    if (!CallScript("回测 close_auction", [&core] { core.CallCloseAuction(); })) return false;
  }
  const int64_t minute = second / 60;
  if (minute > day.last_minute) {
    day.last_minute = minute;
    if (!CallScript("回测 handle_data", [&core] { core.CallHandleData(); })) return false;
  }
  return true;
}

// Day end: the sessions' last bars, the day bars, after_trading, then the
// ledger's settlement and the day's summary; false when the run is to stop.
bool StrategyCore::LocalReplay::CloseDay(const std::string& date) {
  // The session's last bars end with the session, not at the next day's first tick.
  for (const auto& [symbol, last_tick] : day_last_ticks_) {
    if (context_.AbortRequested()) break;
    core_.FinishSessionBars(symbol, *last_tick, std::numeric_limits<int64_t>::max());
  }
  if (context_.AbortRequested()) {
    spdlog::info("回测因停止/异常中断，跳过日终结算 [{}]", date);
    return false;
  }
  core_.CloseDayBars(universe_, day_last_ticks_, on_bar_, closed_markets_);
  if (context_.AbortRequested()) {
    spdlog::info("回测因停止/异常中断，跳过日终结算 [{}]", date);
    return false;
  }
  context_.FollowReplayTick((tick_day_.day_s + kDayCloseSeconds) * 1000);
  IScriptHost& host = *core_.script_host_;
  if (!CallScript("回测 after_trading", [&host] { host.CallAfterTrading(); })) {
    return false;  // the report asked the run to stop
  }
  StrategyPortfolio& portfolio = core_.portfolio_;
  portfolio.ReleaseNextDayLots();
  portfolio.RecalcTotals();
  day_totals_.push_back(
      {date, portfolio.total_value, FilledSince(portfolio.orders, orders_before_), benchmark_close_});
  PostPortfolioSummary(portfolio, core_.main_window_, context_.TradingDays(), date);
  PostPortfolioHolds(portfolio, core_.main_window_);
  portfolio.StartNextDay();
  spdlog::info("回测日期 [{}] 结束", date);
  return true;
}

// End of the run: the last summary, the chart's bars, the report and the log lines.
void StrategyCore::LocalReplay::FinishRun() {
  const bool stopped = context_.AbortRequested() || fetch_failed_;
  IMainWindowPoster* const window = core_.main_window_;
  if (window != nullptr) {
    PostPortfolioSummary(core_.portfolio_, window, context_.TradingDays());
    if (!stopped && !core_.replay_ticks_to_window_ && !universe_.empty())
      PostChartBars(core_.cache_, *window, strategy_id_, universe_.front());
  }
  const double elapsed_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_at_).count();
  if (window != nullptr) {
    auto report =
        MakeBacktestReport(core_.portfolio_, day_totals_, run_from_, run_to_, elapsed_s, benchmark_base_);
    PostRecord(window, kMsgBacktestFinished, BacktestFinished{strategy_id_, std::move(report)});
  }
  if (stopped) {
    spdlog::info("本地回测中断，用时 {:0.3f}s", elapsed_s);
    LogStrategySystemLine(fmt::format("本地回测因异常/停止中断，用时 {:0.3f}s", elapsed_s));
  } else {
    spdlog::info("本地回测完成，用时 {:0.3f}s", elapsed_s);
    LogStrategySystemLine(fmt::format("本地回测完成，用时 {:0.3f}s", elapsed_s));
  }
}

void StrategyCore::RunLocalBacktest() {
  if (script_host_ == nullptr) throw std::logic_error("本地回测没有脚本解释器");
  local_backtest_failure_.clear();
  LocalReplay(*this).Run();
}

}  // namespace quorvel::strategy
