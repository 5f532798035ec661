#include "agent/ui/agent_page_bridge.h"

#include <gtest/gtest.h>

#include <thread>

#include "zov/browser/fake_web_view.h"
#include "zov/os/base64.h"

namespace quorvel::agent {
namespace {

using zov::browser::BridgeArg;

std::string Base64Of(const std::string& script) {
  const size_t start = script.find("atob('") + 6;
  return script.substr(start, script.find("')", start) - start);
}

class AgentPageBridgeTest : public ::testing::Test {
 protected:
  AgentPageBridgeTest()
      : bridge_([this](std::function<void()> task) { posted_.push_back(std::move(task)); }) {
    bridge_.SetCommandHandler([this](const std::string& text) { commands_.push_back(text); });
    bridge_.SetReadyHandler([this] { ++ready_; });
  }

  zov::browser::FakeWebView view_;
  std::vector<std::function<void()>> posted_;
  std::vector<std::string> commands_;
  int ready_ = 0;
  AgentPageBridge bridge_;
};

TEST_F(AgentPageBridgeTest, EventsTravelAsBase64IntoOnAgentEvent) {
  const std::string event = R"({"text":"\u4f60\u597d","type":"system"})";
  bridge_.EmitJsEvent(event);  // no view yet: dropped
  EXPECT_TRUE(view_.scripts().empty());
  bridge_.Attach(&view_, [] { return 2; });
  view_.LoadUrl("file:///pages/ai_agent/index.html");
  bridge_.EmitJsEvent(event);
  ASSERT_EQ(view_.scripts().size(), 2u);  // the skin, then the event
  const std::string& script = view_.scripts()[1];
  EXPECT_EQ(zov::os::DecodeBase64(Base64Of(script)), event);
  EXPECT_NE(script.find("if(typeof window.onAgentEvent==='function')window.onAgentEvent(j);"),
            std::string::npos);
  EXPECT_EQ(BuildAgentSkinScript(1), "if (typeof setSkinStyle==='function') setSkinStyle(1);");
}

TEST_F(AgentPageBridgeTest, PageCommandsAndReadiness) {
  bridge_.Attach(&view_, [] { return 2; });
  view_.LoadUrl("file:///pages/ai_agent/index.html");
  ASSERT_FALSE(view_.scripts().empty());
  EXPECT_EQ(view_.scripts().back(), BuildAgentSkinScript(2));
  EXPECT_EQ(ready_, 1);
  view_.CallBridge("jsAgentHost", {BridgeArg::String(R"({"op":"ready"})")});
  view_.CallBridge("jsAgentHost", {BridgeArg::Int(5)});  // not a string: not a command
  view_.CallBridge("jsSendFollowUp", {BridgeArg::String("x")});
  EXPECT_EQ(commands_, std::vector<std::string>{R"({"op":"ready"})"});
}

TEST_F(AgentPageBridgeTest, AnEventFromAnotherThreadIsPostedToTheUiThread) {
  bridge_.Attach(&view_, {});
  view_.LoadUrl("file:///pages/ai_agent/index.html");
  const size_t loaded = view_.scripts().size();
  std::thread([this] { bridge_.EmitJsEvent(R"({"type":"status"})"); }).join();
  EXPECT_EQ(view_.scripts().size(), loaded);
  ASSERT_EQ(posted_.size(), 1u);
  posted_[0]();
  EXPECT_EQ(view_.scripts().size(), loaded + 1);
  // A task that runs after the pane went away does nothing.
  std::thread([this] { bridge_.EmitJsEvent(R"({"type":"status"})"); }).join();
  bridge_.Attach(nullptr, {});
  ASSERT_EQ(posted_.size(), 2u);
  posted_[1]();
  EXPECT_EQ(view_.scripts().size(), loaded + 1);
}

// A browser that, like WebKit, runs each script in a nested loop which
// delivers what the page sent meanwhile: a load end and a command.
class NestedLoopWebView final : public zov::browser::IWebView {
 public:
  void LoadUrl(const std::string& url) override { url_ = url; }
  std::string CurrentUrl() const override { return url_; }
  void RunScript(const std::string& script) override {
    scripts.push_back(script);
    if (scripts.size() != 1) return;
    if (load_end_handler_) load_end_handler_(url_);
    zov::browser::BridgeMessage message;
    message.kind = zov::browser::BridgeKind::kAgentHost;
    message.text = R"({"op":"snapshot"})";
    if (bridge_handler_) bridge_handler_(message);
  }
  void Show(bool) override {}
  void Move(int, int, int, int) override {}
  std::vector<std::string> scripts;

 private:
  std::string url_;
};

TEST_F(AgentPageBridgeTest, WhatTheNestedLoopOfAScriptDeliversRunsAtOnce) {
  NestedLoopWebView view;
  bridge_.Attach(&view, [] { return 1; });
  view.LoadUrl("file:///pages/ai_agent/index.html");
  bridge_.EmitJsEvent(R"({"type":"status"})");
  // The load end's skin script and ready call and the command ran inside it.
  ASSERT_EQ(view.scripts.size(), 2u);
  EXPECT_EQ(view.scripts[1], BuildAgentSkinScript(1));
  EXPECT_EQ(ready_, 1);
  EXPECT_EQ(commands_, std::vector<std::string>{R"({"op":"snapshot"})"});
  bridge_.ShowPage(true, 2);
  EXPECT_EQ(view.scripts.back(), BuildAgentSkinScript(2));
  bridge_.Attach(nullptr, {});
}

}  // namespace
}  // namespace quorvel::agent
