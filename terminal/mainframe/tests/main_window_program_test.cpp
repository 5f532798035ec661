// The real program under Xvfb against a sandbox on its fixed ports, as
// scripts/run starts it: after the auto-login the main window of "main.xml"
// opens (with its chart and worker), and SIGTERM ends the program with 0.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "program_test_support.h"
#include "zov/os/process.h"
#include "zov/testing/xvfb.h"

namespace quorvel::app::testing {
namespace {

using namespace std::chrono_literals;

template <typename Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return pred();
}

TEST(MainWindowProgram, DemoLoginShowsTheMainWindow) {
  if (std::getenv("QUORVEL_BINARY_DIR") == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
  zov::testing::XvfbDisplay xvfb;
  if (!xvfb.Start()) GTEST_SKIP() << "Xvfb is not available";
  FixedPortSandbox sandbox;
  ASSERT_TRUE(sandbox.Start()) << "no loopback address with the sandbox's fixed ports free";
  TempHome home;
  ASSERT_TRUE(home.Create("quorvel-mainframe"));
  ASSERT_TRUE(home.InstallProgram("quorvel"));
  home.WriteLogin("13800138000", "quorvel123", true, sandbox.host);

  zov::os::SpawnOptions options;
  options.argv = {home.app_dir + "/quorvel"};
  options.working_dir = home.root;
  options.env_set = {{"HOME", home.home}, {"DISPLAY", xvfb.display()}, {"TZ", "Asia/Shanghai"}};
  options.env_unset = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "WAYLAND_DISPLAY"};
  options.stdout_mode = zov::os::StdioMode::kNull;
  auto process = zov::os::Process::Spawn(options);
  ASSERT_TRUE(process.ok()) << process.message();

  ASSERT_TRUE(
      WaitUntil([&] { return home.ReadLog("quorvel.log").find("主窗口已显示") != std::string::npos; }, 40s))
      << home.ReadLog("quorvel.log");
  const std::string log = home.ReadLog("quorvel.log");
  EXPECT_NE(log.find("主窗口已创建"), std::string::npos) << log;
  EXPECT_EQ(log.find("主窗口创建失败"), std::string::npos) << log;
  EXPECT_EQ(log.find("个图表, 0 个后台服务"), std::string::npos) << "the worker queue was not created";

  ASSERT_TRUE(process->Signal(SIGTERM).ok());
  auto status = process->WaitFor(20'000);
  ASSERT_TRUE(status.has_value()) << "the program did not end after SIGTERM";
  EXPECT_TRUE(status->ok()) << "exit " << status->exit_code << " signal " << status->signal;
}

}  // namespace
}  // namespace quorvel::app::testing
