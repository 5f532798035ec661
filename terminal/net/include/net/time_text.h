#pragma once
// Second timestamps as the order lists show them.

#include <cstdint>
#include <string>

// The formula engine has its own copies for the chart; the service clients sit
// below it and keep theirs.
namespace net_time {

// The value when it lies from 1 to 32503680000, otherwise 0.
int64_t ValidTimestampOrZero(int64_t seconds);
// "%Y-%m-%d %H:%M:%S" in UTC; "--" for 0 or an out-of-range time.
std::string FormatUtcDateTime(int64_t seconds);
// The same in local time.
std::string FormatLocalDateTime(int64_t seconds);

}  // namespace net_time
