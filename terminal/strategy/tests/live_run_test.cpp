#include "strategy/live_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_script_host.h"
#include "strategy/live_day_close.h"
#include "strategy/strategy_context.h"
#include "strategy_test_support.h"
#include "zov/clock.h"

namespace quorvel::strategy {
namespace {

using quorvel::strategy::testing::RecordingScriptHost;
using quorvel::strategy::testing::Wall;

struct TimedQuote {
  int64_t time_s;
  double price;
  int64_t volume;                // the day's running volume, as the feed sends it
  const char* symbol = nullptr;  // null: the feed's own
};

// The feed and the exchange clock of a live run: time moves a second a
// call, and each quote comes when the clock reaches its stamp.
class ScriptedFeed final : public ILiveQuoteSource {
 public:
  ScriptedFeed(std::string symbol, std::vector<TimedQuote> quotes, int64_t from_s, int64_t to_s)
      : symbol_(std::move(symbol)), quotes_(std::move(quotes)), now_s_(from_s), to_s_(to_s) {}
  bool Next(LiveQuote& out, std::chrono::milliseconds) override {
    if (next_ < quotes_.size() && quotes_[next_].time_s <= now_s_) {
      const TimedQuote& quote = quotes_[next_++];
      out.tick.symbol = quote.symbol != nullptr ? quote.symbol : symbol_;
      out.tick.timestamp = quote.time_s * 1000;
      out.tick.price = static_cast<float>(quote.price);
      out.price = quote.price;
      out.volume = quote.volume;
      return true;
    }
    ++now_s_;
    clock.Advance(1000);
    return false;
  }
  bool Done() const { return now_s_ > to_s_; }
  int64_t Now() const { return now_s_; }
  zov::ManualClock clock;

 private:
  std::string symbol_;
  std::vector<TimedQuote> quotes_;
  size_t next_ = 0;
  int64_t now_s_;
  int64_t to_s_;
};

// The quote feed after the close: its last quote again every 300 ms, with
// the stamp it had, the clock moving on by as much.
class RepeatingFeed final : public ILiveQuoteSource {
 public:
  RepeatingFeed(std::string symbol, std::vector<TimedQuote> quotes, int64_t from_s, int64_t to_s)
      : symbol_(std::move(symbol)), quotes_(std::move(quotes)), now_ms_(from_s * 1000), to_s_(to_s) {}
  bool Next(LiveQuote& out, std::chrono::milliseconds) override {
    now_ms_ += kEveryMs;
    clock.Advance(kEveryMs);
    while (next_ < quotes_.size() && quotes_[next_].time_s * 1000 <= now_ms_) last_ = &quotes_[next_++];
    if (last_ == nullptr) return false;
    out.tick.symbol = symbol_;
    out.tick.timestamp = last_->time_s * 1000;
    out.tick.price = static_cast<float>(last_->price);
    out.price = last_->price;
    out.volume = last_->volume;
    return true;
  }
  bool Done() const { return now_ms_ > to_s_ * 1000; }
  int64_t Now() const { return now_ms_ / 1000; }
  zov::ManualClock clock;

