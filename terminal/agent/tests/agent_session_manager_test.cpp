// Session lifecycle, idle time-out and quick actions over a scripted process.
#include "agent/session/agent_session_manager.h"

#include <gtest/gtest.h>
#include <zov/clock.h>

#include <filesystem>

#include "agent/tools/host_tools.h"
#include "fake_agent_process.h"
#include "net/user_context.h"
#include "strategy/strategy_versions.h"

namespace quorvel::agent {
namespace {

using testing::FakeProcessFactory;

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() : manager_(factory_.Make(), &clock_) {
    AgentConfig config;
    config.api_key = "k";
    manager_.SetConfig(config);
  }
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("agent_sessions_" + std::to_string(::getpid()));
    strategy::SetStrategyWorkspaceRoot(root_);
    auto user = T_UserContext::Instance();
    std::lock_guard lock(user->mutex);
    auto info = std::make_shared<T_StrategyInfo>();
    info->strategy_id = 41;
    info->name = "s41";
    user->strategies[41] = info;
  }
  void TearDown() override {
    manager_.ShutdownAllSessions();
    strategy::SetStrategyWorkspaceRoot({});
    std::filesystem::remove_all(root_);
    auto user = T_UserContext::Instance();
    std::lock_guard lock(user->mutex);
    user->strategies.erase(41);
  }
  testing::FakeAgentProcess& Process(int idx) { return *factory_.made.at(idx); }

  zov::ManualClock clock_;
  FakeProcessFactory factory_;
  AgentSessionManager manager_;
  std::filesystem::path root_;
};

TEST_F(SessionTest, SecondStartShutsTheFirstDownBeforeLaunching) {
  ASSERT_TRUE(manager_.StartAgent(41, "s41"));
  ASSERT_TRUE(manager_.StartAgent(41, "s41"));
  EXPECT_EQ(factory_.log->events, (std::vector<std::string>{"launch:1", "shutdown:1", "launch:2"}));
  EXPECT_EQ(manager_.FindSession(41), &Process(1));
  EXPECT_EQ(Process(1).launched_spec.strategy_id, 41);
  EXPECT_TRUE(std::filesystem::is_directory(Process(1).launched_spec.working_dir));
  EXPECT_NE(Process(1).launched_spec.system_prompt.find("当前策略: s41 (ID: 41)"), std::string::npos);
}

TEST_F(SessionTest, WithoutCredentialsTheSessionHoldsOnlyTheNotice) {
  manager_.SetConfig(AgentConfig{});
  EXPECT_FALSE(manager_.StartAgent(41, "s41"));
  EXPECT_EQ(manager_.GetSessionState(41), 0);
  ASSERT_EQ(manager_.GetSessionTranscript(41).size(), 1u);
  EXPECT_EQ(manager_.GetSessionTranscript(41)[0].text.rfind("API Key 未配置", 0), 0u);
  EXPECT_EQ(factory_.log->launches, 0);
  EXPECT_EQ(manager_.GetSessionState(99), 0);
  EXPECT_EQ(manager_.GetSessionRevision(99), 0u);
}

TEST_F(SessionTest, BusyIdleTimeoutInterruptsOnlyWhenNoBacktestWaits) {
  ASSERT_TRUE(manager_.StartAgent(41, "s41"));
  auto& p = Process(0);
  p.state = kStateBusy;
  p.busy_since = static_cast<uint32_t>(clock_.SteadyMs());
  clock_.Advance(179999);
  manager_.PollSessions();
  EXPECT_EQ(p.interrupts, 0);

  {
    std::lock_guard lock(manager_.ToolContext().mutex);
    manager_.ToolContext().pending = {true, "bt", 41, clock_.SteadyMs() + kBacktestWaitMs, "strategy:41"};
  }
  clock_.Advance(1);
  manager_.PollSessions();
  EXPECT_EQ(p.interrupts, 0);  // its backtest waits

  ResetPendingBacktest(manager_.ToolContext());
  manager_.PollSessions();
  EXPECT_EQ(p.interrupts, 1);
  EXPECT_EQ(p.state.load(), kStateReady);
  ASSERT_FALSE(p.transcript.empty());
  EXPECT_TRUE(p.transcript.back().error);
  EXPECT_EQ(p.transcript.back().text.rfind("等待模型响应超时（180s）", 0), 0u);
}

