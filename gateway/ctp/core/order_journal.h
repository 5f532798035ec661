#pragma once
// The day's routed orders, last order ids per strategy and booked trade keys,
// kept so that a restarted gateway matches CTP's replayed returns, books each
// fill once and refuses used ids.

#include <memory>
#include <string>
#include <vector>

#include "ctp-varnel/core/core_records.h"

namespace quorvel::gateway::ctp {

class CLocalDatabase;

struct JournalDay {
  int trading_day = 0;
  std::vector<stStrategyOrder> orders;
  std::vector<stStrategyInfo> strategies;
  std::vector<std::string> trade_keys;
};

class IOrderJournal {
 public:
  virtual ~IOrderJournal() = default;
  // The most recent day kept.
  virtual JournalDay Load() = 0;
  virtual void SaveOrder(int trading_day, const stStrategyOrder& order) = 0;
  virtual void SaveStrategy(int trading_day, const stStrategyInfo& info) = 0;
  virtual void SaveTradeKey(int trading_day, const std::string& key) = 0;
  // Drops every day but this one.
  virtual void KeepOnly(int trading_day) = 0;
};

// Tables beside `wt_config` in the gateway's database.
std::shared_ptr<IOrderJournal> MakeSqliteOrderJournal(std::shared_ptr<CLocalDatabase> db);

}  // namespace quorvel::gateway::ctp
