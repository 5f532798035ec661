// The agent page in a real WebKit pane under Xvfb: events reach
// window.onAgentEvent intact, a model's answer is shown as text, never run,
// the page shows the user's language, and it drives a global agent against
// the sandbox model service.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/wx.h>
#include <zov/testing/xvfb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "agent/config/agent_config.h"
#include "agent/process/agent_runtime_process.h"
#include "agent/ui/agent_page_bridge.h"
#include "app/dialog_kit/ui_language.h"
#include "sandbox/agent/model_service.h"
#include "zov/browser/wx_web_view.h"

namespace quorvel::agent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    wxTheApp->Yield(true);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// What the page shows, read through the bridge by a script expression.
using ShownFn = std::function<json(const std::string& expression)>;

// A fresh profile: no agent and no key. 发送 sends nothing, says what to
// do with the toolbar's own button names, and keeps the typed text; a
// model's answer is shown as text, never run.
void ExpectAFreshPageGuidesAndShowsAnswersAsText(zov::browser::IWebView& view, AgentPageBridge& bridge,
                                                 std::vector<json>& commands, const ShownFn& shown) {
  EXPECT_EQ(shown("document.getElementById('state').textContent"), "尚未创建 Agent");
  commands.clear();
  view.RunScript(
      "document.getElementById('input').value='你好';document.getElementById('btn-send').click();"
      "jsAgentHost(JSON.stringify({op:'probe',value:'clicked'}));");
  ASSERT_TRUE(PumpUntil([&] { return !commands.empty(); }, std::chrono::seconds(10)));
  for (const json& cmd : commands) EXPECT_NE(cmd.value("op", ""), "send") << cmd.dump();
  EXPECT_EQ(shown("document.getElementById('setup-hint').textContent"),
            "尚未创建 Agent：点击 “＋”（新建 Agent）新建\n"
            "尚未设置 API Key：点击 “⚙”（设置）填写 API Key 后点“保存”");
  EXPECT_EQ(shown("document.getElementById('btn-new').textContent + ' ' + "
                  "document.getElementById('btn-new').title + ' ' + "
                  "document.getElementById('btn-settings').textContent + ' ' + "
                  "document.getElementById('cfg-save').textContent"),
            "＋ 新建 Agent ⚙ 保存")
      << "the hint names the buttons the toolbar shows";
  EXPECT_EQ(shown("document.getElementById('input').value"), "你好");
  // With a key set, only the missing agent is left.
  bridge.EmitJsEvent(PageEventText({{"type", "config"}, {"config", {{"api_key", "********"}}}}));
  EXPECT_EQ(shown("document.getElementById('setup-hint').textContent"),
            "尚未创建 Agent：点击 “＋”（新建 Agent）新建");
  view.RunScript("document.getElementById('input').value='';");

  const std::string chinese =
      "已切换模型：模型Ⅱ。请重新发送一条消息以连接新模型。🙂";
  bridge.EmitJsEvent(PageEventText({{"type", "agents"},
                                    {"agents", json::array({{{"id", "ga_1"}, {"name", "A"}}})},
                                    {"active_id", "ga_1"}}));
  bridge.EmitJsEvent(PageEventText({{"type", "system"}, {"agent_id", "ga_1"}, {"text", chinese}}));
  EXPECT_EQ(shown("document.querySelector('#chat .msg.system').textContent"), chinese);

  const std::string attack = "<img src=x onerror=jsAgentHost('{}')>";
  bridge.EmitJsEvent(PageEventText(
      {{"type", "chat_sync"},
       {"agent_id", "ga_1"},
       {"messages",
        json::array({{{"role", "assistant"}, {"text", attack}, {"tool_name", ""}, {"is_error", false}}})}}));
  commands.clear();
  PumpUntil([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_TRUE(commands.empty()) << "the answer ran as markup";
  EXPECT_EQ(shown("document.querySelectorAll('#chat img').length"), 0);
  EXPECT_EQ(shown("document.querySelector('#chat .msg.assistant .md').textContent"), attack);
}

bool HasHan(const std::string& text) {
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xF0) != 0xE0) continue;  // Han code points take three bytes
    const unsigned code = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                          (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
    if (code >= 0x4E00 && code <= 0x9FFF) return true;
  }
  return false;
}

