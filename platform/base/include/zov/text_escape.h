#pragma once
// Text from outside shown where it must not act: line breaks, control
// characters, stray bytes and the marks a rule names written as escapes
// ("\n", "\x1B", "\u202E"), cut at a bound with "…". One scanner serves
// each place's rule (an approval's quoted data, a log line).

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace zov {

struct TextEscapeRule {
  enum class Bound { kCharacters, kBytes };
  enum class MarkForm { kCodePoint, kBytes };  // "\u202E", or its bytes "\xE2\x80\xAE"

  std::string_view open;   // before the text ("" for none)
  std::string_view close;  // after it, after the "…" of a cut one
  // Characters (each escape one) or bytes written, the open mark aside;
  // the rest is cut with "…".
  size_t max = std::numeric_limits<size_t>::max();
  Bound bound = Bound::kCharacters;
  bool tab_as_t = true;  // "\t", else "\x09"
  // Overlong forms, surrogates and code points past U+10FFFF as stray bytes;
  // else any lead byte with its continuation bytes passes.
  bool strict_utf8 = true;
  // Code points beyond ASCII written as escapes, in `mark_form`; none when null.
  bool (*marked)(uint32_t code_point) = nullptr;
  MarkForm mark_form = MarkForm::kCodePoint;
};

std::string EscapeText(std::string_view text, const TextEscapeRule& rule);

}  // namespace zov
