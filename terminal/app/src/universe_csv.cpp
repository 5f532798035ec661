/*
 * Turns a CSV file of unknown encoding and delimiter into a list of distinct stock codes.
 * ImportUniverseCsv runs the stages in order: read the bytes, decode them to UTF-8, pick at most
 * one code-like field per line, then match each against the symbol tables. A stage that fails
 * returns false with a message, which ends the import. Lines and codes that yield nothing usable
 * are only counted, so a partly readable file still imports. The functions share no state between
 * calls.
 */
#include <app/symbol_tables.h>
#include <app/universe_csv.h>
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>
#include <zov/ascii_text.h>
#include <zov/text_encoding.h>

#include <algorithm>
#include <cctype>

namespace quorvel::app {
namespace {

constexpr int kDelimiterSampleLines = 30;

// Empty text is not a number here, which is what stops a bare "SH" or ".SH" from passing as a
// code.
bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Strict GBK: false on any byte sequence GBK does not define.
bool DecodeGbkStrict(std::string_view bytes, std::string& out) {
  iconv_t cd = ::iconv_open("UTF-8", "CP936");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // A two-byte GBK character usually becomes three UTF-8 bytes, so twice the input is normally
  // enough; the loop grows the buffer if not.
  out.assign(bytes.size() * 2 + 8, '\0');
  char* src = const_cast<char*>(bytes.data());
  size_t src_left = bytes.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  bool ok = true;
  while (src_left > 0) {
    // Any result but -1 means the whole input was converted. E2BIG only means the output is full:
    // iconv has already advanced the pointers, so the next call continues where this one stopped.
    // Other errors, including a character cut off at the end, reject the text.
    if (::iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1)) break;
    if (errno != E2BIG) {
      ok = false;
      break;
    }
    // Resizing can move the buffer, so the write position is saved as an offset and rebuilt
    // afterwards.
    size_t used = static_cast<size_t>(dst - out.data());
    out.resize(out.size() * 2);
    dst = out.data() + used;
    dst_left = out.size() - used;
  }
  ::iconv_close(cd);
  out.resize(ok ? static_cast<size_t>(dst - out.data()) : 0);
  return ok;
}

// Takes the bytes after the byte order mark. An odd count cannot be whole 16-bit units and is
// refused.
bool DecodeUtf16(std::string_view bytes, bool big_endian, std::string& text, std::string& message) {
  if (bytes.size() % 2 != 0) {
    message = kCsvUnknownEncoding;
    return false;
  }
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t idx = 0; idx < units.size(); ++idx) {
    auto first = static_cast<uint8_t>(bytes[idx * 2]);
    auto second = static_cast<uint8_t>(bytes[idx * 2 + 1]);
    // The bytes 2C 00 are a comma (0x002C) in little-endian order; big-endian text stores the same
    // comma as 00 2C.
    units[idx] = static_cast<char16_t>(big_endian ? (first << 8) | second : (second << 8) | first);
  }
  text = zov::Utf16ToUtf8(units);
  return true;
}

}  // namespace

// The order of attempts matters. A UTF-16 mark settles the question at once. UTF-8 is tried before
// GBK because its rules are stricter: UTF-8 Chinese text can often be read as GBK too, but as the
// wrong characters.
bool DecodeCsvBytes(std::string_view bytes, std::string& text, std::string& message) {
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE) {
    return DecodeUtf16(bytes.substr(2), /*big_endian=*/false, text, message);
  }
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFE && static_cast<uint8_t>(bytes[1]) == 0xFF) {
    return DecodeUtf16(bytes.substr(2), /*big_endian=*/true, text, message);
  }
  std::string_view rest = bytes;
  if (rest.size() >= 3 && rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  if (zov::IsValidUtf8(rest)) {
    text.assign(rest);
    return true;
  }
  if (DecodeGbkStrict(rest, text)) return true;
  // The last resort reads the system code page, which for these files is GBK
  // again: undefined bytes are dropped rather than refusing the file.
  text = zov::GbkToUtf8(bytes);
  // Input that decodes to nothing at all counts as an unknown encoding, not as an empty file.
  if (text.empty() && !bytes.empty()) {
    message = kCsvUnknownEncoding;
    return false;
  }
  return true;
}

bool ReadCsvFileText(const std::string& path, std::string& text, std::string& message) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    message = kCsvOpenFailed;
    return false;
  }
  std::string bytes;
  char block[4096];
  for (;;) {
    ssize_t n = ::read(fd, block, sizeof block);
    // A signal interrupted the read before any data came; trying again loses nothing.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {  // a folder, or an I/O error
      ::close(fd);
      message = kCsvOpenFailed;
      return false;
    }
    if (n == 0) break;
    bytes.append(block, static_cast<size_t>(n));
  }
  ::close(fd);
  if (bytes.empty()) {
    message = kCsvEmptyFile;
    return false;
  }
  return DecodeCsvBytes(bytes, text, message);
}

