// The real bridge script over the sandbox's fake broker: orders from the
// router core, a bridge that dies mid-run, and one that hangs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "fake_strategy_center.h"
#include "investor.pb.h"
#include "quorvel/gateway/mt5/mt5_payloads.h"
#include "quorvel/gateway/mt5/mt5_trade_channel.h"
#include "quorvel/gateway/router_core/strategy_center.h"
#include "quorvel/gateway/strategy_center_client.h"
#include "test_files.h"
#include "tolmarx/event_bus/queued_event_bus.h"

namespace quorvel::gateway::mt5 {
namespace {

using namespace std::chrono_literals;

class BridgeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* binary = std::getenv("QUORVEL_BINARY_DIR");
    ASSERT_NE(binary, nullptr);
    options_.executable_dir = std::string(binary) + "/bin";
    options_.extra_env["PYTHONPATH"] = std::string(binary) + "/bin/sandbox-python";
    options_.extra_env["QUORVEL_MT5_FAKE_DIR"] = dir_.path() + "/broker";
    options_.timing.restart_initial = 100ms;
    subscription_ = bus_.Subscribe<mt5gw::stMt5GatewayLogLine>(
        [this](const mt5gw::stMt5GatewayLogLine& line) { logs_.push_back(line.text); });
  }
  void TearDown() override {
    if (channel_) channel_->Stop();
  }

  // The broker account 7001 with its scenario, and the gateway's file.
  std::string Setup(const nlohmann::json& scenario, int interval, int investor_id = 0) {
    dir_.Write("broker/7001.json", nlohmann::json{{"scenario", scenario}}.dump());
    return dir_.Write("mt5-gateway.yml",
                      "strategy_router: {enabled: true, server: 'ws://127.0.0.1:9', investor_id: " +
                          std::to_string(investor_id) +
                          "}\n"
                          "mt5: {login: 7001, poll_interval: " +
                          std::to_string(interval) + "}\n");
  }

  nlohmann::json Broker() { return nlohmann::json::parse(dir_.Read("broker/7001.json")); }

  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
    return testing::PumpUntil(bus_, done, limit);
  }
  bool Logged(const std::string& text) const { return testing::AnyLineHolds(logs_, text); }

  // Captures the core's pushes and logs it in on a connection of the test's own.
  void AttachRouter(router_core::CStrategyCenter& core) {
    core.SetPushSender([this](const investor::PushMessage& frame) {
      std::lock_guard lock(mu_);
      frames_.push_back(frame);
    });
    investor::UserLoginRsp ok;
    core.OnUserLoginRsp(connection_, ok);
  }
  int LastPushStatus(int32_t order_id) {
    std::lock_guard lock(mu_);
    int status = -1;
    for (const auto& f : frames_) {
      if (f.has_order_push() && f.order_push().order_id() == order_id) status = f.order_push().order_status();
    }
    return status;
  }
  investor::PushMessage LastPush(int32_t order_id) {
    std::lock_guard lock(mu_);
    investor::PushMessage last;
    for (const auto& f : frames_) {
      if (f.has_order_push() && f.order_push().order_id() == order_id) last = f;
    }
    return last;
  }
  investor::CreateOrderReq Order(int32_t order_id, const std::string& type, double price) {
    investor::CreateOrderReq req;
    req.set_strategy_id(12);
    req.set_order_id(order_id);
    req.set_symbol("EURUSD");
    req.set_buy_sell('B');
    req.set_price(price);
    req.set_qty(10);
    req.set_order_type(type);
    return req;
  }

  testing::TempDir dir_;
  Mt5ChannelOptions options_;
  tolmarx::event_bus::QueuedEventBus bus_;
  tolmarx::event_bus::Subscription subscription_;
  std::vector<std::string> logs_;
  std::unique_ptr<Mt5TradeChannel> channel_;
  std::shared_ptr<int> connection_ = std::make_shared<int>(1);
  std::mutex mu_;
  std::vector<investor::PushMessage> frames_;
};

