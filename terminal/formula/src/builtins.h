#pragma once
// The built-in functions a formula can call, and the text side of
// STRCAT/CON2STR that the drawing functions use.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "formula/expr.h"
#include "formula/formula_input.h"
#include "formula/formula_output.h"

namespace formula_engine::detail {

// Argument series of CON2STR kept for one drawing call, so a text on every
// bar does not re-evaluate them per bar. Subtrees that draw are never
// cached (nullopt): their items must be added each time as before.
struct TextCache {
  std::unordered_map<const Expr*, std::optional<Series>> series;
};

// Dispatches on the call's upper-cased name; unknown names give NaN values.
// copy, when given, ends holding the result too (a drawn line beside its
// variable): functions that can write it while their result is in cache do.
Series CallBuiltin(const CallExpr& call, FormulaInput& input, FormulaOutput* output, Series* copy = nullptr);

std::string EvalTextAt(const Expr* expr, int64_t bar, FormulaInput& input, FormulaOutput* output,
                       TextCache* cache);

// A window length, count or digit count read at the first bar: NaN is 0,
// others are clamped to +-1e9 before rounding half to even, so no user value
// can overflow an integer.
int64_t ScalarParam(const Series& values);
// The same for one value.
int64_t ScalarParamValue(double value);

// CON2STR's text: d digits after the point, at most 63 characters.
std::string FormatNumberText(double value, int64_t digits);

}  // namespace formula_engine::detail
