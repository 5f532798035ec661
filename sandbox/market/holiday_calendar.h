#pragma once
// Days an exchange is closed on weekdays (weekends are closed anyway), read
// from data/holidays.json. One calendar per market: "cn" for the mainland
// exchanges, "hk" for Hong Kong.

#include <set>
#include <string>

namespace sandbox {

class HolidayCalendar {
 public:
  HolidayCalendar() = default;
  HolidayCalendar(std::string name, std::set<int> days) : name_(std::move(name)), days_(std::move(days)) {}

  bool IsHoliday(int yyyymmdd) const { return days_.count(yyyymmdd) != 0; }
  const std::set<int>& days() const { return days_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::set<int> days_;  // YYYYMMDD
};

}  // namespace sandbox
