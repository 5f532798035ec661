// The chart views: grid and single or multi-period chart sets, the per-chart
// indicator toolbars and the per-layout indicator settings.
#include "kline_views.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/dialog_kit/ui_language.h"
#include "app/setting_keys.h"
#include "app/theme_palette.h"
#include "chart/chart_params.h"
#include "chart/kline_charts.h"
#include "chart_bars.h"
#include "mainframe/chrome/styling_walkers.h"
#include "mainframe/main_frame.h"
#include "market/announcement_text.h"
#include "market/app_names.h"
#include "market/chart_views.h"
#include "market/layout_sections.h"
#include "market/market_watch_controller.h"
#include "net/reference_data.h"
#include "pool_list.h"
#include "watchlist_page.h"
#include "zndp_lists.h"
#include "zov/canvas/text_measurer.h"
#include "zov/text_encoding.h"
#include "zov/uikit/horizontal_layout_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/scroll_bar_ui.h"
#include "zov/uikit/vertical_layout_ui.h"

namespace quorvel::market {

using quorvel::net::CurrentReferenceData;

using namespace zov::uikit;
using quorvel::chart::FormatIndicatorFormulaParams;
using quorvel::chart::IndicatorFormulaParams;
using quorvel::chart::ParseIndicatorFormulaParams;

namespace {

// A chart cell's indicator bar: each label and button as wide as its text
// measures, and in a cell narrower than all of them the bar ends after the
// last one shown whole (the rest scroll in), so no caption is cut at the
// cell's edge or runs into the next cell's bar.
class IndicatorBarUI final : public CHorizontalLayoutUI {
 public:
  // Gives every visible item its width first and calls the base layout last, because that layout
  // works from the fixed widths and the possibly narrowed rectangle.
  void SetPos(RECT rc, bool need_invalidate = true) override {
    CPaintManagerUI* manager = GetManager();
    const RECT inset = GetInset();
    int used = inset.left + inset.right;
    int whole = used;
    bool all_fit = true;
    for (int i = 0; i < GetCount(); ++i) {
      CControlUI* item = GetItemAt(i);
      if (item == nullptr || !item->IsVisible()) continue;
      if (manager != nullptr && !item->GetText().empty()) {
        const float advance = manager->Measurer().Advance(zov::canvas::FontSpec(), item->GetText());
        // The advance is rounded up so that no fraction of a pixel is cut: 20.3 becomes 21 + 12 =
        // 33, while 9.1 becomes 22 and is raised to the minimum of 28.
        const int width = std::max(kMinCellWidth, static_cast<int>(std::ceil(advance)) + kCaptionRoom);
        if (item->GetFixedWidth() != width) item->SetFixedWidth(width);
      }
      used += (i > 0 ? GetChildPadding() : 0) + item->GetFixedWidth();
      // `whole` is the width up to the last item that fits. With 100 pixels and running totals of
      // 40, 75 and 110 it stays at 75, and once one item fails no later one can raise it.
      if (used <= rc.right - rc.left && all_fit) {
        whole = used;
      } else {
        all_fit = false;
      }
    }
    // Narrowed only at the unscrolled position; after scrolling, the bar uses the full width of
    // its cell.
    if (!all_fit && GetScrollPos().cx == 0) rc.right = rc.left + whole;
    CHorizontalLayoutUI::SetPos(rc, need_invalidate);
  }

 private:
  static constexpr int kMinCellWidth = 28;
  static constexpr int kCaptionRoom = 12;  // 6 pixels each side of a caption
};

bool IsViewOf(const std::string& view, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* name) { return view == name; });
}

}  // namespace

KLineViews::KLineViews(MarketWatchController& owner, quorvel::mainframe::CMainFrame& frame)
    : owner_(owner), frame_(frame) {}

ChartArrangement MarketWatchController::arrangement() const {
  return views_->arrangement_;
}
bool MarketWatchController::multi_symbol_mode() const {
  return views_->multi_symbol_mode_;
}

// The one snapshot used for saving, for carrying states across a rebuild and for setting buttons,
// so all three agree on what a chart shows.
ChartIndicatorState MarketWatchController::IndicatorState(const CKLineCharts& chart) {
  return {chart.m_kLineType, chart.m_mainOverlays, chart.m_subIndicators};
}

