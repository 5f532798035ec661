/*
 * Turns formula text into tokens one at a time, on demand. NextToken and PeekToken share a single
 * slot of lookahead and draw on Scan, which skips blanks and comments, notes the position and
 * chooses a string, number, identifier or operator scanner from the first byte. After construction
 * the byte index, line and column move together through Advance, which keeps reported positions in
 * step with the text. Malformed input is thrown as LexError, and the end of the text yields an End
 * token however often it is asked for.
 */
#include "formula/lexer.h"

#include <locale.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>

#include "formula/formula_error.h"

namespace formula_engine {
namespace {

bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}
bool IsAsciiLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsUtf8Lead(unsigned char c) {
  return c >= 0xC0 && c <= 0xF4;
}

// Byte count of the UTF-8 sequence a lead byte opens, 0 for other bytes.
std::size_t Utf8SequenceLength(unsigned char c) {
  if (c >= 0xC0 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF7) return 4;
  return 0;
}

// The number text must read the same whatever the process locale says
// about decimal points.
locale_t CLocale() {
  // Made once, on first use, and kept for the life of the process, because strtod_l needs a locale
  // handle for every number.
  static const locale_t kLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return kLocale;
}

}  // namespace

Lexer::Lexer(std::string source) : source_(std::move(source)) {
  if (source_.size() >= 3 && static_cast<unsigned char>(source_[0]) == 0xEF &&
      static_cast<unsigned char>(source_[1]) == 0xBB && static_cast<unsigned char>(source_[2]) == 0xBF) {
    index_ = 3;  // invisible to the user, so columns still start at 1
  }
}

Token Lexer::NextToken() {
  // The held token goes out first: index_ already stands past it, so scanning here would lose it.
  if (has_peeked_) {
    has_peeked_ = false;
    return std::move(peeked_);
  }
  return Scan();
}

Token Lexer::PeekToken() {
  if (!has_peeked_) {
    peeked_ = Scan();
    has_peeked_ = true;
  }
  return peeked_;
}

// A NUL byte counts as the end too, so the scanners stop at one even inside a longer string.
bool Lexer::AtEnd() const {
  return index_ >= source_.size() || source_[index_] == '\0';
}

unsigned char Lexer::Peek(std::size_t ahead) const {
  std::size_t at = index_ + ahead;
  return at < source_.size() ? static_cast<unsigned char>(source_[at]) : 0;
}

// Columns count bytes, so a three-byte UTF-8 character moves the column by 3. The read is
// unchecked, which obliges callers to rule out the end first.
void Lexer::Advance() {
  if (source_[index_] == '\n') {
    ++line_;
    column_ = 1;
  } else {
    ++column_;
  }
  ++index_;
}

void Lexer::SkipBlanksAndComments() {
  // Goes round again after a comment, since blanks or another comment may follow it.
  for (;;) {
    while (!AtEnd()) {
      unsigned char c = Peek();
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
      Advance();
    }
    if (AtEnd() || Peek() != '{') return;
    // Comments do not nest; an unclosed one runs to the end silently.
    while (!AtEnd() && Peek() != '}') Advance();
    if (!AtEnd()) Advance();
  }
}

Token Lexer::Scan() {
  SkipBlanksAndComments();
  // Taken after the blanks are skipped, so the position is that of the token's first character.
  SourcePos pos{line_, column_};
  if (AtEnd()) return Token{TokenKind::End, "", 0, pos};
  unsigned char c = Peek();
  if (c == '\'') return ScanString(pos);
  // A sign is not part of a number: -5 arrives as Minus followed by the number 5.
  if (IsDigit(c) || c == '.') return ScanNumber(pos);
  if (IsAsciiLetter(c) || c == '_' || IsUtf8Lead(c)) return ScanIdentifier(pos);
  return ScanOperator(pos);
}

Token Lexer::ScanString(SourcePos pos) {
  Advance();  // opening quote
  // There are no escapes: the text runs to the next quote, may span lines, and keeps its case,
  // unlike an identifier.
  std::size_t start = index_;
  while (!AtEnd() && Peek() != '\'') Advance();
  if (AtEnd()) throw LexError("unterminated string", pos);
  Token token{TokenKind::String, source_.substr(start, index_ - start), 0, pos};
  Advance();  // closing quote
  return token;
}

