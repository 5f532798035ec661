#pragma once
// The colour words the strategy pages paint with, read from the skin's
// ThemePalette through one table, and the fixed colours derived from them.

#include <cstdint>

namespace quorvel::app {
struct ThemePalette;
}

namespace quorvel::pages {

// ARGB colours of the current skin under the pages' own words.
struct PagePalette {
  uint32_t FrameBackground = 0;
  uint32_t PanelBackground = 0;
  uint32_t SeparatorColor = 0;
  uint32_t InputBackground = 0;
  uint32_t AccentColor = 0;
  uint32_t ScrollTrackColor = 0;
  uint32_t ScrollThumbColor = 0;
  uint32_t ControlBackground = 0;
  uint32_t ControlBorder = 0;
  uint32_t MutedTextColor = 0;
  uint32_t TitleTextColor = 0;
  uint32_t WindowBackground = 0;
  uint32_t GridLineColor = 0;
  uint32_t HoverBackground = 0;
  uint32_t PressedBackground = 0;
  uint32_t HeaderBackground = 0;
  uint32_t HeaderTextColor = 0;
  uint32_t SecondaryTextColor = 0;
  uint32_t NameColor = 0;
  uint32_t TextColor = 0;
  uint32_t RiseColor = 0;
  uint32_t FallColor = 0;
  uint32_t FlatColor = 0;
  uint32_t PlChartBackground = 0;
  uint32_t PlChartPlotFill = 0;
  uint32_t PlChartPlotBorder = 0;
  uint32_t PlChartGridColor = 0;
  uint32_t PlChartLineColor = 0;
  uint32_t PlChartZeroLineColor = 0;
  uint32_t PlChartHoverLineColor = 0;
  uint32_t PlChartAxisTextColor = 0;
  uint32_t PlChartTipFill = 0;
  uint32_t PlChartTipBorder = 0;
  uint32_t PlChartTipTitleColor = 0;
  uint32_t PlChartTipAccentColor = 0;
  uint32_t PlChartTipMutedColor = 0;
};

PagePalette PagePaletteFrom(const quorvel::app::ThemePalette& theme);
// From the process-wide palette (UI thread).
PagePalette CurrentPagePalette();

// Every channel of the colour at least 0xE1.
bool IsLightBackground(uint32_t argb);
// The white skin: WindowBackground is light.
bool IsLightSkin(const PagePalette& palette);
// Primary buttons: the black skin's accent becomes a blue one.
uint32_t PrimaryButtonColor(const PagePalette& palette);
uint32_t PrimaryButtonHotColor(const PagePalette& palette);
// Signed figures: rise above 1e-6, fall below -1e-6, text between.
uint32_t SignedValueColor(const PagePalette& palette, double value);
// The reds and greens any skin or layout gives a figure (the white skin's
// deeper text shades among them), so a restyle knows one whichever skin set it.
bool IsRedFigureColour(uint32_t colour);
bool IsGreenFigureColour(uint32_t colour);
// A figure's rise or fall colour (the skin's or a fixed red or green) that
// restyling leaves in place.
bool IsKeepColour(uint32_t colour, const PagePalette& palette);

}  // namespace quorvel::pages
