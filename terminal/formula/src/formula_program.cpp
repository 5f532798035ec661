/*
 * Takes formula text through lexing, parsing, checking and default subgraph placement, and keeps
 * the resulting statements in the program for evaluation against bar data. CompileFormula has to
 * succeed before EvaluateFormula yields more than an empty output, since the compiled flag gates
 * it. BuildFormulaBarSeries spreads the bars into the parallel columns of a FormulaInput.
 * Exceptions thrown while compiling stop here and come back as text and a false return.
 */
#include "formula/formula_program.h"

#include <exception>
#include <new>

#include "formula/evaluator.h"
#include "formula/formula_error.h"
#include "formula/parser.h"
#include "formula/semantic_check.h"

namespace formula_engine {

FormulaProgramPtr CreateFormulaProgram() {
  return std::make_unique<FormulaProgram>();
}

void DestroyFormulaProgram(FormulaProgramPtr& program) {
  program.reset();
}

bool CompileFormula(FormulaProgram* program, const std::string& text, std::string* error_out) {
  // Copies the message into the program before moving it to the caller, so both receive the text;
  // either target may be null.
  auto fail = [&](std::string message) {
    if (program != nullptr) program->error = message;
    if (error_out != nullptr) *error_out = std::move(message);
    return false;
  };
  if (program == nullptr) return fail("no formula program");
  // Cleared before any work, so a failed compile cannot be evaluated even where statements of an
  // earlier one remain.
  program->compiled = false;
  program->error.clear();
  try {
    Parser parser{Lexer(text)};
    // A parse failure keeps the previous statements; a check failure keeps the new ones.
    program->statements = parser.ParseProgram();
    CheckProgram(program->statements);
    AssignDefaultSubgraph(program->statements);
  } catch (const std::exception& error) {
    return fail(error.what());
  } catch (...) {
    return fail("unknown formula error");
  }
  program->compiled = true;
  return true;
}

void SetFormulaName(FormulaProgram* program, std::string name) {
  if (program != nullptr) program->name = std::move(name);
}

void EvaluateFormula(const FormulaProgram* program, FormulaInput& input, FormulaOutput& output) {
  if (program == nullptr || !program->compiled) {
    output = FormulaOutput();
    return;
  }
  output.name = program->name;
  EvaluateProgram(program->statements, input, output);
}

int32_t FormulaPeriodCode(int period_index) {
  static constexpr int32_t kCodes[] = {1, 5, 15, 30, 60, 120, 101, 102, 103, 1, 3, 1, 1, 1};
  // Index 3 gives 30, while -1 or 14 lies outside the table and gives 0.
  if (period_index < 0 || period_index >= static_cast<int>(sizeof(kCodes) / sizeof(kCodes[0]))) return 0;
  return kCodes[period_index];
}

void BuildFormulaBarSeries(const std::vector<KLineBar>& bars, int period_index, FormulaInput* input) {
  if (input == nullptr) return;
  const std::size_t n = bars.size();
  for (Series* series : {&input->open, &input->high, &input->low, &input->close, &input->volume,
                         &input->amount, &input->date, &input->time, &input->period, &input->is_last_bar}) {
    series->resize(n);
  }
  // Nothing is read from the bars for these two; assign also wipes values left by an earlier use
  // of the same input.
  input->index_adv.assign(n, kNaN);
  input->index_dec.assign(n, kNaN);
  input->period_code = FormulaPeriodCode(period_index);
  for (std::size_t k = 0; k < n; ++k) {
    const KLineBar& bar = bars[k];
    input->open[k] = bar.open;
    input->high[k] = bar.high;
    input->low[k] = bar.low;
    input->close[k] = bar.close;
    input->volume[k] = static_cast<double>(bar.volume);
    input->amount[k] = bar.amount;
    // The bar's stored calendar fields, not a fresh conversion of its time.
    input->date[k] = static_cast<double>(static_cast<int64_t>(bar.tm.tm_year) * 10000 + bar.tm.tm_mon * 100 +
                                         bar.tm.tm_mday + 19000100);
    // 14:30:05 becomes 143005. The date above is packed the same way: tm_year 124, tm_mon 0 and
    // tm_mday 15 give 1240015 + 19000100 = 20240115, the constant adding 1900 years and the one
    // month that tm_mon lacks.
    input->time[k] = static_cast<double>(bar.tm.tm_hour * 10000 + bar.tm.tm_min * 100 + bar.tm.tm_sec);
    input->period[k] = input->period_code;
    input->is_last_bar[k] = k + 1 == n ? 1.0 : 0.0;
  }
}

}  // namespace formula_engine
