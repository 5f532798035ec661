// The agent page in a real WebKit pane under Xvfb: events reach
// window.onAgentEvent intact, and a model's answer is shown as text, never run.
#include <gtest/gtest.h>
#include <wx/wx.h>
#include <zov/testing/xvfb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/ui/agent_page_bridge.h"
#include "zov/browser/wx_web_view.h"

namespace quorvel::agent {
namespace {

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

TEST(AgentPageWebKit, EventsArriveIntactAndAnswersStayText) {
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
    AgentPageBridge bridge(nullptr);  // everything here runs on the UI thread
    bridge.SetCommandHandler([&](const std::string& text) { commands.push_back(json::parse(text)); });
    bridge.SetReadyHandler([&] { ++ready; });
    bridge.Attach(view.get(), [] { return 0; });
    view->LoadUrl(AgentPageUrl(pages));
    ASSERT_TRUE(PumpUntil([&] { return ready > 0 && !commands.empty(); }, std::chrono::seconds(30)))
        << "the page never loaded or never said ready";
    EXPECT_EQ(commands[0]["op"], "ready");

    // The page reports what it shows through the bridge.
    auto shown = [&](const std::string& expression) -> json {
      commands.clear();
      view->RunScript("jsAgentHost(JSON.stringify({op:'probe',value:" + expression + "}));");
      EXPECT_TRUE(PumpUntil([&] { return !commands.empty(); }, std::chrono::seconds(10)));
      return commands.empty() ? json() : commands.back()["value"];
    };

    const std::string chinese = "已切换模型：模型Ⅱ。请重新发送一条消息以连接新模型。🙂";
    bridge.EmitJsEvent(PageEventText({{"type", "agents"}, {"agents", json::array({{{"id", "ga_1"}, {"name", "A"}}})},
                                      {"active_id", "ga_1"}}));
    bridge.EmitJsEvent(PageEventText({{"type", "system"}, {"agent_id", "ga_1"}, {"text", chinese}}));
    EXPECT_EQ(shown("document.querySelector('#chat .msg.system').textContent"), chinese);

    const std::string attack = "<img src=x onerror=jsAgentHost('{}')>";
    bridge.EmitJsEvent(PageEventText(
        {{"type", "chat_sync"},
         {"agent_id", "ga_1"},
         {"messages", json::array({{{"role", "assistant"}, {"text", attack}, {"tool_name", ""}, {"is_error", false}}})}}));
    commands.clear();
    PumpUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_TRUE(commands.empty()) << "the answer ran as markup";
    EXPECT_EQ(shown("document.querySelectorAll('#chat img').length"), 0);
    EXPECT_EQ(shown("document.querySelector('#chat .msg.assistant .md').textContent"), attack);

    bridge.Attach(nullptr, {});
    view.reset();
    frame->Destroy();
    wxTheApp->Yield(true);
  }
  wxEntryCleanup();
}

}  // namespace
}  // namespace quorvel::agent
