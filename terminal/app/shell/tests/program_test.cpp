// The real terminal program under Xvfb against a sandbox on its fixed ports:
// the auto-login countdown logs in, the stand-in main window maps, SIGTERM
// ends it with 0.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "program_test_support.h"
#include "zov/os/process.h"
#include "zov/testing/xvfb.h"

namespace quorvel::app::testing {
namespace {

using namespace std::chrono_literals;

// Polls pred every 50 ms until it returns true or the limit runs out. The time pred itself takes
// is not cut short, so a pred that runs an external tool can push the total past the limit. Once
// pred has returned true it is not called again, which callers rely on when pred also stores what
// it found.
template <typename Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(50ms);
  }
  // One last look after the deadline, so a condition that became true during the final sleep still
  // counts, and pred runs at least once even with a limit of zero.
  return pred();
}

// Returns the text xwininfo prints for all windows on the display, or an empty string if it could
// not be run. A search for a title then finds nothing and a polling caller tries again; a check
// that a title is absent needs another check that the tree has content.
std::string WindowTree(const std::string& display) {
  zov::os::SpawnOptions options;
  options.argv = {"xwininfo", "-display", display, "-root", "-tree"};
  options.stdout_mode = zov::os::StdioMode::kPipe;
  options.stderr_mode = zov::os::StdioMode::kNull;
  auto run = zov::os::Process::Run(std::move(options), "", 10'000);
  return run ? run->out : std::string();
}

// Every thread's stack of a program that did not end, for the failure message.
std::string StackDump(pid_t pid) {
  // gdb attaches to the live process, so this has to be called while the program is still running,
  // as it is when WaitFor has returned no status. With -batch gdb leaves after printing the
  // stacks.
  zov::os::SpawnOptions options;
  options.argv = {"gdb", "-p", std::to_string(pid), "-batch", "-ex", "thread apply all bt"};
  options.stdout_mode = zov::os::StdioMode::kPipe;
  options.stderr_mode = zov::os::StdioMode::kNull;
  auto run = zov::os::Process::Run(std::move(options), "", 60'000);
  return run ? run->out : std::string("(gdb did not run)");
}

// Gives each test its own display, sandbox and home. Members are destroyed in reverse order, after
// the test body's locals, so the display outlives both the sandbox and the home.
class ProgramTest : public ::testing::Test {
 protected:
  // A missing build directory or Xvfb skips the test, while a sandbox or home that cannot be set
  // up fails it. Either way the test body does not run.
  void SetUp() override {
    if (std::getenv("QUORVEL_BINARY_DIR") == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
    if (!xvfb_.Start()) GTEST_SKIP() << "Xvfb is not available";
    ASSERT_TRUE(sandbox_.Start()) << "no loopback address with the sandbox's fixed ports free";
    ASSERT_TRUE(home_.Create("quorvel-program"));
    ASSERT_TRUE(home_.InstallProgram("quorvel"));
  }

  // Starts an installed program without waiting for it. HOME points into the temporary home, and
  // the XDG variables are removed because they would override the directories derived from HOME.
  // WAYLAND_DISPLAY is removed so that the Xvfb display is the one on offer.
  zov::Result<zov::os::Process> StartProgram(const std::string& program = "quorvel") {
    zov::os::SpawnOptions options;
    options.argv = {home_.app_dir + "/" + program};
    options.working_dir = home_.root;
    options.env_set = {{"HOME", home_.home}, {"DISPLAY", xvfb_.display()}, {"TZ", "Asia/Shanghai"}};
    options.env_unset = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "WAYLAND_DISPLAY"};
    options.stdout_mode = zov::os::StdioMode::kNull;
    return zov::os::Process::Spawn(options);
  }

  zov::testing::XvfbDisplay xvfb_;
  FixedPortSandbox sandbox_;
  TempHome home_;
};

TEST_F(ProgramTest, AutoLoginOpensTheMainWindowAndSigtermExitsZero) {
  home_.WriteLogin("13800138000", "quorvel123", true, sandbox_.host);
  auto process = StartProgram();
  ASSERT_TRUE(process.ok()) << process.message();

  ASSERT_TRUE(
      WaitUntil([&] { return home_.ReadLog("quorvel.log").find("主窗口已显示") != std::string::npos; }, 40s))
      << home_.ReadLog("quorvel.log");
  // Read again after the wait, so the checks below share one copy that already holds the main
  // window line.
  const std::string log = home_.ReadLog("quorvel.log");
  EXPECT_NE(log.find("接入模式: service-discovery api=http://" + sandbox_.host + ":18080"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("quorvel123"), std::string::npos) << "the password reached the log";

  auto& router = sandbox_.world->strategy_center().router();
  // These requests are checked without waiting, as they are expected to have arrived before the
  // main window line was logged. The message center login and the mapped window may come later, so
  // those two are polled.
  EXPECT_FALSE(router.Received("UserLogin").empty());
  EXPECT_FALSE(router.Received("QueryStrategyList").empty());
  EXPECT_FALSE(router.Received("QueryTradeInvestorList").empty());
  EXPECT_TRUE(WaitUntil([&] { return sandbox_.live.message_center->LoggedInCount() >= 1; }, 10s));
  EXPECT_TRUE(WaitUntil(
      [&] { return WindowTree(xvfb_.display()).find("Quorvel量化交易终端") != std::string::npos; }, 10s))
      << WindowTree(xvfb_.display());

  ASSERT_TRUE(process->Signal(SIGTERM).ok());
  auto status = process->WaitFor(20'000);
  ASSERT_TRUE(status.has_value()) << "the program did not end after SIGTERM\n" << StackDump(process->pid());
  EXPECT_TRUE(status->ok()) << "exit " << status->exit_code << " signal " << status->signal;
}

// A user with only the keyboard: the account, Tab, the password, Tab to the
// login button past the auto-login box, Space.
TEST_F(ProgramTest, TheAccountTabAndThePasswordLogIn) {
  if (!HaveTool("xdotool")) GTEST_SKIP() << "xdotool missing";
  // Only the server address is saved, so the account and password can come from nowhere but the
  // keys typed below.
  home_.WriteSettings({{4, sandbox_.host, "server_address"}});
  auto process = StartProgram();
  ASSERT_TRUE(process.ok()) << process.message();
  std::string window;  // the id on the window tree's line of the dialog
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::string tree = WindowTree(xvfb_.display());
        const size_t at = tree.find("\"用户登录\"");
        if (at == std::string::npos) return false;
        // Steps back to the start of the line holding the title; on the first line rfind gives
        // npos, and adding 1 wraps to 0. From a line such as 0x400007 "用户登录": the text from 0x up
        // to the next space is taken, giving 0x400007.
        const size_t line = tree.rfind('\n', at) + 1;
        const size_t id = tree.find("0x", line);
        window = tree.substr(id, tree.find(' ', id) - id);
        return true;
      },
      30s));
  // The key commands below name no window and go to whichever has the focus, so the focus must
  // have arrived before typing starts.
  Xdo({"windowfocus", "--sync", window});
  Xdo({"type", "--delay", "20", "13800138000"});
  Xdo({"key", "Tab"});
  Xdo({"type", "--delay", "20", "quorvel123"});
  Xdo({"key", "Tab", "Tab", "space"});
  ASSERT_TRUE(
      WaitUntil([&] { return home_.ReadLog("quorvel.log").find("主窗口已显示") != std::string::npos; }, 40s))
      << home_.ReadLog("quorvel.log");
  const auto logins = sandbox_.world->strategy_center().router().Received("UserLogin");
  EXPECT_EQ(logins.size(), 1u) << "one login, with what was typed";
  ASSERT_TRUE(process->Signal(SIGTERM).ok());
  auto status = process->WaitFor(20'000);
  ASSERT_TRUE(status.has_value()) << "the program did not end after SIGTERM\n" << StackDump(process->pid());
  EXPECT_TRUE(status->ok()) << "exit " << status->exit_code << " signal " << status->signal;
}

TEST_F(ProgramTest, SigtermAtTheLoginDialogExitsZeroWithoutLoggingIn) {
  // SetUp installs only quorvel; the second program goes into the same home and uses the same
  // saved login.
  ASSERT_TRUE(home_.InstallProgram("tavrino"));
  home_.WriteLogin("13800138000", "quorvel123", false, sandbox_.host);
  struct Row {
    const char* program;
    const char* log_file;
    const char* started;
  } rows[] = {{"quorvel", "quorvel.log", "quorvel 0.59.0 启动"},
              {"tavrino", "tavrino.log", "tavrino 0.58.0 启动"}};
  // The programs run one after the other, each ended before the next starts, because both dialogs
  // are found by the same title.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.program);
    auto process = StartProgram(row.program);
    ASSERT_TRUE(process.ok()) << process.message();
    ASSERT_TRUE(
        WaitUntil([&] { return WindowTree(xvfb_.display()).find("用户登录") != std::string::npos; }, 30s));
    ASSERT_TRUE(process->Signal(SIGTERM).ok());
    auto status = process->WaitFor(20'000);
    ASSERT_TRUE(status.has_value()) << "the program did not end after SIGTERM\n" << StackDump(process->pid());
    EXPECT_TRUE(status->ok()) << "exit " << status->exit_code << " signal " << status->signal;
    EXPECT_NE(home_.ReadLog(row.log_file).find(row.started), std::string::npos);
  }
  // Both programs talk to the same sandbox, so this one check after the loop covers both runs.
  EXPECT_TRUE(sandbox_.world->strategy_center().router().Received("UserLogin").empty());
}

// The countdown logs in with a refused password: the login dialog stays up
// with the refusal and the program keeps running, no main window, no box.
TEST_F(ProgramTest, AFailedAutoLoginLeavesTheDialogOpen) {
  home_.WriteLogin("13800138000", "wrong-password", true, sandbox_.host);
  auto process = StartProgram();
  ASSERT_TRUE(process.ok()) << process.message();
  // Waits for the prefix alone and checks the full reason afterwards, so a different refusal fails
  // at once with the log instead of using up the 40 seconds.
  ASSERT_TRUE(WaitUntil([&] { return Contains(home_.ReadLog("quorvel.log"), "登录失败: "); }, 40s))
      << home_.ReadLog("quorvel.log");
  const std::string log = home_.ReadLog("quorvel.log");
  EXPECT_TRUE(Contains(log, "登录失败: 账号或密码错误")) << log;
  // A little later: still the dialog alone, the program still there.
  EXPECT_FALSE(WaitUntil([&] { return process->WaitFor(0).has_value(); }, 2s)) << "the program ended";
  // Taken after the two seconds above, so a window that opens late is seen too. Finding the dialog
  // in this snapshot also shows that it is not empty, which gives the two absence checks their
  // meaning.
  const std::string tree = WindowTree(xvfb_.display());
  EXPECT_TRUE(Contains(tree, "\"用户登录\"")) << tree;
  EXPECT_FALSE(Contains(tree, "Quorvel量化交易终端")) << tree;
  EXPECT_FALSE(Contains(tree, "\"登录失败\"")) << "the reason is in the dialog, not a box: " << tree;
  EXPECT_EQ(sandbox_.world->strategy_center().router().Received("UserLogin").size(), 1u)
      << "a failed auto-login is not tried again by itself";
  ASSERT_TRUE(process->Signal(SIGTERM).ok());
  auto status = process->WaitFor(20'000);
  ASSERT_TRUE(status.has_value()) << "the program did not end after SIGTERM\n" << StackDump(process->pid());
  EXPECT_TRUE(status->ok()) << "exit " << status->exit_code << " signal " << status->signal;
}

// SIGTERM while the damaged-settings box waits for a press: the program ends
// at once, cleanly, and shows no login dialog after the box.
TEST_F(ProgramTest, SigtermWithTheDamagedSettingsBoxUpExitsWithoutAnotherDialog) {
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // program starts. The stream creates no directories; the settings directory has to exist
  // already.
  std::ofstream(home_.home + "/.config/quorvel/wt.dat", std::ios::binary)
      << "this is not a database file at all, just some text that is long enough";
  auto process = StartProgram();
  ASSERT_TRUE(process.ok()) << process.message();
  ASSERT_TRUE(WaitUntil([&] { return Contains(WindowTree(xvfb_.display()), "\"设置文件\""); }, 30s))
      << WindowTree(xvfb_.display());
  ASSERT_TRUE(process->Signal(SIGTERM).ok());
  // Stays true once set, so a login dialog that was seen and then closed before the exit still
  // fails the test.
  bool dialog_after = false;
  std::optional<zov::os::ExitStatus> status;
  WaitUntil(
      [&] {
        // The status is asked for first and the windows are searched only while the program still
        // runs. Polling stops at the first status, so it is not overwritten by a later call.
        status = process->WaitFor(0);
        if (!status && Contains(WindowTree(xvfb_.display()), "\"用户登录\"")) dialog_after = true;
        return status.has_value();
      },
      10s);
  ASSERT_TRUE(status.has_value()) << "the program did not end after SIGTERM\n" << StackDump(process->pid());
  EXPECT_TRUE(status->ok()) << "exit " << status->exit_code << " signal " << status->signal;
  EXPECT_FALSE(dialog_after) << "the login dialog came up after the signal";
  const std::string log = home_.ReadLog("quorvel.log");
  EXPECT_TRUE(Contains(log, "收到信号 15，正在退出")) << log;
  EXPECT_FALSE(Contains(log, "手机号不能为空")) << log;
}

// Uses no fixture, since these runs need neither a display nor the sandbox. Each program gets its
// own home, so the check for a logs directory cannot be upset by the other one.
TEST(ProgramStart, AnUnusableSkinArchiveSaysWhyAndExitsOne) {
  for (const char* program : {"quorvel", "tavrino"}) {
    TempHome home;
    ASSERT_TRUE(home.Create("quorvel-noskin"));
    ASSERT_TRUE(home.InstallProgram(program));
    // Without a display the line on standard error is all; with one the same
    // text is also shown in a box.
    struct Case {
      const char* name;
      const char* content;  // null: no file
      const char* says;
    } cases[] = {{"missing", nullptr, "is missing or empty"},
                 {"empty", "", "is missing or empty"},
                 {"damaged", "PK\x03\x04 not a zip archive after all", "is damaged"}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program) + " " + c.name);
      // Clears the archive left by the previous case; removing a file that is not there is no
      // error.
      std::filesystem::remove(home.app_dir + "/skin.zip");
      // An empty string still creates a file of zero length, which is how the empty case differs
      // from the missing one. The damaged content starts with the zip signature but has no archive
      // behind it.
      if (c.content != nullptr) std::ofstream(home.app_dir + "/skin.zip") << c.content;
      zov::os::SpawnOptions options;
      options.argv = {home.app_dir + "/" + program};
      options.env_set = {{"HOME", home.home}};
      options.env_unset = {"DISPLAY", "WAYLAND_DISPLAY"};
      auto run = zov::os::Process::Run(options, "", 20'000);
      ASSERT_TRUE(run.ok()) << run.message();
      EXPECT_EQ(run->status.exit_code, 1);
      EXPECT_NE(run->err.find("skin.zip " + std::string(c.says)), std::string::npos) << run->err;
      // Exactly one newline means the reason is the only line on standard error.
      EXPECT_EQ(std::count(run->err.begin(), run->err.end(), '\n'), 1) << run->err;
      // The program has to give up before it creates its log directory. The cases share one home,
      // so a directory left by one would fail the later ones as well.
      EXPECT_FALSE(std::filesystem::exists(home.app_dir + "/logs"));
    }
  }
}

}  // namespace
}  // namespace quorvel::app::testing
