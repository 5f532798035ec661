/*
 * Maps news source and category codes to the text shown on a card, and estimates title and summary
 * heights by counting wrapped lines from nominal character widths, with no font measured.
 */
#include "market/news_cards.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quorvel::market {

std::string NewsSourceDisplayName(std::string_view source) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kNames{{
      {"xuangubao", "选股宝"},
      {"openclaw", "OpenClaw"},
      {"eastmoney", "东方财富"},
      {"exchange", "交易所"},
      {"", "市场资讯"},
  }};
  for (const auto& [id, name] : kNames) {
    if (id == source) return std::string(name);
  }
  return std::string(source);
}

std::string NewsCategoryText(int category) {
  switch (category) {
    case 2:
      return "公告";
    case 3:
      return "研报";
    case 4:
      return "题材";
    default:
      return "资讯";
  }
}

int NewsTextLines(std::string_view utf8, double limit) {
  if (utf8.empty()) return 0;
  int lines = 1;
  double width = 0;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // One UTF-16 unit per character of the basic plane, two above it.
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    i += length;
    if (lead == '\r') continue;
    if (lead == '\n') {
      ++lines;
      width = 0;
      continue;
    }
    const int units = length == 4 ? 2 : 1;
    for (int u = 0; u < units; ++u) {
      const double w = lead < 0x80 ? 0.55 : 1.0;
      // A unit that fits exactly stays on the line: at limit 2, three Chinese characters bring the
      // width to 1, then 2, and the third wraps, giving 2 lines. The width > 0 test keeps a unit
      // wider than the limit from leaving an empty line before it.
      if (width > 0 && width + w > limit) {
        ++lines;
        width = 0;
      }
      width += w;
    }
  }
  return lines;
}

int NewsTitleHeight(std::string_view title) {
  // An empty title counts 0 lines but still gets one: 1 * 21 + 4 = 25.
  return std::max(1, NewsTextLines(title, kNewsTitleLimit)) * 21 + 4;
}

int NewsSummaryHeight(std::string_view summary) {
  const int lines = NewsTextLines(summary, kNewsSummaryLimit);
  return lines == 0 ? 0 : lines * 19 + 8;
}

}  // namespace quorvel::market
