/*
 * Finds the six-digit code in a symbol written in various ways and rewrites it with its market in
 * front (sh600000) or behind (600000.SH). ExtractSixDigitCode is the base of the conversions,
 * which return the trimmed input when it finds no code. IsStockCode stands apart and accepts only
 * exact spellings.
 */
#include "quorvel/gateway/router_core/stock_code.h"

#include <zov/ascii_text.h>

#include <cctype>

namespace quorvel::gateway::router_core {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string DigitsOf(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (IsDigit(c)) digits.push_back(c);
  }
  return digits;
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

// Tries the strictest reading first. "SH.600000" has no digits before its dot, so the prefix rule
// finds the code instead.
std::string ExtractSixDigitCode(const std::string& symbol) {
  const std::string upper = zov::AsciiUpper(zov::Trim(symbol));
  if (upper.empty()) return {};
  const size_t dot = upper.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    std::string digits = DigitsOf(upper.substr(0, dot));
    if (digits.size() == 6) return digits;
  }
  if (upper.size() >= 8 && (StartsWith(upper, "SH") || StartsWith(upper, "SZ") || StartsWith(upper, "BJ"))) {
    std::string digits = DigitsOf(upper.substr(2));
    if (digits.size() == 6) return digits;
  }
  if (upper.size() == 6 && DigitsOf(upper).size() == 6) return upper;
  std::string run;
  for (char c : upper) {
    if (!IsDigit(c)) {
      run.clear();
      continue;
    }
    run.push_back(c);
    // Stops at the first six digits in a row, even inside a longer number: "1234567" gives
    // "123456".
    if (run.size() == 6) return run;
  }
  return {};
}

std::string ToPrefixedStockCode(const std::string& symbol) {
  const std::string trimmed(zov::Trim(symbol));
  if (trimmed.empty()) return {};
  const std::string upper = zov::AsciiUpper(trimmed);
  const std::string code = ExtractSixDigitCode(trimmed);
  // Returned in its original case, not in capitals.
  if (code.empty()) return trimmed;
  auto has = [&](const char* mark) { return upper.find(mark) != std::string::npos; };
  const char* market = nullptr;
  if (has(".SH") || StartsWith(upper, "SH")) {
    market = "sh";
  } else if (has(".SZ") || StartsWith(upper, "SZ")) {
    market = "sz";
  } else if (has(".BJ") || StartsWith(upper, "BJ")) {
    market = "bj";
  } else {
    // With no market named, the first digit decides: 600000 becomes sh, 830000 bj and 000001 sz.
    const char first = code[0];
    market = (first == '5' || first == '6' || first == '9') ? "sh"
             : (first == '4' || first == '8')               ? "bj"
                                                            : "sz";
  }
  return market + code;
}

std::string ToSuffixedStockCode(const std::string& symbol) {
  const std::string code = ExtractSixDigitCode(symbol);
  if (code.empty()) return std::string(zov::Trim(symbol));
  const std::string prefixed = ToPrefixedStockCode(symbol);
  // A code was found, so prefixed starts with its two-letter market: "sh600000" yields
  // "600000.SH".
  return code + "." + zov::AsciiUpper(prefixed.substr(0, 2));
}

std::string NormalizeSignalSymbol(const std::string& symbol) {
  const std::string trimmed(zov::Trim(symbol));
  if (trimmed.empty()) return {};
  if (!ExtractSixDigitCode(trimmed).empty()) return ToSuffixedStockCode(trimmed);
  return trimmed;
}

// Unlike the extraction, this tolerates no surplus characters: after trimming, only 000001,
// SZ000001 and 000001.SZ forms pass, in either case.
bool IsStockCode(const std::string& symbol) {
  const std::string text = zov::AsciiUpper(zov::Trim(symbol));
  auto digits = [&](size_t from) {
    if (text.size() < from + 6) return false;
    for (size_t i = from; i < from + 6; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
  };
  auto market = [](const std::string& name) { return name == "SH" || name == "SZ" || name == "BJ"; };
  if (text.size() == 6) return digits(0);
  if (text.size() == 8) return market(text.substr(0, 2)) && digits(2);
  if (text.size() == 9) return digits(0) && text[6] == '.' && market(text.substr(7));
  return false;
}

}  // namespace quorvel::gateway::router_core
