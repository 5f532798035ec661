// The texts the host writes into the agent page (notices, errors, grant
// texts, tool lines), shown in the user's language. The page translates its
// own words; these come composed, so each is matched against the fixed texts
// and the composed forms ("{}" for a run of data) the host writes.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::agent {

using TextTranslator = std::function<std::string(std::string_view)>;

// The fixed texts the host writes.
const std::vector<std::string>& HostTexts();
// The composed forms, each "{}" a run of data or another host text.
const std::vector<std::string>& HostTextPatterns();

// `text` as `translate` shows it: its own entry, else the entry of the form
// it was composed by with each run shown in turn; data stays as it is.
std::string ShowHostText(std::string_view text, const TextTranslator& translate);

// The event with the host's texts in it shown; what the user or the model
// wrote is left as written.
nlohmann::json ShowHostTexts(nlohmann::json event, const TextTranslator& translate);

}  // namespace quorvel::agent
