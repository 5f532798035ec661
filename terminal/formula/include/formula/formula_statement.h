#pragma once
// One statement of a parsed formula.

#include <cstdint>
#include <string>
#include <vector>

#include "formula/expr.h"
#include "formula/formula_output.h"

namespace formula_engine {

enum class StatementKind : int32_t { Assignment = 0, Output = 1, Expression = 2 };

struct FormulaStatement {
  StatementKind kind = StatementKind::Expression;
  std::string name;  // empty for Expression
  ExprPtr expr;
  OutputStyle style;
  bool styled = false;  // an Assignment that carried modifiers
  SourcePos pos;
};

using StatementList = std::vector<FormulaStatement>;

}  // namespace formula_engine
