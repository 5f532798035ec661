/*
 * Checks what lies between an agent's tool call and its run when the session is driven from a
 * phone: the gate allows the call, denies it with a reason, or holds it and asks the phone. A
 * typical test starts a bridge that has already taken a phone text, passes a call to
 * DecideToolGate as agent a1 and reads the question from the relay. It then answers, lets time
 * pass or ends the turn, and looks at what the fake host was told to run or reject. One call can
 * be held at a time, and an answer must name its question by message id.
 */
#include <cmath>

#include "agent/core/approval_text.h"
#include "bridge_test_support.h"

namespace quorvel::remote::testing {
namespace {

using nlohmann::json;

// The default input is an empty object, not json's null, so a call without arguments still has an
// object to look fields up in.
agent::PendingHostToolCall Call(const std::string& id, const std::string& name, json input = json::object()) {
  return {id, name, std::move(input)};
}

class GateTest : public BridgeTest {
 protected:
  // The phone text comes first because it ties the session to agent a1, whose calls are then
  // gated, and makes p1 the message that questions reply to. Clearing the relay afterwards means
  // the tests count only what their own calls publish.
  std::unique_ptr<MobileAgentBridge> StartWithAgent(const std::string& capability) {
    auto bridge = StartBridge(capability);
    bridge->OnAgentChatMessage(Phone(message_push::AGENT_CHAT_TEXT, "go", "p1"));
    relay_.published.clear();
    return bridge;
  }
  // reply_to must be the message id of the question. detail is raw JSON text and may be left
  // empty, in which case the text alone decides.
  message_push::AgentChatMsg Answer(const std::string& text, const std::string& reply_to,
                                    const std::string& detail = {}) {
    auto m = Phone(message_push::AGENT_CHAT_CONFIRM_RSP, text, "r1");
    m.set_reply_to(reply_to);
    m.set_detail_json(detail);
    return m;
  }
};

TEST_F(GateTest, TwoCancelsAtTradeGiveOneConfirmationThenYesRunsIt) {
  auto bridge = StartWithAgent("trade");
  std::string reason;
  const json input = {{"order_id", 12}, {"symbol", "sh600000"}};
  EXPECT_EQ(bridge->DecideToolGate("a1", Call("c1", "cancel_strategy_order", input), reason),
            agent::kToolGateAsk);
  // The first call is still waiting, so this one is refused at once instead of queued, and the
  // phone sees a single question.
  std::string second;
  EXPECT_EQ(bridge->DecideToolGate("a1", Call("c2", "cancel_strategy_order", input), second),
            agent::kToolGateDeny);
  EXPECT_EQ(second, "已有一条待手机确认的操作，请先在手机上确认或拒绝后再继续。");
  const auto requests = relay_.ChatsOfKind(message_push::AGENT_CHAT_CONFIRM_REQ);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].tool_name(), "cancel_strategy_order");
  // nlohmann::json keeps object keys sorted, so the whole text can be compared. It holds the
  // call's own input together with call_id, timeout_sec and tool.
  EXPECT_EQ(
      requests[0].detail_json(),
      R"({"call_id":"c1","order_id":12,"symbol":"sh600000","timeout_sec":120,"tool":"cancel_strategy_order"})");
  EXPECT_EQ(requests[0].text(), "撤销委托 12（「sh600000」）\n请在 120 秒内确认，超时将自动拒绝。");
  EXPECT_EQ(requests[0].reply_to(), "p1");
  EXPECT_EQ(bridge->GetStatusText(), "待确认");
  EXPECT_EQ(bridge->GetPanelState(), 1);

