/*
 * Labels intraday times with the end of their period and daily or longer ones with UTC midnight.
 */
#include "formula/bar_time.h"

namespace formula_engine {

int64_t AlignTimeToPeriod(int64_t time, int periodSec) {
  const int64_t day_start = (time / 86400) * 86400;
  if (periodSec >= 86400 || periodSec <= 0) return day_start;
  const int64_t tod = time - day_start;
  // With a 60-second period, 60 and 119 both give 120.
  return day_start + (tod - tod % periodSec) + periodSec;
}

}  // namespace formula_engine
