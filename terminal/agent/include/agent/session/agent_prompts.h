#pragma once
// The system prompt of a backtest-page agent session and the six quick-action
// prompts.

#include <string>

namespace quorvel::agent {

// The template with its three "{}" (product name, strategy name, strategy id).
const std::string& SystemPromptTemplate();
// The template filled in, then the strategy API document
// ("<workspace root>/docs/strategy-python-api.md", cut to 30000 bytes on a
// character boundary) when there is one.
std::string BuildSystemPrompt(int strategy_id, const std::string& strategy_name);
// The prompt of a known action word; any other text is returned as it is.
std::string QuickActionPrompt(const std::string& action);
// The file's bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

inline constexpr std::size_t kApiDocumentLimit = 30000;

}  // namespace quorvel::agent
