#include "net/reference_data.h"

#include <gtest/gtest.h>
#include <zov/clock.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "fake_data_center.h"
#include "net/call_budget.h"
#include "net/data_center_client.h"
#include "test_support.h"

using quorvel::net::CurrentReferenceData;
using quorvel::net::kMainIndices;
using quorvel::net::MainIndex;
using quorvel::net::PublishReferenceData;
using quorvel::net::ReferenceData;

namespace {

class ReferenceDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PublishReferenceData(nullptr);  // start from empty containers
    client.Connect(server.address());
  }
  void TearDown() override { PublishReferenceData(nullptr); }

  void AddSymbol(const std::string& symbol, const std::string& cname, double tick = 0, int market = 1) {
    auto* s = service.symbols.add_symbols();
    s->set_symbol(symbol);
    s->set_cname(cname);
    s->set_price_tick(tick);
    s->set_market(market);
  }

  quorvel::net::testing::FakeDataCenter service;
  quorvel::net::testing::InProcessServer server{&service};
  CDataCenterClient client;
  // 2024-03-15 10:00 in Shanghai.
  zov::ManualClock clock{1710468000000};
};

TEST_F(ReferenceDataTest, EmptyRepliesLeaveExactlyTheSevenIndices) {
  quorvel::net::testing::LogCapture log;
  LoadReferenceData(client, clock);
  const auto data = CurrentReferenceData();
  ASSERT_EQ(data->stockMap.size(), 7u);
  EXPECT_EQ(data->indexSymbolSet.size(), 7u);
  for (const MainIndex& index : kMainIndices) {
    SCOPED_TRACE(index.symbol);
    const stStocks* stock = data->FindStock(index.symbol);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(stock->name, index.name);
    EXPECT_EQ(stock->industry, "指数");
    EXPECT_EQ(stock->multiple, 1);
    EXPECT_DOUBLE_EQ(stock->tick, 0.01);
    EXPECT_EQ(stock->code, std::string(index.symbol).substr(2));
    EXPECT_TRUE(ReferenceData::IsMember(data->indexSymbolSet, index.symbol));
  }
  EXPECT_TRUE(log.Contains("加载指数, 个数=7")) << log.text();
  EXPECT_TRUE(log.Contains("加载市场商品, 个数=0"));
  EXPECT_TRUE(log.Contains("加载主力合约, 个数=0"));
  EXPECT_FALSE(log.Contains("加载热点1="));
  EXPECT_EQ(service.last_trade_date, "2024-03-15");
}

TEST_F(ReferenceDataTest, SymbolTableCompletesStocksAndIndices) {
  AddSymbol("sz000001", "平安银行");
  AddSymbol("shx", "", 0.05);
  AddSymbol("sh", "");
  AddSymbol("SH600000", "upper");
  AddSymbol("bj430047", "bj");
  AddSymbol("sh000001", "上证综指", 0.001);
  auto* named = service.stocks.add_stocks();
  named->set_symbol("sz399001");
  named->set_name("深成指");  // has a name: left exactly as sent
  auto* unnamed = service.stocks.add_stocks();
  unnamed->set_symbol("sh000300");
  LoadReferenceData(client, clock);
  const auto data = CurrentReferenceData();
  EXPECT_EQ(data->FindStock("sz000001")->code, "000001");
  EXPECT_EQ(data->FindStock("sz000001")->name, "平安银行");
  EXPECT_DOUBLE_EQ(data->FindStock("sz000001")->tick, 0.01);
  EXPECT_EQ(data->FindStock("shx")->code, "x");
  EXPECT_DOUBLE_EQ(data->FindStock("shx")->tick, 0.05);
  EXPECT_EQ(data->FindStock("sh")->code, "sh");
  EXPECT_EQ(data->FindStock("SH600000"), nullptr);
  EXPECT_EQ(data->FindStock("bj430047"), nullptr);
  EXPECT_EQ(data->FindStock("sh000001")->name, "上证综指");
  EXPECT_DOUBLE_EQ(data->FindStock("sh000001")->tick, 0.001);
  EXPECT_EQ(data->FindStock("sz399001")->name, "深成指");
  EXPECT_EQ(data->FindStock("sz399001")->industry, "");
  EXPECT_EQ(data->FindStock("sh000300")->name, "沪深300");
  EXPECT_EQ(data->FindStock("sh000300")->industry, "指数");
  EXPECT_EQ(data->allMarketSymbolList.size(), 6u);
  EXPECT_EQ(data->allMarketSymbolList.front(), "SH600000");  // key order
}

