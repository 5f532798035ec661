// Ordered universe edits and their texts.

#include "pages/lists/universe_edits.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace quorvel::pages {

// Appends in the order given and skips codes already stored or repeated within the batch. With
// stored {A, B} and codes {C, A, C}, stored becomes {A, B, C} and the result is 1. Callers read 0
// as nothing to write.
int AppendUniverseCodes(std::vector<std::string>& stored, const std::vector<std::string>& codes) {
  std::set<std::string> seen(stored.begin(), stored.end());
  int added = 0;
  for (const std::string& code : codes) {
    if (seen.insert(code).second) {
      stored.push_back(code);
      ++added;
    }
  }
  return added;
}

// Compares the text exactly and erases each copy of the code; false means nothing matched and the
// list is unchanged.
bool RemoveUniverseCode(std::vector<std::string>& stored, const std::string& code) {
  return std::erase(stored, code) > 0;
}

// Keeps the first occurrence of each code, in order, by appending to an empty list.
std::vector<std::string> DistinctCodes(const std::vector<std::string>& codes) {
  std::vector<std::string> distinct;
  AppendUniverseCodes(distinct, codes);
  return distinct;
}

std::string CsvImportQuestion(int added, int unrecognized) {
  std::string text = fmt::format("将把 CSV 中的 {} 个新标的加入当前策略股票池，已有标的会保留。", added);
  if (unrecognized > 0) text += fmt::format("另有 {} 行未识别，将跳过。", unrecognized);
  return text + "是否继续？";
}

std::string CsvImportReport(int added, int unrecognized) {
  std::string text = fmt::format("已加入 {} 个标的。", added);
  if (unrecognized > 0) text += fmt::format(" {} 行未识别已跳过。", unrecognized);
  return text;
}

}  // namespace quorvel::pages
