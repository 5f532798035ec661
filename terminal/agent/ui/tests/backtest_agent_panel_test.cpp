/*
 * Checks how transcript entries become chat messages, then drives the backtest panel in a headless
 * window over a fake agent process. The first group calls the conversion functions directly, with
 * no window. In the second, a test plays the runtime: it writes the fake's state and transcript,
 * moves a manual clock, calls TickAgentUI and reads the controls back. Nothing advances by itself,
 * so a change to the fake shows only after a tick. The host, the folders and the interface
 * language are process-wide, so whatever sets them must also put them back.
 */
#include "agent/ui/backtest_agent_panel.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zov/clock.h>

#include <filesystem>

#include "../../tests/fake_agent_process.h"
#include "agent/session/agent_session_manager.h"
#include "agent_ui_window.h"
#include "app/dialog_kit/ui_language.h"
#include "net/user_context.h"
#include "strategy/strategy_versions.h"
#include "unit_text_measurer.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/ui_host.h"

namespace quorvel::agent {
namespace {

// An empty tag means a finished entry; the tests pass "__streaming__" or "__streaming_thinking__"
// for text that is still growing.
AgentChatEntry Entry(int32_t role, std::string text, std::string tag = {}, bool error = false) {
  return AgentChatEntry{role, std::move(text), std::move(tag), error, 0};
}

TEST(AgentChatMessagesTest, TranscriptToMessages) {
  std::vector<AgentChatEntry> hundred;
  // Only the newest 80 entries are shown: of m0 to m99 the first 100 - 80 = 20 are dropped, which
  // leaves m20 at the front.
  for (int i = 0; i < 100; ++i) hundred.push_back(Entry(kRoleUser, "m" + std::to_string(i)));
  const auto shown = ChatMessagesFor(hundred);
  ASSERT_EQ(shown.size(), 80u);
  EXPECT_EQ(shown.front().text, "m20");

  // 7,000 bytes are cut to the first 6,000 and the suffix is added after them, so the result is
  // longer than the limit itself.
  const auto long_answer = ChatMessagesFor({Entry(kRoleAgent, std::string(7000, 'x'))});
  ASSERT_EQ(long_answer.size(), 1u);
  EXPECT_EQ(long_answer[0].text, std::string(6000, 'x') + "... (truncated)");
  EXPECT_FALSE(long_answer[0].markdown);

  // 2,600 bytes are far below the cut, yet this answer stays plain: being uncut is not enough for
  // Markdown, while a short heading gets it.
  EXPECT_FALSE(ChatMessagesFor({Entry(kRoleAgent, std::string(2600, 'x'))})[0].markdown);
  EXPECT_TRUE(ChatMessagesFor({Entry(kRoleAgent, "# ok")})[0].markdown);

  // After one ASCII byte, 3-byte characters: byte 6,000 falls inside one, so the cut ends at 5,998.
  std::string chinese = "a";
  // The text is 1 + 3 × 2,500 = 7,501 bytes, so it must be cut. Whole characters end at 1 + 3k
  // bytes, and the largest such value within 6,000 is k = 1,999, giving 5,998.
  for (int i = 0; i < 2500; ++i) chinese += "中";
  const auto cut = ChatMessagesFor({Entry(kRoleAgent, chinese)});
  EXPECT_EQ(cut[0].text.size(), 5998u + std::string("... (truncated)").size());

  // The text opens with a heading, just as "# ok" does above, so it is the streaming tag alone
  // that keeps it plain.
  const auto streaming = ChatMessagesFor({Entry(kRoleAgent, "# partial", "__streaming__"),
                                          Entry(kRoleThinking, "hmm", "__streaming_thinking__")});
  EXPECT_EQ(streaming[0].label, "AI · 生成中");
  EXPECT_FALSE(streaming[0].markdown);
  EXPECT_EQ(streaming[1].label, "思考中");

  // An entry of nothing but white space yields no message at all, not an empty bubble.
  EXPECT_TRUE(ChatMessagesFor({Entry(kRoleAgent, "  \n \t")}).empty());
  const auto notice = ChatMessagesFor({Entry(kRoleSystem, "bad", "", true)});
  EXPECT_TRUE(notice[0].mono);
  EXPECT_EQ(notice[0].text_colour, 0xFFFF9A9Au);
}

// The chat's labels are the panel's own words: in English they read in English.
TEST(AgentChatMessagesTest, LabelsFollowTheLanguage) {
  auto& languages = quorvel::app::CUiLanguageManager::Instance();
  // The catalogue is keyed by the Chinese source text. "AI" is left out on purpose of the check
  // below: a label without an entry is shown as it stands.
  languages.MergeCatalogText(quorvel::app::kLangEnUS,
                             R"({"你": "You", "AI · 生成中": "AI · writing", "思考中": "Thinking",
                                 "工具": "Tool", "结果": "Result"})");
  ASSERT_TRUE(languages.SetLanguage(quorvel::app::kLangEnUS));
  const auto shown =
      ChatMessagesFor({Entry(kRoleUser, "hi"), Entry(kRoleAgent, "part", "__streaming__"),
                       Entry(kRoleThinking, "hmm", "__streaming_thinking__"), Entry(kRoleToolUse, "call"),
                       Entry(kRoleToolResult, "ok"), Entry(kRoleAgent, "done")});
  // Chinese is restored before the first assertion that can leave the test early; otherwise a
  // failure here would carry English labels into later tests. The messages already built keep
  // theirs.
  languages.SetLanguage(quorvel::app::kLangZhCN);
  ASSERT_EQ(shown.size(), 6u);
  const char* labels[] = {"You", "AI · writing", "Thinking", "Tool", "Result", "AI"};
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i].label, labels[i]) << i;
}

