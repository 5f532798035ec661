// Filling, sorting and labelling the market-watch lists.
#include "zndp_lists.h"

#include <fmt/compile.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>

#include "app/theme_palette.h"
#include "mainframe/main_frame.h"
#include "mainframe/ticks/quote_row_table.h"
#include "market/app_names.h"
#include "market/market_palette.h"
#include "market/market_watch_controller.h"
#include "market/zndp_labels.h"
#include "net/reference_data.h"
#include "pool_list.h"
#include "zov/text_encoding.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_hbox_element_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/scroll_bar_ui.h"
#include "zov/uikit/win_messages.h"

namespace quorvel::market {

using quorvel::net::CurrentReferenceData;
using quorvel::net::ReferenceData;

using namespace zov::uikit;
using quorvel::mainframe::QuoteListKind;
using quorvel::mainframe::QuoteRowTable;

namespace {

// Centred, and cut with "…" when a narrow row shares its width out.
constexpr UINT kCentred = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
constexpr int kRowHeight = 30;

// Which of the four lists a record goes to (0..3), or -1.
int PlaceRecord(const stZndpStockData& r) {
  // With bullbear 2, a diff of 1 goes to list 0 and any other diff to 3; with bullbear 1, a diff
  // of 1 goes to 2 and any other to 1. A record with another bullbear shows in no list, yet still
  // counts in the total that FillPoolLists reports.
  if (r.bullbear == 2) return r.diff == 1 ? 0 : 3;
  if (r.bullbear == 1) return r.diff == 1 ? 2 : 1;
  return -1;
}

// Filter 0 and any number without a case let every record through. The fields read by cases 1 to 3
// and 5 to 9 are set by TagZndpStock, so tagging has to come before a filtered fill; in_position
// is not among them.
bool PassesFilter(const stZndpStockData& r, int filter) {
  switch (filter) {
    case 1:
      return r.in_index;
    case 2:
      return r.in_zov;
    case 3:
      return r.hotspot_rank >= 1;
    case 4:
      return r.in_position;
    case 5:
      return r.in_rd1;
    case 6:
      return r.in_rd2;
    case 7:
      return r.in_rd3;
    case 8:
      return r.in_rd4;
    case 9:
      return r.in_rd5;
    default:
      return true;
  }
}

// Takes every row out of a list without destroying it.
void DetachRows(CListUI* list, std::vector<CControlUI*>& removed) {
  // Ownership passes to the caller, which has to delete the collected rows. Auto-destroy is off
  // just for RemoveAll, which would otherwise delete rows the caller still holds, and is turned on
  // again so that rows added later are destroyed with the list.
  if (list == nullptr) return;
  for (int i = 0; i < list->GetCount(); ++i) removed.push_back(list->GetItemAt(i));
  list->GetList()->SetAutoDestroy(false);
  list->RemoveAll();
  list->GetList()->SetAutoDestroy(true);
}

}  // namespace

// Sets the cell widths, then lets the base class place the cells. With enough room each has
// cell_width_; below that the weights share the room out, or equal parts do if there is not one
// weight per cell. For width 100, weights 0.5, 1.25, 1.25, 1, 1 and room 400, the cells get 40,
// 100, 100 and 80, and the last the remaining 80.
void FittedRowUI::SetPos(RECT rc, bool need_invalidate) {
  const int count = GetCount();
  if (count > 0) {
    const RECT inset = GetInset();
    const int room = std::max(0, static_cast<int>(rc.right - rc.left) - inset.left - inset.right);
    const bool narrow = room < cell_width_ * count;
    const bool weighted = narrow && static_cast<int>(weights_.size()) == count;
    float total = 0;
    for (float w : weights_) total += w;
    int given = 0;
    for (int i = 0; i < count; ++i) {
      CControlUI* cell = GetItemAt(i);
      int width = !narrow ? cell_width_
                  : weighted
                      ? static_cast<int>(static_cast<float>(room) * weights_[static_cast<size_t>(i)] / total)
                      : room / count;
      // The last cell takes what the division leaves.
      if (narrow && i == count - 1) width = room - given;
      given += width;
      if (cell != nullptr && cell->GetFixedWidth() != width) cell->SetFixedWidth(width);
    }
  }
  CListHBoxElementUI::SetPos(rc, need_invalidate);
}

// Recomputes the weights from the cells' present state at each layout, and has to do so before
// FittedRowUI::SetPos reads them. A stocks row under 400 wide with both last cells empty has
// weights 2, 1.6, 0, 1.6, 1, 1, 1.4, 0.2 and 0.2, nine in all, so the code takes two ninths of a
// narrow row's room.
void ZndpRowUI::SetPos(RECT rc, bool need_invalidate) {
  const int count = GetCount();
  // Under this width the industry (also on the sector page) gives its room
  // to the code and the name.
  constexpr int kRoomForIndustry = 400;
  const bool industry_shown = rc.right - rc.left >= kRoomForIndustry;
  weights_.assign(static_cast<size_t>(std::max(0, count)), 1.0f);
  for (int i = 0; i < count; ++i) {
    CControlUI* cell = GetItemAt(i);
    float& weight = weights_[static_cast<size_t>(i)];
    if (i == 0) {
      weight = 2.0f;  // the code
    } else if (i == 1) {
      weight = 1.6f;  // the name
    } else if (i == 2 && family != kZndpLive) {
      if (cell != nullptr) cell->SetVisible(industry_shown);
      weight = industry_shown ? 1.0f : 0.0f;
    } else if (i == (family != kZndpLive ? 3 : 2)) {
      weight = 1.6f;  // the price: four digits and two decimals
    } else if (cell != nullptr && cell == amount) {
      // The amount cell is recognised by its pointer because its column differs: 5 in live and
      // Hong Kong rows, 6 in the others.
      weight = 1.4f;  // the turnover: "32.77亿", four digits and a unit
    } else if (cell != nullptr && cell->GetText().empty()) {
      weight = 0.2f;
    }
  }
  FittedRowUI::SetPos(rc, need_invalidate);
}

CLabelUI* AddLabel(CContainerUI* row, const std::string& text, uint32_t colour, int width) {
  auto* label = new CLabelUI();
  label->SetFixedWidth(width);
  label->SetTextStyle(kCentred);
  label->SetText(text);
  label->SetTextColor(colour);
  row->Add(label);
  return label;
}

ZndpLists::ZndpLists(MarketWatchController& owner, quorvel::mainframe::CMainFrame& frame)
    : counters_(std::make_shared<LoadCounters>()), owner_(owner), frame_(frame) {}

ZndpLists::~ZndpLists() = default;

void ZndpLists::FindPoolLists(int family) {
  for (int i = 0; i < 4; ++i) {
    PoolList& pl = List(family, i);
    pl.list = dynamic_cast<CListUI*>(owner_.Find(pl.name));
    pl.count = dynamic_cast<CLabelUI*>(owner_.Find(pl.count_name));
  }
}

void MarketWatchController::FillZndpStocksLists(const ZndpPool& pool, int filter) {
  lists_->FillPoolLists(kZndpStocks, pool, filter);
}
void MarketWatchController::FillZndpFuturesLists(const ZndpPool& pool, int filter) {
  lists_->FillPoolLists(kZndpFutures, pool, filter);
}
void MarketWatchController::FillZndpHkLists(const ZndpPool& pool, int filter) {
  lists_->FillPoolLists(kZndpHkStocks, pool, filter);
}

// Unlike the other families, the live lists are looked up anew at each fill, and nothing is filled
// unless all four are found. The filter 0 passed on is not consulted for this family.
void MarketWatchController::FillZndpLiveLists(const ZndpPool& pool) {
  lists_->FindPoolLists(kZndpLive);
  for (int i = 0; i < 4; ++i) {
    if (lists_->List(kZndpLive, i).list == nullptr) return;
  }
  for (int i = 0; i < 4; ++i) StyleScrollBars(lists_->List(kZndpLive, i).list);
  lists_->FillPoolLists(kZndpLive, pool, 0);
}

// Rebuilds the four lists of one family from the pool. The old rows are taken out first and
// deleted at the very end, after the row tables, sort_rows and lists have been refilled, so that
// none of these refers to a deleted row. A list that was not found is skipped along with its
// records.
void ZndpLists::FillPoolLists(int family, const ZndpPool& pool, int filter) {
  if (family != kZndpLive && List(family, 0).list == nullptr) FindPoolLists(family);
  const MarketPalette colours = CurrentMarketColours();
  const auto& ticks = frame_.state().ticks;
  std::vector<CControlUI*> removed;
  for (int i = 0; i < 4; ++i) {
    PoolList& pl = List(family, i);
    // Cleared even when the list was not found, because sort_rows holds row pointers and SortSum
    // adds up whatever is left there.
    pl.sort_rows.clear();
    if (pl.list == nullptr) continue;
    if (pl.table == nullptr) pl.table = &frame_.RowTable(pl.name, FamilyKind(family));
    pl.table->Clear();
    DetachRows(pl.list, removed);
  }
  // Stocks and live rows carry a ratio column and start with the tick's turnover as sort value;
  // futures rows carry jgjk in that place, and Hong Kong rows have neither. The last two families
  // start at 0, until RefreshSortValues takes a newer value from the table.
  const bool has_ratio = family == kZndpStocks || family == kZndpLive;
  for (const auto& record : pool) {
    if (!record) continue;
    if (family != kZndpLive && !PassesFilter(*record, filter)) continue;
    const int index = PlaceRecord(*record);
    if (index < 0) continue;
    PoolList& pl = List(family, index);
    if (pl.list == nullptr) continue;
    const std::string& symbol = record->symbol;
    const auto tick = ticks.Latest(symbol);
    auto* row = new ZndpRowUI();
    row->SetFixedHeight(kRowHeight);
    ZndpRowUI& labels = *row;
    labels.family = family;
    labels.price_digits = PriceDigits(symbol);
    CLabelUI* code = AddLabel(row, symbol, CodeColour(symbol, colours));
    CLabelUI* name = AddLabel(row, DisplayName(symbol), colours.primary_text);
    // Code and name are the cells a narrow list cuts to "…": each keeps
    // clear of its neighbour's text (the figures keep their whole cell).
    for (CLabelUI* cut : {code, name}) cut->SetTextPadding(RECT{2, 0, 2, 0});
    const NameLook look = NameColour(*record, colours);
    name->SetTextColor(look.colour);
    if (look.zov_font) name->SetFont(kZovNameFont);
    if (family != kZndpLive) AddLabel(row, Industry(symbol), colours.secondary_text);
    labels.price = AddLabel(row, "--", colours.primary_text);
    labels.change = AddLabel(row, "--", colours.primary_text);
    double sort_value = 0;
    if (has_ratio) {
      labels.ratio = AddLabel(row, "--", colours.secondary_text);
      if (tick) ApplyLook(labels.ratio, VolumeRatioLook(tick->outer_volume, tick->inner_volume, colours));
      sort_value = tick ? tick->turnover : 0;
    } else if (family == kZndpFutures) {
      const double v = record->jgjk;
      // Written without decimals, since RecolorZndpListRows tells this column from a volume ratio
      // by the absent decimal point.
      AddLabel(row, fmt::format("{:.0f}", v),
               v > 1e-6    ? colours.positive_mark
               : v < -1e-6 ? colours.negative_mark
                           : colours.primary_text);
    }
    labels.amount = AddLabel(row, "", colours.research_tag);
    ApplyLook(labels.amount, AmountLook(sort_value, colours));
    if (family != kZndpHkStocks) {
      AddLabel(row, "", colours.primary_text);
      ApplyLook(AddLabel(row, "", colours.primary_text), HotspotRankLook(record->hotspot_rank, colours));
    }
    pl.list->Add(row);
    // Set has to precede Find, which then returns the entry just made. The sort value goes into
    // the entry too, because RefreshSortValues copies entry values back into sort_rows and would
    // otherwise replace this one.
    pl.table->Set(symbol, row);
    QuoteRowTable::Entry* entry = pl.table->Find(symbol);
    entry->sort_value = sort_value;
    pl.sort_rows.push_back({row, sort_value, symbol, entry});
  }
  for (int i = 0; i < 4; ++i) SortRows(List(family, i));
  for (int i = 0; i < 4; ++i) {
    PoolList& pl = List(family, i);
    if (pl.list == nullptr) continue;
    owner_.SetListCountLabel(pl.count, pl.amount_name, pl.list->GetCount(), static_cast<int>(pool.size()),
                             SortSum(pl));
  }
  // Nothing refers to the old rows any more.
  for (CControlUI* row : removed) delete row;
}

double ZndpLists::SortSum(const PoolList& pl) const {
  double sum = 0;
  for (const stSortRowData& entry : pl.sort_rows) sum += entry.sort_value;
  return sum;
}

void ZndpLists::RefreshSortValues(PoolList& pl) {
  if (pl.table == nullptr) return;
  // Entries stay put until the next fill rebuilds the table and these rows;
  // a symbol listed twice keeps its table entry on the last row only.
  for (stSortRowData& entry : pl.sort_rows) {
    const auto* e = static_cast<const QuoteRowTable::Entry*>(entry.table_entry);
    if (e != nullptr && e->row == entry.row) entry.sort_value = e->sort_value;
  }
}

// A hidden list is not sorted; its rows keep their order until a later call finds it visible. The
// values are refreshed first, since the sort works on the copies in sort_rows and not on the
// table.
bool ZndpLists::SortRows(PoolList& pl) {
  if (pl.list == nullptr || !pl.list->IsVisible() || pl.sort_rows.empty()) return false;
  RefreshSortValues(pl);
  std::sort(pl.sort_rows.begin(), pl.sort_rows.end(), ZndpRowSortValueGreater);
  std::vector<CControlUI*> order;
  order.reserve(pl.sort_rows.size());
  for (const stSortRowData& entry : pl.sort_rows) {
    if (entry.row) order.push_back(entry.row);
  }
  pl.list->ReorderItems(order);
  return true;
}

void MarketWatchController::SortListRows(const std::string& list_name) {
  for (auto& pl : lists_->pool_lists_) {
    if (pl->name == list_name) {
      lists_->SortRows(*pl);
      return;
    }
  }
}

void MarketWatchController::SortZndpRows() {
  SortUniverseLists();
}

// Orders rows by the table's sort values, highest first, and renumbers them. Lists that are
// absent, hidden or without a row table are passed over, and the live trading list also needs its
// auto-sort switched on.
void MarketWatchController::SortUniverseLists() {
  static const char* const kNames[] = {"universe_list.stocks",       "universe_list.futures",
                                       "universe_list.stocks.hk",    "universe_list.watchlist",
                                       "universe_list.papertrading", "universe_list.livetrading"};
  auto& tables = frame_.state().row_tables;
  for (const char* name : kNames) {
    auto* list = dynamic_cast<CListUI*>(Find(name));
    if (list == nullptr || !list->IsVisible()) continue;
    if (std::string_view(name) == "universe_list.livetrading" && !frame_.GetLiveUniverseAutoSort()) continue;
    auto it = tables.find(name);
    if (it == tables.end()) continue;
    std::vector<std::pair<double, CControlUI*>> rows;
    it->second->ForEach([&](const std::string&, const QuoteRowTable::Entry& e) {
      if (e.row != nullptr) rows.emplace_back(e.sort_value, e.row);
    });
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<CControlUI*> order;
    order.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      if (auto* row = dynamic_cast<CContainerUI*>(rows[i].second); row && row->GetCount() > 0) {
        const std::string number = fmt::format("{}", i + 1);
        // The first cell takes the row's new place: a row moving from third to first changes from
        // 3 to 1. The text is set only if it differs.
        if (row->GetItemAt(0)->GetText() != number) row->GetItemAt(0)->SetText(number);
      }
      order.push_back(rows[i].second);
    }
    list->ReorderItems(order);
  }
}

