// Readers, labels and text functions of the host tools; market labels.
#include "agent/core/tool_inputs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "agent/core/market_labels.h"
#include "net/reference_data.h"

namespace quorvel::agent {

using quorvel::net::ReferenceData;

namespace {

using nlohmann::json;

TEST(ToolInputs, ReadersTakeTheirDefaultsForWhatTheyDoNotAccept) {
  struct Row {
    const char* name;
    json value;
    int32_t id;      // ReadToolStrategyId, default -1
    int32_t number;  // ReadIntInput, default -1
    bool flag;       // ReadBoolInput, default false
    double real;     // ReadDoubleInput, default -1
  };
  // Text is read up to its first non-digit, so "12abc" gives 12. Floats are cut towards zero: -7.9
  // gives -7. "99999999999" is beyond the int32 maximum of 2147483647 and gives the default.
  const Row rows[] = {
      {"int", 12, 12, 12, true, 12},
      {"text 12", "12", 12, 12, false, -1},
      {"text 12abc", "12abc", 12, 12, false, -1},
      {"text abc", "abc", -1, -1, false, -1},
      {"float 12.0", 12.0, -1, 12, false, 12},
      {"float 7.9", 7.9, -1, 7, false, 7.9},
      {"float -7.9", -7.9, -1, -7, false, -7.9},
      {"blanks 42", "  42", 42, 42, false, -1},
      {"bool true", true, -1, -1, true, -1},
      {"text TRUE", "TRUE", -1, -1, false, -1},
      {"text yes", "yes", -1, -1, true, -1},
      {"int 2", 2, 2, 2, true, 2},
      {"float 0.0", 0.0, -1, 0, false, 0},
      {"null", nullptr, -1, -1, false, -1},
      {"too big", "99999999999", -1, -1, false, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const json input = {{"strategy_id", row.value}, {"k", row.value}};
    EXPECT_EQ(ReadToolStrategyId(input, -1), row.id);
    EXPECT_EQ(ReadIntInput(input, "k", -1), row.number);
    EXPECT_EQ(ReadBoolInput(input, "k", false), row.flag);
    EXPECT_DOUBLE_EQ(ReadDoubleInput(input, "k", -1), row.real);
  }
  EXPECT_EQ(ReadToolStrategyId(json::array(), 5), 5);
  // With true as the default, this shows that "no" is really read as false; the table above cannot
  // tell a false that was read from its default.
  EXPECT_TRUE(ReadBoolInput(json{{"k", "no"}}, "k", true) == false);
  // Empty strings and items that are not strings are dropped, and the order of the rest is kept.
  EXPECT_EQ(ReadStringListInput(json{{"k", {"a", "", "b", 3}}}, "k"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(ReadStringListInput(json{{"k", "a"}}, "k").empty());
}

TEST(ToolInputs, LabelsAndPeriods) {
  EXPECT_EQ(SideLabel(83), "卖/空");
  EXPECT_EQ(SideLabel('b'), "买/多");
  EXPECT_EQ(SideLabel(0), "买/多");
  // A code without a label is shown as its own number.
  EXPECT_EQ(SideLabel(2), "2");
  EXPECT_EQ(TradingStyleLabel(""), "综合");
  EXPECT_EQ(TradingStyleLabel("dip"), "低吸高抛");
  EXPECT_EQ(TradingStyleLabel("scalp"), "scalp");
  // A period that is not supported falls back to the daily one instead of failing.
  EXPECT_EQ(NormalizeKlinePeriod("1h"), "1d");
  EXPECT_EQ(NormalizeKlinePeriod("15m"), "15m");
  EXPECT_TRUE(ContainsErrorMarker("x NameError: y"));
  EXPECT_TRUE(ContainsErrorMarker("下单失败"));
  EXPECT_FALSE(ContainsErrorMarker("warning only"));
}

TEST(ToolInputs, RsiOfRisingFlatAndShortSeries) {
  std::vector<double> rising, flat(20, 10.0);
  for (int i = 0; i < 20; ++i) rising.push_back(i);
  EXPECT_DOUBLE_EQ(ComputeRsi(rising, 14), 100);
  // A flat series has neither gains nor losses; the missing loss decides, so it gives 100 like the
  // rising one.
  EXPECT_DOUBLE_EQ(ComputeRsi(flat, 14), 100);
  // Fourteen prices make 13 changes, one short of the period, and the neutral 50 comes back.
  EXPECT_DOUBLE_EQ(ComputeRsi(std::vector<double>(14, 1.0), 14), 50);
  // Wilder: gains 1, losses 1 alternating over 14 steps → equal averages → 50.
  std::vector<double> zigzag;
  // Fifteen prices make 14 changes, 7 up and 7 down, so both averages are 0.5, their ratio is 1
  // and the result is 100 - 100 / 2 = 50.
  for (int i = 0; i < 15; ++i) zigzag.push_back(i % 2);
  EXPECT_NEAR(ComputeRsi(zigzag, 14), 50, 1e-9);
}

TEST(ToolInputs, TruncationEndsOnACharacterBoundary) {
  EXPECT_EQ(TruncateText("0123456789", 10), "0123456789");
  // The limit counts the kept bytes alone; the suffix comes on top of it.
  EXPECT_EQ(TruncateText("0123456789", 4), "0123... (truncated)");
  // "中" is three bytes: a cut at 4 bytes keeps "a中" only when it fits whole.
  EXPECT_EQ(TruncateText("a中文", 3), "a... (truncated)");
  // One byte for "a" and three for "中" fill the limit exactly, so the character stays.
  EXPECT_EQ(TruncateText("a中文", 4), "a中... (truncated)");
}

TEST(ToolInputs, DateDaysAgoIsOnTheExchangesCalendarInAnyZone) {
  // Copied into a string, because the pointer from getenv may no longer hold the old value after
  // setenv.
  const std::string saved = std::getenv("TZ") != nullptr ? std::getenv("TZ") : "";
  for (const char* zone : {"Asia/Shanghai", "UTC", "America/New_York"}) {
    SCOPED_TRACE(zone);
    setenv("TZ", zone, 1);
    // Makes the C library take up the new zone for the local time functions.
    tzset();
    // 2025-01-06 10:00 in Shanghai; 2025-01-05 21:00 in New York.
    EXPECT_EQ(DateDaysAgo(0, 1736128800), "20250106");
    EXPECT_EQ(DateDaysAgo(5, 1736128800), "20250101");
    // 2025-01-06 00:30 in Shanghai is still the 5th in UTC.
    EXPECT_EQ(DateDaysAgo(0, 1736094600), "20250106");
  }
  setenv("TZ", saved.c_str(), 1);
  tzset();
}

TEST(MarketLabels, SymbolsCodeAndJoinOrder) {
  ReferenceData data;
  data.productMap["rb"] = {};
  data.productMap["IF"] = {};
  data.marketSymbolMap["00700"] = stMarketSymbolData{2002, "00700", "腾讯", "", 2, 0, 0, 0};
  data.marketSymbolMap["X9"] = stMarketSymbolData{9, "X9", "", "", 2, 0, 0, 0};
  EXPECT_EQ(SymbolMarketLabel("sh600519", data), "A股");
  // Five digits after the prefix are one too few, so the symbol gets no label.
  EXPECT_EQ(SymbolMarketLabel("sh60051", data), "");
  EXPECT_EQ(SymbolMarketLabel("rb2410", data), "国内期货");
  EXPECT_EQ(SymbolMarketLabel("IF2409", data), "国内期货");
  EXPECT_EQ(SymbolMarketLabel("00700", data), "港股");
  // An entry in the symbol map is not enough: its market value 9 has no label.
  EXPECT_EQ(SymbolMarketLabel("X9", data), "");
  EXPECT_EQ(LeadingLetters("600519"), "");

  std::vector<std::string> symbols;
  std::set<std::string> labels;
  // The commented list is skipped, so "sh600000" does not appear; both kinds of quotes are read. A
  // literal market number yields a label, while the call with a variable yields nothing. Listed
  // symbols go to the first output and add no label here.
  ScanCodeMarkets(
      "  # all_stocks = ['sh600000']\nall_stocks = ['00700', \"sh600519\"]\n"
      "x = get_market_symbols_list( 2032)\ny = get_market_symbols_list(market)\n",
      symbols, labels);
  EXPECT_EQ(symbols, (std::vector<std::string>{"00700", "sh600519"}));
  EXPECT_EQ(labels, (std::set<std::string>{"港股"}));
  EXPECT_EQ(JoinMarketLabels({"外汇", "A股"}), "A股/外汇");

  // The futures symbol stands in place 41 and its label is missing from the result, so only the
  // leading part of a long pool is looked at.
  std::vector<std::string> pool(40, "sh600519");
  pool.push_back("rb2410");
  std::set<std::string> pool_labels;
  CollectSymbolMarkets(pool, pool_labels, data);
  EXPECT_EQ(JoinMarketLabels(pool_labels), "A股");
}

}  // namespace
}  // namespace quorvel::agent
