/*
 * Parses formula texts and checks tree shape, statement kinds, style modifiers, error positions
 * and nesting limits. Parse feeds a lexer to the parser and returns the statements; Show turns an
 * expression tree back into text with explicit grouping, using OpText for operators, so precedence
 * can be compared as a string. The last test goes beyond parsing and also compiles and evaluates
 * through the shared helpers.
 */
#include "formula/parser.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "formula/formula_error.h"
#include "formula_test_util.h"

namespace formula_engine {
namespace {

const char* OpText(TokenKind op) {
  switch (op) {
    case TokenKind::Plus:
      return "+";
    case TokenKind::Minus:
      return "-";
    case TokenKind::Star:
      return "*";
    case TokenKind::Slash:
      return "/";
    case TokenKind::Percent:
      return "%";
    case TokenKind::Equal:
      return "=";
    case TokenKind::NotEqual:
      return "<>";
    case TokenKind::Less:
      return "<";
    case TokenKind::Greater:
      return ">";
    case TokenKind::LessEqual:
      return "<=";
    case TokenKind::GreaterEqual:
      return ">=";
    case TokenKind::And:
      return "AND";
    case TokenKind::Or:
      return "OR";
    case TokenKind::Not:
      return "NOT";
    default:
      // Any other kind in an operator node shows up as a visible mismatch instead of passing for
      // an operator.
      return "?";
  }
}

// The tree with every operator node parenthesised.
std::string Show(const Expr* expr) {
  std::ostringstream out;
  switch (expr->type()) {
    case ExprType::Number:
      out << static_cast<const NumberExpr*>(expr)->value;
      break;
    case ExprType::String:
      out << "'" << static_cast<const StringExpr*>(expr)->text << "'";
      break;
    case ExprType::Ident:
      out << static_cast<const IdentExpr*>(expr)->name;
      break;
    case ExprType::Unary: {
      const auto* unary = static_cast<const UnaryExpr*>(expr);
      out << "(" << OpText(unary->op) << " " << Show(unary->operand.get()) << ")";
      break;
    }
    case ExprType::Binary: {
      const auto* binary = static_cast<const BinaryExpr*>(expr);
      out << "(" << Show(binary->left.get()) << " " << OpText(binary->op) << " " << Show(binary->right.get())
          << ")";
      break;
    }
    case ExprType::Call: {
      const auto* call = static_cast<const CallExpr*>(expr);
      out << call->name << "[";
      // Square brackets and commas without spaces keep calls distinct from grouping: ma(c, 5)
      // prints as MA[C,5].
      for (std::size_t k = 0; k < call->args.size(); ++k) out << (k ? "," : "") << Show(call->args[k].get());
      out << "]";
      break;
    }
  }
  return out.str();
}

StatementList Parse(const std::string& text) {
  // Both the lexer and the parser are temporaries that end with this statement, so the returned
  // list has to stand on its own.
  return Parser(Lexer(text)).ParseProgram();
}

TEST(ParserTest, PrecedenceAndShape) {
  struct Row {
    const char* input;
    const char* expected;
  };
  // Unary minus binds tighter than *, and MOD shares a level with * from left to right, so c mod 2
  // * 3 is (C % 2) * 3. Ordering comparisons bind tighter than = and <>. A lone AND where an
  // operand is expected is read as a name.
  const Row rows[] = {
      {"1-2-3;", "((1 - 2) - 3)"},
      {"A OR B AND C;", "(A OR (B AND C))"},
      {"A = B < C;", "(A = (B < C))"},
      {"C MOD 2;", "(C % 2)"},
      {"c mod 2 * 3;", "((C % 2) * 3)"},
      {"-2*3;", "((- 2) * 3)"},
      {"NOT A AND B;", "((NOT A) AND B)"},
      {"- - C;", "(- (- C))"},
      {"(1+2)*3;", "((1 + 2) * 3)"},
      {"F();", "F[]"},
      {"ma(c, 5) + 'x';", "(MA[C,5] + 'x')"},
      {"AND;", "AND"},
      {"A <> B >= C;", "(A <> (B >= C))"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    StatementList statements = Parse(row.input);
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_EQ(statements[0].kind, StatementKind::Expression);
    EXPECT_EQ(Show(statements[0].expr.get()), row.expected);
  }
}

TEST(ParserTest, StatementKindsAndPositions) {
  StatementList statements = Parse("X := C;\n  A : X, COLORRED;\nMA(C, 5);\nY := C, DOTLINE;");
  ASSERT_EQ(statements.size(), 4u);
  EXPECT_EQ(statements[0].kind, StatementKind::Assignment);
  EXPECT_FALSE(statements[0].styled);
  EXPECT_EQ(statements[1].kind, StatementKind::Output);
  EXPECT_EQ(statements[1].name, "A");
  // A statement's position is that of its first token: two spaces of indent put A at column 3.
  EXPECT_EQ(statements[1].pos.line, 2);
  EXPECT_EQ(statements[1].pos.column, 3);
  EXPECT_EQ(statements[2].kind, StatementKind::Expression);
  EXPECT_TRUE(statements[2].name.empty());
  EXPECT_EQ(statements[2].pos.line, 3);
  EXPECT_TRUE(statements[3].styled);
  EXPECT_TRUE(statements[3].style.dotted);
  EXPECT_TRUE(Parse("").empty());
  EXPECT_TRUE(Parse("  {only a comment}  ").empty());
}

TEST(ParserTest, Modifiers) {
  struct Row {
    const char* name;
    const char* input;
    OutputStyle expected;
  };
  // Applies one change to a default style, so a row spells out just the fields that differ from
  // the defaults.
  auto style = [](auto change) {
    OutputStyle s;
    change(s);
    return s;
  };
  // Colours are stored as alpha, red, green, blue. Six hex digits get an opaque alpha, so 00FF00
  // becomes 0xFF00FF00; eight bring their own. Nine digits overflow and saturate to 0xFFFFFFFF, a
  // 0X prefix is skipped, and a name with no leading hex digits falls back to grey 0xFF808080.
  const Row rows[] = {
      {"red and thick", "A : C, COLORRED, LINETHICK2;", style([](OutputStyle& s) {
         s.has_color = true;
         s.color = 0xFFFF0000;
         s.line_width = 2;
       })},
      {"rgb hex", "A : C, COLOR00FF00;", style([](OutputStyle& s) {
         s.has_color = true;
         s.color = 0xFF00FF00;
       })},
      {"argb hex", "A : C, COLOR80FF0000;", style([](OutputStyle& s) {
         s.has_color = true;
         s.color = 0x80FF0000;
       })},
      {"no digits is grey", "A : C, COLORQQ;", style([](OutputStyle& s) {
         s.has_color = true;
         s.color = 0xFF808080;
       })},
      {"underscore stops hex", "A : C, COLOR_RED;", style([](OutputStyle& s) {
         s.has_color = true;
         s.color = 0xFF808080;
       })},
      {"unknown ignored", "A : C, FOO;", OutputStyle{}},
      {"too many digits saturate", "A : C, COLOR1FF0000FF;", style([](OutputStyle& s) {
         s.has_color = true;
         s.color = 0xFFFFFFFF;
       })},
      {"0x prefix", "A : C, COLOR0X00FF;", style([](OutputStyle& s) {
         s.has_color = true;
         s.color = 0xFF0000FF;
       })},
      {"one thickness digit", "A : C, LINETHICK25;", style([](OutputStyle& s) { s.line_width = 2; })},
      {"bare linethick", "A : C, LINETHICK, SUBGRAPH;", OutputStyle{}},
      {"colorstick", "A : C, COLORSTICK;", style([](OutputStyle& s) {
         // COLORSTICK alone moves the line to subgraph 1 but leaves has_subgraph at its default; a
         // SUBGRAPH2 given earlier wins over that choice, as the next row shows.
         s.color_stick = true;
         s.subgraph = 1;
       })},
      {"colorstick keeps subgraph", "A : C, SUBGRAPH2, COLORSTICK;", style([](OutputStyle& s) {
         s.color_stick = true;
         s.subgraph = 2;
         s.has_subgraph = true;
       })},
      {"flags", "A : C, NODRAW, NOFRAME, POINTDOT, STICK, VOLSTICK;",
       style([](OutputStyle& s) { s.no_draw = s.no_frame = s.dotted = s.stick = s.color_stick = true; })},
      {"later overrides", "A : C, COLORRED, COLORBLUE;", style([](OutputStyle& s) {
         s.has_color = true;
         s.color = 0xFF0000FF;
       })},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StatementList statements = Parse(row.input);
    ASSERT_EQ(statements.size(), 1u);
    const OutputStyle& s = statements[0].style;
    // Fields are compared one by one, so a new field of OutputStyle goes unchecked until it is
    // added here.
    EXPECT_EQ(s.color, row.expected.color);
    EXPECT_EQ(s.has_color, row.expected.has_color);
    EXPECT_EQ(s.line_width, row.expected.line_width);
    EXPECT_EQ(s.dotted, row.expected.dotted);
    EXPECT_EQ(s.stick, row.expected.stick);
    EXPECT_EQ(s.color_stick, row.expected.color_stick);
    EXPECT_EQ(s.subgraph, row.expected.subgraph);
    EXPECT_EQ(s.has_subgraph, row.expected.has_subgraph);
    EXPECT_EQ(s.no_draw, row.expected.no_draw);
    EXPECT_EQ(s.no_frame, row.expected.no_frame);
  }
}

std::string Repeat(const std::string& part, int count) {
  std::string out;
  for (int k = 0; k < count; ++k) out += part;
  return out;
}

TEST(ParserTest, Errors) {
  struct Row {
    const char* name;
    std::string input;
    std::string message;
    int line;
    int column;
  };
  // A missing token is reported at the token found in its place, or just past the end: X := C has
  // six characters and gives column 7. The depth rows need 300 to exceed kMaxNestingDepth. Their
  // error sits on the first level too many, so ABS( with four columns per level gives 4 *
  // kMaxNestingDepth + 1. The chain of + has no brackets but grows a tree deep to the left, and is
  // reported at its start.
  const Row rows[] = {
      {"assignment without semicolon", "X := C", "expected ';' after assignment", 1, 7},
      {"output without semicolon", "A : C D;", "expected ';' after output", 1, 7},
      {"expression without semicolon", "C C;", "expected ';' after expression", 1, 3},
      {"modifier not a name", "A : C, 5;", "expected modifier after ','", 1, 8},
      {"trailing comma in call", "F(1,);", "expected expression", 1, 5},
      {"missing comma in call", "F(1 2);", "expected ')' after arguments", 1, 5},
      {"unclosed parenthesis", "(1+2;", "expected ')'", 1, 5},
      {"prefix plus", "+1;", "expected expression", 1, 1},
      {"lexer error passes through", "A : 1e999;", "invalid number literal", 1, 5},
      {"parentheses too deep", Repeat("(", 300) + "1" + Repeat(")", 300) + ";", "formula nested too deeply",
       1, kMaxNestingDepth + 1},
      {"calls too deep", Repeat("ABS(", 300) + "1" + Repeat(")", 300) + ";", "formula nested too deeply", 1,
       4 * kMaxNestingDepth + 1},
      {"prefix operators too deep", Repeat("-", 300) + "1;", "formula nested too deeply", 1,
       kMaxNestingDepth + 1},
      {"operator chain too deep", "1" + Repeat("+1", 300) + ";", "formula nested too deeply", 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      Parse(row.input);
      ADD_FAILURE() << "no error";
    } catch (const FormulaError& error) {
      EXPECT_EQ(error.what(), row.message);
      EXPECT_EQ(error.pos().line, row.line);
      EXPECT_EQ(error.pos().column, row.column);
    }
  }
}

TEST(ParserTest, NestingWithinTheLimitStillWorks) {
  using testing::LineA;
  // 200 parentheses and 200 additions pass together though 300 of either fail, so the two depths
  // are not added up. The result is the close plus 200: 1 gives 201.
  std::string text = "A : " + Repeat("(", 200) + "C" + Repeat(")", 200) + Repeat("+1", 200) + ";";
  testing::ExpectSeriesNear(LineA(text, {1, 2}), {201, 202});
  // Depth starts afresh with a new statement, so 5000 short ones stay within the limit.
  EXPECT_EQ(testing::CompileError(Repeat("A : C;\n", 5000)), "");
}

}  // namespace
}  // namespace formula_engine
