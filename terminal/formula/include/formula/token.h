#pragma once
// Tokens of the formula language. The kind values double as the parser's
// operator codes (And, Or and Not are never produced by the lexer).

#include <cstdint>
#include <string>

#include "formula/series.h"

namespace formula_engine {

enum class TokenKind : int32_t {
  Number = 0,
  String = 1,
  Identifier = 2,
  Plus = 3,
  Minus = 4,
  Star = 5,
  Slash = 6,
  Percent = 7,
  LParen = 8,
  RParen = 9,
  Comma = 10,
  Semicolon = 11,
  Colon = 12,
  Assign = 13,
  Equal = 14,
  NotEqual = 15,
  Less = 16,
  Greater = 17,
  LessEqual = 18,
  GreaterEqual = 19,
  And = 20,
  Or = 21,
  Not = 22,
  End = 23,
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;   // identifiers upper-cased (ASCII letters only)
  double number = 0;  // value of a Number token, 0 otherwise
  SourcePos pos;      // position of the token's first byte
};

}  // namespace formula_engine