std::string MarketWatchController::CurrentChartViewKey() const {
  const auto& state = frame_.state();
  return ChartViewKey(state.current_top_page, state.current_strategy_page, state.current_zndp_market);
}

// Tests only the first chart, by walking up its parents. That stands for the whole list because
// EmptyChartView clears the list before a view is filled again.
bool MarketWatchController::ChartsBelongToView(const std::string& view_name) const {
  const auto& charts = frame_.state().charts;
  if (charts.empty() || charts.front() == nullptr) return false;
  CControlUI* view = Find(view_name);
  if (view == nullptr) return false;
  for (CControlUI* up = charts.front()->GetParent(); up != nullptr; up = up->GetParent()) {
    if (up == view) return true;
  }
  return false;
}

// Looks in the engine's symbol table first and in the reference data second. The code is set in
// every case, so an unknown symbol still gets a title, just without a name.
KLineViews::SymbolTitle KLineViews::LookupTitle(const std::string& symbol) const {
  SymbolTitle title;
  title.code = zov::Utf8ToWide(symbol);
  if (owner_.lists_->symbols_) {
    // A record without a name (built before the stock list arrived) still
    // gives the decimals; the name then comes from the reference data.
    if (auto it = owner_.lists_->symbols_->find(symbol); it != owner_.lists_->symbols_->end() && it->second) {
      title.decimals = it->second->price_digits;
      if (!it->second->wide_name.empty()) {
        // The name is stored as UTF-16 and goes through UTF-8 to reach the wide string type the
        // title uses.
        title.name = zov::Utf8ToWide(zov::Utf16ToUtf8(it->second->wide_name));
        return title;
      }
    }
  }
  const auto reference = CurrentReferenceData();
  if (const auto* market_symbol = reference->FindMarketSymbol(symbol)) {
    title.name = zov::Utf8ToWide(market_symbol->cname);
    // A market symbol record also replaces decimals found above, while the stock list supplies
    // only a name and leaves them alone.
    title.decimals = market_symbol->decimal;
  } else if (const auto* stock = reference->FindStock(symbol)) {
    // Before the engine's symbol table is filled, the stock list names A-shares.
    title.name = zov::Utf8ToWide(stock->name);
  }
  return title;
}

void KLineViews::ApplyTitle(CKLineCharts* chart, const SymbolTitle& title, const std::string& symbol) {
  chart->SetSymbolTitle(title.code, title.name);
  chart->SetPriceDecimals(title.decimals);
  chart->SetSymbolKey(symbol);
}

// The order matters: charts are unregistered while their controls still exist, then the controls
// go, then the pointer list, which would otherwise refer to removed charts. The active index
// returns to 0 for the next set.
void KLineViews::EmptyChartView(CContainerUI* view) {
  auto& state = frame_.state();
  owner_.RemoveChartsForSymbols(state.charts);
  view->RemoveAll();
  state.charts.clear();
  state.active_chart_index = 0;
}

void MarketWatchController::SyncLinkedCursor(CKLineCharts* source, int64_t time, bool show) {
  quorvel::mainframe::SyncLinkedCursor(frame_.state().charts, source, time, show);
}

// Builds the bar for the chart at `chart_index`, which becomes part of each button's name. The
// caller adds the returned bar to its cell.
CControlUI* KLineViews::BuildChartToolbar(int chart_index, const ChartIndicatorState& state) {
  const quorvel::mainframe::KLineToolbarColors colours =
      quorvel::mainframe::KLineToolbarColorsOf(app::CurrentThemePalette());
  auto* bar = new IndicatorBarUI();
  // A cell narrower than the buttons scrolls them sideways on a thin bar.
  bar->EnableScrollBar(false, true);
  bar->GetHorizontalScrollBar()->SetFixedHeight(4);
  bar->SetFixedHeight(24);
  bar->SetBkColor(colours.toolbar_background);
  auto add_label = [&](const char* text, const char* key) {
    auto* label = new CLabelUI();
    // The bar's own short names: a cell's bar has no room for "Main chart".
    app::SetI18nKeyedText(label, text, key);
    label->SetTextColor(colours.label_text);
    label->SetFixedWidth(30);
    label->SetTextStyle(4);
    bar->Add(label);
  };
  add_label("主图", "工具栏主图");
  bool sub_started = false;
  for (const IndicatorCode& code : IndicatorCodes()) {
    // The second label goes in once, ahead of the first sub entry, which works because the table
    // lists all main entries before the sub ones.
    if (code.group == IndicatorGroup::kSub && !sub_started) {
      add_label("副图", "工具栏副图");
      sub_started = true;
    }
    // Unselected first: the option announces its state once it sits in the bar.
    COptionUI* button =
        quorvel::mainframe::AddToolbarOptionButton(unsigned(chart_index), bar, code.code, code.text, false);
    // One handler per name: later grids reuse the names of earlier ones.
    frame_.notifications().Register("click", button->GetName(), [this, name = button->GetName()](TNotifyUI&) {
      owner_.OnChartToolbarClick(name);
    });
    button->Selected(IndicatorStateBit(state, code), true);
  }
  return bar;
}

