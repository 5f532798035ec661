#pragma once
// The values of a news card: source names, category tags and the measured
// line counts and heights of titles and summaries.

#include <string>
#include <string_view>

namespace quorvel::market {

// "东方财富" for "eastmoney", "市场资讯" for an empty id, other ids as they are.
std::string NewsSourceDisplayName(std::string_view source);
// "公告", "研报", "题材", else "资讯".
std::string NewsCategoryText(int category);
// Lines of a UTF-8 text: a character above 127 counts 1.0 and others 0.55;
// a line breaks before it would exceed `limit`; "\n" starts a line, "\r" is
// ignored; an empty text has none.
int NewsTextLines(std::string_view utf8, double limit);
inline constexpr double kNewsTitleLimit = 19.5;
inline constexpr double kNewsSummaryLimit = 21.0;
int NewsTitleHeight(std::string_view title);
int NewsSummaryHeight(std::string_view summary);

}  // namespace quorvel::market
