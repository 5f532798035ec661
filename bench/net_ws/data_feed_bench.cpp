// 200,000 depth-market frames through the quote-feed client into a counting
// receiver: parse, dispatch by api, one receiver call per frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "datafeed.pb.h"
#include "quorvel/net/data_feed_client.h"

namespace {

// Measures what CDataFeedClient::OnMessage costs per frame, with no socket involved. All frames
// are serialised before timing starts, then handed to the client directly on the benchmark's
// thread. Each iteration registers a fresh receiver and compares its quote count and volume sum
// with the totals worked out while the frames were built.
constexpr int kFrames = 200'000;
constexpr int kSymbols = 50;

// Reports success for every call, drops what is sent and ignores the registered callback object,
// so nothing reaches the client except the frames passed to OnMessage.
class NullTransport : public IWebSocketClient {
 public:
  void RegisterSpi(IWebSocketClientSpi*) override {}
  bool Connect(const std::string&) override { return true; }
  bool StartIoThread() override { return true; }
  bool Reconnect() override { return true; }
  bool Stop() override { return true; }
  void SetLogger(std::shared_ptr<spdlog::logger>) override {}
  void Send(const std::string&) override {}
  void ResetBackoff() override {}
};

// Summing the volume forces a parsed field to be read and shows a wrong value that the count alone
// would miss.
class CountingReceiver : public IDataFeedSpi {
 public:
  void OnDepthMarketPush(const datafeed::DepthMarketPush& q) override {
    ++quotes;
    volume += q.volume();
  }
  void OnChangePushStatus(const datafeed::ChangePushStatus&) override {}
  void OnKLineDataRsp(const datafeed::KLineDataRsp&) override {}
  int64_t quotes = 0;
  int64_t volume = 0;
};

// A realistic quote: five price levels each side, the usual scalars.
std::vector<std::string> MakeFrames(int64_t* total_volume) {
  std::vector<std::string> frames;
  frames.reserve(kFrames);
  *total_volume = 0;
  datafeed::DF_ApiReply reply;
  reply.set_api(datafeed::DEPTH_MARKET_PUSH);
  for (int frame_idx = 0; frame_idx < kFrames; ++frame_idx) {
    auto* q = reply.mutable_depth_market();
    // The message is reused and the add_ calls append, so without this the second frame would
    // carry ten levels a side.
    q->Clear();
    q->set_symbol("SHFE.rb24" + std::to_string(frame_idx % kSymbols));
    q->set_timestamp(1'700'000'000'000 + frame_idx * 500);
    const double px = 3500 + (frame_idx % 97);
    q->set_openprice(px - 10);
    q->set_highprice(px + 20);
    q->set_lowprice(px - 20);
    q->set_lastprice(px);
    q->set_volume(1000 + frame_idx % 13);
    *total_volume += q->volume();
    q->set_turnover(px * 1000 * 10);
    q->set_openinterest(123456);
    q->set_precloseprice(px - 5);
    for (int level_idx = 0; level_idx < 5; ++level_idx) {
      // With px at 3500 the asks run from 3501 to 3505 and the bids from 3499 down to 3495.
      q->add_askprice(px + 1 + level_idx);
      q->add_askvolume(10 + level_idx);
      q->add_bidprice(px - 1 - level_idx);
      q->add_bidvolume(12 + level_idx);
    }
    q->set_actionday("20240105");
    q->set_updatetime("10:15:03");
    q->set_updatemillisec(500);
    frames.push_back(reply.SerializeAsString());
  }
  return frames;
}

void BM_DepthMarketFrames(benchmark::State& state) {
  int64_t want_volume = 0;
  const auto frames = MakeFrames(&want_volume);
  CDataFeedClient client(zov::SystemClock::Instance(), [] { return std::make_unique<NullTransport>(); });
  client.Start();
  for (auto _ : state) {
    CountingReceiver receiver;
    client.RegisterSpi(&receiver);
    for (const auto& frame : frames) client.OnMessage(frame);
    // The receiver lives for one iteration only, so it is unregistered before the check, which may
    // leave the loop. Reading the totals right away relies on OnMessage calling the receiver
    // before it returns.
    client.RegisterSpi(nullptr);
    if (receiver.quotes != kFrames || receiver.volume != want_volume) {
      state.SkipWithError("receiver saw the wrong frames");
      break;
    }
    benchmark::DoNotOptimize(receiver.volume);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.counters["frame_bytes"] = static_cast<double>(frames.front().size());
}
BENCHMARK(BM_DepthMarketFrames)->Unit(benchmark::kMillisecond);

}  // namespace
