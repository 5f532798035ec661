#pragma once
// Alternating swing highs and lows: a bar whose high (low) is the extreme of the
// `period` bars ending at it. Scripts see the records as class WaveSwingPoint.

#include <span>
#include <string>
#include <vector>

#include "indicators/series_arg.h"

namespace quorvel::indicators {

struct WaveSwingPoint {
  int index = 0;       // bar index of the swing point
  double price = 0.0;  // the bar's high (swing high) or low (swing low)
  bool is_high = false;
};

// "WaveSwingPoint(index=.., price=.., is_high=True|False)"; also the Python __str__.
std::string ToString(const WaveSwingPoint& point);

// Swing points in ascending bar order, highs and lows alternating; a later point of
// the same kind replaces the last one only when strictly more extreme. Empty when
// period < 2 or there are fewer bars than period; high and low have equal sizes.
std::vector<WaveSwingPoint> FindWaveSwings(std::span<const double> high, std::span<const double> low,
                                           int period);

namespace script {
zov::Result<std::vector<WaveSwingPoint>> WAVE_SWING(const SeriesArg& high, const SeriesArg& low,
                                                    int period = 34);
}  // namespace script

}  // namespace quorvel::indicators
