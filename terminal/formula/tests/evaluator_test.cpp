/*
 * Checks how compiled formulas are evaluated: operator results, line styles and palette,
 * variables, and drawings inside expressions. Most tests go from formula text through RunFormula
 * or LineA, while a few call EvalExpr, LookupSeries or EvalArgument directly on hand-built nodes.
 * Evaluation also writes named results back into the input's variables, so an input carries state
 * from one run to the next. The last two tests use longer series, one against a long double
 * reference and one comparing a reused output with a fresh one byte by byte.
 */
#include "formula/evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <tuple>

#include "formula/formula_program.h"
#include "formula_test_util.h"

namespace formula_engine {
namespace {

using testing::ExpectSeriesNear;
using testing::LineA;
using testing::MakeInput;
using testing::NaN;
using testing::RunFormula;

TEST(EvaluatorTest, Operators) {
  struct Row {
    const char* formula;
    Series closes;
    Series opens;
    Series expected;
  };
  // Comparisons with NaN give 0, even <>, where C++ would say true; arithmetic passes NaN on, and
  // NOT NaN is 1. Hence IF(C > O, 1, 0) picks 0 on a NaN close, while IF(C, 1, 0) sees the NaN
  // itself and returns it. The remainder takes the sign of the dividend. A series used as a window
  // counts with its first value: N is 2, 4, 6 and MA uses 2.
  const Row rows[] = {
      {"A : C > O;", {1, 2, NaN}, {2, 1, 1}, {0, 1, 0}},
      {"A : C = O;", {1, NaN}, {1, NaN}, {1, 0}},
      {"A : C <> O;", {1, 2, NaN}, {1, 1, 1}, {0, 1, 0}},
      {"A : C <= O AND C >= O;", {1, 2}, {1, 1}, {1, 0}},
      {"A : C < 0 OR O;", {1, 1, 1}, {0, NaN, 2}, {0, 0, 1}},
      {"A : 1/0;", {1, 2}, {}, {NaN, NaN}},
      {"A : 5 % 0;", {1, 2}, {}, {NaN, NaN}},
      {"A : -7 % 3;", {1}, {}, {-1}},
      {"A : 7 MOD -3;", {1}, {}, {1}},
      {"A : C + O * 2 - 1;", {1, NaN}, {2, 2}, {4, NaN}},
      {"A : -C;", {1, NaN}, {1, 1}, {-1, NaN}},
      {"A : NOT C;", {0, 2, NaN}, {1, 1, 1}, {1, 0, 1}},
      {"A : 'abc';", {1, 2}, {}, {NaN, NaN}},
      {"A : FOO(CLOSE);", {1, 2}, {}, {NaN, NaN}},
      {"A : MA(CLOSE);", {1, 2}, {}, {NaN, NaN}},
      {"N := C; A : MA(C, N);", {2, 4, 6}, {}, {NaN, 3, 5}},
      {"A : IF(C > O, 1, 0);", {1, 2, NaN}, {2, 1, 1}, {0, 1, 0}},
      {"A : IF(C, 1, 0);", {1, 0, NaN}, {}, {1, 0, NaN}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.formula);
    ExpectSeriesNear(LineA(row.formula, row.closes, row.opens), row.expected);
  }
}

TEST(EvaluatorTest, DrawingAndPalette) {
  FormulaInput input = MakeInput({1, 2});
  FormulaOutput output = RunFormula(
      "X := C; Y := C, COLORRED; Z : C, NODRAW; A1 : C; A2 : C; A3 : C; A4 : C; A5 : C; A6 : C; A7 : C;"
      "A8 : C; B : C, COLORBLUE; A9 : C;",
      input);
  EXPECT_EQ(output.lines.count("X"), 0u);
  EXPECT_EQ(output.lines.count("Z"), 0u);
  EXPECT_EQ(output.styles.count("Z"), 0u);
  // NODRAW keeps Z out of the lines and styles, but its values are still stored under its name.
  ExpectSeriesNear(input.variables["Z"], {1, 2});
  EXPECT_EQ(output.styles.at("Y").color, 0xFFFF0000u);
  EXPECT_TRUE(output.styles.at("Y").has_color);
  // Seven colours, then the palette starts over: A8 gets the first again. A9 gets the second
  // although B stands between them, so a line with its own colour uses up no palette entry.
  const uint32_t expected[] = {0xFFFFFFFF, 0xFFFFFF00, 0xFFFF00FF, 0xFF00FFFF, 0xFF00FF00,
                               0xFFFFA500, 0xFF66B3FF, 0xFFFFFFFF, 0xFFFFFF00};
  for (int k = 0; k < 9; ++k) {
    std::string name = "A" + std::to_string(k + 1);
    SCOPED_TRACE(name);
    EXPECT_EQ(output.styles.at(name).color, expected[k]);
    EXPECT_FALSE(output.styles.at(name).has_color);
  }
  EXPECT_EQ(output.styles.at("B").color, 0xFF0000FFu);
  // A1 to A9, B, and Y: a := statement is drawn once it carries a colour, unlike X.
  EXPECT_EQ(output.lines.size(), 11u);
}

TEST(EvaluatorTest, NameDrawnTwiceKeepsTheLaterLine) {
  FormulaInput input = MakeInput({1, 2});
  FormulaOutput output = RunFormula("A : C; A : C * 2;", input);
  ExpectSeriesNear(output.lines.at("A"), {2, 4});
  EXPECT_EQ(output.styles.at("A").color, 0xFFFFFF00u);  // second palette colour
}

TEST(EvaluatorTest, BothBranchesOfIfRunTheirDrawings) {
  FormulaInput input = MakeInput({1, 2, 3}, {0, 0, 0});
  FormulaOutput output = RunFormula("A : IF(C > O, 1, STICKLINE(1, O, C, 1, 0));", input);
  // The condition holds on all three bars, so no value comes from the second branch, yet its three
  // sticks are drawn: both branches are evaluated whole before IF picks per bar.
  ExpectSeriesNear(output.lines.at("A"), {1, 1, 1});
  EXPECT_EQ(output.draw_items.size(), 3u);
}

TEST(EvaluatorTest, CallerVariablesOfWrongLengthReadAsNaN) {
  FormulaInput input = MakeInput({1, 2, 3});
  // Two values for three bars: the series is not padded or cut but read as NaN throughout.
  input.variables["Q"] = {1, 2};
  IdentExpr q("Q", SourcePos{});
  ExpectSeriesNear(EvalExpr(&q, input, nullptr), {NaN, NaN, NaN});
  input.variables["Q"] = {1, 2, 3};
  ExpectSeriesNear(EvalExpr(&q, input, nullptr), {1, 2, 3});
  // A null expression gives NaN for the input's length, and a null output is accepted when nothing
  // is drawn.
  ExpectSeriesNear(EvalExpr(nullptr, input, nullptr), {NaN, NaN, NaN});
  // Statements predefine their names as NaN before the first one runs.
  FormulaOutput output = RunFormula("A : 1; B : A;", input);
  ExpectSeriesNear(output.lines.at("B"), {1, 1, 1});
}

TEST(EvaluatorTest, LookupAndArguments) {
  FormulaInput input = MakeInput({1, 2, 3});
  ExpectSeriesNear(LookupSeries("CLOSE", input), {1, 2, 3});
  ExpectSeriesNear(LookupSeries("NOPE", input), {NaN, NaN, NaN});
  input.amount = {1};
  // The length rule covers built-in series as well: one amount for three bars reads as NaN.
  ExpectSeriesNear(LookupSeries("AMOUNT", input), {NaN, NaN, NaN});
  CallExpr call("F", {}, SourcePos{});
  // Index 0 lies past the empty argument list and gives a NaN series instead of an out-of-range
  // read.
  ExpectSeriesNear(EvalArgument(call, 0, input, nullptr), {NaN, NaN, NaN});
}

TEST(EvaluatorTest, EmptyInput) {
  FormulaInput input = MakeInput({});
  FormulaOutput output =
      RunFormula("A : MA(C, 5) + STD(C, 3); STICKLINE(1, O, C, 1, 0); B : ROUND(C, 2);", input);
  // The line must exist, since at() throws for a missing name, but it holds no values.
  EXPECT_TRUE(output.lines.at("A").empty());
  EXPECT_TRUE(output.draw_items.empty());
}

}  // namespace
}  // namespace formula_engine

