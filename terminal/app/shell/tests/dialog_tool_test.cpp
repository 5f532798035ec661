// quorvel-dialog under Xvfb against a sandbox on its fixed ports, started as
// a new user would after one login: the dialog maps, SIGTERM ends it with 0.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

#include "program_test_support.h"
#include "zov/os/process.h"
#include "zov/testing/xvfb.h"

namespace quorvel::app::testing {
namespace {

// Reads the pipe until `text` shows up or the time is over.
bool ReadUntil(int fd, std::string& out, const std::string& text, int limit_ms) {
  // The deadline is fixed once, so `limit_ms` bounds the whole wait and not each poll. Text
  // already in `out` returns true without a read.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (out.find(text) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd pfd{fd, POLLIN, 0};
    // Zero means the time ran out and a negative value that poll failed. Both return false, and
    // what was read so far stays in `out` for the caller's message.
    if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return out.find(text) != std::string::npos;
    // The search runs over everything gathered, so a text split between two 512-byte reads is
    // still found.
    out.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// The parameter pairs the program's argument with the window class it must report as opened.
class DialogToolTest : public ::testing::TestWithParam<std::pair<const char*, const char*>> {
 protected:
  void SetUp() override {
    if (std::getenv("QUORVEL_BINARY_DIR") == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
    if (!xvfb_.Start()) GTEST_SKIP() << "Xvfb is not available";
    // From here on a failure is an error and not a skip; a fatal failure in SetUp also keeps the
    // test body from running.
    ASSERT_TRUE(sandbox_.Start()) << "no loopback address with the sandbox's fixed ports free";
    ASSERT_TRUE(home_.Create("quorvel-dialog"));
    ASSERT_TRUE(home_.InstallProgram("quorvel-dialog"));
  }
  zov::testing::XvfbDisplay xvfb_;
  FixedPortSandbox sandbox_;
  TempHome home_;
};

TEST_P(DialogToolTest, OpensTheDialogForTheStoredLoginAndStopsOnSigterm) {
  const auto [name, window_class] = GetParam();
  // The login must be on disk before the program is spawned, as nothing is typed into it later.
  home_.WriteLogin("13800138000", "quorvel123", false, sandbox_.host);
  zov::os::SpawnOptions options;
  options.argv = {home_.app_dir + "/quorvel-dialog", name};
  options.working_dir = home_.root;
  options.env_set = {{"HOME", home_.home}, {"DISPLAY", xvfb_.display()}, {"TZ", "Asia/Shanghai"}};
  // Inherited XDG folders would take precedence over the ones under the temporary HOME, and a
  // Wayland display could draw the window away from Xvfb.
  options.env_unset = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "WAYLAND_DISPLAY"};
  options.stdout_mode = zov::os::StdioMode::kPipe;
  auto process = zov::os::Process::Spawn(options);
  ASSERT_TRUE(process.ok()) << process.message();
  std::string out;
  ASSERT_TRUE(ReadUntil(process->stdout_fd(), out, std::string("opened ") + window_class, 40000)) << out;
  ASSERT_TRUE(process->Signal(SIGTERM).ok());
  auto status = process->WaitFor(20000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->exit_code, 0);
  // A pipe keeps what was written before the process ended, so the last line can still be read
  // after the wait.
  ReadUntil(process->stdout_fd(), out, "result", 2000);
  EXPECT_NE(out.find("result "), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogToolTest,
                         ::testing::Values(std::make_pair("settings", "CSettingsDialog"),
                                           std::make_pair("create-live", "CCreateLiveTradingDialog")));

}  // namespace
}  // namespace quorvel::app::testing
