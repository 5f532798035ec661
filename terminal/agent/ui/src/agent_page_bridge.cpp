#include "agent/ui/agent_page_bridge.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "zov/browser/web_view.h"
#include "zov/os/base64.h"

namespace quorvel::agent {

namespace {

// Runs `call` with the JSON text decoded in the page as `j`.
std::string BuildJsonCallScript(std::string_view json_text, std::string_view call) {
  return "(function(){try{var b=atob('" + zov::os::EncodeBase64(json_text) +
         "');var p='';for(var i=0;i<b.length;i++){var "
         "h=b.charCodeAt(i).toString(16);p+='%'+((h.length<2)?'0':'')+h;}"
         "var j=JSON.parse(decodeURIComponent(p));" +
         std::string(call) + "}catch(e){}})();";
}

}  // namespace

std::string BuildAgentEventScript(std::string_view event_text) {
  return BuildJsonCallScript(event_text,
                             "if(typeof window.onAgentEvent==='function')window.onAgentEvent(j);");
}

const std::vector<std::string>& AgentPageTexts() {
  static const std::vector<std::string> texts = {
      // The layout: tool bar tips, forms, status line and composer.
      "新建 Agent", "重命名", "关闭 Agent", "设置", "停靠", "展开", "隐藏", "名称", "类型", "通用助手",
      "智能体交易员", "面板", "模拟交易", "实盘交易", "策略", "风格", "均衡", "低吸", "趋势", "授权自动交易",
      "创建", "取消", "确认授权自动交易", "确认授权", "新的名称", "确定", "API 地址", "模型", "自动查找",
      "浏览…", "检测环境", "安装依赖", "保存", "撤销此 Agent 的自动交易授权", "撤销授权", "授权自动交易…",
      "未启动", "输入消息，Enter 发送，Shift+Enter 换行", "发送", "停止",
      // What the script composes.
      "启动中...", "就绪", "思考中...", "出错", "已关闭", "尚未创建 Agent",
      "尚未创建 Agent：点击 “＋”（新建 Agent）新建",
      "尚未设置 API Key：点击 “⚙”（设置）填写 API Key 后点“保存”", "你", "思考", "工具", "授权自动交易：{}",
      "自动交易已授权：{}", "未授权自动交易：只能查看数据并填写下单窗口", "正在安装依赖…", "依赖安装完成",
      "依赖安装失败（exit {}）", "（缺少：{}）"};
  return texts;
}

std::string BuildAgentTextsScript(const std::function<std::string(std::string_view)>& translate) {
  nlohmann::json words = nlohmann::json::object();
  for (const std::string& text : AgentPageTexts()) words[text] = translate ? translate(text) : text;
  return BuildJsonCallScript(words.dump(-1, ' ', true),
                             "if(typeof window.setPageTexts==='function')window.setPageTexts(j);");
}

std::string BuildAgentSkinScript(int skin) {
  return fmt::format("if (typeof setSkinStyle==='function') setSkinStyle({});", skin);
}

std::string AgentPageUrl(const std::string& pages_folder) {
  return "file://" + pages_folder + "/ai_agent/index.html";
}

AgentPageBridge::AgentPageBridge(UiPoster post)
    : post_(std::move(post)), ui_thread_(std::this_thread::get_id()) {}

AgentPageBridge::~AgentPageBridge() {
  Attach(nullptr, {});
  std::lock_guard lock(shared_->mutex);
  shared_->on_command = nullptr;
  shared_->on_ready = nullptr;
}

void AgentPageBridge::SetCommandHandler(CommandHandler handler) {
  std::lock_guard lock(shared_->mutex);
  shared_->on_command = std::move(handler);
}

void AgentPageBridge::SetReadyHandler(ReadyHandler handler) {
  std::lock_guard lock(shared_->mutex);
  shared_->on_ready = std::move(handler);
}

void AgentPageBridge::RunOnUi(std::function<void()> task) {
  if (OnUiThread() || !post_) {
    task();
  } else {
    post_(std::move(task));
  }
}

void AgentPageBridge::Attach(zov::browser::IWebView* view, std::function<int()> skin) {
  zov::browser::IWebView* previous = nullptr;
  {
    std::lock_guard lock(shared_->mutex);
    previous = shared_->view;
    shared_->view = view;
  }
  if (previous && previous != view) {
    previous->SetBridgeHandler({});
    previous->SetLoadEndHandler({});
  }
  if (!view) return;
  view->SetBridgeHandler([this](const zov::browser::BridgeMessage& message) {
    if (message.kind != zov::browser::BridgeKind::kAgentHost) return;
    // Commands run on the UI thread, in arrival order, each with its own copy.
    RunOnUi([shared = shared_, text = message.text] {
      CommandHandler handler;
      {
        std::lock_guard lock(shared->mutex);
        handler = shared->on_command;
      }
      if (handler) handler(text);
    });
  });
  view->SetLoadEndHandler([this, view, skin = std::move(skin)](const std::string&) {
    view->RunScript(BuildAgentSkinScript(skin ? skin() : 0));
    SendTexts(*view);
    RunOnUi([shared = shared_] {
      ReadyHandler handler;
      {
        std::lock_guard lock(shared->mutex);
        handler = shared->on_ready;
      }
      if (handler) handler();
    });
  });
}

// The browser runs a script in a nested event loop that may deliver the
// page's own messages and load ends, whose tasks take the slot's lock: no
// script runs under it.
void AgentPageBridge::ShowPage(bool visible, int skin) {
  zov::browser::IWebView* view = shared_->View();
  if (!view) return;
  view->Show(visible);
  if (!visible) return;
  view->RunScript(BuildAgentSkinScript(skin));
  // The language may have changed while it was hidden.
  SendTexts(*view);
}

void AgentPageBridge::SendTexts(zov::browser::IWebView& view) const {
  if (translate_) view.RunScript(BuildAgentTextsScript(translate_));
}

void AgentPageBridge::EmitJsEvent(const std::string& event_text) {
  std::string script = BuildAgentEventScript(event_text);
  if (OnUiThread() || !post_) {
    if (zov::browser::IWebView* view = shared_->View()) view->RunScript(script);
    return;
  }
  // The task holds the view's slot, not the bridge, so it may outlive both.
  post_([shared = shared_, script = std::move(script)] {
    if (zov::browser::IWebView* view = shared->View()) view->RunScript(script);
  });
}

}  // namespace quorvel::agent
