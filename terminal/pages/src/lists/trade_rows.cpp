// The trade lists' rows and the figures behind their tick-driven cells.

#include "pages/lists/trade_rows.h"

#include <fmt/format.h>
#include <zov/ascii_text.h>

#include <algorithm>
#include <cctype>
#include <ctime>

#include "app/dialog_kit/ui_language.h"
#include "net/reference_data.h"
#include "pages/frame/page_model.h"
#include "pages/frame/strategy_pages_controller.h"
#include "strategy/symbol_data.h"
#include "zov/time_text.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/scroll_bar_ui.h"

namespace quorvel::pages {

using quorvel::net::CurrentReferenceData;

using namespace zov::uikit;

namespace {

// "600000.SH" → "sh600000"; empty when the symbol has no such form.
std::string DottedKey(const std::string& symbol) {
  // At least two characters must follow the dot and only the first two are used: "000001.SZSE"
  // becomes "sz000001", while "IF.C" gives an empty key.
  const size_t dot = symbol.find('.');
  if (dot == std::string::npos || dot == 0 || symbol.size() - dot - 1 < 2) return {};
  return zov::AsciiLower(symbol.substr(dot + 1, 2)) + symbol.substr(0, dot);
}

// Appends a label to the row and returns it, so that callers can keep the pointer for later
// updates. A width of 0 sets no fixed width. With translate set, the text is handed to the i18n
// helper as a key and not shown as it stands.
CLabelUI* AddCell(CListHBoxElementUI& row, const std::string& text, int width, uint32_t color,
                  bool translate = false) {
  auto* label = new CLabelUI();
  if (translate) {
    quorvel::app::SetI18nText(label, text);
  } else {
    label->SetText(text);
  }
  if (width > 0) label->SetFixedWidth(width);
  label->SetTextStyle(DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  label->SetTextColor(color);
  row.Add(label);
  return label;
}

// The new row has no parent yet: the caller has to add it to a list or delete it.
CListHBoxElementUI* NewRow() {
  auto* row = new CListHBoxElementUI();
  row->SetFixedHeight(kTradeRowHeight);
  return row;
}

// Long takes the rise colour and short the fall colour, whatever the position has earned.
void AddSideCell(CListHBoxElementUI& row, bool long_side, const PagePalette& palette) {
  AddCell(row, long_side ? "多" : "空", 46, long_side ? palette.RiseColor : palette.FallColor, true);
}

}  // namespace

// Gives the row a minimum width so that narrow lists scroll sideways and do not squash the cells.
// Cells of 80, none and 120 add up to 200 plus kUniverseCellMinWidth.
void FitUniverseRow(CListUI& list, CListHBoxElementUI& row) {
  int width = 0;
  for (int index = 0; index < row.GetCount(); ++index) {
    CControlUI* cell = row.GetItemAt(index);
    width += cell->GetFixedWidth() > 0 ? cell->GetFixedWidth() : kUniverseCellMinWidth;
    if (auto* label = dynamic_cast<CLabelUI*>(cell)) {
      // The flags are added to the present style, so the cell's horizontal alignment is kept while
      // text that is too long ends in an ellipsis.
      label->SetTextStyle(label->GetTextStyle() | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
  }
  // Cells without a width share what the row has beyond the fixed ones.
  row.SetMinWidth(width);
  // The bar is made and coloured once per list; for later rows the work ends here.
  if (list.GetList()->GetHorizontalScrollBar() != nullptr) return;
  list.EnableScrollBar(true, true);
  // Made after the skin pass styled the list: in its colours from the start.
  if (CScrollBarUI* bar = list.GetList()->GetHorizontalScrollBar()) {
    const PagePalette p = CurrentPagePalette();
    bar->SetBkColor(p.ScrollTrackColor);
    bar->SetThumbColor(p.ScrollThumbColor);
    // The horizontal bar takes the vertical bar's width as its height, so both look equally thick.
    if (const CScrollBarUI* vertical = list.GetVerticalScrollBar();
        vertical != nullptr && vertical->GetFixedWidth() > 0)
      bar->SetFixedHeight(vertical->GetFixedWidth());
  }
}

// Tries the market table with the symbol as given, then with its dotted form turned round, and
// after that the stock table in the same two steps. "-" means that nothing was found or that no
// reference data is loaded. The name is returned by value, so it does not depend on the reference
// data staying alive.
std::string LookupSymbolName(const std::string& symbol) {
  const auto data = CurrentReferenceData();
  if (!data) return "-";
  const std::string dotted = DottedKey(symbol);
  if (const auto* market = data->FindMarketSymbol(symbol)) return market->cname;
  if (!dotted.empty()) {
    if (const auto* market = data->FindMarketSymbol(dotted)) return market->cname;
  }
  // A stock entry with an empty name counts as not found, so the search goes on to the dotted key
  // and finally "-".
  if (const auto* stock = data->FindStock(symbol); stock != nullptr && !stock->name.empty())
    return stock->name;
  if (!dotted.empty()) {
    if (const auto* stock = data->FindStock(dotted); stock != nullptr && !stock->name.empty())
      return stock->name;
  }
  return "-";
}

// Builds lookups over process-wide data. Names and multipliers read the current reference data on
// each call and so follow a reload; price digits come from a table taken once, here, and need a
// new SymbolLookups to change.
SymbolLookups ProcessSymbolLookups() {
  SymbolLookups lookups;
  // Held by shared pointer and captured by value, so copies of the lookups share one table and
  // keep it alive after this function returns.
  auto table = std::make_shared<std::map<std::string, quorvel::strategy::SymbolDataPtr>>(
      quorvel::strategy::UniverseInstruments());
  lookups.price_digits = [table](const std::string& symbol) {
    auto it = table->find(symbol);
    return it == table->end() || !it->second ? -1 : it->second->price_digits;
  };
  lookups.symbol_name = [](const std::string& symbol) { return LookupSymbolName(symbol); };
  lookups.contract_multiplier = [](const std::string& symbol) {
    const auto data = CurrentReferenceData();
    // 0 is the answer for missing data or an unknown instrument; ContractMultiplier then falls
    // back to 1.
    const auto* instrument = data ? data->FindInstrument(symbol) : nullptr;
    return instrument != nullptr ? instrument->multiplier : 0;
  };
  return lookups;
}

std::string LocalDateText(int64_t seconds) {
  return zov::FormatLocalTime(seconds, "%Y-%m-%d");
}

// Negative digits mean unknown and give two decimals: 12.3456 becomes "12.346" with 3 digits,
// "12.35" with -1 and "12" with 0.
std::string FormatPrice(double value, int digits) {
  return fmt::format("{:.{}f}", value, digits < 0 ? 2 : digits);
}

std::string FormatFixedDecimals(const SymbolLookups& lookups, const std::string& symbol, double value) {
  return FormatPrice(value, lookups.price_digits ? lookups.price_digits(symbol) : -1);
}

namespace {
// Orders and closes try the display code first, then the raw symbol.
int DigitsOf(const SymbolLookups& lookups, const std::string& code, const std::string& symbol) {
  // 0 is a valid number of decimals, so only a negative answer for the display code leads to the
  // second try with the raw symbol.
  if (!lookups.price_digits) return -1;
  const int digits = lookups.price_digits(code);
  return digits >= 0 ? digits : lookups.price_digits(symbol);
}
}  // namespace

// The texts also serve as translation keys: FillOrderRows passes them to AddCell with translate
// set, so changing one here needs the same change in the translations. An unknown status gives an
// empty cell.
std::string OrderStatusText(int32_t status) {
  switch (status) {
    case 1:
      return "未成交";
    case 2:
      return "部分成交";
    case 3:
      return "全部成交";
    case 4:
      return "撤单中";
    case 5:
      return "已撤单";
    case 6:
      return "废单";
    default:
      return {};
  }
}

// Filters 1 to 4 divide the statuses without overlap, so an order appears under exactly one of
// them. Partly filled orders (2) count as filled. Filter 4 takes the rest: 4, 6 and any unknown
// status.
bool OrderPassesFilter(int32_t status, int filter) {
  switch (filter) {
    case 1:
      return status == 1;
    case 2:
      return status == 2 || status == 3;
    case 3:
      return status == 5;
    case 4:
      return status != 1 && status != 2 && status != 3 && status != 5;
    default:
      return true;
  }
}

// Held at 0, so an order reported with more traded than ordered does not show a negative rest.
int32_t OrderRemainingVolume(const Py_StrategyOrder& order) {
  return std::max(order.qty - order.traded_qty, 0);
}

// Only a finished cancel counts. With 10 ordered and 4 traded the result is 6 at status 5, but 0
// at status 4, where the cancel is still under way.
int32_t OrderCancelledVolume(const Py_StrategyOrder& order) {
  return order.status == 5 ? OrderRemainingVolume(order) : 0;
}

// The order's own time text is preferred; the timestamp steps in only when that is empty or "--".
// With neither, the empty or "--" text is returned as it is.
std::string OrderTimeText(const Py_StrategyOrder& order) {
  if ((order.datetime.empty() || order.datetime == "--") && order.timestamp > 0) {
    return zov::FormatUtcDateTime(order.timestamp);
  }
  return order.datetime;
}

// The remark hides the status message whenever both are present.
std::string OrderReasonText(const Py_StrategyOrder& order) {
  return !order.remark.empty() ? order.remark : order.status_msg;
}

std::string OpenCloseText(const std::string& openclose) {
  if (openclose == "O") return "开仓";
  if (openclose == "C") return "平仓";
  return {};
}

std::string DisplayCode(const std::string& symbol, const std::string& exchange) {
  return NormalizeSymbolCode(symbol, exchange);
}

// The second lookup runs only if the raw symbol differs from the code, as it would otherwise
// repeat the first. "-" is the lookup's mark for "not found".
std::string DisplayName(const SymbolLookups& lookups, const std::string& code, const std::string& symbol) {
  if (!lookups.symbol_name) return "-";
  std::string name = lookups.symbol_name(code);
  if (name == "-" && code != symbol) name = lookups.symbol_name(symbol);
  return name;
}

// The record's own multiplier wins, then the reference value, then 1. The result is therefore at
// least 1, and an unknown contract does not turn every P&L into 0.
int32_t ContractMultiplier(const SymbolLookups& lookups, const std::string& symbol, int32_t own) {
  if (own > 0) return own;
  const int reference = lookups.contract_multiplier ? lookups.contract_multiplier(symbol) : 0;
  return reference > 0 ? reference : 1;
}

// Any side other than 'B' is treated as short. Two long lots at 3500 with a price of 3512 and a
// multiplier of 10 give 12 * 2 * 10 = 240; the same lots held short give -240.
double ComputePositionPnl(const T_Position* position, double price, int32_t multiplier) {
  if (position == nullptr) return 0;
  const double diff = position->buysell == 'B' ? price - position->avg_price : position->avg_price - price;
  return diff * position->volume * multiplier;
}

namespace {
// Turns a P&L and its margin into texts and a sign. 240 on a base of 8000 gives "240", "3.00%" and
// sign 1. A base of about zero gives a ratio of 0 and avoids the division.
PnlCells SignedCells(double pnl, double base) {
  PnlCells cells;
  const double ratio = base > 1e-6 ? pnl / base * 100 : 0;
  // Amounts within 1e-6 of zero count as zero, which keeps floating-point residue from being
  // coloured or shown as "-0". The sign comes from the unrounded value, so 0.3 reads "0" but still
  // has sign 1.
  cells.sign = pnl > 1e-6 ? 1 : pnl < -1e-6 ? -1 : 0;
  if (cells.sign == 0) {
    cells.pnl = "0";
    cells.ratio = "0%";
  } else {
    cells.pnl = fmt::format("{:.0f}", pnl);
    cells.ratio = fmt::format("{:.2f}%", ratio);
  }
  return cells;
}
}  // namespace

PnlCells PositionPnlCells(const T_Position& position, int32_t multiplier, double last_price) {
  // Written as a negated comparison so that NaN, for which every ordering comparison is false,
  // also ends in "--".
  if (!(last_price > 1e-6)) return {"--", "--", 0};
  return SignedCells(ComputePositionPnl(&position, last_price, multiplier), position.used_margin);
}

// Works on a single lot: its own open price, its margin and only the volume that can still be
// closed. A short lot of 100 opened at 20.5, with a last price of 20.0, a multiplier of 1 and a
// margin of 2050, gives "50" and "2.44%".
PnlCells OpenHoldPnlCells(const OpenHoldInfo& hold, int32_t multiplier, double last_price) {
  if (!(last_price > 1e-6)) return {"--", "--", 0};
  const double diff = hold.buysell == 'B' ? last_price - hold.open_price : hold.open_price - last_price;
  return SignedCells(multiplier * (diff * hold.available_volume), hold.open_margin);
}

// Sign 0 covers both a zero P&L and the "--" cells without a price; both take the plain text
// colour.
uint32_t SignColor(const PagePalette& palette, int sign) {
  return sign > 0 ? palette.RiseColor : sign < 0 ? palette.FallColor : palette.TextColor;
}

// Takes over the row: it goes into the list or, when there is none, is deleted, so callers must
// not use it afterwards in that case.
void AppendTradeRow(CListUI* list, CControlUI* row) {
  if (list == nullptr) {
    delete row;
    return;
  }
  list->Add(row);
  if (CScrollBarUI* bar = list->GetVerticalScrollBar()) {
    // The range is raised by one row height before the position is set from it; the other way
    // round the list would stop one row short of the new entry.
    bar->SetScrollRange(bar->GetScrollRange() + kTradeRowHeight);
    bar->SetScrollPos(bar->GetScrollRange());
  }
}

// Appends a single row for one order; callers loop for a whole list. The sequence of AddCell calls
// is the column order, so a cell that is moved or added has to be matched by the list's header.
void FillOrderRows(CListUI* list, const Py_StrategyOrder& order, const SymbolLookups& lookups,
                   const PagePalette& palette) {
  if (list == nullptr) return;
  const std::string code = DisplayCode(order.symbol, order.exchange);
  const int digits = DigitsOf(lookups, code, order.symbol);
  const uint32_t text = palette.TextColor;
  CListHBoxElementUI* row = NewRow();
  AddCell(*row, fmt::format("{}", order.orderid), 66, text);
  AddCell(*row, code, 88, text);
  AddCell(*row, DisplayName(lookups, code, order.symbol), 72, text);
  AddCell(*row, OpenCloseText(order.openclose), 54, text, true);
  // An order's side is a number, with 0 for buy and anything else for sell, unlike positions and
  // holds, where 'B' marks the long side.
  const bool sell = order.buysell != 0;
  AddCell(*row, sell ? "卖" : "买", 46, sell ? palette.FallColor : palette.RiseColor, true);
  AddCell(*row, OrderStatusText(order.status), 70, text, true);
  AddCell(*row, FormatPrice(order.price, digits), 66, text);
  // A trade price of 0 means no fill price yet and is shown as "--", not as a price of zero.
  AddCell(*row, order.trade_price > 0 ? FormatPrice(order.trade_price, digits) : "--", 66, text);
  AddCell(*row, fmt::format("{}", order.qty), 62, text);
  AddCell(*row, fmt::format("{}", order.traded_qty), 62, text);
  AddCell(*row, fmt::format("{}", OrderRemainingVolume(order)), 58, text);
  AddCell(*row, fmt::format("{}", OrderCancelledVolume(order)), 62, text);
  AddCell(*row, OrderTimeText(order), 172, text);
  AddCell(*row, OrderReasonText(order), 120, text);
  AppendTradeRow(list, row);
}

void FillClosePositionRows(CListUI* list, const T_Hold& hold, const SymbolLookups& lookups,
                           const PagePalette& palette) {
  if (list == nullptr) return;
  // The code is derived with an empty exchange here, whereas order rows pass the order's own.
  const std::string code = DisplayCode(hold.symbol, "");
  const int digits = DigitsOf(lookups, code, hold.symbol);
  const uint32_t text = palette.TextColor;
  CListHBoxElementUI* row = NewRow();
  AddCell(*row, fmt::format("{}", hold.order_id), 66, text);
  AddCell(*row, code, 88, text);
  AddCell(*row, DisplayName(lookups, code, hold.symbol), 72, text);
  AddSideCell(*row, hold.buysell == 'B', palette);
  AddCell(*row, FormatPrice(hold.open_price, digits), 66, text);
  AddCell(*row, FormatPrice(hold.close_price, digits), 66, text);
  // The colour follows the exact profit and not the rounded text: 0.3 is shown as "0" in the rise
  // colour.
  const uint32_t profit_color = hold.profit >= 1e-6    ? palette.RiseColor
                                : hold.profit <= -1e-6 ? palette.FallColor
                                                       : text;
  AddCell(*row, fmt::format("{:.0f}", hold.profit), 72, profit_color);
  AddCell(*row, fmt::format("{:.2f}", hold.commission), 58, text);
  AddCell(*row, fmt::format("{}", hold.open_volume), 58, text);
  AddCell(*row, zov::FormatUtcDateTime(hold.open_time), 165, text);
  AddCell(*row, zov::FormatUtcDateTime(hold.close_time), 165, text);
  AppendTradeRow(list, row);
}

// Builds the row without adding it and reports its P&L and ratio labels through cells. The caller
// adds the row to a list and may use those pointers only as long as the row exists.
CListHBoxElementUI* BuildPositionRow(const T_Position& position, const SymbolLookups& lookups,
                                     const PagePalette& palette, PositionRowCells& cells) {
  const uint32_t text = palette.TextColor;
  CListHBoxElementUI* row = NewRow();
  // Width 0 leaves this column without a fixed width, unlike the others in the row.
  AddCell(*row, fmt::format("{}", position.position_id), 0, text);
  AddCell(*row, position.symbol, 88, text);
  AddCell(*row, lookups.symbol_name ? lookups.symbol_name(position.symbol) : "-", 72, text);
  AddSideCell(*row, position.buysell == 'B', palette);
  AddCell(*row, fmt::format("{}", position.volume), 62, text);
  // Volume that can still be closed: 10 held with 3 frozen shows 7.
  AddCell(*row, fmt::format("{}", position.volume - position.freeze_volume), 62, text);
  AddCell(*row, fmt::format("{:.2f}", position.avg_price), 66, text);
  // Placeholders only; RefreshPositionQuotes overwrites both once the row's cells are stored.
  cells.pnl = AddCell(*row, "0.00", 72, text);
  cells.ratio = AddCell(*row, "0.00%", 62, text);
  AddCell(*row, fmt::format("{:.2f}", position.used_margin), 72, text);
  cells.used_margin = position.used_margin;
  return row;
}

// Same contract as BuildPositionRow: the caller adds the row, and cells points at the labels that
// RefreshOpenHoldQuotes updates. Here the last price is one of them as well.
CListHBoxElementUI* BuildOpenHoldRow(const OpenHoldInfo& hold, const std::string& prefix,
                                     const SymbolLookups& lookups, const PagePalette& palette,
                                     OpenHoldRowCells& cells) {
  const uint32_t text = palette.TextColor;
  CListHBoxElementUI* row = NewRow();
  AddCell(*row, fmt::format("{}", hold.order_id), 72, text);
  AddCell(*row, hold.symbol, 88, text);
  AddCell(*row, lookups.symbol_name ? lookups.symbol_name(hold.symbol) : "-", 72, text);
  AddSideCell(*row, hold.buysell == 'B', palette);
  AddCell(*row, FormatPrice(hold.open_price, lookups.price_digits ? lookups.price_digits(hold.symbol) : -1),
          66, text);
  AddCell(*row, fmt::format("{}", hold.available_volume), 48, text);
  cells.last = AddCell(*row, "--", 66, text);
  cells.pnl = AddCell(*row, "--", 72, text);
  cells.ratio = AddCell(*row, "--", 62, text);
  AddCell(*row, fmt::format("{:.2f}", hold.open_margin), 66, text);
  auto* button = new CButtonUI();
  // The name carries the lot's order id at its end, and the click handling reads it back from
  // there, so this format and that parsing must change together.
  button->SetName(fmt::format("{}openhold.close.{}", prefix, hold.order_id));
  quorvel::app::SetI18nText(button, "平仓");
  button->SetFixedWidth(60);
  button->SetFixedHeight(22);
  button->SetFont(3);
  button->SetBorderSize(1);
  button->SetBorderRound(SIZE{4, 4});
  button->SetAttribute("align", "center");
  button->SetAttribute("valign", "vcenter");
  button->SetToolTip("按开仓单号平掉该笔剩余可平量（市价）");
  StyleLotCloseButton(button);
  row->Add(button);
  return row;
}

}  // namespace quorvel::pages
