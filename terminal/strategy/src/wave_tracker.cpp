/*
 * Follows a price series one value at a time and reports trend breaks and the smaller legs inside
 * a trend. step() compares the price with the running extremes and with the anchors of the last
 * trend break; a move past an anchor hands over to BreakUp or BreakDown, a smaller one updates the
 * inner legs. Steps build on one another, so prices must arrive in order, and EWT runs a fresh
 * tracker over a whole list.
 */
#include "strategy/wave_tracker.h"

#include <fmt/format.h>

#include <cmath>

namespace quorvel::strategy {

std::string WaveStateText(const WaveState& s) {
  return fmt::format(
      "TJW(type={},signal={},a_offset={},b_offset={},c_offset={},a_price={},b_price={},c_price={},d_price={},"
      "a={},b={},c={},d={})",
      s.type, s.signal, s.a_offset, s.b_offset, s.c_offset, s.a_price, s.b_price, s.c_price, s.d_price, s.a,
      s.b, s.c, s.d);
}

WaveKeyPointTracker::WaveKeyPointTracker(double reversal_threshold, double abs_epsilon)
    // NaN fails both comparisons and takes the fallback.
    : reversal_threshold_(reversal_threshold > 0 ? reversal_threshold : 0.0),
      abs_epsilon_(abs_epsilon > 0 ? abs_epsilon : 1e-06) {}

namespace {

// A leg measured from a zero anchor has no percent size: 0, not infinity.
double Percent(double amount, double anchor) {
  return anchor == 0 ? 0 : amount / anchor * 100;
}

}  // namespace

// The band widens with the price: at 2000 with a threshold of 0.001 it is 2 plus the epsilon,
// which keeps the band open at price 0.
double WaveKeyPointTracker::Tolerance(double price) const {
  return std::fabs(price) * reversal_threshold_ + abs_epsilon_;
}

// The two settings are carried across, since the fresh object brings the constructor's defaults.
void WaveKeyPointTracker::reset() {
  const double threshold = reversal_threshold_;
  const double epsilon = abs_epsilon_;
  *this = WaveKeyPointTracker();
  reversal_threshold_ = threshold;
  abs_epsilon_ = epsilon;
}

// Starts a falling trend at p. The caller sets drop_ beforehand. For prices 10, 12, 9 the last
// step has drop_ -3 and a high anchor of 12, so a_offset is -25, and the old peak, index 1, moves
// from b to a.
void WaveKeyPointTracker::BreakDown(double p, int32_t i, int32_t t) {
  low_anchor_ = p;
  running_high_ = p;
  rise_ = 0;
  if (state_.type == UpwardTrend) {
    state_.a = state_.b;
    state_.a_price = state_.b_price;
  }
  state_.b_price = state_.c_price = state_.d_price = p;
  state_.b = state_.c = state_.d = i;
  state_.a_amount = drop_;
  state_.type = DownwardTrend;
  state_.b_offset = state_.c_offset = 0;
  state_.b_amount = state_.c_amount = 0;
  state_.a_time = t;
  state_.signal = BreakWaveALowest;
  state_.a_offset = Percent(drop_, high_anchor_);
}

void WaveKeyPointTracker::BreakUp(double p, int32_t i, int32_t t) {
  high_anchor_ = p;
  running_low_ = p;
  drop_ = 0;
  if (state_.type == DownwardTrend) {
    state_.a = state_.b;
    state_.a_price = state_.b_price;
  }
  state_.b_price = state_.c_price = state_.d_price = p;
  state_.b = state_.c = state_.d = i;
  state_.a_amount = rise_;
  state_.type = UpwardTrend;
  state_.b_offset = state_.c_offset = 0;
  state_.b_amount = state_.c_amount = 0;
  state_.a_time = t;
  state_.signal = BreakWaveAHighest;
  state_.a_offset = Percent(rise_, low_anchor_);
}

// Handles one price; t is just stored with the leg it marks. The signal is cleared at each later
// step and so describes this price alone, while offsets, prices and indexes persist.
const WaveState& WaveKeyPointTracker::step(double p, int32_t t) {
  const int32_t i = size_;
  ++size_;
  if (!initialized_) {
    initialized_ = true;
    low_anchor_ = high_anchor_ = running_low_ = running_high_ = c_low_ = c_high_ = p;
    state_.a_time = state_.b_time = state_.c_time = t;
    drop_ = rise_ = 0;
    state_.a = state_.b = state_.c = state_.d = 0;
    state_.type = RangeBound;
    state_.signal = NoSignal;
    state_.a_offset = state_.b_offset = state_.c_offset = 0;
    return state_;
  }
  state_.signal = NoSignal;
  const double tol = Tolerance(p);
  const auto below = [tol, p](double level) { return p < level - tol; };
  const auto above = [tol, p](double level) { return p > level + tol; };
  const auto at = [tol, p](double level) { return level - tol < p && p < level + tol; };

  if (below(running_low_)) {
    running_low_ = p;
    drop_ = p - high_anchor_;
    if (below(low_anchor_)) {
      BreakDown(p, i, t);
      return state_;
    }
    // The pullback stays inside the trend. After 10 and 12, a price of 11 gives drop_ -1 and
    // b_offset -8.33; the next rising leg is measured from here, so c_high_ restarts at p.
    c_high_ = p;
    state_.c = state_.d = i;
    state_.c_offset = state_.c_amount = 0;
    state_.b_time = t;
    state_.signal = BreakWaveBLowest;
    state_.b_amount = drop_;
    state_.c_price = state_.d_price = p;
    state_.b_offset = Percent(drop_, high_anchor_);
  } else if (above(running_high_)) {
    running_high_ = p;
    rise_ = p - low_anchor_;
    if (above(high_anchor_)) {
      BreakUp(p, i, t);
      return state_;
    }
    c_low_ = p;
    state_.c = state_.d = i;
    state_.c_offset = state_.c_amount = 0;
    state_.b_time = t;
    state_.signal = BreakWaveBHighest;
    state_.b_amount = rise_;
    state_.c_price = state_.d_price = p;
    state_.b_offset = Percent(rise_, low_anchor_);
  } else if (at(running_low_)) {
    drop_ = running_low_ - high_anchor_;
    // The band follows the current price, so a running low that was within tolerance of the anchor
    // earlier may lie outside it now.
    if (running_low_ < low_anchor_ - tol) BreakDown(p, i, t);
  } else if (at(running_high_)) {
    rise_ = running_high_ - low_anchor_;
    if (running_high_ > high_anchor_ + tol) BreakUp(p, i, t);
  } else if (state_.type == DownwardTrend) {
    if (below(c_low_)) {
      c_low_ = p;
      state_.d = i;
      state_.c_time = t;
      state_.signal = BreakWaveCLowest;
      state_.c_amount = p - running_high_;
      state_.d_price = p;
      state_.c_offset = Percent(p - running_high_, running_high_);
    } else {
      state_.signal = DownwardTrendRangeBound;
    }
  } else if (state_.type == UpwardTrend) {
    // Continuing 10, 12, 11 with 11.5 gives c_amount 0.5 and c_offset 4.55.
    if (above(c_high_)) {
      c_high_ = p;
      state_.d = i;
      state_.c_time = t;
      state_.signal = BreakWaveCHighest;
      state_.c_amount = p - running_low_;
      state_.d_price = p;
      state_.c_offset = Percent(p - running_low_, running_low_);
    } else {
      state_.signal = UpwardTrendRangeBound;
    }
  }
  return state_;
}

WaveState EWT(const std::vector<double>& prices) {
  WaveKeyPointTracker tracker(0.0, 1e-06);
  for (const double price : prices) tracker.step(price, 0);
  return tracker.state();
}

}  // namespace quorvel::strategy
