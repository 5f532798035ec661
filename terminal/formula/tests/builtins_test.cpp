/*
 * Runs short formulas over a few bars of prices and compares what they yield with values worked by
 * hand. Numeric behaviour goes through tables of Row: CheckRows evaluates each formula and
 * compares the series of its line A. Drawing behaviour goes through RunFormula, and items are then
 * picked out of draw_items by position, so those tests rest on the order in which statements and
 * bars append them. The last part recomputes windows from scratch with PlainWindow and holds the
 * sliding functions to that. Inputs are built inside each test, so tests do not depend on one
 * another.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>

#include "formula_test_util.h"

namespace formula_engine {
namespace {

using testing::ExpectSeriesNear;
using testing::LineA;
using testing::MakeInput;
using testing::NaN;
using testing::RunFormula;

// One table entry. The tables name their line A because that is the one CheckRows asks for; each
// series holds one value per bar, with NaN where a bar has no result.
struct Row {
  const char* formula;
  Series closes;
  Series opens;  // empty: each bar opens at the previous close
  Series expected;
};

// Expected values worked by hand from the function definitions. With default
// opens, high = max(open, close) + 1 and low = min(open, close) - 1.
void CheckRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    // All rows are compared on one source line, so the trace is what tells which formula failed.
    SCOPED_TRACE(row.formula);
    // The tolerance lets thirds such as 17.0 / 3 differ by rounding, yet stays far below the 1e-9
    // steps that the clamping test has to see.
    ExpectSeriesNear(LineA(row.formula, row.closes, row.opens), row.expected, 1e-12);
  }
}

TEST(BuiltinsTest, ReferencesAndAverages) {
  // SMA(C, 3, 1) weighs the new bar 1 and the previous result 2, over 3: (6 + 2 * 3) / 3 = 4, then
  // (9 + 2 * 4) / 3 = 17 / 3. EMA(C, 3) uses 2 / (3 + 1) = 0.5. A NaN bar spoils the MA windows
  // that hold it, while EMA and DMA carry on from their last value. They differ on a leading NaN:
  // EMA starts at the first number, DMA stays NaN. SUM with window 0 is a running total that steps
  // over NaN.
  CheckRows({
      {"A : REF(C, 1);", {1, 2, 3}, {}, {NaN, 1, 2}},
      {"A : REF(C, -1);", {1, 2, 3}, {}, {2, 3, NaN}},
      {"A : REF(C, 0);", {1, 2, 3}, {}, {1, 2, 3}},
      {"A : MA(C, 3);", {1, 2, 3, 4}, {}, {NaN, NaN, 2, 3}},
      {"A : MA(C, 3);", {1, NaN, 3, 4, 5, 6}, {}, {NaN, NaN, NaN, NaN, 4, 5}},
      {"A : MA(C, 2.5);", {1, 2, 3}, {}, {NaN, 1.5, 2.5}},  // halves go to even: window 2
      {"A : MA(C, 3.5);", {1, 2, 3, 4, 5}, {}, {NaN, NaN, NaN, 2.5, 3.5}},
      {"A : MA(C, 0);", {1, 2}, {}, {NaN, NaN}},
      {"A : EMA(C, 3);", {1, 2, 3}, {}, {1, 1.5, 2.25}},
      {"A : EMA(C, 3);", {NaN, 2, 4}, {}, {NaN, 2, 3}},
      {"A : EMA(C, 3);", {2, NaN, 4}, {}, {2, NaN, 3}},
      {"A : SMA(C, 3, 1);", {3, 6, 9}, {}, {3, 4, 17.0 / 3}},
      {"A : SMA(C, 0, 1);", {3, 6}, {}, {NaN, NaN}},
      {"A : WMA(C, 3);", {1, 2, 3, 4}, {}, {NaN, NaN, 14.0 / 6, 20.0 / 6}},
      {"A : DMA(C, 0.5);", {2, 4, NaN, 8}, {}, {2, 3, NaN, 5.5}},
      {"A : DMA(C, 0.5);", {NaN, 4, 6}, {}, {NaN, NaN, NaN}},
      {"A : SUM(C, 0);", {1, NaN, 3}, {}, {1, NaN, 4}},
      {"A : SUM(C, -1);", {1, 2}, {}, {NaN, NaN}},
      {"A : SUM(C, 2);", {1, 2, 3}, {}, {NaN, 3, 5}},
      {"A : STD(C, 3);", {1, 2, 3}, {}, {NaN, NaN, 1}},
      {"A : STDP(C, 3);", {1, 2, 3}, {}, {NaN, NaN, std::sqrt(2.0 / 3)}},
      {"A : STD(C, 1) + STDP(C, 1);", {1, 2, 3}, {}, {NaN, NaN, NaN}},
      {"A : STD(C, 2);", {5, 5, 5}, {}, {NaN, 0, 0}},
  });
}

TEST(BuiltinsTest, ExtremesCountsAndSignals) {
  // HHV, LLV and COUNT work on short windows at the start, but EVERY needs a full one: its first
  // bar is 0 although the condition holds. Over window 0, EVERY is 1 and EXIST is 0. FILTER(1, 2)
  // mutes the two bars after a signal, leaving bars 0, 3 and 6. Where one side of MAX or MIN is
  // NaN the other wins, and CROSS against an unfilled average is 0, not NaN.
  CheckRows({
      {"A : HHV(C, 2);", {3, 1, 4, 1, 5}, {}, {3, 3, 4, 4, 5}},
      {"A : LLV(C, 2);", {3, 1, 4, 1, 5}, {}, {3, 1, 1, 1, 1}},
      {"A : HHV(C, 2);", {3, NaN, 1}, {}, {3, 3, 1}},
      {"A : LLV(C, 3);", {NaN, NaN, 2}, {}, {NaN, NaN, 2}},
      {"A : HHV(C, 0);", {3, 1}, {}, {NaN, NaN}},
      {"A : ABS(C);", {-1, NaN}, {}, {1, NaN}},
      {"A : MAX(C, O);", {1, NaN, 3}, {2, 5, NaN}, {2, 5, 3}},
      {"A : MIN(C, O);", {1, NaN, 3}, {2, 5, NaN}, {1, 5, 3}},
      {"A : MAX(C);", {1, 2}, {}, {1, 2}},
      {"A : CROSS(C, O);", {1, 3, 3, 1}, {2, 2, 2, 2}, {0, 1, 0, 0}},
      {"A : CROSSUP(C, O);", {1, 3, 3, 1}, {2, 2, 2, 2}, {0, 1, 0, 0}},
      {"A : CROSSDN(C, O);", {1, 3, 3, 1}, {2, 2, 2, 2}, {0, 0, 0, 1}},
      {"A : CROSS(C, MA(C, 5));", {1, 2, 3}, {}, {0, 0, 0}},
      {"A : BARSLAST(C > O);", {1, 1, 2, 2, 1}, {}, {NaN, NaN, 0, 1, 2}},
      {"A : COUNT(C > O, 2);", {1, 1, 2, 2, 1}, {}, {0, 0, 1, 1, 0}},
      {"A : COUNT(C > O, 0);", {1, 2}, {}, {0, 0}},
      {"A : EVERY(C > 0, 2);", {1, 2, 0, 3}, {}, {0, 1, 0, 0}},
      {"A : EVERY(C > O, 0);", {1, 0}, {}, {1, 1}},
      {"A : EXIST(C > 2, 2);", {1, 3, 1, 1}, {}, {0, 1, 1, 0}},
      {"A : EXIST(C > 0, 0);", {1, 2}, {}, {0, 0}},
      {"A : FILTER(1, 2);", {1, 1, 1, 1, 1, 1, 1}, {}, {1, 0, 0, 1, 0, 0, 1}},
      {"A : RSI(C, 14);", {1, 2, 3}, {}, {50, 100, 100}},  // the first bar has not moved yet
      {"A : RSI(C, 1);", {3, 2, 4}, {}, {50, 0, 100}},
      {"A : RSI(C, 5);", {3}, {}, {NaN}},
  });
}

// A flat window has one answer per indicator (the script functions' and the
// chart's too), also where its sums are a few units in the last place off.
TEST(BuiltinsTest, FlatWindowsGiveOneAnswerPerIndicator) {
  // The last two levels have no exact binary form, so their window sums can carry rounding; 3.0 is
  // the exact case.
  for (const double level : {3.0, 1537.53, 1234567.89}) {
    SCOPED_TRACE(level);
    FormulaInput input = MakeInput(Series(40, level), Series(40, level));
    // MakeInput sets highs and lows apart from the closes, which would give KDJ a range to work
    // with; all three must coincide for a flat window.
    input.high = input.low = input.close;
    struct Row {
      const char* formula;
      double flat;
    };
    for (const Row& row :
         {Row{"A : CCI(C, 14);", 0}, Row{"A : KDJ(9, 3, 3);", 50}, Row{"A : RSI(C, 6);", 50}}) {
      SCOPED_TRACE(row.formula);
      const FormulaOutput output = RunFormula(row.formula, input);
      const auto line = output.lines.find("A");
      // Stops here when the line is missing, since the next check dereferences the iterator.
      ASSERT_NE(line, output.lines.end());
      // Compared exactly: a quotient of two rounding leftovers could be almost any number, so only
      // a deliberate flat answer passes. The last of 40 bars lies beyond the longest window, 14.
      EXPECT_EQ(line->second.back(), row.flat);
    }
  }
}

// ATR ignores its first argument, hence the zero difference between C and O. CCI at bar 1 has
// typical prices 1 and 5/3: mean 4/3, mean deviation 1/3, so (1/3) / (0.015 * 1/3) = 200/3. KDJ(2,
// 2, 1) at bar 1 places close 2 in the range 0 to 3, which is 66.67, and averages it with the
// previous 50 to 175/3.
TEST(BuiltinsTest, PriceIndicators) {
  // closes 1, 2, 3 open at 1, 1, 2: highs 2, 3, 4 and lows 0, 0, 1.
  CheckRows({
      {"A : ATR(C, 2);", {1, 2, 3}, {}, {NaN, 2.5, 3}},
      {"A : ATR(C, 2) - ATR(O, 2);", {1, 2, 3}, {}, {NaN, 0, 0}},
      {"A : CCI(C, 2);", {1, 2, 3}, {}, {NaN, 200.0 / 3, 200.0 / 3}},
      {"A : CCI(C, 0);", {1, 2, 3}, {}, {NaN, NaN, NaN}},
      {"A : OBV();", {1, 2, 2, 1}, {}, {0, 100, 100, 0}},
      {"A : KDJ(9, 3, 0);", {1, 2, 3}, {}, {NaN, NaN, NaN}},
      {"A : KDJ(2, 2, 1);", {1, 2, 3}, {}, {50, 175.0 / 3, 200.0 / 3}},
  });
}

TEST(BuiltinsTest, MathAndConstants) {
  // ROUND sends halves away from zero, unlike window parameters, whose halves go to even. CONST
  // spreads the first value that is not NaN over all bars, and a text used as a number reads as
  // NaN.
  CheckRows({
      {"A : SQRT(C);", {4, -1, NaN}, {}, {2, NaN, NaN}},
      {"A : LOG(C);", {1, 0, -1}, {}, {0, NaN, NaN}},
      {"A : EXP(C);", {0, NaN}, {}, {1, NaN}},
      {"A : FLOOR(C) * 10 + CEILING(C);", {-1.5, 2.5}, {}, {-21, 23}},
      {"A : ROUND(-2.5);", {1}, {}, {-3}},
      {"A : ROUND(2.5);", {1}, {}, {3}},
      {"A : ROUND(C, 2);", {1.2345, NaN}, {}, {1.23, NaN}},
      {"A : ROUND(C, -1);", {15, 14}, {}, {20, 10}},
      {"A : FINANCE(1);", {1, 2}, {}, {NaN, NaN}},
      {"A : CONST(C);", {NaN, 2, 3}, {}, {2, 2, 2}},
      {"A : CONST(C * 0 / 0);", {1, 2}, {}, {NaN, NaN}},
      {"A : STRCAT('a', 'b') + CON2STR(C, 2);", {1, 2}, {}, {NaN, NaN}},
      {"A : IFF(C, 1, 2);", {1, 0, NaN}, {}, {1, 2, NaN}},
  });
}

TEST(BuiltinsTest, TooFewArgumentsGiveNaN) {
  // A missing required argument is no compile error; the call gives NaN on each bar. MAX(C) above
  // shows that a second argument is not required everywhere.
  CheckRows({
      {"A : REF(C);", {1, 2}, {}, {NaN, NaN}},
      {"A : SMA(C, 3);", {1, 2}, {}, {NaN, NaN}},
      {"A : IF(C, 1);", {1, 2}, {}, {NaN, NaN}},
      {"A : ROUND();", {1, 2}, {}, {NaN, NaN}},
      {"A : SQRT();", {1, 2}, {}, {NaN, NaN}},
  });
}

TEST(BuiltinsTest, HugeParametersAreClampedNotOverflowed) {
  // Converting a double beyond the integer range is undefined in C++, so the limit has to be
  // applied before the conversion. The EMA row pins that limit at 1e9: its weight is 2 / (1e9 +
  // 1), and bar 1 moves from 1 towards 2 by just that. Clamped windows then behave like other
  // oversized ones: NaN for MA and SUM, all bars so far for HHV and COUNT. A huge negative FILTER
  // gap mutes nothing.
  CheckRows({
      {"A : MA(C, 1e300);", {1, 2, 3}, {}, {NaN, NaN, NaN}},
      {"A : MA(C, -1e300);", {1, 2, 3}, {}, {NaN, NaN, NaN}},
      {"A : REF(C, 1e300) + REF(C, -1e300);", {1, 2, 3}, {}, {NaN, NaN, NaN}},
      {"A : SUM(C, 1e300);", {1, 2, 3}, {}, {NaN, NaN, NaN}},
      {"A : HHV(C, 1e300);", {3, 1, 4}, {}, {3, 3, 4}},
      {"A : COUNT(C, 1e20);", {1, 1, 1}, {}, {1, 2, 3}},
      {"A : FILTER(1, -1e300);", {1, 1, 1}, {}, {1, 1, 1}},
      {"A : EMA(C, 1e300);", {1, 2}, {}, {1, 1 + 2.0 / (1e9 + 1)}},
      {"A : STD(C, 0 / 0);", {1, 2}, {}, {NaN, NaN}},
      {"A : KDJ(1e300, 1e300, 1e300);", {1, 2}, {}, {50, 50.0 * (1 - 1e-9) + (200.0 / 3) * 1e-9}},
  });
}

TEST(BuiltinsTest, StickLine) {
  // Closes 1, 2, 1, 3 with opens 1, 1, 2, 1: bars 1 and 3 are up bars.
  FormulaInput input = MakeInput({1, 2, 1, 3});
  FormulaOutput output = RunFormula("A : STICKLINE(C > O, O, C, 3, 0);", input);
  // A drawing call has no numeric value, yet the statement still yields a line, NaN throughout.
  ExpectSeriesNear(output.lines.at("A"), {NaN, NaN, NaN, NaN});
  // Asserted, not expected, because the loop below indexes the items.
  ASSERT_EQ(output.draw_items.size(), 2u);
  const int bars[] = {1, 3};
  for (int k = 0; k < 2; ++k) {
    const FormulaDrawItem& item = output.draw_items[k];
    EXPECT_EQ(item.kind, DrawItemKind::StickLine);
    EXPECT_EQ(item.bar, bars[k]);
    EXPECT_EQ(item.value1, input.open[bars[k]]);
    EXPECT_EQ(item.value2, input.close[bars[k]]);
    EXPECT_EQ(item.width, 3.0f);
    EXPECT_EQ(item.color, 0xFFFF0000u);
    EXPECT_TRUE(item.text.empty());
  }
  // Each statement adds four sticks in statement order, so front() belongs to the huge width and
  // back() to 2.5.
  output = RunFormula("STICKLINE(1, O, C, 1e300, 0); STICKLINE(1, O, C, 2.5, 0);", input);
  EXPECT_EQ(output.draw_items.front().width, FLT_MAX);  // clamped, not undefined
  EXPECT_EQ(output.draw_items.back().width, 2.5f);      // unrounded
}

TEST(BuiltinsTest, TextsAndMarks) {
  FormulaInput input = MakeInput({1, 2, 1, 3});
  FormulaOutput output = RunFormula(
      "DRAWTEXT(C > O, H, STRCAT('H=', CON2STR(H, 2)));"
      "DRAWTEXT(C > O, H, H);"
      "DRAWTEXT_FIX(0.1, 0.9, 1.5, 'note');"
      "DRAWNUMBER(ISLASTBAR, C, O);"
      "DRAWICON(ISLASTBAR, C, 2.5);"
      "DRAWICON(ISLASTBAR, C, 1e300);",
      input);
  // Two up bars for each DRAWTEXT, one item per bar for DRAWTEXT_FIX, and one for each call
  // limited to the last bar. The indexes below follow from this: 0-1, 2-3, 4-7, then 8, 9 and 10.
  ASSERT_EQ(output.draw_items.size(), 2u + 2u + 4u + 3u);
  EXPECT_EQ(output.draw_items[0].text, "H=3.00");
  EXPECT_EQ(output.draw_items[0].kind, DrawItemKind::Text);
  EXPECT_EQ(output.draw_items[0].color, 0xFFFFFFFFu);
  EXPECT_EQ(output.draw_items[0].value1, 3);
  EXPECT_EQ(output.draw_items[1].text, "H=4.00");
  EXPECT_EQ(output.draw_items[1].bar, 3);
  // H is a number, not a text: the item is still added, with nothing to show.
  EXPECT_EQ(output.draw_items[2].text, "");
  const FormulaDrawItem& fixed = output.draw_items[4];
  EXPECT_TRUE(fixed.fixed);
  EXPECT_EQ(fixed.x, 0.1);
  EXPECT_EQ(fixed.y, 0.9);
  // 1.5 rounds to 2, and the icon 2.5 below also becomes 2: halves go to even.
  EXPECT_EQ(fixed.align, 2);
  EXPECT_EQ(fixed.text, "note");
  EXPECT_EQ(fixed.bar, 0);
  const FormulaDrawItem& number = output.draw_items[8];
  EXPECT_EQ(number.kind, DrawItemKind::NumberLabel);
  EXPECT_EQ(number.value1, 3);
  EXPECT_EQ(number.value2, 1);
  EXPECT_EQ(output.draw_items[9].kind, DrawItemKind::Icon);
  EXPECT_EQ(output.draw_items[9].icon, 2);
  EXPECT_EQ(output.draw_items[10].icon, INT_MAX);
}

TEST(BuiltinsTest, NumberTexts) {
  struct TextRow {
    const char* formula;
    std::string expected;
  };
  char huge[512];
  // The expected digits come from the same formatting, as 1e300 has no exact binary form. The full
  // text has 314 characters, so the buffer holds it. The rows expect 63 of them, a minus sign
  // included, which leaves 62 digits for the negative value.
  std::snprintf(huge, sizeof(huge), "%.12f", 1e300);
  const TextRow rows[] = {
      {"DRAWTEXT(1, C, CON2STR(2.3456, 20));", "2.345600000000"},  // digits clamped to 12
      {"DRAWTEXT(1, C, CON2STR(2.3456, -3));", "2"},
      {"DRAWTEXT(1, C, CON2STR(2.3456, 2.5));", "2.35"},  // 2.5 digits rounds to 2
      {"DRAWTEXT(1, C, CON2STR(2.3456, 0 / 0));", "2"},
      {"DRAWTEXT(1, C, CON2STR(0 / 0, 2));", ""},
      {"DRAWTEXT(1, C, CON2STR(-1e300, 12));", std::string("-") + std::string(huge).substr(0, 62)},
      {"DRAWTEXT(1, C, CON2STR(1e300, 12));", std::string(huge).substr(0, 63)},
      {"DRAWTEXT(1, C, CON2STR(C));", ""},
      {"DRAWTEXT(1, C, 42);", ""},
  };
  for (const TextRow& row : rows) {
    SCOPED_TRACE(row.formula);
    FormulaInput input = MakeInput({1});
    FormulaOutput output = RunFormula(row.formula, input);
    // Holds for the rows with empty text too: NaN, a missing digits argument or a plain number
    // blanks the text but does not drop the item.
    ASSERT_EQ(output.draw_items.size(), 1u);
    EXPECT_EQ(output.draw_items[0].text, row.expected);
  }
}

TEST(BuiltinsTest, DrawingInsideATextRunsForEveryBar) {
  // The argument draws, so it is evaluated again for each text as before.
  FormulaInput input = MakeInput({1, 2, 3});
  FormulaOutput output = RunFormula("DRAWTEXT(1, C, CON2STR(STICKLINE(1, O, C, 1, 0), 2));", input);
  // Three texts, each preceded by the three sticks its argument draws: 3 * (3 + 1) = 12, with
  // texts at 3, 7 and 11. Evaluating the argument once for all bars would leave only 6 items.
  ASSERT_EQ(output.draw_items.size(), 12u);
  EXPECT_EQ(output.draw_items[3].kind, DrawItemKind::Text);
  EXPECT_EQ(output.draw_items[11].kind, DrawItemKind::Text);
}

TEST(BuiltinsTest, CachedTextsMatchTheirBars) {
  FormulaInput input = MakeInput({1.5, 2.25, 3.125});
  FormulaOutput output = RunFormula("DRAWTEXT(1, C, STRCAT(CON2STR(C, 3), CON2STR(O, 1)));", input);
  ASSERT_EQ(output.draw_items.size(), 3u);
  EXPECT_EQ(output.draw_items[0].text, "1.5001.5");
  EXPECT_EQ(output.draw_items[1].text, "2.2501.5");
  // The open is 2.25, an exact tie in binary, and prints as 2.2 because the tie goes to the even
  // digit.
  EXPECT_EQ(output.draw_items[2].text, "3.1252.2");
}

}  // namespace
}  // namespace formula_engine

namespace formula_engine {
namespace {

// The plain per-window figure the sliding windows must equal: NaN inside gives
// NaN, infinities give what the arithmetic of that one window gives.
double PlainWindow(const Series& x, std::size_t end, std::size_t window, const std::string& fn) {
  // Also keeps the unsigned index end + 1 - window from wrapping below zero.
  if (end + 1 < window) return NaN;
  double sum = 0, weighted = 0;
  for (std::size_t k = 0; k < window; ++k) {
    const double v = x[end + 1 - window + k];
    if (std::isnan(v)) return NaN;
    sum += v;
    // The oldest bar weighs 1 and the newest weighs window, so the divisor for window 3 is 3 * 4 /
    // 2 = 6.
    weighted += static_cast<double>(k + 1) * v;
  }
  if (fn == "SUM") return sum;
  if (fn == "WMA") return weighted / (window * (window + 1) / 2.0);
  const double mean = sum / window;
  double squares = 0;
  for (std::size_t k = 0; k < window; ++k) {
    // With an infinity in the window the mean is infinite or NaN, and infinity minus infinity is
    // NaN, so the deviation comes out NaN.
    const double d = x[end + 1 - window + k] - mean;
    squares += d * d;
  }
  // Reached for names other than SUM and WMA: the sample deviation, which needs a window above 1.
  return std::sqrt(squares / (window - 1));
}

// A running sum that once took in an infinity cannot get rid of it by subtraction, since that
// gives NaN. The bars after it has left are the point: in the first input bars 2 to 4 are infinite
// for SUM, and bar 5 must be 4 + 5 + 6 = 15 again.
TEST(BuiltinsTest, WindowsAfterAnInfinityEqualThePlainComputation) {
  const double inf = INFINITY;
  const std::vector<std::pair<const char*, Series>> inputs = {
      {"+inf enters and leaves", {1, 2, inf, 4, 5, 6, 7, 8, 9}},
      {"-inf enters and leaves", {1, 2, -inf, 4, 5, 6, 7, 8, 9}},
      {"both infinities", {1, inf, -inf, 4, 5, 6, 7, 8, 9}},
      {"NaN then +inf", {NaN, 2, 3, inf, 5, 6, 7, 8, 9}},
      {"+inf at the first bar", {inf, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const char* fn : {"SUM", "WMA", "STD"}) {
    for (const auto& [name, closes] : inputs) {
      SCOPED_TRACE(std::string(fn) + ", " + name);
      const Series actual = LineA(std::string("A : ") + fn + "(C, 3);", closes);
      ASSERT_EQ(actual.size(), closes.size());
      for (std::size_t bar = 0; bar < closes.size(); ++bar) {
        const double expected = PlainWindow(closes, bar, 3, fn);
        // Three kinds of comparison are needed: NaN equals nothing, and the difference of two
        // equal infinities is NaN, which a tolerance check would reject. Equality also checks the
        // sign of the infinity.
        if (std::isnan(expected)) {
          EXPECT_TRUE(std::isnan(actual[bar])) << "bar " << bar << " is " << actual[bar];
        } else if (std::isinf(expected)) {
          EXPECT_EQ(actual[bar], expected) << "bar " << bar;
        } else {
          EXPECT_NEAR(actual[bar], expected, 1e-9) << "bar " << bar;
        }
      }
    }
  }
}

}  // namespace
}  // namespace formula_engine
