/*
 * Builds bars of eleven periods per symbol from live quotes, replayed ticks and loaded history,
 * and serves them to readers under one mutex. A tick reaches a symbol's builders through
 * BuildersOfLocked. Replay keeps forming bars in lanes, which ReleaseLanesLocked hands back before
 * another path reads or changes bars. Finished bars are copied under the lock and passed to
 * callbacks after it is released. The memory held is counted in held_bytes_; going over the budget
 * frees finished bars, starting with unused symbols. Methods ending in Locked expect the caller to
 * hold the mutex.
 */
#include "strategy/kline_cache.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <new>
#include <tuple>
#include <vector>

#include "datafeed.pb.h"

namespace quorvel::strategy {

using quorvel::net::CheckDepthPush;

namespace {

constexpr int32_t kDaySeconds = 86400;
// The position in this table is the index into period_names_, period_seconds_ and a symbol's
// `owned` and `raw` arrays, so the four must stay in step.
constexpr int32_t kPeriods[kPeriodCount] = {5, 15, 30, 60, 180, 300, 900, 1800, 3600, 7200, kDaySeconds};

// Joins the two with a dot, such as "abc" and "5m" to "abc.5m". Reserving the full length keeps it
// to one allocation at most.
std::string BuilderKey(const std::string& symbol, const std::string& period_name) {
  std::string key;
  key.reserve(symbol.size() + 1 + period_name.size());
  key.append(symbol).push_back('.');
  key.append(period_name);
  return key;
}

// What one heap block costs beyond its bytes (glibc's chunk header), and the
// links of a map or hash node. The budget counts the cache's own bookkeeping
// too: at 3,000 symbols it is some 30 MB, which the bars alone would not show.
constexpr size_t kBlockHeader = 16;
constexpr size_t kTreeNodeLinks = 32;
constexpr size_t kHashNodeLinks = 16;

// Up to 15 characters sit inside the string object itself and cost no heap block. A capacity of 31
// costs 31 + 1 + 16 = 48 bytes.
size_t StringHeapBytes(const std::string& text) {
  return text.capacity() > 15 ? text.capacity() + 1 + kBlockHeader : 0;
}

}  // namespace

// The caps for minutes reach further back as the period grows: 1200 bars of 60 s cover 20 hours
// and 960 of 300 s cover 80. Period 0, used for an unknown name, falls into the first branch and
// gets 720.
size_t DefaultMaxBars(int32_t period_seconds) {
  if (period_seconds < 60) return period_seconds <= 5 ? 720 : 480;  // an hour of 5 s; 2 and 4 hours
  if (period_seconds == 60) return 1200;
  if (period_seconds == 180) return 800;
  if (period_seconds == 300) return 960;
  if (period_seconds < kDaySeconds) return 1000;
  return kDefaultMaxBars;
}

// Changes the cap of existing builders and, through max_bars_set_, of those made later. Bars
// already held are not cut here.
void KLineCache::SetMaxBars(size_t max_bars) {
  std::lock_guard lock(mutex_);
  ReleaseLanesLocked();
  max_bars_ = max_bars;
  max_bars_set_ = true;
  for (const auto& [key, builder] : builders_) {
    if (builder) builder->max_bars = max_bars;
  }
}

size_t KLineCache::MaxBarsLocked(int32_t period) const {
  // A separate flag is needed because 0 is a meaningful setting: PutHistoryBars treats it as no
  // cap.
  return max_bars_set_ ? max_bars_ : DefaultMaxBars(period);
}

void KLineCache::SetBudgetBytes(size_t budget_bytes) {
  std::lock_guard lock(mutex_);
  budget_bytes_ = budget_bytes;
  // A lowered budget takes effect at once instead of waiting for the next tick.
  if (OverBudgetLocked()) TrimToBudgetLocked();
}

size_t KLineCache::BudgetBytes() const {
  std::lock_guard lock(mutex_);
  return budget_bytes_;
}

size_t KLineCache::HeldBytes() const {
  std::lock_guard lock(mutex_);
  return held_bytes_;
}

void KLineCache::SetSymbolInUse(const std::string& symbol, bool in_use) {
  std::lock_guard lock(mutex_);
  SetSymbolInUseLocked(symbol, in_use);
}

// Replaces the whole set one holder has in use. With {a, b} held and {b, c} given, a is released,
// c is taken and b is left alone. An empty list releases everything this holder had.
void KLineCache::SetSymbolsInUse(const std::string& holder, std::vector<std::string> symbols) {
  // set_difference needs sorted ranges, and a repeated symbol would be counted twice. The held
  // list was sorted the same way when it was stored.
  std::sort(symbols.begin(), symbols.end());
  symbols.erase(std::unique(symbols.begin(), symbols.end()), symbols.end());
  std::lock_guard lock(mutex_);
  std::vector<std::string>& held = held_sets_[holder];
  std::vector<std::string> changed;
  std::set_difference(held.begin(), held.end(), symbols.begin(), symbols.end(), std::back_inserter(changed));
  for (const std::string& symbol : changed) SetSymbolInUseLocked(symbol, false);
  changed.clear();
  std::set_difference(symbols.begin(), symbols.end(), held.begin(), held.end(), std::back_inserter(changed));
  for (const std::string& symbol : changed) SetSymbolInUseLocked(symbol, true);
  held = std::move(symbols);
}

bool KLineCache::SymbolInUse(const std::string& symbol) const {
  std::lock_guard lock(mutex_);
  const auto found = use_.find(symbol);
  return found != use_.end() && found->second.holders > 0;
}

void KLineCache::SetSymbolInUseLocked(const std::string& symbol, bool in_use) {
  SymbolUse& use = use_[symbol];
  // Several holders may use one symbol, so this is a count. A release without a matching take
  // stops at 0 and cannot cancel a later one.
  use.holders = std::max(0, use.holders + (in_use ? 1 : -1));
  // The clock is a counter, not a time: a larger number means a more recent use.
  use.last_read = ++use_clock_;
}

// An unknown symbol is not added, so reading does not grow the map.
void KLineCache::TouchLocked(const std::string& symbol) const {
  const auto found = use_.find(symbol);
  if (found != use_.end()) found->second.last_read = ++use_clock_;
}

void KLineCache::TrimToBudgetLocked() {
  // The lanes may hold bars of any symbol; hand them back before freeing.
  ReleaseLanesLocked();
  // Goes down to seven eighths of the budget, leaving room so that the next few bars do not start
  // another trim: a budget of 800 MB is cut to 700 MB.
  const size_t target = budget_bytes_ - budget_bytes_ / 8;
  // Symbols not in use first, least recently read first.
  std::vector<std::tuple<bool, uint64_t, const std::string*>> order;
  order.reserve(use_.size());
  for (const auto& [symbol, use] : use_) order.emplace_back(use.holders > 0, use.last_read, &symbol);
  // Tuples compare field by field and false sorts before true, so symbols in use come last and
  // older reads come first within each group. Bars of symbols in use are still freed if the rest
  // is not enough.
  std::sort(order.begin(), order.end());
  for (const auto& [in_use, last_read, symbol] : order) {
    if (held_bytes_ <= target) break;
    for (const std::string& period_name : period_names_) {
      const BuilderPtr builder = FindLocked(*symbol, period_name);
      if (!builder || builder->bars.capacity() == 0) continue;
      held_bytes_ -= builder->bars.capacity() * sizeof(stKLineData);
      // Swapping with an empty vector gives the memory back; clear() would keep the capacity that
      // was just subtracted. The builder itself and its forming bar stay.
      std::vector<stKLineData>().swap(builder->bars);
    }
  }
}

KLineCache::KLineCache(MarketIdLookup market_ids) : market_ids_(std::move(market_ids)) {
  BuildTradingTimesTable(sessions_);
  BuildPeriods();
}

// Rebuilds the session and period tables under the lock. BuildPeriods clears its lists first, so
// calling this again adds no duplicates.
void KLineCache::Init() {
  std::lock_guard lock(mutex_);
  BuildTradingTimesTable(sessions_);
  BuildPeriods();
}

void KLineCache::BuildPeriods() {
  period_names_.clear();
  period_seconds_.clear();
  period_by_name_.clear();
  for (const int32_t seconds : kPeriods) {
    std::string name;
    // 30 gives "30s", 300 gives "5m", 7200 gives "120m" and the day gives "1d". Hours are written
    // in minutes, so a lookup of "2h" finds nothing.
    if (seconds < 60)
      name = fmt::format("{}s", seconds);
    else if (seconds <= 7200)
      name = fmt::format("{}m", seconds / 60);
    else
      name = "1d";
    period_names_.push_back(name);
    period_seconds_.push_back(seconds);
    period_by_name_[name] = seconds;
  }
}

// Returns 0 for a name that is not in the table.
int32_t KLineCache::PeriodSeconds(const std::string& period_name) const {
  std::lock_guard lock(mutex_);
  const auto found = period_by_name_.find(period_name);
  return found == period_by_name_.end() ? 0 : found->second;
}

// Makes a builder and books its fixed memory cost. The caller stores it in builders_, so this must
// run once per key or the cost is counted twice.
KLineCache::BuilderPtr KLineCache::MakeBuilderLocked(const std::string& symbol,
                                                     const std::string& period_name, int32_t period) const {
  auto builder = std::make_shared<stKLineDataList>();
  builder->period = period;
  builder->symbol = symbol;
  builder->period_name = period_name;
  builder->max_bars = MaxBarsLocked(period);
  // The builder points at this cache's own counter, through which PutHistoryBars books capacity
  // changes. The builder must not outlive the cache while it uses that pointer.
  builder->held_bytes = &held_bytes_;
  // The builder (one block with its count), its node in builders_ and its strings.
  held_bytes_ += sizeof(stKLineDataList) + 2 * sizeof(long) + kBlockHeader + kTreeNodeLinks +
                 sizeof(std::pair<const std::string, BuilderPtr>) + kBlockHeader +
                 2 * StringHeapBytes(symbol) + StringHeapBytes(period_name);
  // The first builder of a symbol enters it into use_, which is where TrimToBudgetLocked looks for
  // bars to free. The entry's cost is added only when it is new.
  if (use_.try_emplace(symbol).second) {
    held_bytes_ += kHashNodeLinks + sizeof(std::pair<const std::string, SymbolUse>) + kBlockHeader +
                   StringHeapBytes(symbol) + sizeof(void*);
  }
  SessionBarMap bar_map;
  FindContractTradingTimes(sessions_, market_ids_, symbol, period, bar_map);
  if (period == kDaySeconds) builder->night_start = NightSessionStartLocked(symbol);
  // One index per distinct session map, however many symbols trade on it.
  SessionBarIndexPtr& shared = session_indexes_[bar_map];
  if (!shared) shared = MakeSessionBarIndex(bar_map);
  builder->SetBarIndex(shared);
  return builder;
}

int32_t KLineCache::NightSessionStart(const std::string& symbol) const {
  std::lock_guard lock(mutex_);
  return NightSessionStartLocked(symbol);
}

ContractSessions KLineCache::SessionsOf(const std::string& symbol) const {
  std::lock_guard lock(mutex_);
  return FindContractSessions(sessions_, market_ids_, symbol);
}

int32_t KLineCache::NightSessionStartLocked(const std::string& symbol) const {
  SessionBarMap minutes;
  FindContractTradingTimes(sessions_, market_ids_, symbol, 60, minutes);
  // A session that opens at 17:00 or later opens the next trading day.
  for (int32_t start = 17 * 3600; start < kDaySeconds; start += 60) {
    // The first minute that is in the map while the one before it is not marks an opening. If
    // 21:01 (75660) is present and 21:00 (75600) is absent, the result is 75600. No evening
    // opening gives 0.
    if (minutes.count(start + 60) != 0 && minutes.count(start) == 0) return start;
  }
  return 0;
}

// Returns the symbol's builders, making the missing ones on first use; later calls just pass over
// the filled slots.
KLineCache::SymbolBuilders& KLineCache::BuildersOfLocked(const std::string& symbol) {
  auto [entry, inserted] = by_symbol_.try_emplace(symbol);
  if (inserted) {
    held_bytes_ += kHashNodeLinks + sizeof(std::pair<const std::string, SymbolBuilders>) + kBlockHeader +
                   StringHeapBytes(symbol) + sizeof(void*);
  }
  SymbolBuilders& builders = entry->second;
  for (size_t period_idx = 0; period_idx < period_names_.size() && period_idx < builders.owned.size();
       ++period_idx) {
    BuilderPtr& builder = builders.owned[period_idx];
    if (builder) continue;
    const std::string key = BuilderKey(symbol, period_names_[period_idx]);
    auto existing = builders_.find(key);
    // A builder that PutBars or PutHistoryBars made earlier is taken over, so ticks continue the
    // loaded history instead of starting a second series.
    if (existing != builders_.end() && existing->second) {
      builder = existing->second;
    } else {
      builder = MakeBuilderLocked(symbol, period_names_[period_idx], period_seconds_[period_idx]);
      builders_[key] = builder;
    }
    builders.lanes.Release();  // the tick array changes
    // The plain pointer stays valid because `owned` shares ownership of the same builder.
    builders.raw[period_idx] = builder.get();
  }
  return builders;
}

KLineCache::BuilderPtr KLineCache::FindLocked(const std::string& symbol,
                                              const std::string& period_name) const {
  // Uses find rather than operator[], which would leave an empty entry behind for an unknown key.
  const auto found = builders_.find(BuilderKey(symbol, period_name));
  return found == builders_.end() ? nullptr : found->second;
}

void KLineCache::OnLiveTick(const datafeed::DepthMarketPush& push, const BarCallback& on_bar) {
  // A push that fails the check is logged and dropped before it can touch a bar.
  if (auto checked = CheckDepthPush(push); !checked) {
    spdlog::warn("{}", checked.message());
    return;
  }
  OnLiveQuote(push.symbol(), push.lastprice(), push.timestamp(), push.volume(), push.openinterest(), on_bar);
}

void KLineCache::OnLiveQuote(const std::string& symbol, double price, int64_t time_s, int64_t volume,
                             double open_interest, const BarCallback& on_bar) {
  std::vector<Py_stKLineData> finished;
  {
    std::lock_guard lock(mutex_);
    // Live quotes change the builders directly, so forming bars still held in replay lanes have to
    // be written back first.
    ReleaseLanesLocked();
    SymbolBuilders& builders = BuildersOfLocked(symbol);
    stKLineData closed;
    for (const auto& builder : builders.owned) {
      if (!builder) continue;
      // The update must stand left of the callback test: the other way round, quotes would not be
      // counted at all when no callback is given.
      if (builder->UpdateLive(price, time_s, volume, open_interest, &closed) && on_bar) {
        finished.push_back(Py_stKLineData{symbol, builder->period_name, closed, T_TickData{}});
      }
    }
    if (OverBudgetLocked()) TrimToBudgetLocked();
  }
  // Runs after the lock is gone, so a callback may read the cache; std::mutex cannot be locked
  // twice by one thread.
  for (const auto& event : finished) on_bar(event);
}

void KLineCache::OnReplayTick(const T_TickData& tick, const BarCallback& on_bar) {
  std::unique_lock lock(mutex_);
  // The lock goes along by reference so that ReplayTickLocked can release it before calling back.
  ReplayTickLocked(BuildersOfLocked(tick.symbol), tick, on_bar, lock);
}

// Looks the symbol up once so that a replay can skip the string lookups on each tick. The handle
// holds plain pointers into this cache, which hold because entries of by_symbol_ are not erased.
KLineCache::ReplaySymbol KLineCache::InternReplaySymbol(const std::string& symbol) {
  std::lock_guard lock(mutex_);
  ReplaySymbol interned;
  const SymbolBuilders& builders = BuildersOfLocked(symbol);
  interned.builders_ = &builders;
  interned.day_builder_ = FindLocked(symbol, "1d").get();
  return interned;
}

void KLineCache::OnReplayTick(const ReplaySymbol& symbol, const T_TickData& tick, const BarCallback& on_bar) {
  std::unique_lock lock(mutex_);
  // The handle must come from InternReplaySymbol; an empty one would be dereferenced here.
  ReplayTickLocked(*static_cast<const SymbolBuilders*>(symbol.builders_), tick, on_bar, lock);
}

void KLineCache::GetCurrentDayBar(const ReplaySymbol& symbol, stKLineData& out) const {
  std::lock_guard lock(mutex_);
  const auto* builder = static_cast<const stKLineDataList*>(symbol.day_builder_);
  // Only the day bar is read: the other lanes stay where they are.
  if (symbol.builders_ != nullptr)
    static_cast<const SymbolBuilders*>(symbol.builders_)->lanes.WriteBack(builder);
  // `out` keeps its former content when there is no forming day bar.
  if (builder != nullptr && builder->current().timestamp > 0) out = builder->current();
}

// Finished bars wait in a fixed array (one per period at most) until the lock
// is released: no allocation per tick, and no slot is written until a bar closes.
void KLineCache::ReplayTickLocked(const SymbolBuilders& builders, const T_TickData& tick,
                                  const BarCallback& on_bar, std::unique_lock<std::mutex>& lock) {
  union Slot {
    // Nothing destroys the bars in these slots, and the union compiles only while stKLineData has
    // a trivial destructor.
    Slot() {}  // left unwritten: most ticks finish no bar
    stKLineData bar;
  };
  std::array<Slot, kPeriodCount> closed;
  std::array<uint8_t, kPeriodCount> closed_idx;
  // Update writes the indexes of the periods that closed into closed_idx and returns how many
  // there are.
  const size_t closed_count =
      builders.lanes.Update(builders.raw.data(), builders.raw.size(), tick, closed_idx.data());
  // Puts the symbol on the list that ReleaseLanesLocked walks. The flag keeps it from being listed
  // again on each tick; a symbol missing there would never have its lanes handed back.
  if (!builders.lanes_listed && builders.lanes.in_use()) {
    builders.lanes_listed = true;
    lanes_in_use_.push_back(&builders);
  }
  if (closed_count == 0) return;
  if (!on_bar) {
    if (OverBudgetLocked()) TrimToBudgetLocked();
    return;
  }
  for (size_t idx = 0; idx < closed_count; ++idx) {
    // The copy has to come before the trim and the unlock: the trim may free the very list the bar
    // sits in, and afterwards another thread may change it.
    new (&closed[idx].bar) stKLineData(builders.raw[closed_idx[idx]]->bars.back());
  }
  if (OverBudgetLocked()) TrimToBudgetLocked();
  lock.unlock();
  // One event for the tick's bars: the tick is copied once, not once a bar.
  Py_stKLineData event{tick.symbol, builders.raw[closed_idx[0]]->period_name, closed[0].bar, tick};
  on_bar(event);
  for (size_t idx = 1; idx < closed_count; ++idx) {
    event.type = builders.raw[closed_idx[idx]]->period_name;
    event.kdata = closed[idx].bar;
    on_bar(event);
  }
}

// Writes the lanes back and empties the list, so a second call costs next to nothing. It is const
// because readers need it as well.
void KLineCache::ReleaseLanesLocked() const {
  for (const SymbolBuilders* builders : lanes_in_use_) {
    builders->lanes.Release();
    builders->lanes_listed = false;
  }
  lanes_in_use_.clear();
}

// Appends finished bars behind those already held. The bars should therefore be newer than the
// held ones; for older ones there is PutHistoryBars.
void KLineCache::PutBars(const std::string& symbol, const std::string& period_name,
                         const std::vector<stKLineData>& bars) {
  std::lock_guard lock(mutex_);
  ReleaseLanesLocked();
  const std::string key = BuilderKey(symbol, period_name);
  BuilderPtr& builder = builders_[key];
  if (!builder) {
    const auto period = period_by_name_.find(period_name);
    builder = MakeBuilderLocked(symbol, period_name, period == period_by_name_.end() ? 0 : period->second);
  }
  // Room for the history and a quarter more, so the bars a run adds after it
  // rarely double a long list.
  const auto traded = static_cast<size_t>(
      std::count_if(bars.begin(), bars.end(), [](const stKLineData& bar) { return bar.volume > 0; }));
  // 800 traded bars put into an empty builder reserve 800 + 200 = 1000 slots.
  if (traded > 0) builder->ReserveFinished(builder->bars.size() + traded + traded / 4);
  for (const auto& bar : bars) {
    // Bars without volume are skipped here and in the count above, so the reserve matches what is
    // added.
    if (bar.volume > 0) builder->AppendFinished(bar);
  }
  builder->last_volume = 0;
  builder->last_open_interest = 0;
  TouchLocked(symbol);
  if (OverBudgetLocked()) TrimToBudgetLocked();
}

// Puts older bars in front of those built already, without touching the forming bar. It does not
// look for overlap, so the history must end before the first held bar.
void KLineCache::PutHistoryBars(const std::string& symbol, const std::string& period_name,
                                const std::vector<stKLineData>& bars) {
  std::lock_guard lock(mutex_);
  ReleaseLanesLocked();
  BuilderPtr& builder = builders_[BuilderKey(symbol, period_name)];
  if (!builder) {
    const auto period = period_by_name_.find(period_name);
    builder = MakeBuilderLocked(symbol, period_name, period == period_by_name_.end() ? 0 : period->second);
  }
  std::vector<stKLineData> kept;
  kept.reserve(bars.size() + builder->bars.size() + bars.size() / 4);
  for (const auto& bar : bars) {
    if (bar.volume > 0) kept.push_back(bar);
  }
  // The cache's own bars follow the history; the cap drops the oldest.
  kept.insert(kept.end(), builder->bars.begin(), builder->bars.end());
  // With a cap of 1200, 1200 history bars and 100 built ones make 1300, and the oldest 100 go. A
  // cap of 0 keeps them all.
  if (builder->max_bars > 0 && kept.size() > builder->max_bars)
    kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(builder->max_bars));
  // Read before the swap, because afterwards the old buffer belongs to `kept`. The budget counts
  // capacity rather than size, as the trim subtracts capacity too.
  const size_t capacity = builder->bars.capacity();
  builder->bars.swap(kept);
  if (builder->held_bytes != nullptr) {
    *builder->held_bytes += builder->bars.capacity() * sizeof(stKLineData);
    *builder->held_bytes -= capacity * sizeof(stKLineData);
  }
  TouchLocked(symbol);
  if (OverBudgetLocked()) TrimToBudgetLocked();
}

