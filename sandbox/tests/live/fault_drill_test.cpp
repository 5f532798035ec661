// The fault drill: a strategy places 2,000 orders through the trading centre
// and the order channel into a gateway's order-channel client while the
// message centre, the order channel and the strategy centre are stopped and
// started again at moments drawn from a fixed seed. Every order must be
// answered once, reach one final status on the strategy's channel once, and
// nothing may be left queued. Loopback only; every wait is bounded.

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "investor.pb.h"
#include "live_world.h"
#include "message_push.pb.h"
#include "quorvel/gateway/investor_client.h"
#include "sandbox/testing/session_channel.h"
#include "strategy.grpc.pb.h"
#include "strategy_center.grpc.pb.h"

namespace sandbox::testing {
namespace {

namespace gwi = ::investor;
using namespace std::chrono_literals;
using quorvel::gateway::CInvestorClient;
using quorvel::gateway::IInvestorClientSpi;

constexpr int kOrders = 2000;
constexpr int kRestarts = 20;
constexpr int kFilled = 3;
constexpr int kCancelled = 5;
constexpr int kRejected = 6;

bool IsFinal(int status) {
  return status == kFilled || status == kCancelled || status == kRejected;
}

// Polls `done` until it holds or `limit` passes.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The gateway's order core: every create request is answered on a worker of
// its own (accepted, then filled in full at its price), through the client's
// SendPush as a real gateway does. The worker can be held, so that answers
// pile up while the order channel is away.
class DrillOrderCore final : public IInvestorClientSpi {
 public:
  ~DrillOrderCore() override { Quit(); }

  void Attach(CInvestorClient* client) {
    client_ = client;
    worker_ = std::thread([this] { Run(); });
  }
  void Quit() {
    {
      std::lock_guard lock(mu_);
      quit_ = true;
    }
    cv_.notify_all();
    if (worker_.joinable()) worker_.join();
  }
  // Holding waits for the answer being sent, if any, to be out.
  void Hold(bool held) {
    std::unique_lock lock(mu_);
    held_ = held;
    cv_.notify_all();
    if (held) cv_.wait(lock, [this] { return !busy_; });
  }

  void PostServerStatus(int, int) override {}
  void OnUserLoginRsp(zov::network::connection_hdl, const gwi::UserLoginRsp&) override {}
  // The trading centre sends an order again when its answer has not reached
  // it (it may wait in this side's queue while the channel is away); as a
  // real gateway does, a repeat is refused as a duplicate and never taken twice.
  void OnCreateOrderReq(zov::network::connection_hdl, const gwi::CreateOrderReq& request) override {
    {
      std::lock_guard lock(mu_);
      if (++requests_[request.order_id()] > 1) {
        pending_.push_back({request, true});
        cv_.notify_all();
        return;
      }
      pending_.push_back({request, false});
    }
    received_.fetch_add(1);
    cv_.notify_all();
  }
  void OnCancelOrderReq(zov::network::connection_hdl, const gwi::CancelOrderReq&) override {}

  int received() const { return received_.load(); }
  int answered() const { return answered_.load(); }
  size_t pending() const {
    std::lock_guard lock(mu_);
    return pending_.size();
  }
  std::map<int, int> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }
  int repeats() const { return repeats_.load(); }

 private:
  void Run() {
    std::unique_lock lock(mu_);
    for (;;) {
      cv_.wait(lock, [this] { return quit_ || (!held_ && !pending_.empty()); });
      if (quit_) return;
      const auto [request, repeat] = pending_.front();
      pending_.pop_front();
      busy_ = true;
      lock.unlock();
      gwi::PushMessage answer;
      auto* rsp = answer.mutable_create_order_rsp();
      rsp->set_strategy_id(request.strategy_id());
      rsp->set_order_id(request.order_id());
      if (repeat) {
        rsp->set_code(kDuplicateOrder);
        rsp->set_message("订单编号出现重复");
        client_->SendPush(answer);
        ++repeats_;
        lock.lock();
        busy_ = false;
        cv_.notify_all();
        continue;
      }
      rsp->set_message("OK");
      client_->SendPush(answer);
      gwi::PushMessage fill;
      auto* push = fill.mutable_order_push();
      push->set_strategy_id(request.strategy_id());
      push->set_order_id(request.order_id());
      push->set_symbol(request.symbol());
      push->set_open_close(request.open_close());
      push->set_buy_sell(request.buy_sell());
      push->set_price(request.price());
      push->set_qty(request.qty());
      push->set_volume_traded(request.qty());
      push->set_order_status(3);
      push->set_trade_price(request.price());
      push->set_trade_qty(request.qty());
      client_->SendPush(fill);
      answered_.fetch_add(1);
      lock.lock();
      busy_ = false;
      cv_.notify_all();
    }
  }