Token Lexer::ScanNumber(SourcePos pos) {
  std::size_t start = index_;
  while (!AtEnd() && IsDigit(Peek())) Advance();
  if (!AtEnd() && Peek() == '.') {
    Advance();
    while (!AtEnd() && IsDigit(Peek())) Advance();
  }
  if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
    Advance();
    if (!AtEnd() && (Peek() == '+' || Peek() == '-')) Advance();
    while (!AtEnd() && IsDigit(Peek())) Advance();
  }
  std::string text = source_.substr(start, index_ - start);
  // The longest convertible prefix counts: "5." is 5 and "1e" is 1.
  char* end = nullptr;
  // strtod_l sets errno on a range error but does not clear it on success, so an old ERANGE would
  // otherwise be taken for this number's.
  errno = 0;
  double value = strtod_l(text.c_str(), &end, CLocale());
  bool overflow = errno == ERANGE && std::isinf(value);
  // A lone "." converts nothing and is refused, as is 1e999, which overflows to infinity. An
  // underflow may set ERANGE too, but its result is finite and is kept.
  if (end == text.c_str() || overflow) throw LexError("invalid number literal", pos);
  return Token{TokenKind::Number, std::move(text), value, pos};
}

Token Lexer::ScanIdentifier(SourcePos pos) {
  std::string text;
  while (!AtEnd()) {
    unsigned char c = Peek();
    if (IsAsciiLetter(c) || IsDigit(c) || c == '_') {
      // ASCII letters are raised to upper case, so close and Close both become CLOSE and later
      // stages compare names in one form. Bytes of UTF-8 sequences are kept as they are.
      text.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c));
      Advance();
      continue;
    }
    std::size_t length = Utf8SequenceLength(c);
    if (length == 0 || index_ + length > source_.size()) break;
    // Taken whole: the bytes after the lead byte are not examined.
    for (std::size_t k = 0; k < length; ++k) {
      text.push_back(source_[index_]);
      Advance();
    }
  }
  // A lead byte whose sequence runs past the end consumes nothing; report it
  // rather than hand the parser an empty name that never advances.
  if (text.empty()) throw LexError(std::string("unexpected character '") + source_[index_] + "'", pos);
  return Token{TokenKind::Identifier, std::move(text), 0, pos};
}

Token Lexer::ScanOperator(SourcePos pos) {
  unsigned char c = Peek();
  Advance();
  auto single = [&](TokenKind kind) { return Token{kind, std::string(1, static_cast<char>(c)), 0, pos}; };
  // The first character is already consumed by the time this runs, so its Advance takes the second
  // one.
  auto twin = [&](TokenKind kind, const char* text) {
    Advance();
    return Token{kind, text, 0, pos};
  };
  switch (c) {
    case '+':
      return single(TokenKind::Plus);
    case '-':
      return single(TokenKind::Minus);
    case '*':
      return single(TokenKind::Star);
    case '/':
      return single(TokenKind::Slash);
    case '%':
      return single(TokenKind::Percent);
    case '(':
      return single(TokenKind::LParen);
    case ')':
      return single(TokenKind::RParen);
    case ',':
      return single(TokenKind::Comma);
    case ';':
      return single(TokenKind::Semicolon);
    case '=':
      return single(TokenKind::Equal);
    case ':':
      if (!AtEnd() && Peek() == '=') return twin(TokenKind::Assign, ":=");
      return single(TokenKind::Colon);
    case '<':
      if (!AtEnd() && Peek() == '>') return twin(TokenKind::NotEqual, "<>");
      if (!AtEnd() && Peek() == '=') return twin(TokenKind::LessEqual, "<=");
      return single(TokenKind::Less);
    case '>':
      if (!AtEnd() && Peek() == '=') return twin(TokenKind::GreaterEqual, ">=");
      return single(TokenKind::Greater);
    default:
      throw LexError(std::string("unexpected character '") + static_cast<char>(c) + "'", pos);
  }
}

}  // namespace formula_engine
