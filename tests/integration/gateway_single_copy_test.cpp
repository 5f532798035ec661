// One running copy per investor: each of the five gateway programs, started
// while another copy holds the investor's lock, ends with 2 before it opens
// a display or its journal, naming the running copy's pid.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "quorvel/gateway/frame_steps/instance_lock.h"
#include "zov/os/process.h"

namespace quorvel::gateway {
namespace {

namespace fs = std::filesystem;

struct Row {
  const char* kind;
  const char* program;
};

class GatewaySingleCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quorvel-single-copy-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "runtime");
    config_ = dir_ / "gateway.yml";
    std::ofstream(config_) << "{}\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  zov::os::RunOutput Run(const fs::path& program, int investor_id) const {
    zov::os::SpawnOptions spawn;
    spawn.argv = {program.string(), "--config", config_.string(), "--id", std::to_string(investor_id)};
    spawn.env_set["XDG_RUNTIME_DIR"] = (dir_ / "runtime").string();
    spawn.env_unset = {"DISPLAY"};  // a copy that went past the lock would need one
    spawn.working_dir = dir_.string();
    auto ran = zov::os::Process::Run(spawn, "", 20000);
    EXPECT_TRUE(ran.ok()) << ran.message();
    return ran.ok() ? *ran : zov::os::RunOutput{};
  }

  fs::path dir_;
  fs::path config_;
};

TEST_F(GatewaySingleCopy, SecondCopyEndsWithTwoNamingTheFirst) {
  const char* binary_dir = std::getenv("QUORVEL_BINARY_DIR");
  if (binary_dir == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
  const fs::path bin = fs::path(binary_dir) / "bin";
  const Row rows[] = {{"ctp", "ctp-varnel"},
                      {"mt5", "mt5-varnel"},
                      {"sp", "sp-varnel"},
                      {"qmt", "qmt-varnel"},
                      {"ib", "ib-varnel"}};
  int investor_id = 970000 + static_cast<int>(::getpid() % 10000);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.program);
    ++investor_id;
    // This process stands for the running copy: it holds the lock the program looks for.
    ::setenv("XDG_RUNTIME_DIR", (dir_ / "runtime").c_str(), 1);
    const std::string path = GatewayInstanceLockPath(row.kind, investor_id, config_.string());
    EXPECT_EQ(fs::path(path).parent_path(), dir_ / "runtime");
    ASSERT_TRUE(HoldGatewayInstanceLock(path).held);
    const auto out = Run(bin / row.program, investor_id);
    EXPECT_FALSE(out.timed_out);
    EXPECT_TRUE(out.status.exited);
    EXPECT_EQ(out.status.exit_code, 2);
    EXPECT_NE(out.err.find("投资者 " + std::to_string(investor_id) + " 的网关已在运行 (pid " +
                           std::to_string(::getpid()) + ")"),
              std::string::npos)
        << out.err;
  }
}

// The lock itself: one holder at a time, the pid readable by the next, the
// folder of the settings file when no runtime folder is set.
TEST_F(GatewaySingleCopy, LockHasOneHolderAndNamesIt) {
  ::unsetenv("XDG_RUNTIME_DIR");
  const std::string path = GatewayInstanceLockPath("ctp", 1410, config_.string());
  EXPECT_EQ(path, (dir_ / "quorvel-ctp-1410.lock").string());
  EXPECT_NE(GatewayInstanceLockPath("mt5", 1410, config_.string()), path);
  EXPECT_NE(GatewayInstanceLockPath("ctp", 1411, config_.string()), path);
  const auto first = HoldGatewayInstanceLock(path);
  ASSERT_TRUE(first.held);
  const auto second = HoldGatewayInstanceLock(path);
  EXPECT_FALSE(second.held);
  EXPECT_EQ(second.owner_pid, ::getpid());
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace quorvel::gateway