CKLineCharts* KLineViews::NewCellChart(const ChartIndicatorState& state) {
  auto* chart = new CKLineCharts();
  chart->SetKLineType(state.kline_type);
  // The masks go in through the toggle calls, so this is done once, on a chart that has just been
  // created.
  chart->ToggleMainIndicator(state.overlay_mask);
  chart->ToggleSubIndicator(state.sub_mask);
  // The two settings lean opposite ways: markers show for any value other than "0", while the
  // connecting lines need exactly "1".
  chart->m_showMarkers[0] = frame_.ReadSetting(app::kSettingLiveTradingOrderMarkers) != "0";
  chart->m_showTrades[0] = frame_.ReadSetting(app::kSettingLiveTradingOpenCloseLink) == "1";
  chart->SetCursorMovedCallback(
      [this](CKLineCharts* source, int64_t time, bool show) { owner_.SyncLinkedCursor(source, time, show); });
  return chart;
}

// Appends one cell, a chart above its toolbar, to `row`. RebuildGrid uses it as the cell builder
// and must have cleared the chart list and filled the saved states beforehand.
CKLineCharts* MarketWatchController::BuildKLineChartView(CContainerUI* row) {
  auto& frame_state = frame_.state();
  // The count before the append is the new chart's index. It selects the saved state and formula
  // and names the toolbar buttons, so it must match the place the chart takes in the list below.
  const size_t n = frame_state.charts.size();
  ChartIndicatorState state{frame_state.kline_type, static_cast<uint32_t>(frame_state.main_indicator_flags),
                            static_cast<uint32_t>(frame_state.sub_indicator_flags)};
  // Charts beyond the saved states start from the frame's indicator flags: going from 2 to 4
  // cells, charts 0 and 1 keep theirs and 2 and 3 take the flags.
  if (views_->saved_states_.size() > n) state = views_->saved_states_[n];
  // Cleared before both the chart and the toolbar are made from `state`, so the buttons match what
  // the chart draws.
  state.overlay_mask &= ~kRebuildClearedOverlays;

  auto* cell = new CVerticalLayoutUI();
  CKLineCharts* chart = views_->NewCellChart(state);
  chart->m_showPeriodButton = true;
  // Later charts take the adjust mode of the first one, so a grid starts with one common mode; the
  // first keeps its own default.
  chart->m_adjustMode =
      frame_.state().charts.empty() ? chart->m_adjustMode : frame_.state().charts.front()->m_adjustMode;
  chart->Invalidate();
  chart->m_onPeriodSelected = [this](CKLineCharts* source, int period) { LoadChartBars(source, period); };
  if (views_->saved_formulas_.size() > n) {
    IndicatorFormulaParams params;
    // A saved text that does not parse leaves the chart on its default parameters.
    if (ParseIndicatorFormulaParams(views_->saved_formulas_[n], &params))
      chart->SetIndicatorFormulaParams(params);
  }
  cell->Add(chart);
  cell->Add(views_->BuildChartToolbar(static_cast<int>(n), state));
  frame_state.charts.push_back(chart);
  row->Add(cell);
  return chart;
}