// In English every text of the page's own (its bar, forms, status line,
// composer, tips and prompts; the chat holds data) reads English, and back
// in Chinese it reads as written.
void ExpectThePageShowsTheUsersLanguage(zov::browser::IWebView& view, const ShownFn& shown) {
  auto& languages = quorvel::app::CUiLanguageManager::Instance();
  languages.LoadCatalogs(QUORVEL_SKIN_FOLDER);
  languages.SetLanguageByCode("en-US");
  view.RunScript(BuildAgentTextsScript([&](std::string_view text) { return languages.Translate(text); }));
  const std::string own =
      "(function(){var t=[];document.querySelectorAll('body > *:not(#chat):not(script)').forEach(function(e){"
      "t.push(e.textContent);});document.querySelectorAll('[title],[placeholder]').forEach(function(e){"
      "t.push(e.getAttribute('title')||'');t.push(e.getAttribute('placeholder')||'');});return "
      "t.join('|');})()";
  const json english = shown(own);
  ASSERT_TRUE(english.is_string());
  EXPECT_FALSE(HasHan(english.get<std::string>())) << english.get<std::string>();
  EXPECT_EQ(shown("document.getElementById('btn-send').textContent"), "Send");
  EXPECT_EQ(shown("document.getElementById('input').placeholder"),
            "Type a message: Enter sends, Shift+Enter starts a line");
  languages.SetLanguageByCode("zh-CN");
  view.RunScript(BuildAgentTextsScript([&](std::string_view text) { return languages.Translate(text); }));
  EXPECT_EQ(shown("document.getElementById('btn-send').textContent"), "发送");
  EXPECT_EQ(shown("document.getElementById('btn-new').title"), "新建 Agent");
}

// Nothing of the page lies over another of its controls: siblings of the
// bar, the status line, the composer and the chat (the setup hint with its
// two lines among them) each keep a rectangle of their own, an empty agent
// list included.
void ExpectNoControlOverAnother(const ShownFn& shown) {
  const json overlaps = shown(
      "(function(){var out=[];function box(e){return e.getBoundingClientRect();}"
      "function shownEl(e){var r=box(e);return !e.hidden&&r.width>0&&r.height>0;}"
      "['bar','status-line','composer','chat'].forEach(function(id){var kids=[].filter.call("
      "document.getElementById(id).children,shownEl);for(var i=0;i<kids.length;i++)for(var "
      "j=i+1;j<kids.length;j++){"
      "var "
      "a=box(kids[i]),b=box(kids[j]);if(a.left<b.right-0.5&&b.left<a.right-0.5&&a.top<b.bottom-0.5&&b.top<a."
      "bottom-0.5)"
      "out.push((kids[i].id||kids[i].tagName)+' over '+(kids[j].id||kids[j].tagName));}});"
      "var bar=box(document.getElementById('bar')),chat=box(document.getElementById('chat'));"
      "if(bar.bottom>chat.top+0.5)out.push('bar over chat');return out.join('; ');})()");
  EXPECT_EQ(overlaps, "");
}

// The page drives a global agent against the model service: settings,
// a new agent, "你好", and the answer read back from the page.
void ExpectThePageDrivesAGlobalAgent(zov::browser::IWebView& view, AgentPageBridge& bridge,
                                     GlobalAgentManager*& manager, const ShownFn& shown) {
  sandbox::ModelService model;
  ASSERT_TRUE(model.Start("127.0.0.1", 0).ok());
  const fs::path root = fs::temp_directory_path() / ("agent_page_webkit_" + std::to_string(::getpid()));
  fs::create_directories(root);
  SetAgentConfigDir(root.string());
  {
    GlobalAgentOptions options;
    options.factory = [] {
      return std::make_unique<AgentProcess>(AgentRuntimeCommand{
          QUORVEL_TEST_PYTHON, std::string(QUORVEL_AGENT_RUNTIME_DIR) + "/run_global_agent.py"});
    };
    options.config_dir = root.string();
    options.workspace_root = (root / "agent_workspaces").string();
    options.strategies = [](int32_t, StrategyRef&) { return false; };
    options.default_strategy = [] { return 0; };
    GlobalAgentManager global(options);
    global.SetPage(&bridge);
    manager = &global;
    auto click = [&](const std::string& script) { view.RunScript(script); };
    click(
        "document.getElementById('cfg-key').value='sandbox-model-key';"
        "document.getElementById('cfg-url').value='" +
        model.Address("127.0.0.1") +
        "';"
        "document.getElementById('cfg-model').value='sandbox-model';"
        "document.getElementById('cfg-save').click();");
    ASSERT_TRUE(PumpUntil([&] { return global.ApiSettings().api_key == "sandbox-model-key"; },
                          std::chrono::seconds(10)));
    EXPECT_EQ(shown("document.getElementById('cfg-key').value"), "********");
    click("document.getElementById('new-name').value='助手';document.getElementById('create-ok').click();");
    ASSERT_TRUE(PumpUntil(
        [&] {
          global.PollAgents();
          const IAgentProcess* p = global.FindProcess(global.ActiveAgentId());
          return p && p->State() == kStateReady;
        },
        std::chrono::seconds(30)));
    click("document.getElementById('input').value='你好';document.getElementById('btn-send').click();");
    std::string chat;
    ASSERT_TRUE(PumpUntil(
        [&] {
          global.PollAgents();
          const json text = shown("document.getElementById('chat').textContent");
          chat = text.is_string() ? text.get<std::string>() : "";
          return chat.find("沙盒模型") != std::string::npos;
        },
        std::chrono::seconds(30)))
        << chat;
    EXPECT_EQ(shown("document.getElementById('state').textContent"), "就绪");
    manager = nullptr;
    global.ShutdownAllAgents();
  }
  SetAgentConfigDir({});
  fs::remove_all(root);
  model.Stop();
}

