// The host tools against the in-process sandbox: the demo user's strategies,
// the data centre, the tick server and the trading centre.
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <zov/clock.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "agent/core/agent_hooks.h"
#include "agent/session/agent_session_manager.h"
#include "agent/tools/host_tools.h"
#include "datacenter.pb.h"
#include "fake_agent_process.h"
#include "message_push.pb.h"
#include "net/channels.h"
#include "net/data_center_client.h"
#include "net/reference_data.h"
#include "net/session_token.h"
#include "net/strategy_center_client.h"
#include "net/trade_client.h"
#include "quorvel/net/message_push_client.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/live_services/live_services.h"
#include "strategy.pb.h"
#include "strategy/kline_cache.h"
#include "strategy/strategy_context.h"
#include "strategy/strategy_versions.h"
#include "strategy_center.pb.h"

namespace quorvel::agent {

using quorvel::net::kRunBacktest;
using quorvel::net::kRunLiveTrading;
using quorvel::net::kRunPaperTrading;
using quorvel::net::TradeReply;

namespace {

using nlohmann::json;

// Monday 2025-01-06 10:00 in Shanghai: the markets are open.
constexpr int64_t kMondayMorningMs = 1736128800000;

// Builds a call as a runtime process would hand it over. Without an input the call carries an
// empty object, not null.
PendingHostToolCall Call(std::string id, std::string name, json input = json::object()) {
  return PendingHostToolCall{std::move(id), std::move(name), std::move(input)};
}

// Shares one sandbox, login and trade client among its tests, because the static members are built
// once for the suite. Changes a test makes to the sandbox's state remain for the tests after it,
// so several tests create their own strategy or compare request counts from before and after. The
// host tools run on clock_, which is separate from the sandbox's clock: advancing one does not
// move the other.
class AgentSandboxTest : public ::testing::Test {
 protected:
  // The order matters. The live services are added before the sandbox starts, addresses are taken
  // from the started sandbox, and the login comes before the reference data and the trade client.
  // ASSERT leaves this function at the first failure, so later steps do not run on a half-built
  // world.
  static void SetUpTestSuite() {
    world_clock_ = new zov::ManualClock(kMondayMorningMs);
    sandbox::SandboxOptions options = sandbox::SandboxOptions::ForTests();
    options.demo_accounts = true;
    options.clock = world_clock_;
    world_ = new sandbox::Sandbox(options);
    sandbox::LiveServicesOptions live_options;
    live_options.quote_feed.push_interval_ms = 0;
    live_options.trading.match_interval_ms = 0;
    live_ = new sandbox::LiveServices(sandbox::AddLiveServices(*world_, live_options));
    ASSERT_TRUE(world_->Start().ok());
    CStrategyCenterClient::Instance()->Connect(world_->Address("strategy_center"));
    CDataCenterClient::Instance()->Connect(world_->Address("data_center"));
    std::string error;
    ASSERT_TRUE(CStrategyCenterClient::Instance()->UserLogin("13800138000", "quorvel123", error)) << error;
    LoadReferenceData(*CDataCenterClient::Instance(), *world_clock_);
    trade_client_ = new CTradeClient(CreateLargeMessageChannel(world_->Address("trading_center")),
                                     world_->Address("trading_center"), nullptr);
  }
  static void TearDownTestSuite() {
    // Replaces the engine's handles with empty ones, so that the context no longer holds the trade
    // client deleted next.
    strategy::StrategyContext::Instance().Start({}, {}, nullptr);
    delete trade_client_;
    // The sandbox goes before the live services that were added to it, and the clock goes last
    // because the sandbox was given a pointer to it.
    delete world_;
    delete live_;
    delete world_clock_;
  }
  void SetUp() override {
    // Hooks are global to the process, so one left by another test would answer for this one and
    // could, for example, give a consent that this test expects to be absent.
    agent_hooks::ClearAll();
    auto user = T_UserContext::Instance();
    // Loads the list again for each test, since earlier tests may have created or deleted
    // strategies.
    ASSERT_TRUE(CStrategyCenterClient::Instance()->QueryStrategyList(user->user_id));
    std::lock_guard lock(user->mutex);
    for (const auto& [id, info] : user->strategies) {
      // Keeps the first strategy of each run type in the map's order. The ids start at 0 for each
      // test and stay 0 if the list has no strategy of that type, which is why some tests first
      // assert that an id is above 0.
      if (!backtest_id_ && info->run_type == kRunBacktest) backtest_id_ = id;
      if (!paper_id_ && info->run_type == kRunPaperTrading) paper_id_ = id;
      if (!live_id_ && info->run_type == kRunLiveTrading) live_id_ = id;
    }
  }
  void TearDown() override {
    // Callbacks set by a test capture its local variables by reference, and the engine handles may
    // point to a local cache. Both are gone once the test body returns, so the hooks and handles
    // are dropped here.
    agent_hooks::ClearAll();
    strategy::StrategyContext::Instance().Start({}, {}, nullptr);
  }
  // Runs a batch through the dispatcher and returns the answers given at once. A backtest that was
  // started has no entry, so the result can be shorter than the batch. The calls run under the
  // owner name "agent-1".
  std::vector<HostToolResult> Dispatch(std::vector<PendingHostToolCall> calls, int32_t default_id = 0,
                                       TraderBinding binding = {}) {
    std::vector<HostToolResult> results;
    DispatchHostToolCall(context_, results, calls, default_id, "默认", binding, "agent-1");
    return results;
  }
  // For calls that are answered immediately. ASSERT cannot be used in a function that returns a
  // value, so a missing answer is reported with EXPECT and an empty result is returned instead of
  // reading past the vector.
  HostToolResult One(PendingHostToolCall call, int32_t default_id = 0, TraderBinding binding = {}) {
    auto results = Dispatch({std::move(call)}, default_id, binding);
    EXPECT_EQ(results.size(), 1u);
    return results.empty() ? HostToolResult{} : results[0];
  }
  // Counts the requests a sandbox service has recorded for one RPC. As the sandbox serves the
  // whole suite, callers compare the count before and after an action, or clear the record first.
  template <typename Req>
  static size_t Received(sandbox::RpcRouter& router, const std::string& rpc) {
    return router.ReceivedAs<Req>(rpc).size();
  }