TEST_F(BridgeFixture, RouterOrdersFillAndCancel) {
  channel_ = std::make_unique<Mt5TradeChannel>(options_);
  ASSERT_TRUE(channel_->Start(nullptr, &bus_, Setup({{"prices", {{"EURUSD", 1.085}}}}, 60), nullptr, 0));
  auto core = channel_->router_core();
  ASSERT_TRUE(core);
  // The router link is made, and the core's pushes go to it, only after the
  // login is logged: the test's own sender replaces it once it is up.
  ASSERT_TRUE(PumpUntil([&] { return Logged("trade_allowed=True") && Logged("[策略路由] 已启动"); }));
  AttachRouter(*core);

  core->CreateOrder(connection_, Order(1, "MKT", 1.085));
  core->CreateOrder(connection_, Order(2, "LMT", 1.0));  // rests below the market
  ASSERT_TRUE(PumpUntil([&] { return LastPushStatus(1) == 3 && LastPushStatus(2) == 1; }));
  EXPECT_DOUBLE_EQ(LastPush(1).order_push().trade_price(), 1.085);
  EXPECT_EQ(LastPush(1).order_push().volume_traded(), 10);

  ASSERT_TRUE(PumpUntil(
      [&] { return !core->ActiveOrders().empty() && !core->ActiveOrders()[0].qmt_order_id.empty(); }));
  investor::CancelOrderReq cancel;
  cancel.set_strategy_id(12);
  cancel.set_order_id(2);
  core->CancelOrder(connection_, cancel);
  ASSERT_TRUE(PumpUntil([&] { return LastPushStatus(2) == 5; }));
  EXPECT_EQ(Broker()["deals"].size(), 1u);
  EXPECT_TRUE(Broker()["orders"].empty());
}

TEST_F(BridgeFixture, KilledBridgeRestartsWithoutLosingOrders) {
  channel_ = std::make_unique<Mt5TradeChannel>(options_);
  // The first order is placed and the process ends before it can say so.
  ASSERT_TRUE(channel_->Start(
      nullptr, &bus_, Setup({{"prices", {{"EURUSD", 1.085}}}, {"exit_after_order", 1}, {"exit_code", 3}}, 60),
      nullptr, 0));
  auto core = channel_->router_core();
  // The router link is made, and the core's pushes go to it, only after the
  // login is logged: the test's own sender replaces it once it is up.
  ASSERT_TRUE(PumpUntil([&] { return Logged("trade_allowed=True") && Logged("[策略路由] 已启动"); }));
  AttachRouter(*core);
  core->CreateOrder(connection_, Order(1, "MKT", 1.085));
  core->CreateOrder(connection_, Order(2, "MKT", 1.085));  // still in the pipe when the bridge ends

  ASSERT_TRUE(PumpUntil([&] { return LastPushStatus(1) == 3 && LastPushStatus(2) == 6; }));
  EXPECT_TRUE(Logged("[mt5] Python 进程已退出: 退出码 3"));
  EXPECT_EQ(channel_->launches(), 2);
  EXPECT_DOUBLE_EQ(LastPush(1).order_push().trade_price(), 1.085);
  const auto deals = Broker()["deals"];
  ASSERT_EQ(deals.size(), 1u);
  EXPECT_EQ(deals[0]["comment"], channel_->start_tag() + "#1.12.1");  // external id, strategy order
  EXPECT_TRUE(core->ActiveOrders().empty());
}

