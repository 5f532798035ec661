// The real program, hosted under Xvfb against quorvel-sandbox on free ports:
// a live strategy's order rests at the front, the gateway is SIGKILLed and
// started again, and the order's cancel from the trading centre still works.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "sandbox_process.h"
#include "zov/testing/temp_dir.h"
#include "zov/testing/xvfb.h"

namespace quorvel::gateway::ctp {
namespace {

namespace fs = std::filesystem;
using e2e::RunHelper;

// Demo data of the sandbox (its own process and investor ids of its own).
const int kInvestorId = e2e::CtpInvestorId();
constexpr int kLiveStrategyId = 5005;

// Checks done() every 200 ms and once more after the last sleep, so 5 seconds means 25 tries plus
// a final one. Only the sleeps are counted: time spent inside done(), such as a helper process or
// a nested WaitFor, comes on top.
bool WaitFor(const std::function<bool()>& done, int seconds) {
  for (int i = 0; i < seconds * 5; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return done();
}

// The trading centre's status of one order; -1 when it has none.
int CentreStatus(const std::string& data_center, int order_id) {
  // A failed helper run yields an empty string, so it also ends as -1; callers poll again instead
  // of taking -1 as final.
  std::istringstream in(RunHelper({"orders", data_center, std::to_string(kLiveStrategyId)}));
  for (int id, status, volume; in >> id >> status >> volume;) {
    // The fourth column has to be read although it is not used, or the next row's id would be
    // parsed from this row's price.
    double traded;
    in >> traded;
    if (id == order_id) return status;
  }
  return -1;
}

TEST(RestartEndToEnd, ARestingOrderSurvivesAKilledGatewayAndIsCancelledAfterItsRestart) {
  zov::testing::XvfbDisplay display;
  if (!display.Start()) GTEST_SKIP() << "no Xvfb";
  std::map<std::string, std::string> address;
  auto sandbox = e2e::StartSandbox(&address);
  ASSERT_TRUE(sandbox) << "the sandbox did not come up";

  zov::testing::TempDir dir("ctp_restart");
  const fs::path bin = e2e::BinaryDir() / "bin";
  const fs::path home(dir.path());
  // The program runs from a private directory that both starts share, so files the first run
  // leaves there are present for the second.
  fs::copy_file(bin / "ctp-varnel", home / "ctp-varnel");
  fs::copy_file(bin / "ctp-varnel.deploy.yml", home / "ctp-varnel.deploy.yml");
  fs::copy_file(bin / "libthosttraderapi_se.so", home / "libthosttraderapi_se.so");
  const fs::path config = home / ("ctp-gateway-" + std::to_string(kInvestorId) + ".yml");
  // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
  // before start() launches the program.
  std::ofstream(config) << "strategy_router: {enabled: true, server: '" << address["strategy_router"]
                        << "', investor_id: " << kInvestorId
                        << ", apikey: demo-ctp-apikey}\n"
                           "ctp-trade: {broker_id: '9999', user_id: '880001', password: demo-ctp-pass, "
                           "app_id: quorvel_ctp_demo, auth_code: demo-ctp-apikey, ctp724: true, server: '"
                        << address["ctp_front"]
                        << "'}\n"
                           "quote_server: {enabled: true, server: '"
                        << address["quote_feed"]
                        << "'}\n"
                           "data_center: {enabled: true, server: '"
                        << address["data_center"]
                        << "'}\n"
                           "message_center: {enabled: true, server: '"
                        << address["message_center"]
                        << "', user_id: 1001, apikey: demo-ctp-apikey}\n"
                           "strategy_center: {enabled: true, server: '"
                        << address["strategy_center"] << "'}\n";
  // Used for both launches, so the restarted gateway gets the same id, config file and directories
  // as the killed one.
  auto start = [&] {
    zov::os::SpawnOptions options;
    options.argv = {(home / "ctp-varnel").string(), "--id", std::to_string(kInvestorId), "--config",
                    config.string()};
    options.working_dir = home.string();
    options.env_set["DISPLAY"] = display.display();
    options.env_set["XDG_CONFIG_HOME"] = (home / "config").string();
    options.stdout_mode = zov::os::StdioMode::kNull;
    options.stderr_mode = zov::os::StdioMode::kNull;
    return zov::os::Process::Spawn(options);
  };
  auto gateway = start();
  ASSERT_TRUE(gateway.ok()) << gateway.message();

  const std::string listed = RunHelper({"instrument", address["data_center"]});
  // The helper ends its output with a newline, which must not become part of the symbol argument.
  const std::string symbol = listed.substr(0, listed.find('\n'));
  ASSERT_FALSE(symbol.empty());
  // A buy price low enough to stay unfilled: with a previous close and last price of 100 and a
  // tick of 1, the helper takes the larger of 97 and 93.5, giving 97.
  const std::string rest = RunHelper({"rest", address["data_center"], symbol});
  ASSERT_FALSE(rest.empty());
  const std::string price = rest.substr(0, rest.find('\n'));
  int order_id = 0;
  // The centre accepts the order once the gateway has logged in to it and to the front.
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string answer = RunHelper(
            {"order", address["trading_center"], std::to_string(kLiveStrategyId), "1", symbol, price, "1"});
        // An empty answer from a failed helper run fails this test too and leads to another try.
        if (answer.substr(0, 2) != "0 ") return false;
        // The answer is "code order_id", so "0 17" gives 17. If that order does not reach status 1
        // within five seconds, the next round sends a new one and only the latest id is followed.
        order_id = std::stoi(answer.substr(2));
        return WaitFor([&] { return CentreStatus(address["data_center"], order_id) == 1; }, 5);
      },
      90))
      << "no resting order";

  // SIGKILL cannot be handled, so the first gateway gets no chance to save state or log out on its
  // way down.
  ASSERT_TRUE(gateway->Signal(SIGKILL).ok());
  gateway->Stop(2000);
  auto again = start();
  ASSERT_TRUE(again.ok()) << again.message();
  // The cancel reaches the broker's order once the restarted gateway has logged in again.
  ASSERT_TRUE(WaitFor(
      [&] {
        // Checked first because a cancel sent in an earlier round may take effect after its
        // three-second wait, and then no further cancel is needed.
        if (CentreStatus(address["data_center"], order_id) == 5) return true;
        // The answer is ignored; only status 5 at the data centre counts as success, and a cancel
        // sent too early is repeated in the next round.
        RunHelper({"cancel", address["trading_center"], std::to_string(kLiveStrategyId),
                   std::to_string(order_id), symbol});
        return WaitFor([&] { return CentreStatus(address["data_center"], order_id) == 5; }, 3);
      },
      60))
      << "status " << CentreStatus(address["data_center"], order_id);
  // The restarted gateway must also have stayed up through the cancel.
  EXPECT_TRUE(again->running());
  EXPECT_TRUE(again->Signal(SIGKILL).ok());
  again->Stop(2000);
  sandbox->Stop(5000);
}

}  // namespace
}  // namespace quorvel::gateway::ctp