namespace formula_engine {
namespace {

// Two passes in long double over each full window: the deviation as a
// textbook gives it.
Series ReferenceStd(const Series& x, std::size_t window, bool sample) {
  Series out(x.size(), testing::NaN);
  // The end is exclusive, so the result belongs to bar end - 1. A window longer than the series
  // never enters the loop and leaves NaN everywhere.
  for (std::size_t end = window; end <= x.size(); ++end) {
    long double sum = 0;
    bool nan = false;
    for (std::size_t k = end - window; k < end; ++k) {
      nan = nan || x[k] != x[k];
      sum += x[k];
    }
    if (nan) continue;
    const long double mean = sum / window;
    long double squares = 0;
    for (std::size_t k = end - window; k < end; ++k) squares += (x[k] - mean) * (x[k] - mean);
    out[end - 1] = static_cast<double>(std::sqrt(squares / (sample ? window - 1 : window)));
  }
  return out;
}

TEST(EvaluatorTest, SlidingDeviationsMatchTwoPassesOverLongRuns) {
  struct Row {
    const char* name;
    double offset;
    double step;  // size of the walk's moves; 0 for a constant run
    bool with_nan;
  };
  const Row rows[] = {
      {"prices", 100, 0.5, false},   {"large offset", 1e9, 0.25, false}, {"constant", 3529, 0, false},
      {"NaN inside", 1500, 1, true}, {"near zero", 0, 1e-6, false},      {"thousands", 4000, 8, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A walk long enough for many exact re-sums, with constant stretches
    // between moves and, where asked, NaN bars.
    Series closes(3000);
    std::uint64_t state = 12345;
    double walk = 0;
    for (std::size_t k = 0; k < closes.size(); ++k) {
      // A fixed seed and unsigned arithmetic, which wraps by definition, give the same walk on
      // each run.
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      // The remainder 0 to 2000 maps to moves from -1.0 to 1.0.
      const double move = static_cast<double>((state >> 33) % 2001) / 1000.0 - 1.0;
      // In the still stretches, such as bars 200 to 299, a window of 20 comes to hold equal
      // values, where the deviation is 0 and leftovers of a sliding sum would show.
      if ((k / 100) % 3 != 2) walk += row.step * move;  // every third hundred bars stands still
      closes[k] = row.offset + walk;
      // Hits bars 700, 1401, 2102 and 2803. Only the close is replaced; the walk goes on
      // underneath.
      if (row.with_nan && k % 701 == 700) closes[k] = testing::NaN;
    }
    for (const auto& [formula, window, sample] :
         {std::tuple{"A : STD(C, 20);", 20u, true}, std::tuple{"A : STDP(C, 20);", 20u, false},
          std::tuple{"A : STD(C, 250);", 250u, true}}) {
      SCOPED_TRACE(formula);
      const Series got = LineA(formula, closes);
      const Series want = ReferenceStd(closes, window, sample);
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t k = 0; k < got.size(); ++k) {
        if (want[k] != want[k]) {
          EXPECT_TRUE(got[k] != got[k]) << "bar " << k;
          continue;
        }
        // Prices carry about 16 digits: what is left of the deviation below
        // that is rounding, the same for any sliding sum.
        const double tolerance = 1e-9 * want[k] + 1e-7 * std::fabs(closes[k]) * 1e-7;
        // The second term matters where the deviation is 0: for the constant 3529 it allows about
        // 3.5e-11, and around 1e9 about 1e-5.
        EXPECT_NEAR(got[k], want[k], tolerance) << "bar " << k;
      }
    }
  }
}

TEST(EvaluatorTest, AnOutputUsedAgainHoldsThisRunsLinesBitForBit) {
  Series closes(500);
  for (std::size_t k = 0; k < closes.size(); ++k) closes[k] = 3000 + std::sin(0.1 * k) * 40 + (k % 7);
  closes[123] = testing::NaN;
  const char* text = "A : STD(C, 20); B : MA(C, 5) - HHV(C, 9); X := C;";
  FormulaInput fresh_input = MakeInput(closes);
  const FormulaOutput fresh = RunFormula(text, fresh_input);

  // The same output first holds another program's lines over a longer series.
  Series longer(closes);
  // 800 bars against 500, so values left over from the longer run would show in the size or the
  // bytes.
  longer.resize(800, 1.0);
  FormulaInput other_input = MakeInput(longer);
  FormulaProgram other;
  ASSERT_TRUE(CompileFormula(&other, "A : C * 2; Z : C;"));
  FormulaOutput reused;
  EvaluateFormula(&other, other_input, reused);
  // Without Z in the output now, its absence after the next run would prove nothing.
  ASSERT_EQ(reused.lines.count("Z"), 1u);

  FormulaProgram program;
  ASSERT_TRUE(CompileFormula(&program, text));
  // The first round follows another program with longer lines, the second follows the same program
  // at the same length.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // Built anew in each round because evaluation stores variables in the input.
    FormulaInput input = MakeInput(closes);
    EvaluateFormula(&program, input, reused);
    EXPECT_EQ(reused.lines.count("Z"), 0u) << "a line of the run before stayed";
    EXPECT_EQ(reused.styles.count("Z"), 0u);
    ASSERT_EQ(reused.lines.size(), fresh.lines.size());
    for (const auto& [name, values] : fresh.lines) {
      SCOPED_TRACE(name);
      const Series& again = reused.lines.at(name);
      ASSERT_EQ(again.size(), values.size());
      // Bytes, not values: the NaN bars would fail an equality check, and 0 and -0 would pass one.
      // The sizes are asserted first because memcmp reads that many bytes from both.
      EXPECT_EQ(std::memcmp(again.data(), values.data(), values.size() * sizeof(double)), 0);
    }
  }
}

}  // namespace
}  // namespace formula_engine
