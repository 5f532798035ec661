#pragma once
// A scripted agent process: tests set its state and queue host-tool calls,
// and read what the session manager sent back.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "agent/core/agent_process.h"

namespace quorvel::agent::testing {

// Shared with the threads that shut processes down in the background.
struct FakeProcessLog {
  void Add(std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  }
  std::atomic<int> launches{0};
  std::atomic<int> shutdowns{0};
  std::mutex mutex;
  std::vector<std::string> events;  // "launch:<id>", "shutdown:<id>" in order
};

class FakeAgentProcess final : public IAgentProcess {
 public:
  struct Response {
    std::string call_id;
    bool ok;
    std::string content;
  };

  FakeAgentProcess(std::shared_ptr<FakeProcessLog> log, int serial) : log_(std::move(log)), serial_(serial) {}

  bool Launch(const AgentConfig&, const AgentLaunchSpec& spec) override {
    if (launch_throws) throw std::runtime_error("no process for you");
    ++log_->launches;
    log_->Add("launch:" + std::to_string(serial_));
    launched_spec = spec;
    state = launch_result ? kStateStarting : kStateError;
    return launch_result;
  }
  bool SendUserMessage(const std::string& text) override {
    if (state != kStateReady) return false;
    user_messages.push_back(text);
    state = kStateBusy;
    return true;
  }
  bool SendHostToolResponse(const std::string& call_id, bool ok, const std::string& content) override {
    responses.push_back({call_id, ok, content});
    return true;
  }
  bool Interrupt() override {
    ++interrupts;
    return true;
  }
  uint32_t AbortTurn(const std::string& text) override {
    const uint32_t prev = busy_since;
    if (!text.empty()) transcript.push_back({kRoleSystem, text, "", true, 0});
    state = kStateReady;
    busy_since = 0;
    return prev;
  }
  void AddSystemEntry(const std::string& text) override {
    transcript.push_back({kRoleSystem, text, "", false, 0});
  }
  std::vector<PendingHostToolCall> TakePendingHostToolCalls() override {
    std::vector<PendingHostToolCall> out;
    out.swap(queued_calls);
    if (!out.empty() && after_take_calls) std::exchange(after_take_calls, nullptr)();
    return out;
  }
  std::vector<AgentOwnerEvent> TakeOwnerEvents() override { return std::exchange(owner_events, {}); }
  std::vector<AgentChatEntry> CopyTranscript() const override {
    auto copy = transcript;
    if (after_copy) std::exchange(after_copy, nullptr)();
    return copy;
  }
  void Shutdown() override {
    ++log_->shutdowns;
    log_->Add("shutdown:" + std::to_string(serial_));
    state = kStateShutDown;
  }
  int32_t State() const override { return state; }
  uint32_t BusySince() const override { return busy_since; }
  uint64_t Revision() const override { return transcript.size(); }
  int64_t InputTokens() const override { return 0; }
  int64_t OutputTokens() const override { return 0; }

  std::atomic<int32_t> state{kStateIdle};
  uint32_t busy_since = 0;
  bool launch_result = true;
  bool launch_throws = false;
  int interrupts = 0;
  AgentLaunchSpec launched_spec;
  std::vector<PendingHostToolCall> queued_calls;
  std::vector<Response> responses;
  std::vector<std::string> user_messages;
  std::vector<AgentChatEntry> transcript;
  std::vector<AgentOwnerEvent> owner_events;
  // Runs once, right after calls were taken: the reader thread landing in between.
  std::function<void()> after_take_calls;
  // Runs once, right after the next copy: the reader thread landing between two reads.
  mutable std::function<void()> after_copy;

 private:
  std::shared_ptr<FakeProcessLog> log_;
  int serial_;
};

// A factory that keeps a pointer to every process it made.
struct FakeProcessFactory {
  std::shared_ptr<FakeProcessLog> log = std::make_shared<FakeProcessLog>();
  std::vector<FakeAgentProcess*> made;

  AgentProcessFactory Make() {
    return [this]() {
      auto p = std::make_unique<FakeAgentProcess>(log, static_cast<int>(made.size()) + 1);
      made.push_back(p.get());
      return p;
    };
  }
};

}  // namespace quorvel::agent::testing
