// Bar ends along trading minutes per session set, and the exchanges'
// holiday calendars with what the services serve on a closed day.

#include <gtest/gtest.h>

#include <set>

#include "datacenter.grpc.pb.h"
#include "sandbox/demo/demo_data.h"
#include "sandbox/market/trading_sessions.h"
#include "sandbox/sandbox.h"
#include "test_support.h"
#include "ticks.grpc.pb.h"

namespace sandbox {
namespace {

using testing::OwnChannel;

// Exchange wall time as plain seconds, with no time zone applied. The date is a yyyymmdd number,
// so 9:30 on a day is that day's count times 86400 plus 34200.
int64_t Wall(int yyyymmdd, int hh, int mm, int ss = 0) {
  return DaysFromCivil(yyyymmdd) * 86400 + hh * 3600 + mm * 60 + ss;
}

const DemoData& Demo() {
  // Loaded on first use and shared by the tests that only read it, so the session sets and
  // calendars are built once.
  static const DemoData demo = *DemoData::Load(DemoData::DefaultDir());
  return demo;
}

// A bar is measured in trading minutes, not clock minutes, so its end can lie beyond a break. The
// start of a session belongs to the first bar and the last second before a close to the bar ending
// there: 9:30:00 gives 9:35, and 14:59:59 gives 15:00.
TEST(SessionBarsTest, BarsEndAlongTradingMinutes) {
  constexpr int kDay = 20250107;  // a Tuesday
  struct Row {
    const char* name;
    const char* sessions;
    int minutes;
    int64_t time_s;
    int64_t bar_end;  // 0: outside every session
  };
  // With 30 minute futures bars from 9:00, the third takes 10:00 to 10:15, skips the break and
  // ends at 10:45. The bar begun at 11:15 takes 15 minutes before lunch and 15 after 13:30, so it
  // ends at 13:45. The day's 225 minutes make seven full bars and a last one of 15 minutes, which
  // ends at the 15:00 close. kDay + 1 is plain arithmetic on the date number and holds because the
  // day is not a month's last.
  const Row rows[] = {
      {"A-share first 5m bar", "cn_stock", 5, Wall(kDay, 9, 30), Wall(kDay, 9, 35)},
      {"A-share last bar before the break", "cn_stock", 5, Wall(kDay, 11, 29, 59), Wall(kDay, 11, 30)},
      {"A-share after the break", "cn_stock", 30, Wall(kDay, 13, 10), Wall(kDay, 13, 30)},
      {"A-share lunch", "cn_stock", 1, Wall(kDay, 12, 0), 0},
      {"A-share close", "cn_stock", 30, Wall(kDay, 14, 59, 59), Wall(kDay, 15, 0)},
      {"futures day: 5m bar ends at the break", "cn_futures_day", 5, Wall(kDay, 10, 14), Wall(kDay, 10, 15)},
      {"futures day: 30m bar spans the break", "cn_futures_day", 30, Wall(kDay, 10, 5), Wall(kDay, 10, 45)},
      {"futures day: after the break", "cn_futures_day", 30, Wall(kDay, 10, 35), Wall(kDay, 10, 45)},
      {"futures day: across lunch", "cn_futures_day", 30, Wall(kDay, 11, 20), Wall(kDay, 13, 45)},
      {"futures day: short last bar", "cn_futures_day", 30, Wall(kDay, 14, 50), Wall(kDay, 15, 0)},
      {"futures day: in the break joins the next bar", "cn_futures_day", 30, Wall(kDay, 10, 25),
       Wall(kDay, 10, 45)},
      {"night: first 5m bar", "cn_futures_night_2300", 5, Wall(kDay, 21, 0), Wall(kDay, 21, 5)},
      {"night: 60m to the day session", "cn_futures_night_2300", 60, Wall(kDay, 9, 10), Wall(kDay, 10, 0)},
      {"night past midnight: bar ends at midnight", "cn_futures_night_0100", 15, Wall(kDay, 23, 55),
       Wall(kDay + 1, 0, 0)},
      {"night past midnight: after midnight", "cn_futures_night_0100", 15, Wall(kDay, 0, 50),
       Wall(kDay, 1, 0)},
      {"night to 02:30: last 1m bar", "cn_futures_night_0230", 1, Wall(kDay, 2, 29, 30), Wall(kDay, 2, 30)},
      {"HK first 30m bar", "hk_stock", 30, Wall(kDay, 9, 30), Wall(kDay, 10, 0)},
      {"HK morning close", "hk_stock", 30, Wall(kDay, 11, 59), Wall(kDay, 12, 0)},
      {"HK afternoon", "hk_stock", 30, Wall(kDay, 13, 0), Wall(kDay, 13, 30)},
      {"HK 1m close", "hk_stock", 1, Wall(kDay, 15, 59, 59), Wall(kDay, 16, 0)},
      {"forex first hour", "forex", 60, Wall(kDay, 6, 0), Wall(kDay, 7, 0)},
      {"forex hour to midnight", "forex", 60, Wall(kDay, 23, 30), Wall(kDay + 1, 0, 0)},
      {"forex last minute", "forex", 1, Wall(kDay, 4, 59, 59), Wall(kDay, 5, 0)},
      {"forex daily pause", "forex", 1, Wall(kDay, 5, 30), 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A row names its session set by key; at() throws on a name the demo data lacks, so a misspelt
    // row fails rather than passing quietly.
    const SessionBars bars(Demo().session_sets.at(row.sessions), row.minutes);
    EXPECT_EQ(bars.BarEnd(row.time_s), row.bar_end);
  }
}

// The replay's holiday set, 2023 to 2025.
const std::set<int> kReplayHolidays = {
    20230102, 20230123, 20230124, 20230125, 20230126, 20230127, 20230405, 20230501, 20230502, 20230503,
    20230622, 20230623, 20230929, 20231002, 20231003, 20231004, 20231005, 20231006, 20240101, 20240209,
    20240212, 20240213, 20240214, 20240215, 20240216, 20240404, 20240405, 20240501, 20240502, 20240503,
    20240610, 20240916, 20240917, 20241001, 20241002, 20241003, 20241004, 20250101, 20250128, 20250129,
    20250130, 20250131, 20250203, 20250204, 20250404, 20250501, 20250502, 20250505, 20250602, 20251001,
    20251002, 20251003, 20251006, 20251007, 20251008};

// The set holds weekdays alone. A Saturday inside a closure, such as 20250201, is not in it, so
// the calendar must answer false for that day too; weekends are not holidays here.
TEST(HolidayCalendarTest, MainlandCalendarAgreesWithTheReplayEveryDay) {
  const HolidayCalendar& cn = *Demo().calendars.at("cn");
  // The loop counts day numbers, not yyyymmdd values, which would run through dates that do not
  // exist, such as 20230132. The assertion is fatal, so a shifted calendar reports its first wrong
  // day and not up to 1096 of them.
  for (int64_t day = DaysFromCivil(20230101); day <= DaysFromCivil(20251231); ++day) {
    const int ymd = CivilFromDays(day);
    ASSERT_EQ(cn.IsHoliday(ymd), kReplayHolidays.count(ymd) == 1) << ymd;
  }
  // The 2026 closures are kept too, and Hong Kong has its own.
  EXPECT_TRUE(cn.IsHoliday(20261001));
  EXPECT_TRUE(cn.IsHoliday(20260217));
  const HolidayCalendar& hk = *Demo().calendars.at("hk");
  EXPECT_TRUE(hk.IsHoliday(20250129));
  // The mainland set has this date as a holiday, so a false here shows that the two calendars are
  // kept apart.
  EXPECT_FALSE(hk.IsHoliday(20240916));
  EXPECT_TRUE(hk.IsHoliday(20261225));
}

TEST(HolidayCalendarTest, NoNightSessionOnTheEveOfAClosure) {
  // A night session counts towards the next trading day, so SpansOn for one date can begin on an
  // earlier one: Monday 20241014 opens with Friday's 21:00. When a closure lies between, that
  // night span is left out and the day starts at 9:00.
  const TradingSessions& rb = Demo().session_sets.at("cn_futures_night_2300");
  // The first day after Spring Festival opens in the morning.
  const auto after_break = rb.SpansOn(20250205);
  // Fatal, because front() on an empty list is undefined.
  ASSERT_EQ(after_break.size(), 3u);
  EXPECT_EQ(after_break.front().start_s, Wall(20250205, 9, 0));
  // An ordinary Monday still has Friday's night session.
  EXPECT_EQ(rb.SpansOn(20241014).front().start_s, Wall(20241011, 21, 0));
  EXPECT_TRUE(rb.SpansOn(20241001).empty());
}

class ClosedDayTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running against services that did not start.
  void SetUp() override { ASSERT_TRUE(world_.Start().ok()); }

  // The three counting helpers also expect the call itself to succeed: a closed day is an empty
  // reply, not an error status. A failed call would count as 0, and this check keeps it from
  // passing for a holiday.
  int TickCount(const std::string& symbol, const std::string& date) {
    auto stub = ticks::Ticks::NewStub(OwnChannel(world_.Address("ticks_server")));
    grpc::ClientContext context;
    ticks::TicksReq request;
    request.set_symbol(symbol);
    request.set_date(date);
    ticks::TicksRsp reply;
    EXPECT_TRUE(stub->GetTicks(&context, request, &reply).ok());
    return reply.ticks_size();
  }
  int TickServerBars(const std::string& symbol, const std::string& ktype, const std::string& date) {
    auto stub = ticks::Ticks::NewStub(OwnChannel(world_.Address("ticks_server")));
    grpc::ClientContext context;
    ticks::KLineDataReq request;
    request.set_symbol(symbol);
    request.set_ktype(ktype);
    request.set_start_dt(date);
    request.set_end_dt(date);
    ticks::KLineDataRsp reply;
    EXPECT_TRUE(stub->GetKLineData(&context, request, &reply).ok());
    return reply.kline_size();
  }
  int DataCentreBars(const std::string& symbol, const std::string& ktype, int date) {
    auto stub = datacenter::DataCenter::NewStub(OwnChannel(world_.Address("data_center")));
    grpc::ClientContext context;
    datacenter::GetKLineDataReq request;
    request.set_symbol(symbol);
    request.set_ktype(ktype);
    // This service takes a range in seconds where the tick server takes date strings, so the date
    // is widened to 0:00 through 23:59 of the same day.
    request.set_start_time(Wall(date, 0, 0));
    request.set_stop_time(Wall(date, 23, 59));
    datacenter::GetKLineDataRsp reply;
    EXPECT_TRUE(stub->GetKLineData(&context, request, &reply).ok());
    return reply.klinedata_size();
  }

  Sandbox world_{SandboxOptions::ForTests()};
};

TEST_F(ClosedDayTest, NothingIsServedOnAHoliday) {
  struct Row {
    const char* name;
    std::string symbol;
    int date;
    bool open;
  };
  // Open rows stand beside closed ones so that a service returning nothing at all fails. 20240916
  // is open for Hong Kong though closed on the mainland, and 20241001 is open for forex, so the
  // calendar must follow the symbol's market and not the date alone.
  const Row rows[] = {
      {"A-share on National Day", "sh600519", 20241001, false},
      {"A-share on Spring Festival", "sh600519", 20250129, false},
      {"A-share the day before", "sh600519", 20240930, true},
      {"HK stock on Lunar New Year", "00700", 20250129, false},
      {"HK stock on the mainland's Mid-Autumn", "00700", 20240916, true},
      {"futures on Spring Festival", "rb2505", 20250129, false},
      {"forex keeps no exchange holidays", "EURUSD", 20241001, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string date = std::to_string(row.date);
    // Ticks, minute bars and daily bars are checked from both services, since each could miss the
    // calendar on its own.
    EXPECT_EQ(TickCount(row.symbol, date) > 0, row.open);
    EXPECT_EQ(TickServerBars(row.symbol, "1m", date) > 0, row.open);
    EXPECT_EQ(TickServerBars(row.symbol, "1d", date) > 0, row.open);
    EXPECT_EQ(DataCentreBars(row.symbol, "1d", row.date) > 0, row.open);
    EXPECT_EQ(DataCentreBars(row.symbol, "5m", row.date) > 0, row.open);
  }
}

}  // namespace
}  // namespace sandbox