// The total is the size of the whole pool, while rows counts those in this list, so 25 rows of 200
// read "25 / 200 12.50%". An empty pool gives 0.00% without dividing. The sum goes to a second
// label, created if need be.
void MarketWatchController::SetListCountLabel(CLabelUI* count, const std::string& amount_name, int rows,
                                              int total, double sum) {
  if (count != nullptr) {
    count->SetText(fmt::format("{} / {} {:0.2f}%", rows, total, total > 0 ? rows * 100.0 / total : 0.0));
  }
  if (CLabelUI* amount = EnsureAmountLabel(count, amount_name)) FormatAmountLabel(amount, sum);
}

// Returns the label called name, restyled, or creates it in the container that holds title.
// Creating needs a title with a container parent; without one, or with an empty name, the result
// is null and the callers skip the text. The new label carries the name, so a later lookup can
// find it instead of adding another.
CLabelUI* MarketWatchController::EnsureAmountLabel(CLabelUI* title, const std::string& name) {
  if (name.empty()) return nullptr;
  constexpr UINT kSingleLineCentred = DT_VCENTER | DT_SINGLELINE;
  if (auto* label = dynamic_cast<CLabelUI*>(Find(name))) {
    label->SetFixedHeight(30);
    label->SetAttribute("padding", "10,2,2,2");
    label->SetTextStyle(kSingleLineCentred);
    if (title != nullptr) label->SetFont(title->GetFont());
    return label;
  }
  auto* parent = title != nullptr ? dynamic_cast<CContainerUI*>(title->GetParent()) : nullptr;
  if (parent == nullptr) return nullptr;
  auto* label = new CLabelUI();
  label->SetName(name);
  label->SetFixedWidth(100);
  label->SetFixedHeight(30);
  label->SetAttribute("padding", "10,2,2,2");
  label->SetTextStyle(kSingleLineCentred);
  label->SetFont(title->GetFont());
  parent->Add(label);
  return label;
}

