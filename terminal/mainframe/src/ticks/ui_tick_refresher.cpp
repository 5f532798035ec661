/*
 * Pushes the latest quotes into the clocks, tick lists and quote rows of the main window, one pass
 * per call of Run. Run ends with RefreshRows, which collects the row tables worth touching in
 * active_ and hashes them into a signature. When the signature changes, RebuildTargets maps
 * symbols to rows anew and the whole quote table is written; otherwise only the symbols that
 * ticked are. RefreshSymbol turns one tick into sort values and labels through targets_, whose
 * items index active_ and point into the tables, so the two must stay in step.
 */
#include "mainframe/ticks/ui_tick_refresher.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>

#include "app/theme_palette.h"
#include "mainframe/main_frame.h"
#include "net/user_context.h"
#include "strategy/symbol_data.h"
#include "zov/time_text.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_ui.h"

namespace quorvel::mainframe {

namespace {

using namespace zov::uikit;

constexpr int kTopPageStockSelection = 7;
constexpr int kStrategyPagePaper = 2;
constexpr int kStrategyPageLive = 3;
constexpr int kTopPageStrategy = 6;

const char* const kTickLists[] = {"list_tick_prices.stocks.cn",   "list_tick_prices.stocks.hk",
                                  "list_tick_prices.futures.cn",  "list_tick_prices.papertrading",
                                  "list_tick_prices.livetrading", "list_tick_prices.watchlist"};

// The multiply after each xor makes the order of calls count: the same values mixed in another
// order give another hash. Overflow wraps, which is defined for uint64_t.
uint64_t Mix(uint64_t hash, uint64_t value) {
  return (hash ^ value) * 0x100000001B3ull;
}

}  // namespace

// Built on the first call and kept from then on. Names come market by market, four lists each, so
// index 5 is "window.zndp.list2.futures".
const std::vector<std::string>& ZndpListNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const char* market : {"stocks", "futures", "stocks.hk"}) {
      for (int list = 1; list <= 4; ++list) out.push_back(fmt::format("window.zndp.list{}.{}", list, market));
    }
    return out;
  }();
  return names;
}

const std::vector<std::string>& UniverseListNames() {
  static const std::vector<std::string> names = {"universe_list.stocks",       "universe_list.watchlist",
                                                 "universe_list.futures",      "universe_list.stocks.hk",
                                                 "universe_list.papertrading", "universe_list.livetrading"};
  return names;
}

// Falls back to the best bid when there is no last price but both sides stand at one positive
// price. With price 0 and bid and ask at 10.5 it gives 10.5; with 10.5 against 10.6 it stays 0.
double DisplayPrice(const T_TickData& tick) {
  double last = tick.price;
  const double bid1 = tick.bid_price[0];
  const double ask1 = tick.ask_price[0];
  if (last <= 1e-6 && bid1 > 1e-6 && ask1 > 1e-6 && std::abs(bid1 - ask1) < 1e-6) last = bid1;
  return last;
}

// In percent: 10.5 against a pre_close of 10 gives 5. A missing price on either side gives 0,
// which avoids dividing by zero and a false -100 for a symbol without a price.
double ChangePercent(double last_price, double pre_close) {
  if (last_price > 1e-9 && pre_close > 1e-9) return (last_price - pre_close) / pre_close * 100;
  return 0;
}

UiTickRefresher::UiTickRefresher(CMainFrame& frame) : frame_(frame) {
  // The symbol table as start-up built it; looked up, never inserted into.
  auto table = std::make_shared<std::map<std::string, quorvel::strategy::SymbolDataPtr>>(
      quorvel::strategy::UniverseInstruments());
  // The lambda shares ownership of the table, so the map lives as long as price_digits_ does. An
  // unknown symbol or a null entry gives -1, which the callers clamp to 0 digits.
  price_digits_ = [table](const std::string& symbol) {
    auto it = table->find(symbol);
    return it == table->end() || !it->second ? -1 : it->second->price_digits;
  };
}

