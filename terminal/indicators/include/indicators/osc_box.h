#pragma once
// The most recent oscillation box (trading range) and whether price has left it.
// Scripts see the result as OscBoxData.

#include <span>
#include <string>
#include <vector>

#include "indicators/series_arg.h"

namespace quorvel::indicators {

struct OscBoxResult {
  bool valid = false;
  int start_idx = 0;
  int end_idx = 0;
  double top = 0.0;  // highest high of the box bars
  double bottom = 0.0;
  double mid = 0.0;
  double height = 0.0;
  int upper_touches = 0;
  int lower_touches = 0;
  double quality = 0.0;  // in [0, 1]
  int state = 0;         // 0 inside, 1 broken upwards, 2 broken downwards
  int break_idx = -1;
  std::vector<int> upper_touch_bars;  // ascending
  std::vector<int> lower_touch_bars;
};

// Parameters of one box test.
struct BoxSearchContext {
  int min_len = 15;
  int count = 0;
  std::span<const double> high, low, close;
  double scale = 1.0;               // max(|close[last]|, 1e-6)
  double max_height_ratio = 0.35;   // of scale
  double min_height_ratio = 0.006;  // of scale
  double max_drift = 0.85;          // trend over the box as a share of its height
  double zone_fraction = 0.15;      // touch zone as a share of the height
  double average_range = 0.0;       // mean true range of the last 30 bars
  int min_touches = 2;              // per side
  int min_crossings = 2;            // of the mid line
};

std::string ToString(const OscBoxResult& box);

// Quality of the span start .. end as a box, filling `out`; -1 when it is not one.
double DetectOscillationBox(const BoxSearchContext& context, int start, int end, OscBoxResult& out);

namespace script {
zov::Result<OscBoxResult> OSC_BOX(const SeriesArg& high, const SeriesArg& low, const SeriesArg& close,
                                  int min_len = 15, int max_len = 160);
}  // namespace script

}  // namespace quorvel::indicators
