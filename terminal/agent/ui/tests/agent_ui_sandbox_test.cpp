// The backtest page's panel for the demo backtest strategy: the runtime child
// and the model service on free loopback ports, the strategy centre and the
// backtest of the in-process sandbox. "请修改参数并回测" shows its tool steps,
// the edited code reaches the user's strategy table, and the answer with
// "✓ 回测完成" is drawn as Markdown.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zov/clock.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "agent/core/agent_hooks.h"
#include "agent/process/agent_runtime_process.h"
#include "agent/session/agent_session_manager.h"
#include "agent/tools/host_tools.h"
#include "agent/ui/backtest_agent_panel.h"
#include "agent_ui_window.h"
#include "net/data_center_client.h"
#include "net/reference_data.h"
#include "net/strategy_center_client.h"
#include "net/user_context.h"
#include "sandbox/agent/model_service.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/live_services/live_services.h"
#include "strategy/strategy_versions.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/ui_host.h"

namespace quorvel::agent {

using quorvel::net::kRunBacktest;

namespace {

namespace fs = std::filesystem;

// Monday 2025-01-06 10:00 in Shanghai: the markets are open.
constexpr int64_t kMondayMorningMs = 1736128800000;

TEST(AgentPanelSandboxTest, ModifyAndBacktestTheDemoStrategy) {
  zov::ManualClock world_clock(kMondayMorningMs);
  sandbox::SandboxOptions options = sandbox::SandboxOptions::ForTests();
  options.demo_accounts = true;
  options.clock = &world_clock;
  sandbox::Sandbox world(options);
  sandbox::LiveServicesOptions live_options;
  live_options.quote_feed.push_interval_ms = 0;
  live_options.trading.match_interval_ms = 0;
  sandbox::LiveServices live = sandbox::AddLiveServices(world, live_options);
  ASSERT_TRUE(world.Start().ok());
  sandbox::ModelService model;
  ASSERT_TRUE(model.Start("127.0.0.1", 0).ok());
  CStrategyCenterClient::Instance()->Connect(world.Address("strategy_center"));
  CDataCenterClient::Instance()->Connect(world.Address("data_center"));
  std::string error;
  ASSERT_TRUE(CStrategyCenterClient::Instance()->UserLogin("13800138000", "quorvel123", error)) << error;
  LoadReferenceData(*CDataCenterClient::Instance(), world_clock);
  auto user = T_UserContext::Instance();
  ASSERT_TRUE(CStrategyCenterClient::Instance()->QueryStrategyList(user->user_id));
  int32_t backtest_id = 0;
  std::string before_code;
  {
    std::lock_guard lock(user->mutex);
    for (const auto& [id, info] : user->strategies) {
      if (info->run_type == kRunBacktest) {
        backtest_id = id;
        before_code = info->python_code;
        break;
      }
    }
  }
  ASSERT_GT(backtest_id, 0);
  const fs::path root = fs::temp_directory_path() / ("agent_panel_sandbox_" + std::to_string(::getpid()));
  strategy::SetStrategyWorkspaceRoot(root);
  SetAgentConfigDir(root.string());
  agent_hooks::ClearAll();

  zov::ManualClock clock;
  zov::uikit::HeadlessHost host(clock);
  zov::uikit::SetCurrentHost(&host);
  {
    AgentSessionManager manager([] {
      return std::make_unique<AgentProcess>(AgentRuntimeCommand{
          QUORVEL_TEST_PYTHON, std::string(QUORVEL_AGENT_RUNTIME_DIR) + "/ai_agent_runner.py"});
    });  // the process's busy time is on the system's steady clock, so the manager's is too
    BacktestAgentPanel panel(ProgramAgentPanelHost());
    testing::AgentUiWindow window;
    ASSERT_TRUE(window.Build(
        600, 700,
        "<VerticalLayout><Button name=\"bt.tab.aiagent\"/><VerticalLayout name=\"bt.panel.stgylog\"/>" +
            testing::SkinFileBody("main/agent_panel.xml") + "</VerticalLayout>"));
    // No key yet: the settings area; saving the sandbox key starts the session.
    ASSERT_TRUE(panel.HandleAgentButtonClick("bt.tab.aiagent", window.pm, manager, backtest_id));
    ASSERT_TRUE(window.pm.FindControl("ai_agent.setup")->IsVisible());
    window.pm.FindControl("ai_agent.apikey")->SetText("sandbox-model-key");
    window.pm.FindControl("ai_agent.apiurl")->SetText(model.Address("127.0.0.1"));
    ASSERT_TRUE(panel.HandleAgentButtonClick("ai_agent.btn.save_config", window.pm, manager, backtest_id));

    auto tick_until = [&](const std::function<bool()>& done) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        clock.Advance(50);
        panel.TickAgentUI(window.pm, manager, backtest_id);
        // The strategy status push of a finished backtest, as the main window relays it.
        if (IsBacktestPending(manager.ToolContext(), backtest_id)) {
          panel.NotifyAgentBacktestFinished(backtest_id, manager);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return true;
    };
    ASSERT_TRUE(tick_until([&] { return manager.GetSessionState(backtest_id) == kStateReady; }));
    window.pm.FindControl("ai_agent.input")->SetText("请修改参数并回测");
    ASSERT_TRUE(panel.HandleAgentButtonClick("ai_agent.btn.send", window.pm, manager, backtest_id));
    bool answered = false;
    auto* view = static_cast<CAgentChatView*>(
        window.pm.FindControl("ai_agent.chatlog")->GetInterface("AgentChatView"));
    ASSERT_TRUE(tick_until([&] {
      if (manager.GetSessionState(backtest_id) != kStateReady) return false;
      for (const auto& l : view->Layouts()) {
        if (l.label == "AI" && l.text.find("✓ 回测完成") != std::string::npos) answered = l.markdown;
      }
      return answered;
    })) << "no finished answer in the chat";
    int tool_steps = 0;
    for (const auto& l : view->Layouts()) tool_steps += l.label == "工具" ? 1 : 0;
    EXPECT_GE(tool_steps, 4);  // read, save a version, modify, backtest
    std::string after_code;
    {
      std::lock_guard lock(user->mutex);
      after_code = user->strategies[backtest_id]->python_code;
    }
    EXPECT_NE(after_code, before_code);
    manager.ShutdownAllSessions();
    window.DestroyWindow();
  }
  zov::uikit::SetCurrentHost(nullptr);
  agent_hooks::ClearAll();
  SetAgentConfigDir({});
  strategy::SetStrategyWorkspaceRoot({});
  fs::remove_all(root);
  model.Stop();
}

}  // namespace
}  // namespace quorvel::agent
