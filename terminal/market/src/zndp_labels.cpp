/*
 * Turns quote figures and stock flags into display text and palette colours, and writes them to
 * labels. FormatFixed does the number work in a caller's buffer; the amount and volume ratio
 * formatters build on it, and the Look functions wrap the result as text with a colour. ApplyLook
 * and SetLabelText then compare with what the label shows and write only the parts that differ.
 * Nothing here keeps state between calls; the three label setters at the end read the current
 * market palette each time.
 */
#include "market/zndp_labels.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mainframe/ticks/ui_tick_refresher.h"
#include "net/market_records.h"
#include "zov/uikit/label_ui.h"

namespace quorvel::market {

// Writes no terminating zero, so callers use the returned size; out needs room for 31 characters,
// the limit of the general path. For 3.14159 and 2 digits the scaled value is 314.159, units
// become 314, and dividing by 100 gives 3 and 14. Negative digits count as 0.
size_t FormatFixed(double value, int digits, char* out) {
  static constexpr double kScale[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
  const auto general = [&] {
    return static_cast<size_t>(
        fmt::format_to_n(out, 31, FMT_COMPILE("{:.{}f}"), value, std::max(0, digits)).out - out);
  };
  if (digits < 0 || digits > 6 || !std::isfinite(value)) return general();
  const double magnitude = std::abs(value) * kScale[digits];
  // Far from a rounding tie and small enough, rounding the scaled value gives
  // the exact decimal rounding; near a tie fmt decides.
  const double below = std::floor(magnitude);
  if (magnitude >= 1e15 || std::abs(magnitude - below - 0.5) < 1e-6) return general();
  const auto units = static_cast<uint64_t>(magnitude - below < 0.5 ? below : below + 1);
  size_t size = 0;
  if (std::signbit(value)) out[size++] = '-';
  const uint64_t whole = units / static_cast<uint64_t>(kScale[digits]);
  const fmt::format_int whole_text(whole);
  std::memcpy(out + size, whole_text.data(), whole_text.size());
  size += whole_text.size();
  if (digits > 0) {
    out[size++] = '.';
    // Filled from the right so that leading zeros survive: 0.056 with 2 digits gives units 6,
    // whole 0 and fraction 6, written as 0.06.
    uint64_t fraction = units % static_cast<uint64_t>(kScale[digits]);
    for (int place = digits - 1; place >= 0; --place) {
      out[size + static_cast<size_t>(place)] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    size += static_cast<size_t>(digits);
  }
  return size;
}

// The bounds are strict, and within 万 the decimals shrink as the figure grows: 35,000 gives 3.50万,
// 2,500,000 gives 250.0万 and 45,600,000 gives 4560万, while 3,277,000,000 gives 32.77亿. Exactly 1e8
// is still 10000万; zero and negative figures take the last branch, without a unit.
size_t FormatAmountText(double x, char* out) {
  static constexpr std::string_view kYi = "亿", kWan = "万";
  size_t size = 0;
  std::string_view unit;
  if (x > 1e8) {
    size = FormatFixed(x / 1e8, 2, out);
    unit = kYi;
  } else if (x > 1e7) {
    size = FormatFixed(x / 1e4, 0, out);
    unit = kWan;
  } else if (x > 1e6) {
    size = FormatFixed(x / 1e4, 1, out);
    unit = kWan;
  } else if (x > 1e4) {
    size = FormatFixed(x / 1e4, 2, out);
    unit = kWan;
  } else {
    size = FormatFixed(x, 1, out);
  }
  // No unit leaves the view's data null, which memcpy may not be handed.
  if (!unit.empty()) std::memcpy(out + size, unit.data(), unit.size());
  return size + unit.size();
}

LabelLook AmountLook(double x, const MarketPalette& c) {
  char text[32];
  const size_t size = FormatAmountText(x, text);
  return {std::string(text, size), x > 1e9 ? c.large_amount : c.research_tag};
}

size_t FormatVolumeRatioText(int64_t outer, int64_t inner, const MarketPalette& c, char* out,
                             uint32_t* colour) {
  if (outer <= 0) {
    *colour = c.secondary_text;
    out[0] = out[1] = '-';
    return 2;
  }
  // The ratio is inner over outer, so an outer volume of zero had to leave above. Inner 800
  // against outer 1000 gives 0.80 and the rise colour; from 1 up to just below 1.6 the preset fall
  // colour stays.
  const double r = static_cast<double>(inner) / static_cast<double>(outer);
  *colour = c.fall;
  if (r <= 0.7) {
    *colour = c.large_amount;
  } else if (r >= 1.6) {
    *colour = c.research_tag;
  } else if (r < 1) {
    *colour = c.rise;
  }
  return FormatFixed(r, 2, out);
}

LabelLook VolumeRatioLook(int64_t outer, int64_t inner, const MarketPalette& c) {
  char text[32];
  uint32_t colour = 0;
  const size_t size = FormatVolumeRatioText(outer, inner, c, text, &colour);
  return {std::string(text, size), colour};
}

// A rank of 0 or less returns no colour; ApplyLook then clears the text and leaves the label's
// colour alone.
LabelLook HotspotRankLook(int32_t n, const MarketPalette& c) {
  if (n <= 0) return {"", std::nullopt};
  uint32_t colour = c.primary_text;
  if (n <= 3) {
    colour = c.rise;
  } else if (n <= 6) {
    colour = c.positive_mark;
  } else if (n <= 9) {
    colour = c.negative_mark;
  }
  return {fmt::format("{}", n), colour};
}

uint32_t CodeColour(std::string_view symbol, const MarketPalette& c) {
  return symbol.substr(0, 3) == "sz3" ? c.special_code : c.primary_text;
}

// A hotspot rank goes before the topics, and among these the first set flag decides. The zov font
// is given only to a ranked stock.
NameLook NameColour(const stZndpStockData& r, const MarketPalette& c) {
  if (r.hotspot_rank >= 1) return {c.rise, r.in_zov};
  const bool topics[] = {r.in_rd1, r.in_rd2, r.in_rd3, r.in_rd4, r.in_rd5};
  for (size_t i = 0; i < 5; ++i) {
    if (topics[i]) return {c.hot_topic[i], false};
  }
  return {c.primary_text, false};
}

double EffectiveLastPrice(const T_TickData& tick) {
  return quorvel::mainframe::DisplayPrice(tick);
}

uint32_t ChangeColour(double p, double c, const MarketPalette& colours) {
  if (p <= 1e-9 || c <= 1e-9) return colours.flat;
  const double change = (p - c) / c * 100;
  return change > 1e-6 ? colours.rise : change < -1e-6 ? colours.fall : colours.flat;
}

std::string PriceText(double price, int digits) {
  return fmt::format("{:.{}f}", price, digits < 0 ? 0 : digits);
}

bool SetLabelText(zov::uikit::CLabelUI* label, std::string_view text, uint32_t colour) {
  if (label == nullptr) return false;
  bool changed = false;
  if (label->GetText() != text) {
    label->SetText(std::string(text));
    changed = true;
  }
  if (label->GetTextColor() != colour) {
    label->SetTextColor(colour);
    changed = true;
  }
  return changed;
}

bool ApplyLook(zov::uikit::CLabelUI* label, const LabelLook& look) {
  if (label == nullptr) return false;
  if (look.colour) return SetLabelText(label, look.text, *look.colour);
  if (label->GetText() == look.text) return false;
  label->SetText(look.text);
  return true;
}

void FormatAmountLabel(zov::uikit::CLabelUI* label, double amount) {
  if (label) ApplyLook(label, AmountLook(amount, CurrentMarketColours()));
}

void SetVolumeRatioLabel(zov::uikit::CLabelUI* label, int64_t outer, int64_t inner) {
  if (label) ApplyLook(label, VolumeRatioLook(outer, inner, CurrentMarketColours()));
}

void SetHotspotRankLabel(zov::uikit::CLabelUI* label, int32_t rank) {
  if (label) ApplyLook(label, HotspotRankLook(rank, CurrentMarketColours()));
}

}  // namespace quorvel::market
