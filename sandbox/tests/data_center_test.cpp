// The data centre: the demo reference data as the terminal loads it, and
// per-strategy records read back exactly as written.

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <set>

#include "datacenter.grpc.pb.h"
#include "message_push.pb.h"
#include "sandbox/sandbox.h"
#include "sandbox/testing/session_channel.h"
#include "test_support.h"

namespace sandbox {
namespace {

namespace dc = ::datacenter;
using google::protobuf::util::MessageDifferencer;
using testing::OwnChannel;

class DataCenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.Start().ok());
    grpc::ChannelArguments args;
    args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    stub_ = dc::DataCenter::NewStub(
        testing::SessionChannel(world_.Address("data_center"), world_.state().OpenSession(1001), args));
    StrategyRecord record;
    record.user_id = 1001;
    record.name = "记录测试";
    strategy_id_ = world_.state().CreateStrategy(record).strategy_id;
  }

  template <class Req, class Rsp>
  Rsp Call(grpc::Status (dc::DataCenter::Stub::*method)(grpc::ClientContext*, const Req&, Rsp*),
           const Req& request) {
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
    Rsp reply;
    grpc::Status status = (stub_.get()->*method)(&context, request, &reply);
    EXPECT_TRUE(status.ok()) << status.error_message();
    return reply;
  }

  Sandbox world_{SandboxOptions::ForTests()};
  std::unique_ptr<dc::DataCenter::Stub> stub_;
  int strategy_id_ = 0;
};

TEST_F(DataCenterTest, ReferenceDataAsTheTerminalLoadsIt) {
  const auto stocks = Call(&dc::DataCenter::Stub::GetStocks, dc::StocksReq());
  std::set<std::string> exchanges;
  for (const auto& s : stocks.stocks()) {
    exchanges.insert(s.symbol().substr(0, 2));
    EXPECT_EQ(s.symbol().substr(2), s.code());
    EXPECT_FALSE(s.name().empty());
  }
  EXPECT_GE(stocks.stocks_size(), 50);
  EXPECT_EQ(exchanges, (std::set<std::string>{"bj", "sh", "sz"}));

  const auto instruments = Call(&dc::DataCenter::Stub::GetInstruments, dc::GetInstrumentsReq());
  std::set<std::string> futures_exchanges;
  for (const auto& i : instruments.instruments()) futures_exchanges.insert(i.exchange_id());
  EXPECT_GE(instruments.instruments_size(), 20);
  EXPECT_GE(futures_exchanges.size(), 4u);

  // A contract asked for by name is served also when it is no longer listed:
  // its product's specification; a name of no product gets nothing.
  dc::GetInstrumentsReq named;
  named.add_instruments("rb2405");
  named.add_instruments("zz9999");
  const auto expired = Call(&dc::DataCenter::Stub::GetInstruments, named);
  ASSERT_EQ(expired.instruments_size(), 1);
  EXPECT_EQ(expired.instruments(0).instrument_id(), "rb2405");
  EXPECT_EQ(expired.instruments(0).multiple(), 10);
  EXPECT_DOUBLE_EQ(expired.instruments(0).short_margin_ratio(), 0.07);

  // A Hong Kong month asked for by name: its product's exchange terms.
  struct HongKongMonth {
    const char* symbol;
    int multiple;
  };
  for (const HongKongMonth& row : {HongKongMonth{"HSIZ6", 50}, HongKongMonth{"MHIZ6", 10}}) {
    SCOPED_TRACE(row.symbol);
    dc::GetInstrumentsReq month;
    month.add_instruments(row.symbol);
    const auto terms = Call(&dc::DataCenter::Stub::GetInstruments, month);
    ASSERT_EQ(terms.instruments_size(), 1);
    EXPECT_EQ(terms.instruments(0).multiple(), row.multiple);
    EXPECT_DOUBLE_EQ(terms.instruments(0).price_tick(), 1);
    EXPECT_DOUBLE_EQ(terms.instruments(0).long_margin_ratio(), 0.12);
    EXPECT_DOUBLE_EQ(terms.instruments(0).short_margin_ratio(), 0.12);
  }

  dc::GetMarketSymbolsReq all;
  all.set_market(-1);
  const auto symbols = Call(&dc::DataCenter::Stub::GetMarketSymbols, all);
  std::map<int, int> per_market;
  for (const auto& s : symbols.symbols()) ++per_market[s.market()];
  EXPECT_GE(per_market[1], 5);      // indices
  EXPECT_GE(per_market[2002], 3);   // Hong Kong stocks
  EXPECT_GE(per_market[30001], 3);  // forex

  EXPECT_GT(Call(&dc::DataCenter::Stub::GetHS300Stocks, dc::HS300StocksReq()).stocks_size(), 0);
  EXPECT_GT(Call(&dc::DataCenter::Stub::GetProduct, dc::ProductReq()).products_size(), 0);
  EXPECT_GT(Call(&dc::DataCenter::Stub::GetTradeTimes, dc::TradeTimesReq()).tradetimes_size(), 0);
  EXPECT_GT(Call(&dc::DataCenter::Stub::GetHotspotPlates, dc::HotspotPlatesReq()).hotspot_plates_size(), 4);
}

