#pragma once
// Texts and colours of the market-watch value labels: amount, inner/outer
// volume ratio, hot-spot rank, code and name, price and change. The looks
// are pure; the setters write a label only where it differs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "market/market_palette.h"
#include "net/market_info_records.h"

struct T_TickData;

namespace zov::uikit {
class CLabelUI;
}

namespace quorvel::market {

struct LabelLook {
  std::string text;
  std::optional<uint32_t> colour;  // empty: the label keeps its colour
};

LabelLook AmountLook(double amount, const MarketPalette& colours);
// fmt's "{:.Nf}" of `value` into `out` (at least 32 bytes) without its
// general float path; the same text for every value whose text fits in 31
// bytes (longer ones are cut there). Its length.
size_t FormatFixed(double value, int digits, char* out);
// The amount text into `out` (at least 32 bytes), for the UI tick; its length.
size_t FormatAmountText(double amount, char* out);
// The ratio text ("--" or two decimals) into `out` (at least 32 bytes) and its colour.
size_t FormatVolumeRatioText(int64_t outer_volume, int64_t inner_volume, const MarketPalette& colours,
                             char* out, uint32_t* colour);
LabelLook VolumeRatioLook(int64_t outer_volume, int64_t inner_volume, const MarketPalette& colours);
LabelLook HotspotRankLook(int32_t rank, const MarketPalette& colours);
uint32_t CodeColour(std::string_view symbol, const MarketPalette& colours);

struct NameLook {
  uint32_t colour = 0;
  bool zov_font = false;  // font index 4 of the layout
};
NameLook NameColour(const stZndpStockData& record, const MarketPalette& colours);
inline constexpr int kZovNameFont = 4;

// Effective last price (a matched auction shows the best bid) and its change colour.
double EffectiveLastPrice(const T_TickData& tick);
uint32_t ChangeColour(double last_price, double pre_close, const MarketPalette& colours);
// "{:.0Nf}" for N price digits (negative: 0).
std::string PriceText(double price, int digits);

// Writers; a null label is skipped. True when something changed.
bool ApplyLook(zov::uikit::CLabelUI* label, const LabelLook& look);
bool SetLabelText(zov::uikit::CLabelUI* label, std::string_view text, uint32_t colour);
void FormatAmountLabel(zov::uikit::CLabelUI* label, double amount);
void SetVolumeRatioLabel(zov::uikit::CLabelUI* label, int64_t outer_volume, int64_t inner_volume);
void SetHotspotRankLabel(zov::uikit::CLabelUI* label, int32_t rank);

}  // namespace quorvel::market
