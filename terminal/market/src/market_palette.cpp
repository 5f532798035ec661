/*
 * Translates the shell's theme palette into the colour roles of the market pages. MarketColours is
 * a plain mapping from one struct to the other, CurrentMarketColours applies it to the theme in
 * force, and IsLightSkin judges a mapped palette by its window background.
 */
#include "market/market_palette.h"

#include "app/theme_palette.h"
#include "market/app_names.h"

namespace quorvel::market {

// Roles sit at the same 1-based position of the shell's palette.
MarketPalette MarketColours(const app::ThemePalette& p) {
  // The numbers at the line ends are those positions; the last four assignments carry none.
  MarketPalette c;
  c.list_background = p.panelBackground;                                                           // 2
  c.grid_line = p.border;                                                                          // 3
  c.header_background = p.toolbarBackground;                                                       // 4
  c.accent = p.accent;                                                                             // 6
  c.scroll_bar_background = p.scrollBarTrack;                                                      // 9
  c.scroll_bar_thumb = p.scrollBarThumb;                                                           // 10
  c.button_background = p.dialogBackground;                                                        // 11
  c.button_text = p.dialogText;                                                                    // 14
  c.window_background = p.contentBackground;                                                       // 15
  // Fed from the shell's selected colour, while the shell's hotBackground goes to tag_background
  // below, so names alone do not tell which role belongs to which.
  c.hot_background = p.selectedBackground;                                                         // 17
  c.secondary_text = p.secondaryText;                                                              // 21
  c.highlight_text = p.emphasisText;                                                               // 22
  c.primary_text = p.text;                                                                         // 23
  c.up_tick_background = p.riseBackground;                                                         // 24
  c.down_tick_background = p.fallBackground;                                                       // 25
  c.rise = p.riseText;                                                                             // 36
  c.fall = p.fallText;                                                                             // 37
  c.flat = p.flatText;                                                                             // 38
  c.special_code = p.chiNextCodeText;                                                              // 59
  c.large_amount = p.volumeRatioLowText;                                                           // 60
  c.research_tag = p.volumeRatioHighText;                                                          // 61
  // The order counts: index 0 is the colour of tag 1 and index 4 that of tag 5.
  c.hot_topic = {p.poolTag1Text, p.poolTag2Text, p.poolTag3Text, p.poolTag4Text, p.poolTag5Text};  // 62..66
  c.positive_mark = p.secondaryRiseText;                                                           // 67
  c.negative_mark = p.secondaryFallText;                                                           // 68
  c.card_background = p.statusBarBackground;
  c.border = p.dialogBorder;
  c.tag_background = p.hotBackground;
  c.panel_background = p.chartBackground;
  return c;
}

// Returns a copy taken at the time of the call, so a caller that keeps it has to ask again after a
// theme change.
MarketPalette CurrentMarketColours() {
  return MarketColours(app::CurrentThemePalette());
}

// Each channel has to reach 225: 0xFFE1E1E1, with 225 in all three, is light, while 0xFFE0FFFF is
// not, because its red is 224. The alpha byte does not count.
bool IsLightSkin(const MarketPalette& colours) {
  const uint32_t c = colours.window_background;
  return ((c >> 16) & 0xFF) >= 225 && ((c >> 8) & 0xFF) >= 225 && (c & 0xFF) >= 225;
}

}  // namespace quorvel::market
