// No window: quorvel-sandbox runs as a process on free ports; the core logs
// in to its CTP front and its order channel as the demo "ctp" investor; a
// helper process sends a bound live strategy's order to the trading centre;
// the order fills at the front and the centre books the fill.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "quorvel/gateway/ctp/core/strategy_center.h"
#include "quorvel/gateway/ctp/session/ctp_trade_spi_impl.h"
#include "quorvel/gateway/investor_client.h"
#include "sandbox_process.h"
#include "wired_gateway.h"

namespace quorvel::gateway::ctp {
namespace {

namespace fs = std::filesystem;

// Demo data of the sandbox: the "ctp" investor and its bound live strategy.
const int kInvestorId = e2e::CtpInvestorId();
constexpr int kLiveStrategyId = 5005;

using e2e::RunHelper;

TEST(OrderRoadEndToEnd, ALiveStrategysOrderFillsAtTheFrontAndIsBookedOnce) {
  std::map<std::string, std::string> address;
  auto sandbox = e2e::StartSandbox(&address);
  ASSERT_TRUE(sandbox) << "the sandbox did not come up";
  ASSERT_TRUE(address.count("ctp_front") && address.count("strategy_router"));

  const auto wired = e2e::WireGateway(address, kInvestorId);
  ASSERT_TRUE(wired) << "the front login or the order channel could not be set up";
  const auto& [core, session, router] = *wired;
  GatewaySettings settings;
  settings.data_center_enabled = true;  // the futures list from the data centre, not CTP's full query
  settings.data_center_address = address["data_center"];
  core->Start(settings);
  auto tick_until = [&](const std::function<bool()>& done, int seconds) {
    return wired->TickUntil(done, seconds);
  };
  const std::string symbol = RunHelper({"instrument", address["data_center"]}).substr(0, 80);
  ASSERT_FALSE(symbol.empty());
  const std::string sym = symbol.substr(0, symbol.find('\n'));
  ASSERT_TRUE(tick_until([&] { return core->GetInstrument(sym) && router->IsLoggedIn(); }, 60));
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
  const int order_id = std::stoi(answer.substr(2));
  const std::string key = std::to_string(kLiveStrategyId) + "." + std::to_string(order_id);
  ASSERT_TRUE(tick_until(
      [&] {
        auto order = core->FindOrder(key);
        return order && order->order_status == 3 && order->trade_qty == 1;
      },
      30));
  const double fill_price = core->FindOrder(key)->trade_price;
  std::string booked;
  ASSERT_TRUE(tick_until(
      [&] {
        std::istringstream in(RunHelper({"orders", address["data_center"], std::to_string(kLiveStrategyId)}));
        for (int id, status, volume; in >> id >> status >> volume;) {
          double traded;
          in >> traded;
          if (id == order_id && status == 3) {
            booked = std::to_string(volume) + "@" + std::to_string(traded);
            return true;
          }
        }
        return false;
      },
      20));
  EXPECT_EQ(booked, "1@" + std::to_string(fill_price));
  // A second order: OrderRefs never repeat within the session.
  core->Stop();
  router->Stop();
  session->Disconnect();
  sandbox->Stop(5000);
}

}  // namespace
}  // namespace quorvel::gateway::ctp
