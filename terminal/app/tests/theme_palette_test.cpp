/*
 * Checks that a skin number fills the right palette, that the quote colour style exchanges rise
 * and fall on top of it, and that both are picked up from the settings store. The contrast helpers
 * are tested on their own and then used to hold each skin's text to a readable minimum. Selecting
 * a skin also changes the process-wide theme index, so each test selects what it needs before it
 * looks at the result.
 */
#include <app/setting_keys.h>
#include <app/theme_palette.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "zov/settings/local_data_processor.h"

namespace quorvel::app {
namespace {

TEST(ThemePalette, SkinSelection) {
  struct Case {
    int theme;
    int index;
    uint32_t accent;
    uint32_t window_background;
  };
  // Skin 7 is out of range and must land on black with the same colours as skin 0, so a bad stored
  // number still gives a complete palette.
  const Case cases[] = {
      {0, kThemeBlack, 0xFFF85E1C, 0xFF1A1A1A},
      {7, kThemeBlack, 0xFFF85E1C, 0xFF1A1A1A},
      {1, kThemeBlue, 0xFF4DA3FF, 0xFF1B2330},
      {2, kThemeWhite, 0xFFA74B07, 0xFFF3EDE4},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.theme);
    ThemePalette palette;
    SelectThemePalette(row.theme, palette);
    // SelectThemePalette has two effects: it fills the caller's palette and records the index that
    // CurrentThemeIndex returns.
    EXPECT_EQ(CurrentThemeIndex(), row.index);
    EXPECT_EQ(palette.accent, row.accent);
    EXPECT_EQ(palette.windowBackground, row.window_background);
    EXPECT_FALSE(palette.macdHistogramAsBars);
  }
  // Spot checks of the last entries and the alpha of the P&L colours.
  ThemePalette white;
  InitWhiteThemePalette(white);
  // Colours are 0xAARRGGBB. The line colours are translucent: CC is 204/255, or 80 percent, and 4D
  // is 77/255, about 30 percent.
  EXPECT_EQ(white.secondaryFallText, 0xFF00717Cu);
  EXPECT_EQ(white.plZeroLine, 0xCCF04340u);
  EXPECT_EQ(white.plHoverLine, 0x4DF57616u);
  EXPECT_TRUE(IsLightColor(white.contentBackground));
  ThemePalette blue;
  InitBlueThemePalette(blue);
  EXPECT_FALSE(IsLightColor(blue.contentBackground));
  EXPECT_EQ(blue.plTipBackground, 0xF0161E2Au);
}

// The skins' text colours against the backgrounds they are drawn on, 3:1 at
// least, and white text on the accent once deepened.
TEST(ThemePalette, EachSkinsTextReadsOnItsBackgrounds) {
  using Entry = uint32_t ThemePalette::*;
  // Holds pointers to members rather than colours, so one table of pairs serves every skin; the
  // palette is supplied only inside the loop.
  struct Pair {
    const char* what;
    Entry text;
    std::vector<Entry> backgrounds;
  };
  const std::vector<Entry> pages = {&ThemePalette::windowBackground, &ThemePalette::panelBackground,
                                    &ThemePalette::contentBackground};
  const Pair pairs[] = {
      {"accent", &ThemePalette::accent, {pages[0], pages[1], pages[2], &ThemePalette::selectedBackground}},
      {"tab accent", &ThemePalette::agentButtonAccent, pages},
      {"rise", &ThemePalette::riseText, {pages[0], pages[2], &ThemePalette::fallBackground}},
      {"fall", &ThemePalette::fallText, {pages[0], pages[2], &ThemePalette::riseBackground}},
      {"ChiNext code", &ThemePalette::chiNextCodeText, pages},
      {"secondary rise", &ThemePalette::secondaryRiseText, pages},
      {"low volume ratio", &ThemePalette::volumeRatioLowText, pages},
      {"dialog text", &ThemePalette::dialogText, {&ThemePalette::dialogBackground}},
      {"text", &ThemePalette::text, pages},
  };
  for (int theme : {0, 1, 2}) {
    ThemePalette p;
    SelectThemePalette(theme, p);
    for (const Pair& pair : pairs) {
      for (Entry background : pair.backgrounds) {
        // The dot binds tighter than .*, so p.*pair.text reads the member that pair.text points
        // to. The message prints both colours in hex to identify a failing pair.
        EXPECT_GE(ColourContrast(p.*pair.text, p.*background), kReadableContrast)
            << "skin " << theme << " " << pair.what << std::hex << " #" << p.*pair.text << " on #"
            << p.*background;
      }
    }
    EXPECT_GE(ColourContrast(0xFFFFFFFF, DeepenToContrast(p.accent, 0xFFFFFFFF)), kReadableContrast) << theme;
  }
}

TEST(ThemePalette, OverseasColoursExchangeRiseAndFall) {
  ThemePalette palette;
  SelectThemePalette(2, palette);
  // Style 1 works on the palette it is given, so it has to follow SelectThemePalette: the white
  // skin's rise text goes from BB3431 to the green 147633.
  ApplyQuoteColorStyle(1, palette);
  EXPECT_EQ(palette.riseText, 0xFF147633u);
  EXPECT_EQ(palette.fallText, 0xFFBB3431u);
  EXPECT_EQ(palette.barRise, 0xFF1FA045u);
  EXPECT_EQ(palette.barFall, 0xFFF04340u);
  EXPECT_EQ(palette.riseBackground, 0xFFEAF6EEu);
  EXPECT_EQ(palette.fallBackground, 0xFFF8EBE9u);
  // Each switch refills before exchanging, so rising stays green.
  for (int skin : {1, 2}) {
    SelectThemePalette(skin, palette);
    ApplyQuoteColorStyle(1, palette);
  }
  EXPECT_EQ(palette.riseText, 0xFF147633u);
  // Style 0 leaves the palette untouched and does not undo an earlier exchange. Going back to the
  // ordinary colours takes a fresh SelectThemePalette first.
  ApplyQuoteColorStyle(0, palette);
  EXPECT_EQ(palette.riseText, 0xFF147633u);
}

TEST(ThemePalette, ChosenFromTheSettings) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run at the same time out of each other's store.
  fs::path dir = fs::temp_directory_path() / ("zov_theme_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  zov::settings::CLocalDataProcessor store;
  ASSERT_TRUE(store.Open((dir / "wt.dat").string()));
  struct Case {
    const char* skin;
    const char* style;
    int index;
    uint32_t rise_text;
  };
  // The rows share one store, so their order matters: the null row writes nothing and must come
  // first, while both keys are still absent. Absent, empty and "abc" skins all give black, and an
  // empty style leaves rise and fall unexchanged.
  const Case cases[] = {
      {nullptr, nullptr, kThemeBlack, 0xFFFF5C5C}, {"", "", kThemeBlack, 0xFFFF5C5C},
      {"abc", "1", kThemeBlack, 0xFF39E365},       {"2", "1", kThemeWhite, 0xFF147633},
      {"2", "0", kThemeWhite, 0xFFBB3431},         {"1", "", kThemeBlue, 0xFFFF5C5C},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.skin ? row.skin : "<absent>") + "/" + (row.style ? row.style : "<absent>"));
    if (row.skin) store.SetValue(kSettingSkinStyle, row.skin, "skin_style");
    if (row.style) store.SetValue(kSettingQuoteColorStyle, row.style, "quote_color_style");
    // Reads both keys and updates the process-wide palette that CurrentThemePalette returns, so no
    // palette is passed in.
    ApplyThemeFromSettings(store);
    EXPECT_EQ(CurrentThemeIndex(), row.index);
    EXPECT_EQ(CurrentThemePalette().riseText, row.rise_text);
  }
  // Closed before its folder is deleted, so the store no longer works on a file that is being
  // removed.
  store.Close();
  fs::remove_all(dir);
}

