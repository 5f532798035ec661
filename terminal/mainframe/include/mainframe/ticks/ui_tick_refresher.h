#pragma once
// Timer 1 (every 50 ms): agents, clocks, tick lists and the price and change
// of every quote row whose symbol ticked since the last run (all rows when
// a list's rows or visibility changed). A label is written only when its
// text or colour differs.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/market_records.h"

namespace zov::uikit {
class CControlUI;
class CLabelUI;
}  // namespace zov::uikit

namespace quorvel::mainframe {

class CMainFrame;
class QuoteRowTable;

// The twelve market-watch lists and the six universe lists the UI tick refreshes.
const std::vector<std::string>& ZndpListNames();
const std::vector<std::string>& UniverseListNames();

// Last price of a tick: a call-auction quote (no price, bid 1 = ask 1) shows bid 1.
double DisplayPrice(const T_TickData& tick);
// Change in percent against the previous close; 0 when either is missing.
double ChangePercent(double last_price, double pre_close);

class UiTickRefresher {
 public:
  // Price decimals of a symbol; -1 when the symbol table lacks it.
  using PriceDigits = std::function<int(const std::string& symbol)>;

  explicit UiTickRefresher(CMainFrame& frame);

  void Run();
  void SetPriceDigits(PriceDigits digits) { price_digits_ = std::move(digits); }

  // Rows and labels written by the last Run (tests and the benchmark).
  uint64_t rows_refreshed() const { return rows_refreshed_; }
  uint64_t labels_written() const { return labels_written_; }

 private:
  void RefreshClocks();
  void AppendTickLists();
  void RefreshRows();
  void RefreshSymbol(const std::string& symbol, const T_TickData& tick, bool full);
  void RebuildTargets();
  void UpdateRowLabels(zov::uikit::CControlUI* row, double last_price, double change, uint32_t tick_colour,
                       const std::string& price_text);
  void SetLabel(zov::uikit::CLabelUI* label, const std::string& text, uint32_t colour, uint32_t background);

  CMainFrame& frame_;
  PriceDigits price_digits_;
  struct ActiveTable {
    QuoteRowTable* table = nullptr;
    bool visible = false;
    bool rows_shown = false;  // row texts are written (some kinds skip the visibility test)
  };
  std::vector<ActiveTable> active_;
  // Per symbol, its entries in the active tables (rebuilt when they change),
  // so a tick costs one lookup whatever the number of lists.
  struct Target {
    size_t active = 0;
    void* entry = nullptr;  // QuoteRowTable::Entry
  };
  std::unordered_map<std::string, std::vector<Target>> targets_;
  uint64_t tables_signature_ = 0;
  uint64_t rows_refreshed_ = 0;
  uint64_t labels_written_ = 0;
};

}  // namespace quorvel::mainframe
