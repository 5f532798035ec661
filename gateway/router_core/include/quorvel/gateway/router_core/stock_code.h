#pragma once
// Text forms of China A-share codes: bare (600000), prefixed (sh600000, how
// the order core stores a symbol) and suffixed (600000.SH, how a trade signal
// names it). Symbols without a six-digit code (EURUSD) pass through trimmed.

#include <string>

namespace quorvel::gateway::router_core {

// A six-digit stock code found in the symbol, or "".
std::string ExtractSixDigitCode(const std::string& symbol);
std::string ToPrefixedStockCode(const std::string& symbol);
std::string ToSuffixedStockCode(const std::string& symbol);
// 600000, sh600000 or 600000.SH (SH, SZ or BJ, any case, blanks around): an A-share code.
bool IsStockCode(const std::string& symbol);
// The "symbol" member of a trade signal.
std::string NormalizeSignalSymbol(const std::string& symbol);

}  // namespace quorvel::gateway::router_core
