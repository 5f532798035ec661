// The texts a question of consent shows: what exactly would be approved.
#include "agent/core/approval_text.h"

#include <gtest/gtest.h>

namespace quorvel::agent {
namespace {

using nlohmann::json;

SymbolFacts Facts(const std::string& symbol) {
  if (symbol == "sz000001") return {"平安银行", "股"};
  if (symbol == "rb2510") return {"螺纹钢2510", "手"};
  if (symbol == "EURUSD") return {"欧元美元", "lots"};
  return {};
}

TEST(ApprovalText, NamesTheStrategyTheModeAndWhatTheCallDoes) {
  const ApprovalSubject live{5005, "实盘一号", 3, "a = 1\nb = 2\nc = 3\n"};
  const ApprovalSubject paper{5009, "模拟二号", 2, ""};
  const ApprovalSubject unknown{42, "", -1, ""};
  struct Row {
    const char* name;
    std::string tool;
    json input;
    ApprovalSubject subject;
    std::string text;
  };
  const Row rows[] = {
      {"live stock order",
       "place_strategy_order",
       {{"action", "buy_open"}, {"symbol", "sz000001"}, {"qty", 100}, {"price", 11.0}},
       live,
       "【实盘】策略「实盘一号」（ID 5005）\n下单：买入开仓 sz000001 平安银行 100 股 @ 11.0000"},
      {"paper futures market order",
       "place_strategy_order",
       {{"action", "sell_close"}, {"symbol", "rb2510"}, {"qty", 2}, {"price", 3500}, {"order_type", "mkt"}},
       paper,
       "【模拟】策略「模拟二号」（ID 5009）\n下单：卖出平仓 rb2510 螺纹钢2510 2 手 @ 市价"},
      {"forex lots",
       "place_strategy_order",
       {{"action", "buy_open"}, {"symbol", "EURUSD"}, {"qty", 1}, {"price", 1.085}},
       paper,
       "【模拟】策略「模拟二号」（ID 5009）\n下单：买入开仓 EURUSD 欧元美元 1 lots @ 1.0850"},
      {"cancel",
       "cancel_strategy_order",
       {{"order_id", 12}, {"symbol", "sz000001"}},
       live,
       "【实盘】策略「实盘一号」（ID 5005）\n撤单：撤销委托 12（sz000001 平安银行）"},
      {"live start",
       "start_strategy",
       {{"strategy_id", 5005}},
       live,
       "【实盘】策略「实盘一号」（ID 5005）\n启动策略"},
      {"live stop", "stop_strategy", json::object(), live, "【实盘】策略「实盘一号」（ID 5005）\n停止策略"},
      {"code change",
       "modify_strategy_code",
       {{"python_code", "a = 1\nb = 20\nc = 3\nd = 4\n"}},
       live,
       "【实盘】策略「实盘一号」（ID 5005）\n修改策略代码：新增 2 行，删除 1 行；首处改动在第 2 行\n- b = "
       "2\n+ b = 20"},
      {"code unchanged",
       "modify_strategy_code",
       {{"python_code", "a = 1\nb = 2\nc = 3\n"}},
       live,
       "【实盘】策略「实盘一号」（ID 5005）\n修改策略代码：代码没有变化"},
      {"delete",
       "delete_strategy",
       {{"strategy_id", 5009}, {"confirm", true}},
       paper,
       "【模拟】策略「模拟二号」（ID 5009）\n删除策略：该策略及其代码、记录将被删除，不能恢复"},
      {"pool change",
       "update_strategy_universe",
       {{"symbols", {"sz000001", "sh600000"}}},
       live,
       "【实盘】策略「实盘一号」（ID 5005）\n修改股票池（覆盖）：2 个标的：sz000001 平安银行、sh600000"},
      {"live create with an investor",
       "create_strategy",
       {{"name", "新实盘"}, {"run_type", "live"}, {"init_cash", 100000}, {"investor_id", 301}},
       unknown,
       "创建实盘策略「新实盘」，初始资金 100000，绑定投资人 301"},
      {"unknown strategy", "run_backtest", json::object(), unknown, "策略（ID 42）\n执行 run_backtest"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DescribeHostToolCall({"c1", row.tool, row.input}, row.subject, Facts), row.text);
  }
}

TEST(ApprovalText, CodeSummaryCutsLongLinesOnACharacterBoundary) {
  const std::string long_line(59, 'x');
  const std::string summary = CodeChangeSummary("", long_line + "行尾很长");
  EXPECT_EQ(summary, "新增 1 行，删除 0 行；首处改动在第 1 行\n+ " + long_line + "…");
}

}  // namespace
}  // namespace quorvel::agent
