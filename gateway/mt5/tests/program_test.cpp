// The mt5-varnel program without an investor: it ends at once, with no
// window and no output, before the toolkit looks for a display.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "zov/os/process.h"

namespace {

TEST(Mt5VarnelProgramTest, EndsAtOnceWithoutAnInvestor) {
  const char* dir = std::getenv("QUORVEL_BINARY_DIR");
  if (dir == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
  const std::string program = std::string(dir) + "/bin/mt5-varnel";
  const std::vector<std::vector<std::string>> cases = {
      {"--config", "f.yml"}, {"--config", "f.yml", "--id", "0"}, {"--id", "-3"}, {"--help"}};
  for (const auto& args : cases) {
    zov::os::SpawnOptions spawn;
    spawn.argv = {program};
    spawn.argv.insert(spawn.argv.end(), args.begin(), args.end());
    spawn.env_unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    auto run = zov::os::Process::Run(spawn, "", 5000);
    ASSERT_TRUE(run.ok()) << run.message();
    SCOPED_TRACE(args.back());
    EXPECT_TRUE(run->status.ok());
    EXPECT_EQ(run->out, "");
    EXPECT_EQ(run->err, "");
  }
}

}  // namespace