// The operator moved a damaged journal aside: the next life takes back, by the strategy order
// each broker comment carries, what the broker holds under the investor's tag. The resting
// order is held (its cancel reaches it, a resend is a repeat), the filled one told as filled.
TEST_F(BridgeFixture, AJournalMovedAsideTakesBackWhatTheBrokerHolds) {
  const std::string config = Setup({{"prices", {{"EURUSD", 1.085}}}}, 60, 77);
  channel_ = std::make_unique<Mt5TradeChannel>(options_);
  ASSERT_TRUE(channel_->Start(nullptr, &bus_, config, nullptr, 0));
  ASSERT_TRUE(PumpUntil([&] { return Logged("[策略路由] 已启动"); }));
  auto core = channel_->router_core();
  AttachRouter(*core);
  core->CreateOrder(connection_, Order(1, "MKT", 1.085));
  core->CreateOrder(connection_, Order(2, "LMT", 1.0));
  ASSERT_TRUE(PumpUntil([&] { return LastPushStatus(1) == 3 && LastPushStatus(2) == 1; }));
  ASSERT_TRUE(PumpUntil(
      [&] { return !core->ActiveOrders().empty() && !core->ActiveOrders()[0].qmt_order_id.empty(); }));
  channel_->Stop();
  core.reset();
  channel_.reset();
  for (const char* tail : {"", "-wal", "-shm"}) {
    const std::string journal = dir_.path() + "/mt5-journal-77.db" + tail;
    if (std::filesystem::exists(journal)) std::filesystem::rename(journal, journal + ".damaged");
  }
  {
    std::lock_guard lock(mu_);
    frames_.clear();
  }
  logs_.clear();

  channel_ = std::make_unique<Mt5TradeChannel>(options_);
  ASSERT_TRUE(channel_->Start(nullptr, &bus_, config, nullptr, 0));
  ASSERT_TRUE(PumpUntil([&] { return Logged("[策略路由] 已启动"); }));
  core = channel_->router_core();
  AttachRouter(*core);
  EXPECT_EQ(LastPushStatus(1), 3);
  EXPECT_EQ(LastPush(1).order_push().trade_qty(), 10);
  EXPECT_EQ(LastPushStatus(2), 1);
  ASSERT_EQ(core->ActiveOrders().size(), 1u);
  EXPECT_EQ(core->ActiveOrders()[0].order_id, 2);

  core->CreateOrder(connection_, Order(2, "LMT", 1.0));  // the trading centre's resend
  investor::CancelOrderReq cancel;
  cancel.set_strategy_id(12);
  cancel.set_order_id(2);
  core->CancelOrder(connection_, cancel);
  ASSERT_TRUE(PumpUntil([&] { return LastPushStatus(2) == 5; }));
  EXPECT_TRUE(Broker()["orders"].empty());
  EXPECT_EQ(Broker()["deals"].size(), 1u);
  std::lock_guard lock(mu_);
  int repeats = 0;
  for (const auto& frame : frames_)
    repeats += frame.has_create_order_rsp() && frame.create_order_rsp().code() == 8;
  EXPECT_EQ(repeats, 1);
}