// Walks the tree row by row and calls `cell` once for each plain node, so charts are numbered in
// that order. For "1 [2/2]" chart 0 is on the left, 1 and 2 are at the upper right, 3 and 4 below
// them.
void KLineViews::BuildGrid(CContainerUI* parent, const std::vector<GridNode>& rows,
                           const std::function<void(CContainerUI*)>& cell) {
  for (const GridNode& row_node : rows) {
    auto* row = new CHorizontalLayoutUI();
    parent->Add(row);
    for (const GridNode& item : row_node.children) {
      if (item.kind == GridNode::kColumn) {
        auto* column = new CVerticalLayoutUI();
        row->Add(column);
        // A column's children are rows again, so the same function handles any depth of nesting.
        BuildGrid(column, item.children, cell);
      } else {
        cell(row);
      }
    }
  }
}

void MarketWatchController::RebuildKLineCharts(int layout) {
  // -1 means no period is forced on the first chart.
  views_->RebuildGrid(layout, -1);
}

// Rebuilds the current page's view as a grid. Indicator states are collected first, then the old
// charts go, the new cells are built from those states, and symbol, bars and settings follow. A
// `first_period` of 0 or more overrides the period of chart 0 only.
void KLineViews::RebuildGrid(int layout, int first_period) {
  auto& state = frame_.state();
  const int top = state.current_top_page;
  const bool live = top == kTopPageStrategy && state.current_strategy_page == 3;
  const bool paper = top == kTopPageStrategy && state.current_strategy_page == 2;
  // Other strategy pages, backtest among them, do not use this grid. All checks come before the
  // first change, so a refused call leaves the charts as they were.
  if (!(top == kTopPageWatchlist || top == kTopPageMarketWatch || top == kTopPageStockSelection || live ||
        paper))
    return;
  if (layout < 0 || layout >= kGridLayoutCount) return;
  const std::string key = owner_.CurrentChartViewKey();
  auto* view = key.empty() ? nullptr : dynamic_cast<CContainerUI*>(owner_.Find(ChartViewName(key)));
  if (view == nullptr) return;

  saved_states_.clear();
  saved_formulas_.clear();
  // Charts of the window layout outside every view carry no indicator choice.
  const bool view_charts = std::any_of(state.charts.begin(), state.charts.end(), [](CKLineCharts* chart) {
    for (CControlUI* up = chart == nullptr ? nullptr : chart->GetParent(); up != nullptr;
         up = up->GetParent()) {
      if (up->GetName().rfind("klinechartsview.", 0) == 0) return true;
    }
    return false;
  });
  if (!view_charts) {
    ParseIndicatorSettings(GetLayoutSection(frame_.ReadSetting(app::kSettingLiveTradingIndicators), layout),
                           saved_states_);
    saved_formulas_ =
        SplitFormulaParams(GetLayoutSection(frame_.ReadSetting(app::kSettingLiveTradingMaiParams), layout));
  } else {
    // Has to run before EmptyChartView, which removes these charts.
    for (CKLineCharts* chart : state.charts) {
      saved_states_.push_back(owner_.IndicatorState(*chart));
      saved_formulas_.push_back(FormatIndicatorFormulaParams(chart->m_formulaParams));
    }
  }
  EmptyChartView(view);
  multi_symbol_mode_ = false;
  arrangement_ = ChartArrangement::Grid;
  // Set before OnIndicatorSettingsChanged below, which writes to the section of this layout
  // number.
  state.split_layout_index = layout;
  BuildGrid(view, GridLayoutRows(layout), [this](CContainerUI* row) { owner_.BuildKLineChartView(row); });
  // A view built while its page was hidden has no place yet; its page lays it
  // out again so the grid fits between the panels above and below it.
  view->NeedParentUpdate();

  const auto periods =
      ParseLayoutPeriods(GetLayoutSection(frame_.ReadSetting(app::kSettingLiveTradingKtypes), layout));
  const std::string symbol = state.selected_symbol;
  const SymbolTitle title = LookupTitle(symbol);
  // The loop runs over a copy, so a change to the frame's list during loading cannot invalidate
  // it.
  const std::vector<CKLineCharts*> charts = state.charts;
  for (size_t k = 0; k < charts.size(); ++k) {
    if (!symbol.empty()) ApplyTitle(charts[k], title, symbol);
    if (symbol.empty()) continue;  // untitled charts stay empty
    // Six periods are stored per layout and no grid has more than six cells, so each chart has a
    // slot of its own.
    owner_.LoadChartBars(charts[k], k == 0 && first_period >= 0
                                        ? first_period
                                        : GridChartPeriod(periods, static_cast<int>(k)));
  }
  // Stores the states just built under the new layout, so choices carried over from the earlier
  // grid become the new layout's saved ones.
  owner_.OnIndicatorSettingsChanged();
  owner_.RefreshLiveOpenCloseLinks();
  if (live) state.pages->Trading().RefreshLiveOrderMarkers();
}