// Counts the three delimiters over the first 30 non-blank lines. Tabs win ties, semicolons must
// outnumber commas, and comma is the default: one semicolon and one comma give a comma.
char DetectCsvDelimiter(std::string_view text) {
  size_t commas = 0, semicolons = 0, tabs = 0;
  int counted = 0;
  size_t pos = 0;
  while (pos < text.size() && counted < kDelimiterSampleLines) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // On a last line without a line break this goes one past the end, which ends the loop.
    pos = end + 1;
    if (line.empty() || line == "\r") continue;
    ++counted;
    for (char c : line) {
      commas += c == ',';
      semicolons += c == ';';
      tabs += c == '\t';
    }
  }
  if (tabs > 0 && tabs >= commas && tabs >= semicolons) return '\t';
  if (semicolons > commas) return ';';
  return ',';
}

// Inside quotes a delimiter is plain text and a doubled quote stands for one: "a,b",c gives a,b
// and c. An empty line gives one empty field.
std::vector<std::string> SplitCsvFields(std::string_view line, char delimiter) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (size_t idx = 0; idx < line.size(); ++idx) {
    char c = line[idx];
    if (quoted) {
      if (c == '"') {
        if (idx + 1 < line.size() && line[idx + 1] == '"') {
          field += '"';
          ++idx;
        } else {
          quoted = false;
        }
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == delimiter) {
      fields.push_back(std::move(field));
      // A moved-from string has no promised content, so it is cleared before the next field.
      field.clear();
    } else if (c != '\r') {
      field += c;
    }
  }
  fields.push_back(std::move(field));
  return fields;
}

// Removes what is left around a field after splitting. The cell "=""000001""" leaves
// SplitCsvFields as ="000001" and comes out of here as 000001.
std::string CleanCsvField(std::string_view field) {
  std::string out(zov::Trim(field));
  if (out.size() > 1 && out.front() == '"' && out.back() == '"') {
    std::string inner;
    std::string_view body(out.data() + 1, out.size() - 2);
    for (size_t idx = 0; idx < body.size(); ++idx) {
      inner += body[idx];
      // Skips the second quote of a doubled pair.
      if (body[idx] == '"' && idx + 1 < body.size() && body[idx + 1] == '"') ++idx;
    }
    out = std::string(zov::Trim(inner));
  }
  // Spreadsheet text cells: ="000001".
  if (out.size() > 3 && out[0] == '=' && out[1] == '"' && out.back() == '"') {
    out = std::string(zov::Trim(std::string_view(out).substr(2, out.size() - 3)));
  }
  return out;
}

bool IsCsvHeaderWord(std::string_view field) {
  static const char* const kEnglish[] = {"symbol", "code",     "ticker",    "stock",
                                         "name",   "secucode", "instrument"};
  static const char* const kChinese[] = {"代码",     "股票代码", "证券代码", "合约代码", "名称",
                                         "股票名称", "证券名称", "合约名称", "市场"};
  std::string lower = zov::AsciiLower(field);
  for (const char* word : kEnglish) {
    if (lower == word) return true;
  }
  for (const char* word : kChinese) {
    if (field == word) return true;
  }
  return false;
}

// Grades how much a field looks like a code. 600000.SH and sh600000 name their exchange; 600000,
// 00700 and IF2401 are bare codes; 1234, ABC and IF2401.X are none.
int ParseStockCodeToken(std::string_view text) {
  if (text.empty() || text.size() > 32) return kCodeKindNone;
  for (char c : text) {
    // The cast is needed because isalnum is undefined for negative values, which bytes of Chinese
    // text can be where char is signed.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') return kCodeKindNone;
  }
  std::string upper = zov::AsciiUpper(text);
  if (upper.size() > 3) {
    std::string_view suffix = std::string_view(upper).substr(upper.size() - 3);
    if ((suffix == ".SH" || suffix == ".SZ" || suffix == ".BJ" || suffix == ".HK") &&
        AllDigits(std::string_view(upper).substr(0, upper.size() - 3))) {
      return kCodeKindExchange;
    }
  }
  if (upper.size() >= 3) {
    std::string_view prefix = std::string_view(upper).substr(0, 2);
    if ((prefix == "SH" || prefix == "SZ" || prefix == "BJ") &&
        AllDigits(std::string_view(upper).substr(2))) {
      return kCodeKindExchange;
    }
  }
  if ((text.size() == 5 || text.size() == 6) && AllDigits(text)) return kCodeKindBare;
  bool letters = false, digits = false;
  for (char c : text) {
    if (c == '.') return kCodeKindNone;
    if (c >= '0' && c <= '9')
      digits = true;
    else
      letters = true;
  }
  return letters && digits ? kCodeKindBare : kCodeKindNone;
}

