// The model service's rules, one agent step at a time, and its door: the
// key, unknown models, the request record.
#include "sandbox/agent/model_service.h"

#include <gtest/gtest.h>

namespace sandbox {
namespace {

using nlohmann::json;

json Request(const std::string& system, json messages) {
  return {{"model", "sandbox-model"},
          {"system", system},
          {"messages", std::move(messages)},
          {"tools", json::array()}};
}

// Joins the text blocks in order and skips the others, so a reply split into several pieces reads
// as one string and thinking or tool calls don't leak into it.
std::string Text(const json& reply) {
  std::string text;
  for (const auto& block : reply["content"]) {
    if (block["type"] == "text") text += block["text"].get<std::string>();
  }
  return text;
}

// Runs a whole turn, answering each tool call from `answer`.
std::vector<std::string> Drive(const std::string& system, const std::string& user,
                               const std::function<std::pair<bool, std::string>(const json&)>& answer,
                               std::string* final_text = nullptr, std::vector<json>* inputs = nullptr) {
  json messages = json::array({{{"role", "user"}, {"content", user}}});
  std::vector<std::string> order;
  // The limit of 20 steps turns a rule that keeps asking for tools into a test failure instead of
  // an endless loop.
  for (int step = 0; step < 20; ++step) {
    const json reply = ModelStep(Request(system, messages));
    // The whole reply goes back into the transcript, tool calls included, so the next ModelStep
    // sees what has been asked so far and the results below have a call to belong to.
    messages.push_back({{"role", "assistant"}, {"content", reply["content"]}});
    json results = json::array();
    for (const auto& block : reply["content"]) {
      if (block["type"] != "tool_use") continue;
      order.push_back(block["name"]);
      if (inputs) inputs->push_back(block["input"]);
      auto [ok, content] = answer(block);
      // Echoing the block's id pairs the result with its call; is_error is the inverse of the
      // answer's ok flag.
      results.push_back(
          {{"type", "tool_result"}, {"tool_use_id", block["id"]}, {"content", content}, {"is_error", !ok}});
    }
    // A reply without tool calls ends the turn. Only this last reply fills final_text; words said
    // beside earlier tool calls are left out.
    if (results.empty()) {
      if (final_text) *final_text = Text(reply);
      return order;
    }
    messages.push_back({{"role", "user"}, {"content", results}});
  }
  ADD_FAILURE() << "turn did not end";
  return order;
}

// Canned successes whose values the tests below rely on: strategy 8 in the 模拟 row, context.fast =
// 10 in the code, and 10.4000 as the last close. Tools without a branch here get "done".
std::pair<bool, std::string> Ok(const json& call) {
  const std::string name = call["name"];
  if (name == "list_strategies")
    return {true,
            "| id | 名称 | 市场 | 状态 | 模式 |\n|---|---|---|---|---|\n| 7 | 实盘 | A股 | 0 | 3 |\n| 8 | "
            "模拟 | A股 | 0 | 2 |\n| 9 | 回测 | A股 | 0 | 1 |\n"};
  if (name == "get_strategy_code")
    return {true, "**策略代码** (strategy_id=9)\n\n```python\ncontext.fast = 10\n```"};
  if (name == "get_symbol_klines")
    return {true,
            "| 时间 | 开 | 高 | 低 | 收 | 量 |\n|---|---|---|---|---|---|\n| 09:31 | 10.0 | 10.5 | 9.9 | "
            "10.2500 | 100 |\n| 09:32 | 10.2 | 10.6 | 10.1 | 10.4000 | 100 |\n"};
  return {true, "done"};
}

TEST(ModelStepTest, RulesPickToolsInOrder) {
  struct Row {
    const char* name;
    std::string system;
    std::string user;
    std::vector<std::string> calls;
  };
  // An id in the system text saves the list_strategies step, as the first two rows show. The chat
  // row expects an empty list because its first reply already ends the turn.
  const Row rows[] = {
      {"modify with id",
       "策略 (ID: 9)",
       "请修改参数并回测",
       {"get_strategy_code", "save_strategy_version", "modify_strategy_code", "run_backtest"}},
      {"optimise without id lists first",
       "",
       "优化一下",
       {"list_strategies", "get_strategy_code", "save_strategy_version", "modify_strategy_code",
        "run_backtest"}},
      {"analyse",
       "(ID: 9)",
       "分析这个策略",
       {"get_workspace_info", "get_strategy_code", "run_backtest", "get_trade_details"}},
      {"backtest", "(ID: 9)", "回测", {"run_backtest"}},
      {"list", "", "列出策略", {"list_strategies"}},
      {"buy", "", "买入 sh600000", {"list_strategies", "get_symbol_klines", "place_strategy_order"}},
      {"read", "", "读取 notes.txt", {"Read"}},
      {"chat", "", "你好", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Comparing the whole vector catches a wrong order and an extra call as well as a missing one.
    EXPECT_EQ(Drive(row.system, row.user, Ok), row.calls);
  }
}

TEST(ModelStepTest, ModifyEditsFastAndReportsTheBacktest) {
  std::string final_text;
  std::vector<json> inputs;
  Drive("(ID: 9)", "请修改参数并回测", Ok, &final_text, &inputs);
  // An ASSERT, because the indexing below would run past the vector if a call were missing. The
  // order is get_strategy_code, save_strategy_version, modify_strategy_code, run_backtest, so
  // inputs[2] is the edit.
  ASSERT_EQ(inputs.size(), 4u);
  // Ok served context.fast = 10 inside a heading and a code fence; the edit must carry the bare
  // line with 15.
  EXPECT_EQ(inputs[2]["python_code"], "context.fast = 15");
  EXPECT_EQ(inputs[0]["strategy_id"], 9);
  // The run_backtest answer was just "done", so this phrase has to come from the model's own
  // closing text.
  EXPECT_NE(final_text.find("✓ 回测完成"), std::string::npos);
}

TEST(ModelStepTest, BuyUsesThePaperStrategyAndTheLastClose) {
  std::vector<json> inputs;
  Drive("", "买入 sh600000", Ok, nullptr, &inputs);
  ASSERT_EQ(inputs.size(), 3u);
  // inputs[2] is the order, after the strategy list and the klines. Id 8 is the middle row of
  // three, so taking the first or the last strategy would fail here.
  EXPECT_EQ(inputs[2]["strategy_id"], 8);
  EXPECT_EQ(inputs[2]["action"], "buy_open");
  EXPECT_EQ(inputs[2]["qty"], 100);
  // 10.4 is the close of the 09:32 row; using the first row would give 10.25.
  EXPECT_DOUBLE_EQ(inputs[2]["price"].get<double>(), 10.4);
}

TEST(ModelStepTest, RefusalNamingACapabilityIsAskedForAndRetriedOnce) {
  int refusals = 0;
  auto answer = [&](const json& call) -> std::pair<bool, std::string> {
    // The counter moves only on run_backtest calls, thanks to the short circuit: the first is
    // refused, the second gets Ok, and request_capability in between succeeds with "done".
    if (call["name"] == "run_backtest" && refusals++ == 0)
      return {false, "需要权限：请先调用 request_capability(target=\"develop\")"};
    return Ok(call);
  };
  EXPECT_EQ(Drive("(ID: 9)", "回测", answer),
            (std::vector<std::string>{"run_backtest", "request_capability", "run_backtest"}));
}

TEST(ModelStepTest, ChatAnswersInThreePiecesAfterThinking) {
  const json reply = ModelStep(Request("", json::array({{{"role", "user"}, {"content", "你好"}}})));
  // One thinking block plus three pieces of text makes four.
  ASSERT_EQ(reply["content"].size(), 4u);
  EXPECT_EQ(reply["content"][0]["type"], "thinking");
  EXPECT_GT(reply["usage"]["input_tokens"].get<int>(), 0);
  EXPECT_EQ(reply["stop_reason"], "end_turn");
}

TEST(ModelServiceTest, KeyModelAndRecord) {
  ModelService service;
  // The user text contains the key on purpose, so the check on the recorded bodies at the end has
  // something to find if it is kept.
  const std::string body =
      Request("", json::array({{{"role", "user"}, {"content", "sandbox-model-key 你好"}}})).dump();
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int status;
  };
  // The unknown model comes with the right key, so its 404 can't be mistaken for a key refusal;
  // the 401 rows use a known model for the same reason.
  const Row rows[] = {
      {"x-api-key", {{"x-api-key", "sandbox-model-key"}}, body, 200},
      {"bearer", {{"authorization", "Bearer sandbox-model-key"}}, body, 200},
      {"wrong key", {{"x-api-key", "nope"}}, body, 401},
      {"no key", {}, body, 401},
      {"unknown model",
       {{"x-api-key", "sandbox-model-key"}},
       json{{"model", "gpt"}, {"messages", json::array()}}.dump(),
       404},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(service.Answer("POST", "/anthropic/v1/messages", row.headers, row.body).status, row.status);
  }
  for (const auto& record : service.Requests()) {
    EXPECT_EQ(record.body.find("sandbox-model-key"), std::string::npos) << record.body;
  }
}

// A test hands the service its steps: they are answered in order before the
// rules, whatever the user text, then the rules take over again.
TEST(ModelServiceTest, ScriptedStepsComeFirstThenTheRules) {
  ModelService service;
  service.Script({{{"thinking", "按脚本"}, {"calls", {{{"name", "Read"}, {"input", {{"file_path", 5}}}}}}},
                  {{"answer", "先说一句"}, {"calls", {{{"name", "Glob"}}}}},
                  {{"answer", "脚本结束"}, {"pace_ms", 40}}});
  const std::vector<std::pair<std::string, std::string>> key = {{"x-api-key", "sandbox-model-key"}};
  // The same greeting is sent at every step, so differences between the replies come from the
  // script and not from the request.
  const std::string body = Request("", json::array({{{"role", "user"}, {"content", "你好"}}})).dump();
  auto step = [&] { return json::parse(service.Answer("POST", "/anthropic/v1/messages", key, body).body); };
  const json first = step();
  EXPECT_EQ(first["stop_reason"], "tool_use");
  ASSERT_EQ(first["content"].size(), 2u);
  EXPECT_EQ(first["content"][0]["text"], "按脚本");
  EXPECT_EQ(first["content"][1]["name"], "Read");
  EXPECT_EQ(first["content"][1]["input"], (json{{"file_path", 5}}));
  // The pace field belongs to the step that sets pace_ms: missing here, 40 in the third reply.
  EXPECT_FALSE(first.contains("sandbox_pace_ms"));
  // Three steps were scripted and one is used up, which leaves two.
  EXPECT_EQ(service.ScriptLeft(), 2u);
  auto text_of = [](const json& reply) {
    std::string text;
    for (const auto& block : reply["content"])
      if (block["type"] == "text") text += block["text"].get<std::string>();
    return text;
  };
  // Words before the calls come first.
  const json said = step();
  EXPECT_EQ(said["stop_reason"], "tool_use");
  EXPECT_EQ(text_of(said), "先说一句");
  EXPECT_EQ(said["content"].back()["name"], "Glob");
  const json second = step();
  EXPECT_EQ(second["stop_reason"], "end_turn");
  EXPECT_EQ(text_of(second), "脚本结束");
  EXPECT_EQ(second["sandbox_pace_ms"], 40);
  EXPECT_EQ(service.ScriptLeft(), 0u);
  // With the script empty, the same body now gets the rules' answer to a greeting.
  const json rules = step();
  EXPECT_EQ(rules["content"][0]["type"], "thinking");
  EXPECT_EQ(rules["content"][0]["text"], "用户在打招呼，简单回应。");
}

}  // namespace
}  // namespace sandbox
