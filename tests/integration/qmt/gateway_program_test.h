#pragma once
// The base of the gateway program tests (QMT, IB): the gateway started as the
// terminal's launcher starts it, in a folder of the test's own, its output
// read as it comes, and stopped at the end.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "live_world.h"
#include "output_reader.h"
#include "zov/os/process.h"

namespace sandbox::testing {

class GatewayProgramTest : public ::testing::Test {
 protected:
  void TearDown() override {
    output_.reset();
    if (gateway_) gateway_->Stop(3000);
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  // Starts bin/`program` in dir_ with `args`.
  void Launch(const std::string& program, const std::vector<std::string>& args) {
    zov::os::SpawnOptions options;
    options.argv = {std::string(std::getenv("QUORVEL_BINARY_DIR")) + "/bin/" + program};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.working_dir = dir_;
    options.stdout_mode = zov::os::StdioMode::kPipe;
    options.stderr_to_stdout = true;
    auto spawned = zov::os::Process::Spawn(options);
    ASSERT_TRUE(spawned.ok()) << spawned.message();
    gateway_.emplace(std::move(*spawned));
    output_ = std::make_unique<OutputReader>(gateway_->TakeStdout());
  }

  // Whether the investor's gateway logs in on the order channel within 15 s.
  static bool WaitForGateway(LiveWorld& world, int investor_id) {
    for (int tries = 0; tries < 300; ++tries) {
      if (world.live.engine->GatewayConnected(investor_id)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  std::string dir_;
  std::optional<zov::os::Process> gateway_;
  std::unique_ptr<OutputReader> output_;
};

}  // namespace sandbox::testing
