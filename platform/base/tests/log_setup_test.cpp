// The program log's repeat limit and rotation, driven by a manual clock.
#include "zov/log_setup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <spdlog/spdlog.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zov/testing/log_capture.h>
#include <zov/testing/temp_dir.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Limited {
  explicit Limited(zov::LogLimits limits = {})
      : sink(zov::MakeRateLimitedSink({target}, clock, limits)), logger("limited", sink) {
    logger.set_pattern("[%l] %v");
    logger.set_level(spdlog::level::trace);
  }
  zov::ManualClock clock;
  std::shared_ptr<zov::testing::StringLogSink> target = std::make_shared<zov::testing::StringLogSink>();
  spdlog::sink_ptr sink;
  spdlog::logger logger;

  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    const std::string text = target->Text();
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }
};

TEST(LogRateLimit, RepeatsOfOneKindAreCountedAndToldOnceAMinute) {
  Limited log;
  for (int idx = 0; idx < 1000; ++idx) log.logger.error("行情数据无法解析（{} 字节）：{:x}", idx, idx * 7919);
  log.logger.warn("与行情服务器断开：ws://127.0.0.1:1");  // another kind passes
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"[error] 行情数据无法解析（0 字节）：0",
                                                   "[warning] 与行情服务器断开：ws://127.0.0.1:1"}));
  log.clock.Advance(59'999);
  log.logger.error("行情数据无法解析（5 字节）：aa");
  EXPECT_EQ(log.Lines().size(), 2u);
  log.clock.Advance(1);
  log.logger.error("行情数据无法解析（6 字节）：bb");
  ASSERT_EQ(log.Lines().size(), 3u);
  EXPECT_EQ(log.Lines()[2], "[error] 同类消息已省略 1000 条：行情数据无法解析（6 字节）：bb");
  // A minute later with no repeat in between the kind's line is told as it is.
  log.clock.Advance(60'000);
  log.logger.error("行情数据无法解析（7 字节）：cc");
  EXPECT_EQ(log.Lines().back(), "[error] 行情数据无法解析（7 字节）：cc");
}

TEST(LogRateLimit, KindsAreTheTextBeforeTheValues) {
  struct Row {
    const char* name;
    std::string first;
    std::string second;
    bool same_kind;
  };
  const Row rows[] = {
      {"numbers differ", "cannot write key 7 of settings", "cannot write key 8 of settings", true},
      {"after a colon", "行情时间超出范围，丢弃：rb2505 时间 1", "行情时间超出范围，丢弃：XX 时间 9", true},
      {"after an ASCII colon", "bad frame: 00ff", "bad frame: ffff", true},
      {"different words", "连接行情服务器失败", "与行情服务器断开", false},
      // One cause is one kind whatever the symbol or period before the colon.
      {"symbols differ", "K线应答 rb2505 5m：1 条时间超出", "K线应答 ag2506 5m：1 条时间超出", true},
      {"periods differ", "K线应答 rb2505 1d：应答过大", "K线应答 rb2505 1m：应答过大", false},
      {"stock and future", "[sh600000] 行情异常", "[rb2505] 行情异常", true},
      {"words without digits differ", "kind A bad", "kind B bad", false},
      // A label and its colon do not end the kind: what follows names the problem.
      {"same label, two problems", "buy_open: rb2701 买价3474低于现价3480，市场未到此价，已拒绝",
       "buy_open: rb2701 本交易日尚无成交，没有可成交的市场，已拒绝", false},
      {"same label, other values", "buy_open: rb2701 买价3474低于现价3480",
       "buy_open: rb2701 买价3475低于现价3481", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Limited log;
    log.logger.warn(row.first);
    log.logger.warn(row.second);
    EXPECT_EQ(log.Lines().size(), row.same_kind ? 1u : 2u);
  }
  // Info and debug lines are not folded: they are what happened, not a problem.
  Limited log;
  for (int idx = 0; idx < 5; ++idx) log.logger.info("订阅数量：{}", idx);
  EXPECT_EQ(log.Lines().size(), 5u);
}

TEST(LogRateLimit, LinesBeyondTheBudgetAreCounted) {
  Limited log(zov::LogLimits{60'000, 1024, 10});
  for (int idx = 0; idx < 25; ++idx) log.logger.info("line {}", idx);
  EXPECT_EQ(log.Lines().size(), 10u);
  log.clock.Advance(60'000);
  log.logger.info("after");
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[10], "[warning] 日志过多，已省略 15 条");
  EXPECT_EQ(lines[11], "[info] after");
}

TEST(LogRateLimit, AFullTableOfKindsStartsOver) {
  Limited log(zov::LogLimits{60'000, 8, 100'000});
  // Eight kinds fill the table; a ninth starts it over with only itself in it.
  for (int idx = 0; idx < 9; ++idx)
    log.logger.warn("kind {} bad", std::string(1, static_cast<char>('A' + idx)));
  log.logger.warn("kind I bad");  // known: folded
  log.logger.warn("kind A bad");  // forgotten with the table: told again
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines.back(), "[warning] kind A bad");
}

TEST(LogRateLimit, CountsLeftAreToldWhenTheSinkGoes) {
  auto target = std::make_shared<zov::testing::StringLogSink>();
  {
    zov::ManualClock clock;
    spdlog::logger logger("limited", zov::MakeRateLimitedSink({target}, clock));
    logger.set_pattern("%v");
    logger.error("bad frame: 1");
    logger.error("bad frame: 2");
    logger.error("bad frame: 3");
  }
  EXPECT_EQ(target->Text(), "bad frame: 1\n同类消息已省略 2 条：bad frame: 3\n");
}

// A run that ends within the minute tells its held-back counts at once; the
// kind's window goes on, so its next repeat is counted again.
TEST(LogRateLimit, HeldBackCountsAreToldOnRequest) {
  auto target = std::make_shared<zov::testing::StringLogSink>();
  zov::ManualClock clock;
  spdlog::logger logger("limited", zov::MakeRateLimitedSink({target}, clock));
  logger.set_pattern("%v");
  zov::TellHeldBackLines(logger);
  EXPECT_EQ(target->Text(), "");
  for (int idx = 1; idx <= 4; ++idx) logger.warn("资金不足，已拒绝：sh600000 {}", idx);
  zov::TellHeldBackLines(logger);
  EXPECT_EQ(target->Text(),
            "资金不足，已拒绝：sh600000 1\n同类消息已省略 3 条：资金不足，已拒绝：sh600000 4\n");
  logger.warn("资金不足，已拒绝：sh600000 5");
  zov::TellHeldBackLines(logger);
  EXPECT_EQ(target->Text(),
            "资金不足，已拒绝：sh600000 1\n同类消息已省略 3 条：资金不足，已拒绝：sh600000 4\n"
            "同类消息已省略 1 条：资金不足，已拒绝：sh600000 5\n");
}

std::uintmax_t FolderBytes(const std::string& folder) {
  std::uintmax_t bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) bytes += entry.file_size();
  return bytes;
}

TEST(LogRotation, FolderStaysUnderFilesTimesSize) {
  zov::testing::TempDir dir("log_rotation");
  ASSERT_FALSE(dir.path().empty());
  constexpr std::size_t kFileBytes = 64 * 1024;
  {
    spdlog::logger logger("rotating", zov::MakeRotatingFileSink(dir.File("quorvel.log"), kFileBytes, 3));
    logger.set_pattern("%v");
    const std::string line(200, 'x');
    for (int idx = 0; idx < 10'000; ++idx) logger.info("{} {}", idx, line);  // about 2 MB
  }
  EXPECT_LE(FolderBytes(dir.path()), 3 * kFileBytes);
  EXPECT_TRUE(std::filesystem::exists(dir.File("quorvel.log")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("quorvel.1.log")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("quorvel.2.log")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("quorvel.3.log")));
}

}  // namespace

namespace {

// A tool's console log keeps the console's sinks, folds repeats, and is as
// quiet as the tool asks unless QUORVEL_LOG names a level.
TEST(ConsoleLog, KeepsTheConsoleFoldsRepeatsAndTakesTheToolsLevel) {
  const auto before = spdlog::default_logger();
  auto console = std::make_shared<zov::testing::StringLogSink>();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("console", console));
  ::unsetenv("QUORVEL_LOG");
  auto logger = zov::SetUpConsoleLog(spdlog::level::warn);
  EXPECT_EQ(spdlog::default_logger(), logger);
  EXPECT_EQ(logger->level(), spdlog::level::warn);
  spdlog::info("connected");
  for (int idx = 0; idx < 1000; ++idx) spdlog::warn("bad frame: {}", idx);
  const std::string text = console->Text();
  EXPECT_EQ(text.find("connected"), std::string::npos) << text;
  EXPECT_NE(text.find("bad frame: 0"), std::string::npos) << text;
  EXPECT_EQ(text.find("bad frame: 1\n"), std::string::npos) << "repeats are folded: " << text;

  ::setenv("QUORVEL_LOG", "debug", 1);
  EXPECT_EQ(zov::SetUpConsoleLog(spdlog::level::warn)->level(), spdlog::level::debug);
  ::unsetenv("QUORVEL_LOG");
  spdlog::set_default_logger(before);
}

}  // namespace

namespace {

// A program whose log file takes no byte (the disk full) says so once and
// exits cleanly, every time: it once aborted at exit on the flush of its
// file ("Failed flush to file … No space left on device").
TEST(LogFullDisk, ExitsCleanlyAndSaysOnceThatTheLogCannotBeWritten) {
  zov::testing::TempDir dir("log_full_disk");
  ASSERT_FALSE(dir.path().empty());
  const std::string log = dir.File("quorvel.log");
  std::filesystem::create_symlink("/dev/full", log);
  const std::string err = dir.File("stderr.txt");
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = LOG_FULL_DISK_PROBE;
    std::vector<char*> argv = {program.data(), const_cast<char*>(log.c_str()), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::ifstream in(err);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ": " << said;
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    EXPECT_EQ(said.find("terminate called"), std::string::npos) << said;
    const size_t told = said.find("日志无法写入 " + log);
    EXPECT_NE(told, std::string::npos) << said;
    EXPECT_EQ(said.find("日志无法写入", told + 1), std::string::npos) << "said once: " << said;
  }
}

}  // namespace
