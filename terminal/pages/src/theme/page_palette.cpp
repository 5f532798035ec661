/*
 * Turns the application's theme palette into the set of colours the pages paint with, and answers
 * the stylers' questions about single colours. A table of member pairs drives the copy, and
 * CurrentPagePalette runs the active theme through it. The result is a value, so a caller holds a
 * snapshot that does not follow a later skin change and has to be fetched again. The light-skin
 * test, the button colours and the signed-value colour read the palette handed to them, while the
 * red and green tests compare against fixed shades.
 */
#include "pages/theme/page_palette.h"

#include <algorithm>
#include <array>

#include "app/dialog_kit/dialog_chrome.h"
#include "app/theme_palette.h"

namespace quorvel::pages {

namespace {

using quorvel::app::ThemePalette;

// One copy step, as a pair of member pointers. Both sides are plain uint32_t, so a wrong pairing
// still compiles and shows up just as a wrong colour.
struct WordSource {
  uint32_t PagePalette::*word;
  uint32_t ThemePalette::*source;
};

// The pages' words over the landed palette's fields.
constexpr WordSource kWordSources[] = {
    {&PagePalette::FrameBackground, &ThemePalette::windowBackground},
    {&PagePalette::PanelBackground, &ThemePalette::panelBackground},
    {&PagePalette::SeparatorColor, &ThemePalette::border},
    {&PagePalette::InputBackground, &ThemePalette::toolbarBackground},
    {&PagePalette::AccentColor, &ThemePalette::accent},
    {&PagePalette::ScrollTrackColor, &ThemePalette::scrollBarTrack},
    {&PagePalette::ScrollThumbColor, &ThemePalette::scrollBarThumb},
    {&PagePalette::ControlBackground, &ThemePalette::dialogBackground},
    {&PagePalette::ControlBorder, &ThemePalette::dialogBorder},
    {&PagePalette::MutedTextColor, &ThemePalette::dialogMutedText},
    {&PagePalette::TitleTextColor, &ThemePalette::dialogText},
    {&PagePalette::WindowBackground, &ThemePalette::contentBackground},
    {&PagePalette::GridLineColor, &ThemePalette::listLine},
    {&PagePalette::HoverBackground, &ThemePalette::selectedBackground},
    {&PagePalette::PressedBackground, &ThemePalette::hotBackground},
    {&PagePalette::HeaderBackground, &ThemePalette::listHeaderBackground},
    {&PagePalette::HeaderTextColor, &ThemePalette::listHeaderText},
    {&PagePalette::SecondaryTextColor, &ThemePalette::secondaryText},
    {&PagePalette::NameColor, &ThemePalette::emphasisText},
    {&PagePalette::TextColor, &ThemePalette::text},
    {&PagePalette::RiseColor, &ThemePalette::riseText},
    {&PagePalette::FallColor, &ThemePalette::fallText},
    {&PagePalette::FlatColor, &ThemePalette::flatText},
    {&PagePalette::PlChartBackground, &ThemePalette::plBackground},
    {&PagePalette::PlChartPlotFill, &ThemePalette::plPlotFill},
    {&PagePalette::PlChartPlotBorder, &ThemePalette::plFrame},
    {&PagePalette::PlChartGridColor, &ThemePalette::plGrid},
    {&PagePalette::PlChartLineColor, &ThemePalette::plCurve},
    {&PagePalette::PlChartZeroLineColor, &ThemePalette::plZeroLine},
    {&PagePalette::PlChartHoverLineColor, &ThemePalette::plHoverLine},
    {&PagePalette::PlChartAxisTextColor, &ThemePalette::plAxisText},
    {&PagePalette::PlChartTipFill, &ThemePalette::plTipBackground},
    {&PagePalette::PlChartTipBorder, &ThemePalette::plTipBorder},
    {&PagePalette::PlChartTipTitleColor, &ThemePalette::plTipTitleText},
    {&PagePalette::PlChartTipAccentColor, &ThemePalette::plTipAccent},
    {&PagePalette::PlChartTipMutedColor, &ThemePalette::plTipText},
};

}  // namespace

// A palette word without a row in the table is not taken from the theme at all, so a new word
// needs its row there.
PagePalette PagePaletteFrom(const ThemePalette& theme) {
  PagePalette palette;
  for (const WordSource& entry : kWordSources) palette.*entry.word = theme.*entry.source;
  return palette;
}

PagePalette CurrentPagePalette() {
  return PagePaletteFrom(quorvel::app::CurrentThemePalette());
}

// Red, green and blue must each reach 0xE1 (225); alpha is ignored. 0xFFFAF5E1 passes, 0xFFFAF5E0
// fails on blue alone, so a strongly tinted background counts as dark.
bool IsLightBackground(uint32_t argb) {
  return ((argb >> 16) & 0xFF) >= 0xE1 && ((argb >> 8) & 0xFF) >= 0xE1 && (argb & 0xFF) >= 0xE1;
}

bool IsLightSkin(const PagePalette& palette) {
  return IsLightBackground(palette.WindowBackground);
}

// The dialogs' confirm colours: white text reads on them in every skin.
uint32_t PrimaryButtonColor(const PagePalette& palette) {
  return quorvel::app::ConfirmButtonColor(palette.AccentColor);
}

uint32_t PrimaryButtonHotColor(const PagePalette& palette) {
  return quorvel::app::ConfirmButtonHoverColor(palette.AccentColor);
}

// Matches the whole value, alpha included: 0xFFE53935 is found, 0x80E53935 is not.
// RecolorSnapshotRows treats a red that is neither listed here nor the current RiseColor as
// ordinary text, so a shade missing from the table loses its meaning on a skin change.
bool IsRedFigureColour(uint32_t colour) {
  static constexpr std::array<uint32_t, 5> kReds = {0xFFFE4949, 0xFFE53935, 0xFFFF5C5C, 0xFFF04340,
                                                    0xFFBB3431};
  return std::find(kReds.begin(), kReds.end(), colour) != kReds.end();
}

// The same exact match for falling figures; the two tables share no shade, so the order in which
// callers test them does not matter.
bool IsGreenFigureColour(uint32_t colour) {
  static constexpr std::array<uint32_t, 6> kGreens = {0xFF3BC85D, 0xFF00B578, 0xFF39E365,
                                                      0xFF1FA045, 0xFF1A9440, 0xFF147633};
  return std::find(kGreens.begin(), kGreens.end(), colour) != kGreens.end();
}

// Values within a millionth of zero, both ends included, count as flat, so rounding noise such as
// 0.0000004 is not coloured; -0.01 gives FallColor. NaN fails both comparisons and also gets
// TextColor.
uint32_t SignedValueColor(const PagePalette& palette, double value) {
  if (value > 1e-6) return palette.RiseColor;
  if (value < -1e-6) return palette.FallColor;
  return palette.TextColor;
}

}  // namespace quorvel::pages