TEST(AgentPageWebKit, EventsArriveIntactAnswersStayTextAndThePageDrivesAnAgent) {
  zov::testing::XvfbDisplay xvfb;
  if (!xvfb.Start()) GTEST_SKIP() << "Xvfb is not available";
  // WebKit's own sandbox cannot start as root inside a container.
  setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  int argc = 1;
  char name[] = "agent_page_webkit_tests";
  char* argv[] = {name, nullptr};
  wxApp::SetInstance(new wxApp());
  ASSERT_TRUE(wxEntryStart(argc, argv));
  ASSERT_TRUE(wxTheApp->CallOnInit());
  {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "agent", wxDefaultPosition, wxSize(420, 700));
    const std::string pages = std::filesystem::canonical(QUORVEL_AGENT_PAGES).string();
    auto view = zov::browser::CreateWxWebView(frame, {pages, {}});
    frame->Show();

    std::vector<json> commands;
    int ready = 0;
    GlobalAgentManager* manager = nullptr;  // set for the second part: commands go to it
    AgentPageBridge bridge(nullptr);        // everything here runs on the UI thread
    bridge.SetCommandHandler([&](const std::string& text) {
      json cmd = json::parse(text);
      if (manager && cmd.value("op", "") != "probe") {
        manager->HandleJsCommand(text);
      } else {
        commands.push_back(std::move(cmd));
      }
    });
    bridge.SetReadyHandler([&] { ++ready; });
    bridge.Attach(view.get(), [] { return 0; });
    view->LoadUrl(AgentPageUrl(pages));
    ASSERT_TRUE(PumpUntil([&] { return ready > 0 && !commands.empty(); }, std::chrono::seconds(30)))
        << "the page never loaded or never said ready";
    EXPECT_EQ(commands[0]["op"], "ready");

    // The page reports what it shows through the bridge.
    const ShownFn shown = [&](const std::string& expression) -> json {
      commands.clear();
      view->RunScript("jsAgentHost(JSON.stringify({op:'probe',value:" + expression + "}));");
      EXPECT_TRUE(PumpUntil([&] { return !commands.empty(); }, std::chrono::seconds(10)));
      return commands.empty() ? json() : commands.back()["value"];
    };

    ASSERT_NO_FATAL_FAILURE(ExpectAFreshPageGuidesAndShowsAnswersAsText(*view, bridge, commands, shown));
    ASSERT_NO_FATAL_FAILURE(ExpectNoControlOverAnother(shown));
    for (int width : {280, 900}) {
      frame->SetClientSize(width, 700);
      PumpUntil([] { return false; }, std::chrono::milliseconds(300));
      SCOPED_TRACE(width);
      ASSERT_NO_FATAL_FAILURE(ExpectNoControlOverAnother(shown));
    }
    frame->SetClientSize(420, 700);
    ASSERT_NO_FATAL_FAILURE(ExpectThePageShowsTheUsersLanguage(*view, shown));
    ASSERT_NO_FATAL_FAILURE(ExpectThePageDrivesAGlobalAgent(*view, bridge, manager, shown));

    bridge.Attach(nullptr, {});
    view.reset();
    frame->Destroy();
    wxTheApp->Yield(true);
  }
  wxEntryCleanup();
}

}  // namespace
}  // namespace quorvel::agent
