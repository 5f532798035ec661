// quorvel-agent started as its README says, against quorvel-sandbox started
// as a program: the model service answers, the runtime beside the program
// runs the turn, the host tools act on the sandbox.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "agent_test_support.h"
#include "sandbox/testing/sandbox_program.h"

namespace {

using ::sandbox::testing::SandboxProgram;
namespace fs = std::filesystem;

using ProgramRun = quorvel::agent::testing::ShellRun;

// Gives each test its own sandbox program and a home folder with the model settings. googletest
// builds a new fixture per test, so neither is carried from one test to the next.
class AgentProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("agent_program_home_" + std::to_string(getpid()));
    // A process id can come round again, so a folder left by an earlier run is cleared before use.
    fs::remove_all(home_);
    fs::create_directories(home_ / ".config" / "quorvel");
    entry_ = world_.CatalogEntry();
    // A fatal failure in SetUp keeps the test body from running, so no program is started without
    // a server address; TearDown still removes the folder.
    ASSERT_FALSE(entry_.empty());
    const std::string model = world_.Address("model_service");
    ASSERT_FALSE(model.empty());
    // The temporary stream is closed at the end of the statement, so the settings are on disk
    // before a program reads them. The key is a marker that a test later searches for in the
    // output.
    std::ofstream(home_ / ".config" / "quorvel" / "ai_agent.yml")
        << "api_key: sandbox-model-key\nbase_url: " << model << "\nmodel: deepseek-v4-flash\n";
  }
  void TearDown() override { fs::remove_all(home_); }

  // `program` with the password and `lines` on standard input.
  ProgramRun Start(const std::string& program, const std::string& lines, const std::string& args) {
    std::vector<std::string> argv = {program, "--login", "13800138000", "--server", entry_};
    for (std::string& word : quorvel::agent::testing::SplitArgs(args)) argv.push_back(std::move(word));
    // HOME points at the test's folder, so the user's own settings are not picked up. The input
    // text carries a backslash and an n, not a newline character, to end a line; callers write
    // `lines` the same way.
    return quorvel::agent::testing::RunProgram(
        std::move(argv), "quorvel123\\n" + lines,
        {{"HOME", home_.string()}, {"PYTHONPATH", QUORVEL_AGENT_SDK_DIR}},
        /*merge_errors=*/true);
  }
  static size_t Count(const std::string& text, const std::string& needle) {
    size_t count = 0;
    // Moves on by one character after each hit, so overlapping matches count too.
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
  }

  SandboxProgram world_;
  fs::path home_;
  std::string entry_;
};

TEST_F(AgentProgramTest, StrategySessionEditsAndBacktests) {
  const ProgramRun run = Start(QUORVEL_AGENT_PROGRAM, "请修改参数并回测\\n", "--strategy 5002");
  ASSERT_EQ(run.status, 0) << run.out;
  const size_t code = run.out.find("[宿主工具] get_strategy_code");
  const size_t save = run.out.find("[宿主工具] save_strategy_version");
  const size_t modify = run.out.find("[宿主工具] modify_strategy_code");
  const size_t backtest = run.out.find("[宿主工具] run_backtest");
  // find() gives npos, the largest value, for a missing text. If one of the first three calls were
  // missing, an EXPECT_LT below would fail, but a missing run_backtest would pass as "later", so
  // it is checked first.
  ASSERT_NE(backtest, std::string::npos) << run.out;
  EXPECT_LT(code, save);
  EXPECT_LT(save, modify);
  EXPECT_LT(modify, backtest);
  const size_t answer = run.out.find("[AI] ");
  ASSERT_NE(answer, std::string::npos) << run.out;
  // Searches from the answer onwards, so a completion line printed earlier by the tool does not
  // satisfy it.
  EXPECT_NE(run.out.find("✓ 回测完成", answer), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("sandbox-model-key"), std::string::npos);

  // The edited code is in the strategy centre.
  const ProgramRun stored = Start(QUORVEL_HOSTTOOL_PROGRAM, "", "--strategy 5002 get_strategy_code '{}'");
  ASSERT_EQ(stored.status, 0) << stored.out;
  // The model's edit may take either form, a changed parameter or an added remark, and either
  // proves that the save reached the server.
  EXPECT_TRUE(stored.out.find("context.fast = ") != std::string::npos ||
              stored.out.find("# 智能体调整：参数已复核") != std::string::npos)
      << stored.out;
}

