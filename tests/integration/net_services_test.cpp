// The service clients against the sandbox's services on loopback.
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <zov/clock.h>

#include <set>

#include "net/data_center_client.h"
#include "net/entry_port_fetcher.h"
#include "net/reference_data.h"
#include "net/service_endpoints.h"
#include "net/strategy_center_client.h"
#include "net/ticks_history.h"
#include "sandbox/sandbox.h"

using quorvel::net::CurrentReferenceData;
using quorvel::net::EntryPortFetcher;
using quorvel::net::PublishReferenceData;

namespace {

// One sandbox is started for the whole suite and shared by its tests through a static pointer, so
// a test must not leave it in a state that the others can't use.
class SandboxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    world_ = new sandbox::Sandbox(sandbox::SandboxOptions::ForTests());
    const zov::Status started = world_->Start();
    ASSERT_TRUE(started.ok()) << started.message();
  }
  static void TearDownTestSuite() {
    delete world_;
    // Cleared after deletion so that no dangling pointer remains.
    world_ = nullptr;
  }
  static sandbox::Sandbox* world_;
};
sandbox::Sandbox* SandboxTest::world_ = nullptr;

TEST_F(SandboxTest, LoadReferenceDataLoadsEverythingTheSandboxServes) {
  // Empties the process-wide reference data first, so that what is checked below can only come
  // from this load.
  PublishReferenceData(nullptr);
  CDataCenterClient client;
  client.Connect(world_->Address("data_center"));
  zov::ManualClock clock;
  LoadReferenceData(client, clock);
  const auto data = CurrentReferenceData();
  const sandbox::DemoData& demo = world_->demo();

  std::set<std::string> symbols;
  // The loaded map has one entry per key, so the demo rows are reduced to distinct symbols first:
  // two rows with the same symbol count as one.
  for (const auto& s : demo.market_symbols) symbols.insert(s.symbol());
  EXPECT_EQ(data->marketSymbolMap.size(), symbols.size());
  EXPECT_EQ(data->allMarketSymbolList.size(), symbols.size());
  for (const auto& stock : demo.stocks) {
    SCOPED_TRACE(stock.symbol());
    const stStocks* loaded = data->FindStock(stock.symbol());
    // A fatal check, because the name comparison below dereferences the pointer.
    ASSERT_NE(loaded, nullptr);
    // A demo stock without a name need only be present; its loaded name is not compared.
    if (!stock.name().empty()) {
      EXPECT_EQ(loaded->name, stock.name());
    }
  }
  std::set<std::string> instruments;
  for (const auto& i : demo.instruments) instruments.insert(i.instrument_id());
  EXPECT_EQ(data->instrumentMap.size(), instruments.size());
  std::set<std::string> products;
  for (const auto& p : demo.products) products.insert(p.product_id());
  EXPECT_EQ(data->productMap.size(), products.size());
  EXPECT_EQ(data->hs300SymbolList, demo.hs300);
  EXPECT_EQ(data->zovStockList, demo.zov_pool);
  EXPECT_EQ(data->plateStocksBySymbol.size(), demo.plate_stocks.size());
  EXPECT_EQ(data->hotspotPlateIdList.size(), demo.hotspot_plates.size());
  // Compares just whether both are empty, not how many entries they hold.
  EXPECT_EQ(data->mainInstrumentList.empty(), demo.main_instruments.empty());
  // A fixed number, unlike the other checks, whose expectations are taken from the demo data.
  EXPECT_EQ(data->indexSymbolSet.size(), 7u);
  // Leaves the shared reference data empty again for whatever test runs next.
  PublishReferenceData(nullptr);
}

TEST_F(SandboxTest, LoginWithTheDemoAccount) {
  CStrategyCenterClient client;
  client.Connect(world_->Address("strategy_center"));
  std::string error;
  // The login id is accepted with dashes here and written without them below; both forms name the
  // same account.
  ASSERT_TRUE(client.UserLogin("138-0013-8000", "quorvel123", error)) << error;
  EXPECT_EQ(T_UserContext::Instance()->user_id, 1001);
  EXPECT_FALSE(client.UserLogin("13800138000", "wrong", error));
  // `error` must carry a text after a refusal, since callers show it.
  EXPECT_FALSE(error.empty());
}

TEST_F(SandboxTest, DiscoveryReadsTheSandboxCatalogue) {
  // Only the catalogue's port is handed over, so the matching addresses below must have been read
  // from the catalogue and not from fixed ports.
  EntryPortFetcher fetcher(std::to_string(world_->Port("catalog")));
  const ServiceEndpoints e = ResolveEndpoints("127.0.0.1", 9080, 3, fetcher);
  EXPECT_TRUE(e.discovered);
  EXPECT_EQ(e.strategy_center, world_->Address("strategy_center"));
  EXPECT_EQ(e.data_center, world_->Address("data_center"));
}

TEST_F(SandboxTest, TickServerBarsAndTicks) {
  // front() on an empty list is undefined, hence the fatal check before it.
  ASSERT_FALSE(world_->demo().instruments.empty());
  const std::string symbol = world_->demo().instruments.front().instrument_id();
  const auto channel = CreateLargeMessageChannel(world_->Address("ticks_server"));
  std::vector<stKLineData> bars;
  // The return value and the filled vector are checked separately: a positive result with no bars
  // would be a failure too.
  EXPECT_GT(RequestTicksKLineData(channel, symbol, "1d", "20240101", "20240131", bars), 0);
  EXPECT_FALSE(bars.empty());
  std::vector<T_TickData> ticks_out;
  EXPECT_GT(RequestTicksFromTicksServer(channel, "20240115", symbol, ticks_out), 0);
  ASSERT_FALSE(ticks_out.empty());
  EXPECT_EQ(ticks_out.front().symbol, symbol);
}

}  // namespace
