// Demo futures roll with the world's date: whatever day a sandbox starts on,
// its contracts expire after it and the nearest one quotes.

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include "datacenter.grpc.pb.h"
#include "live_world.h"
#include "sandbox/testing/session_channel.h"

namespace sandbox::testing {
namespace {

// 2026-12-17 10:00:00 in Shanghai, a Thursday.
constexpr int64_t kLateMorningMs = 1797472800000;

TEST(RollingContractsTest, ContractsExpireAfterTheWorldsToday) {
  zov::ManualClock clock{kLateMorningMs};
  SandboxOptions options = SandboxOptions::ForTests();
  options.clock = &clock;
  Sandbox world(options);
  LiveServices live = AddLiveServices(world, LiveWorld::Quiet());
  ASSERT_TRUE(world.Start().ok());

  auto data_center = datacenter::DataCenter::NewStub(
      SessionChannel(world.Address("data_center"), world.state().OpenSession(1001)));
  grpc::ClientContext context;
  datacenter::GetInstrumentsRsp instruments;
  ASSERT_TRUE(data_center->GetInstruments(&context, datacenter::GetInstrumentsReq(), &instruments).ok());
  ASSERT_GE(instruments.instruments_size(), 40);
  std::set<std::string> ids;
  for (const auto& inst : instruments.instruments()) {
    SCOPED_TRACE(inst.instrument_id());
    EXPECT_GT(std::stoi(inst.expire_date()), 20261217);
    ids.insert(inst.instrument_id());
  }
  // Nearest listed months: rb trades January, May and October; CZCE codes carry one year digit.
  for (const char* id : {"rb2701", "rb2705", "SA701", "IF2703", "cu2701"}) EXPECT_EQ(ids.count(id), 1u) << id;

  grpc::ClientContext main_context;
  datacenter::MainInstrumentsReq main_req;
  main_req.set_seqno(1);
  main_req.add_products("rb");
  datacenter::MainInstrumentsRsp main;
  ASSERT_TRUE(data_center->GetMainInstruments(&main_context, main_req, &main).ok());
  ASSERT_EQ(main.instruments_size(), 1);
  EXPECT_EQ(main.instruments(0), "rb2701");

  // The main contract quotes in the morning session, with rb's terms.
  const auto quote = live.board->Quote("rb2701");
  EXPECT_GT(quote.last, 1000);
  EXPECT_EQ(quote.trading_day, 20261217);
  EXPECT_EQ(world.demo().InstrumentOf("rb2701")->multiple(), 10);
  // Hong Kong futures: this month's contract still runs.
  EXPECT_EQ(world.demo().MarketOf("HSIZ6"), 2000);
  EXPECT_GT(live.board->Quote("HSIZ6").last, 1000);
  // Default universes follow the roll.
  EXPECT_EQ(world.demo().default_universe.at(4).front(), "rb2701");
  // So do the market-watch futures pools: every contract they list is a listed, quoting one.
  grpc::ClientContext pool_context;
  datacenter::GetZndpStocksReq pool_req;
  pool_req.set_zndp_type("futmain");
  datacenter::GetZndpStocksRsp pool;
  ASSERT_TRUE(data_center->GetZndpStocks(&pool_context, pool_req, &pool).ok());
  int listed = 0;
  for (const auto* list :
       {&pool.zndp_stocks1(), &pool.zndp_stocks2(), &pool.zndp_stocks3(), &pool.zndp_stocks4()}) {
    for (const auto& entry : *list) {
      SCOPED_TRACE(entry.symbol());
      EXPECT_EQ(ids.count(entry.symbol()), 1u);
      EXPECT_GT(live.board->Quote(entry.symbol()).last, 0);
      ++listed;
    }
  }
  EXPECT_GT(listed, 20);
  world.Stop();
}

TEST(HolidayQuotesTest, TheBoardStandsStillOnAHoliday) {
  // 2025-01-29 10:00 and 14:00 in Shanghai: Spring Festival, both markets closed.
  zov::ManualClock clock{1738116000000};
  SandboxOptions options = SandboxOptions::ForTests();
  options.clock = &clock;
  Sandbox world(options);
  LiveServices live = AddLiveServices(world, LiveWorld::Quiet());
  ASSERT_TRUE(world.Start().ok());
  // The last day each market traded before its closure.
  for (const auto& [symbol, last_open] : {std::pair{"sh600519", 20250127}, std::pair{"00700", 20250128}}) {
    SCOPED_TRACE(symbol);
    const auto morning = live.board->Quote(symbol);
    clock.Advance(4 * 3600 * 1000);
    const auto afternoon = live.board->Quote(symbol);
    clock.Advance(-4 * 3600 * 1000);
    EXPECT_EQ(morning.trading_day, last_open);
    EXPECT_EQ(afternoon.trading_day, last_open);
    EXPECT_DOUBLE_EQ(morning.last, afternoon.last);
    EXPECT_EQ(morning.volume, afternoon.volume);
  }
  world.Stop();
}

}  // namespace
}  // namespace sandbox::testing
