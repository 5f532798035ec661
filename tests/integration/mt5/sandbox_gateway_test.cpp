// The MT5 gateway's channel (mt5-channel-run, its own process) with the real
// bridge over the fake broker, against the sandbox's trading centre: a strategy
// bound to an MT5 investor orders through the trading centre and reads its
// order pushes at the message centre, as the terminal does; a login the
// broker refuses leaves the investor stopped at the centre, saying why.

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "live_world.h"
#include "sandbox/testing/session_channel.h"
#include "strategy.grpc.pb.h"
#include "zov/os/process.h"

namespace sandbox::testing {
namespace {

using namespace std::chrono_literals;

// Starts mt5-channel-run as a child process on a generated config and a JSON file that holds the
// fake broker's state, then trades from the client's side. SetUp already starts the gateway, so
// most tests open by waiting for its login. Order and Cancel go in over gRPC and the outcome is
// read from the strategy's pushes, so a watcher is subscribed before the first order. For a
// restart, KillGateway, PinBrokerPrice and StartGateway run in that order over the same directory,
// and the broker's file carries the resting orders across.
class Mt5GatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The account 9001 recurs as the login in the config and as the name of the broker's state
    // file; change them together.
    investor_ = world_.AddInvestor(1001, "mt5-key", "9001", "mt5");
    strategy_ = world_.AddStrategy(1001, 1000000, investor_.investor_id);
    stub_ = strategy::StrategyService::NewStub(sandbox::testing::SessionChannel(
        world_.world->Address("trading_center"), world_.world->state().OpenSession(1001)));

    char pattern[] = "/tmp/quorvel-mt5-e2e-XXXXXX";
    dir_ = mkdtemp(pattern);
    // The directory has to exist first, since an ofstream does not create one and fails without
    // throwing.
    std::filesystem::create_directories(dir_ + "/broker");
    // PinBrokerPrice searches for the text 1.0855, so a price spelled differently here breaks it.
    std::ofstream(dir_ + "/broker/9001.json") << R"({"scenario":{"prices":{"EURUSD":1.0855}}})";
    // There is no strategy_center section here; the refused-login test writes its own file, which
    // has one.
    std::ofstream(dir_ + "/mt5-gateway.yml")
        << "strategy_router: {enabled: true, server: '" << world_.world->Address("strategy_router")
        << "', apikey: mt5-key}\nmt5: {login: 9001, poll_interval: 1}\n"
        << "message_center: {enabled: true, user_id: '1001', server: '"
        << world_.world->Address("message_center") << "'}\n";

    StartGateway();
  }

  // Uses the config and broker state that lie in dir_ at the time, so a test changes the files
  // first and then calls this again. The earlier gateway should have ended by then, as emplace
  // replaces the Process held.
  void StartGateway() {
    const std::string bin = std::string(std::getenv("QUORVEL_BINARY_DIR")) + "/bin";
    zov::os::SpawnOptions options;
    options.argv = {bin + "/mt5-channel-run", "--config", dir_ + "/mt5-gateway.yml", "--id",
                    std::to_string(investor_.investor_id)};
    options.env_set = {{"PYTHONPATH", bin + "/sandbox-python"}, {"QUORVEL_MT5_FAKE_DIR", dir_ + "/broker"}};
    auto spawned = zov::os::Process::Spawn(options);
    // A failed assertion leaves this function but not its caller, and gateway_ is then not set.
    ASSERT_TRUE(spawned.ok()) << spawned.message();
    gateway_.emplace(std::move(*spawned));
  }

