/*
 * Turns the SP library's position, account and price records into plain rows and keeps them in
 * three process-wide stores, each with its own mutex and one listener slot. Positions and funds
 * are stored by one call and announced by another, while a price is stored and announced in one
 * step. Listeners are copied under the lock and called after its release, so they may read the
 * same store without deadlock. The quote store also tracks subscribed products, and syncing calls
 * the broker only for differences from the wanted set.
 */
#include "quorvel/gateway/sp/sp_stores.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>

#include "quorvel/gateway/sp/sp_text.h"
#include "zov/ascii_text.h"

namespace quorvel::gateway::sp {

// ================================================================ positions

namespace {

struct PositionStore {
  std::mutex mu;
  std::map<std::string, SpPositionRow> rows;
  std::function<void(std::vector<SpPositionRow>)> listener;
};

PositionStore& Positions() {
  static PositionStore store;
  return store;
}

// Takes the live map by reference, so the caller must hold the store's mutex. The map is ordered
// by account first, hence the extra sort by product and side.
std::vector<SpPositionRow> SortedRows(const std::map<std::string, SpPositionRow>& rows) {
  std::vector<SpPositionRow> out;
  out.reserve(rows.size());
  for (const auto& [key, row] : rows) out.push_back(row);
  std::sort(out.begin(), out.end(), [](const SpPositionRow& a, const SpPositionRow& b) {
    if (a.prod_code != b.prod_code) return a.prod_code < b.prod_code;
    return a.side < b.side;
  });
  return out;
}

}  // namespace

int32_t SpSignedPrevQty(const SPApiPos& pos) {
  return (pos.LongShort == 'S' || pos.LongShort == 's') ? -pos.Qty : pos.Qty;
}

// With Qty 2 short, LongQty 5 and ShortQty 1 the net is 5 - 2 - 1 = 2, so long; a negative result
// means short.
int32_t SpNetQty(const SPApiPos& pos) {
  return pos.LongQty + SpSignedPrevQty(pos) - pos.ShortQty;
}

// The order of the cases matters, as the first that fits wins. Amounts up to 1e-6 count as zero,
// and a flat position costs 0.
double SpPositionCost(const SPApiPos& pos) {
  const int32_t q = SpSignedPrevQty(pos);
  const int32_t n = SpNetQty(pos);
  if (n == 0) return 0;
  const double m = std::abs(n);
  const double p = q != 0 ? pos.TotalAmt / std::abs(q) : 0;
  // Longs and shorts that cancel out leave the carried position as it was, so its total amount
  // stands.
  if (pos.LongQty == pos.ShortQty && n == q && std::abs(pos.TotalAmt) > 1e-6) return pos.TotalAmt;
  // Nothing carried: the net is priced at the average of the side it lies on. LongQty 5 for 100000
  // and ShortQty 2 give 3 * 20000 = 60000.
  if (q == 0) {
    double a = 0;
    bool has = false;
    if (n > 0 && pos.LongQty > 0) a = pos.LongTotalAmt / pos.LongQty, has = true;
    if (n < 0 && pos.ShortQty > 0) a = pos.ShortTotalAmt / pos.ShortQty, has = true;
    if (has && a > 1e-6) return m * a;
  }
  // A nonzero DepTotalAmt outranks the two estimates below, and its sign is dropped.
  if (std::abs(pos.DepTotalAmt) > 1e-6) return std::abs(pos.DepTotalAmt);
  // The carried position grew on its own side: added lots cost that side's average and the carried
  // ones keep TotalAmt. Carrying 2 for 40000 with LongQty 3 for 63000 gives 3 * 21000 + 40000 =
  // 103000.
  if (q != 0 && ((n > 0) == (q > 0)) && m > std::abs(q)) {
    double t = p;
    if (n > 0 && pos.LongQty > 0) t = pos.LongTotalAmt / pos.LongQty;
    if (n < 0 && pos.ShortQty > 0) t = pos.ShortTotalAmt / pos.ShortQty;
    return (m - std::abs(q)) * t + pos.TotalAmt;
  }
  // A carried 5 for 100000 cut to 3 is priced at the carried average, 3 * 20000 = 60000.
  return m * p;
}

// Compares the first three letters in upper case, so hsiz5 and HSIZ5 both give 50; shorter or
// unlisted codes give 0.
double SpContractMultiplier(const SpPositionRow& row) {
  if (row.prod_code.size() < 3) return 0;
  const std::string prefix = zov::AsciiUpper(row.prod_code.substr(0, 3));
  if (prefix == "HSI" || prefix == "HHI" || prefix == "HTI") return 50.0;
  if (prefix == "MHI" || prefix == "MCH" || prefix == "MHT") return 10.0;
  return 0;
}

SpPositionRow BuildSpPositionRow(const SPApiPos& pos) {
  SpPositionRow row;
  row.prod_code = FixedSpText(pos.ProdCode);
  row.account_no = FixedSpText(pos.AccNo);
  const int32_t net = SpNetQty(pos);
  // net_qty is a magnitude, so side alone carries the direction. A flat record keeps its own
  // LongShort, or '_' when that is unset.
  row.side = net > 0 ? 'B' : net < 0 ? 'S' : (pos.LongShort != '\0' ? pos.LongShort : '_');
  row.net_qty = std::abs(net);
  row.long_qty = pos.LongQty;
  row.short_qty = pos.ShortQty;
  row.cost_amount = SpPositionCost(pos);
  row.long_amount = pos.LongTotalAmt;
  row.short_amount = pos.ShortTotalAmt;
  row.profit_loss = pos.PL != 0 ? pos.PL : pos.PLBaseCcy;
  // Reads row.prod_code, so it must come after the code is filled in.
  row.multiplier = net != 0 ? SpContractMultiplier(row) : 0;
  return row;
}

// Ignores a null record or one without a product code. The listener is not called here;
// PublishSpPositions does that.
void ApplySpPosition(const SPApiPos* pos) {
  if (!pos) return;
  SpPositionRow row = BuildSpPositionRow(*pos);
  if (row.prod_code.empty()) return;
  auto& store = Positions();
  std::lock_guard<std::mutex> lock(store.mu);
  const std::string key = row.account_no + "|" + row.prod_code;
  // A flat position is removed, not kept with zero quantity, so snapshots and the product list
  // show open positions only.
  if (row.net_qty != 0) {
    store.rows[key] = std::move(row);
  } else {
    store.rows.erase(key);
  }
}

void PublishSpPositions() {
  auto& store = Positions();
  std::vector<SpPositionRow> rows;
  std::function<void(std::vector<SpPositionRow>)> listener;
  {
    std::lock_guard<std::mutex> lock(store.mu);
    rows = SortedRows(store.rows);
    listener = store.listener;
  }
  if (listener) listener(std::move(rows));
}

std::vector<SpPositionRow> SnapshotSpPositions() {
  auto& store = Positions();
  std::lock_guard<std::mutex> lock(store.mu);
  return SortedRows(store.rows);
}

void ClearSpPositions() {
  auto& store = Positions();
  std::lock_guard<std::mutex> lock(store.mu);
  store.rows.clear();
}

void SetSpPositionsListener(std::function<void(std::vector<SpPositionRow>)> listener) {
  auto& store = Positions();
  std::lock_guard<std::mutex> lock(store.mu);
  store.listener = std::move(listener);
}

void ResetSpPositionsListener() {
  SetSpPositionsListener(nullptr);
}

std::vector<std::string> SpPositionProducts() {
  auto& store = Positions();
  std::lock_guard<std::mutex> lock(store.mu);
  std::set<std::string> products;
  for (const auto& [key, row] : store.rows) {
    if (!row.prod_code.empty()) products.insert(row.prod_code);
  }
  return {products.begin(), products.end()};
}

// ================================================================ funds

namespace {

struct FundsStore {
  std::mutex mu;
  SpAccountFundsSnapshot snapshot;
  std::function<void(SpAccountFundsSnapshot)> listener;
};

FundsStore& Funds() {
  static FundsStore store;
  return store;
}

}  // namespace

void StoreSpFunds(const SPApiAccInfo& info) {
  auto& store = Funds();
  std::lock_guard<std::mutex> lock(store.mu);
  store.snapshot.info_valid = true;
  // std::copy does not check the destination, so amounts must be at least as long as Amounts.
  std::copy(std::begin(info.Amounts), std::end(info.Amounts), store.snapshot.amounts.begin());
  store.snapshot.account_no = FixedSpText(info.AccNo);
}

void NotifySpFunds() {
  auto& store = Funds();
  SpAccountFundsSnapshot copy;
  std::function<void(SpAccountFundsSnapshot)> listener;
  {
    std::lock_guard<std::mutex> lock(store.mu);
    copy = store.snapshot;
    listener = store.listener;
  }
  if (listener) listener(std::move(copy));
}

SpAccountFundsSnapshot SnapshotSpFunds() {
  auto& store = Funds();
  std::lock_guard<std::mutex> lock(store.mu);
  return store.snapshot;
}

void SetSpFundsListener(std::function<void(SpAccountFundsSnapshot)> listener) {
  auto& store = Funds();
  std::lock_guard<std::mutex> lock(store.mu);
  store.listener = std::move(listener);
}

void ResetSpFundsListener() {
  SetSpFundsListener(nullptr);
}

// ================================================================ quotes

namespace {

struct QuoteStore {
  std::mutex mu;
  std::map<std::string, SpQuoteSnap> quotes;
  std::set<std::string> tracked;
  std::function<void(SpQuoteSnap)> listener;
};

QuoteStore& Quotes() {
  static QuoteStore store;
  return store;
}

// Up to 8 is taken as given and anything larger becomes 4: 2 stays 2, 9 gives 4.
int32_t Decimals(uint8_t raw) {
  return raw <= 8 ? raw : 4;
}

}  // namespace

SpQuoteSnap ConvertSpPrice(const SPApiPrice& price) {
  SpQuoteSnap snap;
  snap.symbol = FixedSpText(price.ProdCode);
  if (snap.symbol.empty()) return snap;
  snap.decimals = Decimals(price.DecInPrice);
  snap.bid = price.Bid[0];
  snap.ask = price.Ask[0];
  snap.has_bid = snap.bid != 0 || std::isnan(snap.bid);
  snap.has_ask = snap.ask != 0 || std::isnan(snap.ask);
  double last = 0;
  bool found = false;
  for (int idx = 19; idx >= 0 && !found; --idx) {
    if (price.Last[idx] != 0) last = price.Last[idx], found = true;
  }
  // Tried in this order, and only when Last held nothing but zeros; the first nonzero one wins.
  for (double fallback : {price.Close, price.Open, price.Equil}) {
    if (!found && fallback != 0) last = fallback, found = true;
  }
  // Last resort: bid 100 and ask 102 give the midpoint 101, one side alone gives that side, and
  // neither leaves 0, which turns has_last off.
  if (!found) {
    if (snap.bid > 0) {
      last = snap.ask > 0 ? (snap.bid + snap.ask) * 0.5 : snap.bid;
    } else {
      last = snap.ask > 0 ? snap.ask : 0;
    }
  }
  snap.last_price = last;
  snap.has_last = last != 0 || std::isnan(last);
  return snap;
}

void StoreSpPrice(const SPApiPrice& price) {
  SpQuoteSnap snap = ConvertSpPrice(price);
  if (snap.symbol.empty()) return;
  auto& store = Quotes();
  std::function<void(SpQuoteSnap)> listener;
  {
    std::lock_guard<std::mutex> lock(store.mu);
    store.quotes[snap.symbol] = snap;
    listener = store.listener;
  }
  if (listener) listener(snap);
}

void SetSpQuoteListener(std::function<void(SpQuoteSnap)> listener) {
  auto& store = Quotes();
  std::lock_guard<std::mutex> lock(store.mu);
  store.listener = std::move(listener);
}

void ResetSpQuoteListener() {
  SetSpQuoteListener(nullptr);
}

std::map<std::string, SpQuoteSnap> SnapshotSpQuotes() {
  auto& store = Quotes();
  std::lock_guard<std::mutex> lock(store.mu);
  return store.quotes;
}

std::set<std::string> TrackedSpSubscriptions() {
  auto& store = Quotes();
  std::lock_guard<std::mutex> lock(store.mu);
  return store.tracked;
}

// Sends nothing to the broker; it only forgets, so the next SyncSubscriptions subscribes each
// wanted product anew. Stored quotes stay.
void ClearSubscriptionTracking() {
  auto& store = Quotes();
  std::lock_guard<std::mutex> lock(store.mu);
  store.tracked.clear();
}

// Tracked {A, B} and wanted {B, C} unsubscribe A, subscribe C and leave B alone. An empty wanted
// list unsubscribes everything tracked, while an empty user id or null subscribe changes nothing.
void SyncSubscriptions(const std::vector<std::string>& wanted_list, const std::string& user_id,
                       SpSubscribeFn subscribe, SpSnapshotFn snapshot) {
  if (user_id.empty() || !subscribe) return;
  std::set<std::string> wanted;
  for (const auto& code : wanted_list) {
    if (!code.empty()) wanted.insert(code);
  }
  auto& store = Quotes();
  std::vector<std::string> to_remove, to_add;
  {
    std::lock_guard<std::mutex> lock(store.mu);
    std::set_difference(store.tracked.begin(), store.tracked.end(), wanted.begin(), wanted.end(),
                        std::back_inserter(to_remove));
    std::set_difference(wanted.begin(), wanted.end(), store.tracked.begin(), store.tracked.end(),
                        std::back_inserter(to_add));
  }
  std::string user = user_id;
  for (const auto& code : to_remove) {
    std::string prod = code;
    const int ret = subscribe(user.data(), prod.data(), 0);
    if (ret != 0) spdlog::warn("[SP行情] 取消订阅失败 prod={} ret={}", code, ret);
    std::lock_guard<std::mutex> lock(store.mu);
    store.tracked.erase(code);
  }
  for (const auto& code : to_add) {
    std::string prod = code;
    const int ret = subscribe(user.data(), prod.data(), 1);
    if (ret != 0) {
      spdlog::warn("[SP行情] 订阅行情失败 prod={} ret={}", code, ret);
      // Left out of tracked, so the next sync tries this product again.
      continue;
    }
    spdlog::info("[SP行情] 已订阅合约行情 prod={}", code);
    {
      // This scope must end before the snapshot: StoreSpPrice locks the same mutex, and one thread
      // cannot lock a std::mutex twice.
      std::lock_guard<std::mutex> lock(store.mu);
      store.tracked.insert(code);
    }
    if (snapshot) {
      SPApiPrice price{};
      if (snapshot(user_id, code, &price) == 0) StoreSpPrice(price);
    }
  }
}

void UnsubscribeAllPrices(const std::string& user_id, SpSubscribeFn subscribe) {
  auto& store = Quotes();
  std::set<std::string> tracked;
  {
    std::lock_guard<std::mutex> lock(store.mu);
    // Emptied before the early return below, so local state is cleared even when there is no user
    // id to unsubscribe with.
    tracked.swap(store.tracked);
    store.quotes.clear();
  }
  if (user_id.empty() || !subscribe) return;
  std::string user = user_id;
  for (const auto& code : tracked) {
    std::string prod = code;
    const int ret = subscribe(user.data(), prod.data(), 0);
    if (ret != 0) spdlog::debug("[SP行情] 取消订阅 prod={} ret={}（部分版本登出后返回值无意义）", code, ret);
  }
}

// Answers from the stored quotes if it can, else asks for a snapshot. When it returns false,
// decimals is left untouched.
bool EnsureSpQuote(const std::string& prod_code, const std::string& user_id, SpSnapshotFn snapshot,
                   int32_t* decimals) {
  if (!decimals || prod_code.empty()) return false;
  auto& store = Quotes();
  {
    std::lock_guard<std::mutex> lock(store.mu);
    auto it = store.quotes.find(prod_code);
    if (it != store.quotes.end()) {
      *decimals = it->second.decimals;
      return true;
    }
  }
  if (user_id.empty() || !snapshot) return false;
  SPApiPrice price{};
  if (snapshot(user_id, prod_code, &price) != 0) return false;
  // Also runs the quote listener. The decimals come from the fetched record and not the store,
  // because StoreSpPrice drops a record without a product code.
  StoreSpPrice(price);
  *decimals = Decimals(price.DecInPrice);
  return true;
}

}  // namespace quorvel::gateway::sp
