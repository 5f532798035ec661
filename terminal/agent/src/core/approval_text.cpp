/*
 * Turns a requested tool call into the Chinese text that an approval decision is based on.
 * ApprovalSubjectOf reads the strategy's name, mode and current code from the user context, and
 * DescribeHostToolCall combines them with the call's input into a short description. For code
 * changes a line diff is joined with a token scan of the new code, so that order references stand
 * out; HostToolCallDetail gives the same diff uncut. Free text from the call or the strategy goes
 * through QuotedData, which keeps it apart from the program's own wording.
 */
#include "agent/core/approval_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <vector>

#include "agent/core/market_labels.h"
#include "agent/core/order_scan.h"
#include "agent/core/tool_inputs.h"
#include "agent/tools/host_tools.h"
#include "net/reference_data.h"
#include "net/user_context.h"
#include "zov/ascii_text.h"
#include "zov/text_escape.h"

namespace quorvel::agent {

using quorvel::net::CurrentReferenceData;

namespace {

// An action outside the four known ones is shown quoted and limited to 20 characters, so an
// unexpected value stays visible instead of being mapped to a direction.
std::string ActionLabel(const std::string& action) {
  if (action == "buy_open") return "买入开仓";
  if (action == "sell_open") return "卖出开仓";
  if (action == "sell_close") return "卖出平仓";
  if (action == "buy_close") return "买入平仓";
  return action.empty() ? "（未指明方向）" : QuotedData(action, 20);
}

std::string Header(const ApprovalSubject& s) {
  const std::string mode = ApprovalModeLabel(s.run_type);
  const std::string who = s.name.empty() ? fmt::format("策略（ID {}）", s.strategy_id)
                                         : fmt::format("策略{}（ID {}）", QuotedData(s.name), s.strategy_id);
  return (mode.empty() ? std::string() : "【" + mode + "】") + who;
}

std::string SymbolText(const std::string& symbol, const SymbolFacts& facts) {
  // The name comes from the reference data, not from the model.
  const std::string shown = QuotedData(symbol, 24);
  return facts.name.empty() ? shown : shown + " " + facts.name;
}

std::string PriceText(const nlohmann::json& in) {
  // A market order shows no number, even if the input carries a price. Otherwise the price has
  // four decimals, so 12.5 reads 12.5000 and a missing price reads 0.0000.
  if (ReadOrderTypeInput(in) == "MKT") return "市价";
  return fmt::format("{:.4f}", ReadDoubleInput(in, "price", 0));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Dropping the carriage return makes a CRLF text compare equal to the same text with LF;
    // otherwise a change of line endings alone would show each line as changed.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
  }
  return out;
}

// Calls that place, change or end orders and runs, or run code by name: an
// identifier followed by "(" whose lower-case form starts or ends so.
bool CallsOrderOrLifecycle(const std::string& line) {
  // These are prefixes, matched broadly on purpose of the display: "order" covers order_shares and
  // "run" also covers running. In "x = api.order_shares(1)" the words x and api are passed over
  // because no "(" follows them, and order_shares matches.
  static const char* const kStarts[] = {"order",      "buy",       "sell",         "cancel", "close",
                                        "short",      "cover",     "trade",        "start",  "stop",
                                        "run",        "delete",    "exec",         "eval",   "getattr",
                                        "__import__", "importlib", "set_universe", "submit", "place"};
  static const char* const kHas[] = {"_order", "order_", "trade", "_buy", "_sell"};
  for (size_t i = 0; i < line.size();) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (!(std::isalpha(c) || c == '_')) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_'))
      ++end;
    const std::string word = zov::AsciiLower(line.substr(i, end - i));
    // Python allows blanks between a name and its parenthesis, so "buy (x)" has to count as a call
    // too.
    size_t next = end;
    while (next < line.size() && (line[next] == ' ' || line[next] == '\t')) ++next;
    if (next < line.size() && line[next] == '(') {
      for (const char* start : kStarts) {
        if (word.rfind(start, 0) == 0) return true;
      }
      for (const char* part : kHas) {
        if (word.find(part) != std::string::npos) return true;
      }
    }
    i = end;
  }
  return false;
}

struct DiffLine {
  char sign;    // '-' removed, '+' added
  size_t line;  // 1-based, in the old text for '-', the new for '+'
  std::string text;
};

