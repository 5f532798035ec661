/*
 * Draws a quote panel (two header lines, a five-level order book and thirteen rows of label and
 * value pairs) and sizes the column that holds it. SetQuote turns a record into texts once through
 * BuildMarketInfoTexts; DoPaint then has LayoutMarketInfo place them for the current size and
 * PaintContent draw them. Layout and painting must use the same font for a text, or its box no
 * longer fits. CQuoteColumnUI sets the height limits of the book's box before the base class lays
 * out the column, then lets the tick lists pick their rows.
 */
#include "market/market_information_ui.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/dialog_kit/dialog_chrome.h"
#include "app/theme_palette.h"
#include "market/market_info_values.h"
#include "market/tick_list_rows.h"
#include "zov/canvas/canvas.h"
#include "zov/canvas/paint.h"
#include "zov/canvas/text_flags.h"
#include "zov/canvas/text_measurer.h"
#include "zov/time_text.h"
#include "zov/uikit/horizontal_layout_ui.h"
#include "zov/uikit/list_ui.h"

namespace quorvel::market {

using namespace zov::canvas;

namespace {

// Prices at or below this count as absent, and differences within it count as no change, so
// rounding noise in a double gives neither a sign nor a colour.
constexpr double kEpsilon = 1e-6;
constexpr float kFullRow = 20;
constexpr float kCompactInset = 4;
constexpr int kHeaderRows = 2;
// Five asks and five bids make the 10, the quote rows the 13: 25 rows with the header, or 500 px
// at the full row height.
constexpr int kGridRows = kHeaderRows + 10 + 13;
constexpr float kLabelColumn = 56;
// FitMarketInfoColumns repeats 66 and 82 when it scales the two columns, so a change here has to
// be made there too.
constexpr float kValueColumns = 66 + 82;
// A label ends this far before its value's column.
constexpr float kLabelGap = 4;
// A value ends this far before the next column's label starts, so the two
// never read as one word ("10.83均价").
constexpr float kValueGap = 6;
constexpr float kPad = 4;            // the header's left and right margin
constexpr float kGap = 8;            // between two texts of a header line
constexpr float kMinNameWidth = 32;  // two characters of the header font
constexpr const char* kTimeFormat = "%m-%d %H:%M:%S";

// A: left, centred vertically; B: right.
constexpr uint32_t kFormatA = kTextLeft | kTextVCenter | kTextSingleLine | kTextNoClip;
// Without clipping, a right-aligned value can reach left out of its rectangle. QuoteValueFont
// counts on this when it lends a value the unused part of its label's column.
constexpr uint32_t kFormatB = kTextRight | kTextTop | kTextSingleLine | kTextNoClip;

// Each of these fonts is built on the first call and shared from then on, so the returned
// reference stays valid.
const FontSpec& LabelFont() {
  static const FontSpec font("Tahoma", 13, false);
  return font;
}
const FontSpec& ValueFont() {
  static const FontSpec font("Tahoma", 13, true);
  return font;
}
const FontSpec& TimeFont() {
  static const FontSpec font("Tahoma", 12, false);
  return font;
}
const FontSpec& HeaderFont() {
  static const FontSpec font("Tahoma", 16, true);
  return font;
}

// The precision is a run-time argument of the format: Price(10.5, 3) gives "10.500".
std::string Price(double value, int decimals) {
  return fmt::format("{:.{}f}", value, decimals);
}

// For book levels, where an absent price leaves its cell blank instead of showing "0.00".
std::string PriceOrEmpty(double value, int decimals) {
  return value > kEpsilon ? Price(value, decimals) : std::string();
}

// The caller decides what counts as present, since the test differs: a ratio has to be positive,
// while ROE and EPS may be negative and only 0 hides them.
std::string TwoDecimalsOr(double value, bool shown, const char* suffix = "") {
  return shown ? fmt::format("{:.2f}{}", value, suffix) : std::string("--");
}

// From a hundred million up the value is given in 亿, so 2.5e10 is passed on as 250; below that it
// is written out in full digits. Zero, a negative value and a not-a-number fail both tests and
// give "--".
std::string MarketValue(double value) {
  if (value >= 1e8) return FormatScaledValue(value / 1e8, "亿");
  if (value > 0) return fmt::format("{:.0f}", value);
  return "--";
}

// The book's labels (level 1 first) and the quote rows' two label columns.
constexpr const char* kAsks[] = {"卖一", "卖二", "卖三", "卖四", "卖五"};
constexpr const char* kBids[] = {"买一", "买二", "买三", "买四", "买五"};
// The index in these two arrays is the quote row's number. It has to agree with the order of the
// rows table in PaintContent, or values appear beside the wrong labels.
constexpr const char* kQuoteLabels1[] = {"最新", "涨幅", "总手",   "最高",     "今开",   "昨仓",  "涨停",
                                         "换手", "外盘", "净资产", "收益(一)", "总股本", "流通股"};
constexpr const char* kQuoteLabels2[] = {"均价", "涨跌", "金额", "最低",   "昨收", "持仓", "跌停",
                                         "量比", "内盘", "ROE",  "PE(动)", "总值", "流值"};

// Each colour channel must be above 224; the alpha byte is not looked at.
bool IsLight(uint32_t argb) {
  return ((argb >> 16) & 0xFF) > 224 && ((argb >> 8) & 0xFF) > 224 && (argb & 0xFF) > 224;
}

}  // namespace

// Formats a whole record without drawing or measuring anything. An absent value ends up as "--",
// "-", an empty string or a plain zero depending on the field, and later steps rely on the empty
// ones: they get no box and are not drawn.
MarketInfoTexts BuildMarketInfoTexts(const MarketQuoteRecord& q, int decimals) {
  MarketInfoTexts t;
  double last = q.lastPrice;
  const double bid1 = q.bidPrice[0];
  const double ask1 = q.askPrice[0];
  // With no last price, a best bid and best ask that agree stand in for it. With both at 10.50 and
  // a previous close of 10.00 the panel shows 10.50, +0.50 and +5.00%.
  if (last <= kEpsilon && bid1 > kEpsilon && ask1 > kEpsilon && std::fabs(bid1 - ask1) < kEpsilon)
    last = bid1;
  t.last_price = Price(last, decimals);
  t.pre_close = Price(q.preClose, decimals);
  // The percentage divides by the previous close, so both prices must be present before any change
  // is worked out.
  if (last > kEpsilon && q.preClose > kEpsilon) {
    const double change = last - q.preClose;
    const double percent = change / q.preClose * 100;
    if (change > kEpsilon) {
      t.change_value = change;
      t.change = "+" + Price(change, decimals);
      t.change_percent = fmt::format("+{:0.2f}%", percent);
    } else if (change < -kEpsilon) {
      // A negative number brings its own minus sign, so only the rising case adds a sign by hand.
      t.change_value = change;
      t.change = Price(change, decimals);
      t.change_percent = fmt::format("{:0.2f}%", percent);
    } else {
      // Built from a literal 0, because a tiny negative difference would be formatted as "-0.00".
      t.change = Price(0, decimals);
      t.change_percent = "0.00%";
    }
  } else {
    t.change = "-";
    t.change_percent = "-";
  }
  // These prices are formatted as they come, so an absent one reads "0.00" with two decimals,
  // unlike the limit prices further down, which turn into "--".
  t.open = Price(q.open, decimals);
  t.high = Price(q.high, decimals);
  t.low = Price(q.low, decimals);
  t.average = Price(q.avgPrice, decimals);
  t.volume = FormatPanelVolume(q.volume);
  t.open_interest = FormatPanelVolume(q.openInterest);
  t.amount = FormatPanelAmount(q.turnover);
  // The arrays count from 0 while FormatBookVolume is given the level counted from 1.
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
  // A time that cannot be formatted is cleared to an empty string, which LayoutMarketInfo takes as
  // "no time" and leaves out of the header.
  if (q.time > 0) {
    t.time = zov::FormatUtcTime(q.time, kTimeFormat);
    if (t.time == zov::kNoTimeText) t.time.clear();
  }
  return t;
}

void FitMarketInfoColumns(MarketInfoLayout& layout, float width, float label1_width, float label2_width) {
  // The first label column also holds the panel's left margin. The standard 56 px therefore hold
  // until a label is wider than 48 px in the first column or 52 px in the second.
  const float label1 = std::max(kLabelColumn, kPad + std::ceil(label1_width) + kLabelGap);
  const float label2 = std::max(kLabelColumn, std::ceil(label2_width) + kLabelGap);
  if (label1 == kLabelColumn && label2 == kLabelColumn) return;  // the grid as drawn in Chinese
  // The value columns keep their widths where the panel has them, else share
  // what the labels leave in their proportion.
  const float room = std::max(0.0f, width - label1 - label2);
  // Capped at 1, so a wide panel does not stretch the value columns. With a width of 240 and
  // labels of 70 and 60 px, the label columns take 78 and 64, which leaves 98 of the 148 wanted;
  // the values get 43 and 54.
  const float scale = std::min(1.0f, room / kValueColumns);
  // Rounding down keeps the four columns within the width whenever the two label columns fit in
  // it.
  const float value1 = std::floor(66 * scale);
  const float value2 = std::floor(82 * scale);
  const float widths[4] = {label1, value1, label2, value2};
  float x = 0;
  for (int i = 0; i < 4; ++i) {
    layout.column_x[i] = x;
    layout.column_w[i] = widths[i];
    x += widths[i];
  }
}

// Works from the outside in: column widths, row height, how many rows of each kind fit, then the
// two header lines. The boxes are relative to the top-left corner of the content without its
// inset, which DoPaint adds. A box left empty means that its text is not drawn.
MarketInfoLayout LayoutMarketInfo(float width, float height, const std::string& name, const std::string& code,
                                  const MarketInfoTexts& texts) {
  MarketInfoLayout l;
  {
    zov::canvas::ITextMeasurer& measure = zov::canvas::TextMeasurer();
    const auto widest = [&](auto begin, auto end) {
      float w = 0;
      for (auto it = begin; it != end; ++it)
        w = std::max(w, measure.Advance(LabelFont(), PanelLabelText(*it)));
      return w;
    };
    // Book labels and the first quote labels share one column, so the widest of all three sets
    // decides its width. They are measured as PanelLabelText returns them, not as written in the
    // arrays.
    const float book =
        std::max(widest(std::begin(kAsks), std::end(kAsks)), widest(std::begin(kBids), std::end(kBids)));
    const float first = std::max(book, widest(std::begin(kQuoteLabels1), std::end(kQuoteLabels1)));
    FitMarketInfoColumns(l, width, first, widest(std::begin(kQuoteLabels2), std::end(kQuoteLabels2)));
  }
  // Too low for 25 full rows: the inset shrinks first, because the row height is worked out from
  // what it leaves. A height of 400 leaves 392, and 392 / 25 rounds down to rows of 15 px, unless
  // kMinRow is higher.
  if (height < kGridRows * kFullRow + 2 * l.inset) {
    l.inset = kCompactInset;
    l.row = std::clamp(std::floor((height - 2 * l.inset) / kGridRows),
                       static_cast<float>(CMarketInformationUI::kMinRow), kFullRow);
  }
  const int fit = static_cast<int>(std::floor((height - 2 * l.inset) / l.row));
  l.header_rows = std::clamp(fit, 0, kHeaderRows);
  // The header counts first, then the book, then the quote rows. A book level needs two rows, one
  // ask and one bid, and quote rows start only after ten book rows. If 16 rows fit, 14 remain:
  // five levels and four quote rows. If 9 fit, 7 remain: three levels and no quote rows.
  const int rows = fit - kHeaderRows;
  l.book_levels = std::clamp(rows / 2, 0, 5);
  l.quote_rows = std::clamp(rows - 10, 0, 13);

  zov::canvas::ITextMeasurer& measure = zov::canvas::TextMeasurer();
  // Rounded up so that a box is never narrower than its text; an empty text has no width at all.
  const auto advance = [&](const FontSpec& font, const std::string& s) {
    return s.empty() ? 0.0f : std::ceil(measure.Advance(font, s));
  };
  const float right = width - kPad;
  // Line 2: last price, change, change percent, one after the other.
  float x = kPad;
  // Places a text and moves x past it. An absent text returns an empty box and leaves x alone, so
  // it does not cost a gap either.
  const auto next = [&](float w) {
    if (w <= 0) return RectF{};
    const RectF box = RectF::FromXYWH(x, l.row, w, l.row);
    x += w + kGap;
    return box;
  };
  l.last = next(advance(HeaderFont(), texts.last_price));
  l.change = next(advance(ValueFont(), texts.change));
  l.percent = next(advance(ValueFont(), texts.change_percent));
  // Takes back the gap after the last text. With nothing on the line this is -4, and the gap added
  // in the test below brings it back to the left margin.
  const float line2_end = x - kGap;

  // Line 1: the name, then the code. The quote's time goes at the right end
  // of line 1 when it fits there, else at the end of line 2; failing both,
  // without its date; at last beside a shortened name.
  const float name_w = advance(HeaderFont(), name);
  const float code_w = advance(HeaderFont(), code);
  const float code_room = code_w > 0 ? code_w + kGap : 0;
  float name_room = right - kPad - code_room;
  if (!texts.time.empty()) {
    const std::string& full = texts.time;
    const size_t blank = full.find(' ');
    const std::string clock = blank == std::string::npos ? full : full.substr(blank + 1);
    bool placed = false;
    for (const std::string* candidate : {&full, &clock}) {
      const float w = advance(TimeFont(), *candidate);
      if (name_w + code_room + kGap + w <= right - kPad) {
        l.time = RectF::FromXYWH(right - w, 0, w, l.row);
      } else if (line2_end + kGap + w <= right) {
        l.time = RectF::FromXYWH(right - w, l.row, w, l.row);
      } else {
        continue;
      }
      l.time_text = *candidate;
      placed = true;
      break;
    }
    const float clock_w = advance(TimeFont(), clock);
    // The name gives way only while it keeps 32 px, or its full width if that is less. With 100 px
    // of room and a clock of 50, the name is left 42 px and the clock is placed.
    if (!placed && name_room - kGap - clock_w >= std::min(name_w, kMinNameWidth)) {
      l.time = RectF::FromXYWH(right - clock_w, 0, clock_w, l.row);
      l.time_text = clock;
      name_room -= kGap + clock_w;
    }
  }
  if (l.header_rows < 2) {
    for (RectF* box : {&l.last, &l.change, &l.percent}) *box = RectF{};
    if (l.time.top > 0) l.time = RectF{};
  }
  // Name and code have not been placed yet, so clearing the time is enough to leave the header
  // empty.
  if (l.header_rows < 1) {
    l.time = RectF{};
    return l;
  }
  // The room can be negative when the code alone is wider than the line; the name is then dropped
  // and the code starts at the left margin.
  const float shown_name = std::clamp(name_room, 0.0f, name_w);
  l.name_elided = shown_name < name_w;
  if (shown_name > 0) l.name = RectF::FromXYWH(kPad, 0, shown_name, l.row);
  if (code_w > 0) {
    const float code_x = shown_name > 0 ? kPad + shown_name + kGap : kPad;
    l.code = RectF::FromXYWH(code_x, 0, std::min(code_w, right - code_x), l.row);
  }
  return l;
}

CMarketInformationUI::CMarketInformationUI() = default;

std::string_view CMarketInformationUI::GetClass() const {
  return kClassName;
}

// The pointer comes back as void*, so a caller has to cast it to CMarketInformationUI itself and
// not to a base class. Other names go to the base class.
void* CMarketInformationUI::GetInterface(std::string_view name) {
  if (name == kClassName) return this;
  return CControlUI::GetInterface(name);
}

// Only the symbol changes here: the previous quote and name stay on the panel until SetQuote and
// SetName replace them.
void CMarketInformationUI::SetSymbol(const std::string& symbol) {
  symbol_ = symbol;
  Invalidate();
}

// Does not ask for a repaint. The new name appears with the next one, such as the one SetSymbol or
// SetQuote requests.
void CMarketInformationUI::SetName(const std::string& code, const std::string& name) {
  code_ = code;
  name_ = name;
}

// Has to come before SetQuote, because texts already built keep the decimals they were formatted
// with.
void CMarketInformationUI::SetDecimals(int decimals) {
  decimals_ = decimals;
}

// The record is kept beside its texts because PaintContent compares its raw prices with the
// previous close to choose colours.
void CMarketInformationUI::SetQuote(const MarketQuoteRecord& quote) {
  quote_ = quote;
  texts_ = BuildMarketInfoTexts(quote, decimals_);
  Invalidate();
}

namespace {

// A book volume of seven digits is wider than its column: the volumes then
// end further right, over the empty fourth column, all on one edge, rather
// than running into their prices.
float BookVolumeRight(const MarketInfoLayout& layout, const MarketInfoTexts& texts, int levels, float width) {
  // With the third column at 122 and 56 px wide, the usual edge is 172. A volume of 60 px needs
  // 122 + 4 + 60 = 186, and then every volume ends at 186.
  float right = layout.column_x[2] + layout.column_w[2] - kValueGap;
  for (int level = 0; level < levels; ++level) {
    for (const std::string* s : {&texts.ask_volume[level], &texts.bid_volume[level]}) {
      if (!s->empty())
        right = std::max(right,
                         layout.column_x[2] + kLabelGap + std::ceil(TextMeasurer().Advance(ValueFont(), *s)));
    }
  }
  // However long a volume is, the shared edge stops at the panel's right margin.
  return std::min(right, width - kPad);
}

// A quote value wider than what its label leaves (a ten-digit volume in 万)
// is drawn a size smaller, down to 10 px, rather than over its label.
FontSpec QuoteValueFont(const MarketInfoLayout& layout, const char* label_source, const std::string& s,
                        int column) {
  const float gap = column == 3 ? kPad : kValueGap;
  const float right = layout.column_x[column] + layout.column_w[column] - gap;
  const float margin = column == 1 ? kPad : 0;
  // Uses the label's measured width rather than its column, so a short label leaves more room for
  // its value.
  const float label_end = layout.column_x[column - 1] + margin +
                          std::ceil(TextMeasurer().Advance(LabelFont(), PanelLabelText(label_source)));
  const float room = right - label_end - kLabelGap;
  FontSpec font = ValueFont();
  // Starts from the 13 px font and tries 12, 11 and 10 in turn, stopping at the first that fits.
  // At 10 the loop ends whether the text fits or not.
  for (float size = 12; size >= 10 && TextMeasurer().Advance(font, s) > room; --size)
    font = FontSpec("Tahoma", size, true);
  return font;
}

}  // namespace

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
    // The half pixel puts the centre of a one-pixel stroke in the middle of a pixel, so the frame
    // is drawn sharp and stays inside the bounds.
    canvas.DrawRect(RectF::FromXYWH(bounds.left + 0.5f, bounds.top + 0.5f, width - 1, height - 1),
                    Paint::Stroke(palette.border, 1, false));
  }
  // Laid out anew on each paint, so a changed size, name or quote needs no layout state to be
  // updated.
  const MarketInfoLayout layout = LayoutMarketInfo(width, height, name_, code_, texts_);
  PaintContent(canvas, bounds.left, bounds.top + layout.inset, width, layout);
}

