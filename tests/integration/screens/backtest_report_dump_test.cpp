// What the backtest page shows after a local run against what the run did:
// quorvel-screens --backtest (the page's button, headless) and
// quorvel-backtest (the console) on the same file, dates and sandbox, their
// report cells and closed-trade rows compared line by line.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sandbox/testing/sandbox_program.h"
#include "zov/os/process.h"
#include "zov/testing/temp_dir.h"

namespace {

std::string Example(const std::string& name) {
  return std::string(QUORVEL_SOURCE_DIR) + "/terminal/pyapi/examples/" + name;
}

zov::os::RunOutput RunProgram(std::vector<std::string> argv, const std::string& input,
                              const std::string& home) {
  zov::os::SpawnOptions options;
  options.argv = std::move(argv);
  options.env_set = {{"HOME", home}, {"TZ", "Asia/Shanghai"}};
  options.env_unset = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"};
  options.stdout_mode = zov::os::StdioMode::kPipe;
  options.stderr_mode = zov::os::StdioMode::kPipe;
  auto ran = zov::os::Process::Run(std::move(options), input, 600'000);
  EXPECT_TRUE(ran.ok()) << ran.message();
  return ran.ok() ? ran.value() : zov::os::RunOutput{};
}

// The result block's lines, from its heading on: the report's cells, its
// closed trades and the order count. The run's wall time differs between
// two runs: only its form is kept.
std::vector<std::string> ResultLines(const std::string& out) {
  std::vector<std::string> lines;
  const size_t from = out.find("---- 回测结果 ----\n");
  if (from == std::string::npos) return lines;
  std::istringstream text(out.substr(from));
  static const std::regex kElapsed("回测时间: [0-9]+\\.[0-9]{3}s");
  for (std::string line; std::getline(text, line);) {
    if (line.rfind("委托:", 0) == 0 || line.rfind("持仓:", 0) == 0) continue;  // rows the console leaves out
    if (line.rfind("回测时间: ", 0) == 0) {
      EXPECT_TRUE(std::regex_match(line, kElapsed) && line != "回测时间: 0.000s")
          << "a run takes time: " << line;
      line = "回测时间: (wall time)";
    }
    lines.push_back(line);
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(BacktestReportDump, ThePagesReportIsTheConsolesResultBlock) {
  sandbox::testing::SandboxProgram world(QUORVEL_SANDBOX_PROGRAM, {}, std::chrono::seconds(30));
  const std::string entry = world.CatalogEntry();
  ASSERT_FALSE(entry.empty()) << "the sandbox did not start";
  const zov::testing::TempDir home("report_dump");
  struct Row {
    const char* file;
    const char* start;
    const char* end;
  };
  const Row rows[] = {
      {"ma_crossover.py", "2026-12-01", "2026-12-04"},
      {"ma_crossover.py", "2024-01-02", "2024-01-31"},
      {"tick_printer.py", "2026-12-01", "2026-12-04"},
      {"tick_printer.py", "2024-01-02", "2024-01-31"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.file) + " " + row.start + ".." + row.end);
    const auto console =
        RunProgram({QUORVEL_BACKTEST_PROGRAM, Example(row.file), "--start", row.start, "--end", row.end,
                    "--cash", "1000000", "--strategy-id", "5002", "--ticks-server",
                    world.HostPort("ticks_server"), "--data-center", world.HostPort("data_center")},
                   "", home.path());
    ASSERT_EQ(console.status.exit_code, 0) << console.err;
    const auto page = RunProgram(
        {QUORVEL_SCREENS_PROGRAM, "--backtest", Example(row.file), "--login", "13800138000", "--server",
         entry, "--strategy", "5002", "--start", row.start, "--end", row.end, "--cash", "1000000"},
        "quorvel123\n", home.path());
    ASSERT_EQ(page.status.exit_code, 0) << page.err;
    const std::vector<std::string> expected = ResultLines(console.out);
    ASSERT_GT(expected.size(), 33u) << console.out;
    EXPECT_EQ(Joined(ResultLines(page.out)), Joined(expected));
  }
}

}  // namespace