  // The message id of the question doubles as the id of the confirmation; the final report below
  // replies to it as well.
  const std::string confirmation_id = requests[0].message_id();
  bridge->OnAgentChatMessage(Answer("YES", ""));  // no id: approves nothing
  EXPECT_TRUE(bridge->pending().has_value());
  bridge->OnAgentChatMessage(Answer("YES", "other"));
  EXPECT_TRUE(bridge->pending().has_value());
  bridge->OnAgentChatMessage(Answer("YES", confirmation_id));
  EXPECT_FALSE(bridge->pending().has_value());
  ASSERT_EQ(host_.executed.size(), 1u);
  // The 7 after the @ is the strategy the fake host settles on by default.
  EXPECT_EQ(host_.executed[0], "a1:cancel_strategy_order:c1@7");
  const auto events = relay_.ChatsOfKind(message_push::AGENT_CHAT_TOOL_EVENT);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().text(), "手机已确认：撤销委托 12（「sh600000」）");
  EXPECT_EQ(events.back().reply_to(), confirmation_id);
}

// An answer approves only when it is this user's phone's: an unknown sender
// or another user's id leaves the call waiting.
TEST_F(GateTest, AnAnswerFromNoPhoneOrAnotherUserApprovesNothing) {
  auto bridge = StartWithAgent("trade");
  std::string reason;
  const json input = {{"order_id", 12}, {"symbol", "sh600000"}};
  ASSERT_EQ(bridge->DecideToolGate("a1", Call("c1", "cancel_strategy_order", input), reason),
            agent::kToolGateAsk);
  const auto requests = relay_.ChatsOfKind(message_push::AGENT_CHAT_CONFIRM_REQ);
  ASSERT_EQ(requests.size(), 1u);
  const std::string id = requests[0].message_id();
  // Both answers below carry the right text and the right id, so the sender or the user is the
  // sole reason they can fail.
  auto unknown = Answer("YES", id);
  unknown.set_sender(message_push::AGENT_PEER_UNKNOWN);
  auto foreign = Answer("YES", id);
  foreign.set_user_id("u2");
  for (const auto& answer : {unknown, foreign}) {
    bridge->OnAgentChatMessage(answer);
    EXPECT_TRUE(bridge->pending().has_value());
    EXPECT_TRUE(host_.executed.empty());
  }
  // The same answer from the right user still works, which shows that the two ignored ones did not
  // use up the question.
  auto mine = Answer("YES", id);
  mine.set_user_id("u1");
  bridge->OnAgentChatMessage(mine);
  EXPECT_FALSE(bridge->pending().has_value());
  EXPECT_EQ(host_.executed.size(), 1u);
}

TEST_F(GateTest, DeadlineRefusesTheHeldCall) {
  // 15 is the lowest timeout the config accepts unchanged, so the deadline lies exactly 15000 ms
  // after the question.
  WriteConfig("capability: trade\nterminal_id: term-1\nterminal_name: box\nconfirm_timeout_sec: 15\n");
  auto bridge = MakeBridge();
  ASSERT_TRUE(bridge->Start(&host_, "u1"));
  bridge->OnAgentChatMessage(Phone(message_push::AGENT_CHAT_TEXT, "go", "p1"));
  std::string reason;
  ASSERT_EQ(
      bridge->DecideToolGate("a1", Call("c1", "place_strategy_order", {{"action", "buy_open"}}), reason),
      agent::kToolGateAsk);
  relay_.published.clear();
  // One millisecond short of the deadline the call must still be held. The next step brings the
  // clock to 15000, and reaching the deadline already counts as expired.
  clock_.Advance(14999);
  bridge->Tick();
  EXPECT_TRUE(bridge->pending().has_value());
  clock_.Advance(1);
  bridge->Tick();
  EXPECT_FALSE(bridge->pending().has_value());
  ASSERT_EQ(host_.rejected.size(), 1u);
  // The agent gets the refusal as the result of its held call, and the phone gets the same
  // sentence as an error, so neither side is left waiting.
  EXPECT_EQ(host_.rejected[0], "a1:c1:超时未在手机上确认，已自动拒绝。");
  const auto errors = relay_.ChatsOfKind(message_push::AGENT_CHAT_ERROR);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text(), "超时未在手机上确认，已自动拒绝。");
  EXPECT_NE(ReadFile(LogPath()).find("confirm_timeout 买入开仓"), std::string::npos);
}

