/*
 * Builds a bounded, printable copy of text between the rule's opening and closing marks. Each pass
 * checks the bound, then takes one ASCII byte or one UTF-8 sequence; a sequence that is refused
 * gives up only its first byte, and the scan resumes at the next.
 */
#include "zov/text_escape.h"

#include <fmt/format.h>

namespace zov {

std::string EscapeText(std::string_view text, const TextEscapeRule& rule) {
  std::string out(rule.open);
  size_t shown = 0;
  size_t i = 0;
  while (i < text.size()) {
    // Checked before a character is added, so in bytes the last escape may run past the bound:
    // with max 4, "abc" and then byte 07 gives "abc\x07", seven bytes.
    const size_t used =
        rule.bound == TextEscapeRule::Bound::kCharacters ? shown : out.size() - rule.open.size();
    if (used >= rule.max) {
      out += "…";
      break;
    }
    ++shown;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      if (c == '\n')
        out += "\\n";
      else if (c == '\r')
        out += "\\r";
      else if (c == '\t' && rule.tab_as_t)
        out += "\\t";
      else if (c == '\\')
        out += "\\\\";
      else if (c < 0x20 || c == 0x7F)
        out += fmt::format("\\x{:02X}", c);
      else
        out += static_cast<char>(c);
      continue;
    }
    // One UTF-8 sequence, checked; a stray byte shows as itself in hex.
    const size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    uint32_t cp = len == 4 ? c & 0x07u : len == 3 ? c & 0x0Fu : c & 0x1Fu;
    bool valid = len != 0 && i + len <= text.size();
    for (size_t k = 1; valid && k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(text[i + k]);
      valid = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3Fu);
    }
    // Refuses overlong forms, surrogates and values past U+10FFFF; E0 80 80, for one, decodes to
    // 0. Two-byte overlongs never get here, since C0 and C1 have length 0.
    valid = valid && (!rule.strict_utf8 || (!(len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) &&
                                            !(len == 4 && (cp < 0x10000 || cp > 0x10FFFF))));
    const bool marked = valid && rule.marked != nullptr && rule.marked(cp);
    if (!valid || (marked && rule.mark_form == TextEscapeRule::MarkForm::kBytes)) {
      // Its bytes one by one: the ones after the first are stray bytes on their own.
      out += fmt::format("\\x{:02X}", c);
      ++i;
      continue;
    }
    if (marked)
      out += fmt::format(fmt::runtime(cp > 0xFFFF ? "\\U{:08X}" : "\\u{:04X}"), cp);
    else
      out.append(text.substr(i, len));
    i += len;
  }
  out += rule.close;
  return out;
}

}  // namespace zov