  static zov::ManualClock* world_clock_;
  static sandbox::Sandbox* world_;
  static sandbox::LiveServices* live_;
  static CTradeClient* trade_client_;
  // Declared before context_, which holds its address, so the clock is constructed first and
  // destroyed last.
  zov::ManualClock clock_;
  HostToolContext context_{&clock_};
  int32_t backtest_id_ = 0;
  int32_t paper_id_ = 0;
  int32_t live_id_ = 0;
};
zov::ManualClock* AgentSandboxTest::world_clock_ = nullptr;
sandbox::Sandbox* AgentSandboxTest::world_ = nullptr;
sandbox::LiveServices* AgentSandboxTest::live_ = nullptr;
CTradeClient* AgentSandboxTest::trade_client_ = nullptr;

TEST_F(AgentSandboxTest, BatchWithAStartedBacktestAnswersTheOthersInOrderThenTheResult) {
  ASSERT_GT(backtest_id_, 0);
  // Atomic because the bus may call the subscriber on another thread than the one running the
  // test.
  std::atomic<bool> finished{false};
  const std::string channel = "stgystatus." + std::to_string(backtest_id_);
  const int64_t token = world_->bus().Subscribe([&](const sandbox::ChannelEvent& e) {
    message_push::PushMessage push;
    if (e.channel == channel && push.ParseFromString(e.frame) &&
        push.strategy_status_push().status() == message_push::BACKTEST_FINISH) {
      finished = true;
    }
  });
  const auto results =
      Dispatch({Call("a", "get_terminal_context"), Call("b", "run_backtest", {{"strategy_id", backtest_id_}}),
                Call("c", "list_strategies"), Call("d", "List_strategies")});
  // Ends the subscription while the captured locals are still alive. It follows Dispatch directly,
  // so if finished is true further down, the finish message was published before Dispatch
  // returned.
  world_->bus().Unsubscribe(token);
  // Four calls give three answers: "b" started a backtest and is answered later, while "a", "c"
  // and "d" keep their order. The last one fails because tool names are case-sensitive.
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].call_id, "a");
  EXPECT_EQ(results[1].call_id, "c");
  EXPECT_EQ(results[2].content, "未知宿主工具: List_strategies");
  EXPECT_FALSE(results[2].ok);
  EXPECT_NE(results[1].content.find("演示回测 茅台"), std::string::npos);
  EXPECT_NE(results[1].content.find("| A股 |"), std::string::npos) << results[1].content;
  // The backtest has already finished on the sandbox's side, but it stays pending for the agent
  // until its result is taken. Until then the push channel keeps "ai_agent" among its owners.
  EXPECT_TRUE(IsBacktestPending(context_, backtest_id_));
  EXPECT_EQ(PendingBacktestOwner(context_), "agent-1");
  EXPECT_EQ(CMessagePushClient::Instance()->OwnersOf(channel).count("ai_agent"), 1u);

