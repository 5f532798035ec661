// The service clients against peers that misbehave: a service that accepts
// the connection and never answers (every call returns by its deadline), and
// a quote feed that sends garbage at full speed (memory stays bounded).
// Loopback only.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "datafeed.pb.h"
#include "fake_ws_server.h"
#include "net/data_center_client.h"
#include "net/strategy_center_client.h"
#include "net/trading_center_client.h"
#include "quorvel/net/data_feed_client.h"
#include "zov/network/reconnecting_web_socket_client.h"

namespace sandbox::testing {
namespace {

using namespace std::chrono_literals;

// Accepts every connection on 127.0.0.1 and never writes a byte.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(fd_, 16), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int conn = ::accept(fd_, nullptr, nullptr);
        if (conn < 0) return;  // the listener was shut down
        std::lock_guard lock(mu_);
        held_.push_back(conn);
      }
    });
  }
  ~SilentListener() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    for (int conn : held_) ::close(conn);
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::vector<int> held_;
};

TEST(SilentService, EveryCallReturnsByItsDeadline) {
  SilentListener silent;
  constexpr auto kDeadline = 300ms;
  // The deadline plus what a loaded machine adds; far below the built-in 20 s to 120 s.
  constexpr auto kLimit = kDeadline + 2500ms;

  CStrategyCenterClient strategy_center;
  strategy_center.Connect(silent.Address());
  strategy_center.SetCallTimeout(kDeadline);
  CDataCenterClient data_center;
  data_center.Connect(silent.Address());
  data_center.SetCallTimeout(kDeadline);
  data_center.SetBulkTimeout(kDeadline);
  CTradingCenterClient trading_center;
  trading_center.Connect(silent.Address());
  trading_center.SetCallTimeout(kDeadline);
  trading_center.SetSyncTimeout(kDeadline);

  struct Row {
    const char* name;
    std::function<void()> call;
  };
  std::string text, error, code_text;
  int code = 0;
  const std::vector<Row> rows = {
      {"UserLogin", [&] { strategy_center.UserLogin("13800138000", "quorvel123", error); }},
      {"GetMobileValidCode", [&] { strategy_center.GetMobileValidCode(1, "13800138000", text, error); }},
      {"QueryStrategyList", [&] { strategy_center.QueryStrategyList(1001); }},
      {"GetCode", [&] { strategy_center.GetCode(5001, "key", code_text, error); }},
      {"ModifyCode", [&] { strategy_center.ModifyCode(5001, "pass", error); }},
      {"StartupStrategy", [&] { strategy_center.StartupStrategy(5001, error); }},
      {"StopStrategy", [&] { strategy_center.StopStrategy(5001, code, text); }},
      {"DeleteTradeInvestor", [&] { strategy_center.DeleteTradeInvestor(1001, 201); }},
      {"GetStrategyBalance",
       [&] {
         std::shared_ptr<T_Balance> balance;
         data_center.GetStrategyBalance(5001, balance);
       }},
      {"GetStrategyPosition",
       [&] {
         std::vector<std::shared_ptr<T_Position>> positions;
         data_center.GetStrategyPosition(5001, positions);
       }},
      {"GetStrategyUniverse",
       [&] {
         std::vector<std::string> symbols;
         data_center.GetStrategyUniverse(5001, symbols);
       }},
      {"GetStocks (bulk)",
       [&] {
         std::map<std::string, stStocks> stocks;
         data_center.GetStocks(stocks);
       }},
      {"GetInstruments (bulk)",
       [&] {
         std::map<std::string, stInstrumentData> instruments;
         data_center.GetInstruments(instruments);
       }},
      {"GetTradeTimes",
       [&] {
         std::map<int32_t, stTradeTimeData> times;
         data_center.GetTradeTimes(times);
       }},
      {"CancelOrder", [&] { trading_center.CancelOrder(5001, 2, "rb2505", code, text); }},
      {"GetQuickOrders",
       [&] {
         std::vector<QuickOrderRow> orders;
         trading_center.GetQuickOrders(201, orders);
       }},
      {"RequestInvestorSyncAccount",
       [&] { trading_center.RequestInvestorSyncAccount(5001, "key", code, text); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto start = std::chrono::steady_clock::now();
    row.call();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, kLimit) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  }
}

// Resident memory of this process.
int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

class CountingReceiver final : public IDataFeedSpi {
 public:
  void OnDepthMarketPush(const datafeed::DepthMarketPush&) override { ++quotes; }
  void OnChangePushStatus(const datafeed::ChangePushStatus&) override {}
  void OnKLineDataRsp(const datafeed::KLineDataRsp&) override {}
  std::atomic<int> quotes{0};
};

TEST(GarbageFeed, MemoryStaysBoundedWhileGarbageArrivesAtFullSpeed) {
  // The client logs each frame it cannot read; a flood of those lines says nothing here.
  const auto level = spdlog::get_level();
  spdlog::set_level(spdlog::level::off);
  zov::network::testing::FakeWsServer server;
  CDataFeedClient client(zov::SystemClock::Instance(), [] {
    auto transport = std::make_unique<CWebSocketClient>();
    transport->SetReconnectBackoff(20, 200);
    return transport;
  });
  CountingReceiver receiver;
  client.RegisterSpi(&receiver);
  client.SetServerUrl(server.Url());
  client.Start();
  client.StartIoThread();
  ASSERT_TRUE(server.WaitForConnections(1));
  ASSERT_TRUE(server.WaitForFrames(1));  // the login request

  datafeed::DF_ApiReply quote;
  quote.set_api(datafeed::DEPTH_MARKET_PUSH);
  quote.mutable_depth_market()->set_symbol("rb2505");
  const std::string marker = quote.SerializeAsString();
  std::string garbage(8192, '\0');
  for (size_t idx = 0; idx < garbage.size(); ++idx) garbage[idx] = static_cast<char>((idx * 131 + 7) & 0xFF);

  // 40 rounds of 250 garbage frames (80 MB in all), each round closed by one readable
  // quote; the next round starts once the client has read up to it, so the bytes pile
  // up in the client, not in the test's own sending queue.
  constexpr int kRounds = 40;
  constexpr int kFramesPerRound = 250;
  int64_t baseline = 0;
  int64_t peak = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (int idx = 0; idx < kFramesPerRound; ++idx) {
      garbage[idx % garbage.size()] ^= static_cast<char>(round + 1);
      server.SendToLatest(garbage);
    }
    server.SendToLatest(marker);
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (receiver.quotes.load() < round + 1 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(1ms);
    ASSERT_EQ(receiver.quotes.load(), round + 1) << "the client stopped reading";
    if (round == 4) baseline = ResidentBytes();  // after the buffers have grown to their working size
    peak = std::max(peak, ResidentBytes());
  }
  client.Stop();
  spdlog::set_level(level);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers keep freed blocks (a quarantine, shadow memory) resident; the
  // plain build checks the bound.
  (void)baseline;
  (void)peak;
#else
  EXPECT_LT(peak - baseline, int64_t{32} << 20) << "resident memory grew with the garbage received";
#endif
}

}  // namespace
}  // namespace sandbox::testing
