#pragma once
// Texts made from a pattern whose "{}" holes each stand for a run of text.

#include <string>
#include <string_view>
#include <vector>

namespace zov {

// Whether `text` is `pattern` with each "{}" filled by a run of at least one
// character; `runs` gets those runs in order.
bool MatchTextPattern(std::string_view pattern, std::string_view text, std::vector<std::string>& runs);
// `pattern` with its holes filled by `runs` in order (a hole without a run stays empty).
std::string FillTextPattern(std::string_view pattern, const std::vector<std::string>& runs);

}  // namespace zov
