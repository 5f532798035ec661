#pragma once
// What the MT5 window shows, without a display: the rows of a bridge
// snapshot, their change detectors, the grid and title texts, the label
// rules and the manual-trading decisions. The window only copies the texts
// these classes give into its controls.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::gateway::mt5 {

struct PositionRow {
  std::string ticket, symbol, direction;
  double volume = 0, priceOpen = 0, priceCurrent = 0, sl = 0, tp = 0, profit = 0, swap = 0;
};

struct OrderRow {
  std::string ticket, symbol, type, direction, status, time;
  double volume = 0, price = 0, sl = 0, tp = 0;
};

struct DealRow {
  std::string ticket, symbol, direction, time;
  double volume = 0, price = 0, profit = 0;
};

struct TickEntry {
  std::string symbol;
  double bid = 0, ask = 0, last = 0;
  bool hasBid = false, hasAsk = false, hasLast = false;
};

// Order-filter options of the list of all orders.
inline constexpr int kFilterAll = 6012;
inline constexpr int kFilterPending = 6013;
inline constexpr int kFilterFilled = 6014;
inline constexpr int kFilterFinished = 6015;

// "%.*f".
std::string FormatFixed(double value, int decimals);
bool IsBuyLike(const std::string& direction);
bool IsSellLike(const std::string& direction);
std::string DirectionLabel(const std::string& direction);
std::string OrderTypeLabel(const std::string& type);
bool IsTradeDisabledError(const std::string& text);
std::string PositionsSignature(const std::vector<PositionRow>& positions);

bool IsPendingStatus(const std::string& status);
// Whether the list of all orders shows an order of this status under the filter.
bool OrderPassesFilter(int filter_id, const std::string& status);

// Row texts as the lists show them.
std::vector<std::string> PositionCells(const PositionRow& row);
std::vector<std::string> OrderCells(const OrderRow& row);
std::vector<std::string> DealCells(const DealRow& row);

// "MT5外汇交易网关", "  [id]" for an id above 0, "  <account>" unless empty or "-".
std::string BuildTitle(int32_t investor_id, const std::string& account_cell);

// Account grid: the captions, the widths and the texts of row 1.
inline constexpr int kAccountColumns = 9;
const std::vector<std::string>& AccountCaptions();
const std::vector<int>& AccountColumnWidths();

// The bridge state as the window shows it.
enum class StatusTone { kConnected, kIdle };
struct BridgeStatusView {
  std::string bridge_text;
  StatusTone bridge_tone = StatusTone::kIdle;
  std::string quote_text;
  StatusTone quote_tone = StatusTone::kIdle;
};
// Updates `trade_allowed` from the detail, then gives the label texts.
BridgeStatusView ApplyBridgeStatus(int32_t state, const std::string& detail, bool& trade_allowed);
// The bridge label while snapshots arrive.
std::string ConnectedLabel(bool trade_allowed);

// What one snapshot changed; the window redraws only these parts.
struct SnapshotChanges {
  bool account = false;  // row 1 of the grid rewritten
  std::vector<std::string> account_cells;
  std::optional<bool> trade_allowed;  // the snapshot named the switch
  bool positions_structure = false;   // rebuild the position list
  bool orders = false;                // refill both order lists
  bool deals = false;                 // refill the deal list
  std::string error;                  // the parse failure, when one ended the snapshot early
};

class Mt5SnapshotModel {
 public:
  // `filter_id` is the order filter selected now.
  SnapshotChanges Apply(const std::string& json, int filter_id);
  // The filter changed: the next order refill is forced.
  void ForceOrderRefill() { order_filter_shown_ = -1; }

  const std::vector<PositionRow>& positions() const { return positions_; }
  std::vector<PositionRow>& mutable_positions() { return positions_; }
  const std::vector<OrderRow>& orders() const { return orders_; }
  const std::vector<DealRow>& deals() const { return deals_; }
  int order_filter_shown() const { return order_filter_shown_; }
  const std::string& last_json() const { return last_json_; }

 private:
  std::vector<PositionRow> positions_;
  std::vector<OrderRow> orders_;
  std::vector<DealRow> deals_;
  std::string positions_signature_, orders_signature_, deals_signature_;
  int order_filter_shown_ = -1;
  std::string last_json_;
};

// The latest tick per symbol; written by the tick handler, read by the order entry.
class TickTable {
 public:
  void Store(const TickEntry& tick);
  std::optional<TickEntry> Find(const std::string& symbol) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, TickEntry> ticks_;
};

// Re-prices positions of the tick's symbol (bid for a long, ask for a short);
// true when a price moved by more than 1e-9. Needs both bid and ask.
bool RepricePositions(std::vector<PositionRow>& positions, const TickEntry& tick);

// A buy takes the ask, a sell the bid, else the last price; `fallback` for a symbol never ticked.
double LookupOrderPrice(const TickTable& ticks, const std::string& symbol, bool buy, double fallback);

// The manual order as the entry's inputs give it.
struct ManualOrder {
  double volume = 0;       // hands
  std::string order_type;  // "market" or "limit"
  double price = 0;
};
// `price_choice`: 0 "最新价", 1 "对手价", 2 "限价", 3 "市价". Volume in
// hundredths of a hand; false for a volume of 0 or below.
bool BuildManualOrder(int volume_input, int price_choice, double price_input, ManualOrder& order);

// Confirmation text of "全平" and the total volume it names.
std::string CloseAllConfirmText(const std::vector<PositionRow>& positions);

}  // namespace quorvel::gateway::mt5
