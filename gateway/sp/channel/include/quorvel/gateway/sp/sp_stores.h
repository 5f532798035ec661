#pragma once
// The SP engine's process-wide stores: positions, funds and quotes. Each has
// one mutex and one listener, called on the thread that changed the store
// after the mutex is released.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "spapi/sp_api.h"

namespace quorvel::gateway::sp {

// ---- positions

struct SpPositionRow {
  std::string prod_code;
  char side = '_';
  int32_t net_qty = 0;
  int32_t long_qty = 0;
  int32_t short_qty = 0;
  double cost_amount = 0;
  double long_amount = 0;
  double short_amount = 0;
  double profit_loss = 0;
  double multiplier = 0;
  std::string account_no;
};

// Signed previous-day quantity and net quantity of a position record.
int32_t SpSignedPrevQty(const SPApiPos& pos);
int32_t SpNetQty(const SPApiPos& pos);
double SpPositionCost(const SPApiPos& pos);
double SpContractMultiplier(const SpPositionRow& row);
SpPositionRow BuildSpPositionRow(const SPApiPos& pos);

void ApplySpPosition(const SPApiPos* pos);
void PublishSpPositions();
std::vector<SpPositionRow> SnapshotSpPositions();
void ClearSpPositions();
void SetSpPositionsListener(std::function<void(std::vector<SpPositionRow>)> listener);
void ResetSpPositionsListener();
std::vector<std::string> SpPositionProducts();

// ---- funds

struct SpAccountFundsSnapshot {
  bool info_valid = false;
  std::array<double, 18> amounts{};
  std::string account_no;
};

void StoreSpFunds(const SPApiAccInfo& info);
void NotifySpFunds();
SpAccountFundsSnapshot SnapshotSpFunds();
void SetSpFundsListener(std::function<void(SpAccountFundsSnapshot)> listener);
void ResetSpFundsListener();

// ---- quotes

struct SpQuoteSnap {
  std::string symbol;
  double last_price = 0;
  double bid = 0;
  double ask = 0;
  bool has_last = false;
  bool has_bid = false;
  bool has_ask = false;
  int32_t decimals = 4;
  bool operator==(const SpQuoteSnap&) const = default;
};

using SpSubscribeFn = int (*)(char* user_id, char* prod_code, int mode);
using SpSnapshotFn = int (*)(const std::string& user_id, const std::string& prod_code, SPApiPrice* price);

SpQuoteSnap ConvertSpPrice(const SPApiPrice& price);
void StoreSpPrice(const SPApiPrice& price);
void SetSpQuoteListener(std::function<void(SpQuoteSnap)> listener);
void ResetSpQuoteListener();
std::map<std::string, SpQuoteSnap> SnapshotSpQuotes();
std::set<std::string> TrackedSpSubscriptions();
void ClearSubscriptionTracking();
void SyncSubscriptions(const std::vector<std::string>& wanted, const std::string& user_id,
                       SpSubscribeFn subscribe, SpSnapshotFn snapshot);
void UnsubscribeAllPrices(const std::string& user_id, SpSubscribeFn subscribe);
bool EnsureSpQuote(const std::string& prod_code, const std::string& user_id, SpSnapshotFn snapshot,
                   int32_t* decimals);

}  // namespace quorvel::gateway::sp
