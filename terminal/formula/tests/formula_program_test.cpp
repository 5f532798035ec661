/*
 * Drives a formula program through the calls a host makes: create, name, compile, evaluate and
 * destroy, inspecting the error text and the output along the way. Compiling fills the program's
 * statements, error and compiled flag; evaluating uses them with an input and refills the caller's
 * output. The other tests cover what surrounds that path: the byte-order mark, moving an output,
 * turning chart bars into input series, and mapping period indexes to codes.
 */
#include "formula/formula_program.h"

#include <gtest/gtest.h>

#include <ctime>

#include "formula_test_util.h"

namespace formula_engine {
namespace {

using testing::ExpectSeriesNear;
using testing::MakeInput;
using testing::NaN;

// The message reaches both error_out and program->error as bare text, with no line or column
// added. The reserved-name row types a small c and expects 'C', since names are folded to upper
// case before the check.
TEST(FormulaProgramTest, CompileErrorsReachTheCallerWithoutPosition) {
  struct Row {
    const char* text;
    const char* message;
  };
  const Row rows[] = {
      {"X := C", "expected ';' after assignment"}, {"c : 1;", "cannot assign to reserved name 'C'"},
      {"A : 1e999;", "invalid number literal"},    {"A : 'open", "unterminated string"},
      {"C C;", "expected ';' after expression"},   {"A : B;", "undefined identifier 'B'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto program = CreateFormulaProgram();
    std::string error;
    EXPECT_FALSE(CompileFormula(program.get(), row.text, &error));
    EXPECT_EQ(error, row.message);
    EXPECT_EQ(program->error, row.message);
    EXPECT_FALSE(program->compiled);
    EXPECT_FALSE(CompileFormula(program.get(), row.text));  // error_out is optional
  }
}

// One program and one output serve the whole test, so its steps depend on their order: the
// leftovers of a successful run are what the later emptiness checks work against.
TEST(FormulaProgramTest, Lifecycle) {
  FormulaProgramPtr program = CreateFormulaProgram();
  EXPECT_FALSE(program->compiled);
  SetFormulaName(program.get(), "mai");
  FormulaInput input = MakeInput({1, 2, 3});
  FormulaOutput output;

  EvaluateFormula(program.get(), input, output);  // not compiled yet
  EXPECT_TRUE(output.name.empty());

  ASSERT_TRUE(CompileFormula(program.get(), "A : MA(C, 2);"));
  EXPECT_TRUE(program->compiled);
  EXPECT_TRUE(program->error.empty());
  EvaluateFormula(program.get(), input, output);
  EXPECT_EQ(output.name, "mai");
  // The first bar has no full window of 2, hence NaN; then (1+2)/2 = 1.5 and (2+3)/2 = 2.5.
  ExpectSeriesNear(output.lines.at("A"), {NaN, 1.5, 2.5});

  // A failed recompile leaves the program uncompiled and the next result empty.
  std::string error;
  EXPECT_FALSE(CompileFormula(program.get(), "A : MA(C, 2)", &error));
  EXPECT_EQ(program->statements.size(), 1u);  // parse failure keeps the old statements
  EvaluateFormula(program.get(), input, output);
  // The output still held the name and line A from the good run, so empty fields here prove that
  // evaluating an uncompiled program clears it.
  EXPECT_TRUE(output.name.empty());
  EXPECT_TRUE(output.lines.empty());
  EXPECT_TRUE(output.styles.empty());
  EXPECT_TRUE(output.draw_items.empty());

  // A check failure keeps the new statements, still uncompiled.
  EXPECT_FALSE(CompileFormula(program.get(), "A : 1; B : Q; D : 2;", &error));
  EXPECT_EQ(program->statements.size(), 3u);

  ASSERT_TRUE(CompileFormula(program.get(), "  {only a comment}\n"));
  EvaluateFormula(program.get(), input, output);
  EXPECT_EQ(output.name, "mai");
  EXPECT_TRUE(output.lines.empty());

  DestroyFormulaProgram(program);
  EXPECT_EQ(program, nullptr);
  DestroyFormulaProgram(program);  // null is ignored
  EvaluateFormula(nullptr, input, output);
  EXPECT_TRUE(output.name.empty());
  EXPECT_FALSE(CompileFormula(nullptr, "A : 1;", &error));
}

TEST(FormulaProgramTest, ByteOrderMarkIsSkipped) {
  auto program = CreateFormulaProgram();
  std::string error;
  // The literal is split after the mark because A is a hex digit: written together, \xBFA would be
  // read as one escape.
  EXPECT_TRUE(CompileFormula(program.get(),
                             "\xEF\xBB\xBF"
                             "A : C;",
                             &error))
      << error;
}

TEST(FormulaProgramTest, OutputMoveLeavesSourceEmpty) {
  FormulaOutput source;
  source.name = "mai";
  source.lines["A"] = {1};
  source.styles["A"] = OutputStyle{};
  source.draw_items.emplace_back();
  FormulaOutput target;
  // The standard library leaves a moved-from string valid but unspecified, so the emptiness
  // checked below is a promise of FormulaOutput itself.
  target = std::move(source);
  EXPECT_EQ(target.name, "mai");
  EXPECT_EQ(target.draw_items.size(), 1u);
  EXPECT_TRUE(source.name.empty());  // NOLINT: the moved-from state is specified
  EXPECT_TRUE(source.lines.empty());
  EXPECT_TRUE(source.styles.empty());
  EXPECT_TRUE(source.draw_items.empty());
}

KLineBar BarAt(int64_t time, double close) {
  KLineBar bar;
  bar.time = time;
  std::time_t t = static_cast<std::time_t>(time);
  gmtime_r(&t, &bar.tm);
  bar.open = close - 1;
  bar.high = close + 1;
  bar.low = close - 2;
  bar.close = close;
  // Too large for 32 bits, yet below 2^53, so it converts to double exactly.
  bar.volume = 1234567890123;
  bar.amount = 99.5;
  return bar;
}

TEST(FormulaProgramTest, BarSeriesFromChartBars) {
  // Bar labels carry the exchange's wall clock in their UTC fields; the
  // process time zone (Asia/Shanghai in tests) must not shift them.
  const int64_t kMarch5At0930 = 1709631000;  // 2024-03-05 09:30:00 in the bar's calendar fields
  std::vector<KLineBar> bars = {BarAt(kMarch5At0930 - 120, 10), BarAt(kMarch5At0930 - 60, 11),
                                BarAt(kMarch5At0930, 12)};
  FormulaInput input;
  // Seeded to show that building the bar series leaves the variables alone; the size check below
  // relies on it.
  input.variables["KEEP"] = {1};
  BuildFormulaBarSeries(bars, 6, &input);
  ExpectSeriesNear(input.close, {10, 11, 12});
  ExpectSeriesNear(input.open, {9, 10, 11});
  ExpectSeriesNear(input.high, {11, 12, 13});
  ExpectSeriesNear(input.low, {8, 9, 10});
  ExpectSeriesNear(input.volume, {1234567890123.0, 1234567890123.0, 1234567890123.0});
  ExpectSeriesNear(input.amount, {99.5, 99.5, 99.5});
  ExpectSeriesNear(input.date, {20240305, 20240305, 20240305});
  // Times are packed as HHMMSS: two minutes before 09:30:00 is 09:28:00, so 92800.
  ExpectSeriesNear(input.time, {92800, 92900, 93000});
  ExpectSeriesNear(input.period, {101, 101, 101});
  ExpectSeriesNear(input.is_last_bar, {0, 0, 1});
  ExpectSeriesNear(input.index_adv, {NaN, NaN, NaN});
  ExpectSeriesNear(input.index_dec, {NaN, NaN, NaN});
  EXPECT_EQ(input.period_code, 101);
  EXPECT_EQ(input.variables.size(), 1u);

  auto program = CreateFormulaProgram();
  ASSERT_TRUE(CompileFormula(program.get(), "D : DATE; T : TIME; P : PERIOD;"));
  FormulaOutput output;
  EvaluateFormula(program.get(), input, output);
  EXPECT_EQ(output.lines.at("D").back(), 20240305);
  EXPECT_EQ(output.lines.at("T").back(), 93000);

  // The same input is refilled: index 14 lies past the last period code and gives 0, and the empty
  // bar list then shrinks the series to nothing.
  BuildFormulaBarSeries(bars, 14, &input);
  ExpectSeriesNear(input.period, {0, 0, 0});
  BuildFormulaBarSeries({}, 0, &input);
  EXPECT_TRUE(input.close.empty());
  EXPECT_TRUE(input.index_dec.empty());
  BuildFormulaBarSeries(bars, 0, nullptr);  // absent input: nothing happens
}

TEST(FormulaProgramTest, PeriodCodes) {
  // The array position is the period index. The mapping cannot be reversed: indexes 0, 9, 11, 12
  // and 13 share code 1.
  const int32_t expected[] = {1, 5, 15, 30, 60, 120, 101, 102, 103, 1, 3, 1, 1, 1};
  for (int index = 0; index < 14; ++index) {
    EXPECT_EQ(FormulaPeriodCode(index), expected[index]) << "index " << index;
  }
  EXPECT_EQ(FormulaPeriodCode(-1), 0);
  EXPECT_EQ(FormulaPeriodCode(14), 0);
}

}  // namespace
}  // namespace formula_engine