// Sets up loading on first read: for each period, the symbols whose history is still waiting. A
// new call discards what was pending, and an empty loader or symbol list leaves nothing to load.
void KLineCache::SetHistoryLoader(const std::vector<std::string>& periods,
                                  const std::vector<std::string>& symbols, HistoryLoader loader) {
  std::lock_guard lock(mutex_);
  pending_history_.clear();
  if (loader && !symbols.empty()) {
    for (const std::string& period : periods) pending_history_[period] = symbols;
  }
  history_loader_ = std::move(loader);
  // Reads from the thread that made this call may start a load; reads from other threads get what
  // is there.
  history_thread_ = std::this_thread::get_id();
}

// The first read of one waiting symbol loads the period for all symbols still waiting on it, in a
// single call.
void KLineCache::LoadPendingHistory(const std::string& symbol, const std::string& period_name) const {
  HistoryLoader loader;
  std::vector<std::string> symbols;
  {
    std::lock_guard lock(mutex_);
    if (pending_history_.empty() || std::this_thread::get_id() != history_thread_) return;
    const auto pending = pending_history_.find(period_name);
    if (pending == pending_history_.end()) return;
    if (std::find(pending->second.begin(), pending->second.end(), symbol) == pending->second.end()) return;
    symbols.swap(pending->second);  // taken off first: once, and not again from inside the loader
    pending_history_.erase(pending);
    loader = history_loader_;
  }
  // Called without the lock, since a loader that stores its bars through PutBars has to take the
  // same mutex.
  loader({period_name}, symbols);
}

