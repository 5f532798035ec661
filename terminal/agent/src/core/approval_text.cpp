#include "agent/core/approval_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

#include "agent/core/market_labels.h"
#include "agent/core/tool_inputs.h"
#include "agent/tools/host_tools.h"
#include "net/reference_data.h"
#include "net/user_context.h"

namespace quorvel::agent {

using quorvel::net::CurrentReferenceData;

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string ActionLabel(const std::string& action) {
  if (action == "buy_open") return "买入开仓";
  if (action == "sell_open") return "卖出开仓";
  if (action == "sell_close") return "卖出平仓";
  if (action == "buy_close") return "买入平仓";
  return action.empty() ? "（未指明方向）" : action;
}

std::string Header(const ApprovalSubject& s) {
  const std::string mode = ApprovalModeLabel(s.run_type);
  const std::string who = s.name.empty() ? fmt::format("策略（ID {}）", s.strategy_id)
                                         : fmt::format("策略「{}」（ID {}）", s.name, s.strategy_id);
  return (mode.empty() ? std::string() : "【" + mode + "】") + who;
}

std::string SymbolText(const std::string& symbol, const SymbolFacts& facts) {
  return facts.name.empty() ? symbol : symbol + " " + facts.name;
}

std::string PriceText(const nlohmann::json& in) {
  if (Upper(ReadTextInput(in, "order_type")) == "MKT") return "市价";
  return fmt::format("{:.4f}", ReadDoubleInput(in, "price", 0));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
  }
  return out;
}

// A changed line as the summary shows it: at most 60 bytes, cut on a character boundary.
std::string Shown(const std::string& line) {
  const size_t keep = Utf8PrefixLength(line, 60);
  return keep < line.size() ? line.substr(0, keep) + "…" : line;
}

}  // namespace

std::string ApprovalModeLabel(int32_t run_type) {
  return run_type < 0 ? std::string() : RunTypeLabel(run_type);
}

ApprovalSubject ApprovalSubjectOf(int32_t strategy_id) {
  ApprovalSubject s;
  s.strategy_id = strategy_id;
  auto user = T_UserContext::Instance();
  if (!user || strategy_id < 1) return s;
  std::lock_guard lock(user->mutex);
  auto it = user->strategies.find(strategy_id);
  if (it == user->strategies.end() || !it->second) return s;
  s.name = it->second->name;
  s.run_type = it->second->run_type;
  s.code = it->second->python_code;
  return s;
}

SymbolFacts ReferenceSymbolFacts(const std::string& symbol) {
  SymbolFacts facts;
  const auto data = CurrentReferenceData();
  if (!data || symbol.empty()) return facts;
  if (const stStocks* stock = data->FindStock(symbol)) {
    facts.name = stock->name;
  } else if (const stInstrumentData* instrument = data->FindInstrument(symbol)) {
    facts.name = instrument->name;
  } else if (const stMarketSymbolData* m = data->FindMarketSymbol(symbol)) {
    facts.name = m->cname.empty() ? m->ename : m->cname;
  }
  const std::string market = SymbolMarketLabel(symbol, *data);
  if (market == "外汇") {
    facts.unit = "lots";
  } else if (market.find("期货") != std::string::npos) {
    facts.unit = "手";
  } else {
    facts.unit = "股";
  }
  return facts;
}

std::string CodeChangeSummary(const std::string& before, const std::string& after) {
  const std::vector<std::string> a = Lines(before);
  const std::vector<std::string> b = Lines(after);
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
    ++tail;
  const size_t n = a.size() - head - tail;
  const size_t m = b.size() - head - tail;
  // Lines kept in the changed middle (longest common subsequence), when small enough to count.
  size_t kept = 0;
  if (n > 0 && m > 0 && n * m <= 4'000'000) {
    std::vector<size_t> row(m + 1, 0), prev(m + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
      for (size_t j = 1; j <= m; ++j) {
        row[j] = a[head + i - 1] == b[head + j - 1] ? prev[j - 1] + 1 : std::max(prev[j], row[j - 1]);
      }
      std::swap(row, prev);
    }
    kept = prev[m];
  }
  const size_t removed = n - kept;
  const size_t added = m - kept;
  if (removed == 0 && added == 0) return "代码没有变化";
  std::string text = fmt::format("新增 {} 行，删除 {} 行；首处改动在第 {} 行", added, removed, head + 1);
  if (n > 0) text += "\n- " + Shown(a[head]);
  if (m > 0) text += "\n+ " + Shown(b[head]);
  return text;
}

