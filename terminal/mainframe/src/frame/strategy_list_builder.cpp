/*
 * Rebuilds the five strategy lists from the user context and answers which strategies their rows
 * show. Build first clears the row pointers kept in the strategies, then FillList fills one list
 * at a time, stores pointers to the new row and its live cells back in the strategy, and collects
 * the ids whose status or balance should be subscribed. The selection and id lookups keep no table
 * of their own: they parse the strategy id from the text of a row's first cell, so the visible id
 * must stay at index 0 in every row layout.
 */
#include "mainframe/frame/strategy_list_builder.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "app/dialog_kit/ui_language.h"
#include "app/setting_keys.h"
#include "app/theme_palette.h"
#include "mainframe/frame/strategy_list_rows.h"
#include "mainframe/page_controllers.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::mainframe {

using quorvel::net::kRunBacktest;
using quorvel::net::kRunLiveTrading;
using quorvel::net::kRunPaperTrading;
using quorvel::net::kRunResearch;
using quorvel::net::kRunStockSelection;
using quorvel::net::StrategyInfoList;
using quorvel::net::StrategyInfoPtr;

namespace {

using namespace zov::uikit;

constexpr int kRowHeight = 30;
constexpr UINT kCentred = DT_CENTER | DT_VCENTER;
constexpr UINT kCentredOneLine = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
constexpr ARGB kButtonHotText = 0xFFFFFFFF;
// The light blue deepened until the white text on it reads (it gave 2.0:1).
ARGB ButtonHotBackground() {
  return quorvel::app::DeepenToContrast(0xFF79BBFF, kButtonHotText);
}

// Creates the cell, hands it to the row and returns it for further styling. The text colour is
// read from the theme at this moment, so a later theme change does not reach the cell by itself.
CLabelUI* AddCell(CContainerUI& row, std::string_view text, int width, UINT style) {
  auto* cell = new CLabelUI();
  cell->SetFixedWidth(width);
  cell->SetTextStyle(style);
  cell->SetTextColor(quorvel::app::CurrentThemePalette().text);
  cell->SetText(text);
  row.Add(cell);
  return cell;
}

// The rows keep a second id cell at index 1 (the cells after it keep their
// places), but show the id once.
void AddHiddenIdCell(CContainerUI& row, std::string_view text) {
  AddCell(row, text, 0, kCentredOneLine)->SetVisible(false);
}

// A name longer than its cell ends with "…" and shows whole as the hover tip.
CLabelUI* AddElidedName(CContainerUI& row, std::string_view name, int width) {
  CLabelUI* cell = AddCell(row, name, width, kCentredOneLine | DT_END_ELLIPSIS);
  cell->SetToolTip(name);
  return cell;
}

// Any non-zero run_status counts as running.
bool IsRunning(const T_StrategyInfo& strategy) {
  return strategy.run_status != 0;
}

// The cell is created empty because SetI18nText supplies its text. The rise colour marks a running
// strategy here, not a gain.
CLabelUI* AddStatusCell(CContainerUI& row, const T_StrategyInfo& strategy, int width) {
  const auto& palette = quorvel::app::CurrentThemePalette();
  CLabelUI* cell = AddCell(row, "", width, kCentredOneLine);
  quorvel::app::SetI18nText(cell, IsRunning(strategy) ? "运行中" : "已停止");
  cell->SetTextColor(IsRunning(strategy) ? palette.riseText : palette.text);
  return cell;
}

CButtonUI* AddStartStopButton(CContainerUI& row, const T_StrategyInfo& strategy, int width) {
  auto* button = new CButtonUI();
  button->SetFixedWidth(width);
  button->SetTextStyle(kCentredOneLine);
  button->SetTextColor(quorvel::app::CurrentThemePalette().text);
  button->SetHotBkColor(ButtonHotBackground());
  button->SetHotTextColor(kButtonHotText);
  // The button's name and caption both follow the run state, so code that changes one on an
  // existing row has to change the other too.
  button->SetName(IsRunning(strategy) ? "btn.strategy.stop" : "btn.strategy.start");
  row.Add(button);
  quorvel::app::SetI18nText(button, IsRunning(strategy) ? "停止" : "启动");
  return button;
}

}  // namespace

// Gives the signed percentage gain, so 100000 grown to 101250 reads "+1.25%". The negated test
// turns away zero, negative and tiny starting cash, and also NaN, for which a plain "<=" would be
// false and let the division go ahead.
std::string FormatReturnSinceStart(double init_cash, double total_assets) {
  if (!(init_cash > 1e-8)) return "--";
  return fmt::format("{:+.2f}%", (total_assets - init_cash) / init_cash * 100);
}

