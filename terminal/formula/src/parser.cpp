/*
 * Builds the statement list of a formula by recursive descent over the lexer's tokens. The parser
 * holds one current token; a parse method starts on the first token of its construct and leaves
 * the token after it current. Precedence comes from the call chain, which runs from ParseOr down
 * through the AND, equality, comparison, additive, multiplicative and unary levels to
 * ParsePrimary, and back to ParseOr inside parentheses and call arguments. DepthGuard bounds the
 * recursion and CheckHeight the finished trees, both by kMaxNestingDepth. ApplyModifier turns the
 * words after a statement's expression into its style.
 */
#include "formula/parser.h"

#include <cstdlib>
#include <cstring>

#include "formula/formula_error.h"

namespace formula_engine {
namespace {

constexpr const char* kTooDeep = "formula nested too deeply";

// Guards one level of parser recursion (parentheses, prefix operators, calls).
class DepthGuard {
 public:
  DepthGuard(int& depth, SourcePos pos) : depth_(depth) {
    if (++depth_ > kMaxNestingDepth) {
      // An object whose constructor throws gets no destructor call, so the level has to be given
      // back here.
      --depth_;
      throw ParseError(kTooDeep, pos);
    }
  }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

bool StartsWith(const std::string& text, const char* prefix) {
  // A text shorter than the prefix compares unequal, so callers need no length test of their own.
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

struct NamedColor {
  const char* name;
  uint32_t argb;
};
constexpr NamedColor kNamedColors[] = {
    {"COLORRED", 0xFFFF0000},    {"COLORGREEN", 0xFF00FF00},   {"COLORBLUE", 0xFF0000FF},
    {"COLORYELLOW", 0xFFFFFF00}, {"COLORWHITE", 0xFFFFFFFF},   {"COLORBLACK", 0xFF000000},
    {"COLORCYAN", 0xFF00FFFF},   {"COLORMAGENTA", 0xFFFF00FF},
};

// COLOR followed by hexadecimal digits: RRGGBB gets full alpha, a longer
// value is taken as AARRGGBB; no digits at all means grey.
uint32_t HexColor(const std::string& digits) {
  const char* begin = digits.c_str();
  char* end = nullptr;
  // Reading stops at the first character that is not a hexadecimal digit, so 12XY counts as 0x12.
  unsigned long long value = std::strtoull(begin, &end, 16);
  if (end == begin) return 0xFF808080;
  if (value > 0xFFFFFFFFull) return 0xFFFFFFFF;  // saturate like a 32-bit conversion
  // The value decides, not the number of digits: 80FF0000 keeps its own alpha of 80, while
  // 00FF0000 is no larger than 0xFFFFFF and gets alpha FF, just as FF0000 does.
  if (value > 0xFFFFFF) return static_cast<uint32_t>(value);
  return static_cast<uint32_t>(value) | 0xFF000000u;
}

void ApplyModifier(const std::string& text, OutputStyle& style) {
  if (text == "NODRAW") {
    style.no_draw = true;
    return;
  }
  if (text == "NOFRAME") {
    style.no_frame = true;
    return;
  }
  if (text == "POINTDOT") {
    style.dotted = true;
    return;
  }
  if (text == "STICK") {
    style.stick = true;
    return;
  }
  if (text == "VOLSTICK") {
    style.color_stick = true;
    return;
  }
  if (text == "COLORSTICK") {
    style.color_stick = true;
    // An earlier SUBGRAPH0 is respected through has_subgraph, and a SUBGRAPH word that comes later
    // overwrites the 1 set here.
    if (!style.has_subgraph && style.subgraph == 0) style.subgraph = 1;
    return;
  }
  if (text == "DOTLINE") {
    style.dotted = true;
    return;
  }
  if (StartsWith(text, "LINETHICK") && text.size() > 9) {
    // One digit is read: LINETHICK3 sets a width of 3, and LINETHICK0 leaves the width as it was.
    if (text[9] >= '1' && text[9] <= '9') style.line_width = static_cast<float>(text[9] - '0');
    return;
  }
  // The exact names have to be tried before the general COLOR form, which would read COLORBLUE as
  // the hex digit B and COLORRED as grey.
  for (const auto& named : kNamedColors) {
    if (text == named.name) {
      style.has_color = true;
      style.color = named.argb;
      return;
    }
  }
  if (StartsWith(text, "COLOR")) {
    style.has_color = true;
    style.color = HexColor(text.substr(5));
    return;
  }
  if (StartsWith(text, "SUBGRAPH") && text.size() > 8) {
    if (text[8] >= '0' && text[8] <= '9') {
      style.subgraph = text[8] - '0';
      // Set for SUBGRAPH0 as well, which is how AssignDefaultSubgraph tells a chosen 0 from one
      // that was never set.
      style.has_subgraph = true;
    }
    return;
  }
  // Unknown modifiers are ignored so formulas written for richer engines still load.
}

}  // namespace

Parser::Parser(Lexer lexer) : lexer_(std::move(lexer)) {
  // Reads the first token at once, so constructing a parser can already throw a LexError.
  Advance();
}

void Parser::Advance() {
  current_ = lexer_.NextToken();
}

Token Parser::Expect(TokenKind kind, const char* message) {
  if (current_.kind != kind) throw ParseError(message, current_.pos);
  Token token = current_;
  Advance();
  return token;
}

// AND, OR, NOT and MOD arrive as ordinary identifiers. The word must be given in upper case, since
// that is how the lexer delivers letters.
bool Parser::AtWord(const char* word) const {
  return current_.kind == TokenKind::Identifier && current_.text == word;
}

// Hands the node back unchanged when it is within the limit, so calls can wrap a new node in
// place. In 1+1+1+... ParseAdditive loops without raising depth_, yet each step sets the tree one
// level higher, and recursive walks such as CollectIdentifiers go as deep as the tree.
ExprPtr Parser::CheckHeight(ExprPtr node) {
  // Long operator chains build deep trees without deep parser recursion.
  if (node->height() > kMaxNestingDepth) throw ParseError(kTooDeep, node->position());
  return node;
}

ExprPtr Parser::MakeBinary(TokenKind op, ExprPtr left, ExprPtr right) {
  return CheckHeight(std::make_unique<BinaryExpr>(op, std::move(left), std::move(right)));
}

StatementList Parser::ParseProgram() {
  StatementList statements;
  while (current_.kind != TokenKind::End) {
    FormulaStatement statement;
    // One token past the name is needed to tell A:=1 and A:1 from an expression such as A+1.
    // Peeking leaves current_ in place for ParseOr when it turns out to be an expression.
    TokenKind next = current_.kind == TokenKind::Identifier ? lexer_.PeekToken().kind : TokenKind::End;
    if (current_.kind == TokenKind::Identifier && (next == TokenKind::Assign || next == TokenKind::Colon)) {
      statement.kind = next == TokenKind::Assign ? StatementKind::Assignment : StatementKind::Output;
      statement.name = current_.text;
      statement.pos = current_.pos;
      // Steps over the name, then over the ':=' or ':'.
      Advance();
      Advance();
      statement.expr = ParseOr();
      if (statement.kind == StatementKind::Assignment) {
        if (current_.kind == TokenKind::Comma) {
          ParseModifiers(statement.style);
          // Marks an assignment that carries modifiers; an output has its modifiers read without
          // setting this flag.
          statement.styled = true;
        }
        Expect(TokenKind::Semicolon, "expected ';' after assignment");
      } else {
        ParseModifiers(statement.style);
        Expect(TokenKind::Semicolon, "expected ';' after output");
      }
    } else {
      statement.kind = StatementKind::Expression;
      statement.expr = ParseOr();
      statement.pos = statement.expr->position();
      Expect(TokenKind::Semicolon, "expected ';' after expression");
    }
    statements.push_back(std::move(statement));
  }
  return statements;
}

// Without a comma this leaves the style alone. Where two words set the same field the later one
// wins: COLORRED,COLORBLUE ends up blue.
void Parser::ParseModifiers(OutputStyle& style) {
  while (current_.kind == TokenKind::Comma) {
    Advance();
    if (current_.kind != TokenKind::Identifier) throw ParseError("expected modifier after ','", current_.pos);
    std::string text = current_.text;
    Advance();
    ApplyModifier(text, style);
  }
}

ExprPtr Parser::ParseOr() {
  ExprPtr left = ParseAnd();
  while (AtWord("OR")) {
    Advance();
    left = MakeBinary(TokenKind::Or, std::move(left), ParseAnd());
  }
  return left;
}

ExprPtr Parser::ParseAnd() {
  ExprPtr left = ParseEquality();
  while (AtWord("AND")) {
    Advance();
    left = MakeBinary(TokenKind::And, std::move(left), ParseEquality());
  }
  return left;
}

ExprPtr Parser::ParseEquality() {
  ExprPtr left = ParseComparison();
  while (current_.kind == TokenKind::Equal || current_.kind == TokenKind::NotEqual) {
    TokenKind op = current_.kind;
    Advance();
    left = MakeBinary(op, std::move(left), ParseComparison());
  }
  return left;
}

ExprPtr Parser::ParseComparison() {
  ExprPtr left = ParseAdditive();
  while (current_.kind == TokenKind::Less || current_.kind == TokenKind::Greater ||
         current_.kind == TokenKind::LessEqual || current_.kind == TokenKind::GreaterEqual) {
    TokenKind op = current_.kind;
    Advance();
    // A chain is not a range test: 1<C<3 groups as (1<C)<3, which compares the first result with
    // 3.
    left = MakeBinary(op, std::move(left), ParseAdditive());
  }
  return left;
}

ExprPtr Parser::ParseAdditive() {
  ExprPtr left = ParseMultiplicative();
  while (current_.kind == TokenKind::Plus || current_.kind == TokenKind::Minus) {
    TokenKind op = current_.kind;
    Advance();
    // Folding each step into left groups equal operators from the left, so 10-4-3 becomes
    // (10-4)-3. The other binary levels work the same way.
    left = MakeBinary(op, std::move(left), ParseMultiplicative());
  }
  return left;
}

ExprPtr Parser::ParseMultiplicative() {
  ExprPtr left = ParseUnary();
  for (;;) {
    TokenKind op;
    if (current_.kind == TokenKind::Star || current_.kind == TokenKind::Slash ||
        current_.kind == TokenKind::Percent) {
      op = current_.kind;
    } else if (AtWord("MOD")) {
      // MOD and % yield the same operator, so later stages have one case to handle.
      op = TokenKind::Percent;
    } else {
      return left;
    }
    Advance();
    left = MakeBinary(op, std::move(left), ParseUnary());
  }
}

// Prefix operators bind tighter than the binary ones, so NOT A=B is read as (NOT A)=B. A run such
// as ---1 recurses once per sign, and each recursion takes a level of depth.
ExprPtr Parser::ParseUnary() {
  TokenKind op;
  if (current_.kind == TokenKind::Minus) {
    op = TokenKind::Minus;
  } else if (AtWord("NOT")) {
    op = TokenKind::Not;
  } else {
    return ParsePrimary();
  }
  SourcePos pos = current_.pos;
  DepthGuard guard(depth_, pos);
  Advance();
  return CheckHeight(std::make_unique<UnaryExpr>(op, ParseUnary(), pos));
}

ExprPtr Parser::ParsePrimary() {
  switch (current_.kind) {
    case TokenKind::Number: {
      auto node = std::make_unique<NumberExpr>(current_.number, current_.pos);
      Advance();
      return node;
    }
    case TokenKind::String: {
      auto node = std::make_unique<StringExpr>(current_.text, current_.pos);
      Advance();
      return node;
    }
    case TokenKind::Identifier: {
      std::string name = current_.text;
      SourcePos pos = current_.pos;
      Advance();
      return ParseCallOrIdent(std::move(name), pos);
    }
    case TokenKind::LParen: {
      // Parentheses leave no node in the tree, so CheckHeight cannot see them and this guard alone
      // bounds them.
      DepthGuard guard(depth_, current_.pos);
      Advance();
      ExprPtr inner = ParseOr();
      Expect(TokenKind::RParen, "expected ')'");
      return inner;
    }
    default:
      throw ParseError("expected expression", current_.pos);
  }
}

ExprPtr Parser::ParseCallOrIdent(std::string name, SourcePos pos) {
  if (current_.kind != TokenKind::LParen) return std::make_unique<IdentExpr>(std::move(name), pos);
  DepthGuard guard(depth_, pos);
  Advance();
  std::vector<ExprPtr> args;
  // F() gives an empty argument list, whereas F(,) and F(1,) fail in ParsePrimary because an
  // expression has to stand on each side of a comma.
  if (current_.kind != TokenKind::RParen) {
    args.push_back(ParseOr());
    while (current_.kind == TokenKind::Comma) {
      Advance();
      args.push_back(ParseOr());
    }
  }
  if (current_.kind != TokenKind::RParen) throw ParseError("expected ')' after arguments", current_.pos);
  Advance();
  return CheckHeight(std::make_unique<CallExpr>(std::move(name), std::move(args), pos));
}

}  // namespace formula_engine
