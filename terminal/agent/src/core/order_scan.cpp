/*
 * Finds the lines of Python source that refer to order functions, directly or through other names
 * bound to them, and the lines that look names up at run time. The Lexer splits the code into
 * statements of tokens with indent and bracket depth. The Scanner then repeats its binding pass
 * over the statements until the set of aliases stops growing, and marks lines in a final pass.
 * Aliases are plain names without scope, so a name bound in one function counts throughout the
 * code.
 */
#include "agent/core/order_scan.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "zov/ascii_text.h"

namespace quorvel::agent {
namespace {

// Depth is taken before a bracket changes it, so an opening bracket carries the outer depth and
// its closing bracket the inner one: in f(x) the depths are 0, 0, 1, 1.
struct Token {
  enum Kind { kName, kString, kNumber, kOp, kEnd } kind = kOp;
  std::string text;  // a string's contents without its quotes
  std::size_t line = 0;
  std::size_t last_line = 0;  // a string may span lines
  int depth = 0;              // bracket depth before the token
  bool fstring = false;
};

// A logical line: what runs as one statement (or a block's header).
struct Statement {
  std::vector<Token> tokens;
  std::size_t indent = 0;
};

bool NameStart(unsigned char c) {
  // Bytes from 0x80 up belong to names, which keeps a UTF-8 identifier in one token.
  return std::isalpha(c) || c == '_' || c >= 0x80;
}
bool NamePart(unsigned char c) {
  return NameStart(c) || std::isdigit(c);
}

// Python's lexical rules, as far as telling names from strings, comments and
// operators needs; broken input (an unclosed string or bracket) is read to
// its end rather than refused, so nothing hides behind a syntax error.
class Lexer {
 public:
  explicit Lexer(const std::string& code) : code_(code) {}

  std::vector<Statement> Statements() {
    std::vector<Statement> out;
    Statement current;
    bool line_start = true;
    std::size_t indent = 0;
    auto end_statement = [&] {
      // Blank lines, comment lines and repeated semicolons leave no tokens and so produce no
      // statement.
      if (!current.tokens.empty()) {
        current.indent = indent;
        out.push_back(std::move(current));
      }
      current = Statement{};
    };
    while (i_ < code_.size()) {
      const unsigned char c = static_cast<unsigned char>(code_[i_]);
      // Indentation counts just at the start of a statement. Inside brackets a new line continues
      // the statement, and statements after a ";" share the indent of their line.
      if (line_start && depth_ == 0 && current.tokens.empty()) {
        std::size_t column = 0;
        while (i_ < code_.size() && (code_[i_] == ' ' || code_[i_] == '\t')) {
          // A tab moves to the next multiple of eight: from column 3 it adds 5 and lands on 8.
          column += code_[i_] == '\t' ? 8 - column % 8 : 1;
          ++i_;
        }
        indent = column;
        line_start = false;
        continue;
      }
      line_start = false;
      if (c == '\n') {
        ++i_;
        ++line_;
        line_start = true;
        // A newline within brackets does not end the statement, so a call spread over several
        // lines stays in one piece.
        if (depth_ == 0) end_statement();
        continue;
      }
      if (c == '\\' && i_ + 1 < code_.size() && (code_[i_ + 1] == '\n' || code_[i_ + 1] == '\r')) {
        // Skips the backslash with its line ending, three characters for CRLF and otherwise two.
        // The line is still counted, or later line numbers would be too low.
        i_ += code_[i_ + 1] == '\r' && i_ + 2 < code_.size() && code_[i_ + 2] == '\n' ? 3 : 2;
        ++line_;
        continue;
      }
      if (c == '#') {
        while (i_ < code_.size() && code_[i_] != '\n') ++i_;
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++i_;
        continue;
      }
      if (c == ';' && depth_ == 0) {
        ++i_;
        end_statement();
        continue;
      }
      current.tokens.push_back(Next());
    }
    // The last statement may have no newline after it.
    end_statement();
    return out;
  }