// Refreshes the sort values itself, because SortRows does so only for visible lists and the sums
// here cover hidden ones too.
void MarketWatchController::UpdateZndpAmountLabels() {
  for (auto& pl : lists_->pool_lists_) {
    lists_->RefreshSortValues(*pl);
    CLabelUI* label = dynamic_cast<CLabelUI*>(Find(pl->amount_name));
    if (label == nullptr) label = EnsureAmountLabel(pl->count, pl->amount_name);
    if (label != nullptr) FormatAmountLabel(label, lists_->SortSum(*pl));
  }
}

void MarketWatchController::StyleScrollBars(CContainerUI* container) {
  if (container == nullptr) return;
  const MarketPalette colours = CurrentMarketColours();
  CContainerUI* target = container;
  // A list's scroll bars are those of its inner body, so that is what gets styled; other
  // containers are styled directly.
  if (auto* list = dynamic_cast<CListUI*>(container)) target = list->GetList();
  if (CScrollBarUI* bar = target->GetVerticalScrollBar()) {
    bar->SetFixedWidth(10);
    bar->SetBkColor(colours.scroll_bar_background);
    bar->SetThumbColor(colours.scroll_bar_thumb);
  }
  if (CScrollBarUI* bar = target->GetHorizontalScrollBar()) {
    bar->SetFixedHeight(10);
    bar->SetBkColor(colours.scroll_bar_background);
    bar->SetThumbColor(colours.scroll_bar_thumb);
  }
}

