/*
 * Checks the Markdown parser that turns a message into a flat list of blocks, mostly through one
 * table of inputs and expected results. Each row gives the kinds of all blocks and then the
 * details of one chosen block, so a row can cover several lines and still look closely at one. A
 * second test calls the smaller helpers directly, for rules on splitting, merging and fallback
 * that the table shows only indirectly.
 */
#include "agent/ui/markdown_blocks.h"

#include <gtest/gtest.h>

namespace quorvel::agent {
namespace {

using K = MarkdownBlockKind;
using S = SpanStyle;

// Blocks written compactly: kind, then spans as "style:text" or the code text.
struct BlockCase {
  // Shown through SCOPED_TRACE, so a failure in the shared loop names its row.
  const char* name;
  std::string text;
  // Lists the kinds of all blocks in order, not just the one at `at`; its length is also the
  // expected block count.
  std::vector<MarkdownBlockKind> kinds;
  // Spans of the first block of interest (index `at`), when given.
  size_t at = 0;
  std::vector<MarkdownSpan> spans = {};
  std::string code = {};
  // Number and level are compared in every row that yields blocks, so a row that leaves them out
  // asserts that both are 0.
  int32_t number = 0;
  int32_t level = 0;
};

TEST(MarkdownBlocksTest, EdgeCases) {
  // In "# **Title** and *note*" the plain " and " comes out bold, because plain text in a heading
  // takes the bold style, while "note" stays italic. In "10. ten" the marker leaves the spans and
  // survives only as list number 10. The unclosed fence uses index 1 to look at the notice block
  // that follows the code.
  const std::vector<BlockCase> cases = {
      {"fence python", "```python\nx = 1\n```", {K::Code}, 0, {}, "x = 1"},
      {"four backticks inside a fence are code", "```\n````\n```", {K::Code}, 0, {}, "````"},
      {"tilde fence closes only on tildes", "~~~\n```\n~~~", {K::Code}, 0, {}, "```"},
      {"indentation kept inside a fence", "```\n    y\n```", {K::Code}, 0, {}, "    y"},
      {"unclosed fence", "```\nx", {K::Code, K::Code}, 1, {}, "[未闭合的代码块]"},
      {"indented bullet", "  - item", {K::Bullet}, 0, {{"item", S::Plain}}},
      {"star bullet", "* item", {K::Bullet}, 0, {{"item", S::Plain}}},
      {"dash without space", "-item", {K::Paragraph}, 0, {{"-item", S::Plain}}},
      {"lone dash", "-", {K::Paragraph}, 0, {{"-", S::Plain}}},
      {"ordered ten", "10. ten", {K::Ordered}, 0, {{"ten", S::Plain}}, "", 10},
      {"ordered without text", "1.", {K::Paragraph}, 0, {{"1.", S::Plain}}},
      {"ordered without space", "1.x", {K::Paragraph}, 0, {{"1.x", S::Plain}}},
      {"heading with styles",
       "# **Title** and *note*",
       {K::Heading},
       0,
       {{"Title", S::Bold}, {" and ", S::Bold}, {"note", S::Italic}},
       "",
       0,
       1},
      {"heading three", "### Three", {K::Heading}, 0, {{"Three", S::Bold}}, "", 0, 3},
      {"heading four is a paragraph", "#### Four", {K::Paragraph}, 0, {{"#### Four", S::Plain}}},
      {"hash without space", "#Tag", {K::Paragraph}, 0, {{"#Tag", S::Plain}}},
      {"link",
       "see [docs](guide) now",
       {K::Paragraph},
       0,
       {{"see ", S::Plain}, {"docs", S::Link}, {" now", S::Plain}}},
      {"empty code span dropped", "a `` b", {K::Paragraph}, 0, {{"a  b", S::Plain}}},
      {"lone double star", "**", {K::Paragraph}, 0, {{"**", S::Plain}}},
      {"trailing star", "a*", {K::Paragraph}, 0, {{"a*", S::Plain}}},
      {"bold keeps inner stars", "**a *b* c**", {K::Paragraph}, 0, {{"a *b* c", S::Bold}}},
      {"inline code and italic",
       "use `x` _now_",
       {K::Paragraph},
       0,
       {{"use ", S::Plain}, {"x", S::Code}, {" ", S::Plain}, {"now", S::Italic}}},
      {"spaced dashes are a rule", "- - -", {K::Rule}},
      {"underscores are a rule", "___", {K::Rule}},
      {"mixed markers are a rule", "-*-", {K::Rule}},
      {"quote", "> quoted", {K::Quote}, 0, {{"quoted", S::Plain}}},
      {"empty quote", ">", {K::Quote}, 0, {}},
      {"lines are not joined", "a\nb", {K::Paragraph, K::Paragraph}, 1, {{"b", S::Plain}}},
      {"trailing line feed gives a blank", "a\n", {K::Paragraph, K::Blank}, 0, {{"a", S::Plain}}},
      {"carriage returns before line feeds go",
       "a\r\nb\r",
       {K::Paragraph, K::Paragraph},
       0,
       {{"a", S::Plain}}},
      {"carriage return inside a line stays", "a\rb", {K::Paragraph}, 0, {{"a\rb", S::Plain}}},
      {"empty text", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto blocks = ParseMarkdownBlocks(c.text);
    // A wrong count ends the whole test here, because the loops below index both lists with the
    // same positions.
    ASSERT_EQ(blocks.size(), c.kinds.size());
    for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i].kind, c.kinds[i]) << "block " << i;
    // Empty text gives no blocks, so blocks[c.at] would be out of range.
    if (blocks.empty()) continue;
    const MarkdownBlock& b = blocks[c.at];
    // Code blocks carry their text in code_text and must have no spans; other kinds are compared
    // by spans, except rules and blanks, whose spans are not looked at.
    if (b.kind == K::Code) {
      EXPECT_EQ(b.code_text, c.code);
      EXPECT_TRUE(b.spans.empty());
    } else if (b.kind != K::Rule && b.kind != K::Blank) {
      EXPECT_EQ(b.spans, c.spans);
    }
    EXPECT_EQ(b.list_number, c.number);
    EXPECT_EQ(b.heading_level, c.level);
  }
}

TEST(MarkdownBlocksTest, HelpersKeepTheirContracts) {
  // The piece after the last line feed counts even when empty, which is why "a\n" parses to a
  // paragraph and a blank.
  EXPECT_EQ(SplitMarkdownLines("a\n"), (std::vector<std::string>{"a", ""}));
  // Spaces around and between the markers do not count. Three markers make a rule, while two
  // markers or blanks alone do not.
  EXPECT_TRUE(IsHorizontalRule("  * * *  "));
  EXPECT_FALSE(IsHorizontalRule("   "));
  EXPECT_FALSE(IsHorizontalRule("--"));
  std::vector<MarkdownSpan> spans;
  AppendSpan(spans, "a", SpanStyle::Plain);
  // The empty bold text must leave no trace: if it added a span, "a" and "b" would no longer be
  // neighbours and could not merge into "ab".
  AppendSpan(spans, "", SpanStyle::Bold);
  AppendSpan(spans, "b", SpanStyle::Plain);
  EXPECT_EQ(spans, (std::vector<MarkdownSpan>{{"ab", SpanStyle::Plain}}));
  // A heading whose spans come out empty is one bold span of its text.
  const MarkdownBlock heading = MakeHeadingBlock(2, "``");
  EXPECT_EQ(heading.spans, (std::vector<MarkdownSpan>{{"``", SpanStyle::Bold}}));
}

}  // namespace
}  // namespace quorvel::agent
