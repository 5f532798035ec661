/*
 * Copies a server's K-line reply into an update and posts it to the main window. Bars with a time
 * in the handled range are kept in reply order; the others are dropped and counted. The same pass
 * gathers figures on dates, order and repeats that go to the log and leave the update as it is.
 * Requests are numbered in a registry, which the reply handler reads last to stamp the update.
 */
#include "strategy/kline_reply.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <zov/clock.h>
#include <zov/time_text.h>

#include <algorithm>
#include <ctime>
#include <map>

#include "datafeed.pb.h"
#include "net/market_records.h"
#include "strategy/window_poster.h"

namespace quorvel::strategy {

using quorvel::net::kEarliestTickSeconds;
using quorvel::net::kLatestTickSeconds;

namespace {

constexpr int64_t kDay = 86400;
constexpr int64_t kClose1500 = 54000;  // 15:00 as seconds of the day
constexpr size_t kTailLines = 12;
constexpr size_t kClose1500Lines = 6;
constexpr size_t kDupLines = 20;

bool HeldTime(int64_t ts) {
  return ts >= kEarliestTickSeconds && ts < kLatestTickSeconds;
}

// Times out of range give "--" here, because the diagnostics below also print bars that were
// dropped from the update.
std::string WallText(int64_t ts) {
  if (!HeldTime(ts)) return "--";
  return zov::FormatUtcTime(ts, "%Y%m%d %H:%M:%S");
}

int64_t LocalDayStart(int64_t now) {
  const std::time_t t = static_cast<std::time_t>(now);
  std::tm local{};
  localtime_r(&t, &local);
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  // Lets mktime work out whether summer time holds at midnight; keeping the flag of `now` could
  // put the result an hour off on a changeover day.
  local.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&local));
}

// Second of the day, kept in 0..86399 for negative times too: -1 % 86400 is -1 in C++, and adding
// a day before the second remainder gives 86399.
int64_t Intraday(int64_t ts) {
  return ((ts % kDay) + kDay) % kDay;
}

}  // namespace

KLineRequestRegistry& KLineRequestRegistry::Instance() {
  static KLineRequestRegistry registry;
  return registry;
}

int64_t KLineRequestRegistry::Register(const std::string& symbol, const std::string& ktype) {
  std::lock_guard lock(mutex_);
  // One counter serves all keys, so a later request has a larger number whatever its symbol; the
  // map keeps just the newest per symbol and ktype.
  const int64_t seq = ++next_seq_;
  latest_[symbol + "|" + ktype] = seq;
  return seq;
}

int64_t KLineRequestRegistry::Latest(const std::string& symbol, const std::string& ktype) const {
  std::lock_guard lock(mutex_);
  const auto found = latest_.find(symbol + "|" + ktype);
  // Zero says that no request was registered for this pair.
  return found == latest_.end() ? 0 : found->second;
}

int64_t RegisterKLineRequest(const std::string& symbol, const std::string& ktype) {
  return KLineRequestRegistry::Instance().Register(symbol, ktype);
}

int64_t LatestKLineRequestSeq(const std::string& symbol, const std::string& ktype) {
  return KLineRequestRegistry::Instance().Latest(symbol, ktype);
}