  // The processes whose parent is `parent` and that have not ended (zombies aside).
  static std::vector<pid_t> LiveChildren(pid_t parent) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      // Processes are the entries made of digits alone; /proc also holds names such as meminfo and
      // self.
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      std::getline(stat, line);
      // The command name stands in parentheses and may itself contain spaces or a ')', so the
      // fields are read from the last one. In "412 (a) b) S 77" the state S is two characters
      // after it and 77 is the parent.
      const auto close = line.rfind(')');
      // A process may end between the listing and the read; its line is then empty and the entry
      // is skipped.
      if (close == std::string::npos || close + 2 >= line.size()) continue;
      std::istringstream rest(line.substr(close + 2));
      char state = 0;
      pid_t ppid = 0;
      rest >> state >> ppid;
      if (ppid == parent && state != 'Z') found.push_back(std::stoi(name));
    }
    return found;
  }
  static bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(')');
    // A bridge that has lost its gateway can remain a zombie until its new parent reaps it, so Z
    // counts as ended, like a missing stat file.
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
  }

  // SIGKILL, as a crash: nothing runs in the gateway after it. Its bridge goes with it.
  void KillGateway() {
    // Listed before the kill, because orphans are given another parent and could no longer be
    // found by the gateway's pid.
    const auto bridges = LiveChildren(gateway_->pid());
    EXPECT_EQ(bridges.size(), 1u) << "the gateway's bridge child";
    (void)gateway_->Signal(SIGKILL);
    // One 300 ms limit, counted from the kill and shared by the bridges found.
    const auto killed = std::chrono::steady_clock::now();
    for (pid_t bridge : bridges) {
      while (Alive(bridge) && std::chrono::steady_clock::now() - killed < 300ms)
        std::this_thread::sleep_for(5ms);
      EXPECT_FALSE(Alive(bridge)) << "the bridge outlived its killed gateway by 300 ms";
    }
    (void)gateway_->WaitFor(5000);
    gateway_.reset();
    // Gives the centre up to 5 s to notice the lost connection. Otherwise WaitForGateway after a
    // restart could be satisfied by the old one.
    for (int tries = 0; tries < 100 && world_.live.engine->GatewayConnected(investor_.investor_id); ++tries)
      std::this_thread::sleep_for(50ms);
  }

  // Returns the file as it is at this moment. One that cannot be opened gives an empty string,
  // which BrokerHolds counts as no orders and tries again.
  std::string BrokerState() {
    std::ifstream in(dir_ + "/broker/9001.json");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Waits until the fake broker holds `count` resting orders.
  bool BrokerHolds(int count) {
    for (int tries = 0; tries < 200; ++tries) {
      const std::string text = BrokerState();
      int held = 0;
      // Counts the quoted word in the raw text without parsing the JSON, so it relies on "limit"
      // appearing once for each resting order.
      for (auto at = text.find("\"limit\""); at != std::string::npos; at = text.find("\"limit\"", at + 1))
        ++held;
      // More than `count` also passes. 200 tries at 50 ms give about 10 s.
      if (held >= count) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // The fake broker's state file, with the scenario's pinned price replaced.
  void PinBrokerPrice(double price) {
    const std::string path = dir_ + "/broker/9001.json";
    // The whole file is read, changed and written back, so a write by a running bridge in between
    // would be lost. Call this while the gateway is down.
    std::string text = BrokerState();
    const auto at = text.find("1.0855");
    ASSERT_NE(at, std::string::npos) << text;
    std::ostringstream value;
    value << price;
    // Six is the length of "1.0855", and the first occurrence is the one replaced. A price of 1.07
    // goes in as the text 1.07; the stream prints at most six significant digits by default.
    text.replace(at, 6, value.str());
    std::ofstream(path) << text;
  }

  void TearDown() override {
    // A test that has ended the gateway itself resets gateway_, so that no second stop is tried on
    // a process already gone.
    if (gateway_) {
      const auto status = gateway_->Stop(5000);
      EXPECT_TRUE(status.ok()) << "the runner ends cleanly on SIGTERM";
    }
    // With an error_code the removal does not throw, so leftovers cannot fail a test.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  bool WaitForGateway() {
    // 300 tries at 50 ms allow the gateway about 15 s to log in.
    for (int tries = 0; tries < 300; ++tries) {
      if (world_.live.engine->GatewayConnected(investor_.investor_id)) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // Checks that the call itself went through and leaves the reply's code to the caller. Volumes
  // are hundredths of a lot, so the default of 10 is 0.10 lot.
  strategy::CreateOrderRsp Order(int order_id, const std::string& type, double price, int volume = 10,
                                 const std::string& symbol = "EURUSD") {
    strategy::CreateOrderReq req;
    req.set_strategy_id(strategy_.strategy_id);
    req.set_order_id(order_id);
    req.set_symbol(symbol);
    req.set_openclose(79);
    req.set_buysell(66);
    req.set_order_type(type);
    req.set_price(price);
    req.set_volume(volume);
    strategy::CreateOrderRsp rsp;
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + 5s);
    EXPECT_TRUE(stub_->CreateOrder(&context, req, &rsp).ok());
    return rsp;
  }

  // The reply answers the request alone; the tests take the order as cancelled when its push with
  // status 5 arrives.
  strategy::CancelOrderRsp Cancel(int order_id) {
    strategy::CancelOrderReq req;
    req.set_strategy_id(strategy_.strategy_id);
    req.set_order_id(order_id);
    strategy::CancelOrderRsp rsp;
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + 5s);
    EXPECT_TRUE(stub_->CancelOrder(&context, req, &rsp).ok());
    return rsp;
  }

  // Logs `watcher` in to the message centre and subscribes it to the strategy's order pushes.
  bool WatchOrders(WsTestClient& watcher) {
    // The steps depend on one another, and && stops at the first that fails: connect, log in, then
    // subscribe.
    return watcher.Connect(world_.world->Address("message_center")) &&
           LoginPush(watcher, "demo", "quorvel123").code() == 0 &&
           SubscribePush(watcher, "stgyorder." + std::to_string(strategy_.strategy_id))
                   .success_channels_size() == 1;
  }

  // Reads "stgyorder.{}" until the order reaches `status`; its last push.
  std::optional<message_push::PushMessage> AwaitStatus(WsTestClient& watcher, int order_id, int status) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
      // The short wait lets the loop look at its 20 s limit again when no push arrives.
      auto bytes = watcher.Next(1s);
      if (!bytes) continue;
      message_push::PushMessage frame;
      if (!frame.ParseFromString(*bytes) || !frame.has_strategy_order_push()) continue;
      const auto& push = frame.strategy_order_push();
      // Frames that do not match are consumed and dropped, so statuses must be awaited in the
      // order they are expected; one already read past cannot be awaited later.
      if (push.order_id() == order_id && push.status() == status) return frame;
    }
    return std::nullopt;
  }

  LiveWorld world_;
  InvestorRecord investor_;
  StrategyRecord strategy_;
  std::unique_ptr<strategy::StrategyService::Stub> stub_;
  std::string dir_;
  // Empty while no process is held. Declared last, so it is destroyed before the world it connects
  // to.
  std::optional<zov::os::Process> gateway_;
};

