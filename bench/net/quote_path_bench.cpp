// The quote path from frame to record, as the terminal ships it: the feed
// client parses each frame on its I/O thread and the strategy core checks it,
// makes the tick record and queues it for its running strategy thread. The
// plain protobuf parse loop over the same frames (bench/compare) runs in the
// same program; the ratio of their frames/s is the figure.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <future>
#include <memory>

#include "depth_frames.h"
#include "quorvel/net/data_feed_client.h"
#include "strategy/strategy_core.h"

namespace {

using quorvel::bench::DepthFrameLast;
using quorvel::bench::kDepthFrameCount;
using quorvel::strategy::StrategyCore;

// Waits until the strategy thread has taken every record queued so far.
void WaitForStrategyThread(StrategyCore& core) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> taken = done->get_future();
  if (core.Post([done] { done->set_value(); })) taken.wait();
}

void BM_QuotePathFrameToRecord(benchmark::State& state) {
  spdlog::set_level(spdlog::level::warn);
  const size_t frame_count = static_cast<size_t>(state.range(0));
  const auto frames = quorvel::bench::MakeDepthFrames();
  StrategyCore core;  // live: its thread takes the records while frames come
  if (!core.Start(quorvel::strategy::StrategyRunParams{}, nullptr).ok()) {
    state.SkipWithError("the core did not start");
    return;
  }
  CDataFeedClient client(zov::SystemClock::Instance(), [] { return std::unique_ptr<IWebSocketClient>(); });
  client.RegisterSpi(&core);
  for (auto _ : state) {
    for (size_t idx = 0; idx < frame_count; ++idx) client.OnMessage(frames[idx & (kDepthFrameCount - 1)]);
    state.PauseTiming();  // the I/O thread's work is timed; the strategy thread catches up here
    WaitForStrategyThread(core);
    state.ResumeTiming();
  }
  core.Stop();
  // The last record of each symbol carries its last frame's price.
  const size_t last = (frame_count - 1) & (kDepthFrameCount - 1);
  const auto& ticks = core.LastTicks();
  const auto rb = ticks.find("rb2501");
  const auto sh = ticks.find("sh600519");
  const size_t last_rb = last % 2 ? last : last - 1;
  const size_t last_sh = last % 2 ? last - 1 : last;
  if (ticks.size() != 2 || rb == ticks.end() || sh == ticks.end() ||
      rb->second.price != static_cast<float>(DepthFrameLast(last_rb)) ||
      sh->second.price != static_cast<float>(DepthFrameLast(last_sh)) || rb->second.bid_volume[4] != 24 ||
      rb->second.ask_levels != 5) {
    state.SkipWithError("the records do not match the frames");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * frame_count));
}
BENCHMARK(BM_QuotePathFrameToRecord)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

}  // namespace
