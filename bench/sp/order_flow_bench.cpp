// Router creates to filled pushes through the SP engine and the simulated SP
// library: each batch of 10,000 marketable limit orders must come back as
// 20,000 traded pushes (each trade report is pushed twice).

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <atomic>

#include "sp_sim_fixture.h"

namespace {

constexpr int kOrders = 10'000;

class FillCounter : public quorvel::gateway::sp::IOrderSender {
 public:
  void SendPush(const investor::PushMessage& message) override {
    if (message.has_order_push() && message.order_push().order_status() == 3) ++filled_;
  }
  std::atomic<int> filled_{0};
};

void BM_RouterCreatesToFilledPushes(benchmark::State& state) {
  spdlog::set_level(spdlog::level::off);
  ::setenv("SPSIM_PRICE_INTERVAL_MS", "0", 1);
  if (!std::getenv("QUORVEL_BINARY_DIR")) ::setenv("QUORVEL_BINARY_DIR", QUORVEL_BINARY_DIR_DEFAULT, 1);
  auto engine = quorvel::gateway::sp::CStrategyCenter::Instance();
  engine->SetLibraryFolder(quorvel::gateway::sp::testing::FullLibraryFolder());
  auto counter = std::make_shared<FillCounter>();
  engine->SetInvestorClient(counter);
  if (!engine->Start(quorvel::gateway::sp::testing::DemoConfig()) ||
      !quorvel::gateway::sp::testing::WaitUntil(
          [] { return quorvel::gateway::sp::SpSession::Get().CanOrder(); })) {
    state.SkipWithError("engine did not log in to the simulated library");
    return;
  }
  ::fflush(stdout);
  int32_t strategy = 1;
  for (auto _ : state) {
    counter->filled_ = 0;
    for (int order = 1; order <= kOrders; ++order) {
      investor::CreateOrderReq request;
      request.set_strategy_id(strategy);
      request.set_order_id(order);
      request.set_symbol("THSIH5");
      request.set_buy_sell('B');
      request.set_open_close('O');
      request.set_price(20001);
      request.set_qty(1);
      engine->OnCreateOrderReq({}, request);
    }
    while (counter->filled_.load() < 2 * kOrders) std::this_thread::yield();
    ++strategy;
  }
  if (counter->filled_.load() != 2 * kOrders) state.SkipWithError("filled pushes do not match the orders");
  state.counters["orders/s"] =
      benchmark::Counter(static_cast<double>(kOrders), benchmark::Counter::kIsIterationInvariantRate);
  engine->Stop();
}
BENCHMARK(BM_RouterCreatesToFilledPushes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