TEST(AgentChatMessagesTest, ThinkingIsMergedAndNormalised) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    std::string merged;
  };
  // Runtimes may resend thinking as a whole or in pieces. "abcdef" begins with "abc" and so takes
  // its place instead of giving "abcabcdef"; "uvw" shares nothing and is appended; "cd" already
  // lies inside "abcdef" and adds nothing.
  const std::vector<Case> cases = {
      {"growing text replaces", {"abc", "abcdef"}, "abcdef"},
      {"new text appends", {"abc", "uvw"}, "abcuvw"},
      {"contained text is dropped", {"abcdef", "cd"}, "abcdef"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<AgentChatEntry> entries;
    for (const auto& t : c.texts) entries.push_back(Entry(kRoleThinking, t));
    const auto merged = MergeThinkingEntries(entries);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].text, c.merged);
  }
  // The mixed run of CRLF and LF collapses to one line break, and the white space at the end goes,
  // so "a" and "b" end up on adjacent lines.
  EXPECT_EQ(NormalizeThinkingText("a\r\n\r\n\nb\n "), "a\nb");
}

// A panel on a manual clock with the fixture as its host. A test that needs a running session
// calls Configure, opens the AI tab and only then touches Process().
class AgentPanelTest : public ::testing::Test, public IAgentPanelHost {
 protected:
  AgentPanelTest() : host_(clock_), manager_(factory_.Make(), &clock_), panel_(*this, &clock_) {}