  // One backtest at a time: while one is pending, a second request gets an immediate refusal, even
  // for the same strategy.
  EXPECT_EQ(One(Call("e", "run_backtest", {{"strategy_id", backtest_id_}})).content,
            "已有回测正在进行中，请等当前回测结束再发起。");
  ASSERT_TRUE(finished.load());
  // Asking with another strategy's id returns nothing and leaves the pending backtest in place, so
  // the next call can still take it.
  EXPECT_FALSE(TakeFinishedBacktest(context_, backtest_id_ + 1000));
  // Taking the result ends the pending state and gives up the push channel. The answer carries the
  // call id "b" of the original request, so it can be matched to that call although it comes late.
  const auto answer = TakeFinishedBacktest(context_, backtest_id_);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->call_id, "b");
  EXPECT_TRUE(answer->ok);
  EXPECT_EQ(answer->content.rfind("✓ 回测完成", 0), 0u) << answer->content;
  EXPECT_EQ(answer->strategy_id, backtest_id_);
  EXPECT_FALSE(IsBacktestPending(context_, backtest_id_));
  EXPECT_TRUE(CMessagePushClient::Instance()->OwnersOf(channel).empty());
}

TEST_F(AgentSandboxTest, BacktestTimesOutOnceAtTheDeadline) {
  EXPECT_TRUE(Dispatch({Call("b", "run_backtest", {{"strategy_id", backtest_id_}})}).empty());
  // The deadline is 600000 ms, ten minutes on clock_. At 599999 nothing is returned, and one
  // millisecond more gives the timeout.
  clock_.Advance(599999);
  EXPECT_FALSE(WaitBacktestResult(context_));
  clock_.Advance(1);
  const auto timeout = WaitBacktestResult(context_);
  ASSERT_TRUE(timeout);
  EXPECT_EQ(timeout->call_id, "b");
  EXPECT_FALSE(timeout->ok);
  EXPECT_EQ(timeout->strategy_id, backtest_id_);
  // Reporting the timeout also clears the pending backtest, so the agent does not get a second
  // answer to the same call.
  EXPECT_FALSE(WaitBacktestResult(context_));
}

TEST_F(AgentSandboxTest, BacktestOfAPaperStrategyIsRefusedAndNothingStarts) {
  auto& router = world_->strategy_center().router();
  const size_t before = Received<strategy_center::StartupStrategyReq>(router, "StartupStrategy");
  // The call also carries code, so the refusal has to come before the strategy is touched or
  // started.
  const auto r = One(Call("p", "run_backtest", {{"strategy_id", paper_id_}, {"python_code", "x = 1"}}));
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.content.find(kBacktestOnlyForBacktestStrategies), std::string::npos);
  EXPECT_EQ(Received<strategy_center::StartupStrategyReq>(router, "StartupStrategy"), before);
  EXPECT_FALSE(IsBacktestPending(context_, paper_id_));
}

TEST_F(AgentSandboxTest, BacktestResultsAndTradeDetailsOfStoredRecords) {
  sandbox::StrategyRecord record;
  record.user_id = 1001;
  record.name = "results";
  record = world_->state().CreateStrategy(record);
  world_->state().OpenRecords(record, {});
  // A new strategy has records but no backtest yet. The three tools answer this case with a fixed
  // sentence each, not with tables full of zeros.
  EXPECT_EQ(One(Call("r", "get_backtest_results", {{"strategy_id", record.strategy_id}})).content,
            "未找到回测结果或查询失败");
  EXPECT_EQ(One(Call("r", "get_strategy_pnl_overview", {{"strategy_id", record.strategy_id}})).content,
            "没有查到策略盈亏总览");
  EXPECT_EQ(One(Call("t", "get_trade_details", {{"strategy_id", record.strategy_id}})).content,
            "无平仓记录（请先运行回测）");

  world_->state().UpdateRecords(record.strategy_id, [](sandbox::StrategyRecords& r) {
    datacenter::UpdateBacktestSummaryReq summary;
    // The summary has no starting cash, so the 200000 of the returns reply must be used. With an
    // equity of 210000 the gain is 10000 / 200000 = 5.00%.
    summary.set_init_cash(0);
    summary.set_equity(210000);
    r.backtest_summary = summary;
    datacenter::UpdateBacktestReturnsReq returns;
    returns.set_init_cash(200000);
    for (double pl : {1000.0, -3000.0}) {
      auto* day = returns.add_daily_pl_list();
      day->set_long_pl(pl);
    }
    r.backtest_returns = returns;
    // Chosen so that a zero lies between two losing streaks of equal length: -1 and -2, then -3
    // and -4. The one winner comes last.
    for (double profit : {-1.0, -2.0, 0.0, -3.0, -4.0, 5.0}) {
      datacenter::StrategyHold h;
      h.set_symbol("rb2505");
      h.set_buysell('B');
      h.set_profit(profit);
      r.backtest_close_orders.push_back(h);
    }
  });
  const auto results = One(Call("r", "get_backtest_results", {{"strategy_id", record.strategy_id}}));
  ASSERT_TRUE(results.ok);
  // Return against the reply's 200000; drawdown from the daily list: peak 201000, value 198000.
  EXPECT_NE(results.content.find("| **总收益率** | **+5.00%** |"), std::string::npos) << results.content;
  EXPECT_NE(results.content.find("| 最大回撤 | 1.49% |"), std::string::npos) << results.content;
  // The trade with zero profit counts neither as won nor as lost, so six trades give 1 and 4. The
  // ratio below divides the sums, 5 / (1 + 2 + 3 + 4) = 0.50. Averages per trade would give 5 /
  // 2.5 = 2.00.
  EXPECT_NE(results.content.find("| 胜 / 负 | 1 / 4 |"), std::string::npos);
  EXPECT_NE(results.content.find("| 盈亏比 | 0.50 |"), std::string::npos);

  const auto details =
      One(Call("t", "get_trade_details", {{"strategy_id", record.strategy_id}, {"limit", 5}}));
  ASSERT_TRUE(details.ok);
  EXPECT_NE(details.content.find("## 交易明细（共 6 笔，显示 5 笔）"), std::string::npos) << details.content;
  // These are closing orders, so a buy closes a short position and the table shows the side of the
  // position, not that of the order.
  EXPECT_NE(details.content.find("| 1 | rb2505 | 空 |"), std::string::npos);
  // The zero ends the first streak. Both streaks have two trades, and on a tie the first is kept,
  // so the loss is -1 - 2 = -3.00 and not -7.00.
  EXPECT_NE(details.content.find("- 最大连续亏损: 2 笔，累计亏损 -3.00"), std::string::npos)
      << details.content;
  // A limit given as text is not read as a number: the call still succeeds, with a default large
  // enough to show the six trades.
  EXPECT_NE(One(Call("t", "get_trade_details", {{"strategy_id", record.strategy_id}, {"limit", "5"}}))
                .content.find("显示 6 笔"),
            std::string::npos);
}