TEST_F(SessionTest, QuickActionWhileStartingIsSentOnceReady) {
  ASSERT_TRUE(manager_.RunQuickAction(41, "backtest"));  // starts the session
  auto& p = Process(0);
  ASSERT_EQ(p.state.load(), kStateStarting);
  EXPECT_EQ(p.transcript.back().text.rfind("等待 Agent 就绪后发送: 请调用 run_backtest", 0), 0u);
  manager_.PollSessions();
  EXPECT_TRUE(p.user_messages.empty());
  p.state = kStateReady;
  manager_.PollSessions();
  ASSERT_EQ(p.user_messages.size(), 1u);
  EXPECT_EQ(p.user_messages[0].rfind("请调用 run_backtest", 0), 0u);
  manager_.PollSessions();
  EXPECT_EQ(p.user_messages.size(), 1u);
  EXPECT_FALSE(manager_.RunQuickAction(77, "fix"));  // unknown strategy: no session
}

TEST_F(SessionTest, DestroyClearsOnlyItsOwnPendingBacktestAndTimeOutReachesTheWaiter) {
  ASSERT_TRUE(manager_.StartAgent(41, "s41"));
  {
    std::lock_guard lock(manager_.ToolContext().mutex);
    // Session 41's agent backtests strategy 5: the answer still comes back to it.
    manager_.ToolContext().pending = {true, "bt", 5, clock_.SteadyMs() + kBacktestWaitMs, "strategy:41"};
  }
  manager_.DestroySessionSync(42, true);  // no such session
  EXPECT_TRUE(IsBacktestPending(manager_.ToolContext(), 5));
  clock_.Advance(kBacktestWaitMs);
  manager_.PollSessions();
  ASSERT_EQ(Process(0).responses.size(), 1u);
  EXPECT_FALSE(Process(0).responses[0].ok);
  EXPECT_EQ(Process(0).responses[0].call_id, "bt");
  manager_.DestroySessionSync(41, false);
  EXPECT_EQ(manager_.GetSessionState(41), 0);
  // The background shutdown is waited for, never left running past the manager.
  manager_.ShutdownAllSessions();
  EXPECT_EQ(factory_.log->shutdowns, 1);
}

TEST(SessionDefaults, WithoutAnInstalledRuntimeTheLaunchFailsWithANotice) {
  AgentSessionManager manager;
  AgentConfig config;
  config.auth_token = "t";
  manager.SetConfig(config);
  const auto root = std::filesystem::temp_directory_path() / ("agent_default_" + std::to_string(::getpid()));
  strategy::SetStrategyWorkspaceRoot(root);
  EXPECT_FALSE(manager.StartAgent(8, "eight"));
  EXPECT_EQ(manager.GetSessionState(8), kStateError);
  ASSERT_EQ(manager.GetSessionTranscript(8).size(), 1u);
  EXPECT_TRUE(manager.GetSessionTranscript(8)[0].error);
  strategy::SetStrategyWorkspaceRoot({});
  std::filesystem::remove_all(root);
}

TEST_F(SessionTest, UnknownToolsAreAnsweredInOrder) {
  ASSERT_TRUE(manager_.StartAgent(41, "s41"));
  Process(0).queued_calls = {{"a", "get_terminal_context", nlohmann::json::object()},
                             {"b", "List_strategies", nlohmann::json::object()}};
  manager_.PollSessions();
  ASSERT_EQ(Process(0).responses.size(), 2u);
  EXPECT_EQ(Process(0).responses[0].call_id, "a");
  EXPECT_EQ(Process(0).responses[1].content, "未知宿主工具: List_strategies");
  EXPECT_TRUE(manager_.TakeCodeModifiedStrategies().empty());
}

}  // namespace
}  // namespace quorvel::agent
