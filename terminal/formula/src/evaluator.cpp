/*
 * Runs a parsed program in statement order, each expression worked out over the whole history at
 * once. A named statement's values are stored in the input's variables, where later statements
 * read them, and drawn ones are also copied to the output's lines. Expressions are evaluated by
 * recursion; calls go to the builtins, which come back here for their arguments. The length of
 * close sets the bar count, and a stored series of another length reads as NaN.
 */
#include "formula/evaluator.h"

#include <cmath>
#include <map>
#include <string>

#include "builtins.h"
#include "formula/semantic_check.h"

namespace formula_engine {
namespace {

// Handed out in turn to drawn lines without a colour of their own, starting again after the
// seventh.
constexpr uint32_t kPalette[] = {0xFFFFFFFF, 0xFFFFFF00, 0xFFFF00FF, 0xFF00FFFF,
                                 0xFF00FF00, 0xFFFFA500, 0xFF66B3FF};
constexpr std::size_t kPaletteSize = sizeof(kPalette) / sizeof(kPalette[0]);

bool IsNaN(double v) {
  return v != v;
}
bool IsTrue(double v) {
  return !IsNaN(v) && v != 0.0;
}

// The pointer leads into the input itself, so nothing is copied and it lives no longer than the
// input. Several spellings share one series, as V, VOL and VOLUME do.
const Series* BuiltinSeries(const std::string& name, const FormulaInput& input) {
  struct Entry {
    const char* name;
    Series FormulaInput::*series;
  };
  static const Entry kEntries[] = {
      {"C", &FormulaInput::close},
      {"CLOSE", &FormulaInput::close},
      {"O", &FormulaInput::open},
      {"OPEN", &FormulaInput::open},
      {"H", &FormulaInput::high},
      {"HIGH", &FormulaInput::high},
      {"L", &FormulaInput::low},
      {"LOW", &FormulaInput::low},
      {"V", &FormulaInput::volume},
      {"VOL", &FormulaInput::volume},
      {"VOLUME", &FormulaInput::volume},
      {"AMOUNT", &FormulaInput::amount},
      {"DATE", &FormulaInput::date},
      {"TIME", &FormulaInput::time},
      {"PERIOD", &FormulaInput::period},
      {"ISLASTBAR", &FormulaInput::is_last_bar},
      {"INDEXADV", &FormulaInput::index_adv},
      {"INDEXDEC", &FormulaInput::index_dec},
  };
  for (const auto& entry : kEntries) {
    if (name == entry.name) return &(input.*entry.series);
  }
  return nullptr;
}

// out[k] = x[k] op y[k]; out may be x or y.
void Combine(TokenKind op, const double* x, const double* y, double* out, std::size_t n) {
  switch (op) {
    case TokenKind::Plus:
      for (std::size_t k = 0; k < n; ++k) out[k] = x[k] + y[k];  // NaN carries through
      break;
    case TokenKind::Minus:
      for (std::size_t k = 0; k < n; ++k) out[k] = x[k] - y[k];
      break;
    case TokenKind::Star:
      for (std::size_t k = 0; k < n; ++k) out[k] = x[k] * y[k];
      break;
    case TokenKind::Slash:
      // A zero divisor gives NaN instead of infinity, so the bar counts as having no value;
      // Percent follows the same rule.
      for (std::size_t k = 0; k < n; ++k) out[k] = y[k] == 0 ? kNaN : x[k] / y[k];
      break;
    case TokenKind::Percent:
      for (std::size_t k = 0; k < n; ++k) out[k] = y[k] == 0 ? kNaN : std::fmod(x[k], y[k]);
      break;
    case TokenKind::Equal:
      for (std::size_t k = 0; k < n; ++k) out[k] = x[k] == y[k] ? 1 : 0;  // false for NaN
      break;
    case TokenKind::NotEqual:
      // In C++ NaN != 5 is true, hence the explicit tests. A bar with a NaN operand thus gives 0
      // for both Equal and NotEqual, so neither is the negation of the other.
      for (std::size_t k = 0; k < n; ++k) out[k] = (!IsNaN(x[k]) && !IsNaN(y[k]) && x[k] != y[k]) ? 1 : 0;
      break;
    case TokenKind::Less:
      for (std::size_t k = 0; k < n; ++k) out[k] = x[k] < y[k] ? 1 : 0;
      break;
    case TokenKind::Greater:
      for (std::size_t k = 0; k < n; ++k) out[k] = x[k] > y[k] ? 1 : 0;
      break;
    case TokenKind::LessEqual:
      for (std::size_t k = 0; k < n; ++k) out[k] = x[k] <= y[k] ? 1 : 0;
      break;
    case TokenKind::GreaterEqual:
      for (std::size_t k = 0; k < n; ++k) out[k] = x[k] >= y[k] ? 1 : 0;
      break;
    case TokenKind::And:
      // Both operands are already evaluated in full, so And and Or do not skip drawing calls on
      // their right side.
      for (std::size_t k = 0; k < n; ++k) out[k] = (IsTrue(x[k]) && IsTrue(y[k])) ? 1 : 0;
      break;
    case TokenKind::Or:
      for (std::size_t k = 0; k < n; ++k) out[k] = (IsTrue(x[k]) || IsTrue(y[k])) ? 1 : 0;
      break;
    default:
      std::fill(out, out + n, kNaN);
      break;
  }
}

// A name's series read where it is stored: the input's series of a reserved
// name or a variable, when it has n values; null for anything else.
const Series* ReadInPlace(const Expr* expr, const FormulaInput& input) {
  if (expr == nullptr || expr->type() != ExprType::Ident) return nullptr;
  const std::string& name = static_cast<const IdentExpr*>(expr)->name;
  const std::size_t n = input.close.size();
  // A reserved name never falls through to the variables, even when its series has the wrong
  // length. Null sends the caller to EvalExpr, which then yields NaN for such a name.
  if (IsReservedName(name)) {
    const Series* series = BuiltinSeries(name, input);
    return series != nullptr && series->size() == n ? series : nullptr;
  }
  const auto found = input.variables.find(name);
  return found != input.variables.end() && found->second.size() == n ? &found->second : nullptr;
}

}  // namespace

Series LookupSeries(const std::string& name, const FormulaInput& input) {
  const std::size_t n = input.close.size();
  const Series* series = BuiltinSeries(name, input);
  if (series == nullptr || series->size() != n) return NaNSeries(n);
  return *series;
}

const Series* ArgumentSeries(const CallExpr& call, std::size_t index, const FormulaInput& input) {
  if (index >= call.args.size()) return nullptr;
  return ReadInPlace(call.args[index].get(), input);
}

Series EvalArgument(const CallExpr& call, std::size_t index, FormulaInput& input, FormulaOutput* output) {
  if (index >= call.args.size()) return NaNSeries(input.close.size());
  return EvalExpr(call.args[index].get(), input, output);
}

Series EvalExpr(const Expr* expr, FormulaInput& input, FormulaOutput* output) {
  const std::size_t n = input.close.size();
  if (expr == nullptr) return NaNSeries(n);
  switch (expr->type()) {
    case ExprType::Number:
      return Series(n, static_cast<const NumberExpr*>(expr)->value);
    case ExprType::String:
      return NaNSeries(n);
    case ExprType::Ident: {
      const std::string& name = static_cast<const IdentExpr*>(expr)->name;
      if (IsReservedName(name)) return LookupSeries(name, input);
      auto found = input.variables.find(name);
      if (found == input.variables.end() || found->second.size() != n) return NaNSeries(n);
      return found->second;
    }
    case ExprType::Unary: {
      const auto* unary = static_cast<const UnaryExpr*>(expr);
      Series v = EvalExpr(unary->operand.get(), input, output);
      // NaN is not true, so Not turns it into 1, while a minus leaves it NaN.
      if (unary->op == TokenKind::Not) {
        for (double& x : v) x = IsTrue(x) ? 0 : 1;
      } else {
        for (double& x : v) x = -x;  // NaN stays NaN
      }
      return v;
    }
    case ExprType::Binary: {
      // A named operand is read where it is stored; the result goes into the
      // other operand's fresh series when there is one.
      const auto* binary = static_cast<const BinaryExpr*>(expr);
      // This pointer is held while the right side is evaluated, which is sound because evaluation
      // writes no variables. Left goes before right, so their drawn items keep that order.
      const Series* left_named = ReadInPlace(binary->left.get(), input);
      Series left = left_named != nullptr ? Series() : EvalExpr(binary->left.get(), input, output);
      const Series* right_named = ReadInPlace(binary->right.get(), input);
      Series right = right_named != nullptr ? Series() : EvalExpr(binary->right.get(), input, output);
      const double* a = left_named != nullptr ? left_named->data() : left.data();
      const double* b = right_named != nullptr ? right_named->data() : right.data();
      // Moving a vector keeps its buffer, so a or b still points at the operand's values, now
      // owned by out, and Combine works in place. For C - MA(C, 20) out takes over the average's
      // buffer; for C - O both are stored series that must not change, so a new one is made.
      Series out = left_named == nullptr    ? std::move(left)
                   : right_named == nullptr ? std::move(right)
                                            : Series(n);
      Combine(binary->op, a, b, out.data(), n);
      return out;
    }
    case ExprType::Call:
      return detail::CallBuiltin(*static_cast<const CallExpr*>(expr), input, output);
  }
  return NaNSeries(n);
}

// Without a cache each request evaluates CON2STR's arguments over the whole history to read one
// bar.
std::string EvalText(const Expr* expr, int64_t bar, FormulaInput& input, FormulaOutput* output) {
  return detail::EvalTextAt(expr, bar, input, output, nullptr);
}

void EvaluateProgram(const StatementList& statements, FormulaInput& input, FormulaOutput& output) {
  // The last run's lines keep their buffers until the end: a line drawn
  // again is copied into the memory it had instead of into fresh pages.
  std::map<std::string, Series> previous_lines;
  previous_lines.swap(output.lines);
  output.styles.clear();
  output.draw_items.clear();
  // Drops what an earlier run left under these names, so a statement that reads a name set only
  // further down sees NaN, not old values.
  for (const auto& statement : statements) {
    // Empty reads as NaN (every lookup wants n values) without filling n of them.
    if (statement.kind != StatementKind::Expression) input.variables[statement.name] = Series();
  }
  std::size_t palette_index = 0;
  // The statement's line, styled; its buffer is the last run's when there was one.
  auto line_of = [&](const FormulaStatement& statement) -> Series& {
    OutputStyle style = statement.style;
    // Only lines without their own colour advance the index: if the second of three has one, the
    // third gets the second palette entry.
    if (!style.has_color) style.color = kPalette[palette_index++ % kPaletteSize];
    // A name drawn twice keeps one line: the later statement reuses its buffer and replaces its
    // style. Map entries do not move on insertion, so the returned reference stays valid. The
    // buffer may still hold old values until the caller overwrites it.
    auto [line, added] = output.lines.try_emplace(statement.name);
    if (added) {
      auto kept = previous_lines.find(statement.name);
      if (kept != previous_lines.end()) line->second.swap(kept->second);
    }
    output.styles[statement.name] = style;
    return line->second;
  };
  for (const auto& statement : statements) {
    // An assignment is drawn only if it carried modifiers; no_draw hides either kind.
    const bool drawn = statement.kind == StatementKind::Output ? !statement.style.no_draw
                       : statement.kind == StatementKind::Assignment
                           ? statement.styled && !statement.style.no_draw
                           : false;
    if (!drawn) {
      // Expression statements are evaluated too, since their drawing calls add items even though
      // the values are dropped.
      Series values = EvalExpr(statement.expr.get(), input, &output);
      if (statement.kind != StatementKind::Expression) input.variables[statement.name] = std::move(values);
      continue;
    }
    // A drawn statement's values go both to its line and to its variable; a
    // call writes the line beside its result, while that is still in cache.
    Series& line = line_of(statement);
    const Expr* expr = statement.expr.get();
    Series values;
    if (expr != nullptr && expr->type() == ExprType::Call) {
      values = detail::CallBuiltin(*static_cast<const CallExpr*>(expr), input, &output, &line);
    } else {
      values = EvalExpr(expr, input, &output);
      line.assign(values.begin(), values.end());
    }
    // The variable changes only after evaluation, which may have read its old values in place:
    // after X := 1, X := X + 1 stores 2.
    input.variables[statement.name] = std::move(values);
  }
}

}  // namespace formula_engine