TEST_F(AgentSandboxTest, BoundTraderAlwaysWorksOnItsOwnStrategy) {
  // Bound to strategy 12. The call names 30 and the default is 5, and the binding wins over both.
  // The two checks that follow use no binding: there the call's own id comes first, and an id of 0
  // falls back to the default.
  const TraderBinding bound{true, 12, "paper", "dip", false};
  EXPECT_NE(
      One(Call("o", "get_strategy_orders", {{"strategy_id", 30}}), 5, bound).content.find("strategy_id=12"),
      std::string::npos);
  EXPECT_NE(One(Call("o", "get_strategy_orders", {{"strategy_id", 30}}), 5).content.find("strategy_id=30"),
            std::string::npos);
  EXPECT_NE(One(Call("o", "get_strategy_orders", {{"strategy_id", 0}}), 5).content.find("strategy_id=5"),
            std::string::npos);
}

TEST_F(AgentSandboxTest, PositionShowsFloatingProfitFromTheQuoteProvider) {
  world_->state().UpdateRecords(paper_id_, [](sandbox::StrategyRecords& r) {
    datacenter::StrategyPosition p;
    p.set_symbol("rb2505");
    p.set_buysell('B');
    p.set_multiplier(10);
    p.set_volume(3);
    p.set_avg_price(100.0);
    r.positions = {p};
  });
  // Only rb2505 has a quote; other symbols get a default-constructed one.
  agent_hooks::SetAgentQuoteCallbacks(
      [](const std::string& s) {
        return s == "rb2505" ? SymbolQuote{true, 101.5, 100, 101.4, 101.6} : SymbolQuote{};
      },
      {});
  const auto r = One(Call("p", "get_strategy_positions", {{"strategy_id", paper_id_}}));
  EXPECT_TRUE(r.ok);
  // Floating profit is the price difference times volume times multiplier: (101.5 - 100.0) * 3 *
  // 10 = 45.00 for a long position.
  EXPECT_NE(r.content.find("| rb2505 | 买/多 | 3 | 100.0000 | 101.5000 | +45.00 |"), std::string::npos)
      << r.content;
}

TEST_F(AgentSandboxTest, LogsFetchAtMost500AndPrint80Matches) {
  sandbox::StrategyRecord record;
  record.user_id = 1001;
  record.name = "logs";
  record = world_->state().CreateStrategy(record);
  world_->state().OpenRecords(record, {});
  // Writes 95 lines at level 3. The single line at level 1 that follows is not among the matches,
  // which shows that the tool filters by level when the call names none.
  for (int i = 0; i < 95; ++i)
    world_->state().AppendStrategyLog(record.strategy_id, 3, "line " + std::to_string(i));
  world_->state().AppendStrategyLog(record.strategy_id, 1, "plain info");
  auto& router = world_->data_center().router();
  // Empties the record so that the size check below counts only the request made by this test.
  router.ClearReceived();
  const auto r = One(Call("l", "get_strategy_logs", {{"strategy_id", record.strategy_id}, {"limit", 1000}}));
  const auto asked = router.ReceivedAs<datacenter::GetStrategyLogsReq>("GetStrategyLogs");
  ASSERT_EQ(asked.size(), 1u);
  // The limit of 1000 is cut to 500 before the request is sent. Of the 95 matches only 80 are
  // printed, so fetching and printing have separate limits.
  EXPECT_EQ(asked[0].limit(), 500);
  EXPECT_TRUE(r.ok);
  EXPECT_NE(r.content.find("- 匹配条数: 95"), std::string::npos) << r.content;
  EXPECT_NE(r.content.find("\n> 仅显示前 80 条，共 95 条匹配记录。\n"), std::string::npos);
  EXPECT_NE(r.content.find("### 自我修复建议"), std::string::npos);
}

