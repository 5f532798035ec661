// The hosted gateway as the terminal starts it: quorvel-sandbox runs as a
// process on free ports; the launcher writes the demo "ctp" investor's file
// and starts ctp-varnel (--config --id) under Xvfb. A live strategy's order
// reaches the front and is booked; stopping the investor ends the gateway.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "quorvel/launcher/gateway_config_writers.h"
#include "quorvel/launcher/local_gateway_launcher.h"
#include "sandbox_process.h"
#include "stderr_to_file.h"
#include "zov/testing/xvfb.h"

namespace quorvel::gateway::ctp {
namespace {

namespace fs = std::filesystem;

// Runs one gateway process from launch to exit and judges it only from outside, through its window
// titles, its log file and the services' answers. The sandbox's address map feeds both the
// launcher's settings and the helper commands, so the sandbox has to be up before either is built.
// The stages depend on each other: the order is placed only after the log shows the channel login
// and the settlement confirmation, and the stop is sent only after the fill is found booked.
// Polling helpers join the stages, because the gateway reports its progress asynchronously.
const int kInvestorId = e2e::CtpInvestorId();  // the demo "ctp" investor
constexpr int kLiveStrategyId = 5005;          // its bound live strategy
// The demo user's login and the digest the terminal sends for its demo password.
constexpr const char* kDemoLogin = "13800138000";
constexpr const char* kDemoDigest = "67e1524ad8d969723626d46a20a6bbce3f6d1821c0198f0e6508a445dddb8bb4";

using e2e::RunHelper;

// A program that can't be run or exits with a failure gives an empty string, so a polling caller
// reads it as "not there yet" and tries again.
std::string RunProgram(const std::vector<std::string>& argv) {
  zov::os::SpawnOptions options;
  options.argv = argv;
  options.stderr_mode = zov::os::StdioMode::kNull;
  auto out = zov::os::Process::Run(options, "", 20000);
  return out.ok() && out->status.ok() ? out->out : std::string();
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The limit counts pauses, not clock time: 20 seconds means 200 checks 100 ms apart, and the time
// spent inside `done` comes on top. The last check catches a change during the final pause.
bool WaitFor(const std::function<bool()>& done, int seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

TEST(HostedRunEndToEnd, TheLaunchedGatewayTradesAndEndsOnTheInvestorsStop) {
  zov::testing::XvfbDisplay display;
  if (!display.Start()) GTEST_SKIP() << "no Xvfb";
  const fs::path bin = fs::path(std::getenv("QUORVEL_BINARY_DIR")) / "bin";
  const fs::path dir = fs::temp_directory_path() / ("ctp_hosted_" + std::to_string(::getpid()));
  // The folder name holds only the process id, so a reused id could meet an earlier run's files.
  fs::remove_all(dir);
  fs::create_directories(dir / "gateways");
  // The program in a folder of its own: its database and flow files go there.
  fs::copy_file(bin / "ctp-varnel", dir / "gateways" / "ctp-varnel");
  fs::copy_file(bin / "ctp-varnel.deploy.yml", dir / "gateways" / "ctp-varnel.deploy.yml");

  std::map<std::string, std::string> address;
  auto sandbox = e2e::StartSandbox(&address);
  ASSERT_TRUE(sandbox) << "the sandbox did not come up";

  launcher::GatewayConfigSettings settings;
  settings.ctp_front_9999 = address["ctp_front"];
  launcher::GatewayEndpoints endpoints;
  endpoints.strategy_center = address["strategy_center"];
  endpoints.data_center = address["data_center"];
  endpoints.quote_ws = address["quote_feed"];
  endpoints.message_ws = address["message_center"];
  endpoints.strategy_router = address["strategy_router"];
  // The lambda holds its own copy of the endpoints, so they must be filled in before this line;
  // later changes would not reach the writers.
  auto writers =
      std::make_shared<const launcher::GatewayConfigWriters>(settings, [endpoints] { return endpoints; });
  launcher::LauncherOptions launch;
  launch.install_dir = dir;
  launch.gateway_dir = dir / "gateways";
  launcher::LocalGatewayLauncher starter(launch, writers);
  launcher::GatewayInvestor investor;
  investor.investor_id = kInvestorId;
  investor.user_id = 1001;
  investor.gateway = "ctp";
  investor.remote_local = "local";
  investor.broker_id = "9999";
  investor.broker_name = "模拟期货";
  investor.trade_account = "880001";
  investor.trade_password = "demo-ctp-pass";
  investor.app_id = "quorvel_ctp_demo";
  investor.auth_code = "demo-ctp-apikey";

  const fs::path log_path = dir / "gateway.log";
  ::setenv("DISPLAY", display.display().c_str(), 1);
  ::setenv("QUORVEL_GATEWAY_LOG_STDERR", "1", 1);
  ::setenv("XDG_CONFIG_HOME", (dir / "config-home").c_str(), 1);
  {
    // Only the start runs inside this block, yet the log is read long after it: the started
    // gateway goes on writing to the file.
    quorvel::integration::StderrToFile capture(log_path);
    const auto started = starter.StartLocalGateway(investor);
    ASSERT_TRUE(started.ok) << started.message;
  }
  const std::string config =
      ReadFile(dir / "config" / ("ctp-gateway-" + std::to_string(kInvestorId) + ".yml"));
  EXPECT_NE(config.find(address["strategy_router"]), std::string::npos);

  // Both lambdas fetch afresh at each call, so every poll sees the current windows and log.
  auto titles = [&] { return RunProgram({"xwininfo", "-display", display.display(), "-root", "-tree"}); };
  auto log = [&] { return ReadFile(log_path); };
  EXPECT_TRUE(WaitFor(
      [&] {
        return titles().find("期货交易网关 - 投资人 " + std::to_string(kInvestorId)) != std::string::npos;
      },
      20));
  ASSERT_TRUE(
      WaitFor([&] { return Count(log(), "登录成功, 投资人ID: " + std::to_string(kInvestorId)) > 0; }, 30))
      << log();
  EXPECT_TRUE(WaitFor([&] { return Count(log(), "[消息中心] 登录成功") > 0; }, 20));
  ASSERT_TRUE(WaitFor([&] { return Count(log(), "确认成功, 投资者结算结果确认") > 0; }, 30)) << log();
  // The title first carries the investor's id and later the broker's name and trade account, so
  // this waits for the second form.
  EXPECT_TRUE(WaitFor([&] { return titles().find("期货交易网关 - 模拟期货 - ") != std::string::npos; }, 40));
  // xwininfo prints titles in double quotes, so the closing quote pins the account to the title's
  // end.
  EXPECT_NE(titles().find(" - 880001\""), std::string::npos);

  // The live strategy's limit order, placed at the trading centre.
  const std::string symbol = RunHelper({"instrument", address["data_center"]});
  ASSERT_FALSE(symbol.empty());
  // Only the first line of the helper's output is the symbol; without a newline the whole text is
  // kept.
  const std::string sym = symbol.substr(0, symbol.find('\n'));
  std::string price = RunHelper({"price", address["data_center"], sym});
  ASSERT_FALSE(price.empty());
  price = price.substr(0, price.find('\n'));
  const std::string answer =
      RunHelper({"order", address["trading_center"], std::to_string(kLiveStrategyId), "1", sym, price, "1"});
  ASSERT_EQ(answer.substr(0, 2), "0 ") << answer;
  // The answer is a code, a space and the order's id: "0 417\n" passes the check above and gives
  // 417 here, as stoi stops at the newline.
  const int order_id = std::stoi(answer.substr(2));
  ASSERT_TRUE(WaitFor([&] { return Count(log(), "[成交通知]") == 1; }, 30)) << log();
  EXPECT_GE(Count(log(), "[报单通知]"), 1u);
  std::string booked;
  ASSERT_TRUE(WaitFor(
      [&] {
        std::istringstream in(RunHelper({"orders", address["data_center"], std::to_string(kLiveStrategyId)}));
        // Each order is four numbers. The fourth is read though unused, so that the next round
        // starts at an id: "417 3 1 1.0" books "1" for order 417.
        for (int id, status, volume; in >> id >> status >> volume;) {
          double traded;
          in >> traded;
          if (id == order_id && status == 3) booked = std::to_string(volume);
        }
        return !booked.empty();
      },
      20));
  EXPECT_EQ(booked, "1");

  // The user stops the investor: the gateway reports its exit once and ends.
  const auto stop_at = std::chrono::steady_clock::now();
  // The clock starts before this helper runs, so its own time counts towards the ten seconds
  // checked below.
  EXPECT_EQ(
      RunHelper({"stop", address["strategy_center"], std::to_string(kInvestorId), kDemoLogin, kDemoDigest}),
      "0\n");
  // The text is the part both title forms share, so either one still showing keeps the wait going.
  const bool ended = WaitFor([&] { return titles().find("期货交易网关") == std::string::npos; }, 10);
  EXPECT_TRUE(ended);
  EXPECT_LT(std::chrono::steady_clock::now() - stop_at, std::chrono::seconds(10));
  // One reading of the log serves both counts, which must be exactly one: a repeated exit report
  // fails as a missing one does.
  const std::string text = log();
  EXPECT_EQ(Count(text, "[ctp-varnel] 收到远程停止指令，正在退出进程..."), 1u);
  EXPECT_EQ(Count(text, "已上报投资人进程退出: investor_id=" + std::to_string(kInvestorId) + ", gateway=ctp"),
            1u);
  if (!ended) starter.StopLocalGateway(investor);
  sandbox->Stop(5000);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quorvel::gateway::ctp
