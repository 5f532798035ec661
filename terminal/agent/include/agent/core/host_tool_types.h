#pragma once
// Records of a host-tool call, its answer, the trader binding and the
// per-owner host-tool context that every tool handler works on.

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace zov {
class IClock;
}

namespace quorvel::agent {

// One call of the agent runtime, as parsed from its line protocol.
struct PendingHostToolCall {
  std::string id;        // echoed in the answer
  std::string name;      // matched exactly
  nlohmann::json input;  // read only with the readers of tool_inputs.h
};

// The answer to one call.
struct HostToolResult {
  std::string call_id;
  bool ok = false;
  std::string content;      // Chinese Markdown for the agent
  int32_t strategy_id = 0;  // 0 except where a tool names its strategy
};

// Says that the agent acts as the trader of one strategy.
struct TraderBinding {
  bool bound = false;
  int32_t strategy_id = 0;
  std::string panel;          // "live" is the live page; anything else paper
  std::string trading_style;  // "dip", "trend", "mixed" or free text
  bool auto_trade_authorised = false;
};

// Answer of the main window's quote provider.
struct SymbolQuote {
  bool valid = false;
  double last_price = 0;
  double prev_close = 0;
  double bid_price = 0;
  double ask_price = 0;
};

// The phone tool gate's answer: allow, deny, or ask the phone and wait.
enum ToolGateDecision : int32_t { kToolGateAllow = 0, kToolGateDeny = 1, kToolGateAsk = 2 };

inline constexpr int64_t kBacktestWaitMs = 600000;

// The one "run_backtest" call that still waits for its answer.
struct PendingBacktest {
  bool pending = false;
  std::string call_id;
  int32_t strategy_id = 0;
  int64_t deadline_ms = 0;  // on the context's steady clock
  std::string owner_id;     // the caller that waits (agent id or session strategy)
};

// One per owner (the backtest page's session manager, the global agent
// manager); lives and dies with it.
struct HostToolContext {
  explicit HostToolContext(const zov::IClock* clock = nullptr);

  // Agent-saved code versions: strategy id -> tag -> code.
  std::map<int32_t, std::map<std::string, std::string>> versions;
  std::mutex mutex;  // guards `pending` only; never recursive
  PendingBacktest pending;
  TraderBinding binding;  // the binding of the batch being dispatched
  // The owner id of the batch being dispatched (request_capability reads it).
  std::string caller_owner_id;
  // A call the phone already approved counts as the user's consent.
  bool user_approved_batch = false;

  // Milliseconds of the steady clock deadlines use (the system's unless injected).
  int64_t NowMs() const;
  const zov::IClock* clock;
};

}  // namespace quorvel::agent

// The agent code's records are known by this name across the terminal.
namespace ai_agent = quorvel::agent;
