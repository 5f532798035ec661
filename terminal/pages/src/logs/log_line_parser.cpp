/*
 * Turns raw terminal text from a log into lines that carry a level, a time and coloured segments.
 * ParseLogText looks for a level tag in the text cleaned by StripControls, then cuts the raw text
 * at newlines and hands the pieces to ParseAnsi, so colours survive into the segments. ParseAnsi
 * walks a piece once, and its SgrState changes only through ApplySgr as colour sequences arrive.
 * Colours are ARGB values, and AdjustForegroundForSkin is a separate step that the parser does not
 * call. No state is kept between calls.
 */
#include "pages/logs/log_line_parser.h"

#include <algorithm>
#include <array>

namespace quorvel::pages {

namespace {

constexpr char kEsc = 0x1B;
constexpr char kBel = 0x07;
constexpr char kBs = 0x08;
constexpr char kCr = '\r';

// The bright form of entry i stands at i + 8. ApplySgr counts on this layout for bold text and for
// codes 90 to 107.
constexpr std::array<uint32_t, 16> kBasicColours = {
    0xFF000000, 0xFFBB0000, 0xFF00BB00, 0xFFBBBB00, 0xFF0000BB, 0xFFBB00BB, 0xFF00BBBB, 0xFFBBBBBB,
    0xFF555555, 0xFFFF5555, 0xFF55FF55, 0xFFFFFF55, 0xFF5555FF, 0xFFFF55FF, 0xFF55FFFF, 0xFFFFFFFF,
};

struct TagLevel {
  std::string_view tag;
  int level;
};
// Searched in this order; the first found decides wherever it stands.
constexpr TagLevel kRecognisedTags[] = {{"[error]", kLogLevelError},
                                        {"[warn]", kLogLevelWarning},
                                        {"[info]", kLogLevelInfo},
                                        {"[system]", kLogLevelSystem}};

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimRightBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view TrimRightLineEnd(std::string_view text) {
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Keeps the low eight bits of each part, so a parameter of 300 becomes 44 and cannot spill into
// its neighbour. Alpha is fixed at opaque.
uint32_t Rgb(int r, int g, int b) {
  return 0xFF000000u | (static_cast<uint32_t>(r & 0xFF) << 16) | (static_cast<uint32_t>(g & 0xFF) << 8) |
         static_cast<uint32_t>(b & 0xFF);
}

// Skips an OSC body starting at `pos` (just past ESC ']'): up to and
// including BEL or ESC '\', or to the end. Returns the next position.
size_t SkipOsc(std::string_view text, size_t pos) {
  while (pos < text.size()) {
    if (text[pos] == kBel) return pos + 1;
    if (text[pos] == kEsc && pos + 1 < text.size() && text[pos + 1] == '\\') return pos + 2;
    ++pos;
  }
  return pos;
}

struct SgrState {
  uint32_t foreground;
  // Empty means that no background was set, which differs from a black one.
  std::optional<uint32_t> background;
  bool bold = false;
};

// An extended colour (38/48): "5;n" or "2;r;g;b". Advances `index` past
// what it used; false when the parameters are incomplete.
bool ReadExtendedColour(const std::vector<int>& params, size_t& index, uint32_t default_foreground,
                        uint32_t& colour) {
  // On failure `index` stays where it was, so ApplySgr goes on to read the following parameters as
  // ordinary codes.
  if (index + 1 >= params.size()) return false;
  if (params[index + 1] == 5) {
    if (index + 2 >= params.size()) return false;
    colour = Colour256(params[index + 2], default_foreground);
    // Stops on the last parameter used, because the caller's loop adds one more. With "38;5;196;1"
    // the index goes from 0 to 2, and the loop then reads the 1 as bold.
    index += 2;
    return true;
  }
  if (params[index + 1] == 2) {
    if (index + 4 >= params.size()) return false;
    colour = Rgb(params[index + 2], params[index + 3], params[index + 4]);
    index += 4;
    return true;
  }
  return false;
}

void ApplySgr(const std::vector<int>& params, SgrState& state, uint32_t default_foreground) {
  if (params.empty() || (params.size() == 1 && params[0] == 0)) {
    state = SgrState{default_foreground, std::nullopt, false};
    return;
  }
  for (size_t index = 0; index < params.size(); ++index) {
    const int n = params[index];
    if (n == 0) {
      state = SgrState{default_foreground, std::nullopt, false};
    } else if (n == 1) {
      state.bold = true;
    } else if (n == 22) {
      state.bold = false;
    } else if (n >= 30 && n <= 37) {
      // Bold picks the bright half of the table: 31 gives entry 1, or entry 9 when bold is already
      // on. Order matters, since "1;31" gives bright red while "31;1" keeps the normal red and
      // only sets the bold flag.
      state.foreground = AnsiBasicColour(state.bold ? n - 22 : n - 30);
    } else if (n == 38) {
      uint32_t colour = 0;
      if (ReadExtendedColour(params, index, default_foreground, colour)) state.foreground = colour;
    } else if (n == 39) {
      state.foreground = default_foreground;
    } else if (n >= 40 && n <= 47) {
      state.background = AnsiBasicColour(n - 40);
    } else if (n == 48) {
      uint32_t colour = 0;
      if (ReadExtendedColour(params, index, default_foreground, colour)) state.background = colour;
    } else if (n == 49) {
      state.background.reset();
    } else if (n >= 90 && n <= 97) {
      state.foreground = AnsiBasicColour(n - 82);
    } else if (n >= 100 && n <= 107) {
      state.background = AnsiBasicColour(n - 92);
    }
  }
}

}  // namespace

uint32_t AnsiBasicColour(int index) {
  // The mask keeps the index inside the sixteen entries.
  return kBasicColours[static_cast<size_t>(index & 15)];
}

uint32_t Colour256(int n, uint32_t default_foreground) {
  if (n < 0 || n > 255) return default_foreground;
  if (n < 16) return kBasicColours[static_cast<size_t>(n)];
  if (n < 232) {
    const int k = n - 16;
    // Codes 16 to 231 form a 6 x 6 x 6 cube with steps of 51. For 196, k is 180, which gives 5, 0,
    // 0 and so pure red.
    return Rgb((k / 36) * 51, ((k / 6) % 6) * 51, (k % 6) * 51);
  }
  // The last 24 codes are a grey ramp from 8 (232) to 238 (255).
  const int grey = 8 + 10 * (n - 232);
  return Rgb(grey, grey, grey);
}

std::string StripControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == kBel || c == kBs || c == kCr) {
      ++pos;
      continue;
    }
    // An escape as the very last byte has no kind byte after it, so it is kept as an ordinary
    // character.
    if (c != kEsc || pos + 1 >= text.size()) {
      out.push_back(c);
      ++pos;
      continue;
    }
    const char kind = text[pos + 1];
    pos += 2;
    if (kind == '[') {
      while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x40 || byte >= 0x7F) {
          ++pos;
          continue;
        }
        ++pos;  // the final byte
        break;
      }
    } else if (kind == ']') {
      pos = SkipOsc(text, pos);
    }
  }
  return out;
}