  CInvestorClient* client_ = nullptr;
  std::thread worker_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  static constexpr int kDuplicateOrder = 8;
  struct Request {
    gwi::CreateOrderReq request;
    bool repeat;  // an order id this side already took
  };
  std::deque<Request> pending_;
  std::map<int, int> requests_;  // order id -> requests received
  bool held_ = false;
  bool busy_ = false;  // an answer is on its way out
  bool quit_ = false;
  std::atomic<int> received_{0};
  std::atomic<int> answered_{0};
  std::atomic<int> repeats_{0};
};

// What the strategy's channel carried, as the channel bus published it.
class ChannelRecord {
 public:
  void OnEvent(const ChannelEvent& event, const std::string& channel) {
    if (event.channel != channel) return;
    message_push::PushMessage frame;
    if (!frame.ParseFromString(event.frame) || !frame.has_strategy_order_push()) return;
    const auto& push = frame.strategy_order_push();
    std::lock_guard lock(mu_);
    if (IsFinal(push.status())) {
      ++finals_[push.order_id()];
      final_status_[push.order_id()] = push.status();
    }
  }
  int FinalCount() const {
    std::lock_guard lock(mu_);
    return static_cast<int>(finals_.size());
  }
  std::map<int, int> finals() const {
    std::lock_guard lock(mu_);
    return finals_;
  }
  std::map<int, int> final_status() const {
    std::lock_guard lock(mu_);
    return final_status_;
  }

 private:
  mutable std::mutex mu_;
  std::map<int, int> finals_;        // order id -> final pushes
  std::map<int, int> final_status_;  // order id -> its final status
};

// Runs `run` when it goes out of scope.
struct Teardown {
  std::function<void()> run;
  ~Teardown() { run(); }
};

enum class Target { kMessageCenter, kOrderChannel, kStrategyCenter };

struct Restart {
  int before_order;  // the restart happens just before this order is placed
  Target target;
  int down_ms;
};

// Restart moments, targets and down times drawn from the seed.
std::vector<Restart> DrawRestarts(uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> moment(2, kOrders);
  std::uniform_int_distribution<int> target(0, 2);
  std::uniform_int_distribution<int> down(5, 60);
  std::vector<Restart> out;
  for (int idx = 0; idx < kRestarts; ++idx) {
    out.push_back(Restart{moment(rng), static_cast<Target>(target(rng)), down(rng)});
  }
  std::sort(out.begin(), out.end(),
            [](const Restart& a, const Restart& b) { return a.before_order < b.before_order; });
  return out;
}

struct DrillResult {
  std::map<int, int> answers;  // order id in the answer -> answers with it
  int accepted = 0;            // answers with code 0
  int restarts = 0;
  int strategy_center_calls_late = 0;
};

// The books after the drill: one answer per order id, each accepted order taken once by the
// gateway, one final push per order (filled when the gateway took it, rejected when it was away).
void ExpectEachOrderOnce(const DrillResult& result, const DrillOrderCore& core, const ChannelRecord& record,
                         int duplicate_finals_over_ws) {
  EXPECT_EQ(result.restarts, kRestarts);
  EXPECT_EQ(result.strategy_center_calls_late, 0);
  // One answer per order, no order id given twice.
  EXPECT_EQ(static_cast<int>(result.answers.size()), kOrders);
  for (const auto& [order_id, count] : result.answers)
    EXPECT_EQ(count, 1) << "order id " << order_id << " reused";
  // The gateway took each accepted order once; a repeat came only as the
  // trading centre's resend of an order whose answer was still on its way.
  const auto requests = core.requests();
  EXPECT_EQ(static_cast<int>(requests.size()), result.accepted);
  int repeated = 0;
  for (const auto& [order_id, count] : requests) repeated += count - 1;
  EXPECT_EQ(repeated, core.repeats());
  EXPECT_EQ(core.answered(), result.accepted) << "an order taken twice";
  // One final push per order: filled when the gateway took it, rejected when it was away.
  const auto finals = record.finals();
  const auto status = record.final_status();
  int filled = 0;
  for (int order_id = 1; order_id <= kOrders; ++order_id) {
    const auto it = finals.find(order_id);
    ASSERT_NE(it, finals.end()) << "order " << order_id << " has no final status";
    EXPECT_EQ(it->second, 1) << "order " << order_id << " final status pushed " << it->second << " times";
    const bool taken = requests.count(order_id) != 0;
    EXPECT_EQ(status.at(order_id), taken ? kFilled : kRejected) << "order " << order_id;
    filled += taken ? 1 : 0;
  }
  EXPECT_GT(filled, kOrders / 2);
  EXPECT_EQ(duplicate_finals_over_ws, 0);
}

// `service` away for `down_ms`, then on its port again.
template <class Service>
void Bounce(Service& service, int down_ms) {
  const int port = service.Port();
  service.Stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(down_ms));
  ASSERT_TRUE(service.Start("127.0.0.1", port).ok());
}