void KLineViews::SaveIndicatorStates() {
  const auto& state = frame_.state();
  std::vector<ChartIndicatorState> states;
  for (CKLineCharts* chart : state.charts) states.push_back(owner_.IndicatorState(*chart));
  // The whole setting is read, one layout's section is changed and the whole is written back, so
  // the other layouts keep their states.
  std::string indicators = frame_.ReadSetting(app::kSettingLiveTradingIndicators);
  SetLayoutSection(indicators, state.split_layout_index, FormatIndicatorSetting(states));
  frame_.WriteSetting(app::kSettingLiveTradingIndicators, indicators, "livetrading_indicators");
}

void MarketWatchController::OnIndicatorSettingsChanged() {
  const auto& state = frame_.state();
  // Without charts the lists would be empty, and writing them would wipe the saved choices of the
  // current layout.
  if (state.charts.empty()) return;
  views_->SaveIndicatorStates();
  std::vector<std::string> texts;
  // Written in chart order, the same order BuildKLineChartView reads them back in.
  for (CKLineCharts* chart : state.charts)
    texts.push_back(FormatIndicatorFormulaParams(chart->m_formulaParams));
  std::string formulas = frame_.ReadSetting(app::kSettingLiveTradingMaiParams);
  SetLayoutSection(formulas, state.split_layout_index, JoinFormulaParams(texts));
  frame_.WriteSetting(app::kSettingLiveTradingMaiParams, formulas, "livetrading_mai_params");
}

namespace {

void SetOption(CControlUI* control, bool selected) {
  // A missing control or one that is not an option is passed over, since the cast then gives null.
  if (auto* option = dynamic_cast<COptionUI*>(control)) {
    option->Selected(selected, true);
    option->Invalidate();
  }
}

}  // namespace

// Sets the page's indicator buttons to match `chart`. `skip` names the button just clicked, which
// is left as it is; an empty text skips none.
void MarketWatchController::SyncIndicatorButtons(CKLineCharts* chart, const std::string& skip) {
  if (chart == nullptr) return;
  const std::string toolbar_name = IndicatorToolbarName(CurrentChartViewKey());
  CControlUI* toolbar = toolbar_name.empty() ? nullptr : Find(toolbar_name);
  const ChartIndicatorState state = IndicatorState(*chart);
  for (const auto& [name, code] : PageIndicatorButtons()) {
    if (name == skip) continue;
    // The current view's toolbar is searched first, because pages have toolbars of their own with
    // the same button names; the window-wide search is the fallback.
    CControlUI* control = quorvel::mainframe::FindControlByName(toolbar, name);
    if (control == nullptr) control = Find(name);
    SetOption(control, IndicatorStateBit(state, code));
  }
  frame_.paint_manager().Invalidate();
}

void MarketWatchController::SyncChartToolbarButtons(CKLineCharts* chart, const std::string& skip) {
  const auto& charts = frame_.state().charts;
  const auto it = std::find(charts.begin(), charts.end(), chart);
  if (chart == nullptr || it == charts.end()) return;
  // The chart's place in the list is the number in its button names, so a chart outside the list
  // has no buttons to set.
  const int index = static_cast<int>(it - charts.begin());
  const ChartIndicatorState state = IndicatorState(*chart);
  for (const IndicatorCode& code : IndicatorCodes()) {
    const std::string name = ChartButtonName(code.code, index);
    if (name != skip) SetOption(Find(name), IndicatorStateBit(state, code));
  }
  frame_.paint_manager().Invalidate();
}

namespace {

void ApplyIndicatorCode(CKLineCharts* chart, const IndicatorCode& code) {
  switch (code.group) {
    case IndicatorGroup::kDk:
      // Switches between the two types: 1 becomes 2 and 2 becomes 1, while 0 also becomes 1.
      chart->SetKLineType((chart->m_kLineType & 1) + 1);
      break;
    case IndicatorGroup::kMain:
      chart->ToggleMainIndicator(code.bit);
      chart->RecalcLayout();
      break;
    case IndicatorGroup::kSub:
      chart->ToggleSubIndicator(code.bit);
      break;
  }
}

}  // namespace

