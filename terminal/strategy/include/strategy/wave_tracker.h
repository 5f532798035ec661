#pragma once
// Follows a price series one price at a time and describes its wave in
// three legs: an A leg that breaks the previous range, a B leg that retraces
// it and a C leg that resumes the trend. Scripts see it as TJWTracker and
// EWT.

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::strategy {

enum TrendType : int32_t {
  RangeBound = 0,
  UpwardTrend = 1,
  DownwardTrend = 2,
};

enum CJWaveSignalType : int32_t {
  NoSignal = 0,
  BreakWaveAHighest = 1,
  BreakWaveBLowest = 2,
  BreakWaveCHighest = 3,
  BreakWaveALowest = 4,
  BreakWaveBHighest = 5,
  BreakWaveCLowest = 6,
  UpwardTrendRangeBound = 7,
  DownwardTrendRangeBound = 8,
};

// The tracker's result (script name TJWData).
struct WaveState {
  int32_t type = RangeBound;
  int32_t signal = NoSignal;
  double a_offset = 0;  // leg sizes in percent
  double b_offset = 0;
  double c_offset = 0;
  double a_amount = 0;  // leg sizes in price
  double b_amount = 0;
  double c_amount = 0;
  double a_price = 0;
  double b_price = 0;
  double c_price = 0;
  double d_price = 0;
  int32_t a_time = 0;
  int32_t b_time = 0;
  int32_t c_time = 0;
  int32_t a = 0;  // indices of the key prices
  int32_t b = 0;
  int32_t c = 0;
  int32_t d = 0;
};

// "TJW(type=..,signal=..,...)"; numbers as the script layer formats them.
std::string WaveStateText(const WaveState& state);

class WaveKeyPointTracker {
 public:
  // A tolerance of |price| * reversal_threshold + abs_epsilon; a threshold
  // not above 0 is 0, an epsilon not above 0 is 1e-6.
  explicit WaveKeyPointTracker(double reversal_threshold = 0.0, double abs_epsilon = 1e-06);

  const WaveState& step(double price, int32_t time_stamp = 0);
  void reset();
  const WaveState& state() const { return state_; }

  bool initialized() const { return initialized_; }
  int32_t size() const { return size_; }
  double reversal_threshold() const { return reversal_threshold_; }

 private:
  double Tolerance(double price) const;
  void BreakDown(double price, int32_t index, int32_t time_stamp);
  void BreakUp(double price, int32_t index, int32_t time_stamp);

  double reversal_threshold_;
  double abs_epsilon_;
  bool initialized_ = false;
  int32_t size_ = 0;
  double low_anchor_ = 0;
  double high_anchor_ = 0;
  double running_low_ = 0;
  double running_high_ = 0;
  double c_low_ = 0;
  double c_high_ = 0;
  double drop_ = 0;
  double rise_ = 0;
  WaveState state_;
};

// The final state of a default tracker stepped over `prices` (time stamps 0).
WaveState EWT(const std::vector<double>& prices);

}  // namespace quorvel::strategy
