#pragma once
// Bar labels shared by the chart and the strategy engine's bar builders.

#include <cstdint>

namespace formula_engine {

// End of the periodSec-long slot of the day that holds `time` (a time on a
// slot boundary opens the next slot); a period of a day or more gives the
// day start. 64-bit throughout, so times after 2038 align too.
int64_t AlignTimeToPeriod(int64_t time, int periodSec);

}  // namespace formula_engine