std::vector<LogSegment> ParseAnsi(std::string_view text, uint32_t default_foreground) {
  std::vector<LogSegment> segments;
  SgrState state{default_foreground, std::nullopt, false};
  std::string run;
  auto flush_run = [&] {
    if (run.empty()) return;
    // A segment takes the style in force when its run ends, so the run must be flushed before
    // ApplySgr changes the state.
    segments.push_back(LogSegment{std::move(run), state.foreground, state.background, state.bold});
    // A moved-from string has no guaranteed content; the clear makes it empty for the next run.
    run.clear();
  };
  size_t pos = 0;
  std::vector<int> params;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == kBel || c == kBs || c == kCr) {
      ++pos;
      continue;
    }
    if (c != kEsc || pos + 1 >= text.size()) {
      run.push_back(c);
      ++pos;
      continue;
    }
    flush_run();
    const char kind = text[pos + 1];
    pos += 2;
    if (kind == '[') {
      params.clear();
      int current = 0;
      bool any = false;
      char final_char = 0;
      while (pos < text.size()) {
        const char p = text[pos++];
        if (p >= '0' && p <= '9') {
          current = current * 10 + (p - '0');
          if (current > 1'000'000) current = 1'000'000;  // keeps absurd numbers from overflowing
          any = true;
        } else if (p == ';') {
          params.push_back(current);
          current = 0;
          any = true;
        } else {
          final_char = p;
          break;
        }
      }
      // With no digit or semicolon the list stays empty, which ApplySgr treats as a reset, as in
      // ESC "[m". An omitted number counts as 0, so "[;31m" gives 0 and 31.
      if (any) params.push_back(current);
      if (final_char == 'm') ApplySgr(params, state, default_foreground);
    } else if (kind == ']') {
      pos = SkipOsc(text, pos);
    } else if (kind == '(' || kind == ')') {
      if (pos < text.size()) ++pos;
    }
  }
  flush_run();
  return segments;
}