// Loads one symbol over several periods and leaves the other symbols waiting, the opposite
// grouping to LoadPendingHistory.
void KLineCache::LoadHistoryOf(const std::string& symbol, const std::vector<std::string>& periods) const {
  HistoryLoader loader;
  std::vector<std::string> waiting;
  {
    std::lock_guard lock(mutex_);
    if (pending_history_.empty() || std::this_thread::get_id() != history_thread_) return;
    for (const std::string& period : periods) {
      const auto pending = pending_history_.find(period);
      if (pending == pending_history_.end()) continue;
      auto& symbols = pending->second;
      const auto found = std::find(symbols.begin(), symbols.end(), symbol);
      if (found == symbols.end()) continue;
      symbols.erase(found);
      // Empty entries are removed so that the quick test at the top succeeds once nothing is
      // waiting.
      if (symbols.empty()) pending_history_.erase(pending);
      waiting.push_back(period);
    }
    if (waiting.empty()) return;
    loader = history_loader_;
  }
  loader(waiting, {symbol});
}

// Gives the finished bars followed by the forming one, if there is one. An unknown symbol or
// period leaves `out` as it was, whereas GetLastBars clears it.
void KLineCache::GetBars(const std::string& symbol, const std::string& period_name,
                         std::vector<stKLineData>& out) const {
  LoadPendingHistory(symbol, period_name);
  std::lock_guard lock(mutex_);
  ReleaseLanesLocked();
  TouchLocked(symbol);
  const BuilderPtr builder = FindLocked(symbol, period_name);
  if (!builder) return;
  out = builder->bars;
  if (builder->current().timestamp > 0) out.push_back(builder->current());
}

