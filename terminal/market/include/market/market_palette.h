#pragma once
// The market watch's colours by role, read from the current skin's palette at
// the moment of use (a skin change only needs a re-style).

#include <array>
#include <cstdint>

#include "app/theme_palette.h"
#include "market/app_names.h"

namespace quorvel::market {

struct MarketPalette {
  uint32_t list_background = 0;
  uint32_t grid_line = 0;
  uint32_t header_background = 0;
  uint32_t accent = 0;
  uint32_t scroll_bar_background = 0;
  uint32_t scroll_bar_thumb = 0;
  uint32_t button_background = 0;
  uint32_t button_text = 0;
  uint32_t window_background = 0;
  uint32_t hot_background = 0;
  uint32_t secondary_text = 0;
  uint32_t highlight_text = 0;
  uint32_t primary_text = 0;
  uint32_t up_tick_background = 0;
  uint32_t down_tick_background = 0;
  uint32_t rise = 0;
  uint32_t fall = 0;
  uint32_t flat = 0;
  uint32_t special_code = 0;
  uint32_t large_amount = 0;
  uint32_t research_tag = 0;
  std::array<uint32_t, 5> hot_topic{};
  uint32_t positive_mark = 0;
  uint32_t negative_mark = 0;
  uint32_t card_background = 0;
  uint32_t border = 0;
  uint32_t tag_background = 0;
  uint32_t panel_background = 0;
};

MarketPalette MarketColours(const app::ThemePalette& palette);
// Of the process-wide palette (UI thread).
MarketPalette CurrentMarketColours();

// A skin counts as light when its window background is.
bool IsLightSkin(const MarketPalette& colours);

}  // namespace quorvel::market