// Each skin's accent, deepened where white text on it (or it on a light
// popup) reads under 4.5:1; a colour that already reads stays as it is.
TEST(ThemePaletteTest, AccentsDeepenOnlyUntilTheyRead) {
  // These are the ends of the scale: white on black is (1 + 0.05) / (0 + 0.05) = 21, and a colour
  // against itself is 1.
  EXPECT_NEAR(ColourContrast(0xFFFFFFFF, 0xFF000000), 21.0, 1e-9);
  EXPECT_NEAR(ColourContrast(0xFF777777, 0xFF777777), 1.0, 1e-9);
  for (uint32_t accent : {0xFFF57616u, 0xFF4DA3FFu, 0xFFF85E1Cu}) {
    for (uint32_t against : {0xFFFFFFFFu, 0xFFFFF1E6u}) {
      const uint32_t deep = DeepenToContrast(accent, against);
      EXPECT_GE(ColourContrast(deep, against), kReadableContrast) << std::hex << accent;
      // Only the colour channels may change; the top byte, the alpha, has to stay FF.
      EXPECT_EQ(deep >> 24, 0xFFu);
    }
  }
  EXPECT_EQ(DeepenToContrast(0xFFA74B07, 0xFFFFFFFF), 0xFFA74B07u) << "already reads";
  EXPECT_EQ(DeepenToContrast(0xFF202020, 0xFFFFFFFF), 0xFF202020u);
}

// Grey text on the red last-price tag as each dark skin shows it, lightened
// until it reads; on a ground white itself cannot reach, it ends at white.
TEST(ThemePaletteTest, TextLightensOnlyUntilItReads) {
  // The last ground is the blue skin's window background, a dark case beside the two reds.
  for (uint32_t against : {0xFFC24747u, 0xFFC44A4Du, 0xFF1B2330u}) {
    const uint32_t light = LightenToContrast(0xFFC0C0C0, against);
    EXPECT_GE(ColourContrast(light, against), kReadableContrast) << std::hex << against;
    EXPECT_EQ(light >> 24, 0xFFu);
  }
  EXPECT_EQ(LightenToContrast(0xFFE0E0E0, 0xFF101010), 0xFFE0E0E0u) << "already reads";
  // White on D0D0D0 reaches only about 1.5:1, so callers cannot take a readable result for granted
  // on a light ground.
  EXPECT_EQ(LightenToContrast(0xFFC0C0C0, 0xFFD0D0D0), 0xFFFFFFFFu) << "white is as far as it goes";
}

}  // namespace
}  // namespace quorvel::app