// True means the name belongs to a chart toolbar, even when nothing could be done with it; false
// lets the caller try other handlers.
bool MarketWatchController::OnChartToolbarClick(const std::string& name) {
  std::string code_text;
  int index = 0;
  if (!ParseChartButtonName(name, &code_text, &index)) return false;
  auto& state = frame_.state();
  // Handlers outlive the grid they were made for, so a name may carry an index that a smaller grid
  // no longer has.
  if (index < 0 || index >= static_cast<int>(state.charts.size()) || state.charts[index] == nullptr)
    return true;
  CKLineCharts* chart = state.charts[index];
  if (code_text == "mai_formula") {
    chart->LoadMaiFormulaFile();
    // Loading a formula file changes no indicator bit here, so it returns before the states are
    // saved.
    return true;
  }
  const IndicatorCode* code = FindIndicatorCode(code_text);
  if (code == nullptr) return true;
  ApplyIndicatorCode(chart, *code);
  // With one symbol per chart, all visible charts share one indicator choice, so the click is
  // copied to the others.
  if (views_->multi_symbol_mode_) {
    for (CKLineCharts* other : state.charts) {
      if (other == nullptr || other == chart || !other->IsVisible()) continue;
      other->CopyIndicatorSelection(*chart);
      other->RecalcLayout();
      other->Invalidate();
    }
    const ChartIndicatorState clicked = IndicatorState(*chart);
    // The frame's flags follow too, because cells built without a saved state start from them.
    state.kline_type = clicked.kline_type;
    state.main_indicator_flags = static_cast<int>(clicked.overlay_mask);
    state.sub_indicator_flags = static_cast<int>(clicked.sub_mask);
    for (CKLineCharts* other : state.charts) {
      // Only the clicked chart's bar skips the clicked button; on the other bars the same button
      // still has to change.
      if (other != nullptr && other->IsVisible()) SyncChartToolbarButtons(other, other == chart ? name : "");
    }
  }
  // Saved after the copying, so the stored section holds the final state of every chart.
  views_->SaveIndicatorStates();
  return true;
}

// Handles the page-wide buttons, which act on the active chart. A known button without an active
// chart still counts as handled.
bool MarketWatchController::OnPageIndicatorClick(const std::string& name) {
  if (name.rfind("btn.", 0) != 0) return false;
  const std::string code_text = name.substr(4);
  CKLineCharts* chart = frame_.GetActiveKLineChart();
  auto& state = frame_.state();
  // These four have no row of their own in the indicator table, so each is mapped here. btn.normal
  // sets type 2, which turns DK off; btn.ZOV toggles bit 0x1, so the EMA button follows it.
  if (name == "btn.normal" || name == "btn.hide" || name == "btn.LK" || name == "btn.ZOV") {
    if (chart == nullptr) return true;
    if (name == "btn.normal") chart->SetKLineType(2);
    if (name == "btn.hide") chart->ToggleSubIndicator(0x40);
    if (name == "btn.LK") chart->ToggleMainIndicator(0x10);
    if (name == "btn.ZOV") chart->ToggleMainIndicator(0x1);
  } else {
    const IndicatorCode* code = FindIndicatorCode(code_text);
    // FindIndicatorCode also accepts these two captions as aliases, but they are not valid as page
    // button names.
    if (code == nullptr || code_text == "顾比" || code_text == "海龟") return false;
    if (chart == nullptr) return true;
    ApplyIndicatorCode(chart, *code);
    // Only the candle type is kept in the frame state here; it becomes the starting type of cells
    // built without a saved state.
    if (code->group == IndicatorGroup::kDk) state.kline_type = chart->m_kLineType;
  }
  chart->RecalcLayout();
  SyncIndicatorButtons(chart, name == "btn.hide" ? std::string() : name);
  return true;
}