// Writes one quote into a pool row, touching only what changed. The values are compared with those
// last shown: if only the turnover moved, price, change and ratio are left alone and just the
// amount text is rebuilt. Rows of another type are ignored, as are live rows while live_pool_mode_
// is off.
void MarketWatchController::UpdateZndpRow(CControlUI* row, const T_TickData& tick, double last,
                                          double change) {
  auto* zndp_row = dynamic_cast<ZndpRowUI*>(row);
  if (zndp_row == nullptr) return;
  ZndpRowUI& labels = *zndp_row;
  if (labels.family == kZndpLive && !lists_->live_pool_mode_) return;
  const app::ThemePalette& palette = app::CurrentThemePalette();
  uint32_t background = 0;
  // Types outside these two groups leave the background at 0, which then replaces a rise or fall
  // background set by an earlier tick.
  switch (tick.type) {
    case 1:
    case 4:
    case 7:
      background = palette.riseBackground;
      break;
    case 2:
    case 3:
    case 8:
      background = palette.fallBackground;
      break;
    default:
      break;
  }
  // A skin change recolours the rows itself (RecolorZndpListRows), so only
  // the quote decides what to write; unchanged parts are not touched.
  const ZndpRowUI::Shown shown{
      last, change, tick.turnover, tick.outer_volume, tick.inner_volume, background, labels.price_digits};
  ZndpRowUI::Shown& was = labels.shown;
  if (shown == was) return;
  const MarketPalette colours = MarketColours(palette);
  char text[64];
  if (shown.last != was.last || shown.change != was.change || shown.digits != was.digits ||
      shown.background != was.background) {
    const uint32_t colour = change > 1e-6 ? colours.rise : change < -1e-6 ? colours.fall : colours.flat;
    SetLabelText(labels.price, std::string_view(text, FormatFixed(last, shown.digits, text)), colour);
    if (labels.price != nullptr && labels.price->GetBkColor() != background)
      labels.price->SetBkColor(background);
    SetLabelText(labels.change, std::string_view(text, FormatFixed(change, 2, text)), colour);
  }
  if (labels.ratio != nullptr && (shown.outer != was.outer || shown.inner != was.inner)) {
    uint32_t colour = 0;
    const size_t size = FormatVolumeRatioText(tick.outer_volume, tick.inner_volume, colours, text, &colour);
    SetLabelText(labels.ratio, std::string_view(text, size), colour);
  }
  if (shown.turnover != was.turnover) {
    const size_t size = FormatAmountText(tick.turnover, text);
    // The same bound and colours as in AmountLook; if one changes the other has to follow, or
    // recolouring a row would alter the colour of an unchanged amount.
    SetLabelText(labels.amount, std::string_view(text, size),
                 tick.turnover > 1e9 ? colours.large_amount : colours.research_tag);
  }
  // Stored last, since the comparisons above read the former values through this reference.
  was = shown;
}

