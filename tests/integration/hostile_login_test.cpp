// The terminal, started as its README says, against a peer that takes its
// start-up calls and never answers them, with the auto-login on: a strategy
// centre silent at the login, a data centre silent once the login is in. The
// login dialog stays up from the first second, says whom it waits for, and
// when the wait is up names the server and how long it waited, in words.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "program_test_support.h"
#include "sandbox/core/rpc_types.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/hostile/hostile_answers.h"
#include "zov/os/process.h"
#include "zov/testing/xvfb.h"

namespace quorvel::app::testing {
namespace {

using namespace std::chrono_literals;

// The login dialog's window on the display's window tree.
bool DialogShown(const std::string& display) {
  return Contains(RunTool({"xwininfo", "-display", display, "-root", "-tree"}, display), "\"用户登录\"");
}

// The id of the window titled `title` on the display's window tree; "" when none.
std::string WindowId(const std::string& display, const std::string& title) {
  const std::string tree = RunTool({"xwininfo", "-display", display, "-root", "-tree"}, display);
  const size_t at = tree.find("\"" + title + "\"");
  if (at == std::string::npos) return {};
  const size_t id = tree.find("0x", tree.rfind('\n', at) + 1);
  return tree.substr(id, tree.find(' ', id) - id);
}

struct StalledPeer {
  const char* name;
  sandbox::HostileCase hostile;
  const char* service;  // the silent one, as the sandbox names it
  const char* step;     // the dialog's words while it waits on it
  int waited_s;         // what the failure says it waited
};

void PrintTo(const StalledPeer& peer, std::ostream* out) {
  *out << peer.name;
}

const StalledPeer kStalledPeers[] = {
    {"SilentStrategyCentreAtTheLogin", sandbox::HostileCase::kSilentLogin, "strategy_center", "正在登录 ",
     30},
    {"SilentDataCentreAfterTheLogin", sandbox::HostileCase::kSilent, "data_center", "正在加载数据 ", 60},
};

class HostileLogin : public ::testing::TestWithParam<StalledPeer> {
 protected:
  void SetUp() override {
    if (std::getenv("QUORVEL_BINARY_DIR") == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
    if (!HaveTool("xwininfo")) GTEST_SKIP() << "xwininfo missing";
    if (!xvfb.Start()) GTEST_SKIP() << "Xvfb is not available";
    ASSERT_TRUE(services.Start()) << "no loopback address with the sandbox's fixed ports free";
    sandbox::ArmHostileCase(*services.world, GetParam().hostile);
    ASSERT_TRUE(home.Create("quorvel-stalled-login"));
    ASSERT_TRUE(home.InstallProgram("quorvel"));
    home.WriteLogin("13800138000", "quorvel123", true, services.host);
    silent = services.world->Address(GetParam().service);
  }
  // Starts the terminal and waits for its dialog to say it waits on the silent peer.
  zov::Result<zov::os::Process> StartAndWaitForTheStall() {
    auto process = home.Spawn("quorvel", xvfb.display());
    if (!process.ok()) return process;
    EXPECT_TRUE(WaitUntil([&] { return DialogShown(xvfb.display()); }, 30s)) << home.ReadLog("quorvel.log");
    // The countdown (3 s), then the step it waits on, well before the call's end.
    const auto shown = std::chrono::steady_clock::now();
    const std::string waiting = "登录: " + std::string(GetParam().step) + silent;
    EXPECT_TRUE(WaitUntil([&] { return Contains(home.ReadLog("quorvel.log"), waiting); }, 10s))
        << waiting << "\n"
        << home.ReadLog("quorvel.log");
    EXPECT_LT(std::chrono::steady_clock::now() - shown, 8s);
    EXPECT_TRUE(WaitUntil(
        [&] { return !services.world->strategy_center().router().Received("UserLogin").empty(); }, 5s));
    EXPECT_TRUE(DialogShown(xvfb.display())) << "the dialog stays up while the login waits";
    return process;
  }

  zov::testing::XvfbDisplay xvfb;
  FixedPortSandbox services;
  TempHome home;
  std::string silent;
};

TEST_P(HostileLogin, AStalledLoginShowsProgressThenNamesTheSilentServer) {
  auto process = StartAndWaitForTheStall();
  ASSERT_TRUE(process.ok()) << process.message();
  ASSERT_FALSE(HasFailure());

  const std::string stalled =
      "登录失败: 服务器 " + silent + " 在 " + std::to_string(GetParam().waited_s) + " 秒内没有应答";
  ASSERT_TRUE(WaitUntil([&] { return Contains(home.ReadLog("quorvel.log"), "登录失败: "); }, 90s))
      << home.ReadLog("quorvel.log");
  const std::string log = home.ReadLog("quorvel.log");
  EXPECT_TRUE(Contains(log, stalled)) << log;
  EXPECT_FALSE(Contains(log, "Deadline Exceeded")) << log;
  EXPECT_FALSE(process->WaitFor(0).has_value()) << "the program ended";
  EXPECT_TRUE(DialogShown(xvfb.display())) << "the dialog stays up with the reason";

  ASSERT_TRUE(process->Signal(SIGTERM).ok());
  std::optional<zov::os::ExitStatus> status = process->WaitFor(20'000);
  ASSERT_TRUE(status.has_value()) << "the program did not end after SIGTERM";
  EXPECT_TRUE(status->ok()) << "exit " << status->exit_code << " signal " << status->signal;
}

// SIGTERM while the login waits on the silent peer: the call is cancelled
// and the program ends at once, cleanly, not at the call's deadline.
TEST_P(HostileLogin, SigtermDuringAStalledLoginEndsAtOnce) {
  auto process = StartAndWaitForTheStall();
  ASSERT_TRUE(process.ok()) << process.message();
  ASSERT_FALSE(HasFailure());
  const auto signalled = std::chrono::steady_clock::now();
  ASSERT_TRUE(process->Signal(SIGTERM).ok());
  std::optional<zov::os::ExitStatus> status = process->WaitFor(10'000);
  ASSERT_TRUE(status.has_value()) << "the program did not end after SIGTERM";
  EXPECT_TRUE(status->ok()) << "exit " << status->exit_code << " signal " << status->signal;
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, 5s);
  EXPECT_FALSE(Contains(home.ReadLog("quorvel.log"), "没有应答")) << home.ReadLog("quorvel.log");
}

// SIGTERM while the forgot-password dialog waits on a strategy centre that
// takes the code request and never answers: the program ends at once, not
// when the call's time is up.
TEST(HostileAccountDialog, SigtermWhileTheCodeRequestWaitsEndsAtOnce) {
  if (std::getenv("QUORVEL_BINARY_DIR") == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
  if (!HaveTool("xwininfo") || !HaveTool("xdotool")) GTEST_SKIP() << "xwininfo or xdotool missing";
  zov::testing::XvfbDisplay xvfb;
  if (!xvfb.Start()) GTEST_SKIP() << "Xvfb is not available";
  ::setenv("DISPLAY", xvfb.display().c_str(), 1);
  FixedPortSandbox services;
  ASSERT_TRUE(services.Start()) << "no loopback address with the sandbox's fixed ports free";
  sandbox::RpcFault silent;
  silent.delay_ms = 3'600'000;  // ends early when the sandbox stops
  auto& centre = services.world->strategy_center().router();
  centre.InjectFault("GetMobileValidCode", silent);
  TempHome home;
  ASSERT_TRUE(home.Create("quorvel-stalled-code"));
  ASSERT_TRUE(home.InstallProgram("quorvel"));
  home.WriteLogin("13800138000", "quorvel123", false, services.host);
  auto process = home.Spawn("quorvel", xvfb.display());
  ASSERT_TRUE(process.ok()) << process.message();
  ASSERT_TRUE(WaitUntil([&] { return DialogShown(xvfb.display()); }, 30s)) << home.ReadLog("quorvel.log");
  const std::string login = WindowId(xvfb.display(), "用户登录");
  ASSERT_FALSE(login.empty());
  // "忘记密码", then the phone and "获取验证码" in the dialog it opens.
  Xdo({"mousemove", "--window", login, "606", "230", "click", "1"});
  std::string forgot;
  ASSERT_TRUE(WaitUntil(
      [&] {
        forgot = WindowId(xvfb.display(), "忘记密码");
        return !forgot.empty();
      },
      15s));
  Xdo({"mousemove", "--window", forgot, "209", "72", "click", "1"});
  Xdo({"type", "--delay", "20", "13800138000"});
  Xdo({"mousemove", "--window", forgot, "336", "115", "click", "1"});
  ASSERT_TRUE(WaitUntil([&] { return !centre.Received("GetMobileValidCode").empty(); }, 10s));

  const auto signalled = std::chrono::steady_clock::now();
  ASSERT_TRUE(process->Signal(SIGTERM).ok());
  std::optional<zov::os::ExitStatus> status = process->WaitFor(40'000);
  ASSERT_TRUE(status.has_value()) << "the program did not end after SIGTERM";
  EXPECT_TRUE(status->ok()) << "exit " << status->exit_code << " signal " << status->signal;
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, 5s) << home.ReadLog("quorvel.log");
}

INSTANTIATE_TEST_SUITE_P(Peers, HostileLogin, ::testing::ValuesIn(kStalledPeers),
                         [](const ::testing::TestParamInfo<StalledPeer>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvel::app::testing
