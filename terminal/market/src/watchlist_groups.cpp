/*
 * Reads watchlist groups from JSON text, writes them back under the same keys, and picks the
 * symbol to open first. Parsing tolerates damaged input: it drops what it can't use and always
 * returns at least one group and an active index within range.
 */
#include "market/watchlist_groups.h"

#include <nlohmann/json.hpp>

namespace quorvel::market {

namespace {

// A missing key gives an empty string and is accepted. A value of another type clears ok, and the
// caller then drops the whole group.
std::string StringOr(const nlohmann::json& object, const char* key, bool* ok) {
  const auto it = object.find(key);
  if (it == object.end()) return {};
  if (!it->is_string()) {
    *ok = false;
    return {};
  }
  return it->get<std::string>();
}

}  // namespace

WatchlistGroups ParseWatchlistGroups(const std::string& text) {
  WatchlistGroups out;
  // With exceptions off, malformed text gives a discarded value and ends in the default groups
  // below.
  const nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
  if (!text.empty() && !root.is_discarded() && root.is_object()) {
    if (const auto it = root.find("activeGroupIndex");
        it != root.end() && (it->is_number_integer() || it->is_number_unsigned())) {
      const int64_t value = it->get<int64_t>();
      // An index such as 3000000000 doesn't fit an int; it becomes -1 here and 0 in the final
      // check.
      out.active = value < INT32_MIN || value > INT32_MAX ? -1 : static_cast<int>(value);
    }
    if (const auto groups = root.find("groups"); groups != root.end() && groups->is_array()) {
      for (const auto& element : *groups) {
        if (!element.is_object()) continue;
        bool ok = true;
        WatchlistGroup group;
        group.id = StringOr(element, "id", &ok);
        group.name = StringOr(element, "name", &ok);
        if (!ok) continue;
        if (const auto symbols = element.find("symbols"); symbols != element.end() && symbols->is_array()) {
          for (const auto& symbol : *symbols) {
            // An entry that isn't a string is skipped alone; the group stays.
            if (symbol.is_string()) group.symbols.push_back(symbol.get<std::string>());
          }
        }
        out.groups.push_back(std::move(group));
      }
    }
  }
  if (out.groups.empty()) {
    out.groups.push_back({"g0", "Default", {}});
    out.groups.push_back({"g1", "Group2", {}});
  }
  // Checked against the groups that were kept: index 2 of three groups becomes 0 if one was
  // dropped.
  if (out.active < 0 || out.active >= static_cast<int>(out.groups.size())) out.active = 0;
  return out;
}

std::string FormatWatchlistGroups(const WatchlistGroups& groups) {
  nlohmann::json root = nlohmann::json::object();
  root["activeGroupIndex"] = groups.active;
  nlohmann::json list = nlohmann::json::array();
  for (const auto& group : groups.groups) {
    list.push_back({{"id", group.id}, {"name", group.name}, {"symbols", group.symbols}});
  }
  root["groups"] = std::move(list);
  // Invalid UTF-8 in a name or symbol is replaced; the default handler would throw.
  return root.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string OpeningSymbol(std::string_view last_viewed, const WatchlistGroups& groups) {
  if (!last_viewed.empty()) return std::string(last_viewed);
  // A negative index turns into a huge size_t, fails the bounds test and falls through to the
  // first group with symbols.
  const auto active = static_cast<size_t>(groups.active);
  if (active < groups.groups.size() && !groups.groups[active].symbols.empty())
    return groups.groups[active].symbols.front();
  for (const WatchlistGroup& group : groups.groups) {
    if (!group.symbols.empty()) return group.symbols.front();
  }
  return {};
}

}  // namespace quorvel::market
