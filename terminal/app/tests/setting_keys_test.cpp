/*
 * Checks the settings layer's pure functions: the remark lookup, the integer and on/off readings
 * of stored text, and the string that packs one value per strategy. Every expectation depends on
 * its arguments alone, so the tests share no state and run in any order.
 */
#include <app/setting_keys.h>
#include <gtest/gtest.h>

namespace quorvel::app {
namespace {

// An id with no remark (0, 37, 44) must give an empty string rather than null, since EXPECT_STREQ
// treats the two as different.
TEST(SettingKeys, RemarksOfTheTable) {
  EXPECT_STREQ(SettingRemark(1), "login_id");
  EXPECT_STREQ(SettingRemark(9), "skin_style");
  EXPECT_STREQ(SettingRemark(21), "stockselection_tts_speed");
  EXPECT_STREQ(SettingRemark(37), "");
  EXPECT_STREQ(SettingRemark(38), "quote_color_style");
  EXPECT_STREQ(SettingRemark(41), "ui_language");
  EXPECT_STREQ(SettingRemark(42), "last_viewed_symbol");
  EXPECT_STREQ(SettingRemark(0), "");
  EXPECT_STREQ(SettingRemark(43), "plaintext_servers");  // the login's per-server TLS switch
  EXPECT_STREQ(SettingRemark(44), "");
}

TEST(SettingKeys, IntegerReadings) {
  struct Case {
    const char* text;
    int32_t lenient;
    std::optional<int32_t> strict;
  };
  // Both readings skip a leading space, take a sign and stop at the first non-digit, so "12abc" is
  // 12 even for the strict one. They part where no number is found or it overflows: 2147483648
  // clamps to 2147483647 in the lenient reading and is nullopt in the strict one.
  const Case cases[] = {
      {"", 0, std::nullopt},
      {"7", 7, 7},
      {"12abc", 12, 12},
      {"abc", 0, std::nullopt},
      {" -3", -3, -3},
      {"+5", 5, 5},
      {"2147483647", 2147483647, 2147483647},
      {"2147483648", 2147483647, std::nullopt},
      {"-2147483649", -2147483647 - 1, std::nullopt},
      {"99999999999999999999", 2147483647, std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ParseLenientInt(row.text), row.lenient);
    EXPECT_EQ(ParseStrictInt(row.text), row.strict);
  }
  EXPECT_TRUE(IsOnUnlessZero(""));
  EXPECT_FALSE(IsOnUnlessZero("0"));
  EXPECT_TRUE(IsOnOnlyIfOne("1"));
  EXPECT_FALSE(IsOnOnlyIfOne("11"));
}

TEST(SettingKeys, PerStrategyMaps) {
  struct Case {
    const char* name;
    std::string map;
    int64_t id;
    std::optional<std::string> value;
    std::string value_to_set;
    std::string after_set;
  };
  // Ids compare whole: looking up 5 in "15:3;5:1" passes over 15:3 and finds 1. Setting replaces a
  // value in place or appends at the end, and an empty value keeps its entry, as in "2:".
  const Case cases[] = {
      {"empty map", "", 5, std::nullopt, "4,1", "5:4,1"},
      {"first entry", "5:1,2;15:3", 5, "1,2", "9", "5:9;15:3"},
      {"id is matched whole", "15:3;5:1", 5, "1", "2", "15:3;5:2"},
      {"not a suffix of another id", "15:3", 5, std::nullopt, "2", "15:3;5:2"},
      {"last entry", "1:a;2:b", 2, "b", "", "1:a;2:"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(GetStrategyMapValue(row.map, row.id), row.value);
    EXPECT_EQ(SetStrategyMapValue(row.map, row.id, row.value_to_set), row.after_set);
  }
}

}  // namespace
}  // namespace quorvel::app