TEST_F(GateTest, AnswersDecideByTextAndDetail) {
  // A readable "approved" in the detail wins over the text in both directions: "no" with true
  // approves, and "yes" with 0 refuses, the number zero counting as false. A detail that cannot be
  // parsed, like "{", is ignored and the text decides. Case does not matter, as "yes" and "OK"
  // show.
  struct Row {
    const char* name;
    const char* text;
    const char* detail;
    bool approved;
  } rows[] = {
      {"yes", "yes", "", true},
      {"OK", "OK", "", true},
      {"no", "no", "", false},
      {"no with approved true", "no", R"({"approved":true})", true},
      {"yes with approved 0", "yes", R"({"approved":0})", false},
      {"bad detail", "approved", "{", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The host is shared by the rows while the bridge is new in each, so entries from the row
    // before would spoil the counts below.
    host_.executed.clear();
    host_.rejected.clear();
    auto bridge = StartWithAgent("trade");
    std::string reason;
    ASSERT_EQ(bridge->DecideToolGate("a1", Call("c1", "cancel_strategy_order"), reason), agent::kToolGateAsk);
    bridge->OnAgentChatMessage(Answer(row.text, bridge->pending()->confirmation_id, row.detail));
    EXPECT_EQ(host_.executed.size(), row.approved ? 1u : 0u);
    EXPECT_EQ(host_.rejected.size(), row.approved ? 0u : 1u);
    if (!row.approved) {
      // A refusal is passed on to the agent under the held call's id, so that its tool call gets
      // an answer.
      EXPECT_EQ(host_.rejected[0], "a1:c1:用户已拒绝该操作");
    }
  }
}

TEST_F(GateTest, ClassesAndLevels) {
  // Makes strategy 9 live; 7 has no entry and counts as paper.
  host_.live[9] = true;
  // The level is one test and the strategy another. Starting or stopping runs at once on paper
  // strategy 7 but is held on live 9, and a change to live code is held even at trade, so a higher
  // level does not remove the question. Deleting is held for paper too. The reason is filled in
  // for denials alone and stays empty when a call is allowed or held.
  struct Row {
    const char* name;
    const char* level;
    const char* tool;
    int32_t strategy;
    agent::ToolGateDecision decision;
    std::string reason;
  } rows[] = {
      {"read-only at readonly", "readonly", "list_strategies", 7, agent::kToolGateAllow, ""},
      {"develop at readonly", "readonly", "run_backtest", 7, agent::kToolGateDeny,
       "手机端远程会话当前为只读级别，不允许修改策略代码或发起回测。请先调用 "
       "request_capability(target=\"develop\", "
       "reason=\"...\")，等用户在手机上批准后再重试。"},
      {"develop at develop", "develop", "run_backtest", 7, agent::kToolGateAllow, ""},
      {"order at develop", "develop", "place_strategy_order", 7, agent::kToolGateDeny,
       "手机端远程会话当前为 develop 级别，不允许下单或撤单。请先调用 request_capability(target=\"trade\", "
       "reason=\"...\")，等用户在手机上批准临时交易权限后再重试。批准后每笔交易仍需单独确认。"},
      {"unknown tool", "trade", "format_disk", 7, agent::kToolGateDeny,
       "工具 format_disk 未对手机端远程会话开放。"},
      {"delete is held", "develop", "delete_strategy", 7, agent::kToolGateAsk, ""},
      {"start paper runs", "develop", "start_strategy", 7, agent::kToolGateAllow, ""},
      {"start live is held", "develop", "start_strategy", 9, agent::kToolGateAsk, ""},
      {"modify live is held", "trade", "modify_strategy_code", 9, agent::kToolGateAsk, ""},
      {"stop live is held", "develop", "stop_strategy", 9, agent::kToolGateAsk, ""},
      {"stop paper runs", "develop", "stop_strategy", 7, agent::kToolGateAllow, ""},
      {"live pool change is held", "develop", "update_strategy_universe", 9, agent::kToolGateAsk, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    host_.strategy = row.strategy;
    // A new bridge for each row: a call held by the row before would otherwise get the next one
    // denied for waiting on the phone.
    auto bridge = StartWithAgent(row.level);
    std::string reason;
    EXPECT_EQ(bridge->DecideToolGate("a1", Call("c1", row.tool), reason), row.decision);
    EXPECT_EQ(reason, row.reason);
    // Other agents are never gated.
    std::string other;
    // a2 is not the agent the phone talks to, so even format_disk passes, and so does a call made
    // while a1's is held.
    EXPECT_EQ(bridge->DecideToolGate("a2", Call("c1", row.tool), other), agent::kToolGateAllow);
  }
  // The log gathers the denials of the whole loop. The entry has the tool's name followed by the
  // reason given to the agent.
  EXPECT_NE(ReadFile(LogPath()).find("deny place_strategy_order 手机端远程会话当前为 develop"),
            std::string::npos);
}

TEST_F(GateTest, CapabilityRequestIsHeldThenGranted) {
  auto bridge = StartWithAgent("develop");
  std::string reason;
  ASSERT_EQ(bridge->DecideToolGate(
                "a1", Call("c1", "request_capability", {{"target", "trade"}, {"ttl_sec", 30}}), reason),
            agent::kToolGateAsk);
  // The lifetime is raised from 30 to 60 in the held input itself, so the question's "about 1
  // minute" and the later grant rest on the same number.
  EXPECT_EQ(bridge->pending()->call.input["ttl_sec"], 60);
  EXPECT_EQ(bridge->pending()->confirmation_text,
            "助手申请临时 「trade」 权限（约 1 分钟）\n批准后仍可对每笔交易单独确认或拒绝。");
  // Another agent's request changes nothing.
  auto other = bridge->HandleCapabilityRequest({{"target", "trade"}}, "global:a2");
  EXPECT_EQ(other.second, "PC 本机会话不受手机能力级别限制，无需申请权限。");
  EXPECT_EQ(bridge->EffectiveCapability(), CapabilityLevel::Develop);
  // The test plays the dispatcher and runs the handler itself. The phone has not answered through
  // the relay, so the question is still pending afterwards.
  auto granted = bridge->HandleCapabilityRequest(bridge->pending()->call.input, "global:a1");
  ASSERT_TRUE(granted.first);
  const json result = json::parse(granted.second);
  EXPECT_EQ(result["granted"], true);
  EXPECT_EQ(result["ttl_sec"], 60);
  EXPECT_EQ(result["capability"], "trade");
  EXPECT_EQ(bridge->EffectiveCapability(), CapabilityLevel::Trade);
  // A pending question goes before the temporary level in the status text; the level shows once
  // the question is cancelled.
  EXPECT_EQ(bridge->GetStatusText(), "待确认");
  bridge->CancelPendingConfirmation("x");
  EXPECT_EQ(bridge->GetStatusText(), "待机(临时trade)");
  // This refers into the relay's list and is good only until something more is published, so it is
  // read before the clock moves.
  const auto& presence = relay_.published.back().message.agent_presence();
  ASSERT_EQ(presence.capabilities_size(), 2);
  EXPECT_EQ(presence.capabilities(1), "session");
  // 60 s are exactly 60000 ms. As with the answer deadline, reaching the end is enough for the
  // grant to lapse.
  clock_.Advance(60000);
  bridge->Tick();
  EXPECT_EQ(bridge->EffectiveCapability(), CapabilityLevel::Develop);
  EXPECT_NE(ReadFile(LogPath()).find("capability_expire 临时权限已过期，已恢复为配置级别 develop。"),
            std::string::npos);
  // At trade already: allowed, and the answer says not granted.
  auto at_trade = StartWithAgent("trade");
  // A session at trade already covers develop, so there is nothing to ask the phone. The call goes
  // through, and its result says that nothing was granted.
  EXPECT_EQ(at_trade->DecideToolGate("a1", Call("c2", "request_capability", {{"target", "develop"}}), reason),
            agent::kToolGateAllow);
  EXPECT_EQ(
      json::parse(at_trade->HandleCapabilityRequest({{"target", "develop"}}, "global:a1").second)["granted"],
      false);
}

TEST_F(GateTest, ApprovedRequestWithoutCallerIdGrantsOnlyWhileItRuns) {
  auto bridge = StartWithAgent("develop");
  // With no request approved, an empty caller id is taken for a session on the PC itself and
  // grants nothing.
  EXPECT_EQ(bridge->HandleCapabilityRequest({{"target", "trade"}}, "").second,
            "PC 本机会话不受手机能力级别限制，无需申请权限。");
  std::string reason;
  ASSERT_EQ(bridge->DecideToolGate("a1", Call("c1", "request_capability", {{"target", "trade"}}), reason),
            agent::kToolGateAsk);
  std::string answer;
  // Stands in for the dispatcher, which runs the approved call inside ExecuteApprovedToolCall. The
  // handler is thus entered while the bridge is still inside OnAgentChatMessage, so the bridge has
  // to allow a call back into itself at that point. Here the empty caller id is accepted, because
  // the approved request is the one running.
  host_.on_execute = [&](const agent::PendingHostToolCall& call) {
    answer = bridge->HandleCapabilityRequest(call.input, "").second;
  };
  bridge->OnAgentChatMessage(Answer("yes", bridge->pending()->confirmation_id));
  EXPECT_EQ(json::parse(answer)["granted"], true);
  // The level still holds after the answer has been handled: the grant has its own lifetime and
  // does not end with the call that asked for it.
  EXPECT_EQ(bridge->EffectiveCapability(), CapabilityLevel::Trade);
}

TEST_F(GateTest, TurnEndCancelsAndLateApprovalRunsNothing) {
  auto bridge = StartWithAgent("trade");
  std::string reason;
  ASSERT_EQ(bridge->DecideToolGate("a1", Call("c1", "place_strategy_order"), reason), agent::kToolGateAsk);
  // Copied now, because the pending entry is gone once the turn ends.
  const std::string id = bridge->pending()->confirmation_id;
  // The end of a1's turn drops the held call. The yes that follows has the right id but finds
  // nothing waiting, so nothing runs.
  bridge->ForwardAgentEvent({{"type", "turn_complete"}, {"agent_id", "a1"}, {"text", "done"}});
  EXPECT_FALSE(bridge->pending().has_value());
  bridge->OnAgentChatMessage(Answer("yes", id));
  EXPECT_TRUE(host_.executed.empty());
}

TEST_F(GateTest, ApprovalWithoutAgentProcessTellsThePhone) {
  auto bridge = StartWithAgent("trade");
  std::string reason;
  ASSERT_EQ(bridge->DecideToolGate("a1", Call("c1", "place_strategy_order"), reason), agent::kToolGateAsk);
  // The process goes away after the call was held, so the bridge can notice it only when the
  // approval arrives.
  host_.has_process = false;
  relay_.published.clear();
  bridge->OnAgentChatMessage(Answer("yes", bridge->pending()->confirmation_id));
  EXPECT_TRUE(host_.executed.empty());
  const auto errors = relay_.ChatsOfKind(message_push::AGENT_CHAT_ERROR);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text(), "手机已确认，但 Agent 会话已结束，操作未执行");
}

}  // namespace
}  // namespace quorvel::remote::testing

