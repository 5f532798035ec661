#pragma once
// Five-level depth frames as the quote feed pushes them, shared by the
// quote-path benchmarks and their plain-parse peer so all read the same bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "datafeed.pb.h"

namespace quorvel::bench {

inline constexpr size_t kDepthFrameCount = 1024;  // a power of two: index with & (count - 1)

// The frame at `idx` has last price 3500 + idx % 97 and alternates two symbols.
inline double DepthFrameLast(size_t idx) {
  return 3500.0 + static_cast<double>(idx % 97);
}

inline std::vector<std::string> MakeDepthFrames(size_t count = kDepthFrameCount) {
  std::vector<std::string> frames;
  frames.reserve(count);
  datafeed::DF_ApiReply reply;
  reply.set_api(datafeed::DEPTH_MARKET_PUSH);
  for (size_t idx = 0; idx < count; ++idx) {
    auto* push = reply.mutable_depth_market();
    push->Clear();
    const double last = DepthFrameLast(idx);
    push->set_source(1);
    push->set_symbol(idx % 2 ? "rb2501" : "sh600519");
    push->set_timestamp(1'733'900'000 + static_cast<int64_t>(idx));
    push->set_openprice(3490.0);
    push->set_highprice(last + 10);
    push->set_lowprice(last - 10);
    push->set_lastprice(last);
    push->set_volume(100'000 + static_cast<int64_t>(idx));
    push->set_turnover(last * 1.0e6);
    push->set_precloseprice(3480.0);
    for (int level = 0; level < 5; ++level) {
      push->add_askprice(last + 1 + level);
      push->add_askvolume(10 + level);
      push->add_bidprice(last - 1 - level);
      push->add_bidvolume(20 + level);
    }
    push->set_actionday("20241211");
    push->set_updatetime("10:15:30");
    push->set_updatemillisec(500);
    frames.push_back(reply.SerializeAsString());
  }
  return frames;
}

}  // namespace quorvel::bench
