/*
 * Follows strategy output from print-like writes and level calls to its two destinations: log
 * records posted to the main window and lines in the program's log. The streams take the window,
 * the strategy id and the time from the shared StrategyContext, so SetUp fills it and TearDown
 * empties it. Script errors take the same route, and reporting one also raises the abort flag.
 */
#include "strategy/strategy_log.h"

#include <gtest/gtest.h>
#include <zov/clock.h>

#include <cstdlib>
#include <ctime>

#include "strategy/strategy_context.h"
#include "strategy_test_support.h"

namespace quorvel::strategy {
namespace {

using quorvel::strategy::testing::Wall;

// Puts a recording window and a run's strategy id into the context and
// takes them out again.
class StrategyLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StrategyRunParams params;
    params.strategy_id = 42;
    clock_.SetWallMs(Wall(2024, 12, 2, 1, 0, 0) * 1000);
    context().SetClock(&clock_);
    context().Start(EngineHandles{nullptr, nullptr, nullptr, &window_}, params, nullptr);
    // Start sets the strategy clock from the wall clock, so it is put back to 0 afterwards. With 0
    // the lines take the current UTC time of the manual clock, 01:00.
    context().SetTimestamp(0);
  }
  void TearDown() override {
    context().SetClock(nullptr);  // a test's clock may be gone already
    context().Start(EngineHandles{}, StrategyRunParams{}, nullptr);
    context().SetTimestamp(0);
    // The error stream is a singleton and could carry unfinished text into the next test. It is
    // flushed after the empty Start, so the leftover no longer goes to this test's window.
    CStrategyLogStderr::Instance().flush();
  }
  static StrategyContext& context() { return StrategyContext::Instance(); }
  std::vector<stStrategyLog> Lines() const {
    std::vector<stStrategyLog> lines;
    // Flattens the posted updates into single lines and checks on the way that each one carries
    // the run's id and exactly one line.
    for (const auto& update : window_.All<T_UpdateStrategyLog>(kMsgStrategyLog)) {
      EXPECT_EQ(update.strategy_id, 42);
      EXPECT_EQ(update.logs.size(), 1u);
      lines.insert(lines.end(), update.logs.begin(), update.logs.end());
    }
    return lines;
  }

  zov::ManualClock clock_;
  quorvel::strategy::testing::RecordingPoster window_;
  quorvel::strategy::testing::LogCapture log_;
};

TEST_F(StrategyLogTest, PrintedPartsBecomeOneInfoLine) {
  CStrategyLog out;
  // This is how a script's print arrives: the parts and the line end come as separate writes. The
  // text is collected until the lone newline, which ends the line and is not part of it.
  for (const char* part : {"a", " ", "b", "\n"}) out.write(part);
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, kLogInfo);
  EXPECT_EQ(lines[0].text, "a b");
  EXPECT_EQ(lines[0].timestamp, Wall(2024, 12, 2, 1, 0, 0));  // no strategy clock yet: current UTC
  EXPECT_TRUE(log_.Contains("[info] [strategy_log L1] a b"));
}

TEST_F(StrategyLogTest, StreamEdgeCases) {
  CStrategyLog out;
  out.write("");
  out.write("\n");  // an empty print emits nothing
  out.write("x\ny");
  EXPECT_TRUE(Lines().empty());  // pending until a lone newline or a flush
  // A level call does not pass through the pending text: it comes out at once, ahead of the
  // \"x\\ny\" written before it. The lone newline then releases that text as one line, with its
  // inner newline kept.
  out.info("first");
  out.write("\n");
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "first");
  EXPECT_EQ(lines[1].text, "x\ny");
  out.write("tail");
  out.flush();
  EXPECT_EQ(Lines().back().text, "tail");
  EXPECT_EQ(out.pending(), "");
}

TEST_F(StrategyLogTest, ErrorStreamEmitsErrorLines) {
  CStrategyLogStderr& err = CStrategyLogStderr::Instance();
  err.write("Traceback");
  err.write("\n");
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, kLogError);
}