void KLineCache::GetLastBars(const std::string& symbol, const std::string& period_name, size_t count,
                             std::vector<stKLineData>& out) const {
  LoadPendingHistory(symbol, period_name);
  out.clear();
  ReadLastBars(
      symbol, period_name, count,
      [](void* state, std::span<const stKLineData> finished, const stKLineData* current) {
        auto& bars = *static_cast<std::vector<stKLineData>*>(state);
        bars.reserve(finished.size() + (current != nullptr ? 1 : 0));
        bars.assign(finished.begin(), finished.end());
        if (current != nullptr) bars.push_back(*current);
      },
      &out);
}

// Hands the last bars to `read` without copying them. The reader runs under the lock, so it must
// not call back into the cache, and the span and pointer are good only during the call.
bool KLineCache::ReadLastBars(const std::string& symbol, const std::string& period_name, size_t count,
                              LastBarsReader read, void* state) const {
  LoadPendingHistory(symbol, period_name);
  std::lock_guard lock(mutex_);
  ReleaseLanesLocked();
  TouchLocked(symbol);
  const auto found = builders_.find(BuilderKey(symbol, period_name));
  // A count of 0 has to leave here, because count - 1 below would wrap round to a huge number.
  if (found == builders_.end() || count == 0) return false;
  const stKLineDataList& builder = *found->second;
  const bool with_current = builder.current().timestamp > 0;
  // The forming bar counts as one of those asked for: 100 with a forming bar means 99 finished
  // ones. If fewer are held, the reader gets them all.
  const size_t from_finished = with_current ? count - 1 : count;
  const size_t first = builder.bars.size() > from_finished ? builder.bars.size() - from_finished : 0;
  read(state, std::span<const stKLineData>(builder.bars).subspan(first),
       with_current ? &builder.current() : nullptr);
  return true;
}