void HandleKLineDataRsp(const datafeed::KLineDataRsp& reply, IMainWindowPoster* window,
                        const zov::IClock& clock) {
  if (window == nullptr) return;
  auto payload = std::make_unique<Posted<T_UpdateKLineDataRsp>>(T_UpdateKLineDataRsp{});
  T_UpdateKLineDataRsp& update = payload->value;
  update.market_id = reply.market_id();
  update.symbol = reply.symbol();
  update.ktype = reply.ktype();

  const int64_t now = clock.WallMs() / 1000;
  const int64_t local_day_start = LocalDayStart(now);
  const int64_t local_day_end = local_day_start + kDay;
  const int64_t feed_now = zov::ExchangeWallSeconds(now);  // the feed's clock is UTC+8
  // The feed's midnight is plain arithmetic on its wall time: a feed_now of 1700028800 is 22400
  // seconds into its day, so the day starts at 1700006400.
  const int64_t feed_day_start = feed_now - Intraday(feed_now);
  const int64_t feed_day_end = feed_day_start + kDay;
  const std::time_t now_t = static_cast<std::time_t>(now);
  std::tm local_now{};
  localtime_r(&now_t, &local_now);
  const int local_ymd = (local_now.tm_year + 1900) * 10000 + (local_now.tm_mon + 1) * 100 + local_now.tm_mday;

  const int total = reply.kline_size();
  update.bars.reserve(static_cast<size_t>(total));
  int today_local = 0;
  std::vector<int> today_feed_idx;
  std::vector<int> close1500_idx;
  int non_mono = 0;
  int duplicates = 0;
  std::map<int64_t, int> occurrences;
  int64_t first_ts = 0;
  int64_t last_ts = 0;
  int64_t previous_ts = 0;
  int refused = 0;
  int64_t first_refused = 0;
  for (int bar_idx = 0; bar_idx < total; ++bar_idx) {
    const datafeed::KLine& kline = reply.kline(bar_idx);
    const int64_t t = kline.timestamp();
    // A time past what the calendar breakdown holds is the server's fault, not a bar.
    if (!HeldTime(t)) {
      if (refused++ == 0) first_refused = t;
      continue;
    }
    ChartBarRecord bar;
    bar.time = t;
    // Needs bar.time, the one field set so far.
    FillUtcCalendar(bar);
    bar.open = kline.open();
    bar.close = kline.close();
    bar.high = kline.high();
    bar.low = kline.low();
    bar.volume = kline.volume();
    bar.buy_volume = kline.buy_volume();
    bar.sell_volume = kline.sell_volume();
    update.bars.push_back(std::move(bar));

    if (t >= local_day_start && t < local_day_end) ++today_local;
    // Holds positions in the reply, not in update.bars; the two differ once a bar has been
    // dropped. The same goes for close1500_idx.
    if (t >= feed_day_start && t < feed_day_end) today_feed_idx.push_back(bar_idx);
    // An equal time is not a step back. Times 100, 90, 95 count once, since each is compared with
    // the kept bar just before it.
    if (previous_ts != 0 && t < previous_ts) ++non_mono;
    // Counts the extra bars, not the repeated times: one time seen three times adds 2.
    if (occurrences[t]++ > 0) ++duplicates;
    if (Intraday(t) == kClose1500) close1500_idx.push_back(bar_idx);
    if (first_ts == 0 && t != 0) first_ts = t;
    last_ts = t;
    previous_ts = t;
  }

  if (refused > 0) {
    spdlog::warn("K线回报 {} {} 有 {} 根K线时间超出可处理范围（首个 ts={}），已丢弃", update.symbol,
                 update.ktype, refused, first_refused);
  }
  spdlog::debug(
      "OnKLineDataRsp market_id={} symbol={} ktype={} total={} history_local={} today_local={} today_feed={} "
      "first_ts={} last_ts={} first={} last={} dup_ts={} non_mono={} close_1500_bars={}",
      update.market_id, update.symbol, update.ktype, total, total - today_local, today_local,
      today_feed_idx.size(), first_ts, last_ts, WallText(first_ts), WallText(last_ts), duplicates, non_mono,
      close1500_idx.size());

  // The level is checked first so that the formatting below costs nothing when debug output is
  // off.
  if (update.ktype == "5m" && spdlog::should_log(spdlog::level::debug)) {
    const auto bar_line = [&reply](int bar_idx) {
      const datafeed::KLine& k = reply.kline(bar_idx);
      return fmt::format("idx={} ts={} wall={} O={:.4f} H={:.4f} L={:.4f} C={:.4f} V={}", bar_idx,
                         k.timestamp(), WallText(k.timestamp()), k.open(), k.high(), k.low(), k.close(),
                         k.volume());
    };
    spdlog::debug(
        "[KLINE_HIST_DIAG] recv symbol={} market_id={} local_ymd={} now_unix={} feed_now={} "
        "today_start_local={} "
        "today_start_feed={} total={}",
        update.symbol, update.market_id, local_ymd, now, feed_now, local_day_start, feed_day_start, total);
    const int tail = std::min<int>(total, kTailLines);
    for (int k = 1; k <= tail; ++k) {
      // With 100 bars and a tail of 12, k = 1 gives index 88 and k = 12 gives 99.
      const int bar_idx = total - tail + k - 1;
      spdlog::debug("[KLINE_HIST_DIAG] tail[{}/{}] {} intraday={}", k, tail, bar_line(bar_idx),
                    Intraday(reply.kline(bar_idx).timestamp()));
    }
    spdlog::debug("[KLINE_HIST_DIAG] feed_today_bars={} (expect morning-only before close)",
                  today_feed_idx.size());
    for (const int bar_idx : today_feed_idx) {
      spdlog::debug(
          "[KLINE_HIST_DIAG] today[{}] ts={} wall={} O={:.4f} H={:.4f} L={:.4f} C={:.4f} V={} intraday={}",
          bar_idx, reply.kline(bar_idx).timestamp(), WallText(reply.kline(bar_idx).timestamp()),
          reply.kline(bar_idx).open(), reply.kline(bar_idx).high(), reply.kline(bar_idx).low(),
          reply.kline(bar_idx).close(), reply.kline(bar_idx).volume(),
          Intraday(reply.kline(bar_idx).timestamp()));
    }
    // Shows the last hits in reply order: of 10 found, entries 4 to 9.
    const size_t shown = std::min(close1500_idx.size(), kClose1500Lines);
    for (size_t j = 0; j < shown; ++j) {
      spdlog::debug("[KLINE_HIST_DIAG] close1500[{}] {}", j,
                    bar_line(close1500_idx[close1500_idx.size() - shown + j]));
    }
    if (duplicates > 0) {
      size_t lines = 0;
      for (const auto& [ts, count] : occurrences) {
        if (count < 2) continue;
        // Single times were skipped above, so this counts repeats alone, earliest first as the map
        // is sorted; the 21st ends the loop unprinted.
        if (lines++ == kDupLines) break;
        spdlog::debug("[KLINE_HIST_DIAG] dup_ts wall={} ts={} count={}", WallText(ts), ts, count);
      }
    }
  }

  // The number is that of the newest request registered for this pair by now; the reply itself is
  // not asked for one.
  update.request_seq = LatestKLineRequestSeq(update.symbol, update.ktype);
  // `update` refers into the payload, so nothing may use it after this move.
  window->Post(kMsgKLineReply, std::move(payload));
}

}  // namespace quorvel::strategy
