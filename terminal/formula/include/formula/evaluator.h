#pragma once
// Runs a compiled statement list over all bars at once: every expression
// yields a whole series.

#include <cstdint>
#include <string>

#include "formula/formula_input.h"
#include "formula/formula_output.h"
#include "formula/formula_statement.h"

namespace formula_engine {

// Rebuilds output's lines, styles and draw items; writes input.variables.
void EvaluateProgram(const StatementList& statements, FormulaInput& input, FormulaOutput& output);

// output may be null; drawing functions then add nothing.
Series EvalExpr(const Expr* expr, FormulaInput& input, FormulaOutput* output);

// The built-in series of a reserved name, or NaN values when the name is not
// one or its stored series has the wrong length.
Series LookupSeries(const std::string& name, const FormulaInput& input);

// The series argument index of the call names (a built-in series or a variable
// of the right length), to read in place; null for any other argument, which
// EvalArgument evaluates.
const Series* ArgumentSeries(const CallExpr& call, std::size_t index, const FormulaInput& input);

// Argument index of the call, or NaN values when the call has fewer.
Series EvalArgument(const CallExpr& call, std::size_t index, FormulaInput& input, FormulaOutput* output);

// The text an expression stands for at one bar (texts, STRCAT, CON2STR).
std::string EvalText(const Expr* expr, int64_t bar, FormulaInput& input, FormulaOutput* output);

}  // namespace formula_engine