StrategyListSubscriptions StrategyListBuilder::Build(T_UserContext& context) {
  // Pointers are cleared for the whole context before any list is refilled, so a strategy that
  // gets no row this time does not keep one from the previous build.
  for (auto& [id, strategy] : context.strategies) {
    if (!strategy) continue;
    strategy->row_status_label = nullptr;
    strategy->row_start_button = nullptr;
    strategy->row_extra = nullptr;
    strategy->row = nullptr;
  }
  StrategyListSubscriptions subscriptions;
  FillList(kResearchList, context.research_strategies, kRunResearch, subscriptions);
  FillList(kBacktestList, context.backtest_strategies, kRunBacktest, subscriptions);
  FillList(kPaperTradingList, context.papertrading_strategies, kRunPaperTrading, subscriptions);
  StrategyInfoList live = context.livetrading_strategies;  // the context keeps its own order
  // Highest id first: 7, 12, 9 become 12, 9, 7. A null entry sorts as id 0, which keeps the
  // comparison valid; FillList skips it later.
  std::stable_sort(live.begin(), live.end(), [](const StrategyInfoPtr& a, const StrategyInfoPtr& b) {
    return (a ? a->strategy_id : 0) > (b ? b->strategy_id : 0);
  });
  FillList(kLiveTradingList, live, kRunLiveTrading, subscriptions);
  FillList(kStockSelectionList, context.stockselection_strategies, kRunStockSelection, subscriptions);
  return subscriptions;
}