// The broker login runs in the bridge: a login it refuses reaches the
// strategy centre once, right after the investor's announcement, while the
// bridge keeps trying.
TEST_F(BridgeFixture, ARefusedBrokerLoginReachesTheStrategyCentre) {
  struct Case {
    const char* name;
    const char* mt5;
    const char* line;
  };
  const Case cases[] = {{"wrong password", "{login: 7001, password: wrong-secret, poll_interval: 1}",
                         "登录失败, MT5 initialize failed: -6 Authorization failed"},
                        {"no login", "{login: 0, poll_interval: 1}",
                         "登录失败, MT5 initialize failed: -6 Authorization failed: no login"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    quorvel::gateway::testing::FakeStrategyCenter centre;
    dir_.Write("broker/7001.json", nlohmann::json{{"scenario", {{"password", "right-secret"}}}}.dump());
    const std::string config =
        dir_.Write("mt5-refused.yml",
                   std::string("strategy_router: {enabled: false, investor_id: 5, apikey: k}\nmt5: ") +
                       c.mt5 + "\nstrategy_center: {enabled: true, server: '" + centre.Address() + "'}\n");
    channel_ = std::make_unique<Mt5TradeChannel>(options_);
    ASSERT_TRUE(channel_->Start(nullptr, &bus_, config, nullptr, 0));
    ASSERT_TRUE(centre.WaitForReceived(2, 15s));
    // The bridge tries again every second: still one line.
    EXPECT_TRUE(PumpUntil([&] {
      std::size_t failures = 0;
      for (const auto& line : logs_) failures += line.find("initialize failed") != std::string::npos;
      return failures >= 2;
    }));
    channel_->Stop();
    const auto received = centre.AllReceived();
    ASSERT_EQ(received.size(), 2u);
    ASSERT_TRUE(received[0].message.has_investor_auth());
    EXPECT_EQ(received[0].message.investor_auth().investor_id(), 5);
    const auto& log = received[1].message.investor_log();
    EXPECT_EQ(log.investor_id(), 5);
    ASSERT_EQ(log.logs_size(), 1);
    EXPECT_EQ(log.logs(0).level(), 3);
    EXPECT_EQ(log.logs(0).log(), c.line);
    logs_.clear();
  }
}

TEST_F(BridgeFixture, HungBridgeIsKilledAndRestarted) {
  options_.timing.min_silence = 1s;
  channel_ = std::make_unique<Mt5TradeChannel>(options_);
  ASSERT_TRUE(channel_->Start(nullptr, &bus_, Setup({{"hang_at_call", 12}}, 0), nullptr, 0));
  ASSERT_TRUE(PumpUntil([&] { return channel_->launches() >= 2 && Logged("长时间无输出"); }));
  const size_t before = logs_.size();
  ASSERT_TRUE(PumpUntil([&] {
    for (size_t idx = before; idx < logs_.size(); ++idx) {
      if (logs_[idx].find("trade_allowed=True") != std::string::npos) return true;
    }
    return false;
  }));
}

}  // namespace
}  // namespace quorvel::gateway::mt5

