// The mt5-varnel program with its window (on a private Xvfb display) against
// the sandbox's live services and the fake broker: started and stopped by the
// terminal's launcher, and started by the README command and stopped by the
// sandbox. Its window log reaches standard output for these tests.

#include <fcntl.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "live_world.h"
#include "quorvel/launcher/gateway_config_writers.h"
#include "quorvel/launcher/local_gateway_launcher.h"
#include "sandbox/core/password_digest.h"
#include "sandbox/testing/session_channel.h"
#include "strategy.grpc.pb.h"
#include "strategy_center.grpc.pb.h"
#include "zov/os/process.h"
#include "zov/testing/xvfb.h"

namespace sandbox::testing {
namespace {

using namespace std::chrono_literals;
namespace launcher = quorvel::launcher;

// A file that can't be opened yields an empty string rather than an error, so callers can poll for
// a log that does not exist yet.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Polls every 50 ms and asks once more after the limit, so a condition that became true during the
// last sleep still counts. A slow `done` can stretch the wait beyond `limit`, because the clock is
// read between calls.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

// Bridge processes reading this configuration file.
int BridgesOf(const std::string& config) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    // Entries of /proc that are not processes have no cmdline, and a process may vanish during the
    // walk; both read as empty and match nothing. The arguments are separated by NUL bytes, which
    // std::string keeps, so the searches below see past the first argument.
    std::ifstream cmd(entry.path() / "cmdline");
    std::string args((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
    // `config` is matched as a substring. The tests pass their temporary directory, which counts a
    // bridge started with any file below it.
    if (args.find("mt5_bridge.py") != std::string::npos && args.find(config) != std::string::npos) ++count;
  }
  return count;
}

// Children started inside `start` write their standard output to `path`.
template <class Fn>
auto WithStdoutTo(const std::string& path, Fn&& start) {
  // Text still buffered belongs to the old standard output. Without this flush it would land in
  // `path` after the switch.
  std::fflush(stdout);
  // Keeps the old standard output open under another descriptor so that it can be put back
  // afterwards.
  const int saved = ::dup(STDOUT_FILENO);
  // Append mode makes every write go to the end of the file, whichever process holding the
  // descriptor makes it.
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ::dup2(file, STDOUT_FILENO);
  ::close(file);
  // A child inherits descriptor 1 as it stands at this moment and keeps the file after the parent
  // has switched back. The switch covers the whole test process, so `start` should do no more than
  // launch.
  auto result = start();
  // Anything the parent printed during `start` is pushed into the file before descriptor 1 points
  // elsewhere again.
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  return result;
}

// Each test gets its own display, sandbox, investor, strategy and temporary directory. SetUp
// prepares the environment a gateway inherits, so a test has to launch its gateway from this
// process after SetUp. The log helpers read the one file that WithStdoutTo fills.
class Mt5WindowProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp at once and the test body does not run, but TearDown still does.
    // It then finds `program_` and `dir_` empty.
    if (!xvfb_.Start()) GTEST_SKIP() << "no Xvfb";
    // The launcher finds and stops gateways system-wide by investor id, and every
    // fresh sandbox numbers investors alike: ids set aside per test process keep
    // parallel tests from finding or stopping each other's mt5-varnel.
    for (int spare = 1 + ::getpid() % 1000; spare > 0; --spare) world_.AddInvestor(1, "spare");
    // The key, account and gateway kind given here must agree with Investor() and with the
    // configuration the second test writes.
    investor_ = world_.AddInvestor(1001, "mt5-key", "9001", "mt5");
    strategy_ = world_.AddStrategy(1001, 1000000, investor_.investor_id);
    char pattern[] = "/tmp/quorvel-mt5-window-XXXXXX";
    // mkdtemp replaces the X characters in place, which is why the pattern is a writable array and
    // not a literal.
    dir_ = mkdtemp(pattern);
    std::filesystem::create_directories(dir_ + "/broker");
    // The temporary stream is closed at the end of the statement, so the scenario is on disk
    // before any gateway starts. The file is named after the trade account, and its price equals
    // the one the order test sends.
    std::ofstream(dir_ + "/broker/9001.json") << R"({"scenario":{"prices":{"EURUSD":1.0855}}})";
    // QUORVEL_BINARY_DIR has to be set by whoever runs the test; a std::string can't be built from
    // a null pointer.
    bin_ = std::string(std::getenv("QUORVEL_BINARY_DIR")) + "/bin";
    // What the launched gateway inherits.
    setenv("PYTHONPATH", (bin_ + "/sandbox-python").c_str(), 1);
    setenv("QUORVEL_MT5_FAKE_DIR", (dir_ + "/broker").c_str(), 1);
    setenv("QUORVEL_GATEWAY_LOG_STDOUT", "1", 1);
    log_ = dir_ + "/window.log";
  }