// The strategy centre away for `down_ms`: a call to it meanwhile returns by its deadline.
void RestartStrategyCenter(LiveWorld& world, strategy_center::StrategyCenterService::Stub& strategy_center,
                           int down_ms, DrillResult& result) {
  const int port = world.world->strategy_center().Port();
  world.world->strategy_center().Stop();
  strategy_center::UserLoginReq login;
  login.set_login_id("13800138000");
  login.set_password("quorvel123");
  strategy_center::UserLoginRsp answer;
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + 300ms);
  const auto started = std::chrono::steady_clock::now();
  (void)strategy_center.UserLogin(&context, login, &answer);
  if (std::chrono::steady_clock::now() - started > 2s) ++result.strategy_center_calls_late;
  std::this_thread::sleep_for(std::chrono::milliseconds(down_ms));
  ASSERT_TRUE(world.world->strategy_center().Start("127.0.0.1", port).ok());
}

// One buy of rb2505 through the trading centre; its answer in `result`.
void PlaceOrder(strategy::StrategyService::Stub& trading, int strategy_id, int order_id,
                DrillResult& result) {
  strategy::CreateOrderReq request;
  request.set_strategy_id(strategy_id);
  request.set_order_id(order_id);
  request.set_symbol("rb2505");
  request.set_openclose(79);
  request.set_buysell(66);
  request.set_order_type("LMT");
  request.set_price(3000);
  request.set_volume(1);
  strategy::CreateOrderRsp answer;
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + 10s);
  ASSERT_TRUE(trading.CreateOrder(&context, request, &answer).ok()) << "order " << order_id;
  ++result.answers[answer.order_id()];
  if (answer.code() == 0) ++result.accepted;
}

class FaultDrill : public ::testing::TestWithParam<uint32_t> {
 protected:
  static uint32_t Seed() {
    if (const char* text = std::getenv("QUORVEL_DRILL_SEED"))
      return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
    return GetParam();
  }
};

