// The normal and compact screen layouts (settings key 40): widths, toolbar
// order, where the backtest trade lists and the escrow log live, and which
// secondary panels the compact layout hides.

#include <functional>
#include <string>

#include "app/dialog_kit/ui_language.h"
#include "app/setting_keys.h"
#include "mainframe/chrome/agent_dock.h"
#include "mainframe/chrome/styling_walkers.h"
#include "mainframe/main_frame.h"
#include "pages/frame/page_model.h"
#include "pages/frame/page_state.h"
#include "pages/frame/strategy_pages_controller.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/horizontal_layout_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/ui_host.h"

namespace quorvel::pages {

namespace {

using namespace zov::uikit;

struct WidthRow {
  const char* name;
  int compact;
  int normal;
  // In the compact layout the width is a minimum and the control takes what
  // its page leaves: the watch pages hide their universe column there, and a
  // fixed width left a third of the window blank beside lists that cut their
  // last column.
  bool compact_grows = false;
};

constexpr WidthRow kFixedWidths[] = {
    // 720 rather than 640, so its market and hot-topic buttons fit in a row.
    {"window.zndp.stocks", 720, 1300, true},
    {"window.zndp.stocks.hk", 520, 950, true},
    {"window.zndp.futures", 520, 950, true},
    {"strategy_universe.backtest", 250, 320},
    {"window.stgycode", 480, 800},
    {"bt.stgylog.wrapper", 360, 600},
    {"window.stgycode.papertrading", 480, 800},
    {"window.stgylog.papertrading", 320, 400},
    {"strategy_universe.papertrading", 250, 300},
    {"tradeescrow.strategy", 0, 1180},
};

constexpr const char* kFrontToolbars[] = {"zndp.tools.stocks", "zndp.tools.stocks.hk", "zndp.tools.futures",
                                          "lt.universe.tools", "rs.list.tools",        "rs.code.tools",
                                          "rs.log.tools",      "bt.list.tools",        "bt.universe.tools",
                                          "pt.list.tools",     "pt.code.tools",        "pt.log.tools"};

constexpr const char* kOtherTopOptions[] = {"top.menu.home", "top.menu.news", "top.menu.market",
                                            "top.menu.quantstocks", "top.menu.community"};

constexpr const char* kIndexNarrowHidden[] = {
    "label.index.sh.amount", "label.index.sz.amount", "label.index.hs.amount", "label.index.cy.amount",
    "label.index.kc.amount", "label.index.sh.chg",    "label.index.sz.chg",    "label.index.hs.chg",
    "label.index.cy.chg",    "label.index.kc.chg"};

struct PanelGroup {
  const char* container;
  std::vector<const char*> panels;
};

const std::vector<PanelGroup>& SecondaryPanels() {
  static const std::vector<PanelGroup> groups = {
      {"zndp.page.stocks",
       {"window.rdtc.stocks", "zndp.universe.stocks", "window.jzlj.stocks", "handicap_info.stocks"}},
      {"zndp.page.stocks.hk", {"zndp.universe.stocks.hk", "handicap_info.stocks"}},
      {"zndp.page.futures", {"zndp.universe.futures", "handicap_info"}},
      {"zndp.page.foreign", {"handicap_info.foreign"}},
      {"lt.page", {"lt.stgylog.wrapper", "lt.news.panel", "strategy_position"}},
      {"lt.kchart.handicap.wrapper", {"handicap_info"}},
      {"rs.page", {"window.stgylog.research"}},
      // The backtest code and log keep their own column in both layouts.
      {"pt.page",
       {"window.stgycode.papertrading", "window.stgylog.papertrading", "handicap_info.papertrading"}},
  };
  return groups;
}

// Beside an open agent dock a 1366-pixel window leaves the pages about 940
// pixels: the list windows give up their minimum width, the live strategy
// list folds to its rail, the backtest code column keeps only what its
// toolbar needs and the toolbars that no longer hold their buttons on one
// line take two.
constexpr int kCrampedPagesWidth = 1100;
constexpr int kCrampedCodeColumnWidth = 468;    // the compact code toolbar's least
constexpr int kKlineToolsSlack = 6;             // the layout's 170 less two options and their gap
constexpr int kStockSelectionCodeHeight = 300;  // the layout's
constexpr int kWrappedToolbarLine = 30;
constexpr const char* kWrapWhenCramped[] = {
    "kline.toolbar.stocks",  "kline.toolbar.stocks.hk", "kline.toolbar.futures",
    "kline.toolbar.foreign", "zndp.tools.stocks",       "zndp.tools.stocks.hk",
    "zndp.tools.futures",    "ss.code.toolbar",         "lt.code.toolbar"};

// The three open trade lists of the normal layout: header and a few rows each.
constexpr int kNormalTradeListsHeight = 300;

void SetWidth(CControlUI* control, int width) {
  if (control != nullptr) control->SetFixedWidth(width);
}

void WrapCrampedToolbars(const std::function<CControlUI*(std::string_view)>& find, bool cramped) {
  for (const char* name : kWrapWhenCramped) {
    if (auto* bar = dynamic_cast<CHorizontalLayoutUI*>(find(name))) bar->SetWrap(cramped);
  }
  // The stock-selection log's toolbar has no name of its own.
  if (CControlUI* button = find("ss.stgylog.wrap")) {
    if (auto* bar = dynamic_cast<CHorizontalLayoutUI*>(button->GetParent())) bar->SetWrap(cramped);
  }
}

// What the pages change for the width beside the dock (kCrampedPagesWidth);
// `fold_list` folds or unfolds a page's strategy list.
void LayOutBesideTheDock(const std::function<CControlUI*(std::string_view)>& find, PageState& state,
                         bool compact, bool cramped, const std::function<void(int)>& fold_list) {
  WrapCrampedToolbars(find, cramped);
  // The stock-selection code keeps its editor's 15 lines under a toolbar of up to four lines.
  if (CControlUI* code = find("window.stgycode.stockselection"))
    code->SetFixedHeight(cramped ? kStockSelectionCodeHeight + 3 * kWrappedToolbarLine
                                 : kStockSelectionCodeHeight);

  // The backtest code and log share a column of the editor's width; beside
  // the dock it keeps only what its toolbar needs, for the K-line's tools.
  if (CControlUI* code = find("window.stgycode"); code != nullptr && code->GetParent() != nullptr) {
    const int width = !compact ? 800 : cramped ? kCrampedCodeColumnWidth : 480;
    code->SetFixedWidth(width);
    code->GetParent()->SetFixedWidth(width);
  }
  // The K-line's tools give up their slack on the way in and take it back on
  // the way out (an English pass may have widened them meanwhile).
  if (CControlUI* tools = find("bt.kline.tools"); tools != nullptr && cramped != state.cramped_pages)
    tools->SetFixedWidth(tools->GetFixedWidth() + (cramped ? -kKlineToolsSlack : kKlineToolsSlack));
  // The live and paper strategy lists fold to their rails, so the charts,
  // code and order books keep a page's worth of room (only on the way in: a
  // list the user opens again beside the dock stays open); a list folded so
  // unfolds with room.
  const bool entering = cramped && !state.cramped_pages;
  state.cramped_pages = cramped;
  for (int page : {kPagePaper, kPageLive}) {
    const bool fold = entering && !state.folded_lists[page];
    const bool unfold = !cramped && state.dock_folded_lists[page] && state.folded_lists[page];
    if (fold || unfold) fold_list(page);
    if (fold) state.dock_folded_lists[page] = true;
    if (!cramped) state.dock_folded_lists[page] = false;
  }
}

}  // namespace

bool MoveControlToContainer(CControlUI* control, CControlUI* target) {
  auto* container = dynamic_cast<CContainerUI*>(target);
  if (control == nullptr || container == nullptr || control->GetParent() == container) return false;
  auto* parent = dynamic_cast<CContainerUI*>(control->GetParent());
  if (parent == nullptr) return false;
  parent->Remove(control, true);
  return container->Add(control);
}

void StrategyPagesController::InitStrategyPages() {
  if (!size_filter_) {
    size_filter_ = std::make_unique<WindowSizeFilter>(*this);
    frame_.paint_manager().AddMessageFilter(size_filter_.get());
  }
  ApplyScreenLayout();
}

StrategyPagesController::WindowSizeFilter::~WindowSizeFilter() {
  pages_.frame_.paint_manager().RemoveMessageFilter(this);
}

LRESULT StrategyPagesController::WindowSizeFilter::MessageHandler(UINT msg, WPARAM, LPARAM lparam,
                                                                  bool& handled) {
  handled = false;
  if (!pages_.state_.compact_layout_loaded) return 0;
  // The agent dock opened, closed or was dragged: the pages have another
  // width, and what was laid out for the old one overlaps or is cut.
  if (msg == quorvel::mainframe::kPageAreaChangedMessage) {
    pages_.ApplyScreenLayout();
    return 0;
  }
  // A window resized across the normal layout's width takes the other widths
  // (a 1600-pixel window on a wide screen, maximising, restoring).
  if (msg == WM_SIZE && LOWORD(lparam) > 0) {
    const int pages = LOWORD(lparam) - quorvel::mainframe::DockTakenWidth(pages_.frame_.paint_manager());
    if ((LOWORD(lparam) < kNormalLayoutMinWidth) != pages_.state_.narrow_window ||
        (pages < kNormalLayoutMinWidth) != pages_.state_.narrow_pages) {
      pages_.ApplyScreenLayout();
    }
  }
  return 0;
}

bool StrategyPagesController::NarrowWindow() const {
  const int window = frame_.paint_manager().GetClientSize().cx;
  const int width = window > 0 ? window : zov::uikit::CurrentHost().GetWorkArea().Width();
  return width < kNormalLayoutMinWidth;
}

int StrategyPagesController::PageAreaWidth() const {
  const int window = frame_.paint_manager().GetClientSize().cx;
  const int width = window > 0 ? window : zov::uikit::CurrentHost().GetWorkArea().Width();
  return width - quorvel::mainframe::DockTakenWidth(frame_.paint_manager());
}

namespace {

void LayOutStatusBarIndices(const std::function<CControlUI*(std::string_view)>& find, bool narrow) {
  // Status bar: in a narrow window each index keeps its price and change in
  // percent; the turnover of both markets together stays.
  for (const char* label_name : kIndexNarrowHidden) {
    if (CControlUI* label = find(label_name)) label->SetVisible(!narrow);
  }
  // Room for figures such as "11082.97" and "-237.06", which the layout's
  // widths cut.
  for (const char* index : {"sh", "sz", "hs", "cy", "kc"}) {
    SetWidth(find(std::string("label.index.") + index + ".price"), 58);
    SetWidth(find(std::string("label.index.") + index + ".chg"), 52);
    SetWidth(find(std::string("label.index.") + index + ".chgpp"), 52);
    // Turnover grows from "767.0万" to "9999万" and "1.2亿" in a session: the
    // label takes what its text measures, with room before the next name.
    if (auto* amount = dynamic_cast<CLabelUI*>(find(std::string("label.index.") + index + ".amount"))) {
      amount->SetAutoCalcWidth(true);
      amount->SetAttribute("textpadding", "0,0,6,0");
    }
  }
  if (auto* total = dynamic_cast<CLabelUI*>(find("label.index.total.amount"))) {
    total->SetAutoCalcWidth(true);
    total->SetAttribute("textpadding", "2,0,6,0");
  }
}

}  // namespace

void StrategyPagesController::ApplyScreenLayout() {
  // The normal layout's fixed widths need a window about 1900 pixels wide; a
  // narrower one takes the compact widths (the layout meant for small
  // screens) whatever key 40 says, so that no column is cut off.
  // The title and status bars span the window; the pages have what the
  // agent dock leaves.
  const bool narrow = NarrowWindow();
  state_.narrow_window = narrow;
  state_.narrow_pages = PageAreaWidth() < kNormalLayoutMinWidth;
  const bool compact =
      frame_.ReadSetting(quorvel::app::kSettingScreenLayoutMode) == "1" || narrow || state_.narrow_pages;
  const bool changed = !state_.compact_layout_loaded || compact != state_.compact_layout;
  state_.compact_layout = compact;
  state_.compact_layout_loaded = true;

  // Title bar.
  for (const char* hidden : {"settingsbtn.left", "skinbtn.left"}) {
    if (CControlUI* control = Find(hidden)) control->SetVisible(false);
  }
  for (const char* shown : {"settingsbtn", "skinbtn"}) {
    if (CControlUI* control = Find(shown)) control->SetVisible(true);
  }
  SetWidth(Find("main.titlebar.tools"), 238);
  // A narrow window's title bar also narrows the other top options and the
  // trade mode, so the caption buttons stay in it at 1366 pixels.
  SetWidth(Find("label.trademode"), narrow ? 90 : compact ? 110 : 200);
  SetWidth(Find("label.title"), compact ? 120 : 200);
  for (const char* option :
       {"top.menu.my", "top.menu.zndp", "top.menu.strategy", "top.menu.stockselection", "top.menu.apidoc"}) {
    SetWidth(Find(option), narrow ? 60 : compact ? 68 : 80);
  }
  for (const char* option : kOtherTopOptions) SetWidth(Find(option), narrow ? 60 : 72);
  LayOutStatusBarIndices([this](std::string_view name) { return Find(name); }, narrow);

  // Toolbars lead in the compact layout and trail in the normal one.
  for (const char* name : kFrontToolbars) {
    CControlUI* toolbar = Find(name);
    auto* parent = toolbar != nullptr ? dynamic_cast<CContainerUI*>(toolbar->GetParent()) : nullptr;
    if (parent != nullptr) parent->SetItemIndex(toolbar, compact ? 0 : parent->GetCount() - 1);
  }
  if (CControlUI* toolbar = Find("bt.kline.tools")) {
    if (auto* parent = dynamic_cast<CContainerUI*>(toolbar->GetParent())) {
      if (parent->GetItemIndex(toolbar) != parent->GetCount() - 1)
        parent->SetItemIndex(toolbar, parent->GetCount() - 1);
    }
  }

  InitPeriodSwitches(compact);

  const bool cramped = PageAreaWidth() < kCrampedPagesWidth;
  for (const WidthRow& row : kFixedWidths) {
    CControlUI* control = Find(row.name);
    if (control == nullptr) continue;
    const bool grows = compact && row.compact_grows;
    control->SetFixedWidth(grows ? 0 : compact ? row.compact : row.normal);
    if (row.compact_grows) control->SetMinWidth(grows && !cramped ? row.compact : 0);
  }
  LayOutBesideTheDock([this](std::string_view name) { return Find(name); }, state_, compact, cramped,
                      [this](int page) { FoldStrategyList(page); });

  // The backtest trade lists sit under the overview in both layouts: beside
  // the code column an 800-pixel column of their own would leave the K-line
  // 20 pixels at 1920. In the normal layout they share a fixed band.
  CControlUI* trade_lists = Find("bt.trade.lists.panel");
  CControlUI* overview = Find("bt.overview.panel");
  if (trade_lists != nullptr) {
    MoveControlToContainer(trade_lists, overview);
    trade_lists->SetFixedWidth(0);
    if (!compact) trade_lists->SetFixedHeight(kNormalTradeListsHeight);
  }
  if (CControlUI* group = Find("bt.chart.group"); group != nullptr && overview != nullptr) {
    const bool holds_lists = trade_lists != nullptr && trade_lists->GetParent() == overview;
    overview->SetVisible(holds_lists || backtest_->BacktestPartShown("bt.chart.group"));
  }

  if (CControlUI* column = Find("lt.strategylist.column")) {
    if (!state_.folded_lists[kPageLive]) {
      column->SetMinWidth(380);
      column->SetMaxWidth(compact ? 520 : 560);
      column->SetFixedWidth(compact ? 400 : 420);
    } else {
      column->SetMinWidth(32);
      column->SetMaxWidth(32);
      column->SetFixedWidth(32);
    }
  }

  // Secondary panels follow the layout only when it changed, so a later run
  // keeps what the user opened or closed.
  if (changed) {
    for (const PanelGroup& group : SecondaryPanels()) {
      CControlUI* container = Find(group.container);
      for (const char* panel : group.panels) {
        if (CControlUI* found = quorvel::mainframe::FindControlByName(container, panel))
          found->SetVisible(!compact);
      }
    }
    if (trade_lists != nullptr) trade_lists->SetVisible(true);
    backtest_->ApplyBacktestSections(compact);
    ArrangeBacktestCodeToolbar(compact);
  }

  LayoutTradeEscrowLogPanel(compact);
  UpdateLiveUniverseWidth();
  if (CControlUI* root = frame_.paint_manager().GetRoot()) {
    // The widths above are the Chinese texts'; English ones keep their own.
    quorvel::app::RefitTranslatedWidths(root);
    root->NeedUpdate();
  }
  // The sections shared the column at its old height: share it again at the new one.
  backtest_->RelayoutBacktestColumn();
}

void StrategyPagesController::LayoutTradeEscrowLogPanel(bool compact) {
  CControlUI* log = Find("window.stgylog.tradeescrow");
  CControlUI* page = Find("te.page");
  CControlUI* column = Find("te.investor.column");
  if (log == nullptr || page == nullptr || column == nullptr) return;
  MoveControlToContainer(log, compact ? column : page);
  log->SetVisible(true);
  log->SetFixedWidth(0);
  log->SetFixedHeight(compact ? 188 : 0);
  log->SetMinHeight(compact ? 120 : 0);
  log->SetAttribute("sepheight", compact ? "6" : "0");
  log->SetAttribute("sepimm", compact ? "true" : "false");
  if (CControlUI* parent = log->GetParent()) parent->NeedUpdate();
}

}  // namespace quorvel::pages
