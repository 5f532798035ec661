// sp-varnel as the launcher starts it (--config F --id N), with its window
// on a private Xvfb display, against the sandbox on free ports and the
// simulated SP library beside it: the strip reaches "运行中", a live
// strategy's order is filled and shows filled in the window and in the
// strategy's records, StopTradeInvestor closes the window without a
// question, the exit is reported and the process ends with 0. A gateway
// killed with resting orders finds them at the broker when started again:
// their cancel works and a later fill is booked once. The window is read
// through its diagnostics dump (SPVARNEL_WINDOW_DUMP); the simulated broker
// keeps its books in the test's folder (SPSIM_STATE_DIR).

#include <fcntl.h>

#include "sp_sandbox_child.h"
#include "zov/os/process.h"
#include "zov/testing/xvfb.h"

namespace {

using namespace quorvel::gateway::sp::testing;

class SpVarnelProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xvfb_.Start()) GTEST_SKIP() << "no Xvfb";
    ASSERT_TRUE(world_.Start());
    const int id = world_.investor_.investor_id;
    dir_ = fs::temp_directory_path() / ("sp-varnel-prog-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    config_ = dir_ / ("hk-futures-gateway-" + std::to_string(id) + ".yml");
    std::ofstream yml(config_);
    yml << "strategy_router: {enabled: true, server: 'ws://" << world_.Address("strategy_router")
        << "', investor_id: " << id << ", apikey: SP-WIN-KEY}\n"
        << "strategy-center: {enabled: true, server: '" << world_.Address("strategy_center") << "'}\n"
        << "message-center: {enabled: true, server: 'ws://" << world_.Address("message_center") << "/'}\n"
        << "datafeed: {server: '" << world_.Address("quote_feed") << "', symbols: [THSIH5]}\n"
        << "sp-trade: {port: 8080, user_id: SPDEMO01, accounts: [{account_no: SPDEMO01, broker_id: ''}]}\n";
  }

  void TearDown() override {
    KillChild(child_);
    if (!std::getenv("SP_E2E_KEEP")) fs::remove_all(dir_);
  }

  void StartGateway() {
    const std::string program = BinaryDir() + "/bin/sp-varnel";
    const std::string id = std::to_string(world_.investor_.investor_id);
    const std::string log = (dir_ / "sp-varnel.out").string();
    const std::string dump = (dir_ / "window.txt").string();
    const std::string config = config_.string();
    const std::string broker = Broker().string();
    fs::create_directories(broker);
    child_ = ::fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      if (::chdir(dir_.c_str()) != 0) ::_exit(120);
      const int fd = ::open(log.c_str(), O_CREAT | O_WRONLY | O_APPEND, 0644);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::setenv("SPSIM_PRICE_INTERVAL_MS", "0", 1);
      ::setenv("SPSIM_STATE_DIR", broker.c_str(), 1);
      ::setenv("SPVARNEL_WINDOW_DUMP", dump.c_str(), 1);
      ::execl(program.c_str(), "sp-varnel", "--config", config.c_str(), "--id", id.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(121);
    }
  }

  fs::path Broker() const { return dir_ / "broker"; }
  std::string Window() { return ReadFile(dir_ / "window.txt"); }
  bool Running() {
    return WaitFor([&] { return Window().find("strip: 运行中|已连接|已连接|SP") != std::string::npos; },
                   std::chrono::seconds(30));
  }
  std::string Diagnostics() { return Window() + "\n--- stdout/stderr:\n" + ReadFile(dir_ / "sp-varnel.out"); }

  zov::testing::XvfbDisplay xvfb_;
  SpSandboxWorld world_{"SP-WIN-KEY"};
  fs::path dir_;
  fs::path config_;
  pid_t child_ = -1;
};

TEST_F(SpVarnelProgramTest, RunsFillsAndStopsThroughTheWindow) {
  StartGateway();
  ASSERT_TRUE(Running()) << Diagnostics();
  ASSERT_TRUE(world_.live_.engine->GatewayConnected(world_.investor_.investor_id)) << Diagnostics();

  ASSERT_TRUE(world_.SendOrder());
  ASSERT_TRUE(WaitFor([&] { return world_.OrderFilled(); })) << Diagnostics();
  // The window's order list shows it filled: "全部成交" on the strategy's order 1,
  // its one lot traded and nothing left ("数量", "已成交", "剩余").
  const std::string row = "order:\t" + std::to_string(world_.strategy_.strategy_id) + "\t1\t";
  ASSERT_TRUE(WaitFor([&] {
    const std::string w = Window();
    const size_t at = w.find(row);
    return at != std::string::npos && w.find("\t1\t1\t0\t全部成交", at) < w.find('\n', at);
  })) << Diagnostics();

  const pid_t pid = child_;
  ASSERT_TRUE(world_.StopTradeInvestor());
  EXPECT_EQ(WaitChildExit(child_, std::chrono::seconds(30)), 0) << Diagnostics();

  const std::string window = Window();
  EXPECT_NE(window.find("[sp-varnel] 收到远程停止指令，正在退出进程…"), std::string::npos) << window;
  char host[256] = {};
  ::gethostname(host, sizeof(host) - 1);
  // The exit report {investor, the child's pid, host, "sp"} reached the strategy centre, which
  // took it: the gateway's host had authenticated the investor on its push stream.
  const std::string id = std::to_string(world_.investor_.investor_id);
  EXPECT_NE(window.find("[sp-varnel] 上报进程退出: investor_id=" + id + ", pid=" + std::to_string(pid) +
                        ", host=" + host + ", gateway=sp"),
            std::string::npos)
      << window;
  EXPECT_NE(window.find("已上报投资人进程退出: investor_id=" + id + ", gateway=sp"), std::string::npos)
      << window;
  EXPECT_EQ(window.find("broker-secret"), std::string::npos);
  EXPECT_EQ(window.find("SP-WIN-KEY"), std::string::npos);
  EXPECT_EQ(ReadFile(dir_ / "sp-varnel.out").find("SP-WIN-KEY"), std::string::npos);
}

