#pragma once
// The colours every window paints with: one process-wide palette filled from
// one of three skins (black, blue, white), with rising and falling colours
// exchanged for the overseas convention.

#include <cstdint>

namespace zov::settings {
class CLocalDataProcessor;
}

namespace quorvel::app {

// Colours are ARGB (alpha in the top byte).
struct ThemePalette {
  uint32_t windowBackground = 0;  // main window background; caption buttons whose parent has no background
  uint32_t panelBackground = 0;   // panels, title bars and page containers; root of dialogs in light style
  uint32_t border =
      0;  // borders of panels, title bar, toolbar, status bar and dialog roots; account-list lines
  uint32_t toolbarBackground = 0;    // top toolbar; input fields and plain buttons of dialogs in dark style
  uint32_t statusBarBackground = 0;  // status bar and some secondary panels
  uint32_t accent = 0;  // selection, hot text, highlights; FF4DA3FF also identifies the blue skin
  uint32_t agentButtonActiveText = 0;  // the top-menu agent button's text while the agent dock is open
  uint32_t agentButtonAccent =
      0;                          // the agent button's text, hot and pushed text and 1-pixel border otherwise
  uint32_t scrollBarTrack = 0;    // scroll bar background
  uint32_t scrollBarThumb = 0;    // scroll bar thumb
  uint32_t dialogBackground = 0;  // dialog root in dark style; popup menu background
  uint32_t dialogBorder =
      0;  // dialog borders and separators; popup menu border; chart frame when not focused
  uint32_t dialogMutedText = 0;       // secondary text of dialogs in dark style
  uint32_t dialogText = 0;            // primary text of dialogs in dark style
  uint32_t contentBackground = 0;     // list and content backgrounds; its lightness chooses the dialog style
  uint32_t listLine = 0;              // horizontal and vertical item lines of lists
  uint32_t selectedBackground = 0;    // selected list item and option; hover of buttons in light dialogs
  uint32_t hotBackground = 0;         // hover background of list items, options and buttons
  uint32_t listHeaderBackground = 0;  // list headers
  uint32_t listHeaderText = 0;        // list header text
  uint32_t secondaryText = 0;         // secondary labels; secondary text of dialogs in light style
  uint32_t emphasisText = 0;          // emphasised values
  uint32_t text = 0;              // primary text of lists and labels; dialogs in light style; popup menu text
  uint32_t riseBackground = 0;    // background tint behind rising values
  uint32_t fallBackground = 0;    // background tint behind falling values
  uint32_t chartBackground = 0;   // chart background
  uint32_t chartBorder = 0;       // chart control border
  uint32_t chartFocusBorder = 0;  // chart frame when focused
  uint32_t chartPaneHighlight = 0;  // frame of a highlighted chart pane
  uint32_t crosshair = 0;           // chart cross-hair lines
  uint32_t barRise = 0;             // rising bars and their series
  uint32_t barFall = 0;             // falling bars
  uint32_t barFlat = 0;             // bars that close where they open
  uint32_t chartScaleText = 0;      // chart scale numbers
  uint32_t chartLabelText = 0;      // chart titles and labels
  uint32_t riseText = 0;            // rising prices, positive changes and profits, everywhere
  uint32_t fallText = 0;            // falling prices, negative changes and losses
  uint32_t flatText = 0;            // unchanged values
  bool macdHistogramAsBars =
      false;                    // flag: draw the MACD histogram as outlined and filled boxes instead of lines
  uint32_t indicatorLine1 = 0;  // first indicator line colour
  uint32_t indicatorLine2 = 0;  // second
  uint32_t indicatorLine3 = 0;  // third
  uint32_t indicatorLine4 = 0;  // fourth
  uint32_t indicatorLine5 = 0;  // fifth
  uint32_t indicatorLine6 = 0;  // sixth
  uint32_t plBackground = 0;    // profit-and-loss chart background
  uint32_t plPlotFill = 0;      // plot area fill; outline of the hover marker
  uint32_t plFrame = 0;         // plot area frame
  uint32_t plGrid = 0;          // grid lines
  uint32_t plCurve = 0;         // the curve; its colour at 20 % alpha fills the area below it
  uint32_t plZeroLine = 0;      // the zero line
  uint32_t plHoverLine = 0;     // vertical line at the hovered point
  uint32_t plAxisText = 0;      // axis numbers and dates
  uint32_t plTipBackground = 0;      // hover tip background
  uint32_t plTipBorder = 0;          // hover tip border
  uint32_t plTipTitleText = 0;       // hover tip title
  uint32_t plTipAccent = 0;          // hover tip accent bar
  uint32_t plTipText = 0;            // hover tip secondary text
  uint32_t chiNextCodeText = 0;      // market-watch names of symbols whose code starts with "sz3"
  uint32_t volumeRatioLowText = 0;   // market-watch volume ratio at most 0.7
  uint32_t volumeRatioHighText = 0;  // market-watch volume ratio at least 1.6
  uint32_t poolTag1Text = 0;         // first market-watch pool tag
  uint32_t poolTag2Text = 0;         // second pool tag
  uint32_t poolTag3Text = 0;         // third pool tag
  uint32_t poolTag4Text = 0;         // fourth pool tag
  uint32_t poolTag5Text = 0;         // fifth pool tag
  uint32_t secondaryRiseText = 0;    // second rise colour of market-watch values
  uint32_t secondaryFallText = 0;    // second fall colour of market-watch values
};

enum ThemeIndex : int { kThemeBlack = 0, kThemeBlue = 1, kThemeWhite = 2 };

void InitBlueThemePalette(ThemePalette& palette);
void InitBlackThemePalette(ThemePalette& palette);
void InitWhiteThemePalette(ThemePalette& palette);
// 1 blue, 2 white, anything else black; also sets the current theme index.
void SelectThemePalette(int theme, ThemePalette& palette);
// Style 1 (overseas: rising green) exchanges the rise and fall colours; any
// other style leaves the palette as filled. Run once after each fill.
void ApplyQuoteColorStyle(int style, ThemePalette& palette);

// The process-wide palette and theme index (UI thread only).
ThemePalette& CurrentThemePalette();
int CurrentThemeIndex();

// True when red, green and blue are each at least 0xE1.
bool IsLightColor(uint32_t argb);

// Contrast ratio of two opaque colours, 1 to 21.
double ColourContrast(uint32_t a, uint32_t b);
// What text needs against its background to be read by everyone (the kit's
// `kMinTextContrast` is the same floor).
inline constexpr double kReadableContrast = 4.5;
// `colour` darkened in steps until it stands kReadableContrast from `against`
// (a light colour), so an accent stays an accent but reads as text or behind
// text.
uint32_t DeepenToContrast(uint32_t colour, uint32_t against);
// `colour` lightened in steps towards white until it stands `contrast` from
// `against` (a dark or mid colour): light text on a coloured tag.
uint32_t LightenToContrast(uint32_t colour, uint32_t against, double contrast = kReadableContrast);

// Fills the process-wide palette from the settings: skin from key 9, colour
// convention from key 38 (texts that are not numbers count as 0).
void ApplyThemeFromSettings(zov::settings::CLocalDataProcessor& store);

}  // namespace quorvel::app
