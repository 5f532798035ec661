#include "market/tick_list_rows.h"

#include <fmt/format.h>

#include "formula/time_format.h"
#include "market/market_info_values.h"
#include "market/market_information_ui.h"
#include "market/market_palette.h"
#include "market/zndp_labels.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/win_messages.h"

namespace quorvel::market {

using namespace zov::uikit;

namespace {

struct Nature {
  const char* text;
  int colour;  // 0 list text, 1 rise, 2 fall
};

Nature NatureOf(int32_t type) {
  switch (type) {
    case 1:
      return {"多开", 1};
    case 2:
      return {"多平", 2};
    case 3:
      return {"空开", 2};
    case 4:
      return {"空平", 1};
    case 5:
      return {"双开", 0};
    case 6:
      return {"双平", 0};
    case 7:
      return {"多换", 1};
    case 8:
      return {"空换", 2};
    case 9:
      return {"双换", 0};
    default:
      return {"", 0};
  }
}

constexpr int kTickTimeWidth = 60;
constexpr int kTickInterestWidth = 52;
constexpr int kTickNatureWidth = 32;
constexpr int32_t kTickPlainVolume = 10000000;
constexpr int kTickRowHeight = 30;

}  // namespace

void AppendTickListRow(CListUI* list, const T_TickData& tick, int price_digits) {
  if (list == nullptr) return;
  if (list->GetCount() >= kTickListRows) list->RemoveAt(0);
  const MarketPalette c = CurrentMarketColours();
  const bool light = IsLightSkin(c);
  auto* row = new CListHBoxElementUI();
  row->SetFixedHeight(kTickRowHeight);
  // Five equal cells of a 260-pixel column leave "10:20:00" no room, and it
  // runs into the price: the time, the open-interest change (scaled, "+123万")
  // and the two-character nature get their own widths, price and volume (a
  // first tick's can have seven digits) share the rest.
  auto add = [row](const std::string& text, uint32_t colour, int width = 0) {
    auto* label = new CLabelUI();
    label->SetTextStyle(DT_CENTER | DT_VCENTER);
    label->SetText(text);
    label->SetTextColor(colour);
    if (width > 0) label->SetFixedWidth(width);
    row->Add(label);
  };
  const double move = tick.price - tick.pre_close;
  const uint32_t price_colour = move > 1e-6 ? c.rise : move < -1e-6 ? c.fall : c.flat;
  const Nature nature = NatureOf(tick.type);
  const uint32_t nature_colour = nature.colour == 1 ? c.rise : nature.colour == 2 ? c.fall : c.primary_text;
  // Big volumes in magenta, the others in yellow: both deeper on the light skin's pale rows.
  uint32_t volume_colour = tick.volume_delta >= 500 ? (light ? 0xFFB000B0 : 0xFFFF00FF)
                           : light                  ? 0xFF856207
                                                    : 0xFFFFFF54;
  if (tick.type >= 1 && tick.type <= 4) volume_colour = nature_colour;
  const int32_t oi = tick.position_delta;
  const uint32_t oi_colour = oi > 0 ? c.rise : oi < 0 ? c.fall : c.flat;
  add(formula_engine::FormatUtcClockTime(tick.timestamp / 1000), c.primary_text, kTickTimeWidth);
  add(PriceText(tick.price, price_digits), price_colour);
  // Eight digits and more (a forex pair's first tick) do not fit the cell: 万 or 亿.
  add(tick.volume_delta < kTickPlainVolume ? fmt::format("{}", tick.volume_delta)
                                           : FormatLargeCount(tick.volume_delta),
      volume_colour);
  // A first tick's change is the whole open interest: scaled to fit its cell.
  add(FormatShortChange(oi), oi_colour, kTickInterestWidth);
  add(nature.text, nature_colour, kTickNatureWidth);
  list->Add(row);
  if (dynamic_cast<CQuoteColumnUI*>(list->GetParent()) != nullptr) ShowNewestTickRows(list);
}

bool ShowNewestTickRows(CListUI* list) {
  if (list == nullptr || list->GetList() == nullptr) return false;
  const CContainerUI* body = list->GetList();
  const RECT& rc = body->GetPos();
  const int height = static_cast<int>(rc.bottom - rc.top) - body->GetInset().top - body->GetInset().bottom;
  // Before its first layout the list has no height: it shows every row until it has one.
  const int fit = height > 0 ? height / kTickRowHeight : list->GetCount();
  bool changed = false;
  for (int i = 0; i < list->GetCount(); ++i) {
    CControlUI* row = list->GetItemAt(i);
    const bool shown = i >= list->GetCount() - fit;
    if (row != nullptr && row->IsVisible() != shown) {
      row->SetVisible(shown);
      changed = true;
    }
  }
  return changed;
}

}  // namespace quorvel::market
