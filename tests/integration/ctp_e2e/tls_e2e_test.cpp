// The CTP gateway's links to the services over TLS: quorvel-sandbox serves
// every service with --tls, QUORVEL_REMOTE_HOSTS makes 127.0.0.1 count as a
// remote host and QUORVEL_TLS_CA_FILE names the sandbox's CA, as an operator
// would set them. The core logs in to the order channel over wss://, loads the
// futures list from the data centre and a helper's order fills and is booked;
// the message centre takes the investor's login over wss://; the
// strategy-centre client opens its stream and reads the trade account;
// without the sandbox's CA the same link is refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "quorvel/gateway/ctp/core/strategy_center.h"
#include "quorvel/gateway/ctp/session/ctp_trade_spi_impl.h"
#include "quorvel/gateway/investor_client.h"
#include "quorvel/gateway/message_push_client.h"
#include "quorvel/gateway/strategy_center_client.h"
#include "sandbox_process.h"
#include "wired_gateway.h"
#include "zov/network/transport_security.h"

namespace quorvel::gateway::ctp {
namespace {

namespace fs = std::filesystem;

const int kInvestorId = e2e::CtpInvestorId();
constexpr int kLiveStrategyId = 5005;

using e2e::RunHelper;

template <typename Pred>
bool WaitFor(Pred pred, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class CtpTlsEndToEnd : public ::testing::Test {
 protected:
  // Set before anything reads the rule, which reads its environment once; the
  // helper processes inherit both.
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("gw-tls-e2e-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    ca_file_ = (folder_ / "ca.pem").string();
    ::setenv(zov::network::kRemoteHostsVariable, "127.0.0.1", 1);
    ::setenv(zov::network::kCaFileVariable, ca_file_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  fs::path folder_;
  std::string ca_file_;
};

TEST_F(CtpTlsEndToEnd, OrderChannelAndServiceLinksWorkOverTls) {
  std::map<std::string, std::string> address;
  auto sandbox = e2e::StartSandbox(&address, {"--tls", "--tls-ca", ca_file_});
  ASSERT_TRUE(sandbox) << "the sandbox did not come up";
  ASSERT_EQ(address["tls_ca"], ca_file_);
  ASSERT_FALSE(e2e::HelperToken().empty()) << "the helper's login over TLS failed";
  for (const char* service : {"strategy_router", "strategy_center", "data_center", "trading_center"}) {
    ASSERT_TRUE(address.count(service)) << service;
    EXPECT_TRUE(zov::network::UsesTls(address[service])) << service << " " << address[service];
  }

  const auto wired = e2e::WireGateway(address, kInvestorId);
  ASSERT_TRUE(wired) << "the front login or the order channel could not be set up";
  const auto& [core, session, router] = *wired;
  EXPECT_EQ(router->url().rfind("wss://", 0), 0u) << router->url();
  GatewaySettings settings;
  settings.data_center_enabled = true;  // the futures list from the data centre, over TLS
  settings.data_center_address = address["data_center"];
  core->Start(settings);
  auto tick_until = [&](const std::function<bool()>& done, int seconds) {
    return wired->TickUntil(done, seconds);
  };
  const std::string symbol = RunHelper({"instrument", address["data_center"]});
  ASSERT_FALSE(symbol.empty());
  const std::string sym = symbol.substr(0, symbol.find('\n'));
  ASSERT_TRUE(tick_until([&] { return core->GetInstrument(sym) && router->IsLoggedIn(); }, 60))
      << "instrument " << (core->GetInstrument(sym) != nullptr) << " router " << router->IsLoggedIn();
  core->SelectSymbol(sym);
  ASSERT_TRUE(tick_until(
      [&] {
        auto q = core->GetDepthMarketQuote(sym);
        return q && q->UpperLimitPrice > 0;
      },
      30));
  const double price = core->GetDepthMarketQuote(sym)->UpperLimitPrice;
  const std::string answer = RunHelper({"order", address["trading_center"], std::to_string(kLiveStrategyId),
                                        "1", sym, std::to_string(price), "1"});
  ASSERT_EQ(answer.substr(0, 2), "0 ") << answer;
  const std::string key = std::to_string(kLiveStrategyId) + "." + answer.substr(2, answer.find('\n') - 2);
  EXPECT_TRUE(tick_until(
      [&] {
        auto order = core->FindOrder(key);
        return order && order->order_status == 3 && order->trade_qty == 1;
      },
      30))
      << key;

  // The message centre: the investor's status channel, logged in over wss://.
  auto push = std::make_shared<CMessagePushClient>();
  std::atomic<bool> push_logged_in{false};
  push->SetInvestorId(kInvestorId);
  push->SetUserId(std::to_string(kInvestorId));
  push->SetToken("demo-ctp-apikey");
  push->SetStatusCallback([&push_logged_in](int status) {
    if (status == kCentreLoggedIn) push_logged_in = true;
  });
  ASSERT_TRUE(push->Connect(address["message_center"], 0));
  EXPECT_EQ(push->url().rfind("wss://", 0), 0u) << push->url();
  push->StartIoThread();
  EXPECT_TRUE(WaitFor([&] { return push_logged_in.load(); }));
  push->Stop();

  // The strategy-centre client: its stream opens and the trade account comes back.
  auto cv = std::make_shared<std::condition_variable>();
  CStrategyCenterClient center;
  center.Start(address["strategy_center"], cv);
  center.PushInvestorAuth(kInvestorId, "demo-ctp-apikey");
  EXPECT_TRUE(WaitFor([&] { return center.IsStreamOpen(); }));
  TradeInvestorCredentials credentials;
  std::string error;
  EXPECT_TRUE(center.QueryTradeInvestor(kInvestorId, credentials, std::chrono::seconds(10), &error)) << error;
  EXPECT_FALSE(credentials.account.empty());
  center.Finish();

  // Without the sandbox's CA (the named file is missing: no fallback to the
  // system's store) the same link is refused.
  zov::network::TransportSecurity other;
  other.ca_file =
      (fs::path(std::getenv("QUORVEL_SOURCE_DIR")) / "sandbox" / "data" / "missing-ca.pem").string();
  zov::network::SetTransportSecurity(other);
  CStrategyCenterClient refused;
  refused.Start(address["strategy_center"], cv);
  refused.PushInvestorAuth(kInvestorId, "demo-ctp-apikey");
  TradeInvestorCredentials none;
  EXPECT_FALSE(refused.QueryTradeInvestor(kInvestorId, none, std::chrono::seconds(2), &error));
  EXPECT_FALSE(refused.IsStreamOpen());
  refused.Finish();
  zov::network::SetTransportSecurity({});

  core->Stop();
  router->Stop();
  session->Disconnect();
  sandbox->Stop(5000);
}

}  // namespace
}  // namespace quorvel::gateway::ctp
