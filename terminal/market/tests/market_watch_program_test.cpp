// The real program under Xvfb against a sandbox on its fixed ports, logged
// in as the shell's program tests do, on the market-watch page (settings
// key 7 "8", restored as the market watch): the sandbox's pools fill the
// A-share lists and moving prices change them; with the pool call delayed
// the window shows, and its clock runs, first.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "program_test_support.h"
#include "sandbox/core/grpc_sandbox_service.h"
#include "window_capture.h"
#include "zov/os/process.h"
#include "zov/settings/local_data_processor.h"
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

struct ProgramRun {
  zov::testing::XvfbDisplay xvfb;
  FixedPortSandbox sandbox;
  TempHome home;
  std::optional<zov::os::Process> process;

  // Empty text: started; otherwise why not.
  std::string Start(int pool_delay_ms) {
    if (!xvfb.Start("1920x1080x24")) return "Xvfb is not available";
    if (!sandbox.Start()) return "no loopback address with the sandbox's fixed ports free";
    if (pool_delay_ms > 0) {
      for (auto* service : sandbox.world->Services()) {
        if (service->Name() == "data_center") {
          static_cast<sandbox::GrpcSandboxService*>(service)->router().InjectFault(
              "GetZndpStocks", sandbox::RpcFault{.delay_ms = pool_delay_ms});
        }
      }
    }
    if (!home.Create("quorvel-market") || !home.InstallProgram("quorvel"))
      return "cannot install the program";
    home.WriteLogin("13800138000", "quorvel123", true, sandbox.host);
    {
      zov::settings::CLocalDataProcessor store;
      store.Open(home.home + "/.config/quorvel/wt.dat");
      store.SetValue(7, "8", "top_menu");
      store.Close();
    }
    zov::os::SpawnOptions options;
    options.argv = {home.app_dir + "/quorvel"};
    options.working_dir = home.root;
    options.env_set = {{"HOME", home.home}, {"DISPLAY", xvfb.display()}, {"TZ", "Asia/Shanghai"}};
    options.env_unset = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "WAYLAND_DISPLAY"};
    options.stdout_mode = zov::os::StdioMode::kNull;
    auto spawned = zov::os::Process::Spawn(options);
    if (!spawned.ok()) return spawned.message();
    process.emplace(std::move(*spawned));
    return {};
  }
  std::string Log() const { return home.ReadLog("quorvel.log"); }
  bool Stop() {
    if (!process || !process->Signal(SIGTERM).ok()) return false;
    auto status = process->WaitFor(20'000);
    return status.has_value() && status->ok();
  }
};

TEST(MarketWatchProgram, TheAShareListsShowTheSandboxPools) {
  if (std::getenv("QUORVEL_BINARY_DIR") == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
  ProgramRun run;
  if (const std::string why = run.Start(0); !why.empty()) {
    if (why.find("Xvfb") != std::string::npos) GTEST_SKIP() << why;
    FAIL() << why;
  }
  ASSERT_TRUE(WaitUntil([&] { return run.Log().find("type=hs300 count=16") != std::string::npos; }, 40s))
      << run.Log();
  ASSERT_TRUE(WaitUntil([&] { return run.Log().find("type=futmain count=26") != std::string::npos; }, 10s))
      << run.Log();
  EXPECT_NE(run.Log().find("外汇盯盘列表加载完成, market=30001 count=6"), std::string::npos) << run.Log();

  // The A-share pool lists (left of the universe list, below the tool bars)
  // change between two captures 2 s apart once the pool's prices move.
  std::this_thread::sleep_for(2s);  // the first pushes reach the rows
  const WindowCapture before = CaptureMainWindow(run.xvfb.display(), 0, 140, 900, 800);
  ASSERT_FALSE(before.pixels.empty()) << "no main window on the display";
  int step = 0;
  for (const char* symbol : {"sh600900", "sh601012", "sh600000", "sh600036", "sh601288", "sh601398"}) {
    run.sandbox.live.board->SetPrice(symbol, 20.0 + ++step);
  }
  std::this_thread::sleep_for(2s);
  const WindowCapture after = CaptureMainWindow(run.xvfb.display(), 0, 140, 900, 800);
  ASSERT_EQ(after.pixels.size(), before.pixels.size());
  size_t changed = 0;
  for (size_t i = 0; i < after.pixels.size(); ++i) changed += after.pixels[i] != before.pixels[i] ? 1 : 0;
  EXPECT_GT(changed, 100u) << "the lists did not change";
  EXPECT_TRUE(run.Stop()) << "the program did not end with 0 after SIGTERM";
}

TEST(MarketWatchProgram, ASlowPoolCallNeverHoldsTheWindow) {
  if (std::getenv("QUORVEL_BINARY_DIR") == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
  ProgramRun run;
  if (const std::string why = run.Start(10'000); !why.empty()) {
    if (why.find("Xvfb") != std::string::npos) GTEST_SKIP() << why;
    FAIL() << why;
  }
  ASSERT_TRUE(WaitUntil([&] { return run.Log().find("主窗口已显示") != std::string::npos; }, 40s))
      << run.Log();
  const auto shown = std::chrono::steady_clock::now();
  // The title bar's clock runs while the pools are out.
  const WindowCapture first = CaptureMainWindow(run.xvfb.display(), 1000, 0, 1600, 40);
  std::this_thread::sleep_for(1500ms);
  const WindowCapture second = CaptureMainWindow(run.xvfb.display(), 1000, 0, 1600, 40);
  ASSERT_FALSE(first.pixels.empty()) << "no main window on the display";
  EXPECT_NE(first.pixels, second.pixels) << "the clock stood still";
  EXPECT_EQ(run.Log().find("type=hs300 count=16"), std::string::npos) << "the pools came before the window";
  ASSERT_TRUE(WaitUntil([&] { return run.Log().find("type=hs300 count=16") != std::string::npos; }, 40s))
      << run.Log();
  EXPECT_GT(std::chrono::steady_clock::now() - shown, 3s);
  EXPECT_TRUE(run.Stop()) << "the program did not end with 0 after SIGTERM";
}

}  // namespace
}  // namespace quorvel::app::testing