namespace quorvel::gateway::mt5 {
namespace {

// The README's command: the bridge by hand over the fake broker, a typed buy on its input.
TEST(BridgeByHand, ConnectsSnapshotsAndFillsATypedBuy) {
  const std::string bin = std::string(std::getenv("QUORVEL_BINARY_DIR")) + "/bin";
  testing::TempDir dir;
  const std::string config = dir.Write("mt5.yml", "mt5: {login: 5001, symbols: [EURUSD]}\n");
  zov::os::SpawnOptions options;
  options.argv = {"python3", bin + "/mt5_bridge.py", "--config", config, "--interval", "2"};
  options.working_dir = dir.path();
  options.env_set = {{"PYTHONPATH", bin + "/sandbox-python"},
                     {"QUORVEL_MT5_FAKE_DIR", dir.path() + "/broker"}};
  auto run = zov::os::Process::Run(options, "buy EURUSD 0.01\n", 20'000);
  ASSERT_TRUE(run.ok());
  EXPECT_TRUE(run->status.ok()) << run->out << run->err;
  EXPECT_NE(
      run->out.find(R"(@MT5:{"type":"status","state":"connected","detail":"login=5001 trade_allowed=True"})"),
      std::string::npos)
      << run->out;
  EXPECT_NE(run->out.find(R"(@MT5:{"type":"snapshot")"), std::string::npos);
  EXPECT_NE(run->out.find(R"("status":"Filled")"), std::string::npos) << run->out;
  EXPECT_NE(run->out.find(R"("quantity":0.01)"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::gateway::mt5

namespace quorvel::gateway::mt5 {
namespace {

// Every call of the fake broker read and rewrote its whole state file (three writes an order):
// as the day's deals grew the bridge fell behind the orders, which then waited in its input and
// died with a killed gateway. Reads now leave the file alone; another process's write is seen.
TEST(FakeBroker, ReadsLeaveTheStateFileAloneAndAnotherWriterIsSeen) {
  const std::string bin = std::string(std::getenv("QUORVEL_BINARY_DIR")) + "/bin";
  testing::TempDir dir;
  const std::string script = dir.Write("calls.py", R"(import json, os
import MetaTrader5 as mt5
mt5.initialize(login=7002)
path = os.path.join(os.environ["QUORVEL_MT5_FAKE_DIR"], "7002.json")
mt5.place_order("EURUSD", "buy", 0.01, "limit", 0.5, "t#1")
mt5.place_order("EURUSD", "buy", 0.01, "market", 0.0, "t#2")
before = os.stat(path)
for _ in range(20):
    mt5.orders(); mt5.account(); mt5.deals_today(); mt5.positions(); mt5.quote("EURUSD")
after = os.stat(path)
print("file", "kept" if (before.st_ino, before.st_mtime_ns) == (after.st_ino, after.st_mtime_ns) else "rewritten")
state = json.load(open(path))
state["deals"].append(dict(state["deals"][0], ticket=999))
with open(path + ".other", "w") as handle:
    json.dump(state, handle)
os.replace(path + ".other", path)
print("deals", len(mt5.deals_today()), "orders", len(mt5.orders()))
)");
  zov::os::SpawnOptions options;
  options.argv = {"python3", script};
  options.working_dir = dir.path();
  options.env_set = {{"PYTHONPATH", bin + "/sandbox-python"},
                     {"QUORVEL_MT5_FAKE_DIR", dir.path() + "/broker"}};
  auto run = zov::os::Process::Run(options, "", 20'000);
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run->status.ok()) << run->out << run->err;
  EXPECT_NE(run->out.find("file kept"), std::string::npos) << run->out;
  EXPECT_NE(run->out.find("deals 2 orders 1"), std::string::npos) << run->out;
}

// A limit through the market filled at its own limit (a buy above the market paid the limit):
// now it trades at the market, as a broker's would; one the market has not reached rests, and
// fills at its limit when the market comes to it.
TEST(FakeBroker, ALimitThroughTheMarketFillsAtTheMarketAndOneBeyondItRests) {
  const std::string bin = std::string(std::getenv("QUORVEL_BINARY_DIR")) + "/bin";
  testing::TempDir dir;
  const std::string script = dir.Write("limits.py", R"(import json, os
import MetaTrader5 as mt5
path = os.path.join(os.environ["QUORVEL_MT5_FAKE_DIR"], "7003.json")
os.makedirs(os.environ["QUORVEL_MT5_FAKE_DIR"], exist_ok=True)
json.dump({"scenario": {"prices": {"EURUSD": 1.085}}}, open(path, "w"))
mt5.initialize(login=7003)
for side, price in (("buy", 1.2), ("sell", 1.0), ("buy", 1.0), ("sell", 1.2)):
    result = mt5.place_order("EURUSD", side, 0.01, "limit", price, "t#%s%s" % (side, price))
    print(side, price, result["retcode"], result.get("price"))
print("resting", sorted(order["price"] for order in mt5.orders()))
state = json.load(open(path))
state["scenario"]["prices"]["EURUSD"] = 0.9
with open(path + ".other", "w") as handle:
    json.dump(state, handle)
os.replace(path + ".other", path)
print("after", sorted(order["price"] for order in mt5.orders()), [deal["price"] for deal in mt5.deals_today()])
)");
  zov::os::SpawnOptions options;
  options.argv = {"python3", script};
  options.working_dir = dir.path();
  options.env_set = {{"PYTHONPATH", bin + "/sandbox-python"},
                     {"QUORVEL_MT5_FAKE_DIR", dir.path() + "/broker"}};
  auto run = zov::os::Process::Run(options, "", 20'000);
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run->status.ok()) << run->out << run->err;
  EXPECT_NE(run->out.find("buy 1.2 10009 1.085"), std::string::npos) << run->out;
  EXPECT_NE(run->out.find("sell 1.0 10009 1.085"), std::string::npos) << run->out;
  EXPECT_NE(run->out.find("resting [1.0, 1.2]"), std::string::npos) << run->out;
  // At 0.9 the resting buy at 1.0 fills at 1.0; the sell at 1.2 stays.
  EXPECT_NE(run->out.find("after [1.2] [1.085, 1.085, 1.0]"), std::string::npos) << run->out;
}

}  // namespace
}  // namespace quorvel::gateway::mt5