TEST_F(Mt5GatewayTest, MarketOrderFillsAtTheBrokerAndLimitOrderCancels) {
  ASSERT_TRUE(WaitForGateway()) << "mt5-channel-run never logged in on the order channel";
  WsTestClient watcher;
  ASSERT_TRUE(WatchOrders(watcher));

  auto market = Order(2, "MKT", 1.0855);
  ASSERT_EQ(market.code(), 0) << market.message();
  auto filled = AwaitStatus(watcher, market.order_id(), 3);
  ASSERT_TRUE(filled.has_value()) << "the market order never came back filled";
  EXPECT_DOUBLE_EQ(filled->strategy_order_push().trade_price(), 1.0855);

  // With the market pinned at 1.0855 a limit of 1.0 is not reached, so the order stays open for
  // the cancel.
  auto limit = Order(3, "LMT", 1.0);
  ASSERT_EQ(limit.code(), 0) << limit.message();
  ASSERT_TRUE(AwaitStatus(watcher, limit.order_id(), 1).has_value());
  // The push with status 1 does not prove that the order is at the broker, so its file is checked
  // too; the cancel then meets an order that really rests there.
  ASSERT_TRUE(BrokerHolds(1)) << "the bridge never rested it at the broker\n" << BrokerState();
  const auto cancelled = Cancel(limit.order_id());
  ASSERT_EQ(cancelled.code(), 0) << cancelled.message();
  EXPECT_TRUE(AwaitStatus(watcher, limit.order_id(), 5).has_value()) << "the resting order never cancelled";
}

TEST_F(Mt5GatewayTest, AnOrderTheBrokerCannotTakeIsRefusedWithTheBrokersReason) {
  ASSERT_TRUE(WaitForGateway());
  WsTestClient watcher;
  ASSERT_TRUE(WatchOrders(watcher));
  struct Row {
    const char* what;
    std::string symbol;
    int volume;
    const char* reason;
  };
  // The first row needs 20000 / 100 × 1,000 = 200,000 of margin, twice the balance. The reason is
  // looked for as text within the push's status_msg.
  const Row rows[] = {
      // 200 lots (hundredths) at 1,000 margin a lot against a balance of 100,000.
      {"beyond the free margin", "EURUSD", 20000, "10019"},
      {"a symbol the broker does not list", "ZZ9999", 10, "10013"},
  };
  int order_id = 1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto order = Order(++order_id, "MKT", 1.0855, row.volume, row.symbol);
    // The centre accepts both orders; the refusal comes afterwards, as a push with status 6.
    ASSERT_EQ(order.code(), 0) << order.message();
    auto refused = AwaitStatus(watcher, order.order_id(), 6);
    ASSERT_TRUE(refused.has_value()) << "the order was not refused";
    EXPECT_NE(refused->strategy_order_push().status_msg().find(row.reason), std::string::npos)
        << refused->strategy_order_push().status_msg();
    EXPECT_EQ(refused->strategy_order_push().trade_volume(), 0);
  }
  EXPECT_EQ(BrokerState().find("ZZ9999"), std::string::npos) << BrokerState();
}

