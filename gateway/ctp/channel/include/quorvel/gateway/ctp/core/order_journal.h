#pragma once
// The day's routed orders, last order ids per strategy and booked trade keys,
// kept so that a restarted gateway matches CTP's replayed returns, books each
// fill once, refuses used ids and finds what it had in flight. Stored in the
// gateways' shared journal (`quorvel::gateway::OrderJournal`) beside the
// settings in the gateway's database.

#include <memory>
#include <string>
#include <vector>

#include "quorvel/gateway/ctp/core/core_records.h"
#include "quorvel/gateway/ctp/settings/local_database.h"

namespace quorvel::gateway::ctp {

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
  // False once a read failed: what Load gave may lack orders, so none may be sent.
  virtual bool Readable() const { return true; }
  // False when the write failed: the order must not leave unrecorded.
  virtual bool SaveOrder(int trading_day, const stStrategyOrder& order) = 0;
  virtual void SaveStrategy(int trading_day, const stStrategyInfo& info) = 0;
  virtual void SaveTradeKey(int trading_day, const std::string& key) = 0;
  // The order with a fill booked and that fill's trade key: both kept or neither.
  virtual bool SaveFill(int trading_day, const stStrategyOrder& order, const std::string& trade_key) = 0;
  // Drops every day but this one.
  virtual void KeepOnly(int trading_day) = 0;
};

// The journal's tables beside `wt_config` in the gateway's database.
std::shared_ptr<IOrderJournal> MakeSqliteOrderJournal(std::shared_ptr<CLocalDatabase> db);

// The journal's own-reference and detail texts of an order, and back.
void ToJournalFields(const stStrategyOrder& order, std::string* own_ref, std::string* detail);
void FromJournalFields(const std::string& own_ref, const std::string& detail, stStrategyOrder* order);

}  // namespace quorvel::gateway::ctp
