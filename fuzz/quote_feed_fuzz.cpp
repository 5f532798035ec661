// Quote-feed frames through the client's frame handling (no socket), and on
// to what the strategy engine does with them on the spot: depth pushes
// checked, made ticks and fed to the K-line cache; push-status changes; and
// history K-line replies through the reply path to the main window.

#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "counting_window.h"
#include "datafeed.pb.h"
#include "frame_split.h"
#include "fuzz_support.h"
#include "quorvel/net/data_feed_client.h"
#include "strategy/kline_cache.h"
#include "strategy/kline_reply.h"
#include "strategy/market_records.h"
#include "strategy/window_poster.h"
#include "zov/clock.h"

using quorvel::net::CheckDepthPush;
using quorvel::net::TickFromDepthPush;

namespace {

using namespace quorvel::strategy;

class NullTransport final : public IWebSocketClient {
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

// Markets for most symbols, so that bars are cut along the presets' sessions
// (night sessions, sessions that change with the season, round the clock);
// symbols ending in a digit keep the product-prefix path.
std::optional<int32_t> MarketOf(const std::string& symbol) {
  static constexpr int32_t kMarkets[] = {2002, 2000, 2006, 2015, 2010, 40000, 16003, 30001};
  if (symbol.empty()) return std::nullopt;
  const auto last = static_cast<unsigned char>(symbol.back());
  if (last >= '0' && last <= '9') return std::nullopt;
  return kMarkets[last % std::size(kMarkets)];
}

// The engine's synchronous handling of each push, without its thread.
class Receiver final : public IDataFeedSpi {
 public:
  explicit Receiver(const zov::IClock& clock) : cache_(MarketOf), clock_(clock) {}

  void OnDepthMarketPush(const datafeed::DepthMarketPush& push) override {
    // The cache refuses what it cannot hold by itself.
    cache_.OnLiveTick(push, [](Py_stKLineData) {});
    if (!CheckDepthPush(push)) return;
    T_TickData tick = TickFromDepthPush(push);
    T_TickData& last = last_ticks_[tick.symbol];
    ClassifyLiveTick(last, tick);
    last = tick;
    std::vector<stKLineData> bars;
    for (const char* period : {"1m", "5m", "1d"}) {
      cache_.GetBars(push.symbol(), period, bars);
      stKLineData bar;
      cache_.GetCurrentBar(push.symbol(), period, bar);
    }
  }
  void OnChangePushStatus(const datafeed::ChangePushStatus& status) override {
    cache_.SetRepeatPush(status.symbol(), status.status());
  }
  void OnKLineDataRsp(const datafeed::KLineDataRsp& reply) override {
    HandleKLineDataRsp(reply, &window_, clock_);
  }

 private:
  KLineCache cache_;
  const zov::IClock& clock_;
  quorvel::fuzz::CountingWindow window_;
  std::map<std::string, T_TickData> last_ticks_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quorvel::fuzz::QuietProcess();
  quorvel::fuzz::QuietProtobuf();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return -1;
  zov::ManualClock clock(1733101230000, 1'000'000);  // 2024-12-02 09:00:30 +08:00
  Receiver receiver(clock);
  CDataFeedClient client(clock, [] { return std::make_unique<NullTransport>(); });
  client.RegisterSpi(&receiver);
  client.SetSubscriptions({"rb2501", "IF2412", "HSIZ", "XAUUSD", "EURUSD"});
  client.Start();
  for (const std::string& frame : quorvel::fuzz::SplitFrames(quorvel::fuzz::AsText(data, size))) {
    client.OnMessage(frame);
    clock.Advance(500);
  }
  client.CheckFeedTimeout();
  client.Stop();
  return 0;
}
