// Relayout of the backtest panel's chat: 80 entries, five of them 6,000-byte
// Markdown answers of mixed Chinese and ASCII, at width 420 with real fonts.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "agent/ui/agent_chat_view.h"
#include "agent/ui/backtest_agent_panel.h"

namespace {

using quorvel::agent::AgentChatMessage;

std::string LongAnswer(int seed) {
  std::string text = "## 回测报告 " + std::to_string(seed) + "\n";
  int line = 0;
  while (text.size() < 6000) {
    text += std::to_string(seed * 1000 + line) + " ";  // no two lines alike
    switch (line++ % 5) {
      case 0:
        text += "- 年化收益 **12.3%**，最大回撤 `4.5%`，夏普比率 1.8 (Sharpe ratio)\n";
        break;
      case 1:
        text += "策略在 2024 年震荡行情中 performed well，均线 fast=20 slow=60 的组合较稳定。\n";
        break;
      case 2:
        text += "\n```\nfor bar in bars: signal = fast_ma(bar) - slow_ma(bar)\n```\n";
        break;
      case 3:
        text += "> 注意：参数过拟合风险 overfitting risk 需要用样本外数据验证。\n";
        break;
      default:
        text += "1. 调整止损 stop loss 到 2%，2. 增加成交量过滤 volume filter。\n";
        break;
    }
  }
  return text.substr(0, 6000);
}

std::vector<AgentChatMessage> Transcript(int salt = 0) {
  std::vector<AgentChatMessage> messages;
  for (int i = 0; i < 80; ++i) {
    const bool answer = i % 16 == 15;  // five long answers
    AgentChatMessage m = quorvel::agent::MakeChatMessage(
        answer ? 1 : (i % 2 ? 1 : 0),
        answer ? LongAnswer(i + salt * 100) : "第 " + std::to_string(i) + " 条消息 message", false);
    if (answer) m.markdown = true;  // the worst case: laid out as Markdown
    messages.push_back(std::move(m));
  }
  return messages;
}

void BM_ChatRelayout80(benchmark::State& state) {
  const std::vector<AgentChatMessage> messages = Transcript();
  quorvel::agent::LayoutChatMessages(messages, 420);  // typefaces resolved, glyphs measured once
  size_t layouts = 0;
  for (auto _ : state) {
    auto result = quorvel::agent::LayoutChatMessages(messages, 420);
    layouts = result.layouts.size();
    benchmark::DoNotOptimize(result);
  }
  if (layouts != 80) throw std::runtime_error("expected 80 laid-out messages");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 80);
}
BENCHMARK(BM_ChatRelayout80)->Unit(benchmark::kMillisecond);

// Text never measured before: every answer is new to the font caches.
void BM_ChatLayoutNewText80(benchmark::State& state) {
  int salt = 1;
  size_t layouts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<AgentChatMessage> messages = Transcript(salt++);
    state.ResumeTiming();
    auto result = quorvel::agent::LayoutChatMessages(messages, 420);
    layouts = result.layouts.size();
    benchmark::DoNotOptimize(result);
  }
  if (layouts != 80) throw std::runtime_error("expected 80 laid-out messages");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 80);
}
BENCHMARK(BM_ChatLayoutNewText80)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