bool ParseCsvStockCodes(std::string_view text, std::vector<std::string>& candidates, int& unrecognized,
                        std::string& message) {
  candidates.clear();
  unrecognized = 0;
  const char delimiter = DetectCsvDelimiter(text);
  bool saw_data_line = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;

    std::vector<std::string> fields;
    for (auto& raw : SplitCsvFields(line, delimiter)) {
      std::string field = CleanCsvField(raw);
      if (!field.empty()) fields.push_back(std::move(field));
    }
    if (fields.empty()) continue;
    // One field that is no header word is enough to keep the line as data.
    if (std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return IsCsvHeaderWord(f); }))
      continue;

    saw_data_line = true;
    int best_kind = kCodeKindNone;
    const std::string* best = nullptr;
    for (const auto& field : fields) {
      int kind = ParseStockCodeToken(field);
      // The strict comparison keeps the leftmost field of the highest kind. It relies on
      // kCodeKindNone being the lowest value, or best would stay null.
      if (kind > best_kind) {
        best_kind = kind;
        best = &field;
      }
    }
    if (best)
      candidates.push_back(*best);
    else
      ++unrecognized;
  }
  if (!candidates.empty()) return true;
  message = saw_data_line ? kCsvNoCodes : kCsvNoCodesShort;
  return false;
}

// Finds the spelling the tables use, trying the closest forms first. Without tables, or without a
// match, the trimmed text comes back as it was, so a result does not prove the code is known.
std::string NormalizeStockSymbol(std::string_view field, const ISymbolTables* tables) {
  std::string_view trimmed = zov::Trim(field, zov::kBlanks);
  if (trimmed.empty()) return {};
  std::string original(trimmed);
  if (!tables) return original;
  auto known = [tables](const std::string& code) {
    return tables->IsStock(code) || tables->IsKnownSymbol(code);
  };

  if (known(original)) return original;
  std::string upper = zov::AsciiUpper(original);
  if (upper != original && known(upper)) return upper;
  std::string lower = zov::AsciiLower(original);
  if (lower != original && known(lower)) return lower;
  size_t dot = upper.find('.');
  if (dot != std::string::npos && dot >= 1 && upper.size() - dot - 1 >= 2) {
    // Turns 600000.SH into sh600000: the two letters after the dot, in lower case, then the part
    // before it.
    std::string swapped = zov::AsciiLower(upper.substr(dot + 1, 2)) + upper.substr(0, dot);
    if (known(swapped)) return swapped;
  }
  if (original.size() == 6 && AllDigits(original)) {
    // The first exchange that lists the digits wins. Only IsStock is asked, so another kind of
    // symbol with the same digits is not picked.
    for (const char* exchange : {"sh", "sz", "bj"}) {
      std::string code = exchange + original;
      if (tables->IsStock(code)) return code;
    }
  }
  if (std::string found = tables->FindInstrumentIgnoringCase(original); !found.empty()) return found;
  if (std::string found = tables->FindMarketSymbolIgnoringCase(original); !found.empty()) return found;
  return original;
}

bool ImportUniverseCsv(const std::string& path, const ISymbolTables* tables,
                       std::vector<std::string>& universe, int& unrecognized, std::string& message) {
  universe.clear();
  unrecognized = 0;
  std::string text;
  if (!ReadCsvFileText(path, text, message)) return false;
  std::vector<std::string> candidates;
  if (!ParseCsvStockCodes(text, candidates, unrecognized, message)) return false;
  for (const auto& candidate : candidates) {
    std::string code = NormalizeStockSymbol(candidate, tables);
    // Checked again because a table may return a spelling other than the candidate's.
    if (code.empty() || ParseStockCodeToken(code) == kCodeKindNone) {
      ++unrecognized;
      continue;
    }
    // Comparing after normalization lets 600000.SH and sh600000 count as one when the tables know
    // sh600000. Repeats are dropped without being counted as unrecognized, and the first-seen
    // order is kept.
    if (std::find(universe.begin(), universe.end(), code) == universe.end())
      universe.push_back(std::move(code));
  }
  if (universe.empty()) {
    message = kCsvNoCodes;
    return false;
  }
  return true;
}

}  // namespace quorvel::app
