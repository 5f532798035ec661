/*
 * Works out which markets a symbol or a strategy's source code belongs to, as Chinese labels.
 * ScanCodeMarkets reads code line by line and collects quoted symbols and directly named markets;
 * CollectSymbolMarkets turns symbols into labels through the reference data, and JoinMarketLabels
 * writes the set as one string. The collecting functions add to the caller's containers without
 * clearing them, so results of several calls accumulate.
 */
#include "agent/core/market_labels.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>

#include "net/reference_data.h"
#include "strategy/trading_times.h"
#include "zov/ascii_text.h"

namespace quorvel::agent {

using quorvel::net::ReferenceData;

namespace {

// Gives the joined text a fixed order instead of the set's byte order. JoinMarketLabels walks this
// list, so a label missing here would not appear in its result.
const std::array<const char*, 9> kJoinOrder = {"A股",      "港股",     "美股", "越南股",  "国内期货",
                                               "香港期货", "外盘期货", "外汇", "数字货币"};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The quoted items between "[" and "]" after the first "all_stocks" of a line.
void ScanAllStocks(const std::string& line, std::vector<std::string>& symbols) {
  const std::size_t at = line.find("all_stocks");
  if (at == std::string::npos) return;
  const std::size_t open = line.find('[', at);
  if (open == std::string::npos) return;
  // The closing bracket has to be on the same line. The line all_stocks = ['sh600000', "sz000001"]
  // yields both symbols.
  const std::size_t close = line.find(']', open);
  if (close == std::string::npos) return;
  const std::string body = line.substr(open + 1, close - open - 1);
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char quote = body[i];
    if (quote != '\'' && quote != '"') continue;
    std::string item;
    std::size_t j = i + 1;
    for (; j < body.size() && body[j] != quote; ++j) {
      // The character after a backslash is taken as it is, so an escaped quote does not end the
      // item.
      if (body[j] == '\\' && j + 1 < body.size()) ++j;
      item.push_back(body[j]);
    }
    if (j >= body.size()) break;  // no closing quote
    if (!item.empty()) symbols.push_back(item);
    // Continues at the closing quote, which the loop's increment then steps over; otherwise it
    // would be read as the start of another item.
    i = j;
  }
}

void ScanMarketRequest(const std::string& line, std::set<std::string>& labels) {
  static const std::string kCall = "get_market_symbols_list(";
  const std::size_t at = line.find(kCall);
  if (at == std::string::npos) return;
  std::size_t pos = at + kCall.size();
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  std::size_t digits_end = pos;
  while (digits_end < line.size() && IsDigit(line[digits_end]) && digits_end - pos < 9) ++digits_end;
  // An argument that is not a literal number, such as a variable, gives no label.
  if (digits_end == pos) return;
  const std::string label = MarketTypeLabel(std::stoi(line.substr(pos, digits_end - pos)));
  if (!label.empty()) labels.insert(label);
}

}  // namespace

std::string MarketTypeLabel(int code) {
  switch (code) {
    case 1:
    case 4:
    case 7:
    case 1001:
    case 1004:
    case 1008:
    case 8100:
      return "A股";
    case 2002:
    case 2032:
    case 2034:
      return "港股";
    case 2000:
    case 2006:
    case 2010:
    case 2015:
      return "香港期货";
    case 16003:
      return "外盘期货";
    case 30001:
      return "外汇";
    case 40000:
      return "美股";
    default:
      return {};
  }
}

std::string LeadingLetters(const std::string& symbol) {
  return quorvel::strategy::ContractProductPrefix(symbol);
}

// Tries the exact contract first, then its product prefix as written, then the prefix in upper
// case, because the product map is keyed by exact spelling.
bool IsFuturesSymbol(const std::string& symbol, const ReferenceData& data) {
  if (data.FindInstrument(symbol)) return true;
  const std::string prefix = LeadingLetters(symbol);
  if (prefix.empty()) return false;
  if (data.productMap.count(prefix)) return true;
  const std::string upper = zov::AsciiUpper(prefix);
  return data.productMap.count(upper) > 0;
}

std::string SymbolMarketLabel(const std::string& symbol, const ReferenceData& data) {
  if (symbol.empty()) return {};
  if (const stMarketSymbolData* m = data.FindMarketSymbol(symbol)) {
    // A market code without a label does not end the search; the instrument and stock tables are
    // still tried.
    std::string label = MarketTypeLabel(m->market);
    if (!label.empty()) return label;
  }
  if (data.FindInstrument(symbol)) return "国内期货";
  if (data.FindStock(symbol)) return "A股";
  // The shape alone is enough for a symbol the tables do not know: sh600000 is s, h and then
  // digits, hence A股. The length test also makes reading symbol[1] valid.
  if (symbol.size() >= 8 && (symbol[0] == 's' || symbol[0] == 'S')) {
    const char second = symbol[1];
    bool shaped = second == 'h' || second == 'H' || second == 'z' || second == 'Z';
    for (std::size_t i = 2; shaped && i < symbol.size(); ++i) shaped = IsDigit(symbol[i]);
    if (shaped) return "A股";
  }
  return IsFuturesSymbol(symbol, data) ? "国内期货" : "";
}

void ScanCodeMarkets(const std::string& code, std::vector<std::string>& symbols,
                     std::set<std::string>& labels) {
  std::size_t start = 0;
  while (start <= code.size()) {
    std::size_t end = code.find('\n', start);
    if (end == std::string::npos) end = code.size();
    const std::string line = code.substr(start, end - start);
    const std::size_t first = line.find_first_not_of(" \t\r");
    // Just lines that begin with "#" are skipped; a comment after code on the same line is still
    // scanned. The length tests below skip lines too short to hold the searched words.
    const bool comment = first != std::string::npos && line[first] == '#';
    if (!comment) {
      if (line.size() > 9) ScanAllStocks(line, symbols);
      if (line.size() > 23) ScanMarketRequest(line, labels);
    }
    if (end == code.size()) break;
    start = end + 1;
  }
}

std::string JoinMarketLabels(const std::set<std::string>& labels) {
  std::string out;
  for (const char* label : kJoinOrder) {
    if (!labels.count(label)) continue;
    if (!out.empty()) out += "/";
    out += label;
  }
  return out;
}

void CollectSymbolMarkets(const std::vector<std::string>& symbols, std::set<std::string>& labels,
                          const ReferenceData& data) {
  // Symbols after the fortieth add no label, which bounds the number of lookups.
  const std::size_t n = std::min<std::size_t>(symbols.size(), 40);
  for (std::size_t i = 0; i < n; ++i) {
    std::string label = SymbolMarketLabel(symbols[i], data);
    if (!label.empty()) labels.insert(std::move(label));
  }
}

}  // namespace quorvel::agent
