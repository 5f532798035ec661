#pragma once
// The formula engine's names for the shared time texts of platform/base.

#include "zov/time_text.h"

namespace formula_engine {

using zov::FormatLocalDateTime;
using zov::FormatLocalTime;
using zov::FormatRecordLocalDateTime;
using zov::FormatUtcClockTime;
using zov::FormatUtcDateTime;
using zov::FormatUtcTime;
using zov::FormatYearMonth;
using zov::FormatYearMonthDay;
using zov::kMaxValidTimestamp;
using zov::kNoTimeText;
using zov::ValidTimestampOrZero;

}  // namespace formula_engine
