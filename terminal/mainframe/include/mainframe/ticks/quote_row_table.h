#pragma once
// The rows of one quote list as the UI tick sees them: symbol → the row's
// control and its sort value. The page that fills the list fills the table;
// the UI tick only writes into entries that exist.

#include <cstdint>
#include <string>
#include <unordered_map>

namespace zov::uikit {
class CControlUI;
}

namespace quorvel::mainframe {

enum class QuoteListKind {
  kUniverse,        // price and change in labels 3 and 4 of the row
  kStockSelection,  // the same, only while the stock-selection page shows
  kZndpStocks,      // A-share market-watch rows
  kZndpFutures,
  kZndpHkStocks,
};

class QuoteRowTable {
 public:
  struct Entry {
    zov::uikit::CControlUI* row = nullptr;  // owned by the list
    double sort_value = 0;
  };

  QuoteRowTable(std::string list_name, QuoteListKind kind) : list_name_(std::move(list_name)), kind_(kind) {}

  const std::string& list_name() const { return list_name_; }
  QuoteListKind kind() const { return kind_; }

  void Set(const std::string& symbol, zov::uikit::CControlUI* row) {
    entries_[symbol].row = row;
    ++generation_;
  }
  void Remove(const std::string& symbol) {
    entries_.erase(symbol);
    ++generation_;
  }
  void Clear() {
    entries_.clear();
    ++generation_;
  }
  // Never inserts.
  Entry* Find(const std::string& symbol) {
    auto it = entries_.find(symbol);
    return it == entries_.end() ? nullptr : &it->second;
  }
  size_t size() const { return entries_.size(); }
  template <typename Fn>
  void ForEach(Fn&& fn) const {
    for (const auto& [symbol, entry] : entries_) fn(symbol, entry);
  }
  // Entry addresses stay valid until the generation changes.
  template <typename Fn>
  void ForEachMutable(Fn&& fn) {
    for (auto& [symbol, entry] : entries_) fn(symbol, entry);
  }
  // Changes whenever rows come or go, so the UI tick knows to refresh all.
  uint64_t generation() const { return generation_; }

 private:
  std::string list_name_;
  QuoteListKind kind_;
  std::unordered_map<std::string, Entry> entries_;
  uint64_t generation_ = 0;
};

}  // namespace quorvel::mainframe