 private:
  Token Next() {
    Token token;
    token.line = token.last_line = line_;
    token.depth = depth_;
    const unsigned char c = static_cast<unsigned char>(code_[i_]);
    if (NameStart(c)) {
      std::size_t end = i_;
      while (end < code_.size() && NamePart(static_cast<unsigned char>(code_[end]))) ++end;
      const std::string word = code_.substr(i_, end - i_);
      const std::string prefix = zov::AsciiLower(word);
      // One or two letters out of r, b, u and f directly before a quote are a string prefix, as in
      // rb"..."; the same letters without a quote are an ordinary name.
      const bool string_prefix = prefix.size() <= 2 && prefix.find_first_not_of("rbuf") == std::string::npos;
      if (string_prefix && end < code_.size() && (code_[end] == '\'' || code_[end] == '"')) {
        i_ = end;
        ReadString(token);
        token.fstring = prefix.find('f') != std::string::npos;
        return token;
      }
      token.kind = Token::kName;
      token.text = word;
      i_ = end;
      return token;
    }
    if (c == '\'' || c == '"') {
      ReadString(token);
      return token;
    }
    if (std::isdigit(c) || (c == '.' && i_ + 1 < code_.size() && std::isdigit(code_[i_ + 1]))) {
      std::size_t end = i_;
      // Letters and underscores are taken along, so 0x1F or 1_000 is one token and its letters are
      // not read as a name.
      while (end < code_.size() && (NamePart(static_cast<unsigned char>(code_[end])) || code_[end] == '.'))
        ++end;
      token.kind = Token::kNumber;
      token.text = code_.substr(i_, end - i_);
      i_ = end;
      return token;
    }
    token.kind = Token::kOp;
    // Longer operators come before their own beginnings, so "**=" is not cut to "**". Reading "=="
    // as one token matters for Bind, which would otherwise see an assignment.
    static const char* const kLong[] = {"**=", "//=", ">>=", "<<=", "==", "!=", "<=", ">=", ":=", "->", "+=",
                                        "-=",  "*=",  "/=",  "%=",  "&=", "|=", "^=", "@=", "**", "//"};
    for (const char* op : kLong) {
      if (code_.compare(i_, std::char_traits<char>::length(op), op) == 0) {
        token.text = op;
        i_ += token.text.size();
        return token;
      }
    }
    token.text = std::string(1, static_cast<char>(c));
    ++i_;
    if (c == '(' || c == '[' || c == '{') ++depth_;
    // A stray closing bracket leaves the depth at 0; a negative depth would stop later newlines
    // from ending statements.
    if ((c == ')' || c == ']' || c == '}') && depth_ > 0) --depth_;
    return token;
  }

  // At the opening quote: the string's contents into `token`.
  void ReadString(Token& token) {
    token.kind = Token::kString;
    const char quote = code_[i_];
    const bool triple = code_.compare(i_, 3, std::string(3, quote)) == 0;
    i_ += triple ? 3 : 1;
    while (i_ < code_.size()) {
      const char c = code_[i_];
      if (c == '\\' && i_ + 1 < code_.size()) {
        if (code_[i_ + 1] == '\n') ++line_;
        // The backslash and the character after it are stored as written, and an escaped quote
        // therefore does not close the string. An escaped newline still counts as a line.
        token.text.append(code_, i_, 2);
        i_ += 2;
        continue;
      }
      if (triple ? code_.compare(i_, 3, std::string(3, quote)) == 0 : c == quote) {
        i_ += triple ? 3 : 1;
        break;
      }
      if (c == '\n') {
        // The newline is left unread, so Statements counts it and ends the statement there.
        if (!triple) break;  // unclosed: the line ends it
        ++line_;
      }
      token.text.push_back(c);
      ++i_;
    }
    token.last_line = line_;
  }

  // Held by reference: the source text has to outlive the Lexer.
  const std::string& code_;
  std::size_t i_ = 0;
  std::size_t line_ = 1;
  int depth_ = 0;
};

// Names whose effect depends on names computed at run time.
bool IsDynamicName(const std::string& name) {
  static const std::set<std::string> kDynamic = {
      "exec",         "eval",     "compile",          "getattr",     "globals",
      "locals",       "vars",     "__import__",       "importlib",   "__builtins__",
      "builtins",     "__dict__", "__getattribute__", "__getattr__", "attrgetter",
      "methodcaller", "modules",  "import_module"};
  // Compares the whole name and its case, so getattr matches and my_getattr does not.
  return kDynamic.count(name) != 0;
}

// The words of a string's contents: a string naming an order function is a
// reference (getattr(api, "order_shares")), and an f-string's fields are code.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  for (std::size_t i = 0; i < text.size();) {
    if (!NameStart(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && NamePart(static_cast<unsigned char>(text[end]))) ++end;
    words.push_back(text.substr(i, end - i));
    i = end;
  }
  return words;
}

class Scanner {
 public:
  explicit Scanner(std::vector<Statement> statements) : statements_(std::move(statements)) {}

