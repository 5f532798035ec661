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

#include "mainframe/ticks/quote_snapshot.h"
#include "zov/uikit/control_ui.h"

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
};

// A call-auction quote (no trade yet, bid 1 equal to ask 1) takes bid 1 as
// its last price.
MarketInfoTexts BuildMarketInfoTexts(const MarketQuoteRecord& quote, int decimals);

class CMarketInformationUI : public zov::uikit::CControlUI {
 public:
  static constexpr std::string_view kClassName = "CMarketInformationUI";
  static constexpr int kContentWidth = 260;
  static constexpr int kContentHeight = 500;
  static constexpr int kInsetTop = 10;  // and 10 below the content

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
  void PaintContent(zov::canvas::Canvas& canvas, float x0, float y0, float width);

  std::string symbol_, code_, name_;
  int decimals_ = 2;
  MarketQuoteRecord quote_{};
  MarketInfoTexts texts_;
};

// Lets layouts create the panel by its class name "MarketInformation".
void RegisterMarketInformationClass();

}  // namespace quorvel::market
