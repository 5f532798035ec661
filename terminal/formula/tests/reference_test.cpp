// Window functions against values computed independently by pandas
// (fixtures/make_reference.py wrote fixtures/window_reference.csv).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formula_test_util.h"

namespace formula_engine {
namespace {

// columns[i] holds the values under names[i], one entry per row.
struct Table {
  std::vector<std::string> names;
  std::vector<Series> columns;
};

Table ReadCsv(const std::string& path) {
  Table table;
  std::ifstream file(path);
  std::string line;
  // A missing or empty file yields an empty table, which the caller's first assertion turns into a
  // failure.
  if (!std::getline(file, line)) return table;
  std::stringstream header(line);
  for (std::string name; std::getline(header, name, ',');) table.names.push_back(name);
  table.columns.resize(table.names.size());
  while (std::getline(file, line)) {
    std::stringstream row(line);
    std::size_t column = 0;
    // Cells beyond the header are dropped. A short row leaves its last columns shorter, which
    // shows later as a size mismatch.
    for (std::string cell; std::getline(row, cell, ',') && column < table.columns.size(); ++column) {
      table.columns[column].push_back(std::strtod(cell.c_str(), nullptr));  // "nan" reads as NaN
    }
  }
  return table;
}

TEST(ReferenceTest, WindowFunctionsMatchPandas) {
  Table table = ReadCsv(std::string(FORMULA_FIXTURE_DIR) + "/window_reference.csv");
  ASSERT_GT(table.names.size(), 1u) << "fixture missing";
  ASSERT_EQ(table.names[0], "close");
  const Series& closes = table.columns[0];
  ASSERT_EQ(closes.size(), 400u);
  for (std::size_t column = 1; column < table.names.size(); ++column) {
    const std::string& name = table.names[column];  // e.g. STD_20
    std::size_t split = name.find('_');
    ASSERT_NE(split, std::string::npos) << name;
    // STD_20 becomes A : STD(C, 20); so a new fixture column is tested without new code, as long
    // as its name is a function, an underscore and the argument.
    std::string formula = "A : " + name.substr(0, split) + "(C, " + name.substr(split + 1) + ");";
    SCOPED_TRACE(formula);
    // Looser than the helper's default of 1e-12, because two independent implementations round
    // differently.
    testing::ExpectSeriesNear(testing::LineA(formula, closes), table.columns[column], 1e-9);
  }
}

}  // namespace
}  // namespace formula_engine