// Does not start a pending load or mark the symbol as read. `out` is unchanged when no bar is
// forming.
void KLineCache::GetCurrentBar(const std::string& symbol, const std::string& period_name,
                               stKLineData& out) const {
  std::lock_guard lock(mutex_);
  ReleaseLanesLocked();
  const BuilderPtr builder = FindLocked(symbol, period_name);
  if (builder && builder->current().timestamp > 0) out = builder->current();
}

void KLineCache::GetSessionBarMap(const std::string& symbol, const std::string& period_name,
                                  int32_t& period_seconds, SessionBarMap& out) const {
  std::lock_guard lock(mutex_);
  out.clear();
  const auto period = period_by_name_.find(period_name);
  period_seconds = period == period_by_name_.end() ? 0 : period->second;
  const BuilderPtr builder = FindLocked(symbol, period_name);
  // The builder's own map comes first, being the one its bars are cut by.
  if (builder && !builder->bar_map().empty()) {
    if (builder->period > 0) period_seconds = builder->period;
    out = builder->bar_map();
    return;
  }
  // Without one, the map is worked out for intraday periods of a minute or more; shorter periods,
  // the day and unknown names leave it empty.
  if (period_seconds >= 60 && period_seconds != kDaySeconds) {
    FindContractTradingTimes(sessions_, market_ids_, symbol, period_seconds, out);
  }
}

