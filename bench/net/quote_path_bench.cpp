// The quote path from frame to record, as the terminal ships it: the feed
// client reads each depth frame on its I/O thread straight into a quote (any
// frame its reader leaves is parsed in full) and the strategy core checks it,
// makes the tick record in its queue slot and, at the end of each read's
// frames, hands the batch to its running strategy thread. The plain protobuf
// parse loop over the same frames (bench/compare) runs in the same program;
// the ratio of their frames/s is the figure.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>

#include "depth_frames.h"
#include "quorvel/net/data_feed_client.h"
#include "strategy/strategy_core.h"

namespace {

using quorvel::bench::DepthFrameLast;
using quorvel::bench::kDepthFrameCount;
using quorvel::strategy::StrategyCore;

// A saturated feed's frames come as the transport reads them: one read
// fills the websocket library's 16 KiB buffer, each frame with its 2-byte
// header (payloads under 126 bytes) or 4-byte one.
size_t FramesPerRead(const std::string& frame) {
  constexpr size_t kReadBufferBytes = 16384;
  const size_t header_bytes = frame.size() < 126 ? 2 : 4;
  return std::max<size_t>(1, kReadBufferBytes / (frame.size() + header_bytes));
}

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
  // 0: the shipped backlog bound, so a strategy thread slower than the feed
  // holds the I/O thread; 1: a bound the whole burst fits in, the I/O thread's
  // own work alone (as an unbounded queue would let it run).
  if (state.range(1) == 1)
    core.feed_backlog().SetBacklogMaxForTest(frame_count + quorvel::strategy::FeedBacklog::kBatchMax);
  // The strategy thread here keeps up after each burst: the feed waits for it
  // and drops nothing, so both sides handle every frame.
  core.feed_backlog().SetRoomWaitForTest(std::chrono::minutes(1));
  client.RegisterSpi(&core);
  const size_t frames_per_read = FramesPerRead(frames[0]);
  for (auto _ : state) {
    size_t left_in_read = frames_per_read;
    for (size_t idx = 0; idx < frame_count; ++idx) {
      client.OnMessage(frames[idx & (kDepthFrameCount - 1)]);
      if (--left_in_read == 0) {
        client.OnMessagesDelivered();  // as the transport does after each read
        left_in_read = frames_per_read;
      }
    }
    client.OnMessagesDelivered();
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
  state.counters["frames_per_read"] = static_cast<double>(frames_per_read);
  state.counters["backlog_waits"] = static_cast<double>(core.feed_backlog().Waits());
  if (core.feed_backlog().Dropped() > 0) state.SkipWithError("quotes were dropped at the backlog's bound");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * frame_count));
}
BENCHMARK(BM_QuotePathFrameToRecord)
    ->ArgNames({"frames", "burst_fits"})
    ->Args({200'000, 0})
    ->Args({200'000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime()
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

}  // namespace
