#pragma once
// What a question of consent says: the strategy (name, id, 实盘 or 模拟),
// the action and its details, so that the user who answers on the phone or
// in the main window's box knows exactly what is approved.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "agent/core/host_tool_types.h"

namespace quorvel::agent {

// The strategy a call acts on, as the question names it.
struct ApprovalSubject {
  int32_t strategy_id = 0;
  std::string name;
  int32_t run_type = -1;  // -1 unknown; 1 backtest, 2 paper, 3 live
  std::string code;       // the strategy's code now (for a code change's summary)
};

// The symbol's display name ("" when unknown) and its quantity unit
// ("股" stocks, "手" futures, "lots" forex).
struct SymbolFacts {
  std::string name;
  std::string unit;
};
using SymbolFactsLookup = std::function<SymbolFacts(const std::string& symbol)>;

// The strategy's record in the user's strategy table (id only when missing).
ApprovalSubject ApprovalSubjectOf(int32_t strategy_id);
// From the current reference data.
SymbolFacts ReferenceSymbolFacts(const std::string& symbol);

// "实盘", "模拟", "回测" ... (`RunTypeLabel`), or "" for an unknown run type.
std::string ApprovalModeLabel(int32_t run_type);

// Text the model supplied, as a question shows it: in 「」, control
// characters, line breaks, bidi and invisible marks, escape codes, stray
// bytes and the quote marks themselves made visible ("\n", "\x1B",
// "\u202E"), cut after `max_chars` characters with "…". It cannot end
// the quote nor start a line of its own.
std::string QuotedData(std::string_view text, std::size_t max_chars = 40);

// The first line of a code change's question when what it can order cannot
// be told from its tokens.
inline constexpr const char* kTextUndecidableOrders = "此修改包含无法确定的下单代码";

// The number of added and removed lines, every added or changed line that
// refers to an order, trade or lifecycle function (a call, an alias, an
// attribute, a string naming one) or runs code by name, the unchanged lines
// that refer to an order function, then the first lines of the diff; every
// code line quoted.
std::string CodeChangeSummary(const std::string& before, const std::string& after);
// True when the new code reaches names at run time (exec, eval, getattr,
// globals() ...), so no reading of it can tell what the change may order.
bool CodeChangeUndecidable(const std::string& before, const std::string& after);
// Every removed and added line of the change, numbered and quoted: the
// whole diff a question shows on request.
std::string CodeChangeDiff(const std::string& before, const std::string& after);

// What the question shows on request beside its text: the whole diff of a
// code change, "" for every other call.
std::string HostToolCallDetail(const PendingHostToolCall& call, const ApprovalSubject& subject);

// The question's text for a call; symbol facts from the reference data
// unless `symbols` is given.
std::string DescribeHostToolCall(const PendingHostToolCall& call, const ApprovalSubject& subject,
                                 const SymbolFactsLookup& symbols = {});

}  // namespace quorvel::agent