void MarketWatchController::FillUniverseLists() {
  for (int market = 0; market < kZndpMarketCount; ++market) FillUniverseList(market);
}

// The market number indexes both kNames and stored_pools_, with 0 for stocks, 1 for futures and 2
// for Hong Kong, so the two must keep one order. The table is emptied before the old rows are
// detached, and these are deleted once the new ones are in place. Null records get neither a row
// nor a number.
void MarketWatchController::FillUniverseList(int market) {
  static const char* const kNames[] = {"universe_list.stocks", "universe_list.futures",
                                       "universe_list.stocks.hk"};
  auto* list = dynamic_cast<CListUI*>(Find(kNames[market]));
  if (list == nullptr) return;
  const MarketPalette colours = CurrentMarketColours();
  QuoteRowTable& table = frame_.RowTable(kNames[market], QuoteListKind::kUniverse);
  table.Clear();
  std::vector<CControlUI*> removed;
  DetachRows(list, removed);
  int n = 0;
  for (const auto& record : lists_->stored_pools_[market]) {
    if (!record) continue;
    // Number, code, name, price, change: the code and the name whole before the number.
    auto* row = new FittedRowUI(100, {0.5f, 1.25f, 1.25f, 1, 1});
    row->SetFixedHeight(kRowHeight);
    AddLabel(row, fmt::format("{}", ++n), colours.primary_text);
    AddLabel(row, record->symbol, colours.primary_text);
    AddLabel(row, lists_->DisplayName(record->symbol), colours.highlight_text)->SetFont(2);
    AddLabel(row, "--", colours.primary_text);
    AddLabel(row, "--", colours.primary_text);
    list->Add(row);
    table.Set(record->symbol, row);
  }
  for (CControlUI* row : removed) delete row;
}

