// History merge and live ticks.
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

#include "chart/kline_charts.h"
#include "chart_bar_input.h"
#include "zov/time_text.h"
#include "zov/uikit/ui_host.h"

namespace quorvel::chart {
namespace {

// Splits a time in seconds into calendar fields in UTC, so day, weekday and month results don't
// depend on the machine's time zone.
std::tm UtcParts(int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm parts{};
  gmtime_r(&t, &parts);
  return parts;
}

// Integer division drops the time of day: 1700000000 / 86400 is 19675, which gives 1699920000, so
// 80000 seconds of that day had passed. This holds for times from 0 up; a negative time would
// round towards zero, to a later day start.
int64_t DayStartOf(int64_t time) {
  return (time / 86400) * 86400;
}

constexpr int kMaxSkipLines = 30;
constexpr int kMaxOverwriteLines = 20;
constexpr int kTailLines = 12;
// The shortest gap between repaints in ticks-only mode, checked at the end of UpdateRealtimeTick.
constexpr uint32_t kTickRepaintMs = 80;

}  // namespace

std::string FormatDiagWallTime(int64_t time) {
  return zov::FormatCalendar(UtcParts(time), "%Y%m%d %H:%M:%S");
}

// Keeps the column vectors parallel to m_bars, so one index reads the same bar in each of them. It
// does not write m_barMap: callers store the bar there themselves.
void ChartSeries::AppendBar(const KLineBar& bar) {
  m_bars.push_back(bar);
  m_closes.push_back(bar.close);
  m_highs.push_back(bar.high);
  m_lows.push_back(bar.low);
  m_volumes.push_back(bar.volume);
  m_tradeCounts.push_back(bar.tradeCount);
}

namespace {

// The "[KLINE_HIST_DIAG]" lines of the last bars a history load kept.
void LogDiagTail(const std::vector<KLineBar>& bars) {
  const size_t size = bars.size();
  const size_t n = std::min<size_t>(kTailLines, size);
  for (size_t k = 1; k <= n; ++k) {
    // Walks the last n bars in time order: with 100 bars and n at 12, k runs from index 88 to 99.
    // An empty list gives n = 0 and logs nothing.
    const size_t idx = size - n + k - 1;
    const KLineBar& b = bars[idx];
    spdlog::debug(
        "[KLINE_HIST_DIAG] chart_tail[{}/{}] idx={} wall={} O={:.4f} H={:.4f} L={:.4f} C={:.4f} V={} TC={} "
        "Amt={}",
        k, n, idx, FormatDiagWallTime(b.time), b.open, b.high, b.low, b.close, b.volume, b.tradeCount,
        b.amount);
  }
}

// The Mondays among the trading days, and the first day of each month they fall in.
void TakeWeekAndMonthStarts(const std::vector<int64_t>& day_starts, std::vector<int64_t>& week_starts,
                            std::vector<int64_t>& month_starts) {
  for (int64_t day : day_starts) {
    if (UtcParts(day).tm_wday == 1) week_starts.push_back(day);
  }
  for (int64_t day : day_starts) {
    // Steps back to day one of the month: for the 15th, tm_mday - 1 takes off 14 days. The result
    // may be a day that is not itself in day_starts.
    const int64_t month = day - static_cast<int64_t>(UtcParts(day).tm_mday - 1) * 86400;
    // Compares with the last entry alone, so the months come out once each when the days arrive in
    // ascending order.
    if (month_starts.empty() || month_starts.back() != month) month_starts.push_back(month);
  }
}

constexpr const char* kUndrawableBarsText =
    "K线数据中有 {} 根无法绘制（价格无效或不大于 0、开收盘价不在最高最低价之间或时间超出范围），已丢弃：{}";

}  // namespace

// Replaces the whole series with a loaded history: it resets the tick state, filters and merges
// the bars, sets the visible range, then recomputes what depends on them. The range must be set
// before RecalcIndicators, because several panes take their scale from the visible bars.
void CKLineCharts::UpdateKLineData(const std::string& key, const std::vector<KLineBar>& incoming) {
  const ChartBarInput input = PrepareChartBars(incoming);
  const std::vector<KLineBar>& bars = *input.bars;
  if (input.dropped > 0) {
    spdlog::warn(kUndrawableBarsText, input.dropped, key);
  }
  m_ticksOnly = false;
  m_symbolKey = key;
  // Zero means there is no volume baseline yet. The first tick after a load then just sets the
  // baseline and adds no volume to the last bar, whose loaded volume would otherwise grow by the
  // whole day's total.
  m_lastCumVolume = 0;
  m_volumeSplitter.Reset();
  ClearBars();
  m_bars.reserve(bars.size());
  m_closes.reserve(bars.size());
  m_highs.reserve(bars.size());
  m_lows.reserve(bars.size());
  m_volumes.reserve(bars.size());
  m_tradeCounts.reserve(bars.size());

  const bool diag = m_barDurationSec == 300 && spdlog::should_log(spdlog::level::debug);
  if (diag) {
    spdlog::debug(
        "[KLINE_HIST_DIAG] UpdateKLineData enter symbol={} duration={} incoming={} k_line_times_size={}", key,
        m_barDurationSec, bars.size(), m_sessionMap.size());
  }
  // Bars of a minute or longer, daily ones excepted, must end on a known session bar end. With no
  // session map there is nothing to check against, so all bars pass.
  const bool filter = m_barDurationSec >= 60 && m_barDurationSec != 86400 && !m_sessionMap.empty();
  std::unordered_set<int> bar_labels;
  if (filter) {
    for (const auto& [minute_end, bar_end] : m_sessionMap) bar_labels.insert(bar_end);
  }
  // Position in m_bars of each time already taken, so that a repeated time overwrites its slot and
  // does not add a second bar.
  std::unordered_map<int64_t, size_t> index_of_time;
  index_of_time.reserve(bars.size());
  int skipped = 0;
  int overwritten = 0;
  int64_t last_day = 0;
  for (const KLineBar& bar : bars) {
    if (filter) {
      const int tod = static_cast<int>(bar.time % 86400);
      if (bar_labels.count(tod) == 0) {
        ++skipped;
        if (diag && skipped <= kMaxSkipLines) {
          spdlog::debug("[KLINE_HIST_DIAG] skip_invalid_end wall={} ts={} intraday={}",
                        FormatDiagWallTime(bar.time), bar.time, tod);
        }
        continue;
      }
    }
    const int64_t day = DayStartOf(bar.time);
    // Runs after the session filter, so a day whose bars were all skipped gets no entry. It
    // compares with the previous kept bar's day, which makes the entries distinct as long as the
    // bars come in time order.
    if (day != last_day) {
      last_day = day;
      m_dayStarts.push_back(day);
    }
    auto existing = index_of_time.find(bar.time);
    if (existing != index_of_time.end()) {
      ++overwritten;
      if (diag && overwritten <= kMaxOverwriteLines) {
        const KLineBar& old = m_barMap[bar.time];
        spdlog::debug(
            "[KLINE_HIST_DIAG] map_overwrite wall={} ts={} old_C={:.4f} old_V={} new_C={:.4f} new_V={}",
            FormatDiagWallTime(bar.time), bar.time, old.close, old.volume, bar.close, bar.volume);
      }
      // The later bar replaces the earlier one everywhere, so the list and the map index alike.
      const size_t idx = existing->second;
      m_bars[idx] = bar;
      m_closes[idx] = bar.close;
      m_highs[idx] = bar.high;
      m_lows[idx] = bar.low;
      m_volumes[idx] = bar.volume;
      m_tradeCounts[idx] = bar.tradeCount;
    } else {
      index_of_time.emplace(bar.time, m_bars.size());
      AppendBar(bar);
    }
    m_barMap[bar.time] = bar;
    m_lastPrice = bar.close;
  }
  if (diag) {
    spdlog::debug(
        "[KLINE_HIST_DIAG] UpdateKLineData done symbol={} kept={} skipped_invalid_end={} map_overwrite={} "
        "list_days={}",
        key, m_bars.size(), skipped, overwritten, m_dayStarts.size());
    LogDiagTail(m_bars);
  }
  TakeWeekAndMonthStarts(m_dayStarts, m_weekStarts, m_monthStarts);

  const int count = static_cast<int>(m_bars.size());
  if (m_linkedTimeSource > 0) {
    m_barCount = count;
    if (count > 0) {
      // Starts the view 20 bars before the linked bar: for index 50 it starts at 30, and with 60
      // visible bars it ends at 89 or at the last bar, whichever comes first.
      m_firstVisible = std::max(0, FindBarIndexAtOrBefore(m_linkedTimeSource) - 20);
      m_lastVisible = std::min(m_firstVisible + m_visibleBars - 1, count - 1);
    }
  } else {
    const auto& rc = GetPos();
    const int w = rc.right - m_marginRight - m_marginLeft - rc.left;
    if (w > 0 && m_slotWidth > 0.5f) {
      // Whole slots that fit the width, less the right padding: 800 pixels with 8-pixel slots and
      // 5 padding bars give 95. A result below 1 leaves the earlier m_visibleBars in place.
      const int v = static_cast<int>(w / m_slotWidth) - m_rightPadBars;
      if (v >= 1) m_visibleBars = v;
    }
    m_barCount = count;
    if (count > 0) {
      m_lastVisible = count - 1;
      // Shows the newest bars: 500 bars with 95 visible run from 405 to 499. A shorter list starts
      // at 0.
      m_firstVisible = std::max(0, count - m_visibleBars);
      if (m_cursorIndex < 0 || m_cursorIndex >= count) m_cursorIndex = count - 1;
    } else {
      m_firstVisible = 0;
      // A last index of -1 below a first index of 0 makes loops over the visible bars run zero
      // times.
      m_lastVisible = -1;
      m_cursorIndex = 0;
    }
  }
  m_layoutDirty = true;
  RecalcIndicators();
  RecalcLayout();
  ReevaluateMaiFormula();
  UpdateOrderMarkerBars();
  Repaint();
}

// Reads the prices and cumulative sides from m_lastTick, so the tick must be stored there before
// this call. With replace set, the split becomes the bar's totals, as for a bar just opened;
// otherwise it is added to them.
void ChartSeries::ApplyTickVolumeSplit(KLineBar& bar, int64_t volume, bool replace) {
  const auto [buy, sell] =
      m_volumeSplitter.Split(volume, m_lastTick.price, m_lastTick.bidPrice, m_lastTick.askPrice,
                             m_lastTick.cumBuyVolume, m_lastTick.cumSellVolume);
  if (replace) {
    bar.buyVolume = buy;
    bar.sellVolume = sell;
  } else {
    bar.buyVolume += buy;
    bar.sellVolume += sell;
  }
}

// Widens the range and adds volume, but leaves the close alone: update_last sets it for the last
// bar, and a late tick into an earlier bar must not change it.
void ChartSeries::FoldTickIntoBar(size_t index, double price, int64_t delta) {
  KLineBar& bar = m_bars[index];
  if (price - bar.high > 1e-6) {
    bar.high = price;
    m_highs[index] = price;
  }
  if (price - bar.low < -1e-6) {
    bar.low = price;
    m_lows[index] = price;
  }
  bar.volume += delta;
  bar.tradeCount += 1;
  ApplyTickVolumeSplit(bar, delta, false);
  m_volumes[index] = bar.volume;
  if (index < m_tradeCounts.size()) m_tradeCounts[index] = bar.tradeCount;
  // The map holds its own copy of the bar, so it is written after all the changes above.
  m_barMap[bar.time] = bar;
}

// Starts a series from a single tick, with all four prices equal to it. All the columns are
// cleared first, because the caller comes here when any one of them is empty and the others may
// still hold values.
void ChartSeries::SeedBar(int64_t time, double price) {
  const int d = m_barDurationSec;
  KLineBar seed;
  seed.time = d == 86400 ? DayStartOf(time) : AlignTimeToPeriod(time, d);
  seed.tm = UtcParts(seed.time);
  seed.tm.tm_isdst = -1;
  seed.open = seed.high = seed.low = seed.close = price;
  m_bars.clear();
  m_closes.clear();
  m_highs.clear();
  m_lows.clear();
  m_volumes.clear();
  m_tradeCounts.clear();
  m_barMap[seed.time] = seed;
  AppendBar(seed);
  m_lastCumVolume = 0;
  m_lastPrice = price;
}

// Fills the last bar in place, so the bar count stays the same. With a baseline of 1200 and a tick
// at 1500 the bar gets volume 300; with no baseline its volumes and trade count are zero.
void ChartSeries::OpenDayBar(int64_t day_start, double price, int64_t cumVolume) {
  const size_t last_idx = m_bars.size() - 1;
  KLineBar& last = m_bars[last_idx];
  last.time = day_start;
  last.open = last.high = last.low = last.close = price;
  if (m_lastCumVolume == 0) {
    last.volume = last.tradeCount = last.buyVolume = last.sellVolume = 0;
  } else {
    last.volume = cumVolume - m_lastCumVolume;
    last.tradeCount = 1;
    ApplyTickVolumeSplit(last, std::max<int64_t>(0, last.volume), true);
  }
  m_closes[last_idx] = m_highs[last_idx] = m_lows[last_idx] = price;
  m_volumes[last_idx] = last.volume;
  if (m_tradeCounts.empty()) {
    m_tradeCounts.push_back(last.tradeCount);
  } else {
    m_tradeCounts[last_idx] = last.tradeCount;
  }
  m_barMap[last.time] = last;
}

namespace {

// The end (seconds into the day) of the session bar a tick at `tod` belongs
// to, from the minute around it; -1 when it falls outside every session.
int SessionBarEnd(const std::map<int, int>& sessions, int64_t tod) {
  const int w = static_cast<int>((tod / 60) * 60);
  // Tries the minute's own end first, then wider guesses. A tick at 33330 gives w = 33300 and
  // looks up 33360, 33300, 33420 and 33660 in that order, returning the first bar end found.
  for (int key : {w + 60, w, w + 120, w + 360}) {
    // The minute that ends at midnight is keyed 0.
    auto it = sessions.find(key == 86400 ? 0 : key);
    if (it != sessions.end()) return it->second;
  }
  return -1;
}

}  // namespace

void CKLineCharts::UpdateRealtimeTick(int64_t time, double price, int64_t cumVolume, int64_t cumBuyVolume,
                                      int64_t cumSellVolume, double bidPrice, double askPrice) {
  if (price <= 1e-6) return;
  m_lastTick = {price, bidPrice, askPrice, cumBuyVolume, cumSellVolume};
  const int d = m_barDurationSec;

  if (m_bars.empty() || m_closes.empty() || m_highs.empty() || m_lows.empty() || m_volumes.empty()) {
    SeedBar(time, price);
    FollowLatestBar();
  }
  // A falling cumulative volume means the counter has restarted. Dropping the baseline makes this
  // tick the new one, where a plain subtraction would give a negative amount.
  if (m_lastCumVolume > 0 && cumVolume < m_lastCumVolume) {
    m_lastCumVolume = 0;
    m_volumeSplitter.Reset();
  }
  // Outside ticks-only mode a tick that brings no new volume changes nothing, even if its price
  // differs.
  if (!m_ticksOnly && m_lastCumVolume > 0 && cumVolume <= m_lastCumVolume) return;

  const size_t last_idx = m_bars.size() - 1;
  const int64_t day_start = DayStartOf(time);
  const int64_t tod = time - day_start;

  // Volume since the previous tick: a first tick at 5000 sets the baseline and returns 0, and the
  // next at 5030 returns 30.
  auto delta_for_update = [&]() -> int64_t {
    if (m_lastCumVolume == 0) {
      m_lastCumVolume = cumVolume;
      return 0;
    }
    return std::max<int64_t>(cumVolume - m_lastCumVolume, 0);
  };
  auto update_last = [&]() {
    KLineBar& last = m_bars[last_idx];
    // Must be tested before FoldTickIntoBar widens the range. The indicators use this flag to keep
    // results that depend on highs and lows alone. The close is also set before the fold, so the
    // copy in m_barMap has it.
    m_lastBarRangeMoved = price - last.high > 1e-6 || price - last.low < -1e-6;
    last.close = price;
    m_closes[last_idx] = price;
    FoldTickIntoBar(last_idx, price, delta_for_update());
    RecalcIndicators(true);
    RecalcLayout();
    // The layout may have moved the visible range: only the scales follow.
    if ((m_subIndicators & kSubVol) != 0) UpdateVolumeScale();
    if ((m_subIndicators & kSubTcnt) != 0) ComputeTradeCountMax();
  };

  if (d == 86400) {
    KLineBar& last = m_bars[last_idx];
    if (last.time != 0) {
      update_last();
    } else {
      OpenDayBar(day_start, price, cumVolume);
    }
  } else {
    int64_t t = 0;
    if (d < 60 || m_sessionMap.empty()) {
      t = AlignTimeToPeriod(time, d);
    } else {
      const int b = SessionBarEnd(m_sessionMap, tod);
      if (b < 0) {
        // A tick outside the sessions changes no bar, but its volume still passes through the
        // splitter and moves the baseline. Otherwise the next tick inside a session would be
        // credited with it.
        const int64_t delta =
            (m_lastCumVolume > 0 && cumVolume > m_lastCumVolume) ? cumVolume - m_lastCumVolume : 0;
        m_volumeSplitter.Split(delta, price, bidPrice, askPrice, cumBuyVolume, cumSellVolume);
        m_lastCumVolume = cumVolume;
        m_lastPrice = price;
        return;
      }
      // A bar end at least six hours before the tick belongs to the next day: a tick at 86370 with
      // end 0 goes to the coming midnight. A tick at 54030 with end 54000 is 30 seconds past it
      // and stays on the same day.
      t = (b < tod && tod - b >= 21600) ? day_start + 86400 + b : day_start + b;
    }
    const int64_t last_time = m_bars[last_idx].time;
    if (t == last_time) {
      update_last();
    } else if (t < last_time) {
      // A late tick folds into the bar of its time; it never opens a bar at
      // the end nor replaces history.
      auto it = std::lower_bound(m_bars.begin(), m_bars.end(), t,
                                 [](const KLineBar& bar, int64_t value) { return bar.time < value; });
      if (it == m_bars.end() || it->time != t) {
        m_lastCumVolume = cumVolume;
        return;
      }
      FoldTickIntoBar(static_cast<size_t>(it - m_bars.begin()), price, delta_for_update());
      // An earlier bar has changed, so the indicators need a full run and not the last-bar step.
      RecalcIndicators();
      RecalcLayout();
    } else {
      KLineBar bar;
      bar.time = t;
      bar.tm = UtcParts(t);
      bar.tm.tm_isdst = -1;
      bar.open = bar.high = bar.low = bar.close = price;
      if (m_lastCumVolume != 0) {
        bar.volume = std::max<int64_t>(0, cumVolume - m_lastCumVolume);
        bar.tradeCount = 1;
      }
      ApplyTickVolumeSplit(bar, bar.volume, true);
      m_barMap[t] = bar;
      AppendBar(bar);
      FollowLatestBar();
      RecalcIndicators();
      RecalcLayout();
    }
  }
  m_lastCumVolume = cumVolume;
  m_lastPrice = price;

  if (m_ticksOnly) {
    const auto now = static_cast<uint32_t>(zov::uikit::CurrentHost().Clock().SteadyMs());
    // The bars are already updated here; a skipped repaint is made up by a later tick. The
    // unsigned subtraction gives the right gap even when the 32-bit clock wraps.
    if (m_lastRepaintTick != 0 && now - m_lastRepaintTick < kTickRepaintMs) return;
    m_lastRepaintTick = now;
  }
  ReevaluateMaiFormula();
  Repaint();
}

}  // namespace quorvel::chart
