#include "formula/evaluator.h"

#include <gtest/gtest.h>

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
  ExpectSeriesNear(input.variables["Z"], {1, 2});
  EXPECT_EQ(output.styles.at("Y").color, 0xFFFF0000u);
  EXPECT_TRUE(output.styles.at("Y").has_color);
  const uint32_t expected[] = {0xFFFFFFFF, 0xFFFFFF00, 0xFFFF00FF, 0xFF00FFFF, 0xFF00FF00,
                               0xFFFFA500, 0xFF66B3FF, 0xFFFFFFFF, 0xFFFFFF00};
  for (int k = 0; k < 9; ++k) {
    std::string name = "A" + std::to_string(k + 1);
    SCOPED_TRACE(name);
    EXPECT_EQ(output.styles.at(name).color, expected[k]);
    EXPECT_FALSE(output.styles.at(name).has_color);
  }
  EXPECT_EQ(output.styles.at("B").color, 0xFF0000FFu);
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
  ExpectSeriesNear(output.lines.at("A"), {1, 1, 1});
  EXPECT_EQ(output.draw_items.size(), 3u);
}

TEST(EvaluatorTest, CallerVariablesOfWrongLengthReadAsNaN) {
  FormulaInput input = MakeInput({1, 2, 3});
  input.variables["Q"] = {1, 2};
  IdentExpr q("Q", SourcePos{});
  ExpectSeriesNear(EvalExpr(&q, input, nullptr), {NaN, NaN, NaN});
  input.variables["Q"] = {1, 2, 3};
  ExpectSeriesNear(EvalExpr(&q, input, nullptr), {1, 2, 3});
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
  ExpectSeriesNear(LookupSeries("AMOUNT", input), {NaN, NaN, NaN});
  CallExpr call("F", {}, SourcePos{});
  ExpectSeriesNear(EvalArgument(call, 0, input, nullptr), {NaN, NaN, NaN});
}

TEST(EvaluatorTest, EmptyInput) {
  FormulaInput input = MakeInput({});
  FormulaOutput output =
      RunFormula("A : MA(C, 5) + STD(C, 3); STICKLINE(1, O, C, 1, 0); B : ROUND(C, 2);", input);
  EXPECT_TRUE(output.lines.at("A").empty());
  EXPECT_TRUE(output.draw_items.empty());
}

}  // namespace
}  // namespace formula_engine