TEST_F(AgentSandboxTest, KlinesAskTwentyBarsAndFallBackToTheCacheWhenTheTickServerIsLate) {
  strategy::StrategyRunParams params;
  params.ticks_server_address = world_->Address("ticks_server");
  strategy::KLineCache cache;
  cache.Init();
  // Twenty-five daily bars, one day of 86400 seconds apart, with prices rising by 1 from 3.0. Each
  // bar can thus be recognised by its price, and the last one is 3 + 24 = 27.
  std::vector<stKLineData> cached(25);
  for (size_t i = 0; i < cached.size(); ++i) {
    cached[i].timestamp = 1735000000 + static_cast<int64_t>(i) * 86400;
    cached[i].open = cached[i].close = cached[i].high = cached[i].low = 3.0 + static_cast<double>(i);
    cached[i].volume = 100;
  }
  cache.PutBars("sh600000", "1d", cached);
  strategy::EngineHandles handles;
  handles.kline_cache = &cache;
  // The context now holds a pointer to the local cache. TearDown replaces the handles before
  // another test can use them.
  strategy::StrategyContext::Instance().Start(handles, params, nullptr);

  const auto quick = One(Call("k", "get_symbol_klines", {{"symbol", "sh600000"}, {"count", 5}}));
  ASSERT_TRUE(quick.ok) << quick.content;
  // A count of 5 is raised to 20 bars, and the table prints only the latest 15 of them.
  EXPECT_NE(quick.content.find("sh600000 1d 共 20 根，下表为最近 15 根"), std::string::npos) << quick.content;

  // Delays one answer by 9000 ms, longer than the tool is willing to wait. It must then serve the
  // bars from the cache, again 20 although the cache holds 25.
  world_->ticks().router().InjectFault("GetKLineData", {.delay_ms = 9000, .times = 1});
  const auto late = One(Call("k", "get_symbol_klines", {{"symbol", "sh600000"}, {"count", 5}}));
  // The sandbox is shared, so a fault that was not used up would hit a later test.
  world_->ticks().router().ClearFaults();
  ASSERT_TRUE(late.ok) << late.content;
  EXPECT_NE(late.content.find("| 27.0000 |"), std::string::npos) << late.content;  // the cache's last bar
  EXPECT_NE(late.content.find("共 20 根"), std::string::npos);
}

TEST_F(AgentSandboxTest, ModifiedCodeReachesTheCentreAndTheEditorOnceThroughASession) {
  int refreshed = 0;
  agent_hooks::SetAgentCodeChangedCallback([&](int32_t id, const std::string& code) {
    EXPECT_EQ(id, backtest_id_);
    EXPECT_EQ(code, "# new code\n");
    ++refreshed;
  });
  // The process id keeps test runs that go on at the same time out of each other's folder.
  const auto root = std::filesystem::temp_directory_path() / ("agent_ws_" + std::to_string(::getpid()));
  strategy::SetStrategyWorkspaceRoot(root);
  testing::FakeProcessFactory factory;
  {
    // The manager lives in an inner scope, so it is destroyed before the workspace root is reset
    // and the folder removed.
    AgentSessionManager manager(factory.Make(), &clock_);
    AgentConfig config;
    config.api_key = "k";
    manager.SetConfig(config);
    ASSERT_TRUE(manager.StartAgent(backtest_id_, "bt"));
    auto& router = world_->strategy_center().router();
    const size_t before = Received<strategy_center::ModifyCodeReq>(router, "ModifyCode");
    // The call names no strategy, so the session has to supply its own, the one it was started
    // for.
    factory.made[0]->queued_calls = {Call("m", "modify_strategy_code", {{"python_code", "# new code\n"}})};
    // One poll covers the whole path: it takes the queued call from the process, runs it and hands
    // the response back to the same process.
    manager.PollSessions();
    ASSERT_EQ(factory.made[0]->responses.size(), 1u);
    EXPECT_TRUE(factory.made[0]->responses[0].ok) << factory.made[0]->responses[0].content;
    EXPECT_EQ(Received<strategy_center::ModifyCodeReq>(router, "ModifyCode"), before + 1);
    // Reading the list of modified strategies empties it, so a caller sees each change once. The
    // second read has to return nothing.
    EXPECT_EQ(manager.TakeCodeModifiedStrategies(), std::vector<int32_t>{backtest_id_});
    EXPECT_TRUE(manager.TakeCodeModifiedStrategies().empty());
  }
  EXPECT_EQ(refreshed, 1);
  strategy::SetStrategyWorkspaceRoot({});
  std::filesystem::remove_all(root);
}

