#pragma once
// Watchlist groups as settings key 22 keeps them: one JSON object with the
// active group index and the groups in order.

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::market {

struct WatchlistGroup {
  std::string id;
  std::string name;
  std::vector<std::string> symbols;
  bool operator==(const WatchlistGroup&) const = default;
};

struct WatchlistGroups {
  int active = 0;
  std::vector<WatchlistGroup> groups;
};

// Reads the key 22 text. A malformed group is skipped and later groups still
// load, so the next save keeps them; no group gives "Default" (g0) and
// "Group2" (g1); an active index outside the groups becomes 0.
WatchlistGroups ParseWatchlistGroups(const std::string& text);
// Compact JSON, keys in ascending order, UTF-8 unescaped.
std::string FormatWatchlistGroups(const WatchlistGroups& groups);
// The symbol the market page opens on: the last one viewed, else the first of
// the active group, else the first of any group; "" when there is none.
std::string OpeningSymbol(std::string_view last_viewed, const WatchlistGroups& groups);

}  // namespace quorvel::market
