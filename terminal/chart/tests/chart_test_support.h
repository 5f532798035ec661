/*
 * Builds repeatable price bars, puts the process-wide settings store on a temporary file, and
 * checks a ticked chart against one computed whole. Bars from WalkBars go into a chart; after its
 * ticks, FullDump writes its state as text, FreshDump does the same for a second chart loaded with
 * the same bars, and ExpectSameLines compares the two texts line by line.
 */
#pragma once
// Bars and a settings store for the chart's tests.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "chart/chart_dump.h"
#include "chart/kline_charts.h"
#include "zov/settings/local_data_processor.h"

namespace quorvel::chart::testing {

// Wall-clock seconds of a day and time, counted as UTC.
inline int64_t WallTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  return static_cast<int64_t>(timegm(&parts));
}

inline KLineBar MakeBar(int64_t time, double open, double high, double low, double close,
                        int64_t volume = 100) {
  KLineBar bar;
  bar.time = time;
  const std::time_t t = static_cast<std::time_t>(time);
  gmtime_r(&t, &bar.tm);
  bar.open = open;
  bar.high = high;
  bar.low = low;
  bar.close = close;
  bar.volume = volume;
  bar.tradeCount = 1;
  return bar;
}

// A deterministic wavy walk of one-minute bars ending at bar ends.
inline std::vector<KLineBar> WalkBars(int count, int64_t first_time = 1'735'722'060, int step_sec = 60) {
  // The default first_time is 09:01:00 on 1 January 2025 in the wall-clock-as-UTC sense of
  // WallTime.
  std::vector<KLineBar> bars;
  bars.reserve(count);
  double price = 100;
  uint64_t state = 12345;
  for (int idx = 0; idx < count; ++idx) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Lies in [-0.5, 0.5): a remainder of 0 gives -0.5 and 999 gives 0.499. The fixed seed makes
    // each run draw the same values.
    const double noise = static_cast<double>((state >> 33) % 1000) / 1000.0 - 0.5;
    const double open = price;
    price = std::max(1.0, price + noise + 0.8 * std::sin(idx / 15.0));
    // Adding the absolute noise puts the high 0.2 to 0.7 above the body, so high and low always
    // enclose open and close.
    const double high = std::max(open, price) + 0.2 + (noise > 0 ? noise : -noise);
    const double low = std::min(open, price) - 0.2;
    KLineBar bar = MakeBar(first_time + static_cast<int64_t>(idx) * step_sec, open, high, low, price,
                           100 + static_cast<int64_t>((state >> 40) % 900));
    // Volume is 100 to 999, so the sell side stays positive: at 100 the buy side is at most 50 +
    // 6, leaving 44.
    bar.buyVolume = bar.volume / 2 + idx % 7;
    bar.sellVolume = bar.volume - bar.buyVolume;
    bars.push_back(bar);
  }
  return bars;
}

// Opens the process-wide settings store on a fresh file for one test.
class ScopedSettingsStore {
 public:
  ScopedSettingsStore() {
    path_ = std::filesystem::temp_directory_path() /
            ("chart_settings_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++) + ".dat");
    std::filesystem::remove(path_);
    // Instance() is shared by the whole process, so two of these objects must not overlap: the
    // first destructor would close the store under the other.
    zov::settings::CLocalDataProcessor::Instance()->Open(path_.string());
  }
  ~ScopedSettingsStore() {
    zov::settings::CLocalDataProcessor::Instance()->Close();
    std::filesystem::remove(path_);
  }
  zov::settings::CLocalDataProcessor& store() { return *zov::settings::CLocalDataProcessor::Instance(); }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

// --- comparing a chart with a full recompute over its bars -----------------------------
inline std::string FullDump(const CKLineCharts& chart) {
  std::ostringstream out;
  WriteChartDump(chart, out, 0, static_cast<int>(chart.m_bars.size()) - 1);
  return out.str();
}

// A second chart fed the first one's bars and selection, recomputed whole.
inline std::string FreshDump(const CKLineCharts& chart) {
  CKLineCharts fresh;
  fresh.SetPeriod(chart.m_periodIndex);
  fresh.m_mainOverlays = chart.m_mainOverlays;
  fresh.m_subPaneList = chart.m_subPaneList;
  fresh.m_subIndicators = chart.m_subIndicators;
  fresh.LayoutSubPanes();
  fresh.m_visibleBars = chart.m_visibleBars;
  fresh.UpdateKLineData("fresh", chart.m_bars);
  // Set after the load and before both recalculations, so that the results come from the first
  // chart's visible range, whatever range the load chose.
  fresh.m_firstVisible = chart.m_firstVisible;
  fresh.m_lastVisible = chart.m_lastVisible;
  fresh.RecalcIndicators();
  fresh.RecalcLayout();
  return FullDump(fresh);
}

inline void ExpectSameLines(const std::string& actual, const std::string& expected) {
  std::istringstream a(actual), e(expected);
  std::string line_a, line_e;
  int shown = 0;
  while (std::getline(e, line_e)) {
    if (!std::getline(a, line_a)) line_a = "<missing>";
    // The count rises only on a mismatch, so the first three differing lines are reported and
    // later ones stay quiet.
    if (line_a != line_e && shown++ < 3) {
      ADD_FAILURE() << "after ticks: " << line_a.substr(0, 300) << "\nfull run:    " << line_e.substr(0, 300);
    }
  }
}

}  // namespace quorvel::chart::testing
