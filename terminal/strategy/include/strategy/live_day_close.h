#pragma once
// The trading day's end in a live or paper run. Each symbol's day bar is
// finished once, shortly after the end of its day's last session (so
// handle_1d gets it then, and history_bars(…, '1d', …) inside the call
// already holds it), its intraday bars at every session end; the day is
// over for the run (after_trading) when a symbol has closed and no symbol
// that traded that day is still inside one of its sessions. A quote stamped after a symbol's close and before
// its next session's opening auction changes none of its bars, so a late or
// stray quote cannot reopen the finished day.

#include <cstdint>
#include <map>
#include <string>

#include "strategy/kline_cache.h"

namespace quorvel::strategy {

class LiveDayClose {
 public:
  // How long after a session's end its last quotes may still arrive.
  static constexpr int64_t kLateQuoteSeconds = 5;
  // How long before a session opens its auction quotes come.
  static constexpr int64_t kOpeningAuctionSeconds = 6 * 60;

  explicit LiveDayClose(KLineCache& cache) : cache_(cache) {}

  // Whether the quote may feed the symbol's bars; notes where its session
  // ends. Advance to the quote's time first.
  bool TakesQuote(const T_TickData& tick);
  // At `now_s` (the quotes' clock, in seconds): the bars whose sessions have
  // ended go to `on_bar`, day bars last. True when the trading day is over
  // for the run: the caller then calls after_trading, once.
  bool Advance(int64_t now_s, const BarCallback& on_bar);

 private:
  struct Symbol {
    ContractSessions sessions;
    T_TickData last;
    int64_t session_end = 0;  // of the session its last quote lies in; 0: none open
    size_t session_idx = 0;
    bool traded = false;     // quotes since the day bar last closed
    int64_t reopens_at = 0;  // after a close: where its quotes count again
  };
  Symbol& SymbolOf(const std::string& name);
  void EndSession(const std::string& name, Symbol& symbol, const BarCallback& on_bar);

  KLineCache& cache_;
  std::map<std::string, Symbol> symbols_;
  bool closed_since_day_end_ = false;
};

}  // namespace quorvel::strategy