// The changed middle of two texts as removed and added lines, in order; a
// middle too large to compare line by line counts as all removed and added.
std::vector<DiffLine> Diff(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  size_t tail = 0;
  // The suffix may not reach into the prefix already matched. For a = [x, x] and b = [x] the head
  // takes one line, the tail stays 0, and one removed line is left over.
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
    ++tail;
  const size_t n = a.size() - head - tail;
  const size_t m = b.size() - head - tail;
  std::vector<DiffLine> out;
  // The table needs about n * m cells of four bytes. A middle of 2000 by 2000 lines is exactly at
  // the limit and is still compared, at roughly 16 MB; 2001 by 2000 is not.
  if (n * m > 4'000'000) {
    for (size_t i = 0; i < n; ++i) out.push_back({'-', head + i + 1, a[head + i]});
    for (size_t j = 0; j < m; ++j) out.push_back({'+', head + j + 1, b[head + j]});
    return out;
  }
  // Longest common subsequence from the end, so the walk below goes forwards.
  std::vector<std::vector<uint32_t>> lcs(n + 1, std::vector<uint32_t>(m + 1, 0));
  // Each cell holds the length of the longest common subsequence of the lines from i and from j
  // onwards. The extra last row and column stay zero and serve as the base case.
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m; j-- > 0;) {
      lcs[i][j] = a[head + i] == b[head + j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    }
  }
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    // On a tie the removal goes first, so a replaced line reads as '-' followed by '+'. For a =
    // [p] and b = [q] the neighbouring cells are both 0, so p is removed and then q is added. The
    // j == m test must come before the comparison, because column j + 1 does not exist there.
    if (i < n && j < m && a[head + i] == b[head + j]) {
      ++i, ++j;
    } else if (i < n && (j == m || lcs[i + 1][j] >= lcs[i][j + 1])) {
      out.push_back({'-', head + i + 1, a[head + i]});
      ++i;
    } else {
      out.push_back({'+', head + j + 1, b[head + j]});
      ++j;
    }
  }
  return out;
}

// Caps for the summary: the first limits the opening excerpt, the second applies separately to the
// risky lines and to the unchanged order lines. Counts in the text are taken before the caps.
constexpr size_t kDiffLinesShown = 6;
constexpr size_t kRiskyLinesShown = 20;
constexpr size_t kCodeLineChars = 80;

}  // namespace

// A negative run type yields an empty label, and Header then leaves out the bracketed mode.
std::string ApprovalModeLabel(int32_t run_type) {
  return run_type < 0 ? std::string() : RunTypeLabel(run_type);
}

ApprovalSubject ApprovalSubjectOf(int32_t strategy_id) {
  ApprovalSubject s;
  s.strategy_id = strategy_id;
  auto user = T_UserContext::Instance();
  // Without a user, or with an id below 1, the subject carries just the id, and the same holds for
  // an id that is not found. Header then falls back to naming the strategy by its id.
  if (!user || strategy_id < 1) return s;
  std::lock_guard lock(user->mutex);
  auto it = user->strategies.find(strategy_id);
  if (it == user->strategies.end() || !it->second) return s;
  s.name = it->second->name;
  s.run_type = it->second->run_type;
  s.code = it->second->python_code;
  return s;
}

// The name comes from the first table that knows the symbol: stocks, then instruments, then market
// symbols. With no reference data or an empty symbol both name and unit stay empty, and the order
// texts put 股 in place of the empty unit.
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

// Looks for dynamic names in the new code alone. Identical texts are never undecidable, and a
// change that removes the last dynamic name is decidable again.
bool CodeChangeUndecidable(const std::string& before, const std::string& after) {
  // Names made at run time (exec, getattr, globals() ...) can reach any order
  // function, and any change may feed them.
  return before != after && !ScanOrderReferences(after).dynamic_lines.empty();
}

