// The program as the README starts it, hosted, under Xvfb: it opens the
// per-investor database beside itself and copies the hosted file into it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "quorvel/gateway/ctp/settings/local_database.h"
#include "zov/os/process.h"
#include "zov/testing/xvfb.h"

namespace quorvel::gateway::ctp {
namespace {

namespace fs = std::filesystem;

// The one-copy lock is machine-wide per investor, so each test process runs
// its gateway under an id no other process running at once has.
std::string OwnInvestorId() {
  return std::to_string(7000000 + static_cast<int>(::getpid()));
}

TEST(ProgramTest, HostedStartOpensTheInvestorsDatabaseBesideTheProgram) {
  zov::testing::XvfbDisplay display;
  if (!display.Start()) GTEST_SKIP() << "no Xvfb";
  const fs::path bin = fs::path(std::getenv("QUORVEL_BINARY_DIR")) / "bin";
  const fs::path dir = fs::temp_directory_path() / ("ctp_program_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(bin / "ctp-varnel", dir / "ctp-varnel");
  fs::copy_file(bin / "ctp-varnel.deploy.yml", dir / "ctp-varnel.deploy.yml");
  std::ofstream(dir / "x.yml")
      << "strategy_router: {server: 'ws://127.0.0.1:1', apikey: k}\n"
         "ctp-trade: {broker_id: '9999', user_id: '100001', server: 'tcp://127.0.0.1:2'}\n";
  zov::os::SpawnOptions options;
  options.argv = {(dir / "ctp-varnel").string(), "--id", OwnInvestorId(), "--config",
                  (dir / "x.yml").string()};
  options.working_dir = fs::temp_directory_path().string();  // not the program's folder
  options.env_set["DISPLAY"] = display.display();
  options.env_set["XDG_CONFIG_HOME"] = (dir / "config").string();
  auto process = zov::os::Process::Spawn(options);
  ASSERT_TRUE(process.ok()) << process.message();
  const fs::path db_path = dir / ("futuresgw-" + OwnInvestorId() + ".db");
  std::string front;
  // Up to 30 s: the sanitizer build under a loaded machine starts slowly.
  for (int i = 0; i < 300 && front.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!fs::exists(db_path)) continue;
    auto db = CtpLocalDatabase();
    if (db->Open(db_path)) front = db->GetValue(22);
    db->Close();
  }
  EXPECT_EQ(front, "tcp://127.0.0.1:2");
  EXPECT_TRUE(process->running());
  process->Stop(3000);
  EXPECT_FALSE(fs::exists(fs::temp_directory_path() / ("futuresgw-" + OwnInvestorId() + ".db")));
  fs::remove_all(dir);
}

// The program copied into a folder of its own (it keeps its settings beside itself).
fs::path ProgramFolder(const std::string& name) {
  const fs::path bin = fs::path(std::getenv("QUORVEL_BINARY_DIR")) / "bin";
  const fs::path dir = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(bin / "ctp-varnel", dir / "ctp-varnel");
  fs::copy_file(bin / "ctp-varnel.deploy.yml", dir / "ctp-varnel.deploy.yml");
  return dir;
}

// A damaged settings file is said to be damaged, and nothing starts from built-in addresses.
TEST(ProgramTest, ADamagedSettingsDatabaseIsNamedAndNothingStarts) {
  zov::testing::XvfbDisplay display;
  if (!display.Start()) GTEST_SKIP() << "no Xvfb";
  const fs::path dir = ProgramFolder("ctp_damaged");
  std::ofstream(dir / ("futuresgw-" + OwnInvestorId() + ".db"), std::ios::binary) << std::string(4096, 'x');
  std::ofstream(dir / "x.yml")
      << "ctp-trade: {broker_id: '9999', user_id: '100001', server: 'tcp://127.0.0.1:2'}\n";
  zov::os::SpawnOptions options;
  options.argv = {(dir / "ctp-varnel").string(), "--id", OwnInvestorId(), "--config",
                  (dir / "x.yml").string()};
  options.env_set["DISPLAY"] = display.display();
  options.env_set["XDG_CONFIG_HOME"] = (dir / "config").string();
  auto run = zov::os::Process::Run(options, "", 30000);
  ASSERT_TRUE(run.ok()) << run.message();
  EXPECT_FALSE(run->status.ok());
  EXPECT_NE(run->err.find("设置数据库已损坏"), std::string::npos) << run->err;
  EXPECT_NE(run->err.find("移到别处"), std::string::npos) << run->err;
  EXPECT_EQ(run->err.find("127.0.0.1:8088"), std::string::npos) << run->err;
  fs::remove_all(dir);
}

// Started by hand, the first-run dialog is open: a stop signal still ends the program.
TEST(ProgramTest, AStopSignalEndsTheProgramWithADialogOpen) {
  zov::testing::XvfbDisplay display;
  if (!display.Start()) GTEST_SKIP() << "no Xvfb";
  const fs::path dir = ProgramFolder("ctp_modal");
  zov::os::SpawnOptions options;
  options.argv = {(dir / "ctp-varnel").string()};
  options.env_set["DISPLAY"] = display.display();
  options.env_set["XDG_CONFIG_HOME"] = (dir / "config").string();
  auto process = zov::os::Process::Spawn(options);
  ASSERT_TRUE(process.ok()) << process.message();
  // The settings file is made just before the dialog opens.
  for (int i = 0; i < 300 && !fs::exists(dir / "futuresgw.db"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(fs::exists(dir / "futuresgw.db"));
  ASSERT_TRUE(process->running());
  ASSERT_TRUE(process->Signal(SIGTERM).ok());
  const auto ended = process->WaitFor(20000);
  EXPECT_TRUE(ended.has_value()) << "still running after SIGTERM";
  if (!ended) process->Stop(1000);
  fs::remove_all(dir);
}

TEST(ProgramTest, HelpAndAMistypedCommandLineNeedNoDisplay) {
  const fs::path program = fs::path(std::getenv("QUORVEL_BINARY_DIR")) / "bin" / "ctp-varnel";
  struct Row {
    const char* arg;
    int exit_code;
  };
  for (const Row& row : {Row{"--help", 0}, Row{"--no-such-option", 2}}) {
    SCOPED_TRACE(row.arg);
    zov::os::SpawnOptions options;
    options.argv = {program.string(), row.arg};
    options.env_unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    auto run = zov::os::Process::Run(options, "", 5000);
    ASSERT_TRUE(run.ok()) << run.message();
    EXPECT_TRUE(run->status.exited);
    EXPECT_EQ(run->status.exit_code, row.exit_code);
    const std::string& usage = row.exit_code == 0 ? run->out : run->err;
    EXPECT_NE(usage.find("--config"), std::string::npos) << run->out << run->err;
  }
}

}  // namespace
}  // namespace quorvel::gateway::ctp
