/*
 * Checks the helpers that turn second counts into UTC, exchange-clock and trading-day text, and
 * the parser that reads such text back. The fixture swaps the default logger for a capturing sink,
 * so a test can assert both the text and the warnings a call leaves behind. Timestamps from 1 to
 * 32503680000 are formatted; zero gives "--" silently, while other values give "--" and, in the
 * helpers whose log is checked, a warning. Logger, diagnostic context and TZ outlive a single
 * test, so whatever changes them has to put them back.
 */
#include "zov/time_text.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "zov/diag_context.h"
#include "zov/testing/zone_pin.h"

namespace zov {
namespace {

// Captures what the helpers log so the tests can count the warnings.
class CaptureSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // Level and text of each record, in the order logged.
  std::vector<std::pair<spdlog::level::level_enum, std::string>> records;

 protected:
  // The payload is a view that is valid only during this call, so the text is copied.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    records.emplace_back(msg.level, std::string(msg.payload.data(), msg.payload.size()));
  }
  void flush_() override {}
};

class TimeFormatTest : public ::testing::Test {
 protected:
  // Keeps the old default logger for TearDown and clears the diagnostic context. With the context
  // cleared, warnings carry no stage or strategy_id suffix, which WideMonthAndDay relies on when
  // it compares whole messages.
  void SetUp() override {
    previous_ = spdlog::default_logger();
    sink_ = std::make_shared<CaptureSink>();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink_));
    SetDiagContext("", 0);
  }
  // Restoring the logger and clearing the context keeps one test's sink and stage out of the next
  // test.
  void TearDown() override {
    spdlog::set_default_logger(previous_);
    SetDiagContext("", 0);
  }

  std::shared_ptr<spdlog::logger> previous_;
  std::shared_ptr<CaptureSink> sink_;
};

TEST_F(TimeFormatTest, UtcDateTime) {
  // The rows sit on both sides of each limit: 32503680000 is the last second accepted, and one
  // more gives "--" with a warning. Zero differs from -1 only in that it does not warn.
  struct Row {
    int64_t ts;
    std::string text;
    std::size_t warnings;
  };
  const Row rows[] = {
      {1, "1970-01-01 00:00:01", 0},
      {32503680000, "3000-01-01 00:00:00", 0},
      {32503680001, "--", 1},
      {0, "--", 0},
      {-1, "--", 1},
      {INT64_MIN, "--", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ts);
    // The sink collects for the whole test, so it is emptied to count the warnings of this row
    // alone.
    sink_->records.clear();
    EXPECT_EQ(FormatUtcDateTime(row.ts), row.text);
    // This must be an ASSERT: the lines below read records[0], which does not exist when nothing
    // was logged.
    ASSERT_EQ(sink_->records.size(), row.warnings);
    if (row.warnings > 0) {
      EXPECT_EQ(sink_->records[0].first, spdlog::level::warn);
      EXPECT_EQ(sink_->records[0].second.rfind("[DIAG] invalid timestamp for gmtime: ", 0), 0u);
    }
  }
}

TEST_F(TimeFormatTest, WarningCarriesTheDiagnosticContext) {
  SetDiagContext("backtest_list.select", 42);
  SetDiagContext(nullptr, -1);  // keeps both
  FormatUtcDateTime(32503680001);
  FormatLocalDateTime(-5);
  ASSERT_EQ(sink_->records.size(), 2u);
  // The message names gmtime or localtime according to the helper called, then the raw value and
  // the context.
  EXPECT_EQ(sink_->records[0].second,
            "[DIAG] invalid timestamp for gmtime: 32503680001 stage=\"backtest_list.select\" strategy_id=42");
  EXPECT_EQ(sink_->records[1].second,
            "[DIAG] invalid timestamp for localtime: -5 stage=\"backtest_list.select\" strategy_id=42");
}

