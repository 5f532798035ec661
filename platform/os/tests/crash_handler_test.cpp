#include <gtest/gtest.h>
#include <signal.h>
#include <zov/os/crash_handler.h>
#include <zov/os/process.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace zov::os {
namespace {

namespace fs = std::filesystem;
const std::string kChild = OS_TEST_CHILD;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class CrashChild : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("zov_crash_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs the crashing child; returns how it ended.
  ExitStatus Crash(const fs::path& log, const fs::path& dumps, const char* how = "segv") {
    SpawnOptions options;
    options.argv = {kChild, "crash", log.string(), dumps.string()};
    if (std::string(how) != "segv") options.argv.push_back(how);
    options.stdout_mode = StdioMode::kNull;
    options.stderr_mode = StdioMode::kNull;
    auto child = Process::Spawn(options);
    EXPECT_TRUE(child.ok()) << child.message();
    if (!child) return {};
    pid_ = child->pid();
    auto status = child->WaitFor(10000);
    EXPECT_TRUE(status.has_value());
    return status.value_or(ExitStatus{});
  }

  std::vector<fs::path> Dumps(const fs::path& dir) {
    std::vector<fs::path> found;
    if (!fs::exists(dir)) return found;
    for (const auto& entry : fs::directory_iterator(dir)) found.push_back(entry.path());
    return found;
  }

  fs::path root_;
  pid_t pid_ = 0;  // of the last crashed child
};

TEST_F(CrashChild, SegfaultLeavesTraceAndDump) {
  fs::path log = root_ / "logs" / "quorvel.log";
  fs::path dumps = root_ / "logs" / "crashdumps";
  fs::create_directories(log.parent_path());
  std::ofstream(log) << "[2025-01-01 00:00:00.000] [info] earlier line\n";

  ExitStatus status = Crash(log, dumps);
  EXPECT_FALSE(status.exited);
  EXPECT_EQ(status.signal, SIGSEGV);

  std::string text = ReadFile(log);
  EXPECT_NE(text.find("earlier line"), std::string::npos) << "the log is appended to, not replaced";
  EXPECT_TRUE(std::regex_search(
      text,
      std::regex(
          R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[error\] \[CRASH\] Unhandled signal SIGSEGV sig=11 .*stage="test.before-crash" strategy_id=42 tid=\d+)")))
      << text;
  EXPECT_TRUE(std::regex_search(
      text, std::regex(R"(\[CRASH\] fault module=\S*os_test_child base=0x[0-9A-F]+ offset=0x[0-9A-F]+)")))
      << text;
  // The crashing frame is inside the test program; libc frames follow.
  EXPECT_TRUE(
      std::regex_search(text, std::regex(R"(\[CRASH\]   #\d+ os_test_child\+0x[0-9A-F]+ \(0x[0-9A-F]+\))")))
      << text;
  EXPECT_NE(text.find("[CRASH] minidump written: " + dumps.string() + "/quorvel_"), std::string::npos)
      << text;

  auto files = Dumps(dumps);
  ASSERT_EQ(files.size(), 1u);
  std::string name = files[0].filename().string();
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(quorvel_\d{8}_\d{6}_\d+\.dmp)"))) << name;
  EXPECT_TRUE(name.ends_with("_" + std::to_string(pid_) + ".dmp")) << name;
  EXPECT_EQ(fs::status(files[0]).permissions() & fs::perms::others_all, fs::perms::none);
  std::string dump = ReadFile(files[0]);
  EXPECT_EQ(dump.rfind("quorvel crash dump 1\n", 0), 0u);
  EXPECT_NE(dump.find("signal=11 SIGSEGV"), std::string::npos);
  EXPECT_NE(dump.find("stage=test.before-crash"), std::string::npos);
  EXPECT_NE(dump.find("os_test_child+0x"), std::string::npos);
  EXPECT_NE(dump.find("stack "), std::string::npos);
}

TEST_F(CrashChild, WithoutALogTheDumpIsStillWrittenIntoNewFolders) {
  fs::path log = root_ / "logs" / "quorvel.log";  // folder does not exist
  fs::path dumps = root_ / "logs" / "crashdumps";
  ExitStatus status = Crash(log, dumps, "abort");
  EXPECT_EQ(status.signal, SIGABRT);
  EXPECT_FALSE(fs::exists(log));
  EXPECT_EQ(Dumps(dumps).size(), 1u);
}

TEST_F(CrashChild, WithoutAContextTheLineSaysSo) {
  fs::path log = root_ / "quorvel.log";
  std::ofstream(log) << "";
  Crash(log, root_ / "dumps", "unlabelled");
  EXPECT_NE(ReadFile(log).find(" stage=\"\" strategy_id=0 "), std::string::npos) << ReadFile(log);
}

TEST(CrashDumpName, FollowsTheFixedPattern) {
  struct Case {
    const char* name;
    int fields[6];
    unsigned long pid;
    std::string expected;
  };
  const Case cases[] = {
      {"padded fields", {2025, 3, 3, 9, 5, 7}, 4242, "quorvel_20250303_090507_4242.dmp"},
      {"large pid", {2026, 12, 31, 23, 59, 59}, 4194304, "quorvel_20261231_235959_4194304.dmp"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    char out[64];
    size_t len = FormatCrashDumpName(row.fields[0], row.fields[1], row.fields[2], row.fields[3],
                                     row.fields[4], row.fields[5], row.pid, out, sizeof out);
    EXPECT_EQ(std::string(out, len), row.expected);
  }
  char small[8];
  EXPECT_EQ(FormatCrashDumpName(2025, 3, 3, 9, 5, 7, 1, small, sizeof small), 0u);
}

TEST(CrashContext, KeepsLabelsUnlessReplaced) {
  SetCrashContext("backtest.load.begin", 7);
  SetCrashContext(nullptr, -1);
  EXPECT_STREQ(CrashStage(), "backtest.load.begin");
  EXPECT_EQ(CrashStrategyId(), 7);
  SetCrashContext("backtest.load.done", 0);
  EXPECT_STREQ(CrashStage(), "backtest.load.done");
  EXPECT_EQ(CrashStrategyId(), 0);
}

}  // namespace
}  // namespace zov::os
