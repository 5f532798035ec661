/*
 * Turns epoch seconds into fixed-width date text in UTC or local time. Zero means "no time" and
 * gives "--" silently; other values outside 1 to kMaxSeconds also give "--" but leave a warning.
 */
#include "net/time_text.h"

#include <spdlog/spdlog.h>

#include <ctime>

namespace {
constexpr int64_t kMaxSeconds = 32503680000;  // year 3000

std::string FormatTm(const std::tm& tm) {
  char buf[32];
  // strftime returns 0 when the text does not fit, and buf is then unspecified; this format needs
  // 20 of the 32 bytes.
  if (std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm) == 0) return "--";
  return buf;
}
}  // namespace

namespace net_time {

int64_t ValidTimestampOrZero(int64_t seconds) {
  return seconds >= 1 && seconds <= kMaxSeconds ? seconds : 0;
}

std::string FormatUtcDateTime(int64_t seconds) {
  if (seconds == 0) return "--";
  if (seconds < 1 || seconds > kMaxSeconds) {
    spdlog::warn("时间超出范围: {}", seconds);
    return "--";
  }
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (!gmtime_r(&t, &tm)) return "--";
  return FormatTm(tm);
}

std::string FormatLocalDateTime(int64_t seconds) {
  if (seconds == 0) return "--";
  if (seconds < 1 || seconds > kMaxSeconds) {
    spdlog::warn("时间超出范围: {}", seconds);
    return "--";
  }
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return "--";
  return FormatTm(tm);
}

}  // namespace net_time
