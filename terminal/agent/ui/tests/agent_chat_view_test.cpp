/*
 * Tests the chat transcript view at two levels: the layout of a message list into bubbles, and the
 * view at work inside a scrolling container of a headless window. The first fixture installs its
 * own text measurer, so positions can be checked as exact numbers. The second builds a window from
 * a small layout string and hands back the chat view in it. A window test then calls SetMessages,
 * KeepScrolledToBottom and UpdateLayout in that order before it looks at the scroll bar, the
 * layouts or the drawn frame.
 */
#include "agent/ui/agent_chat_view.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "agent/ui/backtest_agent_panel.h"
#include "agent_ui_window.h"
#include "unit_text_measurer.h"
#include "zov/canvas/surface.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/scroll_bar_ui.h"
#include "zov/uikit/ui_host.h"

namespace quorvel::agent {
namespace {

// A mono message gets an empty label whatever its kind. Both colours are fixed, so two messages
// differ only in what the caller passes unless a test changes them afterwards.
AgentChatMessage Msg(int32_t kind, std::string text, bool markdown = false, bool mono = false) {
  AgentChatMessage m;
  m.kind = kind;
  m.label = mono ? "" : (kind == 1 ? "你" : "AI");
  m.text = std::move(text);
  m.markdown = markdown;
  m.mono = mono;
  m.bubble_colour = 0xFF3A3A52;
  m.text_colour = 0xFFE8E8F2;
  return m;
}

class ChatViewLayoutTest : public ::testing::Test {
 protected:
  // Declared before scoped_, which is built from it: members are destroyed in reverse order, so
  // the measurer outlives the scope that refers to it.
  testing::UnitTextMeasurer measurer_;
  zov::canvas::ScopedTextMeasurer scoped_{measurer_};
};

TEST_F(ChatViewLayoutTest, BubblesSitOnTheirSides) {
  const auto result =
      LayoutChatMessages({Msg(1, "hello"), Msg(0, "# hi", true), Msg(0, "note", false, true)}, 400);
  ASSERT_EQ(result.layouts.size(), 3u);
  const auto& user = result.layouts[0];
  EXPECT_EQ(user.x + user.width, 400 - 14);  // ends 14 px from the right edge
  EXPECT_EQ(user.width, 88);                 // never narrower than 88
  EXPECT_EQ(user.label_top, 12);
  // The bubble starts 22 px below the top of its label: 12 + 22 = 34.
  EXPECT_EQ(user.y, 34);
  const auto& md = result.layouts[1];
  EXPECT_EQ(md.x, 14);
  // With a width of 400 this is 272.5 cut down to 272.
  EXPECT_EQ(md.width, static_cast<int32_t>(0.68f * 400 + 0.5f));  // Markdown: always the maximum
  const auto& notice = result.layouts[2];
  // The notice is taken as 4 wide, one for each character of "note", which puts it at x = 198.
  EXPECT_EQ(notice.x, (400 - 4) / 2);  // centred
  EXPECT_EQ(notice.height, 22);
  // -1 stands for no label; the notice was made with an empty one.
  EXPECT_EQ(notice.label_top, -1);
}

TEST_F(ChatViewLayoutTest, EmptyListIs24High) {
  EXPECT_EQ(LayoutChatMessages({}, 400).content_height, 24);
}

TEST_F(ChatViewLayoutTest, OverTheCapTheOldestGo) {
  std::vector<AgentChatMessage> messages;
  // The number in front makes each text different, so comparing texts further down really
  // identifies the newest message.
  for (int i = 0; i < 600; ++i) messages.push_back(Msg(0, "m" + std::to_string(i) + std::string(100, 'x')));
  const auto result = LayoutChatMessages(messages, 400);
  EXPECT_LE(result.content_height, kChatMaxContentHeight);
  // An index above 0 proves that messages were dropped from the front; without that the remaining
  // checks would say nothing about the cap.
  ASSERT_GT(result.first_shown, 0u);
  EXPECT_EQ(result.layouts.back().text, messages.back().text);  // the newest stays
  // The first message kept starts at 12 like the first of a short list, so the dropped ones leave
  // no gap above it.
  EXPECT_EQ(result.layouts.front().label_top, 12);
  const auto& last = result.layouts.back();
  // Another 14 + 12 = 26 px below the last bubble must also fit under the cap.
  EXPECT_LE(last.y + last.height + 14 + 12, kChatMaxContentHeight);
}

TEST_F(ChatViewLayoutTest, SetMessagesTwiceMovesTheCounterOnce) {
  CAgentChatView view;
  const std::vector<AgentChatMessage> list = {Msg(1, "a"), Msg(0, "b")};
  view.SetMessages(list);
  auto recoloured = list;
  recoloured[0].bubble_colour = 0xFF000000;  // colours are not compared
  view.SetMessages(recoloured);
  // The first call moved the counter from 0 to 1; the recoloured list counts as the same list and
  // leaves it there.
  EXPECT_EQ(view.ChangeCounter(), 1u);
  recoloured[1].text = "c";
  view.SetMessages(recoloured);
  // One changed text is enough for a new count, even with the same number of messages.
  EXPECT_EQ(view.ChangeCounter(), 2u);
}

TEST_F(ChatViewLayoutTest, AttributesAndInterfaces) {
  CAgentChatView view;
  view.SetAttribute("bkcolor", "#FF000000");
  EXPECT_EQ(view.BackgroundColour(), 0xFF000000u);
  // The leading # is optional, and the eight digits carry alpha first.
  view.SetAttribute("bkcolor", "FF102030");
  EXPECT_EQ(view.BackgroundColour(), 0xFF102030u);
  view.SetAttribute("BKCOLOR", "#FFFFFFFF");  // the base control's
  EXPECT_EQ(view.BackgroundColour(), 0xFF102030u);
  EXPECT_EQ(view.GetInterface("AgentChatView"), &view);
  // The cast matters: interfaces travel as void*, and the IAgentChatView part may lie at another
  // address than the view itself.
  EXPECT_EQ(view.GetInterface("IAgentChatView"), static_cast<IAgentChatView*>(&view));
  // Interface names are matched with their case.
  EXPECT_EQ(view.GetInterface("iagentchatview"), nullptr);
  EXPECT_EQ(view.GetClass(), "AgentChatView");
  // Without a parent the layout width is 360.
  view.SetMessages({Msg(0, "x")});
  view.KeepScrolledToBottom();
  EXPECT_EQ(view.LayoutWidth(), 360);
  // Equal counters mean that the layout held is the one for the current messages.
  EXPECT_EQ(view.LaidOutCounter(), view.ChangeCounter());
  view.Clear();
  EXPECT_EQ(view.ContentHeight(), 24);
  // The fixed height follows the content height, here that of an empty list.
  EXPECT_EQ(view.GetFixedHeight(), 24);
}

// A chat view alone in a scrolling container of a headless window.
class ChatViewWindowTest : public ::testing::Test {
 protected:
  // Runs after all members are built, so host_ is complete when it becomes the current host.
  ChatViewWindowTest() { zov::uikit::SetCurrentHost(&host_); }
  ~ChatViewWindowTest() override {
    // The window goes first, while its host is still the current one.
    window_.DestroyWindow();
    zov::uikit::SetCurrentHost(nullptr);
  }
  CAgentChatView* Build(int w, int h) {
    if (!window_.Build(w, h,
                       "<VerticalLayout name=\"wrap\" vscrollbar=\"true\" bkcolor=\"#FF1E1E2E\">"
                       "<AgentChatView name=\"chat\" bkcolor=\"#FF1E1E2E\"/></VerticalLayout>")) {
      return nullptr;
    }
    // GetInterface gives an untyped pointer to the view itself under this name, so the cast back
    // must be to exactly this type.
    return static_cast<CAgentChatView*>(window_.pm.FindControl("chat")->GetInterface("AgentChatView"));
  }