void UiTickRefresher::Run() {
  MainFrameState& state = frame_.state();
  if (state.agent_sessions) {
    int32_t backtest_id = 0;
    {
      // The id is copied out and the lock dropped with this block, so the reload below doesn't run
      // while this scope holds the context's mutex.
      auto context = T_UserContext::Instance();
      std::lock_guard lock(context->mutex);
      backtest_id = context->current_backtest_id;
    }
    state.agent_sessions->ReloadStrategyCodeForAgent(backtest_id);
  }
  if (state.mobile_bridge) state.mobile_bridge->CheckCapabilityExpiry();
  if (state.global_agents) state.global_agents->PollAgents();
  RefreshClocks();
  AppendTickLists();
  state.pages->Trading().UpdateHandicapChangeLabels();
  state.pages->Trading().FillPositionStats();
  state.pages->Trading().FillIndexQuoteBar();
  state.pages->Windows().UpdateDetachWindowQuotes();
  if (frame_.chrome().refresh_connection_indicators) frame_.chrome().refresh_connection_indicators();
  // Takes the dirty marks of state.ticks, so a step that has to know what ticked belongs before
  // it.
  RefreshRows();
}

void UiTickRefresher::RefreshClocks() {
  MainFrameState& state = frame_.state();
  CPaintManagerUI& manager = frame_.paint_manager();
  const int64_t now = frame_.clock().WallMs() / 1000;
  const std::string time_text = zov::FormatLocalTime(now, "%H:%M:%S");
  CControlUI* title_time = manager.FindControl("label.titlebar.time");
  CControlUI* clock_panel = manager.FindControl("lt.clock.panel");
  bool live_clock = false;
  // LiveClockModeOn is asked only on the live strategy page. A missing handicap_info counts as
  // visible, so only a hidden one turns the live clock off; clock_panel is known to be non-null
  // once live_clock is set.
  if (state.current_top_page == kTopPageStrategy && state.current_strategy_page == kStrategyPageLive &&
      state.pages->PageFrame().LiveClockModeOn() && clock_panel != nullptr) {
    CControlUI* handicap = manager.FindControl("handicap_info");
    live_clock = handicap == nullptr || handicap->IsVisible();
  }
  if (live_clock) {
    const std::string date_text = "北京(CN) " + zov::FormatLocalTime(now, "%Y/%m/%d") + " CCT";
    if (title_time) title_time->SetVisible(false);
    clock_panel->SetVisible(true);
    if (CControlUI* label = manager.FindControl("label.livetrading.clock.time");
        label && label->GetText() != time_text)
      label->SetText(time_text);
    if (CControlUI* label = manager.FindControl("label.livetrading.clock.date");
        label && label->GetText() != date_text)
      label->SetText(date_text);
    return;
  }
  // The way back from the live clock: the title clock was hidden in that branch and has to be
  // shown again. Texts are compared first, so several passes within one second write once.
  if (title_time) {
    if (title_time->GetText() != time_text) title_time->SetText(time_text);
    if (!title_time->IsVisible()) title_time->SetVisible(true);
  }
  if (clock_panel && clock_panel->IsVisible()) clock_panel->SetVisible(false);
}

void UiTickRefresher::AppendTickLists() {
  MainFrameState& state = frame_.state();
  if (state.selected_symbol.empty()) return;
  const std::vector<TickPtr>* history = state.ticks.History(state.selected_symbol);
  if (history == nullptr) return;
  std::vector<CListUI*> lists;
  for (const char* name : kTickLists) {
    auto* list = dynamic_cast<CListUI*>(frame_.paint_manager().FindControl(name));
    if (list != nullptr && list->IsVisible()) lists.push_back(list);
  }
  // Leaving before last_tick_list_time moves keeps the trades that arrive while all lists are
  // hidden; they are added once a list shows, as far as the history still holds them.
  if (lists.empty()) return;
  for (const TickPtr& tick : *history) {
    // A tick without traded volume is a quote change, not a trade.
    if (tick->volume_delta <= 0 || tick->timestamp <= state.last_tick_list_time) continue;
    for (CListUI* list : lists) state.market->AppendTickListRow(list, *tick);
    // Moving the mark with each listed tick makes a second pass over the same history add nothing.
    state.last_tick_list_time = tick->timestamp;
  }
}