TEST_P(FaultDrill, EveryOrderIsAccountedForOnce) {
  const uint32_t seed = Seed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  LiveWorld world;
  const InvestorRecord investor = world.AddInvestor(1001, "drill-key", "8800999");
  const StrategyRecord strategy = world.AddStrategy(1001, 1e12, investor.investor_id);
  const std::string channel = "stgyorder." + std::to_string(strategy.strategy_id);

  ChannelRecord record;
  const int64_t bus_token =
      world.world->bus().Subscribe([&](const ChannelEvent& event) { record.OnEvent(event, channel); });

  // The gateway: the framework's order-channel client with a short reconnection delay.
  auto core = std::make_shared<DrillOrderCore>();
  auto gateway = std::make_unique<CInvestorClient>(core);
  gateway->SetInvestorId(investor.investor_id);
  gateway->SetApiKey("drill-key");
  gateway->SetReconnectBackoff(10, 100);
  ASSERT_TRUE(gateway->Connect(world.world->Address("strategy_router"), 0));
  ASSERT_TRUE(gateway->StartIoThread());
  core->Attach(gateway.get());
  // Every way out, a failed check's early return too, first ends what calls
  // into this test's locals from other threads: the gateway, the core's
  // worker, and the bus's calls into `record`.
  const Teardown teardown{[&] {
    gateway->Stop();
    core->Quit();
    world.world->bus().Unsubscribe(bus_token);
  }};
  ASSERT_TRUE(WaitFor([&] { return gateway->IsLoggedIn(); }));

  // The strategy's view of its channel through the message centre: reconnected after each restart.
  std::set<int> seen_final_over_ws;
  int duplicate_finals_over_ws = 0;
  std::unique_ptr<WsTestClient> terminal;
  auto drain_terminal = [&] {
    if (!terminal) return;
    for (const std::string& bytes : terminal->Drain(std::chrono::milliseconds(0))) {
      message_push::PushMessage frame;
      if (!frame.ParseFromString(bytes) || !frame.has_strategy_order_push()) continue;
      if (!IsFinal(frame.strategy_order_push().status())) continue;
      if (!seen_final_over_ws.insert(frame.strategy_order_push().order_id()).second)
        ++duplicate_finals_over_ws;
    }
  };
  auto connect_terminal = [&] {
    terminal = std::make_unique<WsTestClient>();
    ASSERT_TRUE(terminal->Connect(world.world->Address("message_center")));
    ASSERT_EQ(LoginPush(*terminal, "demo", "quorvel123").code(), 0);
    ASSERT_EQ(SubscribePush(*terminal, channel).success_channels_size(), 1);
  };
  connect_terminal();

  auto trading = strategy::StrategyService::NewStub(
      SessionChannel(world.world->Address("trading_center"), world.world->state().OpenSession(1001)));
  const std::string strategy_center_address = world.world->Address("strategy_center");
  auto strategy_center = strategy_center::StrategyCenterService::NewStub(
      grpc::CreateChannel(strategy_center_address, grpc::InsecureChannelCredentials()));

  std::mt19937 rng(seed ^ 0x5eedu);
  DrillResult result;
  const std::vector<Restart> restarts = DrawRestarts(seed);
  size_t next_restart = 0;

  auto restart = [&](const Restart& r) {
    ++result.restarts;
    switch (r.target) {
      case Target::kMessageCenter:
        Bounce(*world.live.message_center, r.down_ms);
        connect_terminal();
        return;
      case Target::kOrderChannel: {
        // Everything the gateway had sent is booked before the channel goes; the gateway's
        // answers to requests it already holds are made while it is away, so they wait in
        // its queue for the next login.
        core->Hold(true);
        ASSERT_TRUE(WaitFor([&] { return core->received() == result.accepted; }))
            << "requests lost on the way out";
        ASSERT_TRUE(WaitFor([&] {
          return record.FinalCount() >=
                 core->answered() + (static_cast<int>(result.answers.size()) - result.accepted);
        })) << "answers not booked";
        const int port = world.live.order_channel->Port();
        world.live.order_channel->Stop();
        ASSERT_TRUE(WaitFor([&] { return !gateway->IsLoggedIn(); }));
        core->Hold(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(r.down_ms));
        ASSERT_TRUE(world.live.order_channel->Start("127.0.0.1", port).ok());
        ASSERT_TRUE(WaitFor([&] { return gateway->IsLoggedIn(); }));
        return;
      }
      case Target::kStrategyCenter:
        RestartStrategyCenter(world, *strategy_center, r.down_ms, result);
        return;
    }
  };

  std::uniform_int_distribution<int> pause(0, 9);
  for (int order_id = 1; order_id <= kOrders; ++order_id) {
    while (next_restart < restarts.size() && restarts[next_restart].before_order == order_id) {
      restart(restarts[next_restart++]);
      if (::testing::Test::HasFatalFailure()) return;
    }
    PlaceOrder(*trading, strategy.strategy_id, order_id, result);
    if (::testing::Test::HasFatalFailure()) return;
    if (pause(rng) == 0) drain_terminal();
  }

  // Every order reaches its final status; the gateway holds nothing back.
  EXPECT_TRUE(WaitFor([&] { return record.FinalCount() == kOrders; }, 30s))
      << record.FinalCount() << " of " << kOrders << " orders reached a final status";
  EXPECT_TRUE(WaitFor([&] { return gateway->QueuedFrames() == 0 && core->pending() == 0; }));
  std::this_thread::sleep_for(200ms);  // any late repeat would show now
  drain_terminal();

  ExpectEachOrderOnce(result, *core, record, duplicate_finals_over_ws);
  EXPECT_EQ(gateway->QueuedFrames(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, FaultDrill, ::testing::Values(36u, 3600u, 20261217u));

}  // namespace
}  // namespace sandbox::testing
