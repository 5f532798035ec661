/*
 * Checks how chat text becomes lines, boxes and runs, using a measurer that counts one unit per
 * code point, so that expected widths can be worked out by hand. Two plain wrapping functions are
 * tested directly; the other tests pass Markdown through LayoutMarkdownMessage and read back box
 * kinds, positions, styles and the total height. The fixture's measurer has to be in place before
 * a layout call, because those calls take no measurer of their own.
 */
#include "agent/ui/chat_text_layout.h"

#include <gtest/gtest.h>

#include "unit_text_measurer.h"

namespace quorvel::agent {
namespace {

// Member order matters: scoped_ is built from measurer_, so it must come after it and is destroyed
// before it. font_ is a reference, so the font has to outlive the fixture.
class ChatTextLayoutTest : public ::testing::Test {
 protected:
  testing::UnitTextMeasurer measurer_;
  zov::canvas::ScopedTextMeasurer scoped_{measurer_};
  const zov::canvas::FontSpec& font_ = MakeChatFont(false, false, false, 13.5f);
};

TEST_F(ChatTextLayoutTest, WrapsByCodePoints) {
  struct Case {
    const char* name;
    std::string text;
    float width;
    std::vector<std::string> lines;
  };
  // Width is compared with ink, not advance. "abc d" at width 3 keeps the blank on the first line
  // because "abc " still has 3 units of ink, while "d" would make 5. At width 4, "ab cd ef" breaks
  // inside "cd", since "ab c" already fills the line.
  const std::vector<Case> cases = {
      {"empty line", "", 10, {}},
      {"narrow width keeps the line", "abcdef", 1, {"abcdef"}},
      {"no breaking at spaces", "ab cd ef", 4, {"ab c", "d ef"}},
      {"chinese by characters", "你好世界", 3, {"你好世", "界"}},
      {"a trailing blank takes no room", "abc d", 3, {"abc ", "d"}},
      {"a sequence cut short counts as one byte", std::string("ab\xE4"), 2, {"ab", "\xE4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WrapTextChars(c.text, font_, c.width), c.lines);
  }
  // Line feeds split; an empty piece adds nothing; an empty text is one empty line.
  EXPECT_EQ(WrapTextLines("ab\n\ncd", font_, 10), (std::vector<std::string>{"ab", "cd"}));
  EXPECT_EQ(WrapTextLines("", font_, 10), (std::vector<std::string>{""}));
}

TEST_F(ChatTextLayoutTest, FiveHundredLettersWrapByCodePoints) {
  // 500 letters at 100 units per line give exactly five full boxes, so a limit off by one would
  // change the count.
  const std::string text(500, 'a');
  const MarkdownLayout layout = LayoutMarkdownMessage(text, 0xFFFFFFFF, 100);
  ASSERT_EQ(layout.boxes.size(), 5u);
  for (const auto& box : layout.boxes) {
    ASSERT_EQ(box.runs.size(), 1u);
    EXPECT_EQ(box.runs[0].text, std::string(100, 'a'));
    EXPECT_FLOAT_EQ(box.runs[0].width, 100);
  }
}

TEST_F(ChatTextLayoutTest, FencedCodeGivesOneBoxPerLine) {
  const MarkdownLayout layout = LayoutMarkdownMessage("```\na\nb\nc\n```", 0xFFFFFFFF, 200);
  ASSERT_EQ(layout.boxes.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto& box = layout.boxes[i];
    EXPECT_EQ(box.kind, kChatBoxCode);
    EXPECT_FLOAT_EQ(box.height, 26);
    EXPECT_FLOAT_EQ(box.top, 28.0f * static_cast<float>(i));  // 26 high, 2 apart
    EXPECT_TRUE(box.background);
    ASSERT_EQ(box.runs.size(), 1u);
    EXPECT_EQ(box.runs[0].colour, 0xFFE6C07Bu);
    EXPECT_FLOAT_EQ(box.runs[0].x, 6);
    EXPECT_FLOAT_EQ(box.runs[0].baseline, box.top + 16);
  }
  EXPECT_EQ(layout.height, static_cast<int32_t>(2 * 28 + 26 + 12));
  // A code line longer than the width − 8 is one taller box.
  const MarkdownLayout long_line = LayoutMarkdownMessage("```\n" + std::string(30, 'x') + "\n```", 0, 20);
  // The padding leaves 20 − 8 = 12 units for text, so 30 letters take lines of 12, 12 and 6: three
  // lines in one box.
  ASSERT_EQ(long_line.boxes.size(), 1u);
  EXPECT_FLOAT_EQ(long_line.boxes[0].height, 3 * 18 + 8);
}

TEST_F(ChatTextLayoutTest, WrappedQuoteCarriesItsBarOnTheFirstLineOnly) {
  // Quote text starts at x 10, leaving 20 of the 30 units: the 30 letters split 20 and 10. Without
  // that indent they would fit in one box.
  const MarkdownLayout layout = LayoutMarkdownMessage("> " + std::string(30, 'q'), 0xFFFFFFFF, 30);
  ASSERT_EQ(layout.boxes.size(), 2u);
  EXPECT_TRUE(layout.boxes[0].background);
  EXPECT_FLOAT_EQ(layout.boxes[0].box.right, 30);
  EXPECT_FALSE(layout.boxes[1].background);
  for (const auto& box : layout.boxes) {
    EXPECT_TRUE(box.runs[0].italic);
    EXPECT_FLOAT_EQ(box.runs[0].x, 10);
  }
}

TEST_F(ChatTextLayoutTest, EmptyTextOrNarrowWidthGivesHeight37) {
  EXPECT_EQ(LayoutMarkdownMessage("", 0, 100).height, 37);
  EXPECT_TRUE(LayoutMarkdownMessage("", 0, 100).boxes.empty());
  // A width of 1 gives the same result as an empty message, unlike WrapTextChars, which returns
  // the text as one line at that width.
  EXPECT_EQ(LayoutMarkdownMessage("abc", 0, 1).height, 37);
  EXPECT_TRUE(LayoutMarkdownMessage("abc", 0, 1).boxes.empty());
}

TEST_F(ChatTextLayoutTest, RunsFollowEachOthersInkAndStyles) {
  const MarkdownLayout layout = LayoutMarkdownMessage("**Bold** text", 0xFF112233, 200);
  ASSERT_EQ(layout.boxes.size(), 1u);
  const auto& runs = layout.boxes[0].runs;
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, "Bold");
  EXPECT_TRUE(runs[0].bold);
  EXPECT_EQ(runs[1].text, " text");
  EXPECT_FALSE(runs[1].bold);
  EXPECT_FLOAT_EQ(runs[1].x, 4);  // at the right ink edge of "Bold"
  EXPECT_EQ(runs[0].colour, 0xFF112233u);
}

TEST_F(ChatTextLayoutTest, BoldRunThatDoesNotFitMovesWhole) {
  // The 25 letters plus 9 bold ones need at least 34 of the 30 units. The bold run is not split to
  // fill the rest of the first line.
  const MarkdownLayout layout = LayoutMarkdownMessage(std::string(25, 'a') + " **bbbbbbbbb**", 0, 30);
  ASSERT_EQ(layout.boxes.size(), 2u);
  EXPECT_EQ(layout.boxes[1].runs[0].text, "bbbbbbbbb");
  EXPECT_FLOAT_EQ(layout.boxes[1].runs[0].x, 0);
}

TEST_F(ChatTextLayoutTest, HeadingsListsAndRules) {
  const MarkdownLayout layout = LayoutMarkdownMessage("# H\n- item\n3. three\n---", 0, 200);
  ASSERT_EQ(layout.boxes.size(), 4u);
  EXPECT_FLOAT_EQ(layout.boxes[0].height, 23);  // level 1: 17 + 6
  EXPECT_TRUE(layout.boxes[0].runs[0].bold);
  EXPECT_EQ(layout.boxes[1].runs[0].text, "\u2022 item");  // marker and text share a style
  EXPECT_FLOAT_EQ(layout.boxes[1].runs[0].x, 14);
  EXPECT_EQ(layout.boxes[2].runs[0].text, "3. three");  // same style: one run
  EXPECT_EQ(layout.boxes[3].kind, kChatBoxRule);
  EXPECT_FLOAT_EQ(layout.boxes[3].height, 12);
}

TEST_F(ChatTextLayoutTest, OnlyBlankLinesFallBackToPlainLines) {
  const MarkdownLayout layout = LayoutMarkdownMessage("\n\n", 0, 100);
  // This must stop the test on failure, since the next check reads boxes[0]. Unlike an empty
  // message, blank lines do produce a box, yet the total height stays 37.
  ASSERT_FALSE(layout.boxes.empty());
  EXPECT_FLOAT_EQ(layout.boxes[0].height, 19.5f);
  EXPECT_EQ(layout.height, 37);
}

}  // namespace
}  // namespace quorvel::agent
