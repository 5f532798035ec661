// quorvel-hosttool started as its README says, against quorvel-sandbox
// started as a program on free ports.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zov/os/data_protector.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "agent_test_support.h"
#include "app/shell/settings_adapters.h"
#include "sandbox/testing/sandbox_program.h"
#include "zov/settings/local_data_processor.h"

using quorvel::net::WriteLoginSettings;

namespace {

using ::sandbox::testing::SandboxProgram;

using ToolRun = quorvel::agent::testing::ShellRun;

std::filesystem::path TestHome() {
  return std::filesystem::temp_directory_path() / ("hosttool_home_" + std::to_string(getpid()));
}

// The README command with the password (and any answers) on standard input;
// without a login name the stored login of the test's home is used.
ToolRun RunHostTool(const std::string& entry, const std::string& stdin_text, const std::string& args,
                    const std::string& login = "13800138000") {
  const std::filesystem::path home = TestHome();
  std::filesystem::create_directories(home);
  std::vector<std::string> argv = {QUORVEL_HOSTTOOL_PROGRAM};
  if (!login.empty()) argv.insert(argv.end(), {"--login", login});
  if (!login.empty() && !entry.empty()) argv.insert(argv.end(), {"--server", entry});
  for (std::string& word : quorvel::agent::testing::SplitArgs(args)) argv.push_back(std::move(word));
  return quorvel::agent::testing::RunProgram(std::move(argv), stdin_text, {{"HOME", home.string()}});
}

TEST(HostToolProgram, ListsRunsAndRefusesAgainstTheSandbox) {
  SandboxProgram world;
  const std::string entry = world.CatalogEntry();
  ASSERT_FALSE(entry.empty());

  const ToolRun list = RunHostTool(entry, "quorvel123\\n", "list_strategies '{}'");
  EXPECT_EQ(list.status, 0) << list.out;
  EXPECT_EQ(list.out.rfind("ok\n**策略列表**", 0), 0u) << list.out;
  EXPECT_NE(list.out.find("| 演示回测 茅台 | A股 | 0 | 1 |"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("| 演示实盘 | A股 |"), std::string::npos);

  const ToolRun backtest = RunHostTool(entry, "quorvel123\\n", "--strategy 5002 run_backtest '{}'");
  EXPECT_EQ(backtest.status, 0) << backtest.out;
  EXPECT_EQ(backtest.out.rfind("ok\n✓ 回测完成", 0), 0u) << backtest.out;

  const ToolRun paper = RunHostTool(entry, "quorvel123\\n", "run_backtest '{\"strategy_id\": 5004}'");
  EXPECT_NE(paper.status, 0);
  EXPECT_NE(paper.out.find("只能对回测策略运行 run_backtest"), std::string::npos) << paper.out;

  const ToolRun declined =
      RunHostTool(entry, "quorvel123\\nn\\n", "delete_strategy '{\"strategy_id\": 5004, \"confirm\": true}'");
  EXPECT_NE(declined.status, 0);
  EXPECT_NE(declined.out.find("用户取消了删除策略"), std::string::npos) << declined.out;

  // A trader acts for the one strategy named on the command line, never the input's.
  const ToolRun unbound = RunHostTool(
      entry, "quorvel123\\ny\\n",
      "--trader paper place_strategy_order '{\"strategy_id\": 5004, \"action\": \"buy_open\", \"qty\": 1}'");
  EXPECT_EQ(WEXITSTATUS(unbound.status), 2) << unbound.out;
  EXPECT_EQ(unbound.out.find("ok"), std::string::npos) << unbound.out;

  const ToolRun wrong = RunHostTool(entry, "nope\\n", "list_strategies");
  EXPECT_EQ(WEXITSTATUS(wrong.status), 3);

  // The terminal's stored login: "wt.dat" in ~/.config/quorvel with the password protected.
  const ToolRun none = RunHostTool(entry, "", "get_terminal_context", "");
  EXPECT_EQ(WEXITSTATUS(none.status), 2);
  const std::filesystem::path folder = TestHome() / ".config" / "quorvel";
  std::filesystem::create_directories(folder);
  {
    zov::os::DataProtector protector(folder.string());
    auto store = std::make_shared<zov::settings::CLocalDataProcessor>();
    ASSERT_TRUE(store->Open((folder / "wt.dat").string()));
    ASSERT_TRUE(store->CreateTables());
    quorvel::app::SettingsStoreAdapter settings(store);
    quorvel::app::SecretProtectorAdapter secrets(&protector);
    WriteLoginSettings(settings, secrets, {"13800138000", "quorvel123", false, entry, ""});
    store->Close();
  }
  const ToolRun stored = RunHostTool(entry, "", "get_terminal_context", "");
  EXPECT_EQ(stored.status, 0) << stored.out;
  EXPECT_EQ(stored.out.rfind("ok\n**终端上下文**", 0), 0u) << stored.out;
  // A login name of its own without --server logs in where the terminal does: the stored server.
  const ToolRun named = RunHostTool("", "quorvel123\\n", "list_strategies '{}'");
  EXPECT_EQ(named.status, 0) << named.out;
  EXPECT_NE(named.out.find("| 演示回测 茅台 | A股 |"), std::string::npos) << named.out;
  std::filesystem::remove_all(TestHome());
}

}  // namespace
