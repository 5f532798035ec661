/*
 * Checks text measuring through two measurers. The fixed-advance one gives results that can be
 * worked out by hand, so wrapping and block sizes are compared with exact values. Pango's depend
 * on the fonts installed, so they are mostly held to ranges and to each other. One test also swaps
 * the measurer that TextMeasurer() returns and expects the Pango instance back afterwards.
 */
#include "zov/canvas/text_measurer.h"

#include <gtest/gtest.h>

#include "zov/canvas/fixed_advance_text_measurer.h"
#include "zov/canvas/pango_text_measurer.h"
#include "zov/canvas/text_flags.h"

namespace zov::canvas {
namespace {

TEST(FixedAdvanceTextMeasurerTest, AdvancesByCharacterClass) {
  // The expected values follow from default advances of 0.6 of the size for narrow characters and
  // 1.0 for wide ones: at size 10, "K线" is 6 + 10 = 16.
  FixedAdvanceTextMeasurer m;
  FontSpec font("微软雅黑", 10);
  struct Row {
    const char* name;
    const char* text;
    float advance;
  } rows[] = {
      {"empty", "", 0},
      {"ascii", "abc", 18},
      {"cjk", "中文", 20},
      {"mixed", "K线", 16},
      {"full-width", "ＡＢ", 20},
      {"invalid byte counts as one", "\xff", 6},
      {"line feed is free", "a\nb", 12},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FLOAT_EQ(m.Advance(font, row.text), row.advance);
  }
  // The baseline is y = 0 and y grows downwards, so the box runs from -ascent to +descent.
  EXPECT_EQ(m.InkBounds(font, "ab"), (RectF{0, -8, 12, 2}));
  EXPECT_TRUE(m.InkBounds(font, "").IsEmpty());
  FontMetrics fm = m.Metrics(font);
  EXPECT_FLOAT_EQ(fm.ascent, 8);
  EXPECT_FLOAT_EQ(fm.descent, 2);
  EXPECT_FLOAT_EQ(fm.line_height, 12);
}

TEST(TextMeasurerTest, WrapLinesBreaksAtSpacesCjkAndLongWords) {
  FixedAdvanceTextMeasurer m(1.0f, 1.0f);  // every character 10 px at size 10
  FontSpec font("", 10);
  struct Row {
    const char* name;
    const char* text;
    float width;
    std::vector<std::string> lines;
  } rows[] = {
      {"fits", "hello", 50, {"hello"}},
      {"space break", "hello world", 60, {"hello", "world"}},
      {"long word cut by characters", "abcdefgh", 30, {"abc", "def", "gh"}},
      {"cjk anywhere", "一二三四五", 20, {"一二", "三四", "五"}},
      {"cjk after latin", "ab一二", 30, {"ab一", "二"}},
      {"line feeds kept", "a\n\nb", 100, {"a", "", "b"}},
      {"empty", "", 100, {""}},
      {"no width: one character a line", "abc", 0, {"a", "b", "c"}},
      {"spaces collapse at breaks", "ab   cd", 30, {"ab", "cd"}},
  };
  // A line may fill the width exactly: "ab一" is 30 px in 30. Zero width still places one character
  // a line, and empty text gives one empty line, not none.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(m.WrapLines(font, row.text, row.width), row.lines);
  }
}

TEST(TextMeasurerTest, MeasureBlockFollowsFlags) {
  FixedAdvanceTextMeasurer m(1.0f, 1.0f);
  FontSpec font("", 10);
  struct Row {
    const char* name;
    uint32_t flags;
    float width, height;
  } rows[] = {
      {"unwrapped", kTextLeft, 110, 12},
      {"word break", kTextWordBreak, 50, 24},
      {"single line wins over word break", kTextWordBreak | kTextSingleLine, 110, 12},
      {"ellipsis limits width", kTextEndEllipsis | kTextSingleLine, 60, 12},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The text has 11 characters, so unwrapped it is 110 by 12. Word break at 60 gives "hello" and
    // "world", 50 wide and 2 * 12 = 24 high.
    SizeF size = m.MeasureBlock(font, "hello world", 60, row.flags);
    EXPECT_FLOAT_EQ(size.width, row.width);
    EXPECT_FLOAT_EQ(size.height, row.height);
  }
}

TEST(TextMeasurerTest, ScopedMeasurerIsInstalledAndRemoved) {
  FixedAdvanceTextMeasurer fixed;
  ITextMeasurer* before = &TextMeasurer();
  {
    ScopedTextMeasurer scope(fixed);
    EXPECT_EQ(&TextMeasurer(), &fixed);
    // Two narrow characters at size 20: 2 * 0.6 * 20 = 24.
    EXPECT_FLOAT_EQ(TextMeasurer().Advance(FontSpec("Tahoma", 20), "ab"), 24);
  }
  EXPECT_EQ(&TextMeasurer(), before);
  EXPECT_EQ(&TextMeasurer(), &PangoTextMeasurer::Instance());
}

TEST(PangoTextMeasurerTest, AdvanceGrowsWithTextAndSize) {
  PangoTextMeasurer& m = PangoTextMeasurer::Instance();
  for (const char* family : {"微软雅黑", "Consolas", "Tahoma"}) {
    SCOPED_TRACE(family);
    FontSpec font(family, 14);
    const std::string text = "Price 价格 12.5";
    float previous = 0;
    size_t pos = 0;
    while (pos < text.size()) {
      // Steps over one whole UTF-8 character, so no prefix ends inside one. This handles just the
      // one-byte and three-byte characters this text contains; others would need more cases.
      pos += (static_cast<unsigned char>(text[pos]) >= 0xE0) ? 3 : 1;
      float advance = m.Advance(font, text.substr(0, pos));
      // Strict growth means that a trailing space must add to the advance as well.
      EXPECT_GT(advance, previous) << text.substr(0, pos);
      previous = advance;
    }
    FontSpec larger = font;
    larger.size_px = 28;
    // After the loop `previous` holds the advance of the full text at size 14. Doubling the size
    // should nearly double it; 1.5 leaves room for hinting and rounding.
    EXPECT_GT(m.Advance(larger, text), previous * 1.5f);
  }
  EXPECT_EQ(m.Advance(FontSpec(), ""), 0);
}

TEST(PangoTextMeasurerTest, ChineseAndLatinTextsHaveGlyphsInEveryMappedFamily) {
  PangoTextMeasurer& m = PangoTextMeasurer::Instance();
  for (const char* family : {"微软雅黑", "宋体", "Consolas", "Tahoma", "Segoe UI"}) {
    SCOPED_TRACE(family);
    EXPECT_EQ(m.MissingGlyphs(FontSpec(family, 13), "前复权 不复权 日K 5分钟 Close 3021.55 →"), 0);
  }
  // Shows that the count can rise above zero, which gives the zero results above their meaning.
  EXPECT_EQ(m.MissingGlyphs(FontSpec("微软雅黑", 13), "\xEE\x80\x80"), 1)
      << "a private-use character has no glyph";
}

TEST(PangoTextMeasurerTest, InkBoundsAndMetricsAreSane) {
  PangoTextMeasurer& m = PangoTextMeasurer::Instance();
  FontSpec font("微软雅黑", 20);
  RectF ink = m.InkBounds(font, "Hg中");
  EXPECT_LT(ink.top, -10) << "ink rises above the baseline";
  EXPECT_GT(ink.bottom, 0) << "g descends below it";
  EXPECT_GT(ink.width(), 20);
  // Ink may overhang the advance slightly, hence the 2 px allowance.
  EXPECT_LE(ink.width(), m.Advance(font, "Hg中") + 2);
  EXPECT_TRUE(m.InkBounds(font, "   ").IsEmpty());
  EXPECT_EQ(m.InkWidth(font, ""), 0);

  FontMetrics fm = m.Metrics(font);
  EXPECT_GT(fm.ascent, 10);
  EXPECT_LT(fm.ascent, 40);
  EXPECT_GT(fm.descent, 1);
  EXPECT_GE(fm.line_height, fm.ascent + fm.descent - 0.5f);

  FontSpec bold = font;
  bold.bold = true;
  // Equality is allowed because a bold face need not be wider, as in a monospaced family.
  EXPECT_GE(m.Advance(bold, "Bold text"), m.Advance(font, "Bold text"));
}

TEST(PangoTextMeasurerTest, MeasureBlockWrapsAndCuts) {
  PangoTextMeasurer& m = PangoTextMeasurer::Instance();
  FontSpec font("微软雅黑", 14);
  const char* text = "沪深300指数 今日收涨 1.2% and more words to wrap around";
  SizeF one = m.MeasureBlock(font, text, 0, kTextSingleLine);
  SizeF wrapped = m.MeasureBlock(font, text, 120, kTextWordBreak);
  SizeF cut = m.MeasureBlock(font, text, 120, kTextSingleLine | kTextEndEllipsis);
  EXPECT_NEAR(one.width, m.Advance(font, text), 1);
  EXPECT_LE(wrapped.width, 120.5f);
  // More than twice the height of one line means at least three lines.
  EXPECT_GT(wrapped.height, one.height * 2);
  EXPECT_LE(cut.width, 120.5f);
  EXPECT_NEAR(cut.height, one.height, 1);
}

}  // namespace
}  // namespace zov::canvas
