// Universe CSV bytes as another tool wrote them, read as UTF-8 and, through
// the GBK codec, as GBK: decoding, delimiter, code columns, normalising.

#include <string>
#include <vector>

#include "app/symbol_tables.h"
#include "app/universe_csv.h"
#include "fuzz_support.h"
#include "zov/text_encoding.h"

namespace {

const quorvel::app::SymbolTables& Tables() {
  static const quorvel::app::SymbolTables tables = [] {
    quorvel::app::SymbolTables t;
    t.stocks = {"sh600519", "sh600000", "sz000001", "sz600519", "bj430047"};
    t.instruments = {"rb2410", "IF2409"};
    t.market_symbols = {"HSI"};
    return t;
  }();
  return tables;
}

void ImportFile(const std::string& bytes) {
  const auto path = quorvel::fuzz::WriteScratchFile("universe.csv", bytes);
  std::vector<std::string> universe;
  int unrecognized = 0;
  std::string message;
  quorvel::app::ImportUniverseCsv(path.string(), &Tables(), universe, unrecognized, message);
  quorvel::app::ImportUniverseCsv(path.string(), nullptr, universe, unrecognized, message);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quorvel::fuzz::QuietProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvel::app;
  if (size > 65536) return -1;
  const std::string_view bytes = quorvel::fuzz::AsText(data, size);

  std::string text;
  std::string message;
  if (DecodeCsvBytes(bytes, text, message)) {
    std::vector<std::string> candidates;
    int unrecognized = 0;
    if (ParseCsvStockCodes(text, candidates, unrecognized, message)) {
      for (const std::string& field : candidates) {
        NormalizeStockSymbol(field, &Tables());
        ParseStockCodeToken(field);
      }
    }
    const char delimiter = DetectCsvDelimiter(text);
    for (const std::string& field : SplitCsvFields(text.substr(0, text.find('\n')), delimiter)) {
      IsCsvHeaderWord(CleanCsvField(field));
    }
  }
  // The whole import from a file, as the bytes came and as their GBK form.
  ImportFile(std::string(bytes));
  ImportFile(zov::Utf8ToGbk(bytes));
  return 0;
}