void MarketWatchController::FillForeignList() {
  if (lists_->foreign_list_ == nullptr)
    lists_->foreign_list_ = dynamic_cast<CListUI*>(Find("universe_list.foreign"));
  if (lists_->foreign_list_ == nullptr) return;
  const size_t count = lists_->FillMarketSymbolList(lists_->foreign_list_, "universe_list.foreign", {30001});
  spdlog::info("外汇盯盘列表加载完成, market=30001 count={}", count);
}

void MarketWatchController::FillHkFuturesList() {
  if (lists_->hk_futures_list_ == nullptr)
    lists_->hk_futures_list_ = dynamic_cast<CListUI*>(Find("universe_list.futures.hk"));
  if (lists_->hk_futures_list_ == nullptr) return;
  // The market numbers the symbol labels call Hong Kong futures.
  const size_t count = lists_->FillMarketSymbolList(lists_->hk_futures_list_, "universe_list.futures.hk",
                                                    {2000, 2006, 2010, 2015});
  spdlog::debug("港期盯盘列表加载完成, count={}", count);
}

// Builds one row per reference symbol whose market number is in markets, sorted by symbol so that
// the numbering does not depend on the map's order, and returns how many. The table is cleared
// before RemoveAll destroys the rows its entries point to.
size_t ZndpLists::FillMarketSymbolList(CListUI* list, const std::string& list_name,
                                       const std::vector<int32_t>& markets) {
  owner_.StyleScrollBars(list);
  // The UI tick writes each row's price from the pushes, as for the universe lists.
  auto& rows = frame_.RowTable(list_name, quorvel::mainframe::QuoteListKind::kUniverse);
  rows.Clear();
  list->RemoveAll();
  std::vector<stMarketSymbolData> symbols;
  const auto reference = CurrentReferenceData();
  for (const auto& [symbol, record] : reference->marketSymbolMap) {
    if (!record.symbol.empty() && std::find(markets.begin(), markets.end(), record.market) != markets.end())
      symbols.push_back(record);
  }
  std::sort(symbols.begin(), symbols.end(), [](const auto& a, const auto& b) { return a.symbol < b.symbol; });
  const MarketPalette colours = CurrentMarketColours();
  int n = 0;
  for (const auto& record : symbols) {
    auto* row = new CListHBoxElementUI();
    row->SetFixedHeight(kRowHeight);
    AddLabel(row, fmt::format("{}", ++n), colours.primary_text, 40);
    AddLabel(row, record.symbol, colours.primary_text, 90);
    std::string name = DisplayName(record.symbol);
    // An empty display name falls back to the record's cname and then to the symbol, which was
    // checked above, so the name cell is not blank.
    if (name.empty()) name = record.cname.empty() ? record.symbol : record.cname;
    AddLabel(row, name, colours.highlight_text, 100)->SetFont(2);
    AddLabel(row, "--", colours.primary_text, 80);
    rows.Set(record.symbol, row);
    list->Add(row);
  }
  return symbols.size();
}

