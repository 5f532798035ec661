// History K-line replies of the quote feed: the bytes as a KLineDataRsp,
// through the reply path to the main window (chart bars, summary and the
// five-minute diagnostics), once as given and once as a "5m" reply so the
// diagnostic lines run for every input.

#include <memory>

#include "counting_window.h"
#include "datafeed.pb.h"
#include "frame_split.h"
#include "fuzz_support.h"
#include "strategy/kline_reply.h"
#include "zov/clock.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quorvel::fuzz::QuietProcess();
  quorvel::fuzz::QuietProtobuf();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return -1;
  datafeed::KLineDataRsp reply;
  if (!reply.ParseFromArray(data, static_cast<int>(size))) return -1;
  zov::ManualClock clock(1733101230000, 1'000'000);  // 2024-12-02 09:00:30 +08:00
  quorvel::fuzz::CountingWindow window;
  quorvel::strategy::HandleKLineDataRsp(reply, &window, clock);
  reply.set_ktype("5m");
  quorvel::strategy::HandleKLineDataRsp(reply, &window, clock);
  return 0;
}
