#pragma once
// The client of one agent runtime: a Python child in its own process group,
// spoken to over three pipes in the line protocol, whose output two reader
// threads turn into state, a transcript, host-tool requests and token sums
// that the owner polls.

#include <zov/clock.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "agent/core/agent_process.h"
#include "agent/process/agent_protocol.h"

namespace zov::os {
class Process;
}

namespace quorvel::agent {

// What to start; empty fields take the interpreter search and the runtime
// script beside the program.
struct AgentRuntimeCommand {
  std::string python;
  std::string script;
};

class AgentProcess final : public IAgentProcess {
 public:
  explicit AgentProcess(AgentRuntimeCommand command = {}, const zov::IClock* clock = nullptr);
  ~AgentProcess() override;
  AgentProcess(const AgentProcess&) = delete;
  AgentProcess& operator=(const AgentProcess&) = delete;

  bool Launch(const AgentConfig& config, const AgentLaunchSpec& spec) override;
  bool SendUserMessage(const std::string& text) override;
  bool SendHostToolResponse(const std::string& call_id, bool ok, const std::string& content) override;
  bool Interrupt() override;
  uint32_t AbortTurn(const std::string& text) override;  // the owner's response time-out
  void AddSystemEntry(const std::string& text) override;
  std::vector<PendingHostToolCall> TakePendingHostToolCalls() override;
  std::vector<AgentChatEntry> CopyTranscript() const override;
  std::vector<AgentOwnerEvent> TakeOwnerEvents() override;
  void Shutdown() override;
  // Forced stop: kill the group, join the readers, close the pipes.
  void Terminate();
  // The owner's start-up time-out; acts only while starting.
  void FailStartup(const std::string& text) override;

  int32_t State() const override { return state_.load(); }
  uint32_t BusySince() const override { return last_activity_tick_.load(); }
  uint32_t StartTick() const { return start_tick_.load(); }
  uint64_t Revision() const override { return chat_revision_.load(); }
  int64_t InputTokens() const override { return static_cast<int64_t>(input_tokens_.load()); }
  int64_t OutputTokens() const override { return static_cast<int64_t>(output_tokens_.load()); }

  // One line from the runtime, as the standard-output reader hands it on
  // (also the benchmark's entry).
  void HandleOutboundLine(const std::string& line);

 private:
  bool WriteFrame(const nlohmann::json& frame);
  void ReaderLoop(int fd, bool is_stdout);
  void Dispatch(const OutboundMsg& msg);
  void QueueOwnerEventOf(const OutboundMsg& msg);
  void OnTurnComplete(const OutboundMsg& msg);
  uint32_t Tick() const;
  int64_t NowSeconds() const;

  void QueueOwnerEvent(AgentOwnerEvent event);
  void AppendChatEntry(int32_t role, const std::string& text, const std::string& tag, bool error);
  void UpdateStreamingAssistant(const std::string& text);
  void FinalizeAssistantEntry(const std::string& text);
  void DropStreamingAssistant();
  void CloseThinkingEntry();
  void AppendThinkingDelta(const std::string& text);
  void MergeThinkingText(const std::string& text);

  const AgentRuntimeCommand command_;
  const zov::IClock* clock_;

  std::atomic<uint32_t> last_activity_tick_{0};
  std::atomic<uint32_t> start_tick_{0};
  std::atomic<int32_t> state_{kStateIdle};
  std::atomic<uint64_t> input_tokens_{0};
  std::atomic<uint64_t> output_tokens_{0};
  std::atomic<uint64_t> chat_revision_{0};

  int32_t strategy_id_ = 0;
  std::string agent_id_;
  std::unique_ptr<zov::os::Process> process_;
  std::thread stdout_thread_;
  std::thread stderr_thread_;
  // Wakes readers whose pipe stays open after the kill (a descendant that
  // left the group still holds it): the read end is polled beside the pipe.
  int wake_read_ = -1;
  int wake_write_ = -1;
  std::mutex readers_mutex_;
  std::condition_variable readers_done_;
  int readers_running_ = 0;

  std::mutex write_mutex_;
  std::mutex pending_mutex_;
  std::vector<PendingHostToolCall> pending_host_calls_;
  mutable std::mutex chat_mutex_;
  std::vector<AgentChatEntry> chat_log_;
  std::mutex buffer_mutex_;
  std::string assistant_buffer_;
  // Bounded: an owner that stops taking them loses the oldest.
  static constexpr size_t kMaxOwnerEvents = 512;
  std::atomic<bool> owner_events_{false};
  std::mutex owner_mutex_;
  std::deque<AgentOwnerEvent> owner_queue_;
};

// Installs AgentProcess as the process-wide factory of agent processes.
void InstallAgentRuntimeProcess(AgentRuntimeCommand command = {});

}  // namespace quorvel::agent
