/*
 * Checks the import of a stock list from a CSV file, stage by stage and as a whole. File bytes are
 * decoded to text, split into fields by a detected delimiter, searched for one code per row, and
 * the codes are then normalised against the symbol tables and stripped of duplicates. Tests that
 * need files use a fixture with a temporary folder, while the parsing tests work on strings in
 * memory.
 */
#include <app/symbol_tables.h>
#include <app/universe_csv.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zov/text_encoding.h>

#include <filesystem>
#include <fstream>

namespace quorvel::app {
namespace {

namespace fs = std::filesystem;
using Codes = std::vector<std::string>;

// Number 600519 is listed under both sh and sz so that the tests can see which market wins. The
// futures keys differ in case, rb2410 and IF2409, to show that a match returns the table's
// spelling and not the user's.
SymbolTables LoadedTables() {
  SymbolTables tables;
  tables.stocks = {"sh600519", "sh600000", "sz000001", "sz600519", "bj430047"};
  tables.instruments = {"rb2410", "IF2409"};
  tables.market_symbols = {"HSI"};
  return tables;
}

// Gives each test a folder of its own, named after the process and the test, so parallel runs do
// not overwrite each other's files.
class UniverseFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zov_csv_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id may have left, since TearDown would
    // not have run then.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& bytes) {
    fs::path path = dir_ / name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is returned for reading.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  fs::path dir_;
};

// Builds a file image with its byte order mark, then each unit's two bytes in the chosen order.
// U+4EE3 becomes E3 4E in little endian and 4E E3 in big endian.
std::string Utf16Bytes(const std::string& utf8, bool big_endian) {
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : zov::Utf8ToUtf16(utf8)) {
    char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += big_endian ? high : low;
    bytes += big_endian ? low : high;
  }
  return bytes;
}

TEST_F(UniverseFiles, SameCodesFromEveryEncoding) {
  const std::string text = "代码,名称\r\n600519,贵州茅台\r\nsh600000,浦发银行\r\n000001.SZ,平安银行\r\n";
  const SymbolTables tables = LoadedTables();
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The GBK row and the second UTF-8 row carry no mark, so those two have to be told apart by
  // their content alone.
  const Case cases[] = {
      {"utf-8 with BOM", "\xEF\xBB\xBF" + text},
      {"utf-8 without BOM", text},
      {"gbk", zov::Utf8ToGbk(text)},
      {"utf-16le", Utf16Bytes(text, false)},
      {"utf-16be", Utf16Bytes(text, true)},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Codes universe;
    // Starting from -1 proves that the import writes the count itself, even when it is 0.
    int unrecognized = -1;
    std::string message;
    ASSERT_TRUE(ImportUniverseCsv(Write("u.csv", row.bytes), &tables, universe, unrecognized, message))
        << message;
    EXPECT_EQ(universe, (Codes{"sh600519", "sh600000", "sz000001"}));
    EXPECT_EQ(unrecognized, 0);
  }
}

TEST_F(UniverseFiles, FailureMessages) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // nullopt: no file
    std::string message;
  };
  // The short message is for files in which nothing but headers and blank rows was found; the
  // other one means that rows were there but held no code. A header counts as one only if its
  // words are known: "价格" is not, so the last case is taken for a data row and gets the longer
  // message.
  const Case cases[] = {
      {"missing file", std::nullopt, kCsvOpenFailed},
      {"empty file", "", kCsvEmptyFile},
      {"odd utf-16",
       "\xFF\xFE"
       "a",
       kCsvUnknownEncoding},
      {"header only", "代码,名称\n", kCsvNoCodesShort},
      {"blank lines only", "\r\n\r\n , \n", kCsvNoCodesShort},
      {"names only", "名称\n贵州茅台\n浦发银行\n", kCsvNoCodes},
      {"unknown column in the header", "代码,名称,价格\n", kCsvNoCodes},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    std::string path = row.bytes ? Write("f.csv", *row.bytes) : (dir_ / "none.csv").string();
    // The old entry must be gone after a failure, so a caller never goes on with a list from an
    // earlier import.
    Codes universe{"stale"};
    int unrecognized = -1;
    std::string message;
    EXPECT_FALSE(ImportUniverseCsv(path, nullptr, universe, unrecognized, message));
    EXPECT_EQ(message, row.message);
    EXPECT_TRUE(universe.empty());
  }
  std::string message;
  std::string text;
  // On Linux a directory can be opened for reading and fails only at the first read, so opening
  // alone would not tell it from a file.
  EXPECT_FALSE(ReadCsvFileText(dir_.string(), text, message)) << "a folder is not a file";
  EXPECT_EQ(message, kCsvOpenFailed);
}

TEST_F(UniverseFiles, NormalisingWithAndWithoutReferenceData) {
  const std::string path = Write("codes.csv", "600519\nSH600519\nsh600519\n600519.SH\n");
  const SymbolTables tables = LoadedTables();
  Codes universe;
  int unrecognized = -1;
  std::string message;
  // Duplicates are dropped after normalising, so four spellings of one stock end as a single
  // sh600519.
  ASSERT_TRUE(ImportUniverseCsv(path, &tables, universe, unrecognized, message));
  EXPECT_EQ(universe, (Codes{"sh600519"}));
  EXPECT_EQ(unrecognized, 0) << "duplicates are not counted";

  const SymbolTables empty;
  // Empty tables leave each code as written, and the comparison for duplicates is exact, so
  // SH600519 and sh600519 both stay. The earlier result in universe is replaced, not extended.
  ASSERT_TRUE(ImportUniverseCsv(path, &empty, universe, unrecognized, message));
  EXPECT_EQ(universe, (Codes{"600519", "SH600519", "sh600519", "600519.SH"}));
}