void CMarketInformationUI::PaintContent(Canvas& canvas, float x0, float y0, float width,
                                        const MarketInfoLayout& layout) {
  const float row_h = layout.row;
  const app::ThemePalette& palette = app::CurrentThemePalette();
  // Uses the same tolerance as BuildMarketInfoTexts, so a change shown as 0 also gets the neutral
  // colour.
  const auto direction = [&](double change) {
    return change > kEpsilon ? palette.riseText : change < -kEpsilon ? palette.fallText : palette.text;
  };
  // An absent book price of 0 would come out as falling, but its text is empty and is never drawn.
  const auto versus_close = [&](double price) { return direction(price - quote_.preClose); };
  const auto text = [&](const std::string& s, float x, float y, float w, const FontSpec& font,
                        uint32_t colour, uint32_t format) {
    if (!s.empty()) canvas.DrawTextInRect(s, RectF::FromXYWH(x, y, w, row_h), font, colour, format);
  };
  const auto boxed = [&](const std::string& s, const RectF& box, const FontSpec& font, uint32_t colour,
                         uint32_t format) {
    if (!box.IsEmpty()) text(s, x0 + box.left, y0 + box.top, box.width(), font, colour, format);
  };
  // The first column keeps the header's margin: a neighbour's text (a chart's
  // price axis) may end at the panel's edge.
  const auto label = [&](const char* source, int column, float y) {
    const float margin = column == 0 ? kPad : 0;
    text(PanelLabelText(source), x0 + layout.column_x[column] + margin, y, layout.column_w[column] - margin,
         LabelFont(), palette.secondaryText, kFormatA);
  };
  const auto value = [&](const std::string& s, int column, float y, uint32_t colour) {
    const float gap = column == 3 ? kPad : kValueGap;
    text(s, x0 + layout.column_x[column], y, layout.column_w[column] - gap, ValueFont(), colour, kFormatB);
  };
  const auto quote_value = [&](const char* label_source, const std::string& s, int column, float y,
                               uint32_t colour) {
    const float gap = column == 3 ? kPad : kValueGap;
    text(s, x0 + layout.column_x[column], y, layout.column_w[column] - gap,
         QuoteValueFont(layout, label_source, s, column), colour, kFormatB);
  };

  // Last price, change and percentage share this one colour. It comes from the change already
  // worked out, so it also fits a price taken from the book.
  const uint32_t header = direction(texts_.change_value);
  // The name is cut with "…" only when the layout shortened it.
  constexpr uint32_t kLine = kTextLeft | kTextVCenter | kTextSingleLine;
  boxed(name_, layout.name, HeaderFont(), palette.text,
        layout.name_elided ? kLine | kTextEndEllipsis : kLine | kTextNoClip);
  boxed(code_, layout.code, HeaderFont(), palette.text, kLine | kTextNoClip);
  boxed(layout.time_text, layout.time, TimeFont(), palette.secondaryText, kLine | kTextNoClip);
  boxed(texts_.last_price, layout.last, HeaderFont(), header, kLine | kTextNoClip);
  boxed(texts_.change, layout.change, ValueFont(), header, kLine | kTextNoClip);
  boxed(texts_.change_percent, layout.percent, ValueFont(), header, kLine | kTextNoClip);

  const Paint line = Paint::Stroke(palette.listLine, 1, false);
  const auto separator = [&](float y) { canvas.DrawLine(x0, y + 0.5f, x0 + width, y + 0.5f, line); };
  // From here on y is a running position: each row is drawn at y and then moves it down by one row
  // height.
  float y = y0 + static_cast<float>(layout.header_rows) * row_h;
  if (layout.book_levels > 0 || layout.quote_rows > 0) separator(y);

  const int levels = layout.book_levels;
  const float volume_right = BookVolumeRight(layout, texts_, levels, width);
  const auto volume = [&](const std::string& s, float at) {
    text(s, x0 + layout.column_x[2], at, volume_right - layout.column_x[2], ValueFont(), palette.text,
         kFormatB);
  };
  // Asks run from the highest level down, so the best ask ends up just above the separator and the
  // best bid just below it. With three levels the order is 卖三, 卖二, 卖一, 买一, 买二, 买三.
  for (int level = levels - 1; level >= 0; --level) {
    label(kAsks[level], 0, y);
    value(texts_.ask_price[level], 1, y, versus_close(quote_.askPrice[level]));
    volume(texts_.ask_volume[level], y);
    y += row_h;
  }
  if (levels > 0) separator(y);
  for (int level = 0; level < levels; ++level) {
    label(kBids[level], 0, y);
    value(texts_.bid_price[level], 1, y, versus_close(quote_.bidPrice[level]));
    volume(texts_.bid_volume[level], y);
    y += row_h;
  }
  if (layout.quote_rows > 0) separator(y);

  // The values beside kQuoteLabels1 and kQuoteLabels2.
  struct Row {
    const std::string* value1;
    uint32_t colour1;
    const std::string* value2;
    uint32_t colour2;
  };
  // The 昨仓 cell shows this fixed text and not a field of the quote.
  static const std::string kZero = "0";
  const Row rows[] = {
      {&texts_.last_price, header, &texts_.average, versus_close(quote_.avgPrice)},
      {&texts_.change_percent, header, &texts_.change, header},
      {&texts_.volume, palette.text, &texts_.amount, palette.text},
      {&texts_.high, versus_close(quote_.high), &texts_.low, versus_close(quote_.low)},
      {&texts_.open, versus_close(quote_.open), &texts_.pre_close, palette.text},
      {&kZero, palette.riseText, &texts_.open_interest, palette.riseText},
      {&texts_.limit_up, palette.riseText, &texts_.limit_down, palette.fallText},
      {&texts_.turnover_rate, palette.text, &texts_.volume_ratio, palette.text},
      {&texts_.outer_volume, palette.riseText, &texts_.inner_volume, palette.fallText},
      {&texts_.net_assets, palette.text, &texts_.roe, palette.text},
      {&texts_.eps, palette.text, &texts_.pe, palette.text},
      {&texts_.total_shares, palette.text, &texts_.total_value, palette.text},
      {&texts_.float_shares, palette.text, &texts_.float_value, palette.text},
  };
  // LayoutMarketInfo limits quote_rows to 13, the length of the rows table and of both label
  // arrays, so the index stays in range.
  for (int i = 0; i < layout.quote_rows; ++i) {
    const Row& row = rows[i];
    label(kQuoteLabels1[i], 0, y);
    quote_value(kQuoteLabels1[i], *row.value1, 1, y, row.colour1);
    label(kQuoteLabels2[i], 2, y);
    quote_value(kQuoteLabels2[i], *row.value2, 3, y, row.colour2);
    y += row_h;
  }
}