  void TearDown() override {
    // Engaged when the second test left early, between its spawn and its own reset. A gateway
    // started through the launcher is not held here.
    if (program_) program_->Stop(5000);
    // The error code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string Local(const char* service) const {
    return "127.0.0.1:" + std::to_string(world_.world->Port(service));
  }

  // Start and stop are both given this same description, so the launcher looks for the investor id
  // it launched.
  launcher::GatewayInvestor Investor() const {
    launcher::GatewayInvestor investor;
    investor.investor_id = investor_.investor_id;
    investor.user_id = 1001;
    investor.gateway = "mt5";
    investor.remote_local = "local";
    investor.trade_account = "9001";
    investor.auth_code = "mt5-key";
    investor.broker_id = "mt5";
    return investor;
  }

  std::shared_ptr<launcher::GatewayConfigWriters> Writers() const {
    launcher::GatewayEndpoints endpoints;
    endpoints.strategy_center = Local("strategy_center");
    endpoints.message_ws = "ws://" + Local("message_center") + "/";
    endpoints.strategy_router = "ws://" + Local("strategy_router");
    // The callback captures `endpoints` by value because the local variable is gone by the time a
    // writer asks for it.
    return std::make_shared<launcher::GatewayConfigWriters>(launcher::GatewayConfigSettings{},
                                                            [endpoints] { return endpoints; });
  }

  bool WaitForGateway() {
    // Asks the sandbox's engine instead of the gateway's log, so it proves that the connection was
    // accepted at the other end.
    return WaitFor([&] { return world_.live.engine->GatewayConnected(investor_.investor_id); });
  }
  // Reads the whole log again on each call, so it can be polled with WaitFor while the gateway is
  // still writing.
  bool LogHas(const std::string& text) { return ReadAll(log_).find(text) != std::string::npos; }

  bool Exited(int pid_to_find) {
    // The evidence is a log record held by the sandbox, not the process table: for pid 4321 some
    // record must contain "pid=4321".
    const auto logs = world_.world->state().InvestorLogs(investor_.investor_id);
    for (const auto& line : logs) {
      if (line.ShortDebugString().find("pid=" + std::to_string(pid_to_find)) != std::string::npos)
        return true;
    }
    return false;
  }

  // Members are destroyed in reverse order: the program handle goes first, then the sandbox, and
  // the display last. Keep this order so that the display outlives its users.
  zov::testing::XvfbDisplay xvfb_;
  LiveWorld world_;
  InvestorRecord investor_;
  StrategyRecord strategy_;
  std::string dir_, bin_, log_;
  std::optional<zov::os::Process> program_;
};

