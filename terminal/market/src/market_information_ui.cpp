#include "market/market_information_ui.h"

#include <fmt/format.h>

#include <cmath>
#include <mutex>

#include "app/dialog_kit/dialog_chrome.h"
#include "app/theme_palette.h"
#include "market/market_info_values.h"
#include "zov/canvas/canvas.h"
#include "zov/canvas/paint.h"
#include "zov/canvas/text_flags.h"

namespace quorvel::market {

using namespace zov::canvas;

namespace {

constexpr double kEpsilon = 1e-6;
constexpr float kRow = 20;
constexpr float kColumnX[] = {0, 56, 122, 178};
constexpr float kColumnW[] = {56, 66, 56, 82};

// A: left, centred vertically; B: right; C: centred.
constexpr uint32_t kFormatA = kTextLeft | kTextVCenter | kTextSingleLine | kTextNoClip;
constexpr uint32_t kFormatB = kTextRight | kTextTop | kTextSingleLine | kTextNoClip;
constexpr uint32_t kFormatC = kTextCenter | kTextTop | kTextSingleLine | kTextNoClip;

const FontSpec& LabelFont() {
  static const FontSpec font("Tahoma", 13, false);
  return font;
}
const FontSpec& ValueFont() {
  static const FontSpec font("Tahoma", 13, true);
  return font;
}
const FontSpec& HeaderFont() {
  static const FontSpec font("Tahoma", 16, true);
  return font;
}

std::string Price(double value, int decimals) {
  return fmt::format("{:.{}f}", value, decimals);
}

std::string PriceOrEmpty(double value, int decimals) {
  return value > kEpsilon ? Price(value, decimals) : std::string();
}

std::string TwoDecimalsOr(double value, bool shown, const char* suffix = "") {
  return shown ? fmt::format("{:.2f}{}", value, suffix) : std::string("--");
}

std::string MarketValue(double value) {
  if (value >= 1e8) return FormatScaledValue(value / 1e8, "亿");
  if (value > 0) return fmt::format("{:.0f}", value);
  return "--";
}

bool IsLight(uint32_t argb) {
  return ((argb >> 16) & 0xFF) > 224 && ((argb >> 8) & 0xFF) > 224 && (argb & 0xFF) > 224;
}

}  // namespace

MarketInfoTexts BuildMarketInfoTexts(const MarketQuoteRecord& q, int decimals) {
  MarketInfoTexts t;
  double last = q.lastPrice;
  const double bid1 = q.bidPrice[0];
  const double ask1 = q.askPrice[0];
  if (last <= kEpsilon && bid1 > kEpsilon && ask1 > kEpsilon && std::fabs(bid1 - ask1) < kEpsilon)
    last = bid1;
  t.last_price = Price(last, decimals);
  t.pre_close = Price(q.preClose, decimals);
  if (last > kEpsilon && q.preClose > kEpsilon) {
    const double change = last - q.preClose;
    const double percent = change / q.preClose * 100;
    if (change > kEpsilon) {
      t.change_value = change;
      t.change = "+" + Price(change, decimals);
      t.change_percent = fmt::format("+{:0.2f}%", percent);
    } else if (change < -kEpsilon) {
      t.change_value = change;
      t.change = Price(change, decimals);
      t.change_percent = fmt::format("{:0.2f}%", percent);
    } else {
      t.change = Price(0, decimals);
      t.change_percent = "0.00%";
    }
  } else {
    t.change = "-";
    t.change_percent = "-";
  }
  t.open = Price(q.open, decimals);
  t.high = Price(q.high, decimals);
  t.low = Price(q.low, decimals);
  t.average = Price(q.avgPrice, decimals);
  t.volume = FormatPanelVolume(q.volume);
  t.open_interest = FormatPanelVolume(q.openInterest);
  t.amount = FormatPanelAmount(q.turnover);
  for (int level = 0; level < 5; ++level) {
    t.ask_price[level] = PriceOrEmpty(q.askPrice[level], decimals);
    t.bid_price[level] = PriceOrEmpty(q.bidPrice[level], decimals);
    t.ask_volume[level] = FormatBookVolume(q.askVolume[level], false, level + 1);
    t.bid_volume[level] = FormatBookVolume(q.bidVolume[level], true, level + 1);
  }
  t.turnover_rate = TwoDecimalsOr(q.turnoverRate, q.turnoverRate > 0, "%");
  t.volume_ratio = TwoDecimalsOr(q.ratio, q.ratio > 0);
  t.outer_volume = q.outerVolume < 1 ? "--" : FormatLargeCount(q.outerVolume);
  t.inner_volume = q.innerVolume < 1 ? "--" : FormatLargeCount(q.innerVolume);
  t.limit_up = q.limitUp > 0 ? Price(q.limitUp, decimals) : "--";
  t.limit_down = q.limitDown > 0 ? Price(q.limitDown, decimals) : "--";
  t.net_assets = TwoDecimalsOr(q.netAssetsPerShare, q.netAssetsPerShare > 0);
  // A not-a-number ROE or EPS compares unequal to 0 and is shown as such.
  t.roe = TwoDecimalsOr(q.roe, !(q.roe == 0), "%");
  t.eps = TwoDecimalsOr(q.eps, !(q.eps == 0));
  t.pe = TwoDecimalsOr(q.pe, q.pe > 0);
  t.total_shares = FormatLargeCount(q.totalShares);
  t.float_shares = FormatLargeCount(q.floatShares);
  t.total_value = MarketValue(q.totalMarketValue);
  t.float_value = MarketValue(q.floatMarketValue);
  return t;
}

CMarketInformationUI::CMarketInformationUI() = default;

std::string_view CMarketInformationUI::GetClass() const {
  return kClassName;
}

void* CMarketInformationUI::GetInterface(std::string_view name) {
  if (name == kClassName) return this;
  return CControlUI::GetInterface(name);
}

void CMarketInformationUI::SetSymbol(const std::string& symbol) {
  symbol_ = symbol;
  Invalidate();
}

void CMarketInformationUI::SetName(const std::string& code, const std::string& name) {
  code_ = code;
  name_ = name;
}

void CMarketInformationUI::SetDecimals(int decimals) {
  decimals_ = decimals;
}

void CMarketInformationUI::SetQuote(const MarketQuoteRecord& quote) {
  quote_ = quote;
  texts_ = BuildMarketInfoTexts(quote, decimals_);
  Invalidate();
}

void CMarketInformationUI::DoPaint(Canvas& canvas, const zov::uikit::RECT& /*paint_rect*/) {
  const zov::uikit::RECT& pos = GetPos();
  const float width = static_cast<float>(pos.right - pos.left);
  const float height = static_cast<float>(pos.bottom - pos.top);
  const RectF bounds =
      RectF::FromXYWH(static_cast<float>(pos.left), static_cast<float>(pos.top), width, height);
  const app::ThemePalette& palette = app::CurrentThemePalette();
  CanvasSaver saver(canvas);
  canvas.ClipRect(bounds);
  canvas.DrawRect(bounds, Paint::Fill(palette.panelBackground, false));
  if (IsLight(palette.panelBackground) && width > 2 && height > 2) {
    canvas.DrawRect(RectF::FromXYWH(bounds.left + 0.5f, bounds.top + 0.5f, width - 1, height - 1),
                    Paint::Stroke(palette.border, 1, false));
  }
  PaintContent(canvas, bounds.left, bounds.top + kInsetTop, width);
}

void CMarketInformationUI::PaintContent(Canvas& canvas, float x0, float y0, float width) {
  const app::ThemePalette& palette = app::CurrentThemePalette();
  const auto direction = [&](double change) {
    return change > kEpsilon ? palette.riseText : change < -kEpsilon ? palette.fallText : palette.text;
  };
  const auto versus_close = [&](double price) { return direction(price - quote_.preClose); };
  const auto text = [&](const std::string& s, float x, float y, float w, const FontSpec& font,
                        uint32_t colour, uint32_t format) {
    if (!s.empty()) canvas.DrawTextInRect(s, RectF::FromXYWH(x, y, w, kRow), font, colour, format);
  };
  const auto label = [&](const char* source, int column, float y) {
    text(PanelLabelText(source), x0 + kColumnX[column], y, kColumnW[column], LabelFont(),
         palette.secondaryText, kFormatA);
  };
  const auto value = [&](const std::string& s, int column, float y, uint32_t colour) {
    text(s, x0 + kColumnX[column], y, kColumnW[column], ValueFont(), colour, kFormatB);
  };

  const uint32_t header = direction(texts_.change_value);
  text(name_, x0, y0, 110, HeaderFont(), palette.text, kFormatB);
  text(code_, x0 + 110, y0, 110, HeaderFont(), palette.text, kFormatA);
  text(texts_.last_price, x0, y0 + 20, 80, HeaderFont(), header, kFormatA);
  text(texts_.change, x0 + 80, y0 + 20, 70, ValueFont(), header, kFormatC);
  text(texts_.change_percent, x0 + 150, y0 + 20, 70, ValueFont(), header, kFormatB);

  const Paint line = Paint::Stroke(palette.listLine, 1, false);
  for (float y : {40.0f, 140.0f, 240.0f}) canvas.DrawLine(x0, y0 + y + 0.5f, x0 + width, y0 + y + 0.5f, line);

  static const char* const kAsks[] = {"卖一", "卖二", "卖三", "卖四", "卖五"};
  static const char* const kBids[] = {"买一", "买二", "买三", "买四", "买五"};
  for (int level = 0; level < 5; ++level) {
    const float ask_y = y0 + 40 + kRow * static_cast<float>(4 - level);
    const float bid_y = y0 + 140 + kRow * static_cast<float>(level);
    label(kAsks[level], 0, ask_y);
    value(texts_.ask_price[level], 1, ask_y, versus_close(quote_.askPrice[level]));
    value(texts_.ask_volume[level], 2, ask_y, palette.text);
    label(kBids[level], 0, bid_y);
    value(texts_.bid_price[level], 1, bid_y, versus_close(quote_.bidPrice[level]));
    value(texts_.bid_volume[level], 2, bid_y, palette.text);
  }

  struct Row {
    const char* label1;
    const std::string* value1;
    uint32_t colour1;
    const char* label2;
    const std::string* value2;
    uint32_t colour2;
  };
  static const std::string kZero = "0";
  const Row rows[] = {
      {"最新", &texts_.last_price, header, "均价", &texts_.average, versus_close(quote_.avgPrice)},
      {"涨幅", &texts_.change_percent, header, "涨跌", &texts_.change, header},
      {"总手", &texts_.volume, palette.text, "金额", &texts_.amount, palette.text},
      {"最高", &texts_.high, versus_close(quote_.high), "最低", &texts_.low, versus_close(quote_.low)},
      {"今开", &texts_.open, versus_close(quote_.open), "昨收", &texts_.pre_close, palette.text},
      {"昨仓", &kZero, palette.riseText, "持仓", &texts_.open_interest, palette.riseText},
      {"涨停", &texts_.limit_up, palette.riseText, "跌停", &texts_.limit_down, palette.fallText},
      {"换手", &texts_.turnover_rate, palette.text, "量比", &texts_.volume_ratio, palette.text},
      {"外盘", &texts_.outer_volume, palette.riseText, "内盘", &texts_.inner_volume, palette.fallText},
      {"净资产", &texts_.net_assets, palette.text, "ROE", &texts_.roe, palette.text},
      {"收益(一)", &texts_.eps, palette.text, "PE(动)", &texts_.pe, palette.text},
      {"总股本", &texts_.total_shares, palette.text, "总值", &texts_.total_value, palette.text},
      {"流通股", &texts_.float_shares, palette.text, "流值", &texts_.float_value, palette.text},
  };
  float y = y0 + 240;
  for (const Row& row : rows) {
    label(row.label1, 0, y);
    value(*row.value1, 1, y, row.colour1);
    label(row.label2, 2, y);
    value(*row.value2, 3, y, row.colour2);
    y += kRow;
  }
}

void RegisterMarketInformationClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    app::RegisterMarketControlClass("MarketInformation", [] { return new CMarketInformationUI(); });
  });
}

}  // namespace quorvel::market