// Searches the stored pools for stocks, futures and Hong Kong in that order and returns the first
// match, or null. The record is shared with the pool, so a change made through the pointer shows
// there too.
std::shared_ptr<stZndpStockData> MarketWatchController::FindZndpStockBySymbol(
    const std::string& symbol) const {
  for (int market = 0; market < kZndpMarketCount; ++market) {
    for (const auto& record : lists_->stored_pools_[market]) {
      if (record && record->symbol == symbol) return record;
    }
  }
  return nullptr;
}

// Recolours rows in place, without waiting for a new quote. Rows are told apart by their column
// count: 6 for Hong Kong, 8 for live, 9 for stocks and futures; rows of five or fewer cells are
// skipped. Adding a column to a family therefore means changing these numbers as well.
void MarketWatchController::RecolorZndpListRows(CListUI* list) {
  if (list == nullptr) return;
  const MarketPalette c = CurrentMarketColours();
  const auto& ticks = frame_.state().ticks;
  for (int i = 0; i < list->GetCount(); ++i) {
    auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(i));
    if (row == nullptr || row->GetCount() <= 5) continue;
    const int columns = row->GetCount();
    auto cell = [&](int index) {
      return index < columns ? dynamic_cast<CLabelUI*>(row->GetItemAt(index)) : nullptr;
    };
    // Column numbers of the three row families.
    const bool live = columns == 8;
    const bool hk = columns == 6;
    const int price = live ? 2 : 3, change = live ? 3 : 4, sixth = live ? 4 : 5;
    // Live rows have no industry cell, so what follows the name sits one place further left than
    // in a stocks row: amount 5, empty 6, rank 7. Hong Kong rows have no sixth figure, and their
    // amount takes column 5.
    const int amount = live ? 5 : hk ? 5 : 6, empty = live ? 6 : 7, rank = live ? 7 : 8;
    CLabelUI* code = cell(0);
    if (code == nullptr) continue;
    const std::string symbol = code->GetText();
    code->SetTextColor(CodeColour(symbol, c));
    const auto record = FindZndpStockBySymbol(symbol);
    if (CLabelUI* name = cell(1)) name->SetTextColor(record ? NameColour(*record, c).colour : c.primary_text);
    if (!live) {
      if (CLabelUI* industry = cell(2)) industry->SetTextColor(c.secondary_text);
    }
    if (!hk) {
      if (CLabelUI* label = cell(empty)) label->SetTextColor(c.primary_text);
      ApplyLook(cell(rank), HotspotRankLook(record ? record->hotspot_rank : 0, c));
    }
    const auto tick = ticks.Latest(symbol);
    for (int column : {price, change}) {
      CLabelUI* label = cell(column);
      if (label == nullptr) continue;
      if (tick) {
        label->SetTextColor(ChangeColour(EffectiveLastPrice(*tick), tick->pre_close, c));
        if (column == price) label->SetBkColor(0);
      } else if (label->GetText() == "--" || label->GetText().empty()) {
        label->SetTextColor(c.primary_text);
      }
    }
    if (CLabelUI* label = cell(amount)) {
      if (tick) {
        ApplyLook(label, AmountLook(tick->turnover, c));
      } else {
        label->SetTextColor(c.research_tag);
      }
    }
    if (hk) continue;
    CLabelUI* value = cell(sixth);
    if (value == nullptr) continue;
    const std::string& text = value->GetText();
    // A number without a decimal point is a futures value and is coloured by its sign; a volume
    // ratio has two decimals. The dashes contain no point either, so they are excluded first.
    if (text != "--" && text.find('.') == std::string::npos) {
      const double v = std::strtod(text.c_str(), nullptr);
      value->SetTextColor(v > 1e-6 ? c.positive_mark : v < -1e-6 ? c.negative_mark : c.primary_text);
    } else if (tick) {
      ApplyLook(value, VolumeRatioLook(tick->outer_volume, tick->inner_volume, c));
    } else {
      SetLabelText(value, "--", c.secondary_text);
    }
  }
}

void MarketWatchController::MarkZndpRows(ZndpPool& stocks) {
  for (auto& record : stocks) {
    if (record) TagZndpStock(*record);
  }
}

// Assigns each of these fields outright, true or false, so tagging a record again also clears a
// membership that has ended. in_position is left as it was.
void MarketWatchController::TagZndpStock(stZndpStockData& record) {
  const auto reference = CurrentReferenceData();
  const std::string& symbol = record.symbol;
  record.hotspot_rank = reference->PopularityRank(symbol);
  record.in_zov = ReferenceData::IsMember(reference->zovStockSet, symbol);
  record.in_index = ReferenceData::IsMember(reference->indexSymbolSet, symbol);
  bool* topics[] = {&record.in_rd1, &record.in_rd2, &record.in_rd3, &record.in_rd4, &record.in_rd5};
  // hotTopicSets pairs by index with in_rd1 to in_rd5, and NameColour uses the same index for the
  // hot_topic colours, so the three orders must agree.
  for (size_t i = 0; i < 5; ++i) *topics[i] = ReferenceData::IsMember(reference->hotTopicSets[i], symbol);
}

}  // namespace quorvel::market
