// The mt5-varnel program without an investor: it prints its usage and ends
// with 2, with no window, before the toolkit looks for a display; --help prints
// it and ends with 0.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "zov/os/process.h"

namespace {

TEST(Mt5VarnelProgramTest, WithoutAnInvestorPrintsItsUsageAndEndsWith2) {
  const char* dir = std::getenv("QUORVEL_BINARY_DIR");
  if (dir == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
  const std::string program = std::string(dir) + "/bin/mt5-varnel";
  struct Row {
    std::vector<std::string> args;
    int exit_code;
  };
  const Row rows[] = {{{"--config", "f.yml"}, 2},
                      {{"--config", "f.yml", "--id", "0"}, 2},
                      {{"--id", "-3"}, 2},
                      {{"--help"}, 0}};
  for (const auto& row : rows) {
    zov::os::SpawnOptions spawn;
    spawn.argv = {program};
    spawn.argv.insert(spawn.argv.end(), row.args.begin(), row.args.end());
    spawn.env_unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    auto run = zov::os::Process::Run(spawn, "", 5000);
    ASSERT_TRUE(run.ok()) << run.message();
    SCOPED_TRACE(row.args.back());
    EXPECT_TRUE(run->status.exited);
    EXPECT_EQ(run->status.exit_code, row.exit_code);
    // The usage: on stderr after a mistake, on stdout when asked for.
    const std::string& usage = row.exit_code == 0 ? run->out : run->err;
    EXPECT_NE(usage.find("--id"), std::string::npos) << run->out << run->err;
  }
}

}  // namespace
