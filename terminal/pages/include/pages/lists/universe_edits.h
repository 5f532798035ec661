#pragma once
// Edits of a strategy's stored universe that keep its order: new codes are
// appended in their order, a removed code leaves the others in place; and
// the texts the edits ask and report with.

#include <string>
#include <vector>

namespace quorvel::pages {

// Appends the codes not yet stored; the number appended.
int AppendUniverseCodes(std::vector<std::string>& stored, const std::vector<std::string>& codes);
// Removes every occurrence of the code; false when it was not stored.
bool RemoveUniverseCode(std::vector<std::string>& stored, const std::string& code);
// The distinct codes in first-seen order.
std::vector<std::string> DistinctCodes(const std::vector<std::string>& codes);

std::string CsvImportQuestion(int added, int unrecognized);
std::string CsvImportReport(int added, int unrecognized);

}  // namespace quorvel::pages