void UiTickRefresher::RefreshRows() {
  MainFrameState& state = frame_.state();
  CPaintManagerUI& manager = frame_.paint_manager();
  active_.clear();
  uint64_t signature = 0xCBF29CE484222325ull;
  signature = Mix(signature, static_cast<uint64_t>(state.current_top_page));
  for (auto& [name, table] : state.row_tables) {
    CControlUI* list = manager.FindControl(name);
    if (list == nullptr) continue;
    ActiveTable active{table.get(), list->IsVisible(), false};
    switch (table->kind()) {
      case QuoteListKind::kUniverse:
      case QuoteListKind::kZndpFutures:
        active.rows_shown = active.visible;
        break;
      case QuoteListKind::kStockSelection:
        active.visible = false;  // no sort value
        active.rows_shown = state.current_top_page == kTopPageStockSelection;
        break;
      case QuoteListKind::kZndpStocks:
      case QuoteListKind::kZndpHkStocks:
        // Rows of these lists are written even while the list itself is hidden; its visibility
        // then decides only whether sort values are set.
        active.rows_shown = true;
        break;
    }
    if (!active.visible && !active.rows_shown) continue;
    signature = Mix(signature, reinterpret_cast<uintptr_t>(table.get()));
    // The two low bits hold the flags and the generation sits above them, so no two combinations
    // collide before mixing: generation 5 with both flags gives 23, generation 6 with none gives
    // 24. The entry pointers in targets_ rely on the generation changing whenever a table's
    // entries do.
    signature = Mix(signature, table->generation() * 4 + active.visible * 2 + active.rows_shown);
    active_.push_back(active);
  }
  const bool full = signature != tables_signature_;
  tables_signature_ = signature;
  if (full) RebuildTargets();
  rows_refreshed_ = 0;
  labels_written_ = 0;
  const auto& latest = state.ticks.latestTicks();
  if (full) {
    // The marks are dropped unread: the loop below writes all quotes, and marks left behind would
    // repeat that work on the next pass.
    state.ticks.TakeDirtySet();
    for (const auto& [symbol, tick] : latest) RefreshSymbol(symbol, *tick, true);
    return;
  }
  // Lookups by name pay off only when under an eighth of the quotes ticked. Of 4000 quotes, 499
  // dirty ones (3992 < 4000) are looked up singly, while 500 lead to the walk below.
  if (state.ticks.DirtyCount() * 8 < latest.size()) {
    std::vector<std::string> dirty = state.ticks.TakeDirty();
    std::sort(dirty.begin(), dirty.end());
    for (const std::string& symbol : dirty) {
      if (TickPtr tick = state.ticks.Latest(symbol)) RefreshSymbol(symbol, *tick, false);
    }
    return;
  }
  // Many ticked: one walk over the quotes in symbol order, no lookups by name.
  const std::unordered_set<std::string> dirty = state.ticks.TakeDirtySet();
  for (const auto& [symbol, tick] : latest) {
    if (tick && dirty.count(symbol) != 0) RefreshSymbol(symbol, *tick, false);
  }
}

void UiTickRefresher::RebuildTargets() {
  targets_.clear();
  for (size_t index = 0; index < active_.size(); ++index) {
    active_[index].table->ForEachMutable([&](const std::string& symbol, QuoteRowTable::Entry& entry) {
      // An index, not a pointer, because active_ is refilled on each pass; an equal signature
      // means the same tables in the same order, so the index still fits. A symbol may stand in
      // several lists, hence a vector.
      targets_[symbol].push_back({index, &entry});
    });
  }
}

