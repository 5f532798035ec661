#pragma once
// Reading a universe file made by other tools: comma, semicolon or tab
// separated; UTF-8, GBK or UTF-16; with or without a header; codes written
// as 600519, sh600519 or 600519.SH among other columns. The result is a list
// of canonical codes and a count of rows that could not be used.

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::app {

class ISymbolTables;

// Kinds of ParseStockCodeToken.
inline constexpr int kCodeKindNone = 0;
inline constexpr int kCodeKindBare = 2;      // 600519, or letters and digits (rb2410)
inline constexpr int kCodeKindExchange = 3;  // names its exchange: sh600519, 600519.SH

// The whole file as UTF-8 text. False with the user's message on failure.
bool ReadCsvFileText(const std::string& path, std::string& text, std::string& message);
// Decodes file bytes (BOM-marked UTF-16, UTF-8, else GBK) to UTF-8.
bool DecodeCsvBytes(std::string_view bytes, std::string& text, std::string& message);

char DetectCsvDelimiter(std::string_view text);
std::vector<std::string> SplitCsvFields(std::string_view line, char delimiter);
std::string CleanCsvField(std::string_view field);
bool IsCsvHeaderWord(std::string_view field);

// One candidate field per data line that holds a code-like field, in line
// order, and the number of data lines without one.
bool ParseCsvStockCodes(std::string_view text, std::vector<std::string>& candidates, int& unrecognized,
                        std::string& message);

// The canonical code of one field, the trimmed field when nothing better is
// known, or "" for an empty field. `tables` may be null (no reference data).
std::string NormalizeStockSymbol(std::string_view field, const ISymbolTables* tables);
int ParseStockCodeToken(std::string_view text);

// The whole import: distinct canonical codes in file order, and the number
// of unusable rows (duplicates are dropped silently).
bool ImportUniverseCsv(const std::string& path, const ISymbolTables* tables,
                       std::vector<std::string>& universe, int& unrecognized, std::string& message);

// The user's messages.
inline constexpr const char* kCsvOpenFailed = "CSV 文件打开失败，请确认文件存在且未被独占锁定";
inline constexpr const char* kCsvEmptyFile = "CSV 文件是空的";
inline constexpr const char* kCsvUnknownEncoding = "CSV 编码无法识别";
inline constexpr const char* kCsvNoCodes =
    "CSV 未解析到有效股票代码。请使用 600519、sh600519 或 600519.SH 这样的代码列";
inline constexpr const char* kCsvNoCodesShort = "CSV 未解析到有效股票代码";

}  // namespace quorvel::app