TEST_F(AgentSandboxTest, CodeVersionsAreKeptPerStrategyInTagOrder) {
  for (const char* tag : {"v1", "auto", "V2"}) {
    EXPECT_TRUE(One(Call("v", "save_strategy_version", {{"strategy_id", backtest_id_}, {"tag", tag}})).ok);
  }
  // A tag that is not text falls back to "auto". A version of that name was saved in the loop, so
  // it is replaced and the strategy still has three versions.
  const auto saved = One(Call("v", "save_strategy_version", {{"strategy_id", backtest_id_}, {"tag", 5}}));
  ASSERT_TRUE(saved.ok) << saved.content;
  // The search includes the bullet, so that it finds the entry in the list and not a mention of
  // the tag elsewhere in the answer.
  const size_t v2 = saved.content.find("`V2`"), automatic = saved.content.find("  - `auto`"),
               v1 = saved.content.find("`v1`");
  // Tags are sorted by byte value, in which capitals come before small letters: "V2", then "auto",
  // then "v1".
  EXPECT_TRUE(v2 < automatic && automatic < v1) << saved.content;
  EXPECT_EQ(context_.versions[backtest_id_].size(), 3u);
  // An empty tag is refused, whereas a call without a tag, as further down, restores "auto". The
  // two cases must not be merged.
  EXPECT_EQ(One(Call("r", "restore_strategy_version", {{"strategy_id", backtest_id_}, {"tag", ""}})).content,
            "tag 必填");
  // The tag "v1" was saved for the backtest strategy only, so the paper strategy does not know it.
  EXPECT_EQ(One(Call("r", "restore_strategy_version", {{"strategy_id", paper_id_}, {"tag", "v1"}})).content,
            "版本 `v1` 不存在");
  int refreshed = 0;
  agent_hooks::SetAgentCodeChangedCallback([&](int32_t, const std::string&) { ++refreshed; });
  const auto restored = One(Call("r", "restore_strategy_version", {{"strategy_id", backtest_id_}}));
  EXPECT_TRUE(restored.ok) << restored.content;
  EXPECT_EQ(restored.content.rfind("已恢复版本 `auto`", 0), 0u);
  EXPECT_EQ(refreshed, 1);
  EXPECT_EQ(
      One(Call("m", "modify_strategy_code", {{"strategy_id", backtest_id_}, {"python_code", 3}})).content,
      "python_code 必填");
}

TEST_F(AgentSandboxTest, DeleteWithTheAgentsConfirmStillAsksTheUser) {
  auto& router = world_->strategy_center().router();
  const size_t before = Received<strategy_center::CloseStrategyReq>(router, "CloseStrategy");
  // The agent sets confirm itself, so it does not count as the user's consent. With no dialog
  // registered there is nobody to ask, and the tool refuses.
  const auto no_dialog = One(Call("d", "delete_strategy", {{"strategy_id", paper_id_}, {"confirm", true}}));
  EXPECT_FALSE(no_dialog.ok);
  EXPECT_EQ(no_dialog.content, kNoUserConsent);
  int asked = 0;
  agent_hooks::SetAgentStrategyUiCallbacks({},
                                           [&](int32_t id, std::string&) {
                                             EXPECT_EQ(id, paper_id_);
                                             ++asked;
                                             // Stands for a user who says no. The answer differs
                                             // from the one without a dialog, so the agent can
                                             // tell a refusal by the user from a missing means to
                                             // ask.
                                             return false;
                                           },
                                           {});
  const auto declined = One(Call("d", "delete_strategy", {{"strategy_id", paper_id_}, {"confirm", true}}));
  EXPECT_FALSE(declined.ok);
  EXPECT_EQ(declined.content, "用户取消了删除策略");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Received<strategy_center::CloseStrategyReq>(router, "CloseStrategy"), before);
}

TEST_F(AgentSandboxTest, LiveActionsNeedTheUsersYes) {
  ASSERT_GT(live_id_, 0);
  auto& router = world_->strategy_center().router();
  const size_t starts = Received<strategy_center::StartupStrategyReq>(router, "StartupStrategy");
  const size_t modifies = Received<strategy_center::ModifyCodeReq>(router, "ModifyCode");
  // With no confirm callback registered, a live strategy is not started. The missing callback
  // counts as a no.
  EXPECT_EQ(One(Call("s", "start_strategy", {{"strategy_id", live_id_}})).content, kNoUserConsent);
  std::string detail;
  agent_hooks::SetAgentUserConfirmCallback([&](const std::string&, const std::string&, const std::string& d) {
    detail = d;
    return false;
  });
  EXPECT_EQ(One(Call("m", "modify_strategy_code", {{"strategy_id", live_id_}, {"python_code", "x"}})).content,
            kNoUserConsent);
  // The box can show the whole diff of the change it asks about.
  EXPECT_NE(detail.find("+ 第 1 行 「x」"), std::string::npos) << detail;
  // Refusals must come before the request: neither the start nor the code change reached the
  // strategy centre.
  EXPECT_EQ(Received<strategy_center::StartupStrategyReq>(router, "StartupStrategy"), starts);
  EXPECT_EQ(Received<strategy_center::ModifyCodeReq>(router, "ModifyCode"), modifies);
}