  OrderScan Run() {
    // Bind names until nothing more is bound: each pass may find an alias of an alias.
    for (bool changed = true; changed;) {
      changed = false;
      // Bind has to stand before "||", since the other order would skip the remaining statements
      // once something had changed. With b = a written above a = buy, the first pass binds a, the
      // second b, and the third finds nothing new. The loop ends because aliases are taken from
      // the code's own tokens and are never removed.
      for (std::size_t s = 0; s < statements_.size(); ++s) changed = Bind(s) || changed;
    }
    OrderScan scan;
    scan.aliases = aliases_;
    for (const auto& statement : statements_) {
      for (const auto& token : statement.tokens) {
        if (Refers(token)) {
          // A string over several lines marks each of them, since the word that refers to an order
          // may be on any one.
          for (std::size_t l = token.line; l <= token.last_line; ++l) scan.order_lines.insert(l);
        }
        if (Dynamic(token)) scan.dynamic_lines.insert(token.line);
      }
    }
    return scan;
  }

 private:
  bool OrderName(const std::string& name) const { return IsOrderFunctionName(name) || aliases_.count(name); }

  bool Refers(const Token& token) const {
    if (token.kind == Token::kName) return OrderName(token.text);
    if (token.kind != Token::kString) return false;
    for (const auto& word : Words(token.text)) {
      // An alias counts inside an f-string, whose fields are code. In a plain string just the
      // recognisable order names count, as aliases are often everyday words.
      if (IsOrderFunctionName(word) || (token.fstring && aliases_.count(word))) return true;
    }
    return false;
  }

  static bool Dynamic(const Token& token) {
    if (token.kind == Token::kName) return IsDynamicName(token.text);
    // A plain string that mentions getattr looks nothing up, so it does not count; an f-string may
    // run it.
    if (token.kind != Token::kString || !token.fstring) return false;
    for (const auto& word : Words(token.text)) {
      if (IsDynamicName(word)) return true;
    }
    return false;
  }

  bool AnyRefers(const std::vector<Token>& tokens, std::size_t from, std::size_t to) const {
    for (std::size_t t = from; t < to && t < tokens.size(); ++t) {
      if (Refers(tokens[t])) return true;
    }
    return false;
  }

  bool Alias(const std::string& name) {
    // True means the name is new. Reporting a known name as a change would keep Run looping
    // forever.
    if (OrderName(name)) return false;
    aliases_.insert(name);
    return true;
  }

  // Binds the targets of `tokens[from, to)`: per comma-separated target its
  // last name, or the container's name for a subscript (d["k"] = ...).
  bool BindTargets(const std::vector<Token>& tokens, std::size_t from, std::size_t to) {
    bool changed = false;
    const int base = from < tokens.size() ? tokens[from].depth : 0;
    std::size_t start = from;
    // Runs up to and including the end, so that the last target, which has no comma after it, is
    // handled as well.
    for (std::size_t t = from; t <= to && t <= tokens.size(); ++t) {
      // Commas at a deeper level than the first token do not separate targets, as in d[1, 2] =
      // buy.
      const bool cut = t == to || t == tokens.size() || (tokens[t].text == "," && tokens[t].depth == base);
      if (!cut) continue;
      const Token* first = nullptr;
      const Token* last = nullptr;
      for (std::size_t k = start; k < t; ++k) {
        if (tokens[k].kind != Token::kName) continue;
        if (first == nullptr) first = &tokens[k];
        if (tokens[k].depth == tokens[start].depth) last = &tokens[k];
      }
      // self.fn = buy binds fn, the last name, whereas handlers[k] = buy binds handlers and not
      // the key k.
      const bool subscript = t > start && tokens[t - 1].text == "]";
      if (const Token* bound = subscript ? first : (last ? last : first))
        changed = Alias(bound->text) || changed;
      start = t + 1;
    }
    return changed;
  }

