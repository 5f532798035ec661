#pragma once
// Recursive-descent parser over the lexer's tokens, one token of look-ahead.

#include <string>

#include "formula/formula_statement.h"
#include "formula/lexer.h"

namespace formula_engine {

// Deepest nesting of parentheses, prefix operators, calls and operator chains
// a formula may use. Formula files come from users; this keeps the recursive
// parser, checker and evaluator well inside the thread's stack.
inline constexpr int kMaxNestingDepth = 256;

class Parser {
 public:
  explicit Parser(Lexer lexer);

  // Throws ParseError (or LexError from the lexer).
  StatementList ParseProgram();
  ExprPtr ParseOr();
  void ParseModifiers(OutputStyle& style);

 private:
  void Advance();
  Token Expect(TokenKind kind, const char* message);
  bool AtWord(const char* word) const;
  ExprPtr MakeBinary(TokenKind op, ExprPtr left, ExprPtr right);
  ExprPtr CheckHeight(ExprPtr node);

  ExprPtr ParseAnd();
  ExprPtr ParseEquality();
  ExprPtr ParseComparison();
  ExprPtr ParseAdditive();
  ExprPtr ParseMultiplicative();
  ExprPtr ParseUnary();
  ExprPtr ParsePrimary();
  ExprPtr ParseCallOrIdent(std::string name, SourcePos pos);

  Lexer lexer_;
  Token current_;
  int depth_ = 0;  // current recursion through ParseUnary/ParsePrimary
};

}  // namespace formula_engine