TEST_F(AgentSandboxTest, ConsentGivenLetsTheActionThrough) {
  sandbox::StrategyRecord record;
  record.user_id = 1001;
  record.run_type = 3;
  record.name = "to delete";
  record = world_->state().CreateStrategy(record);
  world_->state().OpenRecords(record, {});
  // The strategy was created directly in the sandbox's state, so the client's own list has to be
  // loaded again before the tools can find it.
  ASSERT_TRUE(CStrategyCenterClient::Instance()->QueryStrategyList(T_UserContext::Instance()->user_id));
  auto& router = world_->strategy_center().router();
  const size_t starts = Received<strategy_center::StartupStrategyReq>(router, "StartupStrategy");
  std::string asked;
  agent_hooks::SetAgentUserConfirmCallback(
      [&](const std::string& title, const std::string& text, const std::string&) {
        asked = title + "|" + text;
        return true;
      });
  const auto started = One(Call("s", "start_strategy", {{"strategy_id", record.strategy_id}}));
  EXPECT_TRUE(started.ok) << started.content;
  EXPECT_NE(asked.find("to delete"), std::string::npos);
  EXPECT_EQ(Received<strategy_center::StartupStrategyReq>(router, "StartupStrategy"), starts + 1);

  // A call the phone approved needs no dialog.
  std::vector<HostToolResult> results;
  // The last argument marks the batch as already approved. This test registers no delete dialog,
  // which without the approval leads to a refusal, so the deletion succeeds because of that
  // argument.
  DispatchHostToolCall(
      context_, results,
      {Call("d", "delete_strategy", {{"strategy_id", record.strategy_id}, {"confirm", true}})}, 0, "", {},
      "phone-agent", true);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].ok) << results[0].content;
  EXPECT_EQ(results[0].content.rfind("已删除策略", 0), 0u);
  const auto again =
      One(Call("d", "delete_strategy", {{"strategy_id", record.strategy_id}, {"confirm", true}}));
  // The reloaded list no longer holds it.
  EXPECT_EQ(again.content.rfind("找不到策略", 0), 0u) << again.content;
}

TEST_F(AgentSandboxTest, UniverseUpdateRefusesAnArrayWithoutText) {
  // The array holds a number instead of text. The tool refuses it instead of converting the number
  // to a symbol.
  const auto r =
      One(Call("u", "update_strategy_universe", {{"strategy_id", paper_id_}, {"symbols", {600519}}}));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.content, "symbols 必须是字符串数组");
  int changed = 0;
  agent_hooks::SetAgentUniverseChangedCallback([&](int32_t) { ++changed; });
  // The mode is given in capitals and still means merging. The change callback has to fire once
  // for the successful update.
  const auto ok = One(Call("u", "update_strategy_universe",
                           {{"strategy_id", paper_id_}, {"symbols", {"sh600000"}}, {"mode", "MERGE"}}));
  EXPECT_TRUE(ok.ok) << ok.content;
  EXPECT_NE(ok.content.find("已合并更新策略"), std::string::npos);
  EXPECT_EQ(changed, 1);
}