// Not the name the control is registered under, which is "QuoteColumn".
std::string_view CQuoteColumnUI::GetClass() const {
  return "QuoteColumnUI";
}

namespace {

// The height a box's fixed-height content takes: a news panel with no cards
// needs its header rows, not the height it may grow to.
int ContentHeight(const zov::uikit::CControlUI& control) {
  // A fixed height ends the descent. A control without one counts as 0 unless it is a container,
  // whose children are then measured.
  if (control.GetFixedHeight() > 0) return control.GetFixedHeight();
  const auto* box = dynamic_cast<const zov::uikit::CContainerUI*>(&control);
  if (box == nullptr) return 0;
  const bool across = dynamic_cast<const zov::uikit::CHorizontalLayoutUI*>(box) != nullptr;
  int need = 0;
  int shown = 0;
  for (int i = 0; i < box->GetCount(); ++i) {
    const zov::uikit::CControlUI* child = box->GetItemAt(i);
    if (child == nullptr || !child->IsVisible() || child->IsFloat()) continue;
    const int height = ContentHeight(*child);
    // Children side by side need the tallest one's height; stacked children add up, with padding
    // between them. Two stacked children of 24 and 30 with padding 4 and insets of 2 and 2 need
    // 62.
    need = across ? std::max(need, height) : need + height + (shown++ > 0 ? box->GetChildPadding() : 0);
  }
  return need + box->GetInset().top + box->GetInset().bottom;
}

}  // namespace