TEST_F(Mt5WindowProgramTest, LauncherStartsItRouterOrdersFillAndSigtermEndsIt) {
  launcher::LauncherOptions options;
  options.install_dir = dir_;
  options.gateway_dir = bin_;
  launcher::LocalGatewayLauncher gateways(options, Writers());
  // Standard output is redirected just for the launch; gtest's own output goes to its usual place
  // again afterwards.
  const auto started = WithStdoutTo(log_, [&] { return gateways.StartLocalGateway(Investor()); });
  ASSERT_TRUE(started.ok) << started.message;
  const auto pids = gateways.FindGatewayProcesses("mt5-varnel", investor_.investor_id);
  // Later steps rely on pids[0] being the gateway, hence the exact count.
  ASSERT_EQ(pids.size(), 1u);
  ASSERT_TRUE(WaitForGateway()) << ReadAll(log_);
  EXPECT_TRUE(LogHas("[mt5] 已启用托管退出监视（等待 selvane 停止指令）"));
  EXPECT_TRUE(LogHas("[mt5] 通道已启动"));

  // A strategy order through the trading centre, filled by the fake broker.
  WsTestClient watcher;
  ASSERT_TRUE(watcher.Connect(world_.world->Address("message_center")));
  // Login and subscription come before the order is placed, otherwise its fill could be pushed
  // before anyone listens.
  ASSERT_EQ(LoginPush(watcher, "demo", "quorvel123").code(), 0);
  ASSERT_EQ(
      SubscribePush(watcher, "stgyorder." + std::to_string(strategy_.strategy_id)).success_channels_size(),
      1);
  auto trading = strategy::StrategyService::NewStub(sandbox::testing::SessionChannel(
      world_.world->Address("trading_center"), world_.world->state().OpenSession(1001)));
  strategy::CreateOrderReq req;
  req.set_strategy_id(strategy_.strategy_id);
  req.set_order_id(2);
  req.set_symbol("EURUSD");
  req.set_openclose(79);
  req.set_buysell(66);
  req.set_order_type("MKT");
  req.set_price(1.0855);
  // The 10 ordered here is what the gateway's log shows further down as vol=0.10.
  req.set_volume(10);
  strategy::CreateOrderRsp rsp;
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + 5s);
  ASSERT_TRUE(trading->CreateOrder(&context, req, &rsp).ok());
  ASSERT_EQ(rsp.code(), 0) << rsp.message();
  bool filled = false;
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!filled && std::chrono::steady_clock::now() < until) {
    auto bytes = watcher.Next(1s);
    message_push::PushMessage frame;
    // A timeout without a frame, an unreadable frame and a push of another kind are all passed
    // over; the outer deadline ends the wait.
    if (!bytes || !frame.ParseFromString(*bytes) || !frame.has_strategy_order_push()) continue;
    // Both the order id and status 3 must match, so earlier states of this order and pushes for
    // other orders don't end the loop.
    filled =
        frame.strategy_order_push().order_id() == rsp.order_id() && frame.strategy_order_push().status() == 3;
  }
  ASSERT_TRUE(filled) << "the router order never came back filled";
  // The push and the log line travel separately, so the line may appear a little after the fill
  // was seen.
  EXPECT_TRUE(WaitFor([&] { return LogHas("Filled buy EURUSD vol=0.10"); })) << ReadAll(log_);
  EXPECT_TRUE(LogHas("[委托] ext="));

  // The launcher's stop: SIGTERM, then the same orderly close.
  const auto before = std::chrono::steady_clock::now();
  const auto stopped = gateways.StopLocalGateway(Investor());
  EXPECT_TRUE(stopped.ok) << stopped.message;
  // The time covers the whole stop call. Finding the process gone is not enough, since a killed
  // gateway would be gone as well.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2500ms) << "ended before the launcher's kill";
  EXPECT_TRUE(gateways.FindGatewayProcesses("mt5-varnel", investor_.investor_id).empty());
  // The report reaches the sandbox independently of the launcher's return, so it is awaited and
  // not read once.
  EXPECT_TRUE(WaitFor([&] { return Exited(pids[0]); }, 3s)) << "no exit report";
  EXPECT_TRUE(WaitFor([&] { return BridgesOf(dir_) == 0; }, 3s));
}