// Brings `symbol` to the named view by the cheapest route that works: move within the pager, reuse
// the grid in place, rebuild the grid, or build one or three bare charts. Each route returns on
// its own, so the order of the branches decides.
void MarketWatchController::ActivateKLineView(const std::string& view_name, const std::string& symbol) {
  auto& state = frame_.state();
  RememberViewedSymbol(symbol);
  auto set_symbol = [&] {
    // Callers may pass the selected symbol itself by reference, so the address is compared and a
    // string is not assigned to itself.
    if (&symbol != &state.selected_symbol) state.selected_symbol = symbol;
  };
  auto grid_reusable = [&] {
    // All three must hold: charts exist, they form a grid, and they sit in this view rather than
    // in another page's.
    return !state.charts.empty() && views_->arrangement_ == ChartArrangement::Grid &&
           ChartsBelongToView(view_name);
  };
  // In the pager: lay out the symbol's page, then highlight its chart.
  auto pager_lookup = [&] {
    const std::vector<std::string> symbols = CollectUniverseSymbols();
    const int size = state.charts_per_page < 1 ? 9 : state.charts_per_page;
    const auto at = std::find(symbols.begin(), symbols.end(), symbol);
    if (at == symbols.end()) return;
    const int index = static_cast<int>(at - symbols.begin());
    // With 4 charts per page, the symbol at index 9 is on page 9 / 4 = 2, slot 9 % 4 = 1. The page
    // is laid out only if it is not already shown.
    if (index / size != state.current_chart_page) LayoutStrategyKLineCharts(size, index / size);
    // Checked after the layout, because the last page may hold fewer charts than the page size.
    if (index % size < static_cast<int>(state.charts.size())) {
      state.active_chart_index = index % size;
      for (size_t k = 0; k < state.charts.size(); ++k) {
        state.charts[k]->SetHighlighted(static_cast<int>(k) == state.active_chart_index);
      }
    }
  };
  if (view_name == "klinechartsview.livetrading" && views_->multi_symbol_mode_) {
    set_symbol();
    pager_lookup();
    state.pages->Trading().RefreshLiveOrderMarkers();
    return;
  }
  if (view_name == "klinechartsview.papertrading" && views_->multi_symbol_mode_ &&
      ChartsBelongToView(view_name)) {
    set_symbol();
    pager_lookup();
    return;
  }
  if (view_name == "klinechartsview.livetrading" || view_name == "klinechartsview.watchlist") {
    set_symbol();
    if (grid_reusable()) {
      ShowSymbolOnCharts(state.selected_symbol, true);
    } else {
      RebuildKLineCharts(state.split_layout_index);
      state.pages->Trading().RefreshLiveOrderMarkers();
    }
    return;
  }
  if (IsViewOf(view_name,
               {"klinechartsview.stockselection", "klinechartsview.stocks", "klinechartsview.stocks.hk",
                "klinechartsview.futures", "klinechartsview.foreign"})) {
    // In the other arrangements this branch falls through to the rebuild at the end.
    if (views_->arrangement_ == ChartArrangement::Grid) {
      set_symbol();
      if (grid_reusable()) {
        ShowSymbolOnCharts(state.selected_symbol, false);
      } else {
        RebuildKLineCharts(state.split_layout_index);
      }
      return;
    }
  } else if (view_name == "klinechartsview.backtest") {
    set_symbol();
  } else if (view_name == "klinechartsview.papertrading") {
    set_symbol();
    // When the grid cannot be reused, this page continues below and gets a single chart.
    if (grid_reusable()) {
      ShowSymbolOnCharts(state.selected_symbol, false);
      return;
    }
  }
  // Rebuild by arrangement.
  const ChartArrangement remembered = views_->arrangement_;
  const bool single_view =
      view_name == "klinechartsview.backtest" || view_name == "klinechartsview.papertrading";
  if (single_view) views_->arrangement_ = ChartArrangement::Single;
  auto* view = dynamic_cast<CContainerUI*>(Find(view_name));
  if (view == nullptr) {
    views_->arrangement_ = remembered;
    return;
  }
  // Neither arrangement can be built from the bare rows below, so both go through the grid
  // rebuild.
  if (views_->arrangement_ == ChartArrangement::Grid ||
      views_->arrangement_ == ChartArrangement::MultiSymbolPager) {
    // Grids rebuild through their own layout (a pager outside the strategy pages, too).
    views_->arrangement_ = remembered;
    RebuildKLineCharts(state.split_layout_index);
    return;
  }
  views_->EmptyChartView(view);
  const std::array<int, 3> periods = ArrangementPeriods(views_->arrangement_);
  // The arrangements left at this point are Single, with one chart, and the period sets, with
  // three stacked rows.
  const int count = views_->arrangement_ == ChartArrangement::Single ? 1 : 3;
  for (int k = 0; k < count; ++k) {
    auto* row = new CHorizontalLayoutUI();
    view->Add(row);
    views_->AddBareChart(row);
  }
  if (!state.selected_symbol.empty()) {
    const KLineViews::SymbolTitle title = views_->LookupTitle(state.selected_symbol);
    const std::vector<CKLineCharts*> charts = state.charts;
    // Indexing up to `count` relies on AddBareChart adding one chart per row to the frame's list,
    // which EmptyChartView has just cleared.
    for (int k = 0; k < count; ++k) {
      views_->ApplyTitle(charts[k], title, state.selected_symbol);
      charts[k]->SetCursorMovedCallback(
          [this](CKLineCharts* source, int64_t time, bool show) { SyncLinkedCursor(source, time, show); });
      // Single has -1 here and uses the frame's current period; day, 60 and 30 minutes load 6, 4
      // and 3.
      LoadChartBars(charts[k], periods[k] < 0 ? state.chart_period_index : periods[k]);
    }
  }
  if (view_name == "klinechartsview.backtest") {
    state.pages->Backtest().RefreshBacktestOrderMarkers();
    if (CControlUI* toolbar = Find("indicator_toolbar_backtest")) toolbar->SetVisible(true);
    // No button is skipped, since no click led here and all of them have to match the new chart.
    if (!state.charts.empty()) SyncIndicatorButtons(state.charts.front(), "");
  }
  // Restored last, because the chart count and the periods above depend on the temporary value.
  if (single_view) views_->arrangement_ = remembered;
}

