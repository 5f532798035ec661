/*
 * Gathers the visible label text under a set of controls and cuts it into cleaned sentences. The
 * control tree is walked depth first, each text found is split at line breaks and ASCII
 * punctuation, and each piece is cleaned before the length filter sees it.
 */
#include "market/announcement_text.h"

#include <regex>

#include "zov/uikit/container_ui.h"
#include "zov/uikit/label_ui.h"

namespace quorvel::market {

using namespace zov::uikit;

std::string CleanSentence(std::string_view text) {
  static const std::regex kAddress(R"((https?://[^\s]+))", std::regex::ECMAScript);
  static const std::regex kSpaces(R"(\s+)", std::regex::ECMAScript);
  // Addresses go first, so the blanks on both sides of a removed one merge into a single space in
  // the next step.
  std::string out = std::regex_replace(std::string(text), kAddress, "");
  out = std::regex_replace(out, kSpaces, " ");
  if (!out.empty() && out.front() == ' ') out.erase(0, 1);
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::vector<std::string> SplitSentences(std::string_view text) {
  std::vector<std::string> sentences;
  std::string piece;
  auto flush = [&] {
    std::string cleaned = CleanSentence(piece);
    if (!cleaned.empty()) sentences.push_back(std::move(cleaned));
    piece.clear();
  };
  for (const char c : text) {
    piece += c;
    // The mark stays on its piece; being ASCII, it cannot match a byte inside a multi-byte UTF-8
    // character.
    if (c == '\n' || c == '\r' || c == '!' || c == ',' || c == '.' || c == ';' || c == '?') flush();
  }
  flush();
  return sentences;
}

void CollectControlTexts(CControlUI* control, std::vector<std::string>& texts) {
  // A hidden container ends the walk here, so its children are not visited.
  if (control == nullptr || !control->IsVisible()) return;
  if (control->GetInterface("Label") != nullptr && !control->GetText().empty())
    texts.push_back(control->GetText());
  if (auto* container = static_cast<CContainerUI*>(control->GetInterface("Container"))) {
    for (int i = 0; i < container->GetCount(); ++i) CollectControlTexts(container->GetItemAt(i), texts);
  }
}

std::vector<std::string> CollectSentencesUnder(const std::vector<CControlUI*>& controls) {
  std::vector<std::string> sentences;
  for (CControlUI* control : controls) {
    std::vector<std::string> texts;
    CollectControlTexts(control, texts);
    for (const std::string& text : texts) {
      for (std::string& sentence : SplitSentences(text)) {
        // Counts bytes: "A." is dropped, while a single three-byte UTF-8 character passes.
        if (sentence.size() > 2) sentences.push_back(std::move(sentence));
      }
    }
  }
  return sentences;
}

}  // namespace quorvel::market
