#pragma once
// Turns raw strategy log text (an optional time, a level tag, ANSI colour
// sequences) into coloured lines. Pure functions: the console control and
// its tests share them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::pages {

inline constexpr int kLogLevelInfo = 1;
inline constexpr int kLogLevelWarning = 2;
inline constexpr int kLogLevelError = 3;
inline constexpr int kLogLevelSystem = 4;

// One run of text in one style. Colours are ARGB.
struct LogSegment {
  std::string text;  // UTF-8
  uint32_t foreground = 0;
  std::optional<uint32_t> background;  // none: transparent
  bool bold = false;
  friend bool operator==(const LogSegment&, const LogSegment&) = default;
};

struct LogLine {
  int level = kLogLevelInfo;  // 1 info, 2 warning, 3 error, 4 system
  std::string time;           // empty when the line has none
  std::vector<LogSegment> segments;
  std::string plain;  // the text without control sequences
};

// The 16 basic ANSI colours (8-15 are the bright forms of 0-7), ARGB.
uint32_t AnsiBasicColour(int index);
// The xterm 256-colour palette; outside 0..255 the default foreground.
uint32_t Colour256(int n, uint32_t default_foreground);
// The text without CSI and OSC sequences, other ESC pairs, BEL, BS and CR.
// An ESC that is the last byte stays.
std::string StripControls(std::string_view text);
// Segments of the text with the SGR colours and boldness applied.
std::vector<LogSegment> ParseAnsi(std::string_view text, uint32_t default_foreground);
// The shown tag of a level: "[info]", "[warn]", "[error]", "[system]".
std::string_view LogLevelTag(int level);
// One appended line: the first tag found (error, warn, info, system) gives
// the level and splits off the time; the rest becomes one line per "\n"
// piece that is not blank, the time only on the first.
std::vector<LogLine> ParseLogText(std::string_view raw, uint32_t default_foreground);
// A foreground as painted: on a light skin near-white and light greys take
// the text colour, so they stay readable.
uint32_t AdjustForegroundForSkin(uint32_t colour, bool light_skin, uint32_t text_colour);

}  // namespace quorvel::pages