// These spellings must stay the same as those in kRecognisedTags, or ParseLogText no longer finds
// the tag. An unknown level reads as info.
std::string_view LogLevelTag(int level) {
  switch (level) {
    case kLogLevelWarning:
      return "[warn]";
    case kLogLevelError:
      return "[error]";
    case kLogLevelSystem:
      return "[system]";
    default:
      return "[info]";
  }
}

std::vector<LogLine> ParseLogText(std::string_view raw, uint32_t default_foreground) {
  const std::string plain = StripControls(raw);
  int level = kLogLevelInfo;
  std::string time;
  size_t message_start = 0;
  for (const TagLevel& tag : kRecognisedTags) {
    // The search runs on the cleaned text so that no colour codes end up in the time, which is
    // whatever stands before the tag.
    const size_t at = plain.find(tag.tag);
    if (at == std::string::npos) continue;
    level = tag.level;
    time = std::string(TrimRightBlanks(std::string_view(plain).substr(0, at)));
    // The message is cut from the raw text to keep its colours, so the tag's position is looked up
    // again there. If escapes split the tag, this finds nothing and the message starts at 0.
    const size_t in_raw = raw.find(tag.tag);
    if (in_raw != std::string_view::npos) {
      message_start = in_raw + tag.tag.size();
      while (message_start < raw.size() && IsBlank(raw[message_start])) ++message_start;
    }
    break;
  }
  std::vector<LogLine> lines;
  std::string_view rest = raw.substr(message_start);
  bool first = true;
  while (true) {
    const size_t newline = rest.find('\n');
    const std::string_view piece = TrimRightLineEnd(rest.substr(0, newline));
    if (!piece.empty()) {
      LogLine line;
      line.level = level;
      // Only the first line that is not blank carries the time, while the level goes to all of
      // them.
      if (first) line.time = time;
      first = false;
      // Parsing starts from the default style for each line, so a colour does not run on past a
      // newline.
      line.segments = ParseAnsi(piece, default_foreground);
      line.plain = StripControls(piece);
      lines.push_back(std::move(line));
    }
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
  }
  return lines;
}

uint32_t AdjustForegroundForSkin(uint32_t colour, bool light_skin, uint32_t text_colour) {
  if (!light_skin) return colour;
  const int r = static_cast<int>((colour >> 16) & 0xFF);
  const int g = static_cast<int>((colour >> 8) & 0xFF);
  const int b = static_cast<int>(colour & 0xFF);
  const int luminance = (299 * r + 587 * g + 114 * b) / 1000;
  const int high = std::max({r, g, b});
  const int low = std::min({r, g, b});
  // On a light skin, pale and nearly grey colours give way to the text colour. 0xFFBBBBBB has
  // luminance 187 and spread 0, so it is replaced; 0xFFFFFF55 is bright but has a spread of 170,
  // so it stays.
  if ((luminance >= 170 && high - low <= 48) || (r >= 240 && g >= 240 && b >= 240)) return text_colour;
  return colour;
}

}  // namespace quorvel::pages
