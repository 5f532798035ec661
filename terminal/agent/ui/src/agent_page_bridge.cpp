#include "agent/ui/agent_page_bridge.h"

#include <fmt/format.h>

#include "zov/browser/web_view.h"
#include "zov/os/base64.h"

namespace quorvel::agent {

std::string BuildAgentEventScript(std::string_view event_text) {
  return "(function(){try{var b=atob('" + zov::os::EncodeBase64(event_text) +
         "');var p='';for(var i=0;i<b.length;i++){var "
         "h=b.charCodeAt(i).toString(16);p+='%'+((h.length<2)?'0':'')+h;}"
         "var j=JSON.parse(decodeURIComponent(p));if(typeof "
         "window.onAgentEvent==='function')window.onAgentEvent(j);}"
         "catch(e){}})();";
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
  if (visible) view->RunScript(BuildAgentSkinScript(skin));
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