// The run_type argument names the list's layout and may differ from a strategy's own run_type. A
// list control that is not found ends the call before any pointer or subscription is written.
// Stock selection and live rows add status ids, and running live rows add balance ids as well.
void StrategyListBuilder::FillList(const char* list_name, const StrategyInfoList& strategies,
                                   int32_t run_type, StrategyListSubscriptions& subscriptions) {
  auto* list = dynamic_cast<CListUI*>(manager_.FindControl(list_name));
  if (list == nullptr) return;
  list->SetAutoDestroy(true);
  list->RemoveAll();
  const auto& palette = quorvel::app::CurrentThemePalette();
  for (const StrategyInfoPtr& strategy : strategies) {
    // An unlisted strategy gets no row and no subscription, and its row pointers stay null from
    // Build.
    if (!strategy || strategy->listed == 0) continue;
    const std::string id_text = fmt::format("{}", strategy->strategy_id);
    CListContainerElementUI* row = nullptr;
    switch (run_type) {
      // These rows have no status cell or button, so just strategy->row is set for them.
      case kRunResearch:
      case kRunBacktest: {
        auto* hbox = new CListHBoxElementUI();
        row = hbox;
        AddCell(*hbox, id_text, 100, kCentred);
        AddHiddenIdCell(*hbox, id_text);
        AddElidedName(*hbox, strategy->name, 200);
        break;
      }
      case kRunStockSelection: {
        auto* hbox = new CListHBoxElementUI();
        row = hbox;
        AddCell(*hbox, id_text, 100, kCentred);
        AddHiddenIdCell(*hbox, id_text);
        AddElidedName(*hbox, strategy->name, 200);
        subscriptions.status.push_back(strategy->strategy_id);
        break;
      }
      case kRunPaperTrading: {
        auto* strategy_row = new CStrategyListRowUI();
        row = strategy_row;
        // 360 in all, inside the paper list's 380-pixel column.
        AddCell(*strategy_row, id_text, 52, kCentredOneLine);
        AddHiddenIdCell(*strategy_row, id_text);
        CLabelUI* name = AddCell(*strategy_row, strategy->name, 172,
                                 DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        name->SetToolTip(strategy->name);
        strategy->row_status_label = AddStatusCell(*strategy_row, *strategy, 72);
        strategy->row_start_button = AddStartStopButton(*strategy_row, *strategy, 64);
        strategy_row->SetRunningMark(IsRunning(*strategy) && strategy->run_type != kRunLiveTrading);
        break;
      }
      case kRunLiveTrading: {
        auto* strategy_row = new CStrategyListRowUI();
        row = strategy_row;
        AddCell(*strategy_row, id_text, 52, kCentredOneLine);
        // The badge sits at index 1, where the other layouts have the hidden id cell, so the name
        // is at index 2 in every layout.
        auto* badge = new CRunModeBadgeUI();
        badge->SetRunMode(strategy->run_type);
        strategy_row->Add(badge);
        pages_.StrategyLists().StyleRunModeBadge(badge, strategy->investor_id);
        CLabelUI* name = AddCell(*strategy_row, strategy->name, 120,
                                 DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        name->SetPadding(RECT{8, 0, 0, 0});
        name->SetToolTip(strategy->name);
        const std::string ret = FormatReturnSinceStart(strategy->init_cash, strategy->total_assets);
        CLabelUI* return_label = AddCell(*strategy_row, ret, 60, kCentredOneLine);
        // "--" means there was no usable starting cash. Dividing by it again for the colour must
        // be avoided, so the label keeps its default colour.
        if (ret != "--") {
          // The colour follows the unrounded change, with a dead band of 1e-6 percent around zero.
          // Going from 100000 to 100001 is 0.001%, which reads "+0.00%" yet takes the rise colour.
          const double change = (strategy->total_assets - strategy->init_cash) / strategy->init_cash * 100;
          return_label->SetTextColor(change > 1e-6    ? palette.riseText
                                     : change < -1e-6 ? palette.fallText
                                                      : palette.text);
        }
        strategy->row_extra = return_label;
        strategy->row_status_label = AddStatusCell(*strategy_row, *strategy, 52);
        strategy->row_start_button = AddStartStopButton(*strategy_row, *strategy, 48);
        // The strategy's own run_type decides: a running strategy gets the mark unless it is
        // kRunLiveTrading.
        strategy_row->SetRunningMark(IsRunning(*strategy) && strategy->run_type != kRunLiveTrading);
        subscriptions.status.push_back(strategy->strategy_id);
        if (IsRunning(*strategy)) subscriptions.balance.push_back(strategy->strategy_id);
        break;
      }
      default:
        // No row was created for an unknown run type, so the code after the switch would use a
        // null pointer. The list has already been emptied by then.
        return;
    }
    row->SetFixedHeight(kRowHeight);
    strategy->row = row;
    list->Add(row);
  }
}

bool StrategyListBuilder::SelectRow(const char* list_name, int32_t strategy_id) {
  return SelectRowOf(list_name, strategy_id, true);
}

// Id 0 is what SelectedId returns for no row, so it is refused before the search.
bool StrategyListBuilder::HighlightRow(const char* list_name, int32_t strategy_id) {
  return strategy_id != 0 && SelectRowOf(list_name, strategy_id, false);
}

// The first row whose id matches is selected and scrolled into view. The notify flag is the sole
// difference between SelectRow and HighlightRow; false means no such list or no such row.
bool StrategyListBuilder::SelectRowOf(const char* list_name, int32_t strategy_id, bool notify) {
  auto* list = dynamic_cast<CListUI*>(manager_.FindControl(list_name));
  if (list == nullptr) return false;
  for (int index = 0; index < list->GetCount(); ++index) {
    auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(index));
    if (row == nullptr || row->GetCount() == 0) continue;
    const int32_t shown = quorvel::app::ParseLenientInt(row->GetItemAt(0)->GetText());
    if (shown != strategy_id) continue;
    list->SelectItem(index, false, notify);
    list->EnsureVisible(index);
    return true;
  }
  return false;
}

// Returns 0 when the list is missing or the selection yields no row with cells.
int32_t StrategyListBuilder::SelectedId(const char* list_name) const {
  auto* list = dynamic_cast<CListUI*>(manager_.FindControl(list_name));
  if (list == nullptr) return 0;
  auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(list->GetCurSel()));
  if (row == nullptr || row->GetCount() == 0) return 0;
  return quorvel::app::ParseLenientInt(row->GetItemAt(0)->GetText());
}

// Ids come back in display order, and a missing list gives an empty result.
std::vector<int32_t> StrategyListBuilder::ShownIds(const char* list_name) const {
  std::vector<int32_t> ids;
  auto* list = dynamic_cast<CListUI*>(manager_.FindControl(list_name));
  if (list == nullptr) return ids;
  for (int index = 0; index < list->GetCount(); ++index) {
    auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(index));
    if (row == nullptr || row->GetCount() == 0) continue;
    ids.push_back(quorvel::app::ParseLenientInt(row->GetItemAt(0)->GetText()));
  }
  return ids;
}

}  // namespace quorvel::mainframe
