/*
 * Runs short texts through the lexer and compares token kinds, texts, number values, positions and
 * error messages. Tokens drains a lexer up to and including its End token, and Kinds flattens that
 * list into one string so that a table row can state a whole sequence. A lexing error leaves
 * Tokens as an exception, which the error table catches and inspects.
 */
#include "formula/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/formula_error.h"

namespace formula_engine {
namespace {

std::vector<Token> Tokens(const std::string& text) {
  Lexer lexer(text);
  std::vector<Token> tokens;
  for (;;) {
    tokens.push_back(lexer.NextToken());
    if (tokens.back().kind == TokenKind::End) return tokens;
  }
}

// Kinds are printed as the numeric values of TokenKind, so inserting or reordering enumerators
// changes the expected strings. For example a:=1; becomes 2:A 13 0:1 11 23, where only names,
// strings and numbers carry their text.
std::string Kinds(const std::string& text) {
  std::string out;
  for (const Token& token : Tokens(text)) {
    if (!out.empty()) out += ' ';
    out += std::to_string(static_cast<int>(token.kind));
    if (token.kind == TokenKind::Identifier || token.kind == TokenKind::String ||
        token.kind == TokenKind::Number) {
      out += ':' + token.text;
    }
  }
  return out;
}

TEST(LexerTest, TokenSequences) {
  struct Row {
    const char* name;
    // A std::string rather than a char pointer, because one input holds a zero byte in the middle
    // and needs its explicit length of 3.
    std::string input;
    std::string expected;  // kind codes, with text for names, texts and numbers
  };
  const Row rows[] = {
      {"assignment", "a:=1;", "2:A 13 0:1 11 23"},
      {"not equal", "x<>y", "2:X 15 2:Y 23"},
      {"less then greater", "x< >y", "2:X 16 17 2:Y 23"},
      {"equal then greater", "x=>y", "2:X 14 17 2:Y 23"},
      {"two equals", "==", "14 14 23"},
      {"comparisons", "<= >= < > : ,", "18 19 16 17 12 10 23"},
      {"arithmetic", "+-*/%()", "3 4 5 6 7 8 9 23"},
      {"double slash is no comment", "//", "6 6 23"},
      {"comments", "{a}{b}X", "2:X 23"},
      {"unclosed comment", "X {never closed", "2:X 23"},
      {"case folding", "ma Ma", "2:MA 2:MA 23"},
      {"chinese identifier", "\xE5\x9D\x87\xE7\xBA\xBF:=1", "2:\xE5\x9D\x87\xE7\xBA\xBF 13 0:1 23"},
      {"identifier with digits", "ma5_x", "2:MA5_X 23"},
      {"numbers", ".5 5. 1e 1.2.3", "0:.5 0:5. 0:1e 0:1.2 0:.3 23"},
      {"string spans lines", "'a\nb' X", "1:a\nb 2:X 23"},
      {"nul ends the text", std::string("X\0Y", 3), "2:X 23"},
      {"byte-order mark skipped", "\xEF\xBB\xBFX", "2:X 23"},
      {"empty", "", "23"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Kinds(row.input), row.expected);
  }
}

TEST(LexerTest, NumberValues) {
  struct Row {
    const char* input;
    double expected;
  };
  // An exponent mark without digits adds nothing, so 1e is 1. Underflow is accepted as 0, while
  // overflow such as 1e999 is an error.
  const Row rows[] = {{".5", 0.5}, {"5.", 5}, {"1e", 1}, {"2.5e2", 250}, {"1E-2", 0.01}, {"1e-400", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    EXPECT_DOUBLE_EQ(Tokens(row.input)[0].number, row.expected);
  }
}

TEST(LexerTest, Positions) {
  auto tokens = Tokens("{a}{b}X");
  EXPECT_EQ(tokens[0].pos.line, 1);
  // Skipped comments still count: {a}{b} fills columns 1 to 6, so X stands at 7.
  EXPECT_EQ(tokens[0].pos.column, 7);
  tokens = Tokens("\tA\n  B");
  EXPECT_EQ(tokens[0].pos.column, 2);  // a tab is one column
  EXPECT_EQ(tokens[1].pos.line, 2);
  EXPECT_EQ(tokens[1].pos.column, 3);
  tokens = Tokens("'x\ny' Z");
  EXPECT_EQ(tokens[1].pos.line, 2);
  tokens = Tokens(
      "\xEF\xBB\xBF"
      "AB");
  EXPECT_EQ(tokens[0].pos.column, 1);
}

TEST(LexerTest, Errors) {
  struct Row {
    const char* name;
    std::string input;
    std::string message;
    int line;
    int column;
  };
  // The position is where the offending token starts, not where the fault is noticed: the string
  // left open on line two reports its opening quote at column 3. A cut-off multi-byte sequence is
  // reported by its first byte alone, at column 3 after AB.
  const Row rows[] = {
      {"exclamation", "A!", "unexpected character '!'", 1, 2},
      {"double quote", "\"abc\"", "unexpected character '\"'", 1, 1},
      {"ampersand", "A & B", "unexpected character '&'", 1, 3},
      {"continuation byte", "\x80", "unexpected character '\x80'", 1, 1},
      {"cut-off sequence after a name", "AB\xE5\x9D", "unexpected character '\xE5'", 1, 3},
      {"cut-off sequence alone", "\xF0", "unexpected character '\xF0'", 1, 1},
      {"unterminated string", "'abc", "unterminated string", 1, 1},
      {"unterminated on line two", "X\n  'abc", "unterminated string", 2, 3},
      {"lone point", ".", "invalid number literal", 1, 1},
      {"overflow", "1e999", "invalid number literal", 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      Tokens(row.input);
      ADD_FAILURE() << "no error";
    } catch (const LexError& error) {
      EXPECT_EQ(error.what(), row.message);
      EXPECT_EQ(error.kind(), "LexError");
      EXPECT_EQ(error.pos().line, row.line);
      EXPECT_EQ(error.pos().column, row.column);
    }
  }
}

TEST(LexerTest, PeekThenNextAndEndRepeats) {
  Lexer lexer("A B");
  EXPECT_EQ(lexer.PeekToken().text, "A");
  EXPECT_EQ(lexer.PeekToken().text, "A");
  EXPECT_EQ(lexer.NextToken().text, "A");
  EXPECT_EQ(lexer.NextToken().text, "B");
  EXPECT_EQ(lexer.NextToken().kind, TokenKind::End);
  // Asking again after the end yields End once more, so a reader that looks past the last token
  // needs no bounds check.
  EXPECT_EQ(lexer.NextToken().kind, TokenKind::End);
  EXPECT_EQ(lexer.PeekToken().kind, TokenKind::End);
}

}  // namespace
}  // namespace formula_engine
