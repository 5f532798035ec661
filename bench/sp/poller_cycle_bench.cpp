// One cycle of the SP window's order poller on a book of 20,000 orders, 15%
// of them working: copy the book from the engine's worker, split it into
// working and finished, and compare both with the last published lists,
// once with nothing changed and once with one field changed.

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <cstdlib>
#include <future>

#include "quorvel/gateway/sp/sp_views.h"
#include "sp_sim_fixture.h"

namespace {

constexpr int kOrders = 20'000;
constexpr int kWorking = kOrders * 15 / 100;

bool FillBook() {
  spdlog::set_level(spdlog::level::off);
  ::setenv("SPSIM_PRICE_INTERVAL_MS", "0", 1);
  if (!std::getenv("QUORVEL_BINARY_DIR")) ::setenv("QUORVEL_BINARY_DIR", QUORVEL_BINARY_DIR_DEFAULT, 1);
  static bool filled = [] {
    auto engine = quorvel::gateway::sp::CStrategyCenter::Instance();
    engine->SetLibraryFolder(quorvel::gateway::sp::testing::FullLibraryFolder());
    if (!engine->Start(quorvel::gateway::sp::testing::DemoConfig())) return false;
    std::promise<void> done;
    engine->RunOnWorker([&] {
      for (int i = 0; i < kOrders; ++i) {
        auto order = std::make_shared<quorvel::gateway::sp::stStrategyOrder>();
        order->strategy_id = 1 + i % 50;
        order->order_id = i + 1;
        order->client_ref = std::to_string(order->strategy_id) + "." + std::to_string(order->order_id);
        order->cl_order_id = order->client_ref;
        order->symbol = "HSIH5";
        order->buy_sell = i % 2 ? 'B' : 'S';
        order->open_close = 'O';
        order->price = 20000 + i % 100;
        order->qty = 1 + i % 5;
        order->volume_total = order->qty;
        const bool working = i < kWorking;
        order->volume_traded = working ? 0 : order->qty;
        order->order_status = working ? 1 : 3;
        order->status_msg = working ? "已报" : "全部成交";
        quorvel::gateway::sp::CStrategyCenter::Instance()->UpsertSpOrder(order);
      }
      done.set_value();
    });
    done.get_future().wait();
    return true;
  }();
  return filled;
}

void PollerCycle(benchmark::State& state, bool change_one) {
  if (!FillBook()) {
    state.SkipWithError("engine did not start on the simulated library");
    return;
  }
  auto engine = quorvel::gateway::sp::CStrategyCenter::Instance();
  std::vector<quorvel::gateway::sp::stStrategyOrder> orders;
  engine->SnapshotOrders(orders);
  quorvel::gateway::sp::SpOrderLists last = quorvel::gateway::sp::SplitOrders(orders);
  if (last.working.size() != kWorking || last.finished.size() != kOrders - kWorking) {
    state.SkipWithError("book does not hold the expected orders");
    return;
  }
  if (change_one) last.working[kWorking / 2].status_msg = "changed";
  bool equal = false;
  for (auto _ : state) {
    std::vector<quorvel::gateway::sp::stStrategyOrder> copy;
    engine->SnapshotOrders(copy);
    quorvel::gateway::sp::SpOrderLists lists = quorvel::gateway::sp::SplitOrders(copy);
    equal = quorvel::gateway::sp::OrderListsEqual(lists.working, last.working) &&
            quorvel::gateway::sp::OrderListsEqual(lists.finished, last.finished);
    benchmark::DoNotOptimize(equal);
  }
  if (equal == change_one) state.SkipWithError("the change test gave the wrong answer");
  state.counters["orders"] = kOrders;
}

void BM_PollerCycleUnchanged(benchmark::State& state) {
  PollerCycle(state, false);
}
void BM_PollerCycleOneFieldChanged(benchmark::State& state) {
  PollerCycle(state, true);
}
BENCHMARK(BM_PollerCycleUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PollerCycleOneFieldChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The engine stops before the process's statics go (its stores are statics too).
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  quorvel::gateway::sp::CStrategyCenter::Instance()->Stop();
  return 0;
}