TEST_F(TimeFormatTest, ClockLocalAndCustomFormats) {
  // 3661 is one hour, one minute and one second.
  EXPECT_EQ(FormatUtcClockTime(3661), "01:01:01");
  // Tests run in Asia/Shanghai, eight hours ahead of UTC.
  EXPECT_EQ(FormatLocalDateTime(1709631000), "2024-03-05 17:30:00");
  EXPECT_EQ(FormatUtcDateTime(1709631000), "2024-03-05 09:30:00");
  EXPECT_EQ(FormatUtcTime(1709631000, "%Y%m%d"), "20240305");
  EXPECT_EQ(FormatUtcTime(1709631000, std::string(100, 'x').c_str()), "--");  // does not fit in 99
  // 99 characters is the longest result that still fits; the x's contain no % and pass through
  // unchanged.
  EXPECT_EQ(FormatUtcTime(1709631000, std::string(99, 'x').c_str()), std::string(99, 'x'));
  EXPECT_EQ(FormatUtcTime(1709631000, nullptr), "--");
  // An overlong or null format gives "--" without a warning, since the timestamp itself was valid.
  EXPECT_TRUE(sink_->records.empty());
  // A type local to this test can only be accepted by a template, so the helper works on a record
  // type it has never seen, taking the time from its time field.
  struct LogEntry {
    int64_t time;
    std::string text;
  };
  EXPECT_EQ(FormatRecordLocalDateTime(LogEntry{1709631000, "x"}), "2024-03-05 17:30:00");
}

// The exchange's clock does not follow the machine's zone.
TEST_F(TimeFormatTest, ExchangeDateTimeIsUtcPlusEightInEveryZone) {
  struct Row {
    int64_t ts;
    std::string text;
  };
  const Row rows[] = {
      {1709631000, "2024-03-05 17:30:00"},
      {1709654400, "2024-03-06 00:00:00"},  // 16:00 UTC is the next exchange day
      {1720000000, "2024-07-03 17:46:40"},  // New York on summer time
      {0, "--"},
  };
  // Copied into a string because the setenv calls below may invalidate the pointer getenv
  // returned.
  const std::string saved = std::getenv("TZ") != nullptr ? std::getenv("TZ") : "";
  for (const char* zone : {"UTC", "Asia/Shanghai", "America/New_York"}) {
    setenv("TZ", zone, 1);
    // Makes the C library read the changed TZ again; localtime_r is not required to do so by
    // itself.
    tzset();
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(zone) + " " + std::to_string(row.ts));
      EXPECT_EQ(FormatExchangeDateTime(row.ts), row.text);
      // Every "local" text of the module is the exchange's clock, and reads back to the same time.
      EXPECT_EQ(FormatLocalDateTime(row.ts), row.text);
      // Holds for the zero row too: "--" reads back as 0.
      EXPECT_EQ(ParseExchangeDateTime(row.text), row.ts);
      std::tm parts{};
      // Zero has no calendar, so the call reports false and parts is not looked at below.
      EXPECT_EQ(ExchangeCalendar(row.ts, parts), row.ts != 0);
      if (row.ts != 0) {
        // Cuts the month to the minute out of the full text: 11 characters from position 5 of
        // "2024-03-05 17:30:00" are "03-05 17:30".
        EXPECT_EQ(FormatLocalTime(row.ts, "%m-%d %H:%M"), row.text.substr(5, 11));
        // Widening character by character is enough because the date is plain ASCII.
        EXPECT_EQ(FormatYearMonthDay(row.ts), std::wstring(row.text.begin(), row.text.begin() + 10));
        EXPECT_EQ(parts.tm_hour, std::stoi(row.text.substr(11, 2)));
      }
    }
  }
  // A date alone means midnight on the exchange's clock, which is 16:00 UTC of the day before.
  EXPECT_EQ(ParseExchangeDateTime("2024-03-06"), 1709654400);
  // Text that is not a real date, such as month 13, parses to 0 and logs nothing.
  EXPECT_EQ(ParseExchangeDateTime("2024-13-06 00:00:00"), 0);
  EXPECT_EQ(ParseExchangeDateTime("--"), 0);
  setenv("TZ", saved.c_str(), 1);
  tzset();
  EXPECT_TRUE(sink_->records.empty());
  // Eight hours added to -1 would give 28799, a valid time, so the range has to be tested on the
  // value as passed in.
  EXPECT_EQ(FormatExchangeDateTime(-1), "--");
  EXPECT_EQ(FormatExchangeDateTime(32503680001), "--") << "invalid before the shift, not after";
}