// Settles the heights in one pass over the children, since the book's share depends on what the
// others take. Hidden and floating children do not count.
void CQuoteColumnUI::SetPos(zov::uikit::RECT rc, bool need_invalidate) {
  constexpr int kBookNeeds = CMarketInformationUI::kContentHeight + 2 * CMarketInformationUI::kInsetTop;
  zov::uikit::CContainerUI* book_box = nullptr;
  int fixed = 0;
  bool lists = false;
  for (int i = 0; i < GetCount(); ++i) {
    zov::uikit::CControlUI* child = GetItemAt(i);
    if (child == nullptr || !child->IsVisible() || child->IsFloat()) continue;
    auto* box = dynamic_cast<zov::uikit::CContainerUI*>(child);
    // The book's box is the first container whose first child is the quote panel, so that panel
    // has to stay in first place inside its box.
    if (book_box == nullptr && box != nullptr && box->GetCount() > 0 &&
        dynamic_cast<CMarketInformationUI*>(box->GetItemAt(0)) != nullptr) {
      book_box = box;
    } else if (box != nullptr && child->GetFixedHeight() > 0) {
      // A panel of a fixed height (the news) takes that height at most and
      // only what its content needs, so its empty part goes to the book.
      auto most = std::find_if(most_heights_.begin(), most_heights_.end(),
                               [&](const auto& kept) { return kept.first == child; });
      // Remembers the height the panel had when first seen, because SetFixedHeight below
      // overwrites it. A panel of 300 shrunk to 60 can so grow back to 300 when its content does.
      if (most == most_heights_.end()) most = most_heights_.insert(most, {child, child->GetFixedHeight()});
      int need = 0;
      for (int j = 0; j < box->GetCount(); ++j) {
        const zov::uikit::CControlUI* part = box->GetItemAt(j);
        if (part == nullptr || !part->IsVisible() || part->IsFloat()) continue;
        need += ContentHeight(*part) + (need > 0 ? box->GetChildPadding() : 0);
      }
      need += box->GetInset().top + box->GetInset().bottom + 2 * child->GetBorderSize();
      // Never below 1: a fixed height of 0 would make the next pass take the panel for a list.
      const int height = std::clamp(need, 1, most->second);
      if (child->GetFixedHeight() != height) child->SetFixedHeight(height);
      fixed += height;
    } else if (child->GetFixedHeight() > 0) {
      fixed += child->GetFixedHeight();
    } else {
      // However many children have no fixed height, kListRoom is reserved for them once.
      lists = true;
    }
  }
  if (book_box != nullptr) {
    const int room = static_cast<int>(rc.bottom - rc.top) - fixed - (lists ? kListRoom : 0);
    // The minimum is the full content height when the column has room for it and otherwise what
    // remains, down to 0 when the other children take everything.
    const int least = std::clamp(room, 0, kBookNeeds);
    // Set before the layout runs, and only on a change: each set asks for another pass.
    if (book_box->GetMaxHeight() != kBookNeeds) book_box->SetMaxHeight(kBookNeeds);
    if (book_box->GetMinHeight() != least) book_box->SetMinHeight(least);
  }
  CVerticalLayoutUI::SetPos(rc, need_invalidate);
  // The tick list's height is known now: it shows its newest whole rows.
  for (int i = 0; i < GetCount(); ++i) {
    auto* list = dynamic_cast<zov::uikit::CListUI*>(GetItemAt(i));
    // When the choice of rows reports true, the list is laid out again in the rectangle it already
    // has.
    if (list != nullptr && list->IsVisible() && ShowNewestTickRows(list)) list->SetPos(list->GetPos(), false);
  }
}

// Can be called any number of times, as the constructor of each MarketWatchController does; the
// two classes are registered on the first call only.
void RegisterMarketInformationClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    app::RegisterMarketControlClass("MarketInformation", [] { return new CMarketInformationUI(); });
    app::RegisterMarketControlClass("QuoteColumn", [] { return new CQuoteColumnUI(); });
  });
}

}  // namespace quorvel::market
