/*
 * Matches text against a pattern whose "{}" holes stand for non-empty runs, and fills such holes
 * again, so the runs of a successful match rebuild its text.
 */
#include "zov/text_pattern.h"

namespace zov {

bool MatchTextPattern(std::string_view pattern, std::string_view text, std::vector<std::string>& runs) {
  runs.clear();
  size_t at = 0;
  for (;;) {
    const size_t hole = pattern.find("{}");
    const std::string_view fixed = pattern.substr(0, hole);
    if (text.substr(at, fixed.size()) != fixed) return false;
    at += fixed.size();
    if (hole == std::string_view::npos) return at == text.size();
    pattern.remove_prefix(hole + 2);
    const std::string_view next = pattern.substr(0, pattern.find("{}"));
    // The hole ends where the next fixed piece first occurs: "{}-{}" on "a-b-c" gives "a" and
    // "b-c".
    const size_t end = next.empty() ? text.size() : text.find(next, at);
    if (end == std::string_view::npos || end == at) return false;
    runs.emplace_back(text.substr(at, end - at));
    at = end;
  }
}

std::string FillTextPattern(std::string_view pattern, const std::vector<std::string>& runs) {
  std::string text;
  size_t run = 0;
  for (size_t hole = pattern.find("{}"); hole != std::string_view::npos; hole = pattern.find("{}")) {
    text += pattern.substr(0, hole);
    // Holes beyond the last run are filled with nothing; surplus runs are ignored.
    if (run < runs.size()) text += runs[run++];
    pattern.remove_prefix(hole + 2);
  }
  return text + std::string(pattern);
}

}  // namespace zov