TEST(UniverseCsv, ParsingRows) {
  struct Case {
    const char* name;
    std::string text;
    Codes candidates;
    // Counts rows, not fields, and leaves header rows out: "abc,def,ghi" adds 1, while "代码,名称"
    // adds 0.
    int unrecognized;
  };
  // In the spreadsheet case the CSV quoting comes off first, leaving ="000001", and the cell's own
  // wrapping second, leaving 000001. The semicolon case shows why the delimiter is settled before
  // splitting: cutting at commas would tear 1,5 apart.
  const Case cases[] = {
      {"code column beats name column", "代码,名称\n600519,贵州茅台\n", {"600519"}, 0},
      {"exchange code beats bare code", "sh600519,600519\n", {"sh600519"}, 0},
      {"semicolons with decimal commas", "600519;1,5;2\n000001;3,1;0\n", {"600519", "000001"}, 0},
      {"quoted delimiter stays in one field", "\"600519,x\",000001\n", {"000001"}, 0},
      {"spreadsheet text cell", "\"=\"\"000001\"\"\",name\n", {"000001"}, 0},
      {"bare equals sign is not a code", "=\"000001\",name\n", {}, 1},
      {"white-space field is empty", "  ,600519\n", {"600519"}, 0},
      {"one unrecognised row counted once", "abc,def,ghi\n600519\n", {"600519"}, 1},
      {"tab separated", "symbol\tname\nrb2410\t螺纹\n", {"rb2410"}, 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Codes candidates;
    int unrecognized = -1;
    std::string message;
    // The return value says only whether a code was found; unrecognised rows beside it do not make
    // the parse fail.
    EXPECT_EQ(ParseCsvStockCodes(row.text, candidates, unrecognized, message), !row.candidates.empty())
        << message;
    EXPECT_EQ(candidates, row.candidates);
    EXPECT_EQ(unrecognized, row.unrecognized);
  }
}

TEST(UniverseCsv, DelimiterAndFields) {
  EXPECT_EQ(DetectCsvDelimiter(""), ',');
  // Separators are counted over the whole text: two semicolons beat one comma. On a tie the comma
  // wins over the semicolon (one each), but the tab wins over the comma (two each).
  EXPECT_EQ(DetectCsvDelimiter("a;b;c\nd,e\n"), ';');
  EXPECT_EQ(DetectCsvDelimiter("a;b\nc,d\n"), ',');
  EXPECT_EQ(DetectCsvDelimiter("a\tb\tc\nd,e,f\n"), '\t');
  EXPECT_EQ(DetectCsvDelimiter("a\nb\n"), ',');
  EXPECT_EQ(SplitCsvFields("a,\"b,\"\"c\"\"\",d\r", ','), (Codes{"a", "b,\"c\"", "d"}));
  EXPECT_EQ(CleanCsvField("  \"a \"\"q\"\" \"  "), "a \"q\"");
  EXPECT_EQ(CleanCsvField("=\" 000001 \""), "000001");
  // With nothing between the quotes the wrapping is left in place instead of giving an empty
  // field.
  EXPECT_EQ(CleanCsvField("=\"\""), "=\"\"");
  EXPECT_TRUE(IsCsvHeaderWord("Symbol"));
  EXPECT_TRUE(IsCsvHeaderWord("证券代码"));
  EXPECT_FALSE(IsCsvHeaderWord("价格"));
}

TEST(UniverseCsv, CodeKinds) {
  struct Case {
    const char* text;
    int kind;
  };
  // Kind 3 names its exchange by prefix or suffix in either case, kind 2 is a bare code and 0 is
  // no code. Five or six digits pass but "1234" does not, letters need a digit after them, and the
  // last two rows mark the length limit: 32 characters pass, 33 fail.
  const Case cases[] = {
      {"", 0},
      {"600519", 2},
      {"00700", 2},
      {"1234", 0},
      {"sh600519", 3},
      {"SZ000001", 3},
      {"sh", 0},
      {"600519.SH", 3},
      {"00700.hk", 3},
      {".SH", 0},
      {"600519.SS", 0},
      {"rb2410", 2},
      {"RB", 0},
      {"贵州茅台", 0},
      {"60 0519", 0},
      {"a1234567890123456789012345678901", 2},
      {"a12345678901234567890123456789012", 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ParseStockCodeToken(row.text), row.kind);
  }
}

TEST(UniverseCsv, Normalising) {
  const SymbolTables tables = LoadedTables();
  struct Case {
    const char* field;
    std::string expected;
  };
  const Case cases[] = {
      {" 600519\t", "sh600519"},  // sh wins over sz when both exist
      {"SH600519", "sh600519"},
      {"600519.SH", "sh600519"},
      {"000001.sz", "sz000001"},
      {"430047", "bj430047"},
      {"RB2410", "rb2410"},  // futures key keeps the table's case
      {"if2409", "IF2409"},
      {"hsi", "HSI"},
      {"999999", "999999"},  // unknown stays as trimmed
      {"  ", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.field);
    EXPECT_EQ(NormalizeStockSymbol(row.field, &tables), row.expected);
  }
  // Without tables even a clear suffix is not rewritten, so the code keeps the form it was typed
  // in.
  EXPECT_EQ(NormalizeStockSymbol("600519.SH", nullptr), "600519.SH");
}

}  // namespace
}  // namespace quorvel::app
