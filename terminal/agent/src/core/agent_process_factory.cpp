/*
 * Supplies agent processes through a factory that can be registered at run time. MakeAgentProcess
 * tries that factory first and falls back to a built-in object that refuses to launch, both when
 * no factory is set and when the factory returns null. The registered factory is a global guarded
 * by a mutex, so it can be replaced while other threads ask for processes.
 */
#include <atomic>
#include <ctime>
#include <mutex>

#include "agent/core/agent_process.h"

namespace quorvel::agent {
namespace {

// Stands in until the agent runtime client is installed: keeps a transcript
// and refuses to launch.
class UnavailableAgentProcess final : public IAgentProcess {
 public:
  bool Launch(const AgentConfig&, const AgentLaunchSpec&) override {
    // The message goes in before the state changes, so a caller that sees the error state finds
    // the reason in the transcript.
    Append("AI Agent 启动失败：本程序未安装智能体运行组件。", true);
    state_ = kStateError;
    return false;
  }
  bool SendUserMessage(const std::string&) override { return false; }
  bool SendHostToolResponse(const std::string&, bool, const std::string&) override { return false; }
  bool Interrupt() override { return false; }
  uint32_t AbortTurn(const std::string& text) override {
    if (!text.empty()) Append(text, true);
    return 0;
  }
  void AddSystemEntry(const std::string& text) override { Append(text, false); }
  std::vector<PendingHostToolCall> TakePendingHostToolCalls() override { return {}; }
  std::vector<AgentChatEntry> CopyTranscript() const override {
    std::lock_guard lock(mutex_);
    return transcript_;
  }
  void Shutdown() override {
    // A process that was never launched stays idle; a refused launch has left the error state,
    // which becomes shut down here.
    if (state_ != kStateIdle) state_ = kStateShutDown;
  }
  int32_t State() const override { return state_; }
  uint32_t BusySince() const override { return 0; }
  uint64_t Revision() const override { return revision_; }
  int64_t InputTokens() const override { return 0; }
  int64_t OutputTokens() const override { return 0; }

 private:
  void Append(const std::string& text, bool error) {
    std::lock_guard lock(mutex_);
    transcript_.push_back({kRoleSystem, text, "", error, static_cast<int64_t>(std::time(nullptr))});
    ++revision_;
  }
  mutable std::mutex mutex_;
  std::vector<AgentChatEntry> transcript_;
  std::atomic<int32_t> state_{kStateIdle};
  std::atomic<uint64_t> revision_{0};
};

std::mutex g_factory_mutex;
AgentProcessFactory g_factory;

}  // namespace

void SetAgentProcessFactory(AgentProcessFactory factory) {
  std::lock_guard lock(g_factory_mutex);
  g_factory = std::move(factory);
}

std::unique_ptr<IAgentProcess> MakeAgentProcess() {
  AgentProcessFactory factory;
  {
    std::lock_guard lock(g_factory_mutex);
    // The copy lets the factory run outside the lock, so a factory that registers another one does
    // not deadlock on this mutex.
    factory = g_factory;
  }
  if (factory) {
    if (auto process = factory()) return process;
  }
  return std::make_unique<UnavailableAgentProcess>();
}

}  // namespace quorvel::agent
