/*
 * Compares the client's text helpers with fixed values: repair of wrongly decoded Chinese, phone
 * numbers as login names, password digests, the default strategy code and time formats. The tests
 * share no data and can run in any order; most are tables with one input and its expected output
 * in a row.
 */
#include <gtest/gtest.h>
#include <zov/text_encoding.h>

#include "net/login_name.h"
#include "net/strategy_center_client.h"
#include "net/text_normalize.h"
#include "zov/time_text.h"

using quorvel::net::LoginNameResult;
using quorvel::net::PasswordDigest;

namespace {

using namespace zov;

TEST(NormalizeTextToUtf8, RepairsOnlyTextsThatWereReadAsGbkOnce) {
  const std::string chinese = "下单成功";  // even byte count: every pair is a GBK character
  // UTF-8 bytes taken for GBK and re-encoded as UTF-8: the mis-decoded form.
  const std::string misdecoded = zov::GbkToUtf8(chinese);
  // Guards the table: if both texts were equal, its first row would pass without any repair.
  ASSERT_NE(misdecoded, chinese);
  struct Row {
    const char* name;
    std::string input;
    std::string expected;
  } rows[] = {
      {"mis-decoded UTF-8 is repaired", misdecoded, chinese},
      {"correct UTF-8 stays", chinese, chinese},
      {"ascii stays", "order ok", "order ok"},
      {"empty stays", "", ""},
      {"raw GBK loses its Chinese characters", zov::Utf8ToGbk("ab策略cd"), "abcd"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(NormalizeTextToUtf8(row.input), row.expected);
    // The result must be valid UTF-8 even when the input is not, as with raw GBK, where only the
    // ASCII letters remain.
    EXPECT_TRUE(zov::IsValidUtf8(NormalizeTextToUtf8(row.input)));
  }
}

TEST(NormalizeLoginName, PhonePlans) {
  // digits can be filled for a refused name too. 91234567 is accepted and gains 852, whereas
  // 31234567 is refused and comes back unchanged. 0501234567 loses its leading zero and gains 971.
  struct Row {
    const char* input;
    bool accepted;
    const char* digits;
  } rows[] = {
      {"138-0013-8000", true, "13800138000"},
      {"(138) 0013 8000", true, "13800138000"},
      {"+86 138 0013 8000", false, "8613800138000"},
      {"+852 9123 4567", true, "85291234567"},
      {"91234567", true, "85291234567"},
      {"31234567", false, "31234567"},
      {"0501234567", true, "971501234567"},
      {"501234567", true, "971501234567"},
      {"138.0013.8000", false, ""},
      {"alice", false, ""},
      {"", false, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    const LoginNameResult result = NormalizeLoginName(row.input);
    EXPECT_EQ(result.accepted, row.accepted);
    EXPECT_EQ(result.digits, row.digits);
  }
}

TEST(NormalizeLoginName, SecondBrandHasNoUaeRules) {
  // The second argument switches the UAE plan off: the number accepted above as 971501234567 is
  // now refused and its digits stay as typed.
  EXPECT_FALSE(NormalizeLoginName("0501234567", false).accepted);
  EXPECT_EQ(NormalizeLoginName("0501234567", false).digits, "0501234567");
  EXPECT_TRUE(NormalizeLoginName("+852 9123 4567", false).accepted);
}

TEST(PasswordDigest, LowercaseHexSha256OfIdColonPassword) {
  // Expected values from `printf '<id>:<pw>' | sha256sum`.
  EXPECT_EQ(PasswordDigest("abc", ""), "16a16066d7930ea9868ee44f3d735024b6dda8397a473016c969453af13ee219");
  // The login test expects this same value in its request, so a change to the digest has to change
  // both places.
  EXPECT_EQ(PasswordDigest("13800138000", "pw"),
            "55e4067e8eb66e4724e844de103dfb8da3baaca9c9d5eab4c9fd131e9eb7b623");
}

TEST(DefaultStrategyCode, UniverseLiteralReplacesThePlaceholder) {
  EXPECT_EQ(FormatPythonStringList({}), "[]");
  // The quote inside a symbol is escaped, otherwise it would end the Python string early.
  EXPECT_EQ(FormatPythonStringList({"sh600000", "it's"}), "['sh600000', 'it\\'s']");
  const std::string code = BuildDefaultStrategyCode({"rb2405"});
  EXPECT_NE(code.find("all_stocks = ['rb2405']"), std::string::npos);
  EXPECT_EQ(code.find("__DEFAULT_UNIVERSE__"), std::string::npos);
  EXPECT_NE(BuildDefaultStrategyCode({}).find("all_stocks = []"), std::string::npos);
  EXPECT_TRUE(zov::IsValidUtf8(code));
}

TEST(TimeText, RangeAndZones) {
  EXPECT_EQ(ValidTimestampOrZero(0), 0);
  // One second past the start of the year 3000 in UTC. Times beyond the range become 0, the same
  // value that stands for no time.
  EXPECT_EQ(ValidTimestampOrZero(32503680001), 0);
  EXPECT_EQ(ValidTimestampOrZero(1700000000), 1700000000);
  EXPECT_EQ(FormatUtcDateTime(0), "--");
  EXPECT_EQ(FormatUtcDateTime(1700000000), "2023-11-14 22:13:20");
  // Shanghai is eight hours ahead, so 22:13:20 on the 14th becomes 06:13:20 on the 15th.
  EXPECT_EQ(FormatLocalDateTime(1700000000), "2023-11-15 06:13:20");  // Asia/Shanghai
}

}  // namespace
