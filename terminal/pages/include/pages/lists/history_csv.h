#pragma once
// The history tabs' CSV export: field escaping, rows, file names and the
// two files' texts.

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/order_records.h"
#include "net/service_records.h"
#include "pages/lists/trade_rows.h"

namespace quorvel::pages {

// Quotes doubled; enclosed when the field holds a comma, quote, CR or LF.
std::string CsvEscapeField(std::string_view field);
// A text field a spreadsheet would read as a formula ("=", "+", "-", "@",
// tab, CR first) gets a leading "'"; numbers are written as they are.
std::string CsvTextField(std::string_view field);
// The escaped fields joined by ",", without a line end.
std::string CsvJoinRow(const std::vector<std::string>& fields);
// "{prefix}_YYYYMMDD_HHMMSS.csv" of the local time.
std::string MakeExportFileName(std::string_view prefix, std::time_t now);

// The files' texts (UTF-8, no byte-order mark; rows end CR LF). `count_text`
// is the summary row's record count with its unit.
std::string BuildHistoryClosesCsv(const std::map<int32_t, std::shared_ptr<T_Hold>>& closes,
                                  const SymbolLookups& lookups, const std::string& count_text);
std::string BuildHistoryOrdersCsv(const std::map<int32_t, Py_StrategyOrderPtr>& orders,
                                  const SymbolLookups& lookups);
// The byte-order mark, then the text; false when the file cannot be written.
bool WriteCsvFile(const std::string& path, const std::string& text);

}  // namespace quorvel::pages