  // The order of these members counts: the host refers to the clock, and the window is destroyed
  // before both.
  zov::ManualClock clock_;
  zov::uikit::HeadlessHost host_{clock_};
  testing::AgentUiWindow window_;
};

// A sample transcript drawn headless with the real fonts in the black skin.
TEST_F(ChatViewWindowTest, SampleTranscriptToPng) {
  CAgentChatView* view = Build(420, 900);
  ASSERT_NE(view, nullptr);
  testing::AgentUiWindow& window = window_;
  const std::vector<AgentChatEntry> transcript = {
      {kRoleUser, "请修改参数并回测", "", false, 0},
      {kRoleThinking, "先读取策略代码，\n\n再调整均线周期。", "", false, 0},
      {kRoleToolUse, "get_strategy_code {\"strategy_id\": 7}", "", false, 0},
      {kRoleToolResult, "def on_bar(ctx):\n    pass", "", false, 0},
      {kRoleAgent,
       "## 修改结果\n- 均线周期 **10 → 20**\n- 止损改为 `2%`\n```python\nfast = 20\nslow = 60\n```\n---\n> ✓ "
       "回测完成，"
       "年化收益 12.3%",
       "", false, 0},
      {kRoleSystem, "等待模型响应超时（180s），已自动中断。", "", true, 0},
  };
  view->SetMessages(ChatMessagesFor(transcript));
  view->KeepScrolledToBottom();
  window.pm.UpdateLayout();
  const zov::canvas::Surface& frame = window.pm.RenderFull();
  ASSERT_FALSE(frame.IsNull());
  const char* out = std::getenv("QUORVEL_BINARY_DIR");
  // Run by hand, outside CTest, the picture goes to the temporary folder, not the working one.
  const std::string path =
      (out ? std::string(out) : std::filesystem::temp_directory_path().string()) + "/agent_chat_sample.png";
  EXPECT_TRUE(frame.WritePng(path).ok()) << path;
  // Six entries must give six layouts; stopping here keeps the indexes 0 and 4 below in range.
  ASSERT_EQ(view->Layouts().size(), 6u);
  // The user's bubble ends 14 px from the right edge; its fill is the user's blue.
  const auto& user = view->Layouts()[0];
  EXPECT_EQ(user.x + user.width, view->LayoutWidth() - 14);
  const auto& answer = view->Layouts()[4];
  EXPECT_TRUE(answer.markdown);
  // The answer's source has six blocks: a heading, two bullets, a code block, a rule and a quote.
  // The layout must yield more boxes than that.
  EXPECT_GT(answer.boxes.size(), 6u);
}

// The view inside a scrolling container: it drives the parent's bar and
// keeps the user's place when they scrolled up by more than 24 px.
TEST_F(ChatViewWindowTest, FollowsTheEndUnlessTheUserScrolledUp) {
  // This fixture installs no measurer of its own, so the test does it before Build and no text is
  // measured with real fonts.
  testing::UnitTextMeasurer measurer;
  zov::canvas::ScopedTextMeasurer scoped(measurer);
  CAgentChatView* view = Build(400, 300);
  ASSERT_NE(view, nullptr);
  testing::AgentUiWindow& window = window_;
  auto* wrap = static_cast<zov::uikit::CContainerUI*>(window.pm.FindControl("wrap"));
  std::vector<AgentChatMessage> messages;
  for (int i = 0; i < 30; ++i) messages.push_back(Msg(i % 2, "message " + std::to_string(i)));
  view->SetMessages(messages);
  view->KeepScrolledToBottom();
  window.pm.UpdateLayout();
  zov::uikit::CScrollBarUI* bar = view->GetScrollBar();
  ASSERT_NE(bar, nullptr);
  const int range = bar->GetScrollRange();
  // The 30 messages must overflow the 300 px window, or there would be no end to scroll away from.
  ASSERT_GT(range, 0);
  EXPECT_EQ(bar->GetScrollPos(), range);
  EXPECT_FALSE(window.pm.RenderFull().IsNull());

  struct Case {
    int above_end;
    bool follows;
  };
  // The two sides of the limit: 25 px above the end the view stays put, at 24 px it still follows.
  for (const Case c : {Case{25, false}, Case{24, true}}) {
    SCOPED_TRACE(c.above_end);
    // Measured from the range before the new message is added. The second case reads the range
    // afresh, since the first one made the list longer.
    const int place = bar->GetScrollRange() - c.above_end;
    wrap->SetScrollPos({0, place});
    messages.push_back(Msg(0, "more"));
    view->SetMessages(messages);
    view->KeepScrolledToBottom();
    window.pm.UpdateLayout();
    if (c.follows) {
      EXPECT_EQ(bar->GetScrollPos(), bar->GetScrollRange());
    } else {
      // The position itself is kept, not the distance to the end, so the text being read does not
      // move.
      EXPECT_EQ(bar->GetScrollPos(), place);
    }
  }
}

}  // namespace
}  // namespace quorvel::agent
