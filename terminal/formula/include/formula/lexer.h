#pragma once
// Turns formula text (UTF-8 bytes) into tokens with one token of look-ahead.

#include <cstddef>
#include <string>

#include "formula/token.h"

namespace formula_engine {

class Lexer {
 public:
  // A leading UTF-8 byte-order mark is skipped (editors add one on save).
  explicit Lexer(std::string source);

  // Throws LexError on bad input; keeps returning End once the text is used up.
  Token NextToken();
  Token PeekToken();

 private:
  Token Scan();
  void SkipBlanksAndComments();
  bool AtEnd() const;
  unsigned char Peek(std::size_t ahead = 0) const;
  void Advance();
  Token ScanString(SourcePos pos);
  Token ScanNumber(SourcePos pos);
  Token ScanIdentifier(SourcePos pos);
  Token ScanOperator(SourcePos pos);

  std::string source_;
  std::size_t index_ = 0;
  int32_t line_ = 1;
  int32_t column_ = 1;
  bool has_peeked_ = false;
  Token peeked_;
};

}  // namespace formula_engine
