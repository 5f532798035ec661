#pragma once
// The "全平" command without its window: which positions are closed at
// which price, the question shown before, and the log of the submission.
// Only positions of the trade account currently logged in are closed.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quorvel/gateway/sp/sp_stores.h"

namespace quorvel::gateway::sp {

struct CloseAllItem {
  std::string symbol;
  bool long_side = false;
  int32_t quantity = 0;
  double price = 0;
};

struct CloseAllPlan {
  std::vector<CloseAllItem> items;
  std::vector<std::string> log_lines;  // skipped rows
};

// `pending_quote` is asked only when the displayed map lacks the symbol.
// Rows of another account than `account_no` are skipped with a log line
// (an empty `account_no` or row account matches).
CloseAllPlan PlanCloseAll(const std::vector<SpPositionRow>& positions,
                          const std::map<std::string, SpQuoteSnap>& displayed,
                          const std::function<std::optional<SpQuoteSnap>(const std::string&)>& pending_quote,
                          const std::string& account_no);

// The confirmation text: up to eight lines, then "  … 另有 N 笔".
std::string CloseAllQuestion(const std::vector<CloseAllItem>& items);

struct CloseAllResult {
  int submitted = 0;
  int failed = 0;
  std::vector<std::string> log_lines;  // one per item, then the summary when any was submitted
};
// `submit`(symbol, side, open_close, qty, price, error) → accepted.
using CloseAllSubmit =
    std::function<bool(const std::string&, int32_t, int32_t, int32_t, double, std::string&)>;
CloseAllResult SubmitCloseAll(const std::vector<CloseAllItem>& items, const CloseAllSubmit& submit);

}  // namespace quorvel::gateway::sp
