#pragma once
// The chart's series layer: the bars of one instrument in one period, their
// per-bar lists, sessions, symbol and price format, and the last tick.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "chart/volume_splitter.h"
#include "formula/kline_bar.h"

namespace quorvel::chart {

using formula_engine::KLineBar;

struct ChartPeriod {
  const char* code;
  const char* label;
  int durationSec;
};
// Period of an index 0..13; any other index reads "1m", 60 s, no label.
const ChartPeriod& ChartPeriodOf(int index);

// Last accepted tick.
struct LastTick {
  double price = 0;
  double bidPrice = 0;
  double askPrice = 0;
  int64_t cumBuyVolume = 0;
  int64_t cumSellVolume = 0;
};

// Bars and what each bar is looked up by; the layers above read these.
class ChartSeries {
 public:
  void SetSymbolKey(const std::string& key) { m_symbolKey = key; }
  void SetSymbolTitle(const std::wstring& code, const std::wstring& name);
  void SetPriceDecimals(int n);
  std::string SetPeriod(int index);
  std::string GetPeriodCode() const;
  std::string GetPeriodLabel() const;
  void SetTradingSessions(int durationSec, const std::map<int, int>& sessions);
  int BarIndexAtTime(int64_t time) const;
  int FindBarIndexAtOrBefore(int64_t time) const;
  void ApplyTickVolumeSplit(KLineBar& bar, int64_t volume, bool replace);

  std::string m_symbolKey;
  std::wstring m_symbolCode, m_symbolName;
  int m_periodIndex = 0;
  int m_barDurationSec = 60;
  std::map<int, int> m_sessionMap;
  int m_priceDecimals = 2;
  std::wstring m_priceFormat = L"{:.02f}";

  std::vector<KLineBar> m_bars;
  std::map<int64_t, KLineBar> m_barMap;
  std::vector<double> m_closes, m_highs, m_lows;
  std::vector<int64_t> m_volumes, m_tradeCounts;
  std::vector<int64_t> m_dayStarts, m_weekStarts, m_monthStarts;
  double m_lastPrice = -1.0;
  int64_t m_lastCumVolume = 0;
  LastTick m_lastTick;
  VolumeSplitter m_volumeSplitter;
  bool m_ticksOnly = false;

 protected:
  void AppendBar(const KLineBar& bar);
  void FoldTickIntoBar(size_t index, double price, int64_t delta);
  // Bars, their per-bar lists and day/week/month starts.
  void ClearSeries();
  // The first bar, opened by a tick at `time` before any history came.
  void SeedBar(int64_t time, double price);
  // A daily tick into the last bar while it has no time yet: the bar opens at the tick.
  void OpenDayBar(int64_t day_start, double price, int64_t cumVolume);
};

}  // namespace quorvel::chart
