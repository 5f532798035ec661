#pragma once
// Checks run after parsing: names must be defined before use and the
// built-in series names cannot be assigned; outputs without a sub-graph are
// placed with the others.

#include <string>
#include <unordered_set>
#include <vector>

#include "formula/formula_statement.h"

namespace formula_engine {

// The 18 built-in series names (C, CLOSE, O, OPEN, ...).
bool IsReservedName(const std::string& name);

// Adds the names of every identifier the expression reads, in tree order.
void CollectIdentifiers(const Expr* expr, std::vector<std::string>& names);

// Throws SemanticError.
void CheckProgram(const StatementList& statements);

void AssignDefaultSubgraph(StatementList& statements);

}  // namespace formula_engine