std::vector<std::string> MarketWatchController::CollectAnnouncementSentences() const {
  return CollectSentencesUnder(
      {Find("window.stock.plates.stockselection"), Find("window.stock.news.stockselection")});
}

std::vector<std::string> MarketWatchController::ApplyStockLinkText(const std::string& plates_panel,
                                                                   const std::string& news_panel) {
  return CollectSentencesUnder({Find(plates_panel), Find(news_panel)});
}

void MarketWatchController::OnTopPageSwitched(int page) {
  if (page == kTopPageMarket) {
    ShowMarketPageSymbol();
    return;
  }
  if (page == kTopPageMarketWatch) views_->arrangement_ = ChartArrangement::Grid;
  if (page == kTopPageWatchlist) {
    // With Single set, the grid does not count as reusable, so the next activation of the
    // watchlist view rebuilds it.
    views_->arrangement_ = ChartArrangement::Single;
    UpdateWatchlistGroupTabs();
    RefreshWatchlistView();
    // When the page has its list, activation is not done here; otherwise the selected symbol is
    // shown directly below.
    if (Find("universe_list.watchlist") != nullptr) return;
  }
  const std::string key = CurrentChartViewKey();
  // Passes the stored symbol by reference, the case ActivateKLineView guards against when it
  // assigns.
  if (!key.empty()) ActivateKLineView(ChartViewName(key), frame_.state().selected_symbol);
}

void MarketWatchController::OnStrategyPageSwitched(int page) {
  // A strategy page number means nothing while another top page is shown, so the charts there are
  // left alone.
  if (frame_.state().current_top_page != kTopPageStrategy) return;
  if (page == 3) views_->arrangement_ = ChartArrangement::Grid;
  const std::string key = CurrentChartViewKey();
  if (!key.empty()) ActivateKLineView(ChartViewName(key), frame_.state().selected_symbol);
}

void KLineViews::RegisterViewRoutes() {
  RegisterLayoutRoutes();
  owner_.watchlist_page_->RegisterWatchlistRoutes();
  auto& notify = frame_.notifications();
  for (const auto& [name, code] : PageIndicatorButtons()) {
    // Each handler holds its own copy of the name, so it does not depend on the loop variable.
    notify.Register("click", name, [this, name = name](TNotifyUI&) { owner_.OnPageIndicatorClick(name); });
  }
  // These names are not in the button table and need their own registration; they reach the same
  // handler.
  for (const char* name : {"btn.normal", "btn.hide", "btn.LK", "btn.ZOV", "btn.123LAW"}) {
    notify.Register("click", name,
                    [this, name = std::string(name)](TNotifyUI&) { owner_.OnPageIndicatorClick(name); });
  }
}

}  // namespace quorvel::market
