// Dispatcher answers that need no service: fixed answers, the binding, the
// backtest time-out, and the K-line tools over the strategy engine's cache.
#include <gtest/gtest.h>
#include <zov/clock.h>

#include "agent/core/agent_hooks.h"
#include "agent/tools/host_tools.h"
#include "net/market_records.h"
#include "strategy/kline_cache.h"
#include "strategy/strategy_context.h"

namespace quorvel::agent {
namespace {

using nlohmann::json;

// Sends single calls through the host-tool dispatcher and compares the answers, mostly the exact
// Chinese texts, without a server. A helper wraps each call and returns its one result; another
// fills the fixture's cache with made-up daily bars and publishes it through the strategy context
// singleton. The agent hooks and that singleton are shared by the whole process, so both are reset
// after each test. The time-out test goes round the dispatcher: it writes the pending backtest
// into the context and moves the manual clock up to its deadline.
class DispatcherTest : public ::testing::Test {
 protected:
  // The cache dies with the fixture while the singleton lives on, so empty handles are started
  // here, while the cache still exists.
  void TearDown() override {
    agent_hooks::ClearAll();
    strategy::StrategyContext::Instance().Start({}, {}, nullptr);
  }
  // The fixed arguments come back in the answers: "seven" as the strategy name and "agent-9" as
  // the caller. If no result arrives, the size check fails and an empty result is returned, so the
  // caller's own checks fail without indexing an empty vector.
  HostToolResult One(const std::string& name, json input = json::object(), TraderBinding binding = {}) {
    std::vector<HostToolResult> results;
    DispatchHostToolCall(context_, results, {{"id-1", name, std::move(input)}}, 7, "seven", binding,
                         "agent-9");
    EXPECT_EQ(results.size(), 1u);
    return results.empty() ? HostToolResult{} : results[0];
  }
  // A cache holding `count` daily bars of "sh600000" closing at `close(i)`.
  template <typename Close>
  void PublishBars(int count, Close close) {
    cache_.Init();
    std::vector<stKLineData> bars(count);
    for (int i = 0; i < count; ++i) {
      // Bar 0 gets timestamp 0 to test the empty time column. The others are 86400 seconds apart,
      // so bar 1 is at 1735086400.
      bars[i].timestamp = i == 0 ? 0 : 1735000000 + i * 86400;
      bars[i].open = bars[i].high = bars[i].low = bars[i].close = close(i);
      bars[i].volume = 10;
    }
    cache_.PutBars("sh600000", "1d", bars);
    strategy::EngineHandles handles;
    handles.kline_cache = &cache_;
    strategy::StrategyContext::Instance().Start(handles, {}, nullptr);
  }