TEST_F(TimeFormatTest, WideMonthAndDay) {
  EXPECT_EQ(FormatYearMonth(1709631000), L"2024-03");
  EXPECT_EQ(FormatYearMonthDay(1709631000), L"2024-03-05");
  EXPECT_EQ(FormatYearMonthDay(1709654400), L"2024-03-06");  // 16:00 UTC is past midnight in Shanghai
  EXPECT_EQ(FormatYearMonthDay(0), L"--");
  EXPECT_TRUE(sink_->records.empty());
  EXPECT_EQ(FormatYearMonthDay(-5), L"--");
  EXPECT_EQ(FormatYearMonth(-5), L"--");
  // Each helper warns once under its own name, in call order.
  ASSERT_EQ(sink_->records.size(), 2u);
  EXPECT_EQ(sink_->records[0].second, "[DIAG] invalid timestamp for yyyymmdd: -5");
  EXPECT_EQ(sink_->records[1].second, "[DIAG] invalid timestamp for yyyymm: -5");
}

// Fields shown as they are: a bar's calendar, the zero time included, and no warning.
TEST_F(TimeFormatTest, CalendarFieldsAndDayDigits) {
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024.
  std::tm parts{};
  parts.tm_year = 124;
  parts.tm_mon = 2;
  parts.tm_mday = 5;
  parts.tm_hour = 9;
  parts.tm_min = 7;
  parts.tm_sec = 3;
  struct Row {
    const char* format;
    const char* text;
  };
  const Row rows[] = {
      {"%Y%m%d %H:%M:%S", "20240305 09:07:03"},
      {"%Y%m%d %H:%M", "20240305 09:07"},
      {"%Y%m%d", "20240305"},
      {"%m/%d %H:%M:%S", "03/05 09:07:03"},
      {"%H:%M:%S", "09:07:03"},
      {"%Y%m%d_%H%M%S", "20240305_090703"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.format);
    EXPECT_EQ(FormatCalendar(parts, row.format), row.text);
  }
  std::tm epoch{};
  const std::time_t zero = 0;
  gmtime_r(&zero, &epoch);
  EXPECT_EQ(FormatCalendar(epoch, "%Y%m%d %H:%M:%S"), "19700101 00:00:00");
  EXPECT_EQ(FormatCalendar(parts, ""), "");
  using namespace std::chrono;
  EXPECT_EQ(FormatDayDigits(sys_days(year(2024) / 3 / 5)), "20240305");
  EXPECT_EQ(FormatDayDigits(sys_days(year(1999) / 12 / 31)), "19991231");
  EXPECT_TRUE(sink_->records.empty());
}

// The night session (from 17:00 on the exchange's clock) trades for the next trading day,
// Friday's for Monday's; the machine's zone plays no part.
TEST_F(TimeFormatTest, ExchangeTradingDay) {
  // 2026-12-18 is a Friday. One second before 17:00 still belongs to that day; from 17:00 on, and
  // through the whole weekend, the answer is Monday the 21st. Sunday 23:00 does not move on to
  // Tuesday. The last row gives 1 January, so weekends are skipped but that holiday is not.
  struct Row {
    const char* when;  // exchange clock
    int day;
  } rows[] = {
      {"2026-12-18 16:59:59", 20261218}, {"2026-12-18 17:00:00", 20261221}, {"2026-12-19 02:30:00", 20261221},
      {"2026-12-20 23:00:00", 20261221}, {"2026-12-21 21:00:00", 20261222}, {"2026-12-31 21:00:00", 20270101},
  };
  for (const char* zone : testing::kZonesToCheck) {
    testing::ZonePin pin(zone);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(zone) + " " + row.when);
      EXPECT_EQ(ExchangeTradingDay(ParseExchangeDateTime(row.when)), row.day);
    }
  }
}

// Applies the same limits as the formatters but turns a bad value into 0, which they show as "--"
// without a warning.
TEST_F(TimeFormatTest, ValidTimestampOrZero) {
  EXPECT_EQ(ValidTimestampOrZero(32503680000), 32503680000);
  EXPECT_EQ(ValidTimestampOrZero(1), 1);
  EXPECT_EQ(ValidTimestampOrZero(32503680001), 0);
  EXPECT_EQ(ValidTimestampOrZero(-1), 0);
  EXPECT_EQ(ValidTimestampOrZero(0), 0);
}

}  // namespace
}  // namespace zov