TEST_F(SpVarnelProgramTest, AKilledGatewayCancelsItsRestingOrderAfterARestartAndBooksALaterFillOnce) {
  StartGateway();
  ASSERT_TRUE(Running()) << Diagnostics();
  ASSERT_TRUE(world_.SendOrder(1, 19990));  // both rest below the market
  ASSERT_TRUE(world_.SendOrder(2, 19980));
  // Both are at the broker: the window shows their SP numbers.
  const std::string rows = "order:\t" + std::to_string(world_.strategy_.strategy_id) + "\t";
  ASSERT_TRUE(WaitFor([&] {
    const std::string w = Window();
    return w.find(rows + "1\t5001\t") != std::string::npos && w.find(rows + "2\t5002\t") != std::string::npos;
  })) << Diagnostics();

  KillChild(child_);
  fs::remove(dir_ / "window.txt");  // the dump of the second life only from here
  StartGateway();
  ASSERT_TRUE(Running()) << Diagnostics();
  ASSERT_TRUE(WaitFor([&] { return Window().find("[恢复] 对账完成") != std::string::npos; },
                      std::chrono::seconds(30)))
      << Diagnostics();
  ASSERT_TRUE(WaitFor([&] { return world_.live_.engine->GatewayConnected(world_.investor_.investor_id); }))
      << Diagnostics();
  // The centre's cancel reaches the order the restarted gateway found at the broker.
  ASSERT_TRUE(world_.CancelOrder(1));
  ASSERT_TRUE(WaitFor([&] { return world_.CentreOrder(1).first == 5; })) << Diagnostics();

  // The market reaches the other order: filled once, and only once.
  std::ofstream(Broker() / "market.yml") << "HSIH5: 19980\n";
  ASSERT_TRUE(WaitFor([&] { return world_.CentreOrder(2) == std::pair{3, 1}; })) << Diagnostics();
  // The window lists it filled: the gateway has booked it; no second fill follows.
  ASSERT_TRUE(WaitFor([&] {
    const std::string w = Window();
    const size_t at = w.find(rows + "2\t");
    return at != std::string::npos && w.find("全部成交", at) < w.find('\n', at);
  })) << Diagnostics();
  EXPECT_TRUE(HoldsFor(
      [&] {
        return world_.CentreOrder(2) == std::pair{3, 1} && world_.CentreOrder(1) == std::pair{5, 0};
      },
      std::chrono::milliseconds(1500)))
      << "order 2: " << world_.CentreOrder(2).first << "/" << world_.CentreOrder(2).second
      << ", order 1: " << world_.CentreOrder(1).first << "/" << world_.CentreOrder(1).second;
  const std::string out = Window();
  EXPECT_NE(out.find("[恢复] 柜台仍持有订单，继续跟踪: strategy_id=" +
                     std::to_string(world_.strategy_.strategy_id) + " order_id=1"),
            std::string::npos)
      << out;
}

TEST_F(SpVarnelProgramTest, TheStripSaysConnectedOnlyAfterTheTradingCentreAcceptedTheLogin) {
  // The file's router key is not the investor's: the trading centre refuses the login.
  std::string text = ReadFile(config_);
  text.replace(text.find("apikey: SP-WIN-KEY"), std::string("apikey: SP-WIN-KEY").size(),
               "apikey: WRONG-KEY");
  std::ofstream(config_) << text;
  StartGateway();
  ASSERT_TRUE(WaitFor([&] { return Window().find("strip: 认证失败|") != std::string::npos; },
                      std::chrono::seconds(30)))
      << Diagnostics();
  EXPECT_EQ(Window().find("strip: 运行中"), std::string::npos);
}

TEST_F(SpVarnelProgramTest, AMissingConfigurationIsNamedAndNothingLogsIn) {
  config_ = dir_ / "no-such-gateway.yml";
  StartGateway();
  const std::string line = "配置文件不存在或无法读取: " + config_.string();
  ASSERT_TRUE(WaitFor([&] { return Window().find(line) != std::string::npos; }, std::chrono::seconds(30)))
      << Diagnostics();
  EXPECT_TRUE(HoldsFor([&] { return !world_.live_.engine->GatewayConnected(world_.investor_.investor_id); },
                       std::chrono::seconds(1)))
      << Diagnostics();
  EXPECT_NE(Window().find("strip: 未连接|"), std::string::npos) << Diagnostics();
}

TEST(SpVarnelCommandLineTest, WithoutAnInvestorItPrintsItsUsageAndEndsWith2) {
  const std::string program = BinaryDir() + "/bin/sp-varnel";
  struct Row {
    std::vector<std::string> args;
    int exit_code;
  };
  const Row rows[] = {{{"--config", "f.yml"}, 2}, {{"--id", "0"}, 2}, {{"--bad"}, 2}, {{"--help"}, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args.back());
    zov::os::SpawnOptions spawn;
    spawn.argv = {program};
    spawn.argv.insert(spawn.argv.end(), row.args.begin(), row.args.end());
    spawn.env_unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    auto run = zov::os::Process::Run(spawn, "", 5000);
    ASSERT_TRUE(run.ok()) << run.message();
    EXPECT_TRUE(run->status.exited);
    EXPECT_EQ(run->status.exit_code, row.exit_code);
    const std::string& usage = row.exit_code == 0 ? run->out : run->err;
    EXPECT_NE(usage.find("--id"), std::string::npos) << run->out << run->err;
  }
}

}  // namespace