TEST_F(AgentProgramTest, TraderOrdersOnlyWithAutoTrade) {
  const std::string orders_args = "--strategy 5004 get_strategy_orders '{}'";
  // The strategy may already have orders for this symbol, so the test compares counts with this
  // starting value.
  const size_t before = Count(Start(QUORVEL_HOSTTOOL_PROGRAM, "", orders_args).out, "sh600000");

  const ProgramRun refused =
      Start(QUORVEL_AGENT_PROGRAM, "买入 sh600000\\n", "--global 观察员 --trader paper --bind 5004");
  ASSERT_EQ(refused.status, 0) << refused.out;
  // The model does ask for the order and the program still ends with 0; what differs without
  // --auto-trade is that the order count stays the same.
  EXPECT_NE(refused.out.find("[宿主工具] place_strategy_order"), std::string::npos) << refused.out;
  EXPECT_EQ(Count(Start(QUORVEL_HOSTTOOL_PROGRAM, "", orders_args).out, "sh600000"), before);

  const ProgramRun placed = Start(QUORVEL_AGENT_PROGRAM, "买入 sh600000\\n",
                                  "--global 交易员 --trader paper --bind 5004 --auto-trade");
  ASSERT_EQ(placed.status, 0) << placed.out;
  EXPECT_NE(placed.out.find("[AI] 已下单"), std::string::npos) << placed.out;
  const ProgramRun orders = Start(QUORVEL_HOSTTOOL_PROGRAM, "", orders_args);
  EXPECT_EQ(Count(orders.out, "sh600000"), before + 1) << orders.out;
}

// Trader entries edited by hand in "global_agents.json": one bound to no
// strategy with auto-trade on, one marked paper but bound to the live
// strategy. Both load disabled, say why, and no order leaves.
TEST_F(AgentProgramTest, TraderEntriesThatFailTheirCheckNeverStartOrTrade) {
  std::ofstream(home_ / ".config" / "quorvel" / "global_agents.json") << R"({"active_id": "ga_1", "agents": [
    {"id": "ga_1", "name": "零号", "preset": "trader", "panel": "live", "strategy_id": 0, "auto_trade": true},
    {"id": "ga_2", "name": "纸上实盘", "preset": "trader", "panel": "paper", "strategy_id": 5005,
     "auto_trade": true}]})";
  // Counts the order rows of one strategy by a cell they contain, through the host tool program
  // rather than through the agent under test.
  auto orders = [&](int strategy_id) {
    return Count(Start(QUORVEL_HOSTTOOL_PROGRAM, "",
                       "--strategy " + std::to_string(strategy_id) + " get_strategy_orders '{}'")
                     .out,
                 "| O |");
  };
  const size_t live_before = orders(5005);
  const size_t paper_before = orders(5004);
  struct Row {
    const char* name;
    const char* reason;
  };
  const Row rows[] = {{"零号", "交易员没有绑定策略"}, {"纸上实盘", "绑定的策略 5005 不是模拟交易策略"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const ProgramRun run =
        Start(QUORVEL_AGENT_PROGRAM, "买入 sh600000\\n", std::string("--global ") + row.name);
    // `status` is in the form wait returns, so the exit code has to be extracted; comparing with 0
    // elsewhere needs no such step.
    EXPECT_EQ(WEXITSTATUS(run.status), 1) << run.out;
    EXPECT_NE(run.out.find(std::string("disabled: ") + row.reason), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("place_strategy_order"), std::string::npos) << run.out;
  }
  // Checked after both runs and for both strategies, so an order sent to the other account would
  // show as well.
  EXPECT_EQ(orders(5005), live_before);
  EXPECT_EQ(orders(5004), paper_before);
}

}  // namespace
