#pragma once
// Runs a stretch of a test with the machine's time zone set to another one,
// and puts the zone back when the object goes. Results on the exchange's
// clock must not change with it; kZonesToCheck are the zones that show it
// (the test main itself runs at UTC+8, where a machine-zone slip is hidden).

#include <stdlib.h>
#include <time.h>

#include <string>

namespace zov::testing {

inline constexpr const char* kZonesToCheck[] = {"UTC", "America/New_York", "Asia/Shanghai"};

class ZonePin {
 public:
  explicit ZonePin(const char* zone) {
    const char* before = ::getenv("TZ");
    had_zone_ = before != nullptr;
    if (had_zone_) saved_ = before;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZonePin() {
    if (had_zone_) {
      ::setenv("TZ", saved_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ZonePin(const ZonePin&) = delete;
  ZonePin& operator=(const ZonePin&) = delete;

 private:
  bool had_zone_ = false;
  std::string saved_;
};

}  // namespace zov::testing