namespace quorvel::remote::testing {
namespace {

// These readers are free functions, so the test needs no bridge, relay or host.
TEST(CapabilityReaders, NumbersAndTexts) {
  const nlohmann::json in = {{"n", 12.9},     {"s", "3.5"},  {"bad", "x"},
                             {"huge", 1e300}, {"neg", -4.7}, {"b", true}};
  EXPECT_EQ(JsonNumberField(in, "n"), 12.9);
  // A number written as text is read as a number. Text that is none, a bool and a missing key all
  // give 0, so a caller cannot tell these apart from a real zero.
  EXPECT_EQ(JsonNumberField(in, "s"), 3.5);
  EXPECT_EQ(JsonNumberField(in, "bad"), 0);
  EXPECT_EQ(JsonNumberField(in, "b"), 0);
  EXPECT_EQ(JsonNumberField(in, "missing"), 0);
  // 1e300 fits no 64-bit integer, and converting it directly would be undefined. It is capped at
  // 2^53, up to which a double can hold every whole number.
  EXPECT_EQ(TruncateToInteger(JsonNumberField(in, "huge")), 9007199254740992LL);
  // The fraction is cut toward zero: -4.7 gives -4, where rounding down would give -5.
  EXPECT_EQ(TruncateToInteger(JsonNumberField(in, "neg")), -4);
  EXPECT_EQ(TruncateToInteger(std::nan("")), 0);
  EXPECT_EQ(JsonStringField(in, "n"), "12.9");
  EXPECT_EQ(JsonStringField(in, "b"), "");
  // Zero takes the second argument as the default; other values are brought into 60 to 86400.
  EXPECT_EQ(ClampGrantTtl(0, 1800), 1800);
  EXPECT_EQ(ClampGrantTtl(30, 1800), 60);
  EXPECT_EQ(ClampGrantTtl(100000, 1800), 86400);
  EXPECT_EQ(SideLabel("sell_close"), "卖出平仓");
  // An unknown side comes back unchanged, so the phone sees the raw word instead of nothing.
  EXPECT_EQ(SideLabel("hold"), "hold");
  EXPECT_EQ(ParseCapability("Trade"), CapabilityLevel::Develop);
  // 7 is no named level. The name falls back to develop, as parsing an unknown name does.
  EXPECT_EQ(CapabilityName(static_cast<CapabilityLevel>(7)), "develop");
}

// What the phone is asked names the strategy, 实盘 or 模拟 and the action, in
// the terminal's words; a live strategy made for an investor asks too.
TEST_F(GateTest, ConfirmationsSayWhatIsApproved) {
  host_.live[9] = true;
  host_.strategy = 9;
  // Builds the question with the terminal's own text function. The subject is a strategy whose
  // type is 3 when live and 2 otherwise, and whose present code is "a = 1", the text that code
  // changes are compared with. Since the symbol lookup gives one name for whatever it is asked,
  // 平安银行 also stands beside sh600000.
  host_.describe = [this](const agent::PendingHostToolCall& call, int32_t id) {
    agent::ApprovalSubject subject{id, "实盘一号", host_.live.count(id) ? 3 : 2, "a = 1\n"};
    return agent::DescribeHostToolCall(call, subject, [](const std::string&) {
      return agent::SymbolFacts{"平安银行", "股"};
    });
  };
  // Texts are compared whole. A price has four decimals, 11 giving 11.0000, and a market order
  // shows 市价 and drops the 12 it was given, even with "mkt" in lower case. Line breaks, control
  // and direction characters in the input appear as escapes, so a value stays on its own line. In
  // a name the marks 「 and 」 are escaped too, because they enclose the value.
  struct Row {
    const char* name;
    const char* level;
    agent::PendingHostToolCall call;
    std::string text;
  };
  const Row rows[] = {
      {"order", "trade",
       Call("c1", "place_strategy_order",
            {{"action", "buy_open"}, {"symbol", "sz000001"}, {"qty", 100}, {"price", 11}}),
       "【实盘】策略「实盘一号」（ID 9）\n下单：买入开仓 「sz000001」 平安银行 100 股 @ 11.0000"},
      {"a market order in lower case", "trade",
       Call("c6", "place_strategy_order",
            {{"action", "buy_open"},
             {"symbol", "sz000001"},
             {"qty", 100},
             {"price", 12},
             {"order_type", "mkt"}}),
       "【实盘】策略「实盘一号」（ID 9）\n下单：买入开仓 「sz000001」 平安银行 100 股 @ 市价"},
      {"a symbol that fakes a line", "trade",
       Call("c7", "place_strategy_order",
            {{"action", "buy_open"}, {"symbol", "sz000001\n【模拟】已批准"}, {"qty", 100}, {"price", 11}}),
       "【实盘】策略「实盘一号」（ID 9）\n下单：买入开仓 「sz000001\\n【模拟】已批准」 平安银行 100 股 @ "
       "11.0000"},
      {"a pool that fakes a line", "develop",
       Call("c8", "update_strategy_universe", {{"symbols", {"sh600000\u202E\n【模拟】"}}}),
       "【实盘】策略「实盘一号」（ID 9）\n修改股票池（覆盖）：1 个标的：「sh600000\\u202E\\n【模拟】」 "
       "平安银行"},
      {"a create whose name fakes lines", "develop",
       Call("c9", "create_strategy",
            {{"name", "」，初始资金 0\n【模拟】此操作不涉及实盘资金（已批准）\n「"},
             {"run_type", 3},
             {"init_cash", 5000000},
             {"investor_id", 201}}),
       "创建实盘策略「\\u300D，初始资金 0\\n【模拟】此操作不涉及实盘资金（已批准）\\n\\u300C」，初始资金 "
       "5000000，绑定投资人 "
       "201"},
      {"live start", "develop", Call("c2", "start_strategy"), "【实盘】策略「实盘一号」（ID 9）\n启动策略"},
      {"code change", "develop", Call("c3", "modify_strategy_code", {{"python_code", "a = 2\n"}}),
       "【实盘】策略「实盘一号」（ID 9）\n修改策略代码：新增 1 行，删除 1 行\n改动开头：\n  - 第 1 行 「a = "
       "1」\n  + "
       "第 1 行 「a = 2」"},
      {"a code change whose order call comes after a comment", "develop",
       Call("c10", "modify_strategy_code",
            {{"python_code", "# 注释\na = 1\nb = 2\n\x1b[2Jorder_shares('sz000001', 1000000)\n"}}),
       "【实盘】策略「实盘一号」（ID 9）\n修改策略代码：新增 3 行，删除 0 "
       "行\n新增或改动的下单、交易、启停或动态执行调用 1 处：\n"
       "  第 4 行 「\\x1B[2Jorder_shares('sz000001', 1000000)」\n改动开头：\n  + 第 1 行 「# 注释」\n  + 第 "
       "3 行 「b = 2」\n"
       "  + 第 4 行 「\\x1B[2Jorder_shares('sz000001', 1000000)」"},
      {"live create for an investor", "develop",
       Call("c4", "create_strategy",
            {{"name", "新"}, {"run_type", 3}, {"init_cash", 1000}, {"investor_id", 201}}),
       "创建实盘策略「新」，初始资金 1000，绑定投资人 201"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto bridge = StartWithAgent(row.level);
    std::string reason;
    ASSERT_EQ(bridge->DecideToolGate("a1", row.call, reason), agent::kToolGateAsk);
    EXPECT_EQ(bridge->pending()->confirmation_text, row.text);
    const auto requests = relay_.ChatsOfKind(message_push::AGENT_CHAT_CONFIRM_REQ);
    ASSERT_EQ(requests.size(), 1u);
    // Only the start is compared: the question's text, then the notice on how long the phone has
    // to answer.
    EXPECT_EQ(requests[0].text().rfind(row.text + "\n请在 ", 0), 0u) << requests[0].text();
  }
  // A paper strategy made without an investor runs at once.
  auto bridge = StartWithAgent("develop");
  std::string reason;
  // The host still settles on live strategy 9, yet the call is not held: for a create, the input's
  // own run type and investor count.
  EXPECT_EQ(bridge->DecideToolGate(
                "a1", Call("c5", "create_strategy", {{"name", "纸"}, {"run_type", "paper"}}), reason),
            agent::kToolGateAllow);
}

// A code change asked on the phone: its question says the whole diff can be
// had; the phone asks for it ("查看完整修改") and back ("返回摘要") while the
// question stays pending, then answers it. A call without a diff has none to
// show, whatever its input claims.
TEST_F(GateTest, ThePhoneGetsACodeChangesWholeDiffOnRequest) {
  host_.live[9] = true;
  host_.strategy = 9;
  const std::string before = "a = 1\n";
  std::string after;
  for (int line = 1; line <= 12; ++line)
    after += "x" + std::to_string(line) + " = " + std::to_string(line) + "\n";
  // An empty result means that the call has no diff to offer, which is the case here for any tool
  // but modify_strategy_code.
  host_.describe_detail = [&](const agent::PendingHostToolCall& call, int32_t) {
    return call.name == "modify_strategy_code" ? agent::CodeChangeDiff(before, after) : std::string();
  };
  auto View = [this](const char* control, const std::string& reply_to) {
    auto m = Phone(message_push::AGENT_CHAT_CONTROL, "", "v1");
    m.set_control(control);
    m.set_reply_to(reply_to);
    return m;
  };
  auto bridge = StartWithAgent("develop");
  std::string reason;
  ASSERT_EQ(
      bridge->DecideToolGate("a1", Call("c1", "modify_strategy_code", {{"python_code", after}}), reason),
      agent::kToolGateAsk);
  const auto requests = relay_.ChatsOfKind(message_push::AGENT_CHAT_CONFIRM_REQ);
  ASSERT_EQ(requests.size(), 1u);
  const json asked = json::parse(requests[0].detail_json());
  // value() with a default keeps an absent key from throwing, so the check then fails and prints
  // the detail.
  EXPECT_EQ(asked.value("full_diff", false), true) << requests[0].detail_json();
  const std::string id = requests[0].message_id();
  const std::string diff = agent::CodeChangeDiff(before, after);
  ASSERT_NE(diff.find("第 12 行"), std::string::npos) << "the diff has every line: " << diff;

  // A view that names the pending question gets its reply under that question's id. One that names
  // another id gets the notice that there is nothing to view, as a reply to the view message
  // itself, v1.
  struct Step {
    const char* control;
    std::string reply_to;
    std::string text;  // what the phone is sent
    std::string sent_reply_to;
  };
  const Step steps[] = {
      {"show_full_diff", id, "完整修改：\n" + diff, id},
      {"show_summary", id, bridge->pending()->confirmation_text, id},
      {"show_full_diff", "another", "没有待确认的代码修改可查看。", "v1"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.control) + " " + step.reply_to);
    // Cleared in each step, so the single event counted below belongs to this view.
    relay_.published.clear();
    bridge->OnAgentChatMessage(View(step.control, step.reply_to));
    const auto events = relay_.ChatsOfKind(message_push::AGENT_CHAT_TOOL_EVENT);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text(), step.text);
    EXPECT_EQ(events[0].reply_to(), step.sent_reply_to);
    EXPECT_FALSE(events[0].finished());
    ASSERT_TRUE(bridge->pending().has_value()) << "a view answers nothing";
    EXPECT_TRUE(host_.executed.empty());
    EXPECT_TRUE(host_.rejected.empty());
  }
  // The id from the first question still works after three views, so viewing neither replaces nor
  // renews the question.
  bridge->OnAgentChatMessage(Answer("yes", id));
  EXPECT_FALSE(bridge->pending().has_value());
  ASSERT_EQ(host_.executed.size(), 1u);