TEST_F(Mt5WindowProgramTest, ReadmeCommandEndsOnceWhenTheSandboxStopsTheInvestor) {
  // The README's demo file, pointed at this sandbox's ports and investor.
  YAML::Node config =
      YAML::LoadFile(std::string(std::getenv("QUORVEL_SOURCE_DIR")) + "/sandbox/data/mt5-gateway-demo.yml");
  // Only the keys assigned here change; the remaining settings come from the demo file as it is.
  config["mt5"]["login"] = 9001;
  config["strategy_router"]["server"] = "ws://" + Local("strategy_router");
  config["strategy_router"]["investor_id"] = investor_.investor_id;
  config["strategy_router"]["apikey"] = "mt5-key";
  config["message_center"]["server"] = "ws://" + Local("message_center") + "/";
  config["strategy_center"]["server"] = Local("strategy_center");
  const std::string file = dir_ + "/mt5-gateway.yml";
  // The stream is a temporary, so the file is written out and closed before the program is
  // spawned.
  std::ofstream(file) << YAML::Dump(config);

  zov::os::SpawnOptions spawn;
  // The id on the command line is the same one that was written into the file.
  spawn.argv = {bin_ + "/mt5-varnel", "--config", file, "--id", std::to_string(investor_.investor_id)};
  auto started = WithStdoutTo(log_, [&] { return zov::os::Process::Spawn(spawn); });
  ASSERT_TRUE(started.ok()) << started.message();
  // Handed to the fixture at once, so that TearDown ends the process if an assertion below returns
  // early.
  program_.emplace(std::move(*started));
  ASSERT_TRUE(WaitForGateway()) << ReadAll(log_);
  ASSERT_TRUE(WaitFor([&] { return LogHas("[策略中心] 已连接"); }));
  // Exactly one open stream at the strategy centre is required before the stop is sent; a stop
  // sent earlier could miss one of its two routes.
  ASSERT_TRUE(WaitFor(
      [&] { return world_.world->strategy_center().OpenInvestorStreams(investor_.investor_id) == 1; }));

  // The owner stops the investor: both stop routes fire.
  grpc::ChannelArguments args;
  // gRPC may share a connection between channels with equal targets and arguments. The extra
  // argument sets this channel apart.
  args.SetInt("quorvel.own_connection", 1);
  auto centre = strategy_center::StrategyCenterService::NewStub(
      grpc::CreateCustomChannel(Local("strategy_center"), grpc::InsecureChannelCredentials(), args));
  grpc::ClientContext login_context;
  strategy_center::UserLoginReq login;
  login.set_login_id("13800138000");
  // The digest is computed from the login id together with the password, so both calls must use
  // the same id.
  login.set_password(PasswordDigest("13800138000", "quorvel123"));
  strategy_center::UserLoginRsp logged_in;
  ASSERT_TRUE(centre->UserLogin(&login_context, login, &logged_in).ok());
  ASSERT_EQ(logged_in.code(), 0);
  grpc::ClientContext stop_context;
  // The session travels as call metadata. A ClientContext serves a single call, hence a second one
  // for the stop.
  stop_context.AddMetadata("x-session-token", logged_in.session_token());
  strategy_center::StopTradeInvestorReq stop;
  stop.set_user_id(1001);
  stop.set_investor_id(investor_.investor_id);
  strategy_center::StopTradeInvestorRsp stopped;
  ASSERT_TRUE(centre->StopTradeInvestor(&stop_context, stop, &stopped).ok());
  ASSERT_EQ(stopped.code(), 0);

  // Read now because program_ is reset before the exit report is looked up.
  const pid_t pid = program_->pid();
  const auto ended = program_->WaitFor(10000);
  ASSERT_TRUE(ended.has_value()) << "the gateway did not end on the stop";
  EXPECT_TRUE(ended->ok()) << "exit code " << ended->exit_code << " signal " << ended->signal;
  program_.reset();
  // Read after the process has ended, so the count below can't change any more.
  const std::string log = ReadAll(log_);
  // The stop arrives by two routes, so the count must be exactly 1: a second line would mean the
  // gateway acted on both.
  EXPECT_EQ(CountOf(log, "[mt5] 收到远程停止指令，正在退出进程..."), 1) << log;
  EXPECT_TRUE(Exited(pid)) << "one exit report at the strategy centre";
  EXPECT_EQ(BridgesOf(dir_), 0) << "no Python process left";
}

}  // namespace
}  // namespace sandbox::testing
