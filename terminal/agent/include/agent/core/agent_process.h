#pragma once
// The agent child process as the session manager and the host tools see it.
// The process client of the agent's second part implements it; tests use a
// scripted fake.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "agent/core/host_tool_types.h"

namespace quorvel::agent {

struct AgentConfig;

enum AgentChatRole : int32_t {
  kRoleUser = 0,
  kRoleAgent = 1,
  kRoleSystem = 2,
  kRoleThinking = 3,
  kRoleToolUse = 4,
  kRoleToolResult = 5,
};

enum AgentProcessState : int32_t {
  kStateIdle = 0,
  kStateStarting = 1,
  kStateReady = 2,
  kStateBusy = 3,
  kStateError = 4,
  kStateShutDown = 5,
};

struct AgentChatEntry {
  int32_t role = kRoleSystem;
  std::string text;
  std::string tag;  // "__streaming__" / "__streaming_thinking__" while streaming
  bool error = false;
  int64_t time = 0;  // seconds since 1970
};

// What the runtime did, in the order it did it, for an owner that passes the
// agent's work on as it happens (the transcript shows only where it ended up).
struct AgentOwnerEvent {
  enum Kind : int32_t { kText = 0, kToolUse = 1, kToolResult = 2, kError = 3 };
  int32_t kind = kText;
  std::string text;  // reply text, tool output or error message
  bool delta = false;
  std::string id;    // the tool call's
  std::string name;  // the tool's
  bool ok = true;
};

struct AgentLaunchSpec {
  std::string working_dir;  // UTF-8
  std::string system_prompt;
  void* owner_window = nullptr;
  int32_t strategy_id = 0;
  std::string agent_id;
  bool global_runtime = false;
  std::string preset;
  bool owner_events = false;  // keep AgentOwnerEvents for TakeOwnerEvents
};

class IAgentProcess {
 public:
  virtual ~IAgentProcess() = default;
  virtual bool Launch(const AgentConfig& config, const AgentLaunchSpec& spec) = 0;
  virtual bool SendUserMessage(const std::string& text) = 0;
  virtual bool SendHostToolResponse(const std::string& call_id, bool ok, const std::string& content) = 0;
  virtual bool Interrupt() = 0;
  // Returns the busy-since it cleared.
  virtual uint32_t AbortTurn(const std::string& text) = 0;
  virtual void AddSystemEntry(const std::string& text) = 0;
  virtual std::vector<PendingHostToolCall> TakePendingHostToolCalls() = 0;
  virtual std::vector<AgentChatEntry> CopyTranscript() const = 0;
  // The events since the last call, oldest first (only when the launch asked
  // for them); consecutive reply pieces come merged.
  virtual std::vector<AgentOwnerEvent> TakeOwnerEvents() { return {}; }
  virtual void Shutdown() = 0;
  // The owner's start-up time-out: a highlighted notice, then the child ends.
  virtual void FailStartup(const std::string& text) {
    AbortTurn(text);
    Shutdown();
  }

  virtual int32_t State() const = 0;
  // Steady-clock milliseconds (zov::IClock::SteadyMs) cut to 32 bits; 0 when not set.
  virtual uint32_t BusySince() const = 0;
  virtual uint64_t Revision() const = 0;
  virtual int64_t InputTokens() const = 0;
  virtual int64_t OutputTokens() const = 0;
};

// Makes new (not launched) processes; the agent's second part installs the
// real one, tests a scripted fake.
using AgentProcessFactory = std::function<std::unique_ptr<IAgentProcess>()>;

// The process-wide factory; empty restores the default, whose processes
// cannot launch and say so in their transcript.
void SetAgentProcessFactory(AgentProcessFactory factory);
std::unique_ptr<IAgentProcess> MakeAgentProcess();

}  // namespace quorvel::agent