// Builds the text in four steps: line counts, changed lines that may trade or run code, unchanged
// lines that refer to orders, and the first few lines of the diff. The two middle parts are left
// out when they have no lines.
std::string CodeChangeSummary(const std::string& before, const std::string& after) {
  const std::vector<std::string> new_lines = Lines(after);
  const std::vector<DiffLine> diff = Diff(Lines(before), new_lines);
  size_t added = 0;
  for (const auto& d : diff) added += d.sign == '+';
  const size_t removed = diff.size() - added;
  if (diff.empty()) return "代码没有变化";
  std::string text = fmt::format("新增 {} 行，删除 {} 行", added, removed);
  // Read from the new code's tokens, not its text: aliases, brackets,
  // attributes and strings naming an order function count as well as calls.
  const OrderScan scan = ScanOrderReferences(after);
  // Line numbers of added lines refer to the new text, as do those of the scan, so the two can be
  // matched directly. Removed lines are skipped because their numbers belong to the old text.
  std::set<size_t> changed;
  std::vector<const DiffLine*> risky;
  for (const auto& d : diff) {
    if (d.sign != '+') continue;
    changed.insert(d.line);
    // The scan and the text test complement each other: the scan recognises a call through an
    // alias, such as f(100) after f = order_shares, while the text test also catches calls like
    // start or delete that are not order functions.
    if (scan.order_lines.count(d.line) || scan.dynamic_lines.count(d.line) || CallsOrderOrLifecycle(d.text))
      risky.push_back(&d);
  }
  if (!risky.empty()) {
    text += fmt::format("\n新增或改动的下单、交易、启停或动态执行调用 {} 处：", risky.size());
    for (size_t k = 0; k < risky.size() && k < kRiskyLinesShown; ++k)
      text += fmt::format("\n  第 {} 行 {}", risky[k]->line, QuotedData(risky[k]->text, kCodeLineChars));
    if (risky.size() > kRiskyLinesShown)
      text += fmt::format("\n  另有 {} 处未列出", risky.size() - kRiskyLinesShown);
  }
  // What the change leaves in place can place orders too once it runs.
  std::vector<size_t> kept;
  for (size_t line : scan.order_lines) {
    // The range check protects the index new_lines[line - 1] below. A triple-quoted string left
    // open up to a final newline ends, for the scanner, one line past the last line that Lines
    // returns.
    if (!changed.count(line) && line >= 1 && line <= new_lines.size()) kept.push_back(line);
  }
  if (!kept.empty()) {
    text += fmt::format("\n未改动的下单引用 {} 处：", kept.size());
    for (size_t k = 0; k < kept.size() && k < kRiskyLinesShown; ++k)
      text += fmt::format("\n  第 {} 行 {}", kept[k], QuotedData(new_lines[kept[k] - 1], kCodeLineChars));
    if (kept.size() > kRiskyLinesShown)
      text += fmt::format("\n  另有 {} 处未列出", kept.size() - kRiskyLinesShown);
  }
  text += "\n改动开头：";
  for (size_t k = 0; k < diff.size() && k < kDiffLinesShown; ++k)
    text += fmt::format("\n  {} 第 {} 行 {}", diff[k].sign, diff[k].line,
                        QuotedData(diff[k].text, kCodeLineChars));
  if (diff.size() > kDiffLinesShown)
    text += fmt::format("\n  …另有 {} 行改动", diff.size() - kDiffLinesShown);
  return text;
}

std::string CodeChangeDiff(const std::string& before, const std::string& after) {
  const std::vector<DiffLine> diff = Diff(Lines(before), Lines(after));
  if (diff.empty()) return "代码没有变化";
  std::string text;
  // npos lifts the length limit, so unlike the summary this shows each changed line in full.
  for (const auto& d : diff)
    text += fmt::format("{}{} 第 {} 行 {}", text.empty() ? "" : "\n", d.sign, d.line,
                        QuotedData(d.text, std::string::npos));
  return text;
}

