/*
 * Checks by table how one symbol is turned into its six-digit, prefixed and signal forms, and
 * which texts count as stock codes at all. The two questions differ: extraction is lenient,
 * recognition is strict.
 */
#include "quorvel/gateway/router_core/stock_code.h"

#include <gtest/gtest.h>

#include <utility>

namespace quorvel::gateway::router_core {
namespace {

// One input and the result expected from each of the three conversions.
struct CodeRow {
  const char* input;
  const char* six;
  const char* prefixed;
  const char* signal;
};

// The first six digits in a row are taken, so "A1234567" gives 123456. With no market named, the
// digits decide: 510300 becomes sh, 830799 bj. Text without six digits is only trimmed, its case
// kept.
TEST(StockCode, FormsOfOneSymbol) {
  const CodeRow rows[] = {
      {"600000.SH", "600000", "sh600000", "600000.SH"},
      {"SH600000", "600000", "sh600000", "600000.SH"},
      {"  sz000001  ", "000001", "sz000001", "000001.SZ"},
      {"000001", "000001", "sz000001", "000001.SZ"},
      {"510300", "510300", "sh510300", "510300.SH"},
      {"830799", "830799", "bj830799", "830799.BJ"},
      {"A1234567", "123456", "sz123456", "123456.SZ"},
      {"600000.SH.X", "600000", "sh600000", "600000.SH"},
      {"SH60000", "", "SH60000", "SH60000"},
      {"123456789012", "123456", "sz123456", "123456.SZ"},
      {".600000", "600000", "sh600000", "600000.SH"},
      {"sz000001.sz", "000001", "sz000001", "000001.SZ"},
      {" EURUSD ", "", "EURUSD", "EURUSD"},
      {"XAUUSD.m", "", "XAUUSD.m", "XAUUSD.m"},
      {"", "", "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    EXPECT_EQ(ExtractSixDigitCode(row.input), row.six);
    EXPECT_EQ(ToPrefixedStockCode(row.input), row.prefixed);
    EXPECT_EQ(NormalizeSignalSymbol(row.input), row.signal);
  }
}

// "A1234567" converts above but is refused here, as are an unknown market such as "XX" and a
// seventh digit.
TEST(StockCode, OnlyAShareFormsAreStockCodes) {
  const std::pair<const char*, bool> rows[] = {
      {"600000", true},     {"sh600000", true},  {" SZ000001 ", true}, {"830799.BJ", true},
      {"600000.sh", true},  {"XX999999", false}, {"999999.XX", false}, {"60000", false},
      {"sh6000001", false}, {"EURUSD", false},   {"", false},          {"A1234567", false},
  };
  for (const auto& [input, stock] : rows) {
    SCOPED_TRACE(input);
    EXPECT_EQ(IsStockCode(input), stock);
  }
}

}  // namespace
}  // namespace quorvel::gateway::router_core