TEST_F(Mt5GatewayTest, AKilledGatewayFindsItsOrdersAtTheBrokerAgain) {
  ASSERT_TRUE(WaitForGateway());
  WsTestClient watcher;
  ASSERT_TRUE(WatchOrders(watcher));
  // Two resting orders: one is cancelled after the restart, the market reaches the other while the
  // gateway is down.
  auto cancelled = Order(2, "LMT", 1.0);
  auto filled = Order(3, "LMT", 1.08);
  ASSERT_EQ(cancelled.code(), 0);
  ASSERT_EQ(filled.code(), 0);
  ASSERT_TRUE(AwaitStatus(watcher, cancelled.order_id(), 1).has_value());
  ASSERT_TRUE(AwaitStatus(watcher, filled.order_id(), 1).has_value());
  // Both must be in the broker's file before the kill, since that file is where the restarted
  // gateway can find them.
  ASSERT_TRUE(BrokerHolds(2)) << "the orders never reached the broker";
  KillGateway();
  // 1.07 lies below the limit of 1.08 and above that of 1.0, so the market reaches the second
  // order and leaves the first resting.
  PinBrokerPrice(1.07);
  StartGateway();
  ASSERT_TRUE(WaitForGateway()) << "the restarted gateway never logged in";

  auto booked = AwaitStatus(watcher, filled.order_id(), 3);
  ASSERT_TRUE(booked.has_value()) << "the fill while the gateway was down was not booked";
  // Booked at the order's limit of 1.08, not at the new market price of 1.07.
  EXPECT_DOUBLE_EQ(booked->strategy_order_push().trade_price(), 1.08);
  const auto answer = Cancel(cancelled.order_id());
  ASSERT_EQ(answer.code(), 0) << answer.message();
  EXPECT_TRUE(AwaitStatus(watcher, cancelled.order_id(), 5).has_value()) << "the held order did not cancel";
  // Booked once.
  const auto records = world_.world->state().Records(strategy_.strategy_id);
  int64_t volume = 0;
  // Adds up the strategy's positions: one booking of the fill gives 10, a second would make it 20.
  for (const auto& position : records.positions) volume += position.volume();
  EXPECT_EQ(volume, 10);
}

TEST_F(Mt5GatewayTest, InvestorStoppingEndsTheGateway) {
  ASSERT_TRUE(WaitForGateway());
  message_push::PushMessage stop;
  stop.mutable_investor_status_push()->set_investor_id(investor_.investor_id);
  stop.mutable_investor_status_push()->set_status(message_push::INVESTOR_STOPPING);
  const std::string channel = "investorstatus." + std::to_string(investor_.investor_id);
  // Published until the gateway, logged in at the message centre with its router key, has heard it.
  std::optional<zov::os::ExitStatus> ended;
  // WaitFor(100) also paces the publishing, so 100 rounds give about 10 s.
  for (int tries = 0; tries < 100 && !ended; ++tries) {
    world_.world->bus().Publish(channel, stop.SerializeAsString());
    ended = gateway_->WaitFor(100);
  }
  ASSERT_TRUE(ended.has_value()) << "the gateway did not stop on INVESTOR_STOPPING";
  EXPECT_TRUE(ended->ok());
  gateway_.reset();
}

// The broker login runs in the bridge: one it refuses leaves the investor
// stopped at the centre with the bridge's words, and the centre's STOPPING
// ends the gateway.
TEST_F(Mt5GatewayTest, ARefusedBrokerLoginLeavesTheInvestorStoppedSayingWhy) {
  // The fixture's gateway, just started on the good login, goes first.
  (void)gateway_->Stop(5000);
  gateway_.reset();
  // The broker now expects a password that differs from the one in the config below, so the login
  // is bound to be refused.
  std::ofstream(dir_ + "/broker/9001.json") << R"({"scenario":{"password":"right-secret"}})";
  std::ofstream(dir_ + "/mt5-gateway.yml")
      << "strategy_router: {enabled: true, server: '" << world_.world->Address("strategy_router")
      << "', apikey: mt5-key}\nmt5: {login: 9001, password: wrong-secret, poll_interval: 1}\n"
      << "strategy_center: {enabled: true, server: '" << world_.world->Address("strategy_center") << "'}\n";
  StartGateway();
  // Looks the investor up again on each call, so the loop sees the text as soon as the centre has
  // it.
  const auto why = [&] { return world_.world->state().FindInvestor(investor_.investor_id)->status_text; };
  for (int tries = 0; tries < 300 && why().empty(); ++tries) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(why(), "登录失败, MT5 initialize failed: -6 Authorization failed");
  EXPECT_EQ(world_.world->state().FindInvestor(investor_.investor_id)->status, 0);
  // The test publishes no stop of its own here, so the process has to end without its help.
  const auto ended = gateway_->WaitFor(15000);
  ASSERT_TRUE(ended.has_value()) << "the gateway did not stop on the centre's STOPPING";
  gateway_.reset();
}

}  // namespace
}  // namespace sandbox::testing
