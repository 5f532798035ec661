#pragma once
// The market information panel: the header (name, code, last price, change),
// a five-level order book and thirteen rows of quote and finance fields of one
// symbol, drawn by the control itself. Every text is formatted when a quote
// arrives; a paint only draws the prepared texts. Layouts name it by the
// class "MarketInformation".

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mainframe/ticks/quote_snapshot.h"
#include "zov/canvas/geometry.h"
#include "zov/uikit/control_ui.h"
#include "zov/uikit/vertical_layout_ui.h"

namespace quorvel::market {

// The quote and fundamentals of one symbol as the panel shows them.
using MarketQuoteRecord = quorvel::mainframe::MarketQuoteSnapshot;

// The value texts of one quote, as the panel draws them.
struct MarketInfoTexts {
  std::string last_price, change, change_percent, pre_close;
  double change_value = 0;  // chooses the header's colour
  std::string open, high, low, average;
  std::string volume, amount, open_interest;
  std::array<std::string, 5> ask_price, ask_volume, bid_price, bid_volume;  // level 1 first
  std::string turnover_rate, volume_ratio, outer_volume, inner_volume, limit_up, limit_down;
  std::string net_assets, roe, eps, pe, total_shares, float_shares, total_value, float_value;
  std::string time;  // when the quote was made, on the exchange's clock; empty: unknown
};

// Where a paint puts the panel's parts in a control of a given size, from the
// widths the current text measurer gives. Rows shrink from 20 to 16 pixels
// before any is left out; rows that still do not fit are left out whole,
// never cut: the order book keeps the levels nearest the spread, the quote
// rows the first ones.
struct MarketInfoLayout {
  float inset = 10;  // above and below the content
  float row = 20;
  int header_rows = 2;
  int book_levels = 5;  // per side
  int quote_rows = 13;
  // Header boxes, relative to the content's top left; an empty box is not drawn.
  zov::canvas::RectF name, code, time, last, change, percent;
  bool name_elided = false;
  std::string time_text;  // the quote's time as it fits: with its date, or the time of day alone
  // The grid's four columns (label, value, label, value), relative to the
  // content's left: 56, 66, 56 and 82 wide, the label columns wider where
  // their translated labels need it and the value columns sharing what is left.
  float column_x[4] = {0, 56, 122, 178};
  float column_w[4] = {56, 66, 56, 82};
};
// The columns for labels of these measured widths (the widest of each label
// column) in a panel this wide.
void FitMarketInfoColumns(MarketInfoLayout& layout, float width, float label1_width, float label2_width);
MarketInfoLayout LayoutMarketInfo(float width, float height, const std::string& name, const std::string& code,
                                  const MarketInfoTexts& texts);

// A call-auction quote (no trade yet, bid 1 equal to ask 1) takes bid 1 as
// its last price.
MarketInfoTexts BuildMarketInfoTexts(const MarketQuoteRecord& quote, int decimals);

class CMarketInformationUI : public zov::uikit::CControlUI {
 public:
  static constexpr std::string_view kClassName = "CMarketInformationUI";
  static constexpr int kContentWidth = 260;
  static constexpr int kContentHeight = 500;
  static constexpr int kInsetTop = 10;  // and 10 below the content, when the full grid fits
  static constexpr int kMinRow = 16;    // rows shrink to this before any is left out

  CMarketInformationUI();

  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  void DoPaint(zov::canvas::Canvas& canvas, const zov::uikit::RECT& paint_rect) override;

  void SetSymbol(const std::string& symbol);
  // Header texts; the next paint shows them.
  void SetName(const std::string& code, const std::string& name);
  void SetDecimals(int decimals);
  void SetQuote(const MarketQuoteRecord& quote);

  const std::string& symbol() const { return symbol_; }
  const std::string& code() const { return code_; }
  const std::string& name() const { return name_; }
  int decimals() const { return decimals_; }
  const MarketInfoTexts& texts() const { return texts_; }

 private:
  void PaintContent(zov::canvas::Canvas& canvas, float x0, float y0, float width,
                    const MarketInfoLayout& layout);

  std::string symbol_, code_, name_;
  int decimals_ = 2;
  MarketQuoteRecord quote_{};
  MarketInfoTexts texts_;
};

// The column of an order book and the lists below it (ticks, news): the
// book's box takes the room it needs first, the lists what is left, down to
// a few rows of theirs; so the book leaves out no rows beside empty lists.
class CQuoteColumnUI : public zov::uikit::CVerticalLayoutUI {
 public:
  static constexpr int kListRoom = 60;  // three rows of ticks at least

  std::string_view GetClass() const override;
  void SetPos(zov::uikit::RECT rc, bool need_invalidate = true) override;

 private:
  // The fixed-height panels met and the height each was laid out with.
  std::vector<std::pair<const zov::uikit::CControlUI*, int>> most_heights_;
};

// Lets layouts create the panel by its class name "MarketInformation", and
// its column by "QuoteColumn".
void RegisterMarketInformationClass();

}  // namespace quorvel::market
