#pragma once
// What the main window shows, without the window: the order, working-order,
// trade and position lists with their keys, the order filter, the account
// row, the order-entry price that follows quotes, and the close commands.
// The window draws the rows these classes hand to an IRowList.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ctp_api/trader_records.h"
#include "quorvel/gateway/ctp/core/core_records.h"

namespace quorvel::gateway::ctp {

// Text colour of a cell, by role; the window maps roles to the theme.
enum class Tint { kNone, kRise, kFall, kStrongRed, kStrongGreen, kGridDefault };

struct ViewCell {
  std::string text;  // UTF-8
  Tint tint = Tint::kNone;
};
using ViewRow = std::vector<ViewCell>;

// A list as the views fill it: each row carries its record's key.
class IRowList {
 public:
  virtual ~IRowList() = default;
  virtual int Count() const = 0;
  virtual void Append(const ViewRow& cells, const std::string& key) = 0;
  // Rewrites cells first_column.. of the row; a kNone tint leaves a cell's colour.
  virtual void Update(int row, int first_column, const ViewRow& cells) = 0;
  virtual void Delete(int row) = 0;
  virtual void Clear() = 0;
  virtual std::string KeyAt(int row) const = 0;
  virtual std::string TextAt(int row, int column) const = 0;
  virtual void Freeze() {}
  virtual void Thaw() {}
};

// Rows in memory: the tests' list, and the shape the window copies.
class MemoryRowList : public IRowList {
 public:
  struct Row {
    std::string key;
    ViewRow cells;
  };
  int Count() const override { return static_cast<int>(rows.size()); }
  void Append(const ViewRow& cells, const std::string& key) override { rows.push_back({key, cells}); }
  void Update(int row, int first_column, const ViewRow& cells) override;
  void Delete(int row) override { rows.erase(rows.begin() + row); }
  void Clear() override { rows.clear(); }
  std::string KeyAt(int row) const override { return rows[row].key; }
  std::string TextAt(int row, int column) const override {
    return column < static_cast<int>(rows[row].cells.size()) ? rows[row].cells[column].text : std::string();
  }
  std::vector<Row> rows;
};

// Price tick of an instrument; 0 when it is not known.
using TickLookup = std::function<double(const std::string& instrument)>;

// Filter radio ids of "所有委托单".
inline constexpr int kFilterAll = 6012;
inline constexpr int kFilterWorking = 6013;
inline constexpr int kFilterFilled = 6014;
inline constexpr int kFilterCancelled = 6015;

std::string OrderStatusText(char status);
std::string FormatPriceForInstrument(const TickLookup& ticks, const std::string& instrument, double value);
// Fixed point, '.' and no grouping.
std::string MoneyText(double value, int decimals = 0);
// Beyond ±1e-6: strong red or green; else none.
Tint SignTint(double value);
// Account row 1 of the grid from a trading-account record (columns 0 to 10).
ViewRow AccountCells(const CThostFtdcTradingAccountField& account);
bool FilterShows(int filter, char status);

class OrderViews {
 public:
  using Order = CThostFtdcOrderField;
  using Trade = CThostFtdcTradeField;

  OrderViews(IRowList* all, IRowList* working, IRowList* trades, TickLookup ticks);

  void OnOrder(std::shared_ptr<const Order> order);
  void OnTrade(std::shared_ptr<const Trade> trade);
  void SetFilter(int filter);
  int filter() const { return filter_; }

  void SelectOrder(int row);
  void SelectWorkingOrder(int row);

  // What the cancel commands send, each once.
  std::vector<std::shared_ptr<const Order>> CancelSelected() const;
  std::vector<std::shared_ptr<const Order>> CancelAll() const;
  std::vector<std::shared_ptr<const Order>> CancelSelectedWorking() const;
  std::vector<std::shared_ptr<const Order>> CancelAllWorking() const;

  static std::string OrderKey(const Order& order);
  static std::string TradeKey(const Trade& trade);
  size_t orders() const { return orders_.size(); }
  size_t working() const { return working_.size(); }

 private:
  struct Entry {
    std::shared_ptr<const Order> order;
    int row = -1;  // in "所有委托单", -1 while unlisted
  };
  ViewRow AllOrderCells(const Order& order) const;
  void AddWorking(const std::string& key, const std::shared_ptr<const Order>& order);
  void RemoveWorking(const std::string& key);

  IRowList* all_;
  IRowList* working_list_;
  IRowList* trades_;
  TickLookup ticks_;
  int filter_ = kFilterAll;
  std::map<std::string, Entry> orders_;
  std::map<std::string, std::shared_ptr<const Order>> working_;
  std::map<std::string, int> trade_rows_;
  std::shared_ptr<const Order> selected_;
  std::shared_ptr<const Order> selected_working_;
  std::string selected_working_key_;
};

class PositionViews {
 public:
  using Detail = CThostFtdcInvestorPositionDetailField;
  struct Totals {
    double profit = 0;
    double close_profit = 0;
  };
  // What selecting a "持仓" row puts into the order entry.
  struct Selection {
    std::string instrument;
    std::optional<int> volume;
    std::optional<double> price;
  };

  PositionViews(IRowList* open, IRowList* closed, TickLookup ticks);

  Totals OnSnapshot(const std::vector<std::shared_ptr<Detail>>& details);
  void OnDetail(std::shared_ptr<const Detail> detail);
  // Keys (and fresh copies) waiting for the P/L flush; true when the timer should be armed.
  bool QueueProfit(const stFlushPositionDetailPL& flush);
  // Rewrites the queued rows; the open profit sum when the list has rows.
  std::optional<double> FlushProfit();
  bool HasPendingProfit() const { return !pending_.empty(); }
  void DropPendingProfit() { pending_.clear(); }

  std::optional<Selection> Select(int row);
  std::shared_ptr<const Detail> selected() const { return selected_; }
  const std::map<std::string, std::shared_ptr<const Detail>>& details() const { return details_; }

 private:
  void AppendOpen(const std::string& key, const Detail& detail);
  ViewRow ProfitCells(const Detail& detail) const;

  IRowList* open_;
  IRowList* closed_;
  TickLookup ticks_;
  std::map<std::string, std::shared_ptr<const Detail>> details_;
  std::map<std::string, int> rows_;
  std::set<std::string> pending_;
  std::shared_ptr<const Detail> selected_;
};

// The order-entry price following quotes: one update per 100 ms burst, and
// only with "最新价" (6005) or "对手价" (6006).
class PriceFollower {
 public:
  // True when the quote timer should be started.
  bool OnQuote(const stUpdateSymbolPrice& quote, bool timer_running);
  std::optional<stChangeSymbolPrice> OnTimer(int price_type);
  void Reset() { dirty_ = false; }

 private:
  stUpdateSymbolPrice latest_{};
  bool dirty_ = false;
};

// Manual close commands.
struct CloseItem {
  std::string instrument;
  bool long_position = false;
  char offset = 'C';
  int volume = 0;
  double price = 0;
};
char CloseOffset(const CThostFtdcInvestorPositionDetailField& detail);
using QuoteLookup = std::function<std::shared_ptr<const CThostFtdcDepthMarketDataField>(const std::string&)>;
// One item per open detail with a usable price; the others' instruments go to `skipped`.
std::vector<CloseItem> BuildCloseItems(
    const std::map<std::string, std::shared_ptr<const CThostFtdcInvestorPositionDetailField>>& details,
    const QuoteLookup& quotes, std::vector<std::string>* skipped);
std::string CloseAllConfirmText(const std::vector<CloseItem>& items);
std::string AboutText(const std::string& display_name);

}  // namespace quorvel::gateway::ctp