void UiTickRefresher::RefreshSymbol(const std::string& symbol, const T_TickData& tick, bool) {
  MainFrameState& state = frame_.state();
  const auto& palette = quorvel::app::CurrentThemePalette();
  const double last = DisplayPrice(tick);
  const double change = ChangePercent(last, tick.pre_close);
  uint32_t tick_colour = 0;
  switch (tick.type) {
    case 1:
    case 4:
    case 7:
      tick_colour = palette.riseBackground;
      break;
    case 2:
    case 3:
    case 8:
      tick_colour = palette.fallBackground;
      break;
    default:
      break;
  }
  std::string price_text;
  // Formatted on first use and then shared by the symbol's rows, so a symbol with no plain price
  // row costs no formatting. With 2 digits, 10.5 becomes "10.50".
  auto price = [&]() -> const std::string& {
    if (price_text.empty()) {
      const int digits = std::max(0, price_digits_ ? price_digits_(symbol) : 0);
      price_text = fmt::format("{:.{}f}", last, digits);
    }
    return price_text;
  };
  auto found = targets_.find(symbol);
  static const std::vector<Target> kNone;
  // A symbol in no active list still has to pass through here, since the order price below doesn't
  // depend on targets_.
  for (const Target& target : found == targets_.end() ? kNone : found->second) {
    const ActiveTable& active = active_[target.active];
    auto* entry = static_cast<QuoteRowTable::Entry*>(target.entry);
    const QuoteListKind kind = active.table->kind();
    if (active.visible) {
      // Set before the row check, so that entries whose row isn't built yet still sort by current
      // values.
      entry->sort_value = kind == QuoteListKind::kUniverse ? change : tick.turnover;
    }
    if (!active.rows_shown || entry->row == nullptr) continue;
    ++rows_refreshed_;
    if (kind == QuoteListKind::kUniverse || kind == QuoteListKind::kStockSelection) {
      UpdateRowLabels(entry->row, last, change, tick_colour, price());
    } else {
      state.market->UpdateZndpRow(entry->row, tick, last, change);
    }
  }
  const bool paper_or_live =
      state.current_top_page == kTopPageStrategy &&
      (state.current_strategy_page == kStrategyPagePaper || state.current_strategy_page == kStrategyPageLive);
  if (paper_or_live && symbol == state.selected_symbol) {
    const int digits = std::max(0, price_digits_ ? price_digits_(symbol) : 0);
    // The doubled braces leave a format string for the page to apply: 2 digits give "{:.02f}".
    state.pages->Orders().FillPaperOrderPrice(tick, fmt::format("{{:.0{}f}}", digits), last);
  }
}

void UiTickRefresher::UpdateRowLabels(CControlUI* row, double, double change, uint32_t tick_colour,
                                      const std::string& price_text) {
  auto* container = dynamic_cast<CContainerUI*>(row);
  // Rows without a change column (the forex list) take the price alone.
  if (container == nullptr || container->GetCount() <= 3) return;
  const auto& palette = quorvel::app::CurrentThemePalette();
  // The colour follows the unrounded change, so 0.004 reads "0.00" and is still coloured as a
  // rise.
  const uint32_t colour = change > 1e-6    ? palette.riseText
                          : change < -1e-6 ? palette.fallText
                                           : palette.flatText;
  SetLabel(dynamic_cast<CLabelUI*>(container->GetItemAt(3)), price_text, colour, tick_colour);
  if (container->GetCount() > 4)
    SetLabel(dynamic_cast<CLabelUI*>(container->GetItemAt(4)), fmt::format("{:.2f}", change), colour, 0);
}

// Writes only what differs, sparing unchanged labels a set call. labels_written_ counts labels,
// not properties: new text and new colour together add one. Null is what a failed cast of a row
// item gives, and is skipped.
void UiTickRefresher::SetLabel(CLabelUI* label, const std::string& text, uint32_t colour,
                               uint32_t background) {
  if (label == nullptr) return;
  bool wrote = false;
  if (label->GetText() != text) {
    label->SetText(text);
    wrote = true;
  }
  if (label->GetTextColor() != colour) {
    label->SetTextColor(colour);
    wrote = true;
  }
  if (label->GetBkColor() != background) {
    label->SetBkColor(background);
    wrote = true;
  }
  if (wrote) ++labels_written_;
}

}  // namespace quorvel::mainframe