 private:
  static constexpr int64_t kEveryMs = 300;
  std::string symbol_;
  std::vector<TimedQuote> quotes_;
  const TimedQuote* last_ = nullptr;
  size_t next_ = 0;
  int64_t now_ms_;
  int64_t to_s_;
};

MarketIdLookup NoMarkets() {
  return [](const std::string&) -> std::optional<int32_t> { return std::nullopt; };
}

struct DayEndCase {
  const char* name;
  std::string symbol;
  std::vector<TimedQuote> quotes;
  int64_t from_s;
  int64_t to_s;
  std::vector<int64_t> closes_at;  // when each day's handle_1d comes
  std::vector<double> day_opens;   // and that day bar's open
  std::vector<double> day_closes;  // and close
};

// handle_1d comes once per trading day, a few seconds after the symbol's
// last session ends (not with the next day's first quote), with the bar
// already in the day history, and after_trading right after it. Night
// sessions open the next trading day's bar; a stray quote after the close
// reopens nothing.
TEST(LiveRunTest, EachTradingDayEndsAtTheSymbolsSessionEnd) {
  constexpr int64_t kLate = LiveDayClose::kLateQuoteSeconds;
  const std::vector<DayEndCase> cases = {
      {"A-share",
       "sh600000",
       {{Wall(2024, 12, 2, 9, 25), 10.0, 100},
        {Wall(2024, 12, 2, 10, 0), 10.5, 200},
        {Wall(2024, 12, 2, 15, 0), 10.2, 300},
        {Wall(2024, 12, 2, 15, 2), 99.0, 301},  // stray: after the close
        {Wall(2024, 12, 3, 9, 31), 11.0, 50},
        {Wall(2024, 12, 3, 14, 59), 11.4, 90}},
       Wall(2024, 12, 2, 9, 0),
       Wall(2024, 12, 3, 16, 0),
       {Wall(2024, 12, 2, 15, 0) + kLate, Wall(2024, 12, 3, 15, 0) + kLate},
       {10.0, 11.0},
       {10.2, 11.4}},
      {"rb with a night session",
       "rb2501",
       {{Wall(2024, 11, 29, 21, 5), 3500, 10},  // Friday night: Monday's bar
        {Wall(2024, 12, 2, 9, 5), 3510, 40},
        {Wall(2024, 12, 2, 14, 59), 3520, 60},
        {Wall(2024, 12, 2, 21, 10), 3530, 5},  // Tuesday's bar
        {Wall(2024, 12, 3, 10, 0), 3540, 20},
        {Wall(2024, 12, 3, 14, 58), 3525, 30}},
       Wall(2024, 11, 29, 20, 0),
       Wall(2024, 12, 3, 16, 0),
       {Wall(2024, 12, 2, 15, 0) + kLate, Wall(2024, 12, 3, 15, 0) + kLate},
       {3500, 3530},
       {3520, 3525}},
      {"HSI",
       "HSIZ6",
       {{Wall(2024, 12, 2, 9, 20), 19500, 10},
        {Wall(2024, 12, 2, 16, 29), 19550, 90},
        {Wall(2024, 12, 2, 17, 20), 19560, 5},  // the night: Tuesday's bar
        {Wall(2024, 12, 3, 2, 0), 19580, 15},
        {Wall(2024, 12, 3, 10, 0), 19600, 40},
        {Wall(2024, 12, 3, 16, 25), 19610, 70}},
       Wall(2024, 12, 2, 9, 0),
       Wall(2024, 12, 3, 18, 0),
       {Wall(2024, 12, 2, 16, 30) + kLate, Wall(2024, 12, 3, 16, 30) + kLate},
       {19500, 19560},
       {19550, 19610}},
  };
  for (const DayEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    KLineCache cache(NoMarkets());
    cache.Init();
    ScriptedFeed feed(c.symbol, c.quotes, c.from_s, c.to_s);
    RecordingScriptHost host;
    std::vector<int64_t> closes_at;
    std::vector<stKLineData> day_bars;
    host.on_bar = [&](const Py_stKLineData& bar) {
      if (bar.type != "1d") return;
      closes_at.push_back(feed.Now());
      day_bars.push_back(bar.kdata);
      // What history_bars(…, '1d', …) reads: the bar is finished and last.
      std::vector<stKLineData> history;
      cache.GetBars(bar.symbol, "1d", history);
      ASSERT_FALSE(history.empty());
      EXPECT_EQ(history.back().timestamp, bar.kdata.timestamp);
      stKLineData current;
      cache.GetCurrentBar(bar.symbol, "1d", current);
      EXPECT_EQ(current.timestamp, 0);
    };
    RunLiveLoop(cache, host, feed, feed.clock, [&feed] { return feed.Done(); });

    EXPECT_EQ(closes_at, c.closes_at);
    ASSERT_EQ(day_bars.size(), c.day_opens.size());
    for (size_t day = 0; day < day_bars.size(); ++day) {
      EXPECT_DOUBLE_EQ(day_bars[day].open, c.day_opens[day]) << day;
      EXPECT_DOUBLE_EQ(day_bars[day].close, c.day_closes[day]) << day;
    }
    // after_trading once a day, right after that day's bar.
    std::vector<std::string> day_ends;
    for (const std::string& call : host.Calls()) {
      if (call == "handle_bar 1d" || call == "after_trading") day_ends.push_back(call);
    }
    EXPECT_EQ(day_ends,
              (std::vector<std::string>{"handle_bar 1d", "after_trading", "handle_bar 1d", "after_trading"}));
  }
}

// In a universe of an A-share and HSI each day bar comes at its own
// symbol's close, with the clock there, and after_trading once, after the
// later of the two.
TEST(LiveRunTest, AMixedUniverseEndsItsDayAfterTheLastClose) {
  constexpr int64_t kLate = LiveDayClose::kLateQuoteSeconds;
  StrategyContext::Instance().SetReplayClock(Wall(2024, 12, 2, 9, 0));
  KLineCache cache(NoMarkets());
  cache.Init();
  ScriptedFeed feed("sh600000",
                    {{Wall(2024, 12, 2, 9, 20), 19500, 10, "HSIZ6"},
                     {Wall(2024, 12, 2, 10, 0), 10.0, 100},
                     {Wall(2024, 12, 2, 14, 59), 10.1, 200},
                     {Wall(2024, 12, 2, 16, 0), 19550, 90, "HSIZ6"}},
                    Wall(2024, 12, 2, 9, 0), Wall(2024, 12, 2, 17, 30));
  RecordingScriptHost host;
  std::vector<std::string> seen;
  host.on_bar = [&](const Py_stKLineData& bar) {
    if (bar.type != "1d") return;
    seen.push_back(bar.symbol + " " + std::to_string(feed.Now()) + " " +
                   std::to_string(StrategyContext::Instance().Timestamp()));
  };
  host.on_call = [&](const std::string& name) {
    if (name == "after_trading") seen.push_back("after_trading " + std::to_string(feed.Now()));
  };
  RunLiveLoop(cache, host, feed, feed.clock, [&feed] { return feed.Done(); });
  const int64_t a_close = Wall(2024, 12, 2, 15, 0) + kLate;
  const int64_t hk_close = Wall(2024, 12, 2, 16, 30) + kLate;
  EXPECT_EQ(seen,
            (std::vector<std::string>{"sh600000 " + std::to_string(a_close) + " " + std::to_string(a_close),
                                      "HSIZ6 " + std::to_string(hk_close) + " " + std::to_string(hk_close),
                                      "after_trading " + std::to_string(hk_close)}));
}

// A feed that keeps sending its last quote after the close, more often than
// once a second and with its old stamp, holds back neither the clock nor the
// close.
TEST(LiveRunTest, AStaleQuoteRepeatedAfterTheCloseDoesNotHoldTheClock) {
  constexpr int64_t kLate = LiveDayClose::kLateQuoteSeconds;
  KLineCache cache(NoMarkets());
  cache.Init();
  RepeatingFeed feed("sh600000",
                     {{Wall(2024, 12, 2, 14, 58), 10.0, 100}, {Wall(2024, 12, 2, 14, 59) + 59, 10.2, 300}},
                     Wall(2024, 12, 2, 14, 57), Wall(2024, 12, 2, 15, 1));
  RecordingScriptHost host;
  std::vector<std::string> seen;
  host.on_bar = [&](const Py_stKLineData& bar) {
    if (bar.type == "1d") seen.push_back("handle_1d " + std::to_string(feed.Now()));
  };
  host.on_call = [&](const std::string& name) {
    if (name == "after_trading") seen.push_back("after_trading " + std::to_string(feed.Now()));
  };
  RunLiveLoop(cache, host, feed, feed.clock, [&feed] { return feed.Done(); });
  const std::string close = std::to_string(Wall(2024, 12, 2, 15, 0) + kLate);
  EXPECT_EQ(seen, (std::vector<std::string>{"handle_1d " + close, "after_trading " + close}));
}

}  // namespace
}  // namespace quorvel::strategy
