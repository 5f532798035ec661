// Each of the five gateway programs as the terminal's launcher starts it
// (--config, --id, its file in the launcher's sections), under Xvfb, against
// a strategy centre of its own on a free port (every other service and the
// broker refuse at once: nothing listens on port 1 of the loopback): SIGTERM
// and SIGINT end it like its close box, with exit code 0 within 2.5 s and
// exactly one exit report of its own investor.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "fake_strategy_center.h"
#include "zov/os/process.h"
#include "zov/testing/xvfb.h"

namespace quorvel::gateway {
namespace {

namespace fs = std::filesystem;

// The 2.5 s is the shipped build's; an instrumented exit also runs the leak
// scan over the whole heap, which on a loaded machine takes seconds more.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kStopDeadlineMs = 10000;
#else
constexpr int kStopDeadlineMs = 2500;
#endif

struct Row {
  const char* name;                 // the exit report's gateway name
  const char* program;              // in build/bin
  const char* broker;               // the gateway's own sections
  std::vector<const char*> beside;  // files the program loads from its own folder
  bool opens_stream;                // at start, without a router login
  int signal;
};

// The sections every gateway reads (each under the spellings it knows).
std::string ServiceSections(const std::string& centre, int32_t investor_id) {
  const std::string router =
      "{enabled: true, server: 'ws://127.0.0.1:1', investor_id: " + std::to_string(investor_id) +
      ", apikey: stop-test}\n";
  return "strategy_router: " + router + "trading_center: " + router +
         "message_center: {server: 'ws://127.0.0.1:1/', enabled: true, user_id: '1001', apikey: stop-test}\n"
         "message-center: {server: 'ws://127.0.0.1:1/', enabled: true, apikey: stop-test}\n"
         "strategy_center: {server: '" +
         centre + "', enabled: true}\nstrategy-center: {server: '" + centre + "', enabled: true}\n";
}

// Whether a window of process `pid` (its _NET_WM_PID) is mapped on `display`
// within `limit`.
bool WaitForWindowOf(pid_t pid, const std::string& display, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    zov::os::SpawnOptions search;
    search.argv = {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)};
    search.env_set = {{"DISPLAY", display}};
    search.stdout_mode = zov::os::StdioMode::kPipe;
    search.stderr_mode = zov::os::StdioMode::kNull;
    const auto found = zov::os::Process::Run(std::move(search), "", 10'000);
    if (found && found->out.find_first_of("0123456789") != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

TEST(GatewayStopSignal, EndsEveryGatewayInOrderWithOneExitReport) {
  const char* binary_dir = std::getenv("QUORVEL_BINARY_DIR");
  if (binary_dir == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
  zov::testing::XvfbDisplay display;
  if (!display.Start()) GTEST_SKIP() << "no Xvfb";
  if (!zov::testing::HaveTool("xdotool")) GTEST_SKIP() << "xdotool missing";
  const fs::path bin = fs::path(binary_dir) / "bin";
  const char* ctp =
      "ctp-trade: {flow_path: ./flow/, default: {server: 'tcp://127.0.0.1:1'}, broker_id: '9999', "
      "user_id: stop-test, password: stop-test, app_id: a, auth_code: c, ctp724: true}\n";
  const Row rows[] = {
      {"ctp", "ctp-varnel", ctp, {"ctp-varnel.deploy.yml"}, true, SIGTERM},
      {"mt5",
       "mt5-varnel",
       "mt5: {login: 1, password: p, server: s, poll_interval: 2, symbols: [EURUSD]}\n",
       {},
       false,
       SIGTERM},
      {"sp",
       "sp-varnel",
       "sp-trade: {port: 1, user_id: u, password: p, accounts: [{account_no: u}]}\n"
       "datafeed: {server: '127.0.0.1:1', enabled: true, symbols: [HSIZ6]}\n",
       {"libspapidllm64.so", "sp_sim.yml"},
       true,
       SIGTERM},
      {"qmt",
       "qmt-varnel",
       "redis: {host: 127.0.0.1, port: 1, qmt_account_id: stop-test}\n",
       {},
       false,
       SIGTERM},
      {"ib",
       "ib-varnel",
       "ib-trade: {host: 127.0.0.1, port: 1, client_id: 1, account: DU1}\n"
       "mysql-server: {host: 127.0.0.1, port: 1, database: d, user: u, password: test-only}\n",
       {},
       false,
       SIGTERM},
      {"ctp", "ctp-varnel", ctp, {"ctp-varnel.deploy.yml"}, true, SIGINT},
  };
  // Investor ids of this run alone, so that two runs on one machine never meet.
  const int32_t first_id = 500000000 + (::getpid() % 1000000) * 10;
  int32_t next_id = first_id;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.program) + (row.signal == SIGINT ? " SIGINT" : " SIGTERM"));
    testing::FakeStrategyCenter centre;
    const int32_t investor_id = next_id++;
    // The program in a folder of its own: the files it keeps beside itself go there.
    const fs::path dir = fs::temp_directory_path() / ("gw_stop_" + std::to_string(investor_id));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(bin / row.program, dir / row.program);
    for (const char* file : row.beside) fs::copy_file(bin / file, dir / file);

    const fs::path config = dir / (std::string(row.name) + "-gateway.yml");
    std::ofstream(config) << "name: stop-test\n"
                          << ServiceSections(centre.Address(), investor_id) << row.broker;

    zov::os::SpawnOptions spawn;
    spawn.argv = {(dir / row.program).string(), "--config", config.string(), "--id",
                  std::to_string(investor_id)};
    spawn.working_dir = dir.string();
    spawn.env_set = {{"DISPLAY", display.display()}};
    spawn.stdout_mode = zov::os::StdioMode::kNull;
    spawn.stderr_mode = zov::os::StdioMode::kNull;
    auto process = zov::os::Process::Spawn(spawn);
    ASSERT_TRUE(process.ok()) << process.message();
    // Up once its strategy-centre stream is open (the others open it after a
    // router login, which never comes here) and its window is shown, which
    // the signal then finds.
    if (row.opens_stream) {
      EXPECT_TRUE(centre.WaitForStreams(1, std::chrono::seconds(20)));
    }
    EXPECT_TRUE(WaitForWindowOf(process->pid(), display.display(), std::chrono::seconds(20)))
        << "no window of the program";
    ASSERT_TRUE(process->running()) << "ended before the signal";

    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(process->Signal(row.signal).ok());
    const auto status = process->WaitFor(kStopDeadlineMs);
    const auto took = std::chrono::steady_clock::now() - sent;
    if (!status) process->Stop(0);
    ASSERT_TRUE(status.has_value()) << "still running " << kStopDeadlineMs << " ms after the signal";
    EXPECT_TRUE(status->ok()) << "exited " << status->exited << " code " << status->exit_code;
    EXPECT_LT(took, std::chrono::milliseconds(kStopDeadlineMs));
    // The time to exit, in the test's XML or JSON report.
    RecordProperty(std::string(row.program) + (row.signal == SIGINT ? "_sigint_ms" : "_sigterm_ms"),
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    const auto reports = centre.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].investor_id(), investor_id);
    EXPECT_EQ(reports[0].gateway(), row.name);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
}

}  // namespace
}  // namespace quorvel::gateway
