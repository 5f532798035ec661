// sp-varnel as the launcher starts it (--config F --id N), with its window
// on a private Xvfb display, against the sandbox on free ports and the
// simulated SP library beside it: the strip reaches "运行中", a live
// strategy's order is filled and shows filled in the window and in the
// strategy's records, StopTradeInvestor closes the window without a
// question, the exit is reported and the process ends with 0. The window is
// read through its diagnostics dump (SPVARNEL_WINDOW_DUMP).

#include <fcntl.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "sandbox/core/password_digest.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/live_services/live_services.h"
#include "strategy.grpc.pb.h"
#include "strategy_center.grpc.pb.h"
#include "zov/testing/xvfb.h"

namespace {

namespace fs = std::filesystem;

std::string BinaryDir() {
  const char* dir = std::getenv("QUORVEL_BINARY_DIR");
  return dir ? dir : ".";
}

// Cuts a leading scheme and all trailing slashes, leaving host and port. The config lines and gRPC
// channels below add back whatever scheme or slash they need.
std::string HostPort(std::string address) {
  for (const char* scheme : {"ws://", "http://"}) {
    if (address.rfind(scheme, 0) == 0) address.erase(0, std::strlen(scheme));
  }
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

// Blocks the calling thread, testing the condition every 20 ms. Conditions here have side effects
// or read files, so they must bear being called many times.
template <typename Fn>
bool WaitUntil(Fn done, std::chrono::seconds limit = std::chrono::seconds(15)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Tested once more after the limit, which catches a change that came during the last sleep.
  return done();
}

// Gives an empty string for a file that cannot be opened, so searching the window dump before it
// exists simply finds nothing.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Puts the windowed program in a child process and the sandbox in this one. The window cannot be
// reached directly, so tests poll the dump file for what it shows and the sandbox records for what
// was booked, and compare the two.
class SpVarnelProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp and the test body does not run, but TearDown still does, with
    // child_ at -1 and the sandbox never started.
    if (!xvfb_.Start()) GTEST_SKIP() << "no Xvfb";
    sandbox::LiveServicesOptions options;
    options.quote_feed.push_interval_ms = 0;
    options.trading.match_interval_ms = 0;
    live_ = sandbox::AddLiveServices(world_, options);
    // Must come before the config is written, as that needs the addresses of the running services.
    auto started = world_.Start();
    ASSERT_TRUE(started.ok()) << started.message();
    sandbox::InvestorRecord investor;
    investor.user_id = 1001;
    investor.broker_id = "";
    investor.trade_account = "SPDEMO01";
    investor.trade_password = "broker-secret";
    investor.app_id = "SPAPP";
    investor.auth_code = "SP-WIN-KEY";
    investor.gateway = "sp";
    // The copy that comes back holds the assigned investor_id, used from here on to tie together
    // the strategy, the config and the command line.
    investor_ = world_.state().CreateInvestor(investor);
    sandbox::StrategyRecord strategy;
    strategy.user_id = 1001;
    strategy.name = "sp live";
    strategy.run_type = 3;
    strategy.init_cash = 1000000;
    strategy.investor_id = investor_.investor_id;
    strategy_ = world_.state().CreateStrategy(strategy);

    dir_ = fs::temp_directory_path() / ("sp-varnel-prog-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // The investor's id is part of the file name, and the full path is handed over with --config,
    // so the program need not search for it.
    config_ = dir_ / ("hk-futures-gateway-" + std::to_string(investor_.investor_id) + ".yml");
    // Closing happens at the end of SetUp, so the whole text is on disk before StartGateway runs.
    std::ofstream yml(config_);
    yml << "strategy_router: {enabled: true, server: 'ws://" << HostPort(world_.Address("strategy_router"))
        << "', investor_id: " << investor_.investor_id << ", apikey: SP-WIN-KEY}\n"
        << "strategy-center: {enabled: true, server: '" << HostPort(world_.Address("strategy_center")) << "'}\n"
        << "message-center: {enabled: true, server: 'ws://" << HostPort(world_.Address("message_center")) << "/'}\n"
        << "datafeed: {server: '" << HostPort(world_.Address("quote_feed")) << "', symbols: [THSIH5]}\n"
        << "sp-trade: {port: 8080, user_id: SPDEMO01, accounts: [{account_no: SPDEMO01, broker_id: ''}]}\n";
  }

  // A child that WaitExit has already reaped leaves child_ at -1 and is passed over. Otherwise it
  // is killed and waited for, so no zombie stays behind, before the sandbox it talks to stops.
  void TearDown() override {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    world_.Stop();
    if (!std::getenv("SP_E2E_KEEP")) fs::remove_all(dir_);
  }

  void StartGateway() {
    // Paths are prepared ahead of the fork so that the child need not allocate them. All of them
    // hang on dir_, which comes from the system's temporary folder.
    const std::string program = BinaryDir() + "/bin/sp-varnel";
    const std::string id = std::to_string(investor_.investor_id);
    const std::string log = (dir_ / "sp-varnel.out").string();
    const std::string dump = (dir_ / "window.txt").string();
    const std::string config = config_.string();
    child_ = ::fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      // Codes 120 and 121 tell a failed change of folder from a failed exec. _exit is used because
      // the child still holds a copy of the test program's buffers and exit handlers.
      if (::chdir(dir_.c_str()) != 0) ::_exit(120);
      const int fd = ::open(log.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::setenv("SPSIM_PRICE_INTERVAL_MS", "0", 1);
      ::setenv("SPVARNEL_WINDOW_DUMP", dump.c_str(), 1);
      ::execl(program.c_str(), "sp-varnel", "--config", config.c_str(), "--id", id.c_str(), static_cast<char*>(nullptr));
      ::_exit(121);
    }
  }

  // Reads the dump afresh on each call, so a caller that needs one consistent picture must keep
  // the result.
  std::string Window() { return ReadFile(dir_ / "window.txt"); }
  // Joins the window's last dump with the program's raw output, because a start that fails before
  // any window exists leaves its trace only in the second.
  std::string Diagnostics() { return Window() + "\n--- stdout/stderr:\n" + ReadFile(dir_ / "sp-varnel.out"); }

  // Gives the exit status, 128 plus the signal number for a killed child (SIGKILL, 9, gives 137),
  // or -1 at the limit. After -1 the child is still owned and TearDown ends it.
  int WaitExit(std::chrono::seconds limit) {
    int status = 0;
    const bool ended = WaitUntil([&] { return ::waitpid(child_, &status, WNOHANG) == child_; }, limit);
    if (!ended) return -1;
    // Forget the reaped pid, which the system may hand to another process.
    child_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Declared ahead of the sandbox, so the display is destroyed after it.
  zov::testing::XvfbDisplay xvfb_;
  sandbox::Sandbox world_{sandbox::SandboxOptions::ForTests()};
  sandbox::LiveServices live_;
  sandbox::InvestorRecord investor_;
  sandbox::StrategyRecord strategy_;
  fs::path dir_;
  fs::path config_;
  pid_t child_ = -1;
};

TEST_F(SpVarnelProgramTest, RunsFillsAndStopsThroughTheWindow) {
  StartGateway();
  // One search covers the running state and both connection marks, since they stand side by side
  // in the strip's line. The longer limit leaves time for the window to come up.
  ASSERT_TRUE(WaitUntil([&] { return Window().find("strip: 运行中|已连接|已连接|SP") != std::string::npos; },
                        std::chrono::seconds(30)))
      << Diagnostics();
  // Checked once, without polling: by the time the strip says connected, the trading engine must
  // see the gateway too.
  ASSERT_TRUE(live_.engine->GatewayConnected(investor_.investor_id)) << Diagnostics();

  auto trading = strategy::StrategyService::NewStub(
      grpc::CreateChannel(HostPort(world_.Address("trading_center")), grpc::InsecureChannelCredentials()));
  strategy::CreateOrderReq order;
  order.set_strategy_id(strategy_.strategy_id);
  order.set_order_id(1);
  order.set_symbol("THSIH5");
  order.set_openclose('O');
  order.set_buysell('B');
  order.set_order_type("LMT");
  order.set_price(20001);
  order.set_volume(1);
  strategy::CreateOrderRsp created;
  grpc::ClientContext order_context;
  // A successful call may still carry a refusal, so the code is asserted separately.
  ASSERT_TRUE(trading->CreateOrder(&order_context, order, &created).ok());
  ASSERT_EQ(created.code(), 0) << created.message();

  auto filled = [&] {
    for (const auto& o : world_.state().Records(strategy_.strategy_id).orders) {
      if (o.trade_volume() == 1) return true;
    }
    return false;
  };
  // The booked fill is awaited first and the window second, which shows on a failure which of the
  // two lagged.
  ASSERT_TRUE(WaitUntil(filled)) << Diagnostics();
  // The window's order list shows it filled: 1 traded of 1, "全部成交".
  const std::string row = "order:\t" + std::to_string(strategy_.strategy_id) + "\t1\t";
  // The row's prefix is the strategy id and order id 1, each closed by a tab, so order 10 cannot
  // match.
  ASSERT_TRUE(WaitUntil([&] {
    const std::string w = Window();
    const size_t at = w.find(row);
    // The status must come before the next newline, so it belongs to this row: with the row at 100
    // and its newline at 160, a hit at 140 passes and one at 200 fails. No hit gives npos, which
    // is never smaller.
    return at != std::string::npos && w.find("全部成交", at) < w.find('\n', at);
  })) << Diagnostics();

  auto centre = strategy_center::StrategyCenterService::NewStub(
      grpc::CreateChannel(HostPort(world_.Address("strategy_center")), grpc::InsecureChannelCredentials()));
  grpc::ClientContext login_context;
  strategy_center::UserLoginReq login;
  login.set_login_id("13800138000");
  login.set_password(sandbox::PasswordDigest("13800138000", "quorvel123"));
  strategy_center::UserLoginRsp logged_in;
  ASSERT_TRUE(centre->UserLogin(&login_context, login, &logged_in).ok());
  ASSERT_EQ(logged_in.code(), 0);
  // Saved now because WaitExit resets child_, and the exit report checked below names this pid.
  const pid_t pid = child_;
  grpc::ClientContext stop_context;
  strategy_center::StopTradeInvestorReq stop;
  stop.set_user_id(1001);
  stop.set_investor_id(investor_.investor_id);
  strategy_center::StopTradeInvestorRsp stopped;
  ASSERT_TRUE(centre->StopTradeInvestor(&stop_context, stop, &stopped).ok());
  ASSERT_EQ(stopped.code(), 0) << stopped.message();
  // Nobody is there to answer a dialog, so a question on closing would run into the limit and give
  // -1.
  EXPECT_EQ(WaitExit(std::chrono::seconds(30)), 0) << Diagnostics();

  // Taken after the process has ended, so it is the final dump, with the shutdown messages in it.
  const std::string window = Window();
  EXPECT_NE(window.find("[sp-varnel] 收到远程停止指令，正在退出进程…"), std::string::npos) << window;
  // Zero-filled and offered with one byte less, 255 of 256, so the name stays terminated even if
  // it is cut.
  char host[256] = {};
  ::gethostname(host, sizeof(host) - 1);
  // The exit report {investor, the child's pid, host, "sp"} reached the strategy centre, which
  // answered it (the sandbox takes it only from a connection that still holds the investor).
  const std::string id = std::to_string(investor_.investor_id);
  EXPECT_NE(window.find("[sp-varnel] 上报进程退出: investor_id=" + id + ", pid=" + std::to_string(pid) +
                        ", host=" + host + ", gateway=sp"),
            std::string::npos)
      << window;
  // Either answer shows that the report made the round trip. Which one comes depends on whether
  // the investor's connection is still held when the report arrives, so the test accepts both.
  EXPECT_TRUE(window.find("已上报投资人进程退出: investor_id=" + id + ", gateway=sp") != std::string::npos ||
              window.find("上报投资人进程退出被拒绝: investor_id=" + id + ", message=网关未认证") != std::string::npos)
      << window;
  EXPECT_EQ(window.find("broker-secret"), std::string::npos);
  EXPECT_EQ(window.find("SP-WIN-KEY"), std::string::npos);
  // The raw output is a separate channel from the window, so the key is looked for there as well.
  EXPECT_EQ(ReadFile(dir_ / "sp-varnel.out").find("SP-WIN-KEY"), std::string::npos);
}

}  // namespace
