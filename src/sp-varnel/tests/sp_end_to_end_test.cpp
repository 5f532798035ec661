// sp-dorvan as its README starts it, against the sandbox on free ports and
// the simulated SP library: a live strategy's order goes through the trading
// centre to the gateway, reaches the simulated broker and comes back filled
// into the strategy's records; StopTradeInvestor ends the process with 0.
// The sandbox speaks the terminal's schemas, so the gateway runs as a child.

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

namespace {

namespace fs = std::filesystem;

std::string BinaryDir() {
  const char* dir = std::getenv("QUORVEL_BINARY_DIR");
  return dir ? dir : ".";
}

// Takes its argument by value because it trims it in place: a ws scheme, then h:9000, then a slash
// comes out as h:9000. The callers need the bare form for gRPC targets and put their own scheme in
// front where the config wants one.
std::string HostPort(std::string address) {
  for (const char* scheme : {"ws://", "http://"}) {
    // rfind with position 0 can only match at the start, so this is a prefix test.
    if (address.rfind(scheme, 0) == 0) address.erase(0, std::strlen(scheme));
  }
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

// Polls every 20 ms on the steady clock, which changes to the wall clock don't disturb. The
// condition runs at least once, even with a limit of zero.
template <typename Fn>
bool WaitUntil(Fn done, std::chrono::seconds limit = std::chrono::seconds(15)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look after the deadline, so a condition that came true during the final sleep still
  // counts.
  return done();
}

// A file that does not exist yet reads as an empty string, so a poll may begin before the child
// has created its log.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Holds one sandbox, one investor with a strategy bound to it, a scratch folder and the gateway's
// process id. The sandbox lives in the test process while the gateway is a forked child, so the
// test sees the gateway only through sandbox state, its log and its exit status.
class SpEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox::LiveServicesOptions options;
    options.quote_feed.push_interval_ms = 0;
    options.trading.match_interval_ms = 0;
    // The services are added before Start, and their addresses are read only after it, when the
    // ports are known.
    live_ = sandbox::AddLiveServices(world_, options);
    auto started = world_.Start();
    ASSERT_TRUE(started.ok()) << started.message();
    sandbox::InvestorRecord investor;
    investor.user_id = 1001;
    investor.broker_id = "";
    investor.trade_account = "SPDEMO01";
    investor.trade_password = "broker-secret";
    investor.app_id = "SPAPP";
    investor.auth_code = "SP-E2E-KEY";
    investor.gateway = "sp";
    // Keep the returned record, not the local one: its investor_id goes into the strategy, the
    // config and the --id argument.
    investor_ = world_.state().CreateInvestor(investor);
    sandbox::StrategyRecord strategy;
    strategy.user_id = 1001;
    strategy.name = "sp live";
    strategy.run_type = 3;
    strategy.init_cash = 1000000;
    strategy.investor_id = investor_.investor_id;
    strategy_ = world_.state().CreateStrategy(strategy);

    // The process id in the name keeps test programs running at the same time out of each other's
    // folder.
    dir_ = fs::temp_directory_path() / ("sp-e2e-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "config");
    // The stream is closed, and so flushed, when SetUp returns, which is before the test body
    // starts the gateway that reads the file.
    std::ofstream yml(dir_ / "config" / "hk-futures-gateway.yml");
    yml << "name: hk-futures-gateway-" << investor_.investor_id << "\n"
        << "strategy_router: {enabled: true, server: 'ws://" << HostPort(world_.Address("strategy_router"))
        << "', investor_id: " << investor_.investor_id << ", apikey: SP-E2E-KEY}\n"
        << "strategy_center: {address: '" << HostPort(world_.Address("strategy_center")) << "'}\n"
        << "message_center: {address: '" << HostPort(world_.Address("message_center")) << "'}\n"
        << "datafeed: {address: '" << HostPort(world_.Address("quote_feed")) << "', symbols: [THSIH5]}\n";
  }

  // Runs after a failed assertion too. The child goes first, so it is not left running against a
  // stopped sandbox, and the folder with its log goes last.
  void TearDown() override {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    world_.Stop();
    if (!std::getenv("SP_E2E_KEEP")) fs::remove_all(dir_);  // SP_E2E_KEEP=1 keeps the gateway log
  }

  // The README's command, run in the folder that holds config/.
  void StartGateway() {
    // These strings are built before the fork to keep their allocations out of the child, where a
    // lock held by another thread at the moment of the fork would stay locked.
    const std::string program = BinaryDir() + "/bin/sp-dorvan";
    const std::string id = std::to_string(investor_.investor_id);
    const std::string log = (dir_ / "sp-dorvan.log").string();
    child_ = ::fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      // The child leaves through _exit so that it does not flush the parent's copied buffers or
      // run its exit handlers. Status 120 means the folder could not be entered, 121 that the
      // program could not be executed.
      if (::chdir(dir_.c_str()) != 0) ::_exit(120);
      // Both output streams share this one descriptor and its offset, so their lines follow each
      // other in the log instead of overwriting.
      const int fd = ::open(log.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::setenv("SPSIM_PRICE_INTERVAL_MS", "0", 1);
      ::execl(program.c_str(), "sp-dorvan", "--id", id.c_str(), static_cast<char*>(nullptr));
      ::_exit(121);
    }
  }

  // Exit status of the child, or -1 when it has not ended in time.
  int WaitExit(std::chrono::seconds limit) {
    int status = 0;
    const bool ended = WaitUntil(
        [&] {
          // With WNOHANG the call gives 0 while the child runs and its pid once it has ended. That
          // answer comes only once, because it also reaps the child, and WaitUntil stops on it.
          const pid_t r = ::waitpid(child_, &status, WNOHANG);
          return r == child_;
        },
        limit);
    if (!ended) return -1;
    // The pid is free for reuse once reaped, so TearDown must not signal it any more.
    child_ = -1;
    // A death by signal is reported the way a shell does it: SIGKILL, 9, gives 137, which cannot
    // be mistaken for a clean 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  sandbox::Sandbox world_{sandbox::SandboxOptions::ForTests()};
  sandbox::LiveServices live_;
  sandbox::InvestorRecord investor_;
  sandbox::StrategyRecord strategy_;
  fs::path dir_;
  pid_t child_ = -1;
};

TEST_F(SpEndToEndTest, LiveOrderFillsThroughTheGatewayAndStopEndsIt) {
  StartGateway();
  const auto log_path = dir_ / "sp-dorvan.log";
  // An order sent before the gateway is connected would have nobody to carry it. Failures print
  // the child's log, since the cause lies in another process.
  ASSERT_TRUE(WaitUntil([&] { return live_.engine->GatewayConnected(investor_.investor_id); })) << ReadFile(log_path);
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(log_path).find("启动成功。") != std::string::npos; })) << ReadFile(log_path);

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
  // Two checks: ok() covers the call itself, code() the trading centre's answer to the order.
  ASSERT_TRUE(trading->CreateOrder(&order_context, order, &created).ok());
  ASSERT_EQ(created.code(), 0) << created.message();

  auto filled = [&] {
    const auto records = world_.state().Records(strategy_.strategy_id);
    for (const auto& o : records.orders) {
      if (o.trade_volume() == 1) return true;
    }
    return false;
  };
  ASSERT_TRUE(WaitUntil(filled)) << ReadFile(log_path);
  const std::string log = ReadFile(log_path);
  // The strategy's symbol loses its leading T on the way to the broker, so both forms must show up
  // in the log.
  EXPECT_NE(log.find("策略合约转码: THSIH5 -> HSIH5"), std::string::npos);
  EXPECT_NE(log.find("合约[HSIH5]"), std::string::npos);
  // Nothing can be polled for when the point is that nothing happens, hence a fixed pause. A
  // second booking would show as another order or a volume above 1.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the repeated push must not book again
  const auto records = world_.state().Records(strategy_.strategy_id);
  ASSERT_EQ(records.orders.size(), 1u);
  EXPECT_EQ(records.orders[0].trade_volume(), 1);

  // The owner stops the investor's trading: the gateway ends with 0.
  auto centre_channel = grpc::CreateChannel(HostPort(world_.Address("strategy_center")), grpc::InsecureChannelCredentials());
  auto centre = strategy_center::StrategyCenterService::NewStub(centre_channel);
  grpc::ClientContext login_context;
  strategy_center::UserLoginReq login;
  login.set_login_id("13800138000");
  login.set_password(sandbox::PasswordDigest("13800138000", "quorvel123"));
  strategy_center::UserLoginRsp logged_in;
  ASSERT_TRUE(centre->UserLogin(&login_context, login, &logged_in).ok());
  ASSERT_EQ(logged_in.code(), 0);
  grpc::ClientContext stop_context;
  strategy_center::StopTradeInvestorReq stop;
  stop.set_user_id(1001);
  stop.set_investor_id(investor_.investor_id);
  strategy_center::StopTradeInvestorRsp stopped;
  ASSERT_TRUE(centre->StopTradeInvestor(&stop_context, stop, &stopped).ok());
  ASSERT_EQ(stopped.code(), 0) << stopped.message();
  // Expects 0 exactly: -1 would mean still running after 20 seconds, 128 or more a death by
  // signal.
  EXPECT_EQ(WaitExit(std::chrono::seconds(20)), 0) << ReadFile(log_path);
  // Read again after the exit, so the lines written during shutdown are searched for the trade
  // password and the key as well.
  const std::string final_log = ReadFile(log_path);
  EXPECT_EQ(final_log.find("broker-secret"), std::string::npos);
  EXPECT_EQ(final_log.find("SP-E2E-KEY"), std::string::npos);
}

}  // namespace
