// get_strategy_logs and get_strategy_notices.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "agent/core/tool_inputs.h"
#include "agent/tools/host_tools.h"
#include "net/data_center_client.h"
#include "tool_support.h"
#include "zov/time_text.h"

namespace quorvel::agent {
namespace {

using detail::Answer;

// Levels outside 2 to 4 read as "info". The counters in HandleToolGetStrategyLogs group levels the
// same way, so a change here belongs there too.
const char* LevelWord(int32_t level) {
  switch (level) {
    case 2:
      return "warn";
    case 3:
      return "error";
    case 4:
      return "system";
    default:
      return "info";
  }
}

// The level floor is 2 for "errors_and_warnings" and 3 for any other word, including the default
// "errors" and unknown filters. Text counts as well: a level 1 line with an error marker passes
// every filter, while a level 2 line without one is dropped under "errors".
bool MatchesFilter(const std::string& filter, const stStrategyLog& line) {
  if (filter == "all") return true;
  const int32_t floor = filter == "errors_and_warnings" ? 2 : 3;
  return line.level >= floor || ContainsErrorMarker(line.text);
}

// Level 4 and above always qualifies; lower levels need one of the keywords in the text. The
// search compares bytes, so log text must share the encoding of these literals.
bool IsNotice(const stStrategyLog& line) {
  static const std::array<const char*, 12> kKeywords = {"通知", "成交", "委托", "下单", "撤单", "风控",
                                                        "启动", "停止", "开仓", "平仓", "拒单", "资金"};
  if (line.level >= 4) return true;
  return std::any_of(kKeywords.begin(), kKeywords.end(),
                     [&](const char* k) { return line.text.find(k) != std::string::npos; });
}

}  // namespace

HostToolResult HandleToolGetStrategyLogs(HostToolContext&, const PendingHostToolCall& call,
                                         int32_t strategy_id) {
  auto dc = detail::DataCenter();
  if (!dc) return Answer(call, false, detail::kDataCenterMissing);
  const double asked = ReadDoubleInput(call.input, "limit", 200);
  // Zero or a negative limit means 200, 120.9 becomes 120, and 900 becomes 500. The cap is applied
  // while the value is still a double, so a huge number cannot overflow the int cast.
  const int limit = asked <= 0 ? 200 : static_cast<int>(std::min(500.0, std::trunc(asked)));
  std::string filter = ReadTextInput(call.input, "filter", "errors");
  if (filter.empty()) filter = "errors";
  std::vector<std::shared_ptr<stStrategyLog>> logs;
  if (!dc->GetStrategyLogs(strategy_id, logs, limit)) {
    return Answer(call, false, "获取策略日志失败，请确认策略已运行过回测");
  }
  if (logs.empty()) return Answer(call, true, "策略日志为空。策略可能尚未运行，或日志已被清除。");
  int counts[4] = {};  // info, warn, error, system
  // These pointers borrow from logs, which must stay alive and unchanged until the text is built.
  std::vector<const stStrategyLog*> matched;
  for (const auto& l : logs) {
    if (!l) continue;
    // Counts each non-null line before filtering, so the totals describe the whole fetch and not
    // just the matches. Level 3, for example, adds to counts[2].
    ++counts[l->level == 2 ? 1 : l->level == 3 ? 2 : l->level == 4 ? 3 : 0];
    if (MatchesFilter(filter, *l)) matched.push_back(l.get());
  }
  std::string text = fmt::format(
      "## 策略日志\n\n- 最近拉取: {} 条\n- 筛选条件: `{}`\n- 匹配条数: {}\n- 统计: info={} warn={} error={} "
      "system={}\n\n",
      logs.size(), filter, matched.size(), counts[0], counts[1], counts[2], counts[3]);
  if (matched.empty()) {
    text += "> 未找到匹配日志。可尝试 `filter=\"errors_and_warnings\"` 或 `filter=\"all\"`。\n";
    return Answer(call, true, std::move(text));
  }
  text += "```\n";
  // Takes the first 80 matches in the order they were delivered; with 130 matches, the last 50 are
  // only mentioned in the note below.
  const std::size_t shown = std::min<std::size_t>(80, matched.size());
  for (std::size_t i = 0; i < shown; ++i) {
    const stStrategyLog& l = *matched[i];
    text += fmt::format("{} [{}] {}\n", zov::FormatUtcDateTime(l.timestamp), LevelWord(l.level),
                        TruncateText(l.text, 800));
  }
  text += "```\n";
  if (matched.size() > 80)
    text += fmt::format("\n> 仅显示前 {} 条，共 {} 条匹配记录。\n", 80, matched.size());
  text +=
      "\n### 自我修复建议\n1. 从 `[error]` / `[system]` 日志定位根因（语法、API 误用、空数据等）\n"
      "2. 调用 `get_strategy_code` 对照出错行号或函数\n"
      "3. `save_strategy_version` 备份 → `modify_strategy_code` 修复\n"
      "4. `run_backtest` 验证 → 再次 `get_strategy_logs` 确认无新错误\n";
  return Answer(call, true, std::move(text));
}

HostToolResult HandleToolGetStrategyNotices(HostToolContext&, const PendingHostToolCall& call,
                                            int32_t strategy_id) {
  auto dc = detail::DataCenter();
  if (!dc) return Answer(call, false, detail::kDataCenterMissing);
  // Limits the lines fetched, not the notices shown: 80 fetched lines may hold only a few notices.
  const int32_t limit = std::clamp(ReadIntInput(call.input, "limit", 80), 1, 200);
  std::vector<std::shared_ptr<stStrategyLog>> logs;
  // A failed fetch is treated as an empty log, and clearing discards anything it may have
  // delivered before failing.
  if (!dc->GetStrategyLogs(strategy_id, logs, limit)) logs.clear();
  std::string text = fmt::format("**策略通知** strategy_id={}\n\n", strategy_id);
  int notices = 0;
  for (const auto& l : logs) {
    if (!l || !IsNotice(*l)) continue;
    text += fmt::format("- {} [{}] {}\n", FormatMinuteTime(l->timestamp), LevelWord(l->level),
                        TruncateText(l->text, 400));
    // Stops after 40 notices, which bounds the reply even when all 200 fetched lines qualify.
    if (++notices == 40) break;
  }
  if (notices == 0) text += "（没有成交、委托、启停或系统类通知）\n";
  return Answer(call, true, std::move(text));
}

}  // namespace quorvel::agent