// Ends the forming intraday bars stamped at or before `ends_by`, without waiting for a later tick.
// The day bar is left to CloseDayBar. The events are returned, so the caller passes them on after
// the lock is released.
std::vector<Py_stKLineData> KLineCache::FinishIntradayBars(const std::string& symbol, const T_TickData& tick,
                                                           int64_t ends_by) {
  std::vector<Py_stKLineData> events;
  std::lock_guard lock(mutex_);
  ReleaseLanesLocked();
  const auto found = by_symbol_.find(symbol);
  if (found == by_symbol_.end()) return events;
  for (stKLineDataList* builder : found->second.raw) {
    if (builder == nullptr || builder->period >= kDaySeconds || builder->current().timestamp <= 0 ||
        builder->current().timestamp > ends_by)
      continue;
    builder->FinishCurrent();
    // FinishCurrent has just moved the bar to the end of the list, which is why back() is the one
    // to report.
    events.push_back(Py_stKLineData{symbol, builder->period_name, builder->bars.back(), tick});
  }
  return events;
}

// Ends the day's bar and clears the volume and open interest remembered from it, so they do not
// carry over into the next day.
void KLineCache::CloseDayBar(const std::string& symbol) {
  std::lock_guard lock(mutex_);
  ReleaseLanesLocked();
  const BuilderPtr builder = FindLocked(symbol, "1d");
  if (!builder) return;
  builder->FinishCurrent();
  builder->last_volume = 0;
  builder->last_open_interest = 0;
}

// Sets the flag on builders that exist at this moment; one made later starts with its default.
void KLineCache::SetRepeatPush(const std::string& symbol, int32_t status) {
  std::lock_guard lock(mutex_);
  ReleaseLanesLocked();
  for (const auto& name : period_names_) {
    if (const BuilderPtr builder = FindLocked(symbol, name)) builder->notification_flag = status;
  }
}

}  // namespace quorvel::strategy