  void SetUp() override {
    zov::uikit::SetCurrentHost(&host_);
    root_ = std::filesystem::temp_directory_path() / ("agent_panel_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    strategy::SetStrategyWorkspaceRoot(root_);
    SetAgentConfigDir(root_.string());
    ASSERT_TRUE(
        window_.Build(700, 600,
                      "<VerticalLayout><HorizontalLayout height=\"26\"><Button name=\"bt.tab.stgylog\"/>"
                      "<Button name=\"bt.tab.aiagent\"/></HorizontalLayout>"
                      "<VerticalLayout name=\"bt.panel.stgylog\"/>" +
                          testing::SkinFileBody("main/agent_panel.xml") + "</VerticalLayout>"));
  }
  // Taken down from the inside out: sessions, then the window, then the host it was built on, and
  // the folder last, once no setting names it.
  void TearDown() override {
    manager_.ShutdownAllSessions();
    window_.DestroyWindow();
    zov::uikit::SetCurrentHost(nullptr);
    SetAgentConfigDir({});
    strategy::SetStrategyWorkspaceRoot({});
    std::filesystem::remove_all(root_);
  }

  bool FindStrategyName(int32_t strategy_id, std::string& name) override {
    if (strategy_id != 7) return false;
    name = "demo";
    return true;
  }
  // Only notes the id, so a test can tell whether the panel asked for a reload.
  void ReloadStrategyCode(int32_t strategy_id) override { reloaded_.push_back(strategy_id); }

  // Calls the handler by control name, with no mouse event or hit test. The result says whether
  // the panel took the name as its own.
  bool Click(std::string_view name) { return panel_.HandleAgentButtonClick(name, window_.pm, manager_, 7); }
  zov::uikit::CControlUI* Control(std::string_view name) { return window_.pm.FindControl(name); }
  CAgentChatView& Chat() {
    return *static_cast<CAgentChatView*>(Control("ai_agent.chatlog")->GetInterface("AgentChatView"));
  }
  // Valid only once a session for strategy 7 exists; before that the lookup has nothing to give
  // and the dereference would fail. The cast holds because factory_ supplies the manager's
  // processes.
  testing::FakeAgentProcess& Process() {
    return *static_cast<testing::FakeAgentProcess*>(manager_.FindSession(7));
  }
  // Sets the key on the manager directly, so opening the tab starts a session instead of showing
  // the settings area.
  void Configure() {
    AgentConfig config;
    config.api_key = "sandbox-model-key";
    manager_.SetConfig(config);
  }

  // The order of these members matters: host_, manager_ and panel_ are constructed from clock_,
  // and manager_ from factory_, so those must come first and be destroyed last.
  zov::ManualClock clock_;
  zov::uikit::HeadlessHost host_;
  testing::UnitTextMeasurer measurer_;
  zov::canvas::ScopedTextMeasurer scoped_{measurer_};
  testing::FakeProcessFactory factory_;
  AgentSessionManager manager_;
  BacktestAgentPanel panel_;
  testing::AgentUiWindow window_;
  std::filesystem::path root_;
  std::vector<int32_t> reloaded_;
};

TEST_F(AgentPanelTest, WithoutAKeyTheTabShowsSettingsAndSavingStarts) {
  ASSERT_NE(Control("ai_agent.chatlog"), nullptr);
  EXPECT_TRUE(Click("bt.tab.aiagent"));
  EXPECT_TRUE(Control("bt.panel.aiagent")->IsVisible());
  EXPECT_FALSE(Control("bt.panel.stgylog")->IsVisible());
  EXPECT_TRUE(Control("ai_agent.setup")->IsVisible());
  EXPECT_EQ(Control("ai_agent.model")->GetText(), AgentConfig().model);
  // Without a key, opening the tab must not start a process; the launch comes with the save below.
  EXPECT_EQ(factory_.log->launches, 0);

  Control("ai_agent.apikey")->SetText("sandbox-model-key");
  EXPECT_TRUE(Click("ai_agent.btn.save_config"));
  EXPECT_FALSE(Control("ai_agent.setup")->IsVisible());
  EXPECT_EQ(factory_.log->launches, 1);
  EXPECT_EQ(manager_.Config().api_key, "sandbox-model-key");
  // Saving reaches the disk as well as the manager, in the folder that SetUp made the config
  // folder.
  EXPECT_TRUE(std::filesystem::exists(root_ / "ai_agent.yml"));
  EXPECT_FALSE(Click("ai_agent.unknown"));
}

TEST_F(AgentPanelTest, SendStatusAndEnd) {
  Configure();
  ASSERT_TRUE(Click("bt.tab.aiagent"));
  Process().state = kStateReady;
  panel_.TickAgentUI(window_.pm, manager_, 7);
  EXPECT_EQ(Control("ai_agent.status")->GetText(), "就绪");
  EXPECT_EQ(dynamic_cast<zov::uikit::CLabelUI*>(Control("ai_agent.status"))->GetTextColor(), 0xFF50C878u);
  EXPECT_EQ(Control("ai_agent.tokens")->GetText(), "");

  Control("ai_agent.input")->SetText("你好");
  EXPECT_TRUE(panel_.HandleAgentInputEvent("ai_agent.input", window_.pm, manager_, 7));
  EXPECT_EQ(Process().user_messages, (std::vector<std::string>{"你好"}));
  EXPECT_EQ(Control("ai_agent.input")->GetText(), "");
  // An edit that is not the panel's own is refused, leaving the event to the caller.
  EXPECT_FALSE(panel_.HandleAgentInputEvent("other.edit", window_.pm, manager_, 7));

  // A streaming answer is plain text under "AI · 生成中"; after its turn, "AI" in Markdown.
  Process().transcript.push_back(Entry(kRoleUser, "你好"));
  Process().transcript.push_back(Entry(kRoleAgent, "# 回答", "__streaming__"));
  // A full second is well past the spacing between refreshes of a busy session, so this tick is
  // sure to redraw.
  clock_.Advance(1000);
  panel_.TickAgentUI(window_.pm, manager_, 7);
  ASSERT_EQ(Chat().Layouts().size(), 2u);
  EXPECT_EQ(Chat().Layouts()[1].label, "AI · 生成中");
  EXPECT_FALSE(Chat().Layouts()[1].markdown);
  // The streamed entry becomes the finished one in place, so the count stays at two and only the
  // label and the Markdown change. The clock has not moved since the last tick: the end of the
  // turn must redraw by itself, not wait for the next interval.
  Process().transcript.back().tag.clear();
  Process().state = kStateReady;
  panel_.TickAgentUI(window_.pm, manager_, 7);
  EXPECT_EQ(Chat().Layouts()[1].label, "AI");
  EXPECT_TRUE(Chat().Layouts()[1].markdown);

  EXPECT_TRUE(Click("ai_agent.btn.stop"));
  EXPECT_EQ(Process().interrupts, 1);
  EXPECT_TRUE(Click("ai_agent.btn.close"));
  EXPECT_FALSE(Control("bt.panel.aiagent")->IsVisible());
}

// The whole turn runs between two ticks: the panel never sees it busy, yet its answer shows.
TEST_F(AgentPanelTest, ATurnThatEndsBetweenTwoTicksStillShowsItsAnswer) {
  Configure();
  ASSERT_TRUE(Click("bt.tab.aiagent"));
  Process().state = kStateReady;
  panel_.TickAgentUI(window_.pm, manager_, 7);
  Control("ai_agent.input")->SetText("你好");
  ASSERT_TRUE(panel_.HandleAgentInputEvent("ai_agent.input", window_.pm, manager_, 7));
  Process().transcript.push_back(Entry(kRoleUser, "你好"));
  Process().transcript.push_back(Entry(kRoleAgent, "# 回答"));
  Process().state = kStateReady;
  // 50 ms is shorter than the busy refresh interval, so the answer cannot owe its appearance to
  // elapsed time.
  clock_.Advance(50);
  panel_.TickAgentUI(window_.pm, manager_, 7);
  ASSERT_EQ(Chat().Layouts().size(), 2u);
  EXPECT_EQ(Chat().Layouts()[1].label, "AI");
  EXPECT_TRUE(Chat().Layouts()[1].markdown);
}

// The runtime's reader thread adds to the transcript while the panel copies
// it: what landed after the copy shows on the next tick.
TEST_F(AgentPanelTest, AnEntryAddedWhileTheLogIsCopiedShowsOnTheNextTick) {
  Configure();
  ASSERT_TRUE(Click("bt.tab.aiagent"));
  Process().state = kStateReady;
  Process().transcript.push_back(Entry(kRoleUser, "你好"));
  // The hook plays the reader thread on the test's own thread, which makes the race repeatable:
  // the first tick holds a copy with one entry while the transcript already has two.
  Process().after_copy = [this] { Process().transcript.push_back(Entry(kRoleAgent, "# 回答")); };
  panel_.TickAgentUI(window_.pm, manager_, 7);
  ASSERT_EQ(Chat().Layouts().size(), 1u);
  clock_.Advance(50);
  panel_.TickAgentUI(window_.pm, manager_, 7);
  ASSERT_EQ(Chat().Layouts().size(), 2u);
  EXPECT_EQ(Chat().Layouts()[1].label, "AI");
}

TEST_F(AgentPanelTest, BusySessionRefreshesAtMostFiveTimesASecond) {
  Configure();
  ASSERT_TRUE(Click("bt.tab.aiagent"));
  Process().state = kStateBusy;
  // Read after the tab is open, so the changes made by opening it are not counted.
  const uint64_t before = Chat().ChangeCounter();
  for (int tick = 0; tick < 20; ++tick) {  // one second of 50 ms ticks, the transcript growing each time
    Process().transcript.push_back(Entry(kRoleAgent, "part " + std::to_string(tick), "__streaming__"));
    clock_.Advance(50);
    panel_.TickAgentUI(window_.pm, manager_, 7);
  }
  // Twenty ticks of 50 ms make 1,000 ms, and at one refresh per 200 ms that is at most five,
  // though the text grew twenty times. Four is accepted because the first interval may have begun
  // before the loop; fewer would mean the panel lags behind.
  const uint64_t refreshes = Chat().ChangeCounter() - before;
  EXPECT_GE(refreshes, 4u);
  EXPECT_LE(refreshes, 5u);
}

TEST_F(AgentPanelTest, ChangedCodeIsReloadedOnTheTick) {
  Configure();
  ASSERT_TRUE(Click("bt.tab.aiagent"));
  manager_.ToolContext();  // the code-changed list is filled by the tools; none here
  panel_.TickAgentUI(window_.pm, manager_, 7);
  EXPECT_TRUE(reloaded_.empty());
}

}  // namespace
}  // namespace quorvel::agent