  zov::ManualClock clock_;
  HostToolContext context_{&clock_};
  strategy::KLineCache cache_;
};

TEST_F(DispatcherTest, CapabilityRequestWithAndWithoutTheBridge) {
  const auto fixed = One("request_capability");
  EXPECT_TRUE(fixed.ok);
  EXPECT_EQ(fixed.content, "PC 本机会话不受手机能力级别限制，无需申请权限。");
  std::string caller;
  agent_hooks::SetAgentCapabilityRequestHandler([&](const json& input, const std::string& who) {
    caller = who;
    // The first value of the pair becomes the result's ok and the second its content.
    return std::make_pair(false, "level " + input.value("level", std::string()));
  });
  const auto bridged = One("request_capability", {{"level", "trade"}});
  EXPECT_FALSE(bridged.ok);
  EXPECT_EQ(bridged.content, "level trade");
  EXPECT_EQ(caller, "agent-9");
}

TEST_F(DispatcherTest, BindingAndOrderRefusalsWithoutServices) {
  EXPECT_EQ(One("get_trader_binding").content, "当前会话不是智能体交易员，没有绑定策略，也不能自动下单。");
  // The panel name is matched by case: "LIVE" is not "live" and reads as the paper panel. The
  // empty style reads as 综合.
  const TraderBinding upper{true, 12, "LIVE", "", true};
  EXPECT_NE(One("get_trader_binding", {}, upper).content.find("- 版面: 模拟交易"), std::string::npos);
  EXPECT_NE(One("get_trader_binding", {}, upper).content.find("- 交易风格: 综合"), std::string::npos);
  // The authorisation is checked before the trading channel. Neither call has a channel, but only
  // the authorised one gets far enough to be told so.
  EXPECT_EQ(One("place_strategy_order", {{"qty", 1}}).content,
            "未授权自动交易。请用户在交易员面板点击「授权自动交易」后再下单。");
  EXPECT_EQ(One("place_strategy_order", {{"qty", 1}}, upper).content, "交易通道未连接");
  EXPECT_EQ(
      One("set_order_window", {{"symbol", "a"}, {"price", 1.0}, {"qty", 1}}, {true, 3, "paper", "", false})
          .content,
      "主窗口还不能填写下单窗口");
  bool paper = false;
  std::string side;
  // Only the second callback is given; it is the one that fills the order window.
  agent_hooks::SetAgentQuoteCallbacks(
      {}, [&](bool p, const std::string&, double, int32_t, const std::string& s, const std::string&) {
        paper = p;
        side = s;
        return true;
      });
  const auto filled =
      One("set_order_window", {{"symbol", "a"}, {"price", 1.0}, {"qty", 1}, {"side", "short"}},
          {true, 3, "paper", "", false});
  EXPECT_TRUE(filled.ok);
  EXPECT_TRUE(paper);
  EXPECT_EQ(side, "short");
}

TEST_F(DispatcherTest, OverviewOfAnUnknownStrategyAndAnEmptyList) {
  // The id in the input wins over the 7 that the dispatcher was called with, while the name still
  // comes from the call.
  const auto info = One("get_workspace_info", {{"strategy_id", 424242}});
  ASSERT_TRUE(info.ok);
  EXPECT_NE(info.content.find("| 策略ID | 424242 |\n| 策略名称 | seven |\n| 市场 | — |\n"
                              "| 回测区间 | (未设置) ~ (未设置) |\n| 初始资金 | 100000.00 |\n| 周期 | day |"),
            std::string::npos)
      << info.content;
  EXPECT_NE(info.content.find("5. 若失败，调用 `get_strategy_logs` 定位错误并自我修复\n"), std::string::npos);
  const auto list = One("list_strategies");
  EXPECT_TRUE(list.ok);
  EXPECT_EQ(list.content,
            "**策略列表**\n\n| id | 名称 | 市场 | 状态 | 模式 |\n|---|---|---|---|---|\n\n（当前无策略）\n");
  EXPECT_NE(One("get_terminal_context").content.find("- current_backtest_id: 0\n"), std::string::npos);
}

TEST_F(DispatcherTest, PendingBacktestTimesOutOnceAndResetAnswersNothing) {
  {
    // The inner block gives the mutex back before the calls below use the context.
    std::lock_guard lock(context_.mutex);
    context_.pending = {true, "bt", 8, clock_.SteadyMs() + kBacktestWaitMs, "agent-9"};
  }
  EXPECT_FALSE(TakeFinishedBacktest(context_, 7));
  EXPECT_TRUE(IsBacktestPending(context_, 8));
  // One millisecond before the deadline there is still no answer; at the deadline itself the
  // time-out is due.
  clock_.Advance(kBacktestWaitMs - 1);
  EXPECT_FALSE(WaitBacktestResult(context_));
  clock_.Advance(1);
  const auto timeout = WaitBacktestResult(context_);
  ASSERT_TRUE(timeout);
  EXPECT_EQ(timeout->content, "回测超时（10 分钟无进展），已放弃。请缩小回测区间或检查策略代码。");
  // Handing out the time-out also clears the pending backtest, so the call is answered once.
  EXPECT_FALSE(WaitBacktestResult(context_));

  context_.pending = {true, "bt", 8, clock_.SteadyMs() + kBacktestWaitMs, "agent-9"};
  // A reset works by owner: another agent's reset must leave this backtest pending.
  ResetPendingBacktestOf(context_, "agent-1");
  EXPECT_TRUE(IsBacktestPending(context_, 8));
  ResetPendingBacktestOf(context_, "agent-9");
  EXPECT_FALSE(IsBacktestPending(context_, 8));
}

TEST_F(DispatcherTest, KlinesFromTheCacheWhenThereIsNoTickServer) {
  PublishBars(12, [](int i) { return 10.0 + i; });
  // The request says 1h, but the answer is headed 1d and built from the daily bars in the cache.
  const auto twelve = One("get_symbol_klines", {{"symbol", "sh600000"}, {"ktype", "1h"}});
  ASSERT_TRUE(twelve.ok) << twelve.content;
  EXPECT_NE(twelve.content.find("**最近 K 线** sh600000 1d 共 12 根，下表为最近 12 根"), std::string::npos);
  EXPECT_NE(twelve.content.find("|  | 10.0000 |"), std::string::npos);  // timestamp 0: empty time
  EXPECT_EQ(One("get_symbol_klines").content, "需要 symbol");
  EXPECT_EQ(One("get_symbol_klines", {{"symbol", "zz9"}}).content, "没有取到 zz9 1d K 线");
}

TEST_F(DispatcherTest, IndicatorsNeedTwentyBarsAndReadTheStyle) {
  // One bar short of the minimum of twenty, to pin the limit from below.
  PublishBars(19, [](int) { return 10.0; });
  EXPECT_EQ(One("analyze_indicators", {{"symbol", "sh600000"}}).content,
            "sh600000 1d 只有 19 根 K 线，不足以计算副图指标");
  PublishBars(20, [](int) { return 10.0; });
  const auto flat = One("analyze_indicators", {{"symbol", "sh600000"}});
  ASSERT_TRUE(flat.ok) << flat.content;
  // A flat series has no losses, so the RSI ends at its upper limit of 100 and reads as
  // overbought.
  EXPECT_NE(flat.content.find("| RSI14 | 100.00 |"), std::string::npos) << flat.content;
  EXPECT_NE(flat.content.find("按当前风格「综合」的读法：超买，优先考虑减仓而不是追高"), std::string::npos);
  // The bars are the same as before; the "dip" style changes the wording of the advice.
  const auto dip = One("analyze_indicators", {{"symbol", "sh600000"}}, {true, 7, "paper", "dip", false});
  EXPECT_NE(dip.content.find("「低吸高抛」的读法：偏高，符合高抛观察"), std::string::npos) << dip.content;
}

}  // namespace
}  // namespace quorvel::agent