TEST_F(StrategyLogTest, LinesCarryTheStrategyClockAsUtc) {
  context().SetTimestamp(Wall(2024, 12, 2, 9, 30, 0));  // UTC+8 wall time
  CStrategyLog::Instance().warn("w");
  LogStrategySystemLine("s");
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  // The context holds 09:30 UTC+8 wall time, while the record stores real UTC, eight hours less:
  // 01:30. Rendering adds the eight hours back.
  EXPECT_EQ(lines[0].timestamp, Wall(2024, 12, 2, 1, 30, 0));
  EXPECT_EQ(lines[0].level, kLogWarn);
  EXPECT_EQ(lines[1].level, kLogSystem);
  EXPECT_EQ(RenderStrategyLogLine(lines[0]), "2024-12-02 09:30:00 [warn] w");
  // The exchange's clock, also on a machine whose zone is not UTC+8.
  const std::string saved_tz = std::getenv("TZ") != nullptr ? std::getenv("TZ") : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  EXPECT_EQ(RenderStrategyLogLine(lines[0]), "2024-12-02 09:30:00 [warn] w");
  ::setenv("TZ", saved_tz.c_str(), 1);
  ::tzset();
}

TEST_F(StrategyLogTest, WithoutAWindowOnlyTheFileGetsTheLine) {
  // The two halves differ: with no window nothing is posted at all, while a refusing window is
  // asked and says no. The log line must be written in both cases.
  context().SetMainWindow(nullptr);
  CStrategyLog::Instance().info("quiet");
  EXPECT_EQ(window_.size(), 0u);
  EXPECT_TRUE(log_.Contains("[strategy_log L1] quiet"));
  context().SetMainWindow(&window_);
  window_.refuse = true;  // a refused post loses the line for the view only
  CStrategyLog::Instance().info("refused");
  EXPECT_TRUE(log_.Contains("[strategy_log L1] refused"));
}

// Stands in for an interpreter error, so the report can be tested without Python. The traceback is
// a Result because formatting it can fail on its own.
class FakeScriptError final : public IScriptError {
 public:
  FakeScriptError(zov::Result<std::string> traceback, std::string message)
      : traceback_(std::move(traceback)), message_(std::move(message)) {}
  zov::Result<std::string> FormatTraceback() const override { return traceback_; }
  std::string Message() const override { return message_; }

 private:
  zov::Result<std::string> traceback_;
  std::string message_;
};

TEST_F(StrategyLogTest, ScriptErrorReports) {
  struct Row {
    const char* name;
    zov::Result<std::string> traceback;
    std::string message;
    std::string expected;
  };
  // The rows go down the order of preference: the traceback if there is one, else the message,
  // else the context text alone. The separating newline is added only when something follows it,
  // and the traceback keeps its own final newline.
  const Row rows[] = {
      {"traceback", std::string("Traceback ...\nValueError: x\n"), "x",
       "回测 handle_data\nTraceback ...\nValueError: x\n"},
      {"no traceback module", zov::Result<std::string>::Fail(1, "no module"), "boom",
       "回测 handle_data\nboom"},
      {"nothing at all", std::string(""), "", "回测 handle_data"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FormatPythonException(FakeScriptError(row.traceback, row.message), "回测 handle_data"),
              row.expected);
  }

  // The flag is cleared first, so that finding it raised below can only come from the report.
  context().ClearAbort();
  ReportScriptError("回测 handle_data", FakeScriptError(std::string("TB\n"), "x"));
  const auto lines = Lines();
  // A report gives two records: the error with the traceback, then a system line that names the
  // place and points back up to the traceback.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, kLogError);
  EXPECT_EQ(lines[0].text, "回测 handle_data\nTB\n");
  EXPECT_EQ(lines[1].level, kLogSystem);
  EXPECT_EQ(lines[1].text, "【系统】策略在「回测 handle_data」发生异常。请根据上方 traceback 修改策略代码。");
  EXPECT_TRUE(context().AbortRequested());
  EXPECT_TRUE(log_.Contains("[error] 策略在「回测 handle_data」发生异常: x"));
  EXPECT_EQ(log_.Count("TB"), 1u);  // the traceback once, as the strategy log line
  context().ClearAbort();
}

}  // namespace
}  // namespace quorvel::strategy
