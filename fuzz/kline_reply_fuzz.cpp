// History K-line replies of the quote feed: the bytes as a KLineDataRsp,
// through the reply path to the main window (chart bars, summary and the
// five-minute diagnostics), once as given and once as a "5m" reply so the
// diagnostic lines run for every input.

#include <memory>

#include "datafeed.pb.h"
#include "frame_split.h"
#include "fuzz_support.h"
#include "strategy/kline_reply.h"
#include "strategy/window_poster.h"
#include "zov/clock.h"

namespace {

using namespace quorvel::strategy;

class CountingWindow final : public IMainWindowPoster {
 public:
  bool Post(uint32_t, std::unique_ptr<PostedPayload> payload) override {
    ++posts;
    return payload != nullptr;
  }
  int posts = 0;
};

}  // namespace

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
  CountingWindow window;
  HandleKLineDataRsp(reply, &window, clock);
  reply.set_ktype("5m");
  HandleKLineDataRsp(reply, &window, clock);
  return 0;
}
