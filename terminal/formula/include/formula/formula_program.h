#pragma once
// The formula engine's public face: compile a formula text once, evaluate it
// over the chart's bars as often as they change.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formula/formula_input.h"
#include "formula/formula_output.h"
#include "formula/formula_statement.h"
#include "formula/kline_bar.h"

namespace formula_engine {

struct FormulaProgram {
  StatementList statements;
  bool compiled = false;  // true only after a successful compile
  std::string error;      // message of the last failed compile
  std::string name;       // copied into every result
};

using FormulaProgramPtr = std::unique_ptr<FormulaProgram>;

FormulaProgramPtr CreateFormulaProgram();
// Null is ignored; the pointer is left empty.
void DestroyFormulaProgram(FormulaProgramPtr& program);

// text: UTF-8 formula source. On failure returns false and puts the message
// (without position) into program->error and *error_out. Never throws.
bool CompileFormula(FormulaProgram* program, const std::string& text, std::string* error_out = nullptr);

void SetFormulaName(FormulaProgram* program, std::string name);

// A program that is not compiled (or null) yields an empty output.
void EvaluateFormula(const FormulaProgram* program, FormulaInput& input, FormulaOutput& output);

// PERIOD value of a chart period index: 1, 5, 15, 30, 60, 120, 101, 102, 103,
// 1, 3, 1, 1, 1 for indexes 0 to 13, 0 for any other.
int32_t FormulaPeriodCode(int period_index);

// Overwrites the twelve series and period_code; leaves variables alone.
void BuildFormulaBarSeries(const std::vector<KLineBar>& bars, int period_index, FormulaInput* input);

}  // namespace formula_engine
