// The quote path's peer: a plain protobuf parse loop over the depth frames,
// one message reused, as a program with nothing to do but parse would write it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "datafeed.pb.h"
#include "depth_frames.h"

namespace {

void BM_PlainProtobufParse(benchmark::State& state) {
  const size_t frame_count = static_cast<size_t>(state.range(0));
  const auto frames = quorvel::bench::MakeDepthFrames();
  datafeed::DF_ApiReply reply;
  double checksum = 0;
  for (auto _ : state) {
    for (size_t idx = 0; idx < frame_count; ++idx) {
      if (!reply.ParseFromString(frames[idx & (quorvel::bench::kDepthFrameCount - 1)]))
        state.SkipWithError("parse failed");
      checksum += reply.depth_market().lastprice();
    }
  }
  benchmark::DoNotOptimize(checksum);
  double expected = 0;
  for (size_t idx = 0; idx < frame_count; ++idx)
    expected += quorvel::bench::DepthFrameLast(idx & (quorvel::bench::kDepthFrameCount - 1));
  if (checksum != expected * static_cast<double>(state.iterations()))
    state.SkipWithError("the parsed prices do not match the frames");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * frame_count));
}
BENCHMARK(BM_PlainProtobufParse)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

}  // namespace
