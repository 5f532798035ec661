#pragma once
// Compile errors. They are thrown inside the engine only; CompileFormula
// turns them into a false result and the message text.

#include <stdexcept>
#include <string>

#include "formula/series.h"

namespace formula_engine {

class FormulaError : public std::runtime_error {
 public:
  FormulaError(std::string kind, const std::string& message, SourcePos pos)
      : std::runtime_error(message), kind_(std::move(kind)), pos_(pos) {}
  ~FormulaError() override = default;

  const std::string& kind() const { return kind_; }
  SourcePos pos() const { return pos_; }

 private:
  std::string kind_;  // "LexError", "ParseError" or "SemanticError"
  SourcePos pos_;
};

class LexError : public FormulaError {
 public:
  LexError(const std::string& message, SourcePos pos) : FormulaError("LexError", message, pos) {}
};

class ParseError : public FormulaError {
 public:
  ParseError(const std::string& message, SourcePos pos) : FormulaError("ParseError", message, pos) {}
};

class SemanticError : public FormulaError {
 public:
  SemanticError(const std::string& message, SourcePos pos) : FormulaError("SemanticError", message, pos) {}
};

}  // namespace formula_engine
