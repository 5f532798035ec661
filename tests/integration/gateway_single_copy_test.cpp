// One running copy per investor: each of the five gateway programs, started
// while another copy holds the investor's lock, ends with 2 before it opens
// a display or its journal, naming the running copy's pid, whatever its
// environment and settings file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
  void TearDown() override {
    fs::remove_all(dir_);
    std::error_code ec;
    for (const auto& path : held_) fs::remove(path, ec);
  }

  // `runtime`: the program's XDG_RUNTIME_DIR, none when empty.
  zov::os::RunOutput Run(const fs::path& program, int investor_id, const fs::path& config,
                         const fs::path& runtime) const {
    zov::os::SpawnOptions spawn;
    spawn.argv = {program.string(), "--config", config.string(), "--id", std::to_string(investor_id)};
    spawn.env_unset = {"DISPLAY"};  // a copy that went past the lock would need one
    if (runtime.empty())
      spawn.env_unset.push_back("XDG_RUNTIME_DIR");
    else
      spawn.env_set["XDG_RUNTIME_DIR"] = runtime.string();
    spawn.working_dir = dir_.string();
    auto ran = zov::os::Process::Run(spawn, "", 20000);
    EXPECT_TRUE(ran.ok()) << ran.message();
    return ran.ok() ? *ran : zov::os::RunOutput{};
  }

  fs::path dir_;
  fs::path config_;
  std::vector<std::string> held_;  // lock files this process took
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
  // How a second copy may differ from the first: its runtime folder (another, or none) and
  // the folder of its settings file.
  struct Variant {
    const char* what;
    fs::path runtime;
    fs::path config;
  };
  fs::create_directories(dir_ / "other");
  std::ofstream(dir_ / "other" / "gateway.yml") << "{}\n";
  const Variant variants[] = {{"same runtime folder", dir_ / "runtime", config_},
                              {"no XDG_RUNTIME_DIR", fs::path(), config_},
                              {"another runtime folder", dir_ / "other", dir_ / "other" / "gateway.yml"}};
  int investor_id = 970000 + static_cast<int>(::getpid() % 10000) * 10;
  for (const Row& row : rows) {
    ++investor_id;
    // This process stands for the running copy: it holds the lock the program looks for.
    const std::string path = GatewayInstanceLockPath(row.kind, investor_id);
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(GatewayInstanceLockFolder()));
    ASSERT_TRUE(HoldGatewayInstanceLock(path).held);
    held_.push_back(path);
    for (const Variant& variant : variants) {
      SCOPED_TRACE(std::string(row.program) + ", " + variant.what);
      const auto out = Run(bin / row.program, investor_id, variant.config, variant.runtime);
      EXPECT_FALSE(out.timed_out);
      EXPECT_TRUE(out.status.exited);
      EXPECT_EQ(out.status.exit_code, 2);
      EXPECT_NE(out.err.find("投资者 " + std::to_string(investor_id) + " 的网关已在运行 (pid " +
                             std::to_string(::getpid()) + ")"),
                std::string::npos)
          << out.err;
    }
  }
}

// The lock itself: one holder at a time, the pid readable by the next, one
// path per kind, investor and user whatever the environment, in a folder of
// the user's own that no one else may write.
TEST_F(GatewaySingleCopy, LockHasOneHolderAndNamesIt) {
  ::unsetenv("XDG_RUNTIME_DIR");
  const int investor_id = 980000 + static_cast<int>(::getpid() % 10000);
  const std::string path = GatewayInstanceLockPath("ctp", investor_id);
  EXPECT_EQ(path, GatewayInstanceLockFolder() + "/quorvel-ctp-" + std::to_string(investor_id) + ".lock");
  ::setenv("XDG_RUNTIME_DIR", (dir_ / "runtime").c_str(), 1);
  EXPECT_EQ(GatewayInstanceLockPath("ctp", investor_id), path);
  EXPECT_NE(GatewayInstanceLockPath("mt5", investor_id), path);
  EXPECT_NE(GatewayInstanceLockPath("ctp", investor_id + 1), path);
  const auto first = HoldGatewayInstanceLock(path);
  ASSERT_TRUE(first.held);
  const auto second = HoldGatewayInstanceLock(path);
  EXPECT_FALSE(second.held);
  EXPECT_EQ(second.owner_pid, ::getpid());
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(GatewayInstanceLockFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
  fs::remove(path);

  // A folder others may write is not trusted with the lock.
  const fs::path open_folder = dir_ / "open";
  fs::create_directories(open_folder);
  fs::permissions(open_folder, fs::perms::all);
  const auto refused = HoldGatewayInstanceLock((open_folder / "quorvel-ctp-1.lock").string());
  EXPECT_FALSE(refused.held);
  EXPECT_EQ(refused.owner_pid, 0);
  EXPECT_FALSE(refused.error.empty());
}

}  // namespace
}  // namespace quorvel::gateway
