#pragma once
// Sentences of the plate and news texts the stock-selection page reads out.

#include <string>
#include <string_view>
#include <vector>

namespace zov::uikit {
class CControlUI;
}

namespace quorvel::market {

// Without web addresses, white-space runs as one blank, trimmed by one blank.
std::string CleanSentence(std::string_view text);
// Pieces ending after "\n", "\r", "!", ",", ".", ";" or "?", cleaned, empty ones dropped.
std::vector<std::string> SplitSentences(std::string_view text);
// The texts of the visible labels under a control, in tree order.
void CollectControlTexts(zov::uikit::CControlUI* control, std::vector<std::string>& texts);
// Sentences longer than 2 bytes of the visible texts under the controls, in order.
std::vector<std::string> CollectSentencesUnder(const std::vector<zov::uikit::CControlUI*>& controls);

}  // namespace quorvel::market
