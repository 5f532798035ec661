// Event bus throughput: 4 publisher threads x 250,000 records each, delivered
// on one consuming thread (the GUI thread's role), through the wx bus and the
// pump-delivered bus. Every run checks that all 1,000,000 records arrived.
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/event.h>
#include <wx/init.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tolmarx/event_bus/queued_event_bus.h"
#include "tolmarx/event_bus/wx_event_bus.h"

namespace {

constexpr int kThreads = 4;
constexpr int kPerThread = 250'000;
constexpr long kTotal = long{kThreads} * kPerThread;

struct Fill {
  int thread = 0;
  int seq = 0;
};

// Publishes from kThreads threads while `drain` delivers on this thread;
// returns the number of records the subscriber saw.
template <class Bus, class Drain>
long RunOnce(Bus& bus, Drain drain) {
  long delivered = 0;
  auto sub = bus.template Subscribe<Fill>([&](const Fill&) { ++delivered; });
  std::atomic<int> done{0};
  std::vector<std::thread> publishers;
  for (int t = 0; t < kThreads; ++t) {
    publishers.emplace_back([&bus, &done, t] {
      for (int seq = 0; seq < kPerThread; ++seq) bus.Publish(Fill{t, seq});
      ++done;
    });
  }
  while (done.load() < kThreads || delivered < kTotal) {
    const long before = delivered;
    drain();
    if (delivered == before) std::this_thread::yield();
  }
  for (auto& th : publishers) th.join();
  return delivered;
}

void BM_WxEventBus4x250k(benchmark::State& state) {
  static wxInitializer init;  // console application: no display needed
  wxEvtHandler window;
  for (auto _ : state) {
    tolmarx::event_bus::wxEventBus bus(&window);
    const long delivered = RunOnce(bus, [] { wxAppConsole::GetInstance()->ProcessPendingEvents(); });
    if (delivered != kTotal) state.SkipWithError("records lost");
  }
  state.SetItemsProcessed(state.iterations() * kTotal);
}
BENCHMARK(BM_WxEventBus4x250k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QueuedEventBus4x250k(benchmark::State& state) {
  for (auto _ : state) {
    tolmarx::event_bus::QueuedEventBus bus;
    const long delivered = RunOnce(bus, [&bus] { bus.Pump(); });
    if (delivered != kTotal) state.SkipWithError("records lost");
  }
  state.SetItemsProcessed(state.iterations() * kTotal);
}
BENCHMARK(BM_QueuedEventBus4x250k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cost a publisher pays when nobody listens to its type.
void BM_PublishWithoutSubscriber(benchmark::State& state) {
  tolmarx::event_bus::QueuedEventBus bus;
  auto sub = bus.Subscribe<double>([](const double&) {});
  for (auto _ : state) bus.Publish(Fill{});
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PublishWithoutSubscriber);

}  // namespace
