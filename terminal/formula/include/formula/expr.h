/*
 * Expressions are held as a tree of nodes built from the leaves up: a parent takes over its
 * finished children and works out its own height from theirs. Code that walks the tree reads
 * type() and then casts to the matching class. Height is fixed at construction, so changing a
 * child afterwards would leave the parent's value stale.
 */
#pragma once
// Syntax tree of one formula expression. Each node owns its children; the
// type tag lets the checker and evaluator dispatch without RTTI.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formula/series.h"
#include "formula/token.h"

namespace formula_engine {

enum class ExprType : uint8_t { Number, String, Ident, Unary, Binary, Call };

class Expr {
 public:
  // ExprPtr deletes nodes through the base class, so the destructor must be virtual for the
  // children to be released.
  virtual ~Expr() = default;
  Expr(const Expr&) = delete;
  Expr& operator=(const Expr&) = delete;

  SourcePos position() const { return pos_; }
  ExprType type() const { return type_; }
  // Levels of nodes from here down (a leaf is 1); bounded by the parser.
  int32_t height() const { return height_; }

 protected:
  Expr(ExprType type, SourcePos pos, int32_t height) : pos_(pos), type_(type), height_(height) {}

 private:
  SourcePos pos_;
  ExprType type_;
  int32_t height_;
};

using ExprPtr = std::unique_ptr<Expr>;

class NumberExpr final : public Expr {
 public:
  NumberExpr(double value, SourcePos pos) : Expr(ExprType::Number, pos, 1), value(value) {}
  double value;
};

class StringExpr final : public Expr {
 public:
  StringExpr(std::string text, SourcePos pos) : Expr(ExprType::String, pos, 1), text(std::move(text)) {}
  std::string text;
};

class IdentExpr final : public Expr {
 public:
  IdentExpr(std::string name, SourcePos pos) : Expr(ExprType::Ident, pos, 1), name(std::move(name)) {}
  std::string name;
};

class UnaryExpr final : public Expr {
 public:
  // operand must not be null. The base class is initialised before the members, so the height is
  // read before the pointer is moved away.
  UnaryExpr(TokenKind op, ExprPtr operand, SourcePos pos)
      : Expr(ExprType::Unary, pos, operand->height() + 1), op(op), operand(std::move(operand)) {}
  TokenKind op;  // Minus or Not
  ExprPtr operand;
};

class BinaryExpr final : public Expr {
 public:
  // An operator node takes the position of its left operand, not of the operator sign. Neither
  // operand may be null.
  BinaryExpr(TokenKind op, ExprPtr left, ExprPtr right)
      : Expr(ExprType::Binary, left->position(), std::max(left->height(), right->height()) + 1),
        op(op),
        left(std::move(left)),
        right(std::move(right)) {}
  TokenKind op;
  ExprPtr left;
  ExprPtr right;
};

class CallExpr final : public Expr {
 public:
  CallExpr(std::string name, std::vector<ExprPtr> args, SourcePos pos)
      : Expr(ExprType::Call, pos, MaxHeight(args) + 1), name(std::move(name)), args(std::move(args)) {}
  std::string name;  // upper-cased
  std::vector<ExprPtr> args;

 private:
  // Gives 0 for a call without arguments, which makes that call a leaf of height 1. For F(a, b+1)
  // the arguments have heights 1 and 2, so the call has 3.
  static int32_t MaxHeight(const std::vector<ExprPtr>& args) {
    int32_t h = 0;
    for (const auto& arg : args) h = std::max(h, arg->height());
    return h;
  }
};

}  // namespace formula_engine