TEST_F(DataCenterTest, MainContractsLeaveOutTheFilteredProducts) {
  for (int seqno : {1, 2}) {
    SCOPED_TRACE(seqno);
    dc::MainInstrumentsReq request;
    request.set_seqno(seqno);
    for (const char* p : {"TS", "T", "TF", "TL"}) request.add_filter_products(p);
    const auto reply = Call(&dc::DataCenter::Stub::GetMainInstruments, request);
    EXPECT_GT(reply.instruments_size(), 15);
    for (const auto& id : reply.instruments()) {
      EXPECT_NE(id.rfind("T2", 0), 0u) << id;
      EXPECT_NE(id.rfind("TF", 0), 0u) << id;
    }
  }
}

TEST_F(DataCenterTest, AChangedPoolIsAnnouncedOnTheStrategysStatusChannel) {
  const std::string channel = "stgystatus." + std::to_string(strategy_id_);
  auto announcements = [&] {
    int count = 0;
    for (const ChannelEvent& event : world_.bus().History()) {
      if (event.channel != channel) continue;
      message_push::PushMessage frame;
      EXPECT_TRUE(frame.ParseFromString(event.frame));
      EXPECT_EQ(frame.strategy_status_push().status(), message_push::UPDATE_UNIVERSE);
      ++count;
    }
    return count;
  };
  dc::UpdateStrategyUniverseReq universe;
  universe.set_strategy_id(strategy_id_);
  universe.add_symbols("sh600519");
  const struct {
    const char* name;
    std::vector<std::string> symbols;
    int announced;
  } rows[] = {{"new pool", {"sh600519"}, 1},
              {"same pool", {"sh600519"}, 1},
              {"changed pool", {"sh600519", "sz000001"}, 2}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    universe.clear_symbols();
    for (const auto& symbol : row.symbols) universe.add_symbols(symbol);
    EXPECT_EQ(Call(&dc::DataCenter::Stub::UpdateStrategyUniverse, universe).error_code(), 0);
    EXPECT_EQ(announcements(), row.announced);
  }
}

