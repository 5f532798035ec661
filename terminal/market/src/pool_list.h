#pragma once
// One pool list of the market watch as ZndpLists keeps it.

#include <string>
#include <vector>

#include "mainframe/ticks/quote_row_table.h"
#include "market/market_watch_controller.h"
#include "zndp_lists.h"
#include "zov/uikit/list_hbox_element_ui.h"

namespace quorvel::market {

// A centred label of a list row.
zov::uikit::CLabelUI* AddLabel(zov::uikit::CContainerUI* row, const std::string& text, uint32_t colour,
                               int width = 100);

// Period index of the intraday line (1-minute bars drawn as a close line).
inline constexpr int kLinePeriod = 9;
// Period index of weekly bars, which the bar service builds from daily ones.
inline constexpr int kWeeklyPeriod = 7;
// "{symbol}.{period code}": the key of the chart map and the bar cache.
inline std::string SymbolKey(const std::string& symbol, const std::string& period) {
  return symbol + "." + period;
}

inline constexpr int kZndpFamilies = 4;  // A-share, futures, HK, live
inline constexpr const char* kFamilyWords[kZndpFamilies] = {"stocks", "futures", "stocks.hk", "livetrading"};

inline quorvel::mainframe::QuoteListKind FamilyKind(int family) {
  using quorvel::mainframe::QuoteListKind;
  switch (family) {
    case kZndpFutures:
      return QuoteListKind::kZndpFutures;
    case kZndpHkStocks:
      return QuoteListKind::kZndpHkStocks;
    default:
      return QuoteListKind::kZndpStocks;
  }
}

// A list row whose cells keep their width while the row has room for it;
// in a narrower row (a 260-pixel universe column, a pool list of 650) they
// share the row's width and elide, so no cell lies past the row's end.
// Given `weights` (one a cell), a narrow row shares its width in their
// proportions instead: a row number needs less than a code or a name.
class FittedRowUI : public zov::uikit::CListHBoxElementUI {
 public:
  explicit FittedRowUI(int cell_width = 100, std::vector<float> weights = {})
      : cell_width_(cell_width), weights_(std::move(weights)) {}
  void SetPos(zov::uikit::RECT rc, bool need_invalidate = true) override;

 protected:
  int cell_width_;
  std::vector<float> weights_;
};

// A pool-list row with its value labels, so the UI tick finds them without a lookup.
class ZndpRowUI final : public FittedRowUI {
 public:
  // A narrow pool list (beside the agent pane) keeps the code and the name
  // whole first; a cell with nothing in it gives up most of its share.
  void SetPos(zov::uikit::RECT rc, bool need_invalidate = true) override;

  int family = 0;
  zov::uikit::CLabelUI* price = nullptr;
  zov::uikit::CLabelUI* change = nullptr;
  zov::uikit::CLabelUI* ratio = nullptr;
  zov::uikit::CLabelUI* amount = nullptr;
  int price_digits = 0;  // of the symbol table when the row was made
  // What the row shows now; a quote that changes none of it writes nothing.
  struct Shown {
    double last = -1, change = 0, turnover = 0;
    int64_t outer = 0, inner = 0;
    uint32_t background = 0;
    int digits = -1;
    bool operator==(const Shown&) const = default;
  } shown;
};

struct ZndpLists::PoolList {
  std::string name;         // "window.zndp.list{n}.{word}"
  std::string count_name;   // "label.zndp.list{n}.{word}"
  std::string amount_name;  // count_name + ".amount"
  zov::uikit::CListUI* list = nullptr;
  zov::uikit::CLabelUI* count = nullptr;
  std::vector<stSortRowData> sort_rows;  // fill order until the first sort
  quorvel::mainframe::QuoteRowTable* table = nullptr;
};

}  // namespace quorvel::market
