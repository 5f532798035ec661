/*
 * Fills a colour palette from one table that holds a column per skin, and keeps the palette in use
 * together with the index of its skin. ApplyThemeFromSettings drives the flow: it reads two stored
 * settings, refills the shared palette for the skin, then swaps the rise and fall colours if the
 * quote style asks for it. The swap has to follow the fill, since the fill overwrites those
 * colours. The contrast functions stand apart from this state and work only on the colours passed
 * in.
 */
#include <app/setting_keys.h>
#include <app/theme_palette.h>

#include <cmath>
#include <utility>

#include "zov/settings/local_data_processor.h"

namespace quorvel::app {
namespace {

// One colour entry of the three skins, in palette order.
struct SkinRow {
  // A pointer to member names the palette field a row feeds, so a single loop can write the whole
  // table without naming each colour again.
  uint32_t ThemePalette::*entry;
  // Colours are laid out as alpha, red, green, blue from the top byte down. Most rows are opaque
  // (0xFF), while plHoverLine uses 0x55, about a third opacity, in the two dark skins.
  uint32_t blue;
  uint32_t black;
  uint32_t white;
};

constexpr SkinRow kSkinRows[] = {
    {&ThemePalette::windowBackground, 0xFF1B2330, 0xFF1A1A1A, 0xFFF3EDE4},
    {&ThemePalette::panelBackground, 0xFF1B2330, 0xFF262626, 0xFFF8F4EE},
    {&ThemePalette::border, 0xFF34425A, 0xFF3A3A3A, 0xFFE4D8C8},
    {&ThemePalette::toolbarBackground, 0xFF141C28, 0xFF141414, 0xFFF3EDE4},
    {&ThemePalette::statusBarBackground, 0xFF161E2A, 0xFF1A1A1A, 0xFFF3EDE4},
    {&ThemePalette::accent, 0xFF4DA3FF, 0xFFF85E1C, 0xFFA74B07},
    {&ThemePalette::agentButtonActiveText, 0xFFE6ECF5, 0xFFFFFFFF, 0xFF3A322C},
    {&ThemePalette::agentButtonAccent, 0xFF4DA3FF, 0xFFF85E1C, 0xFFA74B07},
    {&ThemePalette::scrollBarTrack, 0xFF0F1620, 0xFF070707, 0xFFEFE6D8},
    {&ThemePalette::scrollBarThumb, 0xFF2C3A50, 0xFF282828, 0xFFCDBBA6},
    {&ThemePalette::dialogBackground, 0xFF242B38, 0xFF242A33, 0xFFF8F4EE},
    {&ThemePalette::dialogBorder, 0xFF34425A, 0xFF3A4658, 0xFFE4D8C8},
    {&ThemePalette::dialogMutedText, 0xFF8994A3, 0xFF8B93A0, 0xFF6D655E},
    {&ThemePalette::dialogText, 0xFFE6ECF5, 0xFFE6E6E6, 0xFF3A322C},
    {&ThemePalette::contentBackground, 0xFF0F1620, 0xFF070707, 0xFFF8F4EE},
    {&ThemePalette::listLine, 0xFF0F1620, 0xFF070707, 0xFFE8DDD0},
    {&ThemePalette::selectedBackground, 0xFF2A3548, 0xFF282828, 0xFFFFF3E8},
    {&ThemePalette::hotBackground, 0xFF1A2434, 0xFF121212, 0xFFF0E6D6},
    {&ThemePalette::listHeaderBackground, 0xFF0F1620, 0xFF070707, 0xFFF3EDE4},
    {&ThemePalette::listHeaderText, 0xFF8994A3, 0xFFC0C0C0, 0xFF6D655E},
    {&ThemePalette::secondaryText, 0xFFB8C4D4, 0xFFC0C0C0, 0xFF6D655E},
    {&ThemePalette::emphasisText, 0xFFFFD060, 0xFFF5FDA6, 0xFF3A322C},
    {&ThemePalette::text, 0xFFE6ECF5, 0xFFC0C0C0, 0xFF3A322C},
    {&ThemePalette::riseBackground, 0xFF3A1520, 0xFF470A0A, 0xFFF8EBE9},
    {&ThemePalette::fallBackground, 0xFF0E2A1C, 0xFF073307, 0xFFEAF6EE},
    {&ThemePalette::chartBackground, 0xFF0F1620, 0xFF070707, 0xFFFBF8F3},
    {&ThemePalette::chartBorder, 0xFF2C3A50, 0xFF323337, 0xFFE6D9C8},
    {&ThemePalette::chartFocusBorder, 0xFF4DA3FF, 0xFF1482CC, 0xFFF57616},
    {&ThemePalette::chartPaneHighlight, 0xFF4DA3FF, 0xFF1482CC, 0xFFF57616},
    {&ThemePalette::crosshair, 0xFF5A6A80, 0xFF8A8A8A, 0xFFC0C0C0},
    {&ThemePalette::barRise, 0xFFFF5C5C, 0xFFFF5C5C, 0xFFF04340},
    {&ThemePalette::barFall, 0xFF3DB8B8, 0xFF00FFFF, 0xFF1FA045},
    {&ThemePalette::barFlat, 0xFFE6ECF5, 0xFFFFFFFF, 0xFF2C2C2C},
    {&ThemePalette::chartScaleText, 0xFF8994A3, 0xFFC0C0C0, 0xFF6D655E},
    {&ThemePalette::chartLabelText, 0xFFB8C4D4, 0xFFC0C0C0, 0xFF6B5E52},
    {&ThemePalette::riseText, 0xFFFF5C5C, 0xFFFF5C5C, 0xFFBB3431},
    {&ThemePalette::fallText, 0xFF39E365, 0xFF39E365, 0xFF147633},
    {&ThemePalette::flatText, 0xFFE6ECF5, 0xFFFFFFFF, 0xFF2C2C2C},
    {&ThemePalette::indicatorLine1, 0xFFE6ECF5, 0xFFFFFFFF, 0xFFE8B325},
    {&ThemePalette::indicatorLine2, 0xFFFFD060, 0xFFFFFF00, 0xFF4C84F8},
    {&ThemePalette::indicatorLine3, 0xFFFF7AD9, 0xFFFF00FF, 0xFFA855D7},
    {&ThemePalette::indicatorLine4, 0xFF4DA3FF, 0xFF00C8FF, 0xFFB08968},
    {&ThemePalette::indicatorLine5, 0xFF69F0AE, 0xFF69F0AE, 0xFF2EAA55},
    {&ThemePalette::indicatorLine6, 0xFFCE93D8, 0xFFCE93D8, 0xFF8C7A6B},
    {&ThemePalette::plBackground, 0xFF0F1620, 0xFF0C1018, 0xFFFBF8F3},
    {&ThemePalette::plPlotFill, 0xFF141C28, 0xFF121820, 0xFFFBF8F3},
    {&ThemePalette::plFrame, 0xFF2C3A50, 0xFF243040, 0xFFE6D9C8},
    {&ThemePalette::plGrid, 0xFF1E2A3C, 0xFF1E2836, 0xFFE8DDD0},
    {&ThemePalette::plCurve, 0xFF4DA3FF, 0xFF3BC9FF, 0xFFF04340},
    {&ThemePalette::plZeroLine, 0xCCFE4949, 0xCCFE4949, 0xCCF04340},
    {&ThemePalette::plHoverLine, 0x554DA3FF, 0x553BC9FF, 0x4DF57616},
    {&ThemePalette::plAxisText, 0xFF8994A3, 0xFF7F8FA3, 0xFF6D655E},
    {&ThemePalette::plTipBackground, 0xF0161E2A, 0xF0151D28, 0xF8FFFBF6},
    {&ThemePalette::plTipBorder, 0xFF34425A, 0xFF3A4A64, 0xFFE6D9C8},
    {&ThemePalette::plTipTitleText, 0xFFE6ECF5, 0xFFE8EDF3, 0xFF3A322C},
    {&ThemePalette::plTipAccent, 0xFF4DA3FF, 0xFF3BC9FF, 0xFFA74B07},
    {&ThemePalette::plTipText, 0xFF8A96A8, 0xFF9AA7B8, 0xFF6D655E},
    {&ThemePalette::chiNextCodeText, 0xFFFFD060, 0xFFF3C90D, 0xFF8C5A00},
    {&ThemePalette::volumeRatioLowText, 0xFFE040FB, 0xFFDB63DB, 0xFF9C27B0},
    {&ThemePalette::volumeRatioHighText, 0xFF4DA3FF, 0xFF02E2F4, 0xFF00717C},
    {&ThemePalette::poolTag1Text, 0xFFFF80FF, 0xFFFF80FF, 0xFFC2185B},
    {&ThemePalette::poolTag2Text, 0xFFFF8040, 0xFFFF8040, 0xFFB53F00},
    {&ThemePalette::poolTag3Text, 0xFF4DA3FF, 0xFF02E2F4, 0xFF00717C},
    {&ThemePalette::poolTag4Text, 0xFF69B1FF, 0xFF0080FF, 0xFF1565C0},
    {&ThemePalette::poolTag5Text, 0xFF69F0AE, 0xFF80FF80, 0xFF276C2B},
    {&ThemePalette::secondaryRiseText, 0xFFFFD060, 0xFFF3C90D, 0xFF8C5A00},
    {&ThemePalette::secondaryFallText, 0xFF4DA3FF, 0xFF00FFFF, 0xFF00717C},
};
// A colour added to the table needs this count raised with it, or the build stops here.
static_assert(sizeof(kSkinRows) / sizeof(kSkinRows[0]) == 67, "every colour entry has a row");

// Starts as black to agree with the palette CurrentThemePalette builds on first use.
// SelectThemePalette is the one place that changes it; the Init functions fill a palette and leave
// this index alone.
int g_theme_index = kThemeBlack;

// The skin's column is a template argument, so the three Init functions share this loop and differ
// only in the member they name.
template <uint32_t SkinRow::*Column>
void Fill(ThemePalette& palette) {
  for (const auto& row : kSkinRows) palette.*(row.entry) = row.*Column;
  // This flag is not a colour and has no row, so it is set here, the same for the three skins.
  palette.macdHistogramAsBars = false;
}

}  // namespace

// Contrast ratio of two colours by relative luminance, from 1 for equal colours to 21 for black on
// white: (1 + 0.05) / (0 + 0.05). The order of the arguments does not matter, and alpha is
// ignored.
double ColourContrast(uint32_t a, uint32_t b) {
  const auto luminance = [](uint32_t c) {
    const auto channel = [](uint32_t v) {
      const double x = static_cast<double>(v & 0xFF) / 255.0;
      // Undoes the sRGB curve, which is a straight line near black. A channel of 10 gives 0.0392
      // and takes the linear branch; 11 gives 0.0431 and takes the power.
      return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c >> 16) + 0.7152 * channel(c >> 8) + 0.0722 * channel(c);
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Darkens a colour a tenth per step until it reads against the given background. This helps only
// where the background is the lighter of the two. A colour that already has the contrast comes
// back unchanged, and after 16 steps the result is returned even if it still falls short.
uint32_t DeepenToContrast(uint32_t colour, uint32_t against) {
  for (int step = 0; step < 16 && ColourContrast(colour, against) < kReadableContrast; ++step) {
    // The cast drops the fraction, so 0xFF (255) becomes 229 after one step. The three channels
    // are computed from the old colour before the assignment replaces it, and alpha is kept.
    const auto scale = [&](int shift) {
      return static_cast<uint32_t>(static_cast<double>((colour >> shift) & 0xFF) * 0.9) << shift;
    };
    colour = (colour & 0xFF000000) | scale(16) | scale(8) | scale(0);
  }
  return colour;
}

// The counterpart for dark backgrounds, with the wanted contrast chosen by the caller. Here too
// the step limit can end the loop before that contrast is met.
uint32_t LightenToContrast(uint32_t colour, uint32_t against, double contrast) {
  // An eighth of the way to white a step: 24 steps reach it.
  for (int step = 0; step < 24 && ColourContrast(colour, against) < contrast; ++step) {
    const auto raise = [&](int shift) {
      const uint32_t v = (colour >> shift) & 0xFF;
      // Adding 7 rounds the eighth up, so a channel just below white still moves: 0xFE gains (1 +
      // 7) / 8 = 1, while 0xFF gains 0 and cannot overflow into its neighbour. Black gains 32 in
      // its first step.
      return (v + (0xFF - v + 7) / 8) << shift;
    };
    colour = (colour & 0xFF000000) | raise(16) | raise(8) | raise(0);
  }
  return colour;
}

void InitBlueThemePalette(ThemePalette& palette) {
  Fill<&SkinRow::blue>(palette);
}
void InitBlackThemePalette(ThemePalette& palette) {
  Fill<&SkinRow::black>(palette);
}
void InitWhiteThemePalette(ThemePalette& palette) {
  Fill<&SkinRow::white>(palette);
}

// Any value other than 1 or 2 selects black, so an unknown setting still gives a full palette. The
// index changes along with the fill so that the two agree.
void SelectThemePalette(int theme, ThemePalette& palette) {
  if (theme == 1) {
    InitBlueThemePalette(palette);
    g_theme_index = kThemeBlue;
  } else if (theme == 2) {
    InitWhiteThemePalette(palette);
    g_theme_index = kThemeWhite;
  } else {
    InitBlackThemePalette(palette);
    g_theme_index = kThemeBlack;
  }
}

// Only style 1 swaps. A second call on the same palette would undo the first, so call it once
// after each fresh fill.
void ApplyQuoteColorStyle(int style, ThemePalette& palette) {
  if (style != 1) return;
  std::swap(palette.riseText, palette.fallText);
  std::swap(palette.barRise, palette.barFall);
  std::swap(palette.riseBackground, palette.fallBackground);
}

// Built on first use, so callers get a filled palette even before the settings are read. The
// reference is to the one shared object, and later theme changes show through it.
ThemePalette& CurrentThemePalette() {
  static ThemePalette palette = [] {
    ThemePalette filled;
    InitBlackThemePalette(filled);
    return filled;
  }();
  return palette;
}

int CurrentThemeIndex() {
  return g_theme_index;
}

// Each channel must reach 0xE1 on its own, so a bright but tinted colour fails: 0xFFF3EDE4 passes,
// 0xFFE4D8C8 does not, because its green is 0xD8.
bool IsLightColor(uint32_t argb) {
  return ((argb >> 16) & 0xFF) >= 0xE1 && ((argb >> 8) & 0xFF) >= 0xE1 && (argb & 0xFF) >= 0xE1;
}

void ApplyThemeFromSettings(zov::settings::CLocalDataProcessor& store) {
  ThemePalette& palette = CurrentThemePalette();
  // Refilling first also clears an earlier swap, so applying the same settings again does not flip
  // the colours back.
  SelectThemePalette(ParseLenientInt(store.GetValue(kSettingSkinStyle)), palette);
  ApplyQuoteColorStyle(ParseLenientInt(store.GetValue(kSettingQuoteColorStyle)), palette);
}

}  // namespace quorvel::app