TEST_F(ReferenceDataTest, HotTopicsRanksAndPools) {
  for (int id : {0, 11, 12, 13, 14, 15, 16}) service.hotspot_plates.add_hotspot_plates()->set_plate_id(id);
  for (int plate : {11, 12, 13}) {
    auto* row = service.plate_stocks.add_plate_stocks();
    row->set_plate_id(plate);
    row->set_stock_id("sz000001");
  }
  for (auto [rank, symbol] : {std::pair{1, "sz000001"}, std::pair{3, "sh600000"}, std::pair{2, "sz000001"}}) {
    auto* r = service.ranking.add_hotspot_stocks();
    r->set_rank_id(rank);
    r->set_symbol(symbol);
  }
  service.zov.add_zov_stocks("sh600519");
  quorvel::net::testing::LogCapture log;
  LoadReferenceData(client, clock);
  const auto data = CurrentReferenceData();
  EXPECT_TRUE(data->hotTopicSets[0].empty());  // first id is 0
  EXPECT_TRUE(ReferenceData::IsMember(data->hotTopicSets[1], "sz000001"));
  EXPECT_TRUE(ReferenceData::IsMember(data->hotTopicSets[2], "sz000001"));
  EXPECT_EQ(data->plateStocksBySymbol.count("sz000001"), 3u);
  EXPECT_EQ(data->PopularityRank("sz000001"), 2);  // the later entry wins
  EXPECT_EQ(data->PopularityRank("sz000002"), 0);
  EXPECT_EQ(data->popularityRankMap.count("sz000002"), 0u);  // lookups never insert
  EXPECT_TRUE(ReferenceData::IsMember(data->zovStockSet, "sh600519"));
  EXPECT_TRUE(log.Contains("加载热点1=0, 热点2=1, 热点3=1,"));
}

TEST_F(ReferenceDataTest, ReloadReplacesListsAndFailedCallsKeepEarlierData) {
  AddSymbol("sz000001", "平安银行");
  service.mains.add_instruments("rb2405");
  service.hs300.add_stocks("sh600000");
  LoadReferenceData(client, clock);
  service.fail_market_symbols = true;
  quorvel::net::testing::LogCapture log;
  LoadReferenceData(client, clock);
  const auto data = CurrentReferenceData();
  EXPECT_EQ(data->mainInstrumentList, std::vector<std::string>{"rb2405"});
  EXPECT_EQ(data->hs300SymbolList.size(), 1u);
  EXPECT_NE(data->FindMarketSymbol("sz000001"), nullptr);
  EXPECT_TRUE(log.Contains("加载市场商品, 个数=1"));
  EXPECT_TRUE(log.Contains("加载主力合约, 个数=1"));
}

TEST_F(ReferenceDataTest, ReadersKeepTheirSnapshotAcrossAReload) {
  LoadReferenceData(client, clock);
  const auto before = CurrentReferenceData();
  AddSymbol("sz000002", "万科A");
  LoadReferenceData(client, clock);
  EXPECT_EQ(before->FindStock("sz000002"), nullptr);
  EXPECT_NE(CurrentReferenceData()->FindStock("sz000002"), nullptr);
}

// Terms and texts are checked where the reply is read: a contract a run
// cannot price with, or a code no field holds, never enters the tables.
TEST_F(ReferenceDataTest, BadTermsAndOverlongTextsAreRefusedByName) {
  struct Row {
    const char* name;
    double tick;
    int multiplier;
    double long_margin;
    double short_margin;
    bool kept;
  };
  const Row rows[] = {
      {"rb2505", 1, 10, 0.1, 0.1, true},
      {"nan2505", std::nan(""), 10, 0.1, 0.1, false},
      {"zero2505", 0, 10, 0.1, 0.1, false},
      {"neg2505", 1, -10, 0.1, 0.1, false},
      {"inf2505", 1, 10, std::numeric_limits<double>::infinity(), 0.1, false},
      {"minus2505", 1, 10, 0.1, -1, false},
      {"over2505", 1, 10, 0.1, 1.5, false},
  };
  for (const Row& row : rows) {
    auto* instrument = service.instruments.add_instruments();
    instrument->set_instrument_id(row.name);
    instrument->set_price_tick(row.tick);
    instrument->set_multiple(row.multiplier);
    instrument->set_long_margin_ratio(row.long_margin);
    instrument->set_short_margin_ratio(row.short_margin);
  }
  service.instruments.add_instruments()->set_instrument_id(std::string(1 << 20, 'x'));
  AddSymbol(std::string(100, 'y'), "long");
  AddSymbol("sh600000", "浦发银行", 0.01);
  quorvel::net::testing::LogCapture log;
  std::map<std::string, stInstrumentData> instruments;
  client.GetInstruments(instruments);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(instruments.count(row.name), row.kept ? 1u : 0u);
    EXPECT_EQ(log.Count(std::string("合约 ") + row.name + " 的交易参数无效"), row.kept ? 0u : 1u);
  }
  EXPECT_EQ(instruments.size(), 1u);
  EXPECT_TRUE(log.Contains("合约应答中 1 条记录的代码或名称过长，已拒绝")) << log.text();
  std::map<std::string, stMarketSymbolData> symbols;
  client.GetMarketSymbols(1, symbols);
  EXPECT_EQ(symbols.size(), 1u);
  EXPECT_TRUE(log.Contains("市场代码应答中 1 条记录的代码或名称过长，已拒绝"));
}

