// Watchlist groups as settings key 22 keeps them.
#include "market/watchlist_groups.h"

#include <gtest/gtest.h>

namespace quorvel::market {
namespace {

TEST(WatchlistGroupsTest, ParseAndFormat) {
  const WatchlistGroups defaults = ParseWatchlistGroups("");
  EXPECT_EQ(FormatWatchlistGroups(defaults),
            R"({"activeGroupIndex":0,"groups":[{"id":"g0","name":"Default","symbols":[]},)"
            R"({"id":"g1","name":"Group2","symbols":[]}]})");
  struct Row {
    const char* text;
    int active;
    std::vector<WatchlistGroup> groups;
  };
  const Row rows[] = {
      {R"({"activeGroupIndex":5,"groups":[{"id":"a","name":"A","symbols":[]},{"id":"b","name":"B"}]})",
       0,
       {{"a", "A", {}}, {"b", "B", {}}}},
      {R"({"activeGroupIndex":1,"groups":[{"id":"a","symbols":["x",3,"y"]},7,{"id":"c","name":"C"}]})",
       1,
       {{"a", "", {"x", "y"}}, {"c", "C", {}}}},
      {R"({"activeGroupIndex":1.0,"groups":[{"id":1,"name":"bad"},{"name":"自选"}]})", 0, {{"", "自选", {}}}},
      {"not json", 0, {{"g0", "Default", {}}, {"g1", "Group2", {}}}},
      {"[1,2]", 0, {{"g0", "Default", {}}, {"g1", "Group2", {}}}},
  };
  for (const Row& row : rows) {
    const WatchlistGroups parsed = ParseWatchlistGroups(row.text);
    EXPECT_EQ(parsed.active, row.active) << row.text;
    EXPECT_EQ(parsed.groups, row.groups) << row.text;
  }
  WatchlistGroups cjk{0, {{"g0", "自选", {"sh600519"}}}};
  EXPECT_EQ(FormatWatchlistGroups(cjk),
            R"({"activeGroupIndex":0,"groups":[{"id":"g0","name":"自选","symbols":["sh600519"]}]})");
}

TEST(WatchlistGroups, OpeningSymbolIsTheLastViewedElseTheWatchlistsFirst) {
  struct Row {
    const char* case_name;
    const char* last_viewed;
    WatchlistGroups groups;
    const char* expected;
  };
  const Row rows[] = {
      {"last viewed wins", "sz000001", {0, {{"g0", "自选", {"sh600519"}}}}, "sz000001"},
      {"first of the active group",
       "",
       {1, {{"g0", "A", {"sh600000"}}, {"g1", "B", {"sz300750", "x"}}}},
       "sz300750"},
      {"active group empty: first of any", "", {1, {{"g0", "A", {"sh600000"}}, {"g1", "B", {}}}}, "sh600000"},
      {"active index out of range", "", {4, {{"g0", "A", {}}, {"g1", "B", {"sh600036"}}}}, "sh600036"},
      {"nothing to open", "", {0, {{"g0", "A", {}}, {"g1", "B", {}}}}, ""},
      {"no groups", "", {}, ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(OpeningSymbol(row.last_viewed, row.groups), row.expected) << row.case_name;
  }
}

}  // namespace
}  // namespace quorvel::market