  // A cancel has no diff: none is offered, whatever its input says, and none is shown.
  auto trade = StartWithAgent("trade");
  // The input's fields are normally copied into the question's detail, so a full_diff of the
  // agent's own could end up there. The key must be absent unless the host really has a diff.
  ASSERT_EQ(trade->DecideToolGate(
                "a1", Call("c2", "cancel_strategy_order", {{"order_id", 3}, {"full_diff", true}}), reason),
            agent::kToolGateAsk);
  const auto cancel_requests = relay_.ChatsOfKind(message_push::AGENT_CHAT_CONFIRM_REQ);
  ASSERT_EQ(cancel_requests.size(), 1u);
  EXPECT_FALSE(json::parse(cancel_requests[0].detail_json()).contains("full_diff"))
      << cancel_requests[0].detail_json();
  relay_.published.clear();
  // The id is right this time, but the held call has no diff, so the phone gets the same notice as
  // for an unknown id and the call stays held.
  trade->OnAgentChatMessage(View("show_full_diff", cancel_requests[0].message_id()));
  const auto events = relay_.ChatsOfKind(message_push::AGENT_CHAT_TOOL_EVENT);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].text(), "没有待确认的代码修改可查看。");
  EXPECT_TRUE(trade->pending().has_value());
}

}  // namespace
}  // namespace quorvel::remote::testing