TEST_F(AgentSandboxTest, OrdersNeedAuthorisationLimitsAndReachTheTradingCentre) {
  strategy::EngineHandles handles;
  // The tools get at the trade client through the engine's handles, so an order can only be placed
  // after the context was started with it.
  handles.order_client = trade_client_;
  strategy::StrategyContext::Instance().Start(handles, {}, nullptr);
  auto& router = live_->trading_center->router();
  router.ClearReceived();
  // The two bindings differ only in the last field, the permission to place orders.
  const TraderBinding unauthorised{true, paper_id_, "paper", "", false};
  const TraderBinding trader{true, paper_id_, "paper", "", true};
  const json order = {{"action", "buy_open"}, {"symbol", "sh600000"}, {"price", 11.0}, {"order_type", "mkt"}};
  // Works on a copy, so the shared order stays without a quantity and each call sets its own.
  auto with_qty = [&](int qty) {
    json o = order;
    o["qty"] = qty;
    return o;
  };
  EXPECT_FALSE(One(Call("o", "place_strategy_order", with_qty(100)), 0, unauthorised).ok);
  // One above the upper bound. The check below shows that neither this order nor the unauthorised
  // one was sent.
  EXPECT_EQ(One(Call("o", "place_strategy_order", with_qty(1000001)), 0, trader).content,
            "需要 symbol、price>0，且 0<qty<=1000000");
  EXPECT_TRUE(router.ReceivedAs<::strategy::CreateOrderReq>("CreateOrder").empty());

  // Exactly the upper bound, which is still allowed. The outcome is left unchecked, but the order
  // has to arrive as the first one sent.
  One(Call("o", "place_strategy_order", with_qty(1000000)), 0, trader);
  const auto buy = One(Call("o", "place_strategy_order", with_qty(100)), 0, trader);
  EXPECT_TRUE(buy.ok) << buy.content;
  EXPECT_NE(buy.content.find("这是模拟单。"), std::string::npos);
  // "mkt" in any case is the market order the question of consent said.
  for (const char* type : {"MKT", "Mkt"}) {
    json o = with_qty(100);
    o["order_type"] = type;
    EXPECT_TRUE(One(Call("o", "place_strategy_order", o), 0, trader).ok) << type;
  }
  const auto sent = router.ReceivedAs<::strategy::CreateOrderReq>("CreateOrder");
  // The four orders are the one for 1000000, the plain one for 100 and the two spellings from the
  // loop. "mkt", "MKT" and "Mkt" must arrive as "MKT".
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].volume(), 1000000);
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].order_type(), "MKT") << i;
  EXPECT_EQ(sent[1].strategy_id(), paper_id_);
  // The call gives no strategy id, so the query also takes the strategy from the binding.
  const auto orders = One(Call("q", "get_strategy_orders"), 0, trader);
  EXPECT_NE(orders.content.find("| sh600000 | O | 买 |"), std::string::npos) << orders.content;
}

// The terminal's calls carry the login's session token: the sandbox, like
// the real services, refuses another user's strategy; the trader tools never
// send an order for a strategy the binding does not name.
TEST_F(AgentSandboxTest, AnotherUsersStrategyIsRefusedAndNoOrderLeaves) {
  // Without a token the refusals below could come from a missing login and would prove nothing
  // about ownership.
  ASSERT_FALSE(net::SessionToken().empty());
  sandbox::StrategyRecord record;
  record.user_id = 1002;
  record.run_type = 2;
  record.name = "别人的模拟";
  record = world_->state().CreateStrategy(record);
  // The foreign strategy gets a symbol in its universe, so an empty pool below means that nothing
  // was handed out and not that there was nothing to hand out.
  world_->state().OpenRecords(record, {"sz000001"});
  std::vector<std::string> pool;
  EXPECT_FALSE(CDataCenterClient::Instance()->GetStrategyUniverse(record.strategy_id, pool));
  EXPECT_TRUE(pool.empty());
  // Goes straight to the trade client, past the host tools, so the refusal with code 1404 comes
  // from the service itself.
  const TradeReply direct = trade_client_->BuyOpen(record.strategy_id, "sz000001", 11.0, 100, "LMT");
  EXPECT_EQ(direct.code, 1404);
  EXPECT_EQ(direct.message, "策略不存在");

  strategy::EngineHandles handles;
  handles.order_client = trade_client_;
  strategy::StrategyContext::Instance().Start(handles, {}, nullptr);
  auto& router = live_->trading_center->router();
  // The direct order above did reach the trading centre, so the record is cleared before counting
  // what the host tools send.
  router.ClearReceived();
  // The order names the user's own paper strategy, and the default id is the same one. Each
  // refusal below can therefore only come from the binding, which neither the call nor the default
  // may override.
  const json order = {{"action", "buy_open"},
                      {"symbol", "sh600000"},
                      {"price", 11.0},
                      {"qty", 100},
                      {"strategy_id", paper_id_}};
  struct Row {
    const char* name;
    TraderBinding binding;
    const char* refusal;
  };
  // In the first row the binding is active but has id 0. That must not fall back to the default
  // strategy. The second row pairs paper mode with a live strategy, and the third names the
  // strategy of the other user.
  const Row rows[] = {
      {"no strategy bound", {true, 0, "live", "", true}, "没有绑定策略"},
      {"paper trader bound to a live strategy", {true, live_id_, "paper", "", true}, "不是模拟交易策略"},
      {"another user's strategy", {true, record.strategy_id, "paper", "", true}, "不存在"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto r = One(Call("o", "place_strategy_order", order), paper_id_, row.binding);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.content.find(row.refusal), std::string::npos) << r.content;
  }
  EXPECT_TRUE(router.ReceivedAs<::strategy::CreateOrderReq>("CreateOrder").empty());
  // Covers the direct order too: the refused request left no entry in the other user's records.
  EXPECT_TRUE(world_->state().Records(record.strategy_id).orders.empty());
}

}  // namespace
}  // namespace quorvel::agent
