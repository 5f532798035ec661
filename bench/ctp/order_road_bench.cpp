// Orders through the whole CTP road and back as filled pushes.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "ctp_front/sim_front.h"
#include "investor.pb.h"
#include "quorvel/gateway/ctp/core/strategy_center.h"
#include "quorvel/gateway/ctp/session/ctp_trade_spi_impl.h"

namespace {

using namespace quorvel::gateway::ctp;
using Clock = std::chrono::steady_clock;

// Runs a simulated CTP front on a local port, connects an order core to it through a trade
// session, and times orders until their filled pushes return. Market and Accounts feed the front
// fixed data. TimingRouter stores a send time per order id, and SendPush turns it into a latency
// when the fill arrives. The sending thread calls Sent before it hands over an order, and WaitAll
// before Take; a mutex guards what these calls share with SendPush.
class Market final : public sandbox::ctp::ICtpMarket {
 public:
  std::vector<sandbox::ctp::CtpInstrument> Instruments() const override {
    return {{"IF2601", "CFFEX", "IF", "IF", 300, 0.2, 0.00001, 0.00001, "20260116"}};
  }
  std::optional<sandbox::ctp::CtpQuote> Quote(const std::string&) const override {
    sandbox::ctp::CtpQuote q;
    q.last = 4788;
    q.pre_settlement = 4788;
    return q;
  }
  int TradingDay() const override { return 20261217; }
  std::string TimeNow() const override { return "10:00:00"; }
};

class Accounts final : public sandbox::ctp::ICtpAccounts {
 public:
  std::optional<sandbox::ctp::CtpAccountSpec> Find(const std::string&, const std::string&) const override {
    sandbox::ctp::CtpAccountSpec spec{"9999", "100001", "pw", "app", "code", "bench"};
    // Each order opens a position and none is closed, so the cash is made huge to outlast a long
    // run.
    spec.cash = 1e15;
    return spec;
  }
};

// Times each order from request to its filled push.
class TimingRouter final : public IRouterLink {
 public:
  bool SendPush(const investor::PushMessage& m) override {
    // Orders here have a quantity of 1, so a traded quantity of 1 is a full fill. Other pushes are
    // accepted and ignored.
    if (!m.has_order_push() || m.order_push().order_status() != 3 || m.order_push().trade_qty() != 1)
      return true;
    std::lock_guard lock(mutex_);
    auto it = sent_.find(m.order_push().order_id());
    // The entry is erased on the first fill, so a repeated push for the same id adds no second
    // latency.
    if (it != sent_.end()) {
      latencies_.push_back(std::chrono::duration<double, std::micro>(Clock::now() - it->second).count());
      sent_.erase(it);
      cv_.notify_all();
    }
    return true;
  }
  // Must run before the order is handed over: a fill that came first would find no entry, and the
  // one stored afterwards would keep WaitAll waiting until its timeout.
  void Sent(int id) {
    std::lock_guard lock(mutex_);
    sent_[id] = Clock::now();
  }
  // Returns false if orders are still open after ms milliseconds, and true at once if none are.
  bool WaitAll(int ms) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return sent_.empty(); });
  }
  std::vector<double> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(latencies_, {});
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::map<int, Clock::time_point> sent_;
  std::vector<double> latencies_;
};

void BM_OrderRoad(benchmark::State& state) {
  spdlog::set_level(spdlog::level::off);
  sandbox::ctp::SimFrontOptions options;
  options.limits = {0, 0, 0};
  options.match_interval_ms = 0;
  sandbox::ctp::SimFront front(std::make_shared<Market>(), std::make_shared<Accounts>(), options);
  // Port 0 lets the system pick a free port, which the session address below needs.
  const int port = front.Start("127.0.0.1", 0).value();
  CoreOptions core_options;
  core_options.run_timer = false;
  auto core = std::make_shared<CStrategyCenter>(nullptr, core_options);
  auto session = std::make_shared<CtpTradeSpiImpl>(core);
  session->SetConnection("", "tcp://127.0.0.1:" + std::to_string(port));
  session->SetLoginInfo("9999", "100001", "pw", "bench", "app", "code", "");
  auto router = std::make_shared<TimingRouter>();
  core->SetSharedLink(session);
  core->SetRouterLink(router);
  core->SetKeep7x24(true);
  core->Start({});
  // The core's timer is off, so Tick is called by hand, for at most 400 rounds of 10 ms, about 4
  // s.
  for (int i = 0; i < 400 && !(core->GetInstrument("IF2601") && session->SessionId()); ++i) {
    core->Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!core->GetInstrument("IF2601")) {
    state.SkipWithError("the session did not come up");
    return;
  }
  const int batch = static_cast<int>(state.range(0));
  // Ids keep rising across iterations because the router's map is keyed by them.
  int order_id = 0;
  int64_t orders = 0;
  std::vector<double> all;
  for (auto _ : state) {
    // The whole batch is sent before any wait, so with 200 orders a latency can include time spent
    // queued behind earlier ones.
    for (int i = 0; i < batch; ++i) {
      investor::CreateOrderReq req;
      req.set_strategy_id(1);
      req.set_order_id(++order_id);
      req.set_symbol("IF2601");
      req.set_buy_sell('B');
      req.set_open_close('O');
      req.set_price(4790);
      req.set_qty(1);
      req.set_order_type("LMT");
      router->Sent(order_id);
      core->OnCreateOrderReq({}, req);
    }
    if (!router->WaitAll(30000)) {
      state.SkipWithError("orders were not all filled");
      break;
    }
    orders += batch;
    auto taken = router->Take();
    all.insert(all.end(), taken.begin(), taken.end());
  }
  std::sort(all.begin(), all.end());
  if (!all.empty()) {
    state.counters["p50_us"] = all[all.size() / 2];
    // With 200 samples this is index 198 of the sorted list; p50 is index 100.
    state.counters["p99_us"] = all[std::min(all.size() - 1, all.size() * 99 / 100)];
  }
  state.counters["orders_per_s"] =
      benchmark::Counter(static_cast<double>(orders), benchmark::Counter::kIsRate);
  // The core and session stop before the front they are connected to.
  core->Stop();
  session->Disconnect();
  front.Stop();
}
BENCHMARK(BM_OrderRoad)->Arg(1)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
