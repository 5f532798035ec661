/*
 * Rejects formulas that use a name before it is defined or assign to a reserved one, and places
 * outputs that chose no subgraph. CheckProgram walks the statements in order and tests the names
 * gathered by CollectIdentifiers against the reserved list and the names defined so far.
 * AssignDefaultSubgraph is a separate pass that changes nothing but output styles.
 */
#include "formula/semantic_check.h"

#include <algorithm>

#include "formula/formula_error.h"

namespace formula_engine {

bool IsReservedName(const std::string& name) {
  static const std::unordered_set<std::string> kReserved = {
      "C",   "CLOSE",  "O",      "OPEN", "H",    "HIGH",   "L",         "LOW",      "V",
      "VOL", "VOLUME", "AMOUNT", "DATE", "TIME", "PERIOD", "ISLASTBAR", "INDEXADV", "INDEXDEC",
  };
  return kReserved.count(name) != 0;
}

// Names are appended in reading order with duplicates kept. For a call only the arguments are
// walked, so CheckProgram does not judge function names.
void CollectIdentifiers(const Expr* expr, std::vector<std::string>& names) {
  if (expr == nullptr) return;
  switch (expr->type()) {
    case ExprType::Ident:
      names.push_back(static_cast<const IdentExpr*>(expr)->name);
      break;
    case ExprType::Unary:
      CollectIdentifiers(static_cast<const UnaryExpr*>(expr)->operand.get(), names);
      break;
    case ExprType::Binary: {
      const auto* binary = static_cast<const BinaryExpr*>(expr);
      CollectIdentifiers(binary->left.get(), names);
      CollectIdentifiers(binary->right.get(), names);
      break;
    }
    case ExprType::Call:
      for (const auto& arg : static_cast<const CallExpr*>(expr)->args) CollectIdentifiers(arg.get(), names);
      break;
    case ExprType::Number:
    case ExprType::String:
      break;
  }
}

void CheckProgram(const StatementList& statements) {
  std::unordered_set<std::string> defined;
  std::vector<std::string> names;
  for (const auto& statement : statements) {
    names.clear();
    CollectIdentifiers(statement.expr.get(), names);
    for (const auto& name : names) {
      if (!IsReservedName(name) && defined.count(name) == 0) {
        throw SemanticError("undefined identifier '" + name + "'", statement.pos);
      }
    }
    if (statement.kind == StatementKind::Expression) continue;
    if (IsReservedName(statement.name)) {
      throw SemanticError("cannot assign to reserved name '" + statement.name + "'", statement.pos);
    }
    // Added only after the statement's own expression was checked, so A:=A+1 fails unless an
    // earlier statement defined A. Defining a name again is allowed.
    defined.insert(statement.name);
  }
}

void AssignDefaultSubgraph(StatementList& statements) {
  int32_t largest = 0;
  for (const auto& statement : statements) {
    if (statement.kind == StatementKind::Output) largest = std::max(largest, statement.style.subgraph);
  }
  if (largest <= 0) return;
  for (auto& statement : statements) {
    // With outputs on subgraphs 0, 2 and 1, the first moves to 2 unless SUBGRAPH0 was written for
    // it.
    if (statement.kind == StatementKind::Output && !statement.style.has_subgraph &&
        statement.style.subgraph == 0) {
      statement.style.subgraph = largest;
    }
  }
}

}  // namespace formula_engine
