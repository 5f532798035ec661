#pragma once
// Small helpers shared by the formula tests: build an input from a few
// prices and run a formula text over it.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formula/formula_program.h"

namespace formula_engine::testing {

inline const double NaN = kNaN;

// Bars from closes; opens default to the closes shifted by one (first bar
// opens at its close), highs/lows bracket both, volume 100 per bar.
inline FormulaInput MakeInput(const Series& closes, Series opens = {}) {
  const std::size_t n = closes.size();
  if (opens.empty()) {
    opens.resize(n);
    for (std::size_t k = 0; k < n; ++k) opens[k] = k == 0 ? closes[0] : closes[k - 1];
  }
  FormulaInput input;
  input.close = closes;
  input.open = opens;
  input.high.resize(n);
  input.low.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    input.high[k] = std::fmax(opens[k], closes[k]) + 1;
    input.low[k] = std::fmin(opens[k], closes[k]) - 1;
  }
  input.volume.assign(n, 100);
  input.amount.assign(n, 1000);
  input.date.assign(n, 20240305);
  input.time.assign(n, 93000);
  input.period.assign(n, 1);
  input.is_last_bar.assign(n, 0);
  if (n > 0) input.is_last_bar.back() = 1;
  input.index_adv.assign(n, NaN);
  input.index_dec.assign(n, NaN);
  input.period_code = 1;
  return input;
}

// Compiles and evaluates; a compile failure fails the test.
inline FormulaOutput RunFormula(const std::string& text, FormulaInput& input) {
  FormulaProgram program;
  std::string error;
  EXPECT_TRUE(CompileFormula(&program, text, &error)) << text << ": " << error;
  FormulaOutput output;
  EvaluateFormula(&program, input, output);
  return output;
}

// The drawn line A of a formula, or the variable A when it is not drawn.
inline Series LineA(const std::string& text, const Series& closes, Series opens = {}) {
  FormulaInput input = MakeInput(closes, std::move(opens));
  FormulaOutput output = RunFormula(text, input);
  auto found = output.lines.find("A");
  if (found != output.lines.end()) return found->second;
  return input.variables["A"];
}

inline std::string CompileError(const std::string& text) {
  FormulaProgram program;
  std::string error;
  if (CompileFormula(&program, text, &error)) return "";
  return error;
}

// NaN equals NaN here; other values compare within tolerance.
inline void ExpectSeriesNear(const Series& actual, const Series& expected, double tolerance = 1e-12) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    if (std::isnan(expected[k])) {
      EXPECT_TRUE(std::isnan(actual[k])) << "bar " << k << " is " << actual[k] << ", expected NaN";
    } else {
      EXPECT_NEAR(actual[k], expected[k], tolerance) << "bar " << k;
    }
  }
}

}  // namespace formula_engine::testing