// A data centre that takes calls and never answers them.
class SilentDataCenter final : public quorvel::net::testing::FakeDataCenter {
 public:
  grpc::Status GetHotspotStocksRank(grpc::ServerContext* context, const datacenter::HotspotStocksRankReq*,
                                    datacenter::HotspotStocksRankRsp*) override {
    ++silent_calls;
    while (!context->IsCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return grpc::Status::CANCELLED;
  }
  grpc::Status GetProduct(grpc::ServerContext* context, const datacenter::ProductReq* req,
                          datacenter::ProductRsp* rsp) override {
    ++later_calls;
    return FakeDataCenter::GetProduct(context, req, rsp);
  }
  std::atomic<int> silent_calls{0};
  std::atomic<int> later_calls{0};
};

// Under one start-up budget the first silent call fails the budget, and every
// call after it fails at once with the text naming the peer.
TEST(ReferenceData, ASilentPeerIsFoundOnceUnderAStartUpBudget) {
  SilentDataCenter service;
  quorvel::net::testing::InProcessServer server{&service};
  CDataCenterClient client;
  client.Connect(server.address());
  zov::ManualClock clock{1710468000000};
  quorvel::net::testing::LogCapture log;
  {
    quorvel::net::CallBudget budget(std::chrono::milliseconds(300));
    LoadReferenceData(client, clock);
    const zov::Status failure = budget.Failure();
    ASSERT_FALSE(failure.ok());
    EXPECT_NE(failure.message().find("127.0.0.1:" + server.address().substr(server.address().rfind(':') + 1)),
              std::string::npos)
        << failure.message();
    // And the silent call's own words, which the login dialog shows.
    EXPECT_EQ(budget.FailedCallText(), "服务器 " + server.address() + " 在 1 秒内没有应答");
  }
  EXPECT_EQ(service.silent_calls.load(), 1);
  EXPECT_EQ(service.later_calls.load(), 0) << "calls after the silent one go nowhere";
  EXPECT_EQ(log.Count("其余启动请求不再发出"), 1u) << log.text();
  EXPECT_EQ(quorvel::net::CallBudget::Current(), nullptr);
  // Outside the budget the facade calls as before.
  std::map<std::string, stProductData> products;
  client.GetProduct(products);
  EXPECT_EQ(service.later_calls.load(), 1);
  PublishReferenceData(nullptr);
}

TEST(CallBudget, ClipsEachCallToWhatIsLeft) {
  zov::ManualClock clock;
  quorvel::net::CallBudget budget(std::chrono::seconds(60), clock);
  EXPECT_EQ(budget.Clip(std::chrono::seconds(120)), std::chrono::seconds(60));
  clock.Advance(50'000);
  EXPECT_EQ(budget.Clip(std::chrono::seconds(20)), std::chrono::seconds(10));
  EXPECT_EQ(budget.Clip(std::chrono::seconds(5)), std::chrono::seconds(5));
  clock.Advance(20'000);
  EXPECT_EQ(budget.Clip(std::chrono::seconds(5)), std::chrono::milliseconds(0));
  budget.NoteCallFailed(static_cast<int>(grpc::StatusCode::NOT_FOUND), "ipv4:127.0.0.1:1", "no such");
  EXPECT_TRUE(budget.Failure().ok()) << "an answer, even a refusal, is not a dead peer";
  budget.NoteCallFailed(static_cast<int>(grpc::StatusCode::DEADLINE_EXCEEDED), "ipv4:127.0.0.1:1", "late");
  EXPECT_NE(budget.Failure().message().find("启动总时限 60 秒"), std::string::npos)
      << budget.Failure().message();
  EXPECT_EQ(budget.Failure().message().rfind("服务 127.0.0.1:1 ", 0), 0u)
      << "the address as the user gave it";
}

TEST(ReferenceData, UnconnectedFacadeStillGivesTheIndices) {
  PublishReferenceData(nullptr);
  CDataCenterClient client;
  zov::ManualClock clock;
  LoadReferenceData(client, clock);
  EXPECT_EQ(CurrentReferenceData()->stockMap.size(), 7u);
  PublishReferenceData(nullptr);
}

}  // namespace
