// Parse-and-copy cost of five-level quote-feed depth frames: the work the
// quote client does on its I/O thread for every pushed frame.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "datafeed.pb.h"
#include "depth_frames.h"

namespace {

// The plain record a client copies a push into before posting it on.
struct DepthRecord {
  // Holds 31 bytes and the terminator; CopyToRecord cuts longer symbols.
  char symbol[32] = {};
  int64_t timestamp = 0;
  double last = 0, open = 0, high = 0, low = 0, pre_close = 0, turnover = 0;
  int64_t volume = 0;
  std::array<double, 5> ask_price{}, bid_price{};
  std::array<int64_t, 5> ask_volume{}, bid_volume{};
  int32_t update_ms = 0;
};

// Assigns every field, so one record can be reused without values from the previous frame showing
// through.
void CopyToRecord(const datafeed::DepthMarketPush& push, DepthRecord* rec) {
  const std::string& sym = push.symbol();
  const size_t len = sym.size() < sizeof(rec->symbol) - 1 ? sym.size() : sizeof(rec->symbol) - 1;
  // std::string::copy writes no terminator, hence the next line.
  sym.copy(rec->symbol, len);
  rec->symbol[len] = '\0';
  rec->timestamp = push.timestamp();
  rec->last = push.lastprice();
  rec->open = push.openprice();
  rec->high = push.highprice();
  rec->low = push.lowprice();
  rec->pre_close = push.precloseprice();
  rec->turnover = push.turnover();
  rec->volume = push.volume();
  for (int level = 0; level < 5; ++level) {
    // Each list is checked against its own length, because reading past the end of a repeated
    // field is not allowed. A push with three asks leaves levels 3 and 4 at 0.
    rec->ask_price[level] = level < push.askprice_size() ? push.askprice(level) : 0.0;
    rec->bid_price[level] = level < push.bidprice_size() ? push.bidprice(level) : 0.0;
    rec->ask_volume[level] = level < push.askvolume_size() ? push.askvolume(level) : 0;
    rec->bid_volume[level] = level < push.bidvolume_size() ? push.bidvolume(level) : 0;
  }
  rec->update_ms = push.updatemillisec();
}

void BM_ParseAndCopyDepthFrames(benchmark::State& state) {
  const size_t frame_count = static_cast<size_t>(state.range(0));
  const auto frames = quorvel::bench::MakeDepthFrames();
  size_t bytes = 0;
  for (const auto& frame : frames) bytes += frame.size();

  datafeed::DF_ApiReply reply;  // reused, as the client's I/O thread does
  DepthRecord rec;
  double checksum = 0;
  for (auto _ : state) {
    for (size_t idx = 0; idx < frame_count; ++idx) {
      // The mask cycles through the 1,024 prepared frames, so it must stay one less than their
      // number. Parsing clears the reused message first, so levels do not accumulate.
      if (!reply.ParseFromString(frames[idx & 1023])) state.SkipWithError("parse failed");
      CopyToRecord(reply.depth_market(), &rec);
      checksum += rec.last;
    }
  }
  benchmark::DoNotOptimize(checksum);
  // Each frame's last price is 3500 + idx % 97: a wrong parse or copy shows.
  double expected = 0;
  // Masked like the parse loop: idx 1024 is frame 0 again, with 3500, not 3554.
  for (size_t idx = 0; idx < frame_count; ++idx) expected += quorvel::bench::DepthFrameLast(idx & 1023);
  // Exact comparison works because the prices are whole numbers and their sum stays far below
  // 2^53. The last record is also probed at both ends of the ladder: the fifth bid volume is 20 +
  // 4, the first ask is last + 1.
  if (checksum != expected * static_cast<double>(state.iterations()) || rec.bid_volume[4] != 24 ||
      rec.ask_price[0] != rec.last + 1) {
    state.SkipWithError("the copied records do not match the frames");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * frame_count));
  state.counters["frame_bytes"] = static_cast<double>(bytes) / frames.size();
  // An inverted rate is time divided by count: 3,000,000 frames in 1.5 s give 0.5 µs per frame.
  state.counters["sec_per_frame"] = benchmark::Counter(
      static_cast<double>(state.iterations() * frame_count),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_ParseAndCopyDepthFrames)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
