#include "quorvel/gateway/mt5/python_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "test_files.h"

namespace quorvel::gateway::mt5 {
namespace {

// An interpreter that has PyYAML 6.0.3 but not MetaTrader5, and whose pip fails.
constexpr const char* kOnlyYaml = R"sh(#!/bin/sh
case "$*" in
  --version) printf 'Python 3.11.2\r\n' ;;
  *"find_spec('yaml')"*) exit 0 ;;
  *"find_spec("*) exit 1 ;;
  *"version('PyYAML')"*) echo 6.0.3 ;;
  *"-m pip install --upgrade MetaTrader5") echo "ERROR: No matching distribution found for MetaTrader5" >&2; exit 1 ;;
  *) exit 9 ;;
esac
)sh";

TEST(PythonEnv, ProbeReportsWhatIsMissing) {
  testing::TempDir dir;
  const std::string python = dir.Write("python", kOnlyYaml, true);
  PythonProbeResult result;
  EXPECT_FALSE(ProbePythonEnvironment(python, result));
  EXPECT_EQ(result.version, "Python 3.11.2");
  const std::string report = FormatEnvironmentReport(result);
  EXPECT_EQ(report, "[Python] " + python +
                        "\n  版本: Python 3.11.2\n\n[依赖库]\n  ✗ MetaTrader5 — 未安装\n  ✓ PyYAML — v6.0.3\n"
                        "\n仍有缺失项，可点击「安装缺失依赖」。\n");
  EXPECT_EQ(MissingRequiredPackages(result), std::vector<std::string>{"MetaTrader5"});

  std::string log;
  EXPECT_FALSE(InstallPythonPackages(python, MissingRequiredPackages(result), log));
  EXPECT_NE(log.find("No matching distribution"), std::string::npos);
  EXPECT_TRUE(log.ends_with("\n[pip] 退出码 1\n")) << log;
}

TEST(PythonEnv, InterpreterPathsThatAreNotUsable) {
  testing::TempDir dir;
  const std::string missing = dir.path() + "/nope/python";
  PythonProbeResult result;
  EXPECT_FALSE(ProbePythonEnvironment(missing, result));
  EXPECT_EQ(FormatEnvironmentReport(result), "[Python] 未找到或未配置可执行文件\n  路径: " + missing +
                                                 "\n  请在上方指定 python.exe，或点击「自动检测」。\n");
  ASSERT_EQ(result.dependencies.size(), 2u);
  EXPECT_FALSE(result.dependencies[1].installed);

  std::string resolved;
  EXPECT_FALSE(ResolvePythonExecutable("python3", resolved)) << "relative paths are refused";
  EXPECT_FALSE(ResolvePythonExecutable(dir.Write("plain", "#!/bin/sh\n"), resolved)) << "not executable";

  std::string log;
  EXPECT_FALSE(InstallPythonPackages(missing, {"PyYAML"}, log));
  EXPECT_EQ(log, "Python 可执行文件无效: " + missing + "\n");
  EXPECT_TRUE(InstallPythonPackages(missing, {}, log));
  EXPECT_EQ(log, "没有需要安装的 pip 包。\n");
}

TEST(PythonEnv, PipThatHangsIsStopped) {
  testing::TempDir dir;
  const std::string python = dir.Write("python", "#!/bin/sh\necho collecting\nexec sleep 30\n", true);
  std::string log;
  EXPECT_FALSE(InstallPythonPackages(python, {"PyYAML"}, log, 300));
  EXPECT_EQ(log, "collecting\n\n[pip] 超时，已终止\n");
}

TEST(PythonEnv, LocatesPythonOnThePathList) {
  testing::TempDir dir;
  dir.Write("a/python3", "#!/bin/sh\n", true);
  dir.Write("b/python", "#!/bin/sh\n", true);
  const std::string list = "relative:" + dir.path() + "/a:" + dir.path() + "/b";
  EXPECT_EQ(LocatePythonExecutableOn(list), dir.path() + "/b/python") << "python before python3";
  EXPECT_EQ(LocatePythonExecutableOn(dir.path() + "/a"), dir.path() + "/a/python3");
  EXPECT_EQ(LocatePythonExecutableOn("relative"), "");
}

// Set in the exit test's child process before it exits.
std::string exit_gate;
std::atomic<bool> exit_probe_done{false};

// Registered before the probe starts, so exit runs it after every static the
// probe made: it lets the probe go on and waits for it to end.
void LetTheProbeRunOnDuringExit() {
  std::FILE* gate = std::fopen(exit_gate.c_str(), "w");
  if (gate != nullptr) std::fclose(gate);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!exit_probe_done && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(exit_gate).parent_path(), ignored);
  if (!exit_probe_done) std::_Exit(3);  // the probe never finished, or read its table wrong
}

// The settings dialog's check runs on a detached thread that can still be
// probing while the program exits; it must read nothing exit has freed (the
// sanitizer build reports such a read and the child then exits non-zero).
TEST(PythonEnv, ProbeStillRunningAtExitReadsNothingFreed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        testing::TempDir dir;
        const std::string python = dir.Write("python", R"sh(#!/bin/sh
case "$*" in
  *"find_spec('MetaTrader5')"*)
    : > ")sh" + dir.path() + R"sh(/blocked"
    while [ ! -e ")sh" + dir.path() + R"sh(/go" ]; do sleep 0.01; done ;;
esac
exit 0
)sh",
                                             true);
        exit_gate = dir.path() + "/go";
        std::atexit(LetTheProbeRunOnDuringExit);
        std::thread([python] {
          PythonProbeResult result;
          ProbePythonEnvironment(python, result);
          exit_probe_done =
              result.dependencies.size() == 2 && result.dependencies[1].display_name == "PyYAML";
        }).detach();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!std::filesystem::exists(dir.path() + "/blocked") &&
               std::chrono::steady_clock::now() < limit) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(PythonEnv, TextHelpers) {
  EXPECT_EQ(FirstNonEmptyLine("\n  \n /usr/bin/python3 \nother"), "/usr/bin/python3");
  // The trailing tab goes as the terminal's probe drops it (one trim for both).
  EXPECT_EQ(FirstNonEmptyLine("\n \t\n\t/usr/bin/python3\t\r\nother"), "/usr/bin/python3");
  EXPECT_EQ(QuoteCommandArgument("/opt/my python/python3"), "\"/opt/my python/python3\"");
  EXPECT_EQ(QuoteCommandArgument("/usr/bin/python3"), "/usr/bin/python3");
  EXPECT_EQ(QuoteCommandArgument("a\"b c"), "\"a\\\"b c\"");
}

}  // namespace
}  // namespace quorvel::gateway::mt5