TEST_F(DataCenterTest, StrategyRecordsReadBackAsWritten) {
  dc::UpdateStrategyUniverseReq universe;
  universe.set_strategy_id(strategy_id_);
  universe.add_symbols("rb2505");
  universe.add_symbols("sh600519");
  EXPECT_EQ(Call(&dc::DataCenter::Stub::UpdateStrategyUniverse, universe).error_code(), 0);
  dc::GetStrategyUniverseReq get_universe;
  get_universe.set_strategy_id(strategy_id_);
  const auto read_universe = Call(&dc::DataCenter::Stub::GetStrategyUniverse, get_universe);
  ASSERT_EQ(read_universe.symbols_size(), 2);
  EXPECT_EQ(read_universe.symbols(1), "sh600519");

  dc::UpdateBacktestOrdersReq orders;
  orders.set_strategy_id(strategy_id_);
  for (int idx = 0; idx < 3; ++idx) {
    auto* o = orders.add_strategy_orders();
    o->set_strategy_id(strategy_id_);
    o->set_order_id(idx + 1);
    o->set_symbol("rb2505");
    o->set_buysell('B');
    o->set_price(3300.0 + idx);
    o->set_volume(2);
    o->set_status_msg("全部成交");
  }
  Call(&dc::DataCenter::Stub::UpdateBacktestOrders, orders);
  dc::GetBacktestOrdersReq get_orders;
  get_orders.set_strategy_id(strategy_id_);
  const auto read_orders = Call(&dc::DataCenter::Stub::GetBacktestOrders, get_orders);
  ASSERT_EQ(read_orders.strategy_orders_size(), 3);
  for (int idx = 0; idx < 3; ++idx) {
    EXPECT_TRUE(MessageDifferencer::Equals(read_orders.strategy_orders(idx), orders.strategy_orders(idx)));
  }

  dc::UpdateBacktestSummaryReq summary;
  summary.set_strategy_id(strategy_id_);
  summary.set_init_cash(1e6);
  summary.set_equity(1.1e6);
  summary.set_backtest_times("2024-01-01~2024-12-31");
  summary.set_beta(0.8);
  summary.set_trade_count(40);
  summary.set_win_count(22);
  Call(&dc::DataCenter::Stub::UpdateBacktestSummary, summary);
  dc::GetBacktestBalanceReq get_balance;
  get_balance.set_strategy_id(strategy_id_);
  const auto balance = Call(&dc::DataCenter::Stub::GetBacktestBalance, get_balance).strategy_balance();
  EXPECT_DOUBLE_EQ(balance.equity(), 1.1e6);
  EXPECT_EQ(balance.backtest_times(), "2024-01-01~2024-12-31");
  EXPECT_DOUBLE_EQ(balance.beta(), 0.8);
  // The counters move from 34/35 of the summary to 37/38 of the balance.
  EXPECT_EQ(balance.trade_count(), 40);
  EXPECT_EQ(balance.win_count(), 22);
  EXPECT_DOUBLE_EQ(balance.today_init_total_assets(), 0);

  dc::UpdateBacktestReturnsReq returns;
  returns.set_strategy_id(strategy_id_);
  returns.set_init_cash(1e6);
  for (int idx = 0; idx < 4; ++idx) {
    returns.add_timestamps(1'735'000'000 + idx * 86400);
    returns.add_strategy_returns(0.01 * idx);
    returns.add_benchmark_returns(-0.005 * idx);
  }
  Call(&dc::DataCenter::Stub::UpdateBacktestReturns, returns);
  dc::GetBacktestReturnsReq get_returns;
  get_returns.set_strategy_id(strategy_id_);
  const auto read_returns = Call(&dc::DataCenter::Stub::GetBacktestReturns, get_returns);
  ASSERT_EQ(read_returns.timestamps_size(), 4);
  EXPECT_DOUBLE_EQ(read_returns.strategy_returns(3), 0.03);
  EXPECT_DOUBLE_EQ(read_returns.benchmark_returns(2), -0.01);
}

TEST_F(DataCenterTest, LogsComeNewestLimitOldestFirst) {
  for (int idx = 0; idx < 10; ++idx)
    world_.state().AppendStrategyLog(strategy_id_, 1, "line " + std::to_string(idx));
  dc::GetStrategyLogsReq request;
  request.set_strategy_id(strategy_id_);
  request.set_limit(3);
  const auto reply = Call(&dc::DataCenter::Stub::GetStrategyLogs, request);
  ASSERT_EQ(reply.logs_size(), 3);
  EXPECT_EQ(reply.logs(0).log(), "line 7");
  EXPECT_EQ(reply.logs(2).log(), "line 9");

  dc::DeleteStrategyLogsReq del;
  del.set_strategy_id(strategy_id_);
  Call(&dc::DataCenter::Stub::DeleteStrategyLogs, del);
  EXPECT_EQ(Call(&dc::DataCenter::Stub::GetStrategyLogs, request).logs_size(), 0);
}

TEST_F(DataCenterTest, NewsNewestFirstWithinTheLimit) {
  dc::GetNewsBySymbolReq request;
  request.set_symbol("sh600519");
  request.set_limit(3);
  const auto reply = Call(&dc::DataCenter::Stub::GetNewsBySymbol, request);
  EXPECT_EQ(reply.err_code(), 0);
  ASSERT_EQ(reply.items_size(), 3);
  EXPECT_TRUE(reply.has_more());
  EXPECT_GT(reply.items(0).publish_time(), reply.items(1).publish_time());
  for (const auto& item : reply.items()) EXPECT_EQ(item.symbol(), "sh600519");

  dc::GetNewsBySymbolReq empty;
  EXPECT_NE(Call(&dc::DataCenter::Stub::GetNewsBySymbol, empty).err_code(), 0);
}

TEST_F(DataCenterTest, StrategyPoolIsKeptPerStrategy) {
  dc::PublishZndpStocksReq publish;
  publish.set_zndp_type("stgyzndp");
  publish.set_strategy_id(strategy_id_);
  publish.add_zndp_stocks2()->set_symbol("sz300750");
  Call(&dc::DataCenter::Stub::PublishZndpStocks, publish);

  dc::GetZndpStocksReq mine;
  mine.set_zndp_type("stgyzndp");
  mine.set_strategy_id(strategy_id_);
  const auto read = Call(&dc::DataCenter::Stub::GetZndpStocks, mine);
  ASSERT_EQ(read.zndp_stocks2_size(), 1);
  EXPECT_EQ(read.zndp_stocks2(0).symbol(), "sz300750");
  dc::GetZndpStocksReq other = mine;
  other.set_strategy_id(strategy_id_ + 1);
  {  // an unknown strategy reads as missing
    grpc::ClientContext context;
    dc::GetZndpStocksRsp reply;
    const grpc::Status status = stub_->GetZndpStocks(&context, other, &reply);
    EXPECT_EQ(status.error_code(), grpc::NOT_FOUND);
    EXPECT_EQ(reply.zndp_stocks2_size(), 0);
  }

  dc::GetZndpStocksReq market;
  market.set_zndp_type("hs300.week");
  const auto pools = Call(&dc::DataCenter::Stub::GetZndpStocks, market);
  EXPECT_GT(pools.zndp_stocks1_size() + pools.zndp_stocks4_size(), 0);
}

TEST_F(DataCenterTest, KLinesFromTheSameGeneratorAsTheTickServer) {
  dc::GetKLineDataReq request;
  request.set_symbol("sh600519");
  request.set_ktype("1d");
  request.set_start_time(DaysFromCivil(20250106) * 86400);
  request.set_stop_time(DaysFromCivil(20250110) * 86400);
  const auto reply = Call(&dc::DataCenter::Stub::GetKLineData, request);
  ASSERT_EQ(reply.klinedata_size(), 5);
  ASSERT_EQ(reply.klinedata(0).datas_size(), 5);  // open, high, low, close, volume
  const auto& monday = reply.klinedata(0).datas();
  EXPECT_GE(monday[1], monday[0]);
  EXPECT_LE(monday[2], monday[3]);
}

}  // namespace
}  // namespace sandbox