  bool Bind(std::size_t s) {
    const std::vector<Token>& tokens = statements_[s].tokens;
    if (tokens.empty()) return false;
    bool changed = false;
    std::size_t head = 0;
    if (tokens[0].text == "async" || tokens[0].text == "@") head = tokens[0].text == "async" ? 1 : 0;
    const std::string& word = tokens[head].text;
    if ((word == "def" || word == "class") && head + 1 < tokens.size()) {
      // A function or class whose header or body refers to an order places one when used.
      std::size_t end = s + 1;
      while (end < statements_.size() && statements_[end].indent > statements_[s].indent) ++end;
      // Starts after the function's own name, so that default values, decorating arguments and a
      // body on the same line are checked but the name itself is not.
      bool refers = AnyRefers(tokens, head + 2, tokens.size());
      for (std::size_t b = s + 1; b < end && !refers; ++b)
        refers = AnyRefers(statements_[b].tokens, 0, statements_[b].tokens.size());
      // With go bound, a later go() counts as an order reference although no order name appears
      // there.
      if (refers) changed = Alias(tokens[head + 1].text) || changed;
      return changed;
    }
    const bool refers = AnyRefers(tokens, 0, tokens.size());
    // A statement without any reference has nothing to pass on to its targets.
    if (!refers) return false;
    if (word == "import" || word == "from" || word == "with" || word == "except") {
      for (std::size_t t = 0; t + 1 < tokens.size(); ++t) {
        // from api import buy as b binds b; without "as" the imported name is recognised by its
        // own spelling.
        if (tokens[t].text == "as" && tokens[t + 1].kind == Token::kName)
          changed = Alias(tokens[t + 1].text) || changed;
      }
      if (word == "import") changed = BindTargets(tokens, 1, tokens.size()) || changed;
      return changed;
    }
    if (word == "for") {
      for (std::size_t t = 1; t < tokens.size() && tokens[t].text != "in"; ++t) {
        // Each loop variable is bound, since it may take any of the values: for f in (buy, sell)
        // binds f.
        if (tokens[t].kind == Token::kName) changed = Alias(tokens[t].text) || changed;
      }
    }
    // Walrus targets anywhere, then plain and annotated assignments at the top.
    for (std::size_t t = 1; t < tokens.size(); ++t) {
      if (tokens[t].text == ":=" && tokens[t - 1].kind == Token::kName)
        changed = Alias(tokens[t - 1].text) || changed;
    }
    std::size_t last_assign = tokens.size();
    for (std::size_t t = 0; t < tokens.size(); ++t) {
      const std::string& op = tokens[t].text;
      // Depth 0 leaves out keyword arguments such as g(x=buy), and the kind test leaves out a
      // string whose contents are "=". Augmented forms like "+=" count as assignments.
      const bool assign = tokens[t].kind == Token::kOp && tokens[t].depth == 0 &&
                          (op == "=" || (op.size() >= 2 && op.back() == '=' && op != "==" && op != "!=" &&
                                         op != "<=" && op != ">=" && op != ":="));
      if (assign) last_assign = t;
    }
    // What matters is the value after the last sign: x[buy] = 3 refers to an order but gives x no
    // order function, so nothing is bound.
    if (last_assign == tokens.size() || !AnyRefers(tokens, last_assign + 1, tokens.size())) return changed;
    // Every target of a chain (a = b = order_shares), an annotation cut off (f: T = ...).
    std::size_t start = 0;
    // For a = b = buy the first "=" binds the tokens before it, a, and the second binds b, because
    // start moves past each sign.
    for (std::size_t t = 0; t <= last_assign; ++t) {
      const std::string& op = tokens[t].text;
      if (tokens[t].kind != Token::kOp || tokens[t].depth != 0 || (t != last_assign && op != "=")) continue;
      std::size_t end = t;
      for (std::size_t k = start; k < t; ++k) {
        // In f: T = buy the target ends at the colon; without the cut the last name, T, would be
        // bound instead of f.
        if (tokens[k].text == ":" && tokens[k].depth == 0) {
          end = k;
          break;
        }
      }
      changed = BindTargets(tokens, start, end) || changed;
      start = t + 1;
    }
    return changed;
  }

  std::vector<Statement> statements_;
  std::set<std::string> aliases_;
};

}  // namespace

// Splits the lower-case name at underscores and compares whole parts, so order_shares and
// insert_order match while buyer does not. Empty parts are dropped, which makes __buy__ read as
// buy. A leading verb decides before the get and query exception, and that exception decides
// before the search for "order" anywhere in the name.
bool IsOrderFunctionName(const std::string& name) {
  const std::string lower = zov::AsciiLower(name);
  std::vector<std::string> parts;
  std::stringstream in(lower);
  for (std::string part; std::getline(in, part, '_');) {
    if (!part.empty()) parts.push_back(part);
  }
  if (parts.empty()) return false;
  static const std::set<std::string> kVerbs = {"buy", "sell", "cancel", "submit", "place", "short", "cover"};
  if (kVerbs.count(parts.front()) != 0) return true;
  if (parts.front() == "get" || parts.front() == "query") return false;  // reading orders places none
  return std::any_of(parts.begin(), parts.end(),
                     [](const std::string& part) { return part == "order" || part == "orders"; });
}

OrderScan ScanOrderReferences(const std::string& code) {
  return Scanner(Lexer(code).Statements()).Run();
}

}  // namespace quorvel::agent
