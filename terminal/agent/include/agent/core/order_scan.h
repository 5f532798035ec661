#pragma once
// What a strategy's Python code can do to orders, read from its tokens rather
// than from its text: every reference to an order or trading function (a
// call, an alias, an attribute, a name bound to one, a string naming one)
// with its line, and whether the code reaches names in ways that cannot be
// told without running it (exec, eval, getattr, globals() ...). The agent has
// no interpreter of its own, so this is a tokenizer of Python's lexical rules
// (comments, every string form, continuations, brackets) and a conservative
// scan over its tokens: a name is an alias when any assignment, import, loop,
// `with` or `def` binds it to an expression that holds an order reference.

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace quorvel::agent {

struct OrderScan {
  // 1-based lines holding a reference to an order function or an alias of one.
  std::set<std::size_t> order_lines;
  // 1-based lines whose names cannot be told: exec, eval, getattr, globals() ...
  std::set<std::size_t> dynamic_lines;
  // The names found bound to an order function, for the question's text.
  std::set<std::string> aliases;
};

OrderScan ScanOrderReferences(const std::string& code);

// True for a name of the scripting interface that places, changes or cancels
// an order, or that reads like one ("order", "buy_", "sell_", "cancel" ...).
bool IsOrderFunctionName(const std::string& name);

}  // namespace quorvel::agent
