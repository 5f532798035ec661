// A long streamed reply through the runtime client's line reader and
// transcript, then the page's whole-transcript sync of a long conversation.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <string>
#include <vector>

#include "agent/global/global_agent_manager.h"
#include "agent/process/agent_runtime_process.h"

namespace quorvel::agent {
namespace {

constexpr int kDeltas = 30000;
constexpr int kDeltaBytes = 10;  // 300 KB in all
constexpr int kEntries = 2000;

void BM_StreamedReply(benchmark::State& state) {
  // Log messages below warning are dropped, so writing them stays out of the timing.
  spdlog::set_level(spdlog::level::warn);
  // The text field holds exactly kDeltaBytes (10) bytes. The size check below multiplies by that
  // constant, so the two must change together.
  const std::string delta_line = R"({"type":"assistant_text","text":"0123456789","delta":true})";
  for (auto _ : state) {
    // A fresh process each round, so the transcript starts empty and one entry is the right count.
    AgentProcess process;
    for (int i = 0; i < kDeltas; ++i) process.HandleOutboundLine(delta_line);
    process.HandleOutboundLine(R"({"type":"turn_complete","text":""})");
    const auto log = process.CopyTranscript();
    // 30,000 deltas of 10 bytes must come back as one entry of 300,000 bytes: a lost delta, a
    // split entry or text added by turn_complete fails here. The transcript copy and this check
    // are inside the timed loop.
    if (log.size() != 1 || log[0].text.size() != static_cast<size_t>(kDeltas * kDeltaBytes) ||
        !log[0].tag.empty()) {
      state.SkipWithError("the reply was not gathered into one entry");
      break;
    }
  }
}
BENCHMARK(BM_StreamedReply)->Unit(benchmark::kMillisecond);

// A ready process with a long transcript.
class StaticProcess final : public IAgentProcess {
 public:
  bool Launch(const AgentConfig&, const AgentLaunchSpec&) override { return true; }
  bool SendUserMessage(const std::string&) override { return false; }
  bool SendHostToolResponse(const std::string&, bool, const std::string&) override { return true; }
  bool Interrupt() override { return true; }
  uint32_t AbortTurn(const std::string&) override { return 0; }
  void AddSystemEntry(const std::string&) override {}
  std::vector<PendingHostToolCall> TakePendingHostToolCalls() override { return {}; }
  std::vector<AgentChatEntry> CopyTranscript() const override { return log; }
  void Shutdown() override {}
  int32_t State() const override { return kStateReady; }
  uint32_t BusySince() const override { return 0; }
  uint64_t Revision() const override { return revision; }
  int64_t InputTokens() const override { return 0; }
  int64_t OutputTokens() const override { return 0; }
  std::vector<AgentChatEntry> log;
  uint64_t revision = 1;
};

class CountingPage final : public IAgentPage {
 public:
  void PushEvent(const std::string& text) override {
    // Other events are ignored, so a later push of another kind cannot overwrite the sync that is
    // checked after the loop.
    if (text.find("\"chat_sync\"") != std::string::npos) last_sync = text;
  }
  std::string last_sync;
};

void BM_ChatSync(benchmark::State& state) {
  // Borrowed from the unique_ptr the factory gives away. The timed loop dereferences it, so
  // CreateAgent must have run the factory before then.
  StaticProcess* process = nullptr;
  GlobalAgentOptions options;
  options.config_dir = "/nonexistent-agent-bench";
  options.workspace_root = "/tmp/agent-bench-workspaces";
  options.default_strategy = [] { return 0; };
  options.strategies = [](int32_t, StrategyRef&) { return false; };
  options.factory = [&] {
    auto p = std::make_unique<StaticProcess>();
    for (int i = 0; i < kEntries; ++i) {
      // Even entries are the user's, odd ones the agent's. Each text is 150 ASCII bytes plus four
      // Chinese characters of three UTF-8 bytes, 162 in all.
      p->log.push_back({i % 2 ? kRoleAgent : kRoleUser, std::string(150, 'x') + "中文内容", "", false, 0});
    }
    process = p.get();
    return p;
  };
  GlobalAgentManager manager(options);
  AgentApiSettings settings;
  settings.api_key = "k";
  manager.SetApiSettings(settings);
  CountingPage page;
  manager.SetPage(&page);
  manager.CreateAgent({});
  for (auto _ : state) {
    ++process->revision;  // one changed transcript per tick
    manager.PollAgents();
  }
  // The floor is 2,000 entries times 150 bytes, 300,000; the Chinese text and the JSON around it
  // only add to that.
  if (page.last_sync.find("\"revision\":") == std::string::npos || page.last_sync.size() < kEntries * 150u) {
    state.SkipWithError("no whole transcript reached the page");
  }
}
BENCHMARK(BM_ChatSync)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel::agent
