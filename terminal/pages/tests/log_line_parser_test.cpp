/*
 * Pins down how raw log text becomes coloured, levelled lines. ParseLogText is checked for
 * splitting text into lines with a level, a time and a plain message, and ParseAnsi for cutting a
 * line into styled segments at its escape sequences. StripControls, Colour256 and
 * AdjustForegroundForSkin are checked directly, for removing sequences, palette lookup and
 * readability on a light skin. Most tests run a table of cases, with SCOPED_TRACE or a streamed
 * value naming the row that fails where a loop is used.
 */
#include "pages/logs/log_line_parser.h"

#include <gtest/gtest.h>

namespace quorvel::pages {
namespace {

// Passed in as the fallback colour, so an expected value of kDefault means that the input set no
// foreground of its own.
constexpr uint32_t kDefault = 0xFFC0C0C0;

// Whatever stands before the chosen tag becomes the time, even when it is no time: with [error]
// chosen over [info], the time is "t [info] a". Colour codes are gone from both parts.
TEST(LogLineParserTest, LevelTagSplitsTimeAndMessage) {
  struct Case {
    const char* name;
    const char* raw;
    int level;
    const char* time;
    const char* plain;
  } cases[] = {
      {"warn with time", "2024-01-02 09:30:00 [warn] hi", kLogLevelWarning, "2024-01-02 09:30:00", "hi"},
      {"error wins over an earlier info", "t [info] a [error] b", kLogLevelError, "t [info] a", "b"},
      {"no tag", "plain words", kLogLevelInfo, "", "plain words"},
      {"system", "[system]\tready", kLogLevelSystem, "", "ready"},
      {"colour before the tag", "\x1b[31m12:00 [info] x", kLogLevelInfo, "12:00", "x"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const auto lines = ParseLogText(row.raw, kDefault);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, row.level);
    EXPECT_EQ(lines[0].time, row.time);
    EXPECT_EQ(lines[0].plain, row.plain);
  }
}

TEST(LogLineParserTest, OnlyTheFirstPieceCarriesTheTime) {
  // The empty line and the line of blanks produce no entry, and the trailing carriage return is
  // dropped, which leaves two lines.
  const auto lines = ParseLogText("09:30 [warn] one\n\n  \ntwo\r", kDefault);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].time, "09:30");
  EXPECT_EQ(lines[1].time, "");
  EXPECT_EQ(lines[1].plain, "two");
  // The second line has no tag of its own and takes over the warning level of the first.
  EXPECT_EQ(lines[1].level, kLogLevelWarning);
}

TEST(LogLineParserTest, SgrColoursAndBoldness) {
  // Colours are 0xAARRGGBB, so 10;20;30 gives 0xFF0A141E. Parameters apply from left to right:
  // bold brightens a red that follows it, but not one already set. Grey 240 is 8 + 10 * (240 -
  // 232) = 88, or 0x58 in each channel.
  struct Case {
    const char* name;
    const char* text;
    uint32_t foreground;
    bool bold;
    std::optional<uint32_t> background;
  } cases[] = {
      {"bold then red is bright", "\x1b[1;31mX", 0xFFFF5555, true, std::nullopt},
      {"red then bold stays dark", "\x1b[31;1mX", 0xFFBB0000, true, std::nullopt},
      {"256 colour grey", "\x1b[38;5;240mX", 0xFF585858, false, std::nullopt},
      {"256 colour cube", "\x1b[38;5;196mX", 0xFFFF0000, false, std::nullopt},
      {"true colour", "\x1b[38;2;10;20;30mX", 0xFF0A141E, false, std::nullopt},
      {"bright foreground", "\x1b[92mX", 0xFF55FF55, false, std::nullopt},
      {"background", "\x1b[44mX", kDefault, false, 0xFF0000BB},
      {"bright background", "\x1b[101mX", kDefault, false, 0xFFFF5555},
      {"reset", "\x1b[1;31m\x1b[mX", kDefault, false, std::nullopt},
      {"incomplete 38 ignored", "\x1b[38;5mX", kDefault, false, std::nullopt},
      {"other final changes nothing", "\x1b[2KX", kDefault, false, std::nullopt},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const auto segments = ParseAnsi(row.text, kDefault);
    // Sequences with no text between them must not yield empty segments; the reset case has two in
    // a row and still gives one.
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].text, "X");
    EXPECT_EQ(segments[0].foreground, row.foreground);
    EXPECT_EQ(segments[0].bold, row.bold);
    EXPECT_EQ(segments[0].background, row.background);
  }
}

TEST(LogLineParserTest, SegmentsSplitAtSequences) {
  // A sequence ends a segment even when it sets no colour, as the title and character set
  // sequences do here. The literal is broken before "c" because a hex escape takes in every hex
  // digit that follows, so \x07c would be a single character.
  const auto segments = ParseAnsi(
      "a\x1b[31mb\x1b]0;title\x07"
      "c\x1b(Bd\r",
      kDefault);
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(segments[0].text, "a");
  EXPECT_EQ(segments[1].text, "b");
  EXPECT_EQ(segments[1].foreground, 0xFFBB0000);
  EXPECT_EQ(segments[2].text, "c");
  EXPECT_EQ(segments[3].text, "d");
}

TEST(LogLineParserTest, StripControls) {
  // An unterminated title sequence swallows the rest of the text, whereas a lone escape at the
  // very end has no partner and is kept.
  struct Case {
    const char* name;
    const char* text;
    const char* expected;
  } cases[] = {
      {"csi", "a\x1b[1;31mb", "ab"},
      {"osc with bel", "a\x1b]0;t\x07z", "az"},
      {"osc with st", "a\x1b]0;t\x1b\\z", "az"},
      {"osc to end", "a\x1b]0;t", "a"},
      {"other esc pair",
       "a\x1b"
       "7b",
       "ab"},
      {"bel bs cr", "a\x07\x08\rb", "ab"},
      {"trailing esc stays", "ab\x1b", "ab\x1b"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(StripControls(row.text), row.expected);
  }
}

// Indices outside 0 to 255 fall back to the default. The colour cube runs from 16 to 231 = 16 + 36
// * 5 + 6 * 5 + 5, and the greys follow, from 8 at 232 to 8 + 10 * 23 = 238 (0xEE) at 255.
TEST(LogLineParserTest, Colour256) {
  EXPECT_EQ(Colour256(-1, kDefault), kDefault);
  EXPECT_EQ(Colour256(256, kDefault), kDefault);
  EXPECT_EQ(Colour256(9, kDefault), 0xFFFF5555);
  EXPECT_EQ(Colour256(16, kDefault), 0xFF000000);
  EXPECT_EQ(Colour256(231, kDefault), 0xFFFFFFFF);
  EXPECT_EQ(Colour256(232, kDefault), 0xFF080808);
  EXPECT_EQ(Colour256(255, kDefault), 0xFFEEEEEE);
}

// Near-white greys would vanish on a light background and become the text colour. Light red also
// has a full red channel but stays, so brightness alone does not decide, and a dark skin changes
// nothing.
TEST(LogLineParserTest, LightSkinKeepsSaturatedColours) {
  constexpr uint32_t kText = 0xFF3A322C;
  EXPECT_EQ(AdjustForegroundForSkin(0xFFFFFFFF, true, kText), kText);
  EXPECT_EQ(AdjustForegroundForSkin(0xFFDDDDDD, true, kText), kText);
  EXPECT_EQ(AdjustForegroundForSkin(0xFFFF5555, true, kText), 0xFFFF5555u);
  EXPECT_EQ(AdjustForegroundForSkin(0xFFFFFFFF, false, kText), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace quorvel::pages
