#include "agent/ui/agent_page_bridge.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "app/dialog_kit/ui_language.h"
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

// The words go to the page when it has loaded and whenever the dock shows
// it, each text of the page as the translator gives it.
TEST_F(AgentPageBridgeTest, ThePageTakesItsWordsWhenItLoadsAndShows) {
  bridge_.SetTranslator([](std::string_view text) { return text == "发送" ? "Send" : std::string(text); });
  bridge_.Attach(&view_, [] { return 0; });
  view_.LoadUrl("file:///pages/ai_agent/index.html");
  ASSERT_EQ(view_.scripts().size(), 2u);  // the skin, then the words
  const std::string script = view_.scripts()[1];
  EXPECT_NE(script.find("window.setPageTexts(j)"), std::string::npos);
  const auto words = nlohmann::json::parse(zov::os::DecodeBase64(Base64Of(script)).value_or("null"));
  ASSERT_TRUE(words.is_object());
  EXPECT_EQ(words.size(), AgentPageTexts().size());
  EXPECT_EQ(words.value("发送", ""), "Send");
  EXPECT_EQ(words.value("停止", ""), "停止");
  bridge_.ShowPage(true, 1);
  EXPECT_EQ(view_.scripts().back(), script);
  bridge_.Attach(nullptr, {});
}

bool HasHan(std::string_view text) {
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xF0) != 0xE0) continue;  // Han code points take three bytes
    const unsigned code = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                          (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
    if (code >= 0x4E00 && code <= 0x9FFF) return true;
  }
  return false;
}

std::string Trim(std::string text) {
  const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  size_t start = 0;
  while (start < text.size() && blank(text[start])) ++start;
  return text.substr(start);
}

std::string ReadPageFile(const std::string& name) {
  std::ifstream in(std::string(QUORVEL_AGENT_PAGES) + "/ai_agent/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The Chinese texts of the page's layout: between tags, and its tips and prompts.
std::vector<std::string> LayoutTexts(const std::string& html) {
  std::vector<std::string> texts;
  for (size_t at = html.find('>'); at != std::string::npos; at = html.find('>', at + 1)) {
    const size_t end = html.find('<', at);
    if (end == std::string::npos) break;
    texts.push_back(Trim(html.substr(at + 1, end - at - 1)));
  }
  for (const char* attribute : {"title=\"", "placeholder=\""}) {
    for (size_t at = html.find(attribute); at != std::string::npos; at = html.find(attribute, at + 1)) {
      const size_t start = at + std::string_view(attribute).size();
      texts.push_back(html.substr(start, html.find('"', start) - start));
    }
  }
  return texts;
}

// The Chinese texts of the page's script: its quoted strings, comments left out.
std::vector<std::string> ScriptTexts(const std::string& script) {
  std::vector<std::string> texts;
  std::istringstream lines(script);
  for (std::string line; std::getline(lines, line);) {
    if (Trim(line).rfind("//", 0) == 0) continue;
    for (size_t at = line.find('\''); at != std::string::npos; at = line.find('\'', at + 1)) {
      size_t end = at + 1;
      while (end < line.size() && line[end] != '\'') end += line[end] == '\\' ? 2 : 1;
      if (end >= line.size()) break;
      texts.push_back(line.substr(at + 1, end - at - 1));
      at = end;
    }
  }
  return texts;
}

// Every Chinese text the agent page shows is one of its words (a text added
// to its layout or script without one fails here), and each word has its
// entry in the English catalogue as shipped.
TEST(AgentPageTextsTest, EveryTextThePageShowsHasItsEnglishEntry) {
  const std::string html = ReadPageFile("index.html");
  const std::string script = ReadPageFile("app.js");
  ASSERT_FALSE(html.empty());
  ASSERT_FALSE(script.empty());
  const std::set<std::string> words(AgentPageTexts().begin(), AgentPageTexts().end());
  std::vector<std::string> shown = LayoutTexts(html);
  for (std::string& text : ScriptTexts(script)) shown.push_back(std::move(text));
  int han = 0;
  for (const std::string& text : shown) {
    if (!HasHan(text)) continue;
    ++han;
    EXPECT_EQ(words.count(text), 1u) << "\"" << text << "\" is shown without being one of the page's words";
  }
  EXPECT_GT(han, 40);
  auto& languages = quorvel::app::CUiLanguageManager::Instance();
  languages.LoadCatalogs(QUORVEL_SKIN_FOLDER);
  languages.SetLanguageByCode("en-US");
  ASSERT_EQ(languages.GetLanguageCode(), "en-US");
  for (const std::string& text : AgentPageTexts()) {
    const std::string english = languages.Translate(text);
    EXPECT_FALSE(HasHan(english)) << "\"" << text << "\" has no English entry: " << english;
  }
  languages.SetLanguageByCode("zh-CN");
}

}  // namespace
}  // namespace quorvel::agent
