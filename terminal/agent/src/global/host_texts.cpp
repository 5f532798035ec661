/*
 * Passes the host's Chinese texts through a translator before they are shown. ShowHostTexts picks
 * the fields of a JSON event that hold host text and hands them to ShowHostText, which asks for
 * the whole text first and then tries the patterns with {} slots. Text that neither way can
 * translate comes out as it went in. The two lists hold exact wording, so a text changed where it
 * is built has to change here too.
 */
#include "agent/global/host_texts.h"

#include "zov/text_pattern.h"

namespace quorvel::agent {
namespace {

// A field that is missing or is no string is left as it is.
void ShowField(nlohmann::json& event, const char* field, const TextTranslator& translate) {
  auto it = event.find(field);
  if (it != event.end() && it->is_string()) *it = ShowHostText(it->get<std::string>(), translate);
}

}  // namespace

const std::vector<std::string>& HostTexts() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<std::string> texts = {
      // Starting, sending and failing.
      "正在启动 Agent 并连接模型，通常数秒内就绪；若超过 1 分钟请检查 API 设置…",
      "Agent 启动超时（60 秒未就绪）。常见原因：API 无法连接、claude-agent-sdk "
      "卡住、依赖缺失。请检查设置中的 "
      "API Key/URL，或点设置「检测环境」后重新创建 Agent。",
      "等待模型响应超时，已自动中断。", "Agent 会话创建异常，请重试", "最多同时打开 8 个 Agent",
      "请先点击 ⚙ 配置 API Key / Model / API URL", "Agent 子进程启动失败，请确认 Python 与依赖已安装",
      "Agent 会话不存在，请重新创建", "请先在设置中配置 API Key",
      "Agent 启动失败。请确认已安装：pip install claude-agent-sdk anyio", "Agent 正在启动，请稍候",
      "Agent 正在处理上一轮，请等待完成或点击停止",
      "Agent 处于错误状态。请关闭后重建，并确认：pip install claude-agent-sdk anyio",
      "Agent 尚未就绪，请稍候再发送", "发送失败，请重试", "未知原因", "AI Agent 正在启动...",
      "发送消息失败，请重试。", "Agent 启动超时。请检查 API Key / API URL / 网络，或重新创建 Agent。",
      "AI Agent 子进程已退出。", "AI Agent 已就绪，可以开始对话。", "子进程退出",
      // The trader's binding and grant.
      "实盘交易", "模拟交易", "低吸高抛", "跟随趋势", "综合（趋势优先，回调低吸）", "（未绑定）",
      "交易员版面无效（只能是实盘或模拟）", "交易员没有绑定策略", "请绑定一条实盘交易策略",
      "请绑定一条模拟交易策略", "尚未授权自动交易，只能查看数据并填写下单窗口。",
      "已授权实盘自动交易，订单会真实成交。", "已授权模拟盘自动交易。", "只有智能体交易员可以授权自动交易",
      "实盘自动交易须先确认授权内容，未授权", "已撤销自动交易授权。Agent 仍可查看策略数据。",
      // Settings and the Python environment.
      "配置已保存", "依赖安装正在进行中，请稍候…", "开始安装 Agent 依赖…",
      "未找到可用的 Python。请安装 Python 3.10+ 并加入 PATH。",
      "当前为嵌入式 Python，pip 安装源码包可能失败。建议使用完整 Python 3.10+。",
      "Python 环境就绪，可以启动 AI Agent。", "未找到 agent_runtime，请重新编译/部署程序。",
      "缺少 Agent 依赖，请点击「安装依赖」。"};
  return texts;
}

const std::vector<std::string>& HostTextPatterns() {
  // The first pattern that fits wins, so order matters when two could fit the same text.
  static const std::vector<std::string> patterns = {
      "交易员已停用：{}。请关闭后重新创建并绑定策略。",
      "Agent 启动失败：{}",
      "Agent 已出错：{}",
      "已授权实盘自动交易：{}可随时撤销授权。",
      "已授权模拟盘自动交易：{}可随时撤销授权。",
      "交易风格已切换为{}",
      "已切换模型：{}。请重新发送一条消息以连接新模型。",
      "所选文件不是可执行的 Python 解释器：{}",
      "允许此 Agent 在实盘策略「{}」({}) 上通过投资人 {} 下实盘单和撤单，每笔不再询问；订单会真实成交。",
      "允许此 Agent 在模拟策略「{}」({}) 上下单和撤单，每笔不再询问。",
      "已绑定{}策略 {}（{}）。{}",
      "绑定的策略 {} 不存在或不属于当前用户",
      "绑定的策略 {} 不是{}策略",
      "AI Agent 启动失败：无法创建 Python 进程（错误 {}）。请确认 Python 已安装并在设置中指定路径。",
      "AI Agent 启动失败：工作目录的路径过长（错误 {}），请缩短策略名称：{}",
      "AI Agent 启动失败：工作目录不存在或无法访问（错误 {}）：{}",
      "AI Agent 启动失败：无法启动 Python 进程 {}（错误 {}：{}）。",
      "[调用工具] {}",
      "[宿主工具] {}",
      "[错误] {}"};
  return patterns;
}

std::string ShowHostText(std::string_view text, const TextTranslator& translate) {
  if (!translate || text.empty()) return std::string(text);
  // A translator that gives its input back counts as having no entry for it.
  if (std::string shown = translate(text); shown != text) return shown;
  std::vector<std::string> runs;
  for (const std::string& pattern : HostTextPatterns()) {
    // Example: "Agent 启动失败：未知原因" fits "Agent 启动失败：{}" with the run "未知原因", which is a listed text
    // itself and gets its own translation.
    if (!zov::MatchTextPattern(pattern, text, runs)) continue;
    // Each run is shorter than the text, so this ends.
    for (std::string& run : runs) run = ShowHostText(run, translate);
    // The pattern is translated with its {} still in place and filled afterwards, so one entry
    // serves every value.
    return zov::FillTextPattern(translate(pattern), runs);
  }
  return std::string(text);
}

nlohmann::json ShowHostTexts(nlohmann::json event, const TextTranslator& translate) {
  // Without a translator, or for an event that is no object, nothing is touched.
  if (!translate || !event.is_object()) return event;
  const std::string type = event.value("type", "");
  if (type == "system") ShowField(event, "text", translate);
  if (type == "error") ShowField(event, "message", translate);
  if (type == "python_env_log") ShowField(event, "line", translate);
  if (type == "python_env" && event.contains("status") && event["status"].is_object())
    ShowField(event["status"], "message", translate);
  if (type == "chat_sync" && event.contains("messages") && event["messages"].is_array()) {
    for (auto& message : event["messages"]) {
      // What the user and the agent wrote is left alone; a message that is no object gets the role
      // "" and is passed over.
      const std::string role = message.is_object() ? message.value("role", "") : "";
      if (role == "system" || role == "tool") ShowField(message, "text", translate);
    }
  }
  for (const char* list : {"agents", "strategies"}) {
    if (!event.contains(list) || !event[list].is_array()) continue;
    for (auto& item : event[list])
      if (item.is_object()) ShowField(item, "grant_text", translate);
  }
  return event;
}

}  // namespace quorvel::agent
