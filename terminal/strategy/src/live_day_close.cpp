#include "strategy/live_day_close.h"

namespace quorvel::strategy {

namespace {

constexpr int64_t kDay = 86400;

// Whether `second` lies inside one of the sessions (start included, end not).
bool InSession(const CTradingTimes& times, int64_t second) {
  const int64_t day = second / kDay * kDay;
  for (const auto& [from, to] : times.SessionSeconds()) {
    const int64_t length = to > from ? to - from : to + kDay - from;
    for (int64_t base = day - kDay; base <= day; base += kDay) {
      if (second >= base + from && second < base + from + length) return true;
    }
  }
  return false;
}

}  // namespace

LiveDayClose::Symbol& LiveDayClose::SymbolOf(const std::string& name) {
  auto [found, inserted] = symbols_.try_emplace(name);
  if (inserted) found->second.sessions = cache_.SessionsOf(name);
  return found->second;
}

bool LiveDayClose::TakesQuote(const T_TickData& tick) {
  Symbol& symbol = SymbolOf(tick.symbol);
  const auto& times = symbol.sessions.times;
  if (!times) return true;  // bars cut by the clock: their day rolls with the date
  const int64_t second = tick.timestamp / 1000;
  if (second < symbol.reopens_at) return false;
  symbol.last = tick;
  // A quote just after its session's end still belongs to it.
  if (symbol.session_end > 0 && second < symbol.session_end + kLateQuoteSeconds) {
    symbol.traded = true;
    return true;
  }
  int64_t end = 0;
  size_t idx = 0;
  // A closing auction's quote is stamped at its session's very end.
  FindSessionEnd(*times, second - kLateQuoteSeconds, end, idx);
  if (end == 0) return true;
  symbol.session_end = end;
  symbol.session_idx = idx;
  symbol.traded = true;
  return true;
}

void LiveDayClose::EndSession(const std::string& name, Symbol& symbol, const BarCallback& on_bar) {
  const int64_t end = symbol.session_end;
  symbol.session_end = 0;
  for (const Py_stKLineData& bar : cache_.FinishIntradayBars(name, symbol.last, end)) {
    if (on_bar) on_bar(bar);
  }
  if (symbol.session_idx + 1 != symbol.sessions.times->SessionSeconds().size() || !symbol.traded) return;
  symbol.traded = false;
  const int64_t next = NextSessionStart(*symbol.sessions.times, end);
  symbol.reopens_at = next > 0 ? next - kOpeningAuctionSeconds : end + kLateQuoteSeconds;
  stKLineData day_bar;
  cache_.GetCurrentBar(name, "1d", day_bar);
  // Finished before the call, so the script's day history holds it.
  cache_.CloseDayBar(name);
  closed_since_day_end_ = true;
  if (day_bar.timestamp > 0 && day_bar.close > 1e-6 && on_bar)
    on_bar(Py_stKLineData{name, "1d", day_bar, symbol.last});
}

bool LiveDayClose::Advance(int64_t now_s, const BarCallback& on_bar) {
  for (auto& [name, symbol] : symbols_) {
    if (symbol.session_end > 0 && now_s >= symbol.session_end + kLateQuoteSeconds)
      EndSession(name, symbol, on_bar);
  }
  if (!closed_since_day_end_) return false;
  // A symbol of the day still inside one of its sessions trades on, a quote
  // of it come or not.
  for (const auto& [name, symbol] : symbols_) {
    if (symbol.session_end > 0) return false;
    if (symbol.traded && symbol.sessions.times && InSession(*symbol.sessions.times, now_s)) return false;
  }
  closed_since_day_end_ = false;
  return true;
}

}  // namespace quorvel::strategy
