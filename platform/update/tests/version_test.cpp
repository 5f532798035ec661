#include <gtest/gtest.h>
#include <zov/update/version.h>

namespace zov::update {
namespace {

TEST(Version, Compare) {
  struct Row {
    const char* a;
    const char* b;
    bool newer;
  };
  const Row rows[] = {
      {"0.60.0", "0.59.0", true},   {"0.59", "0.59.0", false},   {"0.59.0", "0.59", false},
      {"0.59.1rc", "0.59.0", true}, {"0.59.0", "0.59.0", false}, {"abc", "0.59.0", false},
      {"1.0", "0.99.99", true},     {"0.10", "0.9", true},       {"", "0", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
    EXPECT_EQ(CompareVersionStrings(row.a, row.b), row.newer);
  }
}

TEST(Version, Split) {
  EXPECT_EQ(SplitVersionNumbers("0.59.1rc"), (std::vector<long long>{0, 59, 1}));
  EXPECT_EQ(SplitVersionNumbers("1."), (std::vector<long long>{1}));
  EXPECT_EQ(SplitVersionNumbers(".5"), (std::vector<long long>{0, 5}));
  EXPECT_TRUE(SplitVersionNumbers("").empty());
  EXPECT_EQ(SplitVersionNumbers("99999999999999999999999").size(), 1u);  // no overflow
}

TEST(Version, FindAttribute) {
  struct Row {
    const char* name;
    const char* text;
    std::optional<std::string> value;
  };
  const Row rows[] = {
      {"double quotes", R"(<enclosure sparkle:version="0.60.0" url="x"/>)", "0.60.0"},
      {"upper case, spaces, single quotes", "<item SPARKLE:VERSION = '1.2.3'>", "1.2.3"},
      {"first occurrence wins", R"(sparkle:version="1" sparkle:version="2")", "1"},
      {"empty value is skipped", R"(sparkle:version="" sparkle:version="3")", "3"},
      {"no quote", "sparkle:version=1.0", std::nullopt},
      {"missing", "<rss></rss>", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FindXmlAttribute(row.text, "sparkle:version"), row.value);
  }
}

}  // namespace
}  // namespace zov::update