namespace {

// Marks that hide or reorder text, and the quote marks themselves.
bool QuotedMark(uint32_t cp) {
  const bool hidden = (cp >= 0x80 && cp <= 0x9F) || cp == 0xAD || cp == 0x061C || cp == 0x180E ||
                      (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
                      (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB) ||
                      (cp >= 0xE0000 && cp <= 0xE007F);
  // QuotedData delimits with 「 and 」, so text containing its own corner bracket could look as if
  // the quotation had ended; the double forms 『 and 』 are marked along with them.
  return hidden || cp == 0x300C || cp == 0x300D || cp == 0x300E || cp == 0x300F;
}

}  // namespace

std::string QuotedData(std::string_view text, std::size_t max_chars) {
  zov::TextEscapeRule rule;
  rule.open = "「";
  rule.close = "」";
  rule.max = max_chars;
  rule.marked = QuotedMark;
  return zov::EscapeText(text, rule);
}

std::string HostToolCallDetail(const PendingHostToolCall& call, const ApprovalSubject& subject) {
  // Other tools have no longer form, and the empty result says so.
  if (call.name != "modify_strategy_code") return {};
  return CodeChangeDiff(subject.code, ReadTextInput(call.input, "python_code"));
}

std::string DescribeHostToolCall(const PendingHostToolCall& call, const ApprovalSubject& subject,
                                 const SymbolFactsLookup& symbols) {
  const nlohmann::json& in = call.input;
  // A lookup passed by the caller takes precedence; the reference data is used when it is empty.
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
    // Whatever is not exactly "sell" reads as buy, and whatever is not exactly "close" reads as
    // open, so input without either field is described as 买入开仓.
    const bool buy = ReadTextInput(in, "side", "buy") != "sell";
    const bool open = ReadTextInput(in, "openclose", "open") != "close";
    return fmt::format("{}\n填写下单窗口（不下单）：{}{} {} {} {} @ {:.4f}", head, buy ? "买入" : "卖出",
                       open ? "开仓" : "平仓", SymbolText(symbol, f), ReadIntInput(in, "qty", 0),
                       f.unit.empty() ? "股" : f.unit, ReadDoubleInput(in, "price", 0));
  }
  if (tool == "start_strategy") return head + "\n启动策略";
  if (tool == "stop_strategy") return head + "\n停止策略";
  if (tool == "modify_strategy_code") {
    const std::string code = ReadTextInput(in, "python_code");
    const std::string text = head + "\n修改策略代码：" + CodeChangeSummary(subject.code, code);
    // The notice for undecidable code goes above the header, as the first line of the text.
    return CodeChangeUndecidable(subject.code, code) ? std::string(kTextUndecidableOrders) + "\n" + text
                                                     : text;
  }
  if (tool == "restore_strategy_version") {
    return fmt::format("{}\n恢复代码版本 {}", head, QuotedData(ReadTextInput(in, "tag")));
  }
  if (tool == "delete_strategy") {
    return head + "\n删除策略：该策略及其代码、记录将被删除，不能恢复";
  }
  if (tool == "update_strategy_universe") {
    const std::vector<std::string> list = ReadStringListInput(in, "symbols");
    std::string shown;
    // Names are looked up for ten symbols at most, while the count printed below is that of the
    // full list: twelve symbols show ten, then "…", next to the number 12.
    for (size_t i = 0; i < list.size() && i < 10; ++i)
      shown += (i ? "、" : "") + SymbolText(list[i], facts(list[i]));
    if (list.size() > 10) shown += "…";
    const bool merge = ReadTextInput(in, "mode", "replace") == "merge";
    // An empty list means opposite things in the two modes: merging it adds nothing, replacing
    // with it clears the universe. A missing mode counts as replace.
    if (list.empty()) return head + (merge ? "\n修改股票池：不增加标的" : "\n修改股票池：清空");
    return fmt::format("{}\n修改股票池（{}）：{} 个标的：{}", head, merge ? "合并" : "覆盖", list.size(),
                       shown);
  }
  if (tool == "create_strategy") {
    // The strategy does not exist yet, so this text takes mode and name from the input and does
    // not use the header built from the subject.
    const int32_t run_type = ReadRunTypeInput(in);
    const std::string mode = ApprovalModeLabel(run_type);
    std::string text = fmt::format("创建{}策略{}，初始资金 {}", mode, QuotedData(ReadTextInput(in, "name")),
                                   ReadDoubleInput(in, "init_cash", 0));
    // As the tool binds: an investor only for a live strategy.
    if (const int32_t investor =
            run_type == quorvel::net::kRunLiveTrading ? ReadIntInput(in, "investor_id", 0) : 0;
        investor > 0)
      text += fmt::format("，绑定投资人 {}", investor);
    return text;
  }
  // A tool without a text of its own is still shown by its quoted name, so the description is not
  // empty.
  return head + "\n执行 " + QuotedData(tool);
}

}  // namespace quorvel::agent
