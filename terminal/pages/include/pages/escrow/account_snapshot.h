#pragma once
// A broker account's live snapshot as the message centre pushes it (JSON):
// funds, positions and working orders, read with strict types: a key that is
// present with null or a value of another kind fails the whole snapshot.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zov/result.h"

namespace quorvel::pages {

struct SnapshotFunds {
  double balance = 0;
  double available = 0;
  double instrument_value = 0;
  double position_profit = 0;
  double frozen_margin = 0;
  double frozen_cash = 0;
  double init_balance = 0;
};

struct SnapshotPosition {
  std::string symbol;
  std::string name;
  std::string direction;
  int64_t volume = 0;
  int64_t can_use = 0;
  double last_price = 0;
  double market_value = 0;
  double profit = 0;
  double profit_rate = 0;
};

struct SnapshotOrder {
  std::string symbol;
  std::string name;
  int64_t direction = 0;  // a character code: '0' buy
  std::string side_text;
  double limit_price = 0;
  int64_t volume_total = 0;
  int64_t volume_traded = 0;
  int64_t status = 0;  // a character code
  std::string insert_date;
  std::string insert_time;
};

struct AccountSnapshot {
  double timestamp = 0;
  bool futures = false;
  std::optional<SnapshotFunds> funds;  // none: no funds data
  bool has_positions = false;          // "positions" was an array
  std::vector<SnapshotPosition> positions;
  std::vector<SnapshotOrder> orders;
};

// The parser's error text on failure.
zov::Result<AccountSnapshot> ParseAccountSnapshot(const std::string& json);

// "未报", "待报", "已报", "部分成交", "全部成交", "已撤", "废单", "拒单", or "--".
std::string SnapshotOrderStatusText(int64_t status);
// "2024-01-05 09:30:00" from "20240105" and "093000"; date and time joined by
// a space when they are shorter; "--" when both are empty.
std::string FormatOrderInsertTime(const std::string& date, const std::string& time);
// A snapshot time (seconds since the epoch) as local "YYYY-MM-DD HH:MM:SS"; "--" when out of range.
std::string LocalTimeText(double seconds);

}  // namespace quorvel::pages