std::string DescribeHostToolCall(const PendingHostToolCall& call, const ApprovalSubject& subject,
                                 const SymbolFactsLookup& symbols) {
  const nlohmann::json& in = call.input;
  const auto facts = [&](const std::string& symbol) {
    return symbols ? symbols(symbol) : ReferenceSymbolFacts(symbol);
  };
  const std::string& tool = call.name;
  const std::string head = Header(subject);
  if (tool == "place_strategy_order") {
    const std::string symbol = ReadTextInput(in, "symbol");
    const SymbolFacts f = facts(symbol);
    return fmt::format("{}\n下单：{} {} {} {} @ {}", head, ActionLabel(ReadTextInput(in, "action")),
                       SymbolText(symbol, f), ReadIntInput(in, "qty", 0), f.unit.empty() ? "股" : f.unit,
                       PriceText(in));
  }
  if (tool == "cancel_strategy_order") {
    const std::string symbol = ReadTextInput(in, "symbol");
    return fmt::format("{}\n撤单：撤销委托 {}（{}）", head, ReadIntInput(in, "order_id", 0),
                       SymbolText(symbol, facts(symbol)));
  }
  if (tool == "set_order_window") {
    const std::string symbol = ReadTextInput(in, "symbol");
    const SymbolFacts f = facts(symbol);
    const bool buy = ReadTextInput(in, "side", "buy") != "sell";
    const bool open = ReadTextInput(in, "openclose", "open") != "close";
    return fmt::format("{}\n填写下单窗口（不下单）：{}{} {} {} {} @ {:.4f}", head, buy ? "买入" : "卖出",
                       open ? "开仓" : "平仓", SymbolText(symbol, f), ReadIntInput(in, "qty", 0),
                       f.unit.empty() ? "股" : f.unit, ReadDoubleInput(in, "price", 0));
  }
  if (tool == "start_strategy") return head + "\n启动策略";
  if (tool == "stop_strategy") return head + "\n停止策略";
  if (tool == "modify_strategy_code") {
    return head + "\n修改策略代码：" + CodeChangeSummary(subject.code, ReadTextInput(in, "python_code"));
  }
  if (tool == "restore_strategy_version") {
    return fmt::format("{}\n恢复代码版本 {}", head, ReadTextInput(in, "tag"));
  }
  if (tool == "delete_strategy") {
    return head + "\n删除策略：该策略及其代码、记录将被删除，不能恢复";
  }
  if (tool == "update_strategy_universe") {
    const std::vector<std::string> list = ReadStringListInput(in, "symbols");
    std::string shown;
    for (size_t i = 0; i < list.size() && i < 10; ++i)
      shown += (i ? "、" : "") + SymbolText(list[i], facts(list[i]));
    if (list.size() > 10) shown += "…";
    const bool merge = ReadTextInput(in, "mode", "replace") == "merge";
    if (list.empty()) return head + (merge ? "\n修改股票池：不增加标的" : "\n修改股票池：清空");
    return fmt::format("{}\n修改股票池（{}）：{} 个标的：{}", head, merge ? "合并" : "覆盖", list.size(),
                       shown);
  }
  if (tool == "create_strategy") {
    const int32_t run_type = ReadRunTypeInput(in);
    const std::string mode = ApprovalModeLabel(run_type);
    std::string text = fmt::format("创建{}策略「{}」，初始资金 {}", mode, ReadTextInput(in, "name"),
                                   ReadDoubleInput(in, "init_cash", 0));
    if (const int32_t investor = ReadIntInput(in, "investor_id", 0); investor > 0)
      text += fmt::format("，绑定投资人 {}", investor);
    return text;
  }
  return head + "\n执行 " + tool;
}

}  // namespace quorvel::agent
