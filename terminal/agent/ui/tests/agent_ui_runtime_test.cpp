// The backtest panel and the agent page's commands with the real runtime
// child against the sandbox model service on a free loopback port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "agent/global/global_agent_manager.h"
#include "agent/process/agent_runtime_process.h"
#include "agent/session/agent_session_manager.h"
#include "agent/ui/backtest_agent_panel.h"
#include "agent_ui_window.h"
#include "sandbox/agent/model_service.h"
#include "strategy/strategy_versions.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/ui_host.h"

namespace quorvel::agent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// `done` does the work as well as the test: nothing else moves between calls, so callers tick or
// poll inside it. It runs before the first time check, so a condition that already holds returns
// true without a sleep. The limit is checked only between calls, so a slow `done` can overrun it.
bool WaitUntil(const std::function<bool()>& done, int ms = 30000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Keeps the events in arrival order, already parsed. Text that is not JSON makes the parse throw,
// so a malformed event cannot go unnoticed.
class RecordingPage final : public IAgentPage {
 public:
  void PushEvent(const std::string& text) override { events.push_back(json::parse(text)); }
  std::vector<json> events;
};

// The fixture is itself the panel's host, so a test hands `*this` to the panel and strategy 7 is
// the one it can open.
class AgentUiRuntimeTest : public ::testing::Test, public IAgentPanelHost {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.Start("127.0.0.1", 0).ok());
    // The process id keeps two running test programs apart; tests within one program reuse the
    // path, which is why TearDown deletes it.
    root_ = fs::temp_directory_path() / ("agent_ui_runtime_" + std::to_string(::getpid()));
    fs::create_directories(root_);
    strategy::SetStrategyWorkspaceRoot(root_);
    SetAgentConfigDir(root_.string());
    config_.api_key = "sandbox-model-key";
    // Port 0 leaves the choice of port to the system, so the address can be read only after Start.
    config_.base_url = service_.Address("127.0.0.1");
    config_.model = "sandbox-model";
  }
  // Both folder settings outlive the fixture, so they are cleared before the folder they point to
  // is deleted.
  void TearDown() override {
    SetAgentConfigDir({});
    strategy::SetStrategyWorkspaceRoot({});
    service_.Stop();
    fs::remove_all(root_);
  }
  bool FindStrategyName(int32_t id, std::string& name) override {
    // The name is filled in for any id; only the return value says whether the strategy exists.
    name = "演示回测";
    return id == 7;
  }
  void ReloadStrategyCode(int32_t) override {}

  // The lambda keeps the bare pointer and runs when a session starts, so `script` must outlive the
  // factory; the callers pass string literals.
  static AgentProcessFactory Runtime(const char* script) {
    return [script] {
      return std::make_unique<AgentProcess>(
          AgentRuntimeCommand{QUORVEL_TEST_PYTHON, std::string(QUORVEL_AGENT_RUNTIME_DIR) + "/" + script});
    };
  }

  sandbox::ModelService service_;
  fs::path root_;
  AgentConfig config_;
};

TEST_F(AgentUiRuntimeTest, ThePanelTalksToTheModel) {
  // Two times run side by side: the panel lives on this manual clock, while the child and
  // WaitUntil's limit use real time.
  zov::ManualClock clock;
  zov::uikit::HeadlessHost host(clock);
  zov::uikit::SetCurrentHost(&host);
  {
    AgentSessionManager manager(Runtime("ai_agent_runner.py"));
    manager.SetConfig(config_);
    BacktestAgentPanel panel(*this, &clock);
    testing::AgentUiWindow window;
    ASSERT_TRUE(window.Build(
        600, 600,
        "<VerticalLayout><Button name=\"bt.tab.aiagent\"/><VerticalLayout name=\"bt.panel.stgylog\"/>" +
            testing::SkinFileBody("main/agent_panel.xml") + "</VerticalLayout>"));
    ASSERT_TRUE(panel.HandleAgentButtonClick("bt.tab.aiagent", window.pm, manager, 7));
    // Each pass moves the panel 50 ms ahead, whatever the real wait was; without the advance its
    // timed refreshes would stand still.
    auto tick = [&] {
      clock.Advance(50);
      panel.TickAgentUI(window.pm, manager, 7);
    };
    ASSERT_TRUE(WaitUntil([&] {
      tick();
      return manager.GetSessionState(7) == kStateReady;
    })) << "the runtime never became ready";
    window.pm.FindControl("ai_agent.input")->SetText("你好");
    ASSERT_TRUE(panel.HandleAgentInputEvent("ai_agent.input", window.pm, manager, 7));
    auto* view = static_cast<CAgentChatView*>(
        window.pm.FindControl("ai_agent.chatlog")->GetInterface("AgentChatView"));
    auto answered = [&] {
      for (const auto& l : view->Layouts()) {
        if (l.label == "AI" && l.markdown && l.text.find("沙盒模型") != std::string::npos) return true;
      }
      return false;
    };
    // The session reads ready again only once the turn has started and ended;
    // right after the input it can still read ready from before, so wait for
    // the answer itself.
    EXPECT_TRUE(WaitUntil([&] {
      tick();
      return answered() && manager.GetSessionState(7) == kStateReady;
    }));
    EXPECT_EQ(window.pm.FindControl("ai_agent.status")->GetText(), "就绪");
    // The sessions end while the window still exists, and the inner scope destroys window, panel
    // and manager before the host is unset below.
    manager.ShutdownAllSessions();
    window.DestroyWindow();
  }
  zov::uikit::SetCurrentHost(nullptr);
}

TEST_F(AgentUiRuntimeTest, APageAgentAnswers) {
  RecordingPage page;
  GlobalAgentOptions options;
  options.factory = Runtime("run_global_agent.py");
  options.config_dir = root_.string();
  options.workspace_root = (root_ / "agent_workspaces").string();
  options.strategies = [](int32_t, StrategyRef&) { return false; };
  options.default_strategy = [] { return 0; };
  GlobalAgentManager manager(options);
  // The page is attached before the first command so that no event is missed, and it is declared
  // before the manager so that it outlives it.
  manager.SetPage(&page);
  // The address is spliced into the JSON unescaped, which works only while it holds no quote or
  // backslash. The key is saved before the create command because an agent created without one
  // would not start.
  manager.HandleJsCommand(R"({"op":"save_config","api_key":"sandbox-model-key","base_url":")" +
                          config_.base_url + R"(","model":"sandbox-model"})");
  manager.HandleJsCommand(R"({"op":"create","name":"助手"})");
  const std::string id = manager.ActiveAgentId();
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(WaitUntil([&] {  // created with a key: it starts at once
    manager.PollAgents();
    const IAgentProcess* p = manager.FindProcess(id);
    return p && p->State() == kStateReady;
  }));
  manager.HandleJsCommand(R"({"op":"send","agent_id":")" + id + R"(","text":"你好"})");
  std::string answer;
  ASSERT_TRUE(WaitUntil([&] {
    manager.PollAgents();
    // Each poll rescans the whole record, so `answer` ends as the last assistant text of the
    // newest chat_sync that has one.
    for (const auto& e : page.events) {
      if (e["type"] != "chat_sync") continue;
      for (const auto& m : e["messages"]) {
        if (m["role"] == "assistant") answer = m["text"];
      }
    }
    return !answer.empty();
  })) << "no answer reached the page";
  EXPECT_NE(answer.find("沙盒模型"), std::string::npos);
  manager.ShutdownAllAgents();
}

}  // namespace
}  // namespace quorvel::agent
