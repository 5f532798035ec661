// The panel toggles of the strategy pages: what each toolbar toggle flips
// and remembers, and how the toggles, code buttons and show labels are
// restyled after every change.

#include <fmt/format.h>

#include "app/dialog_kit/ui_language.h"
#include "app/setting_keys.h"
#include "chart/kline_charts.h"
#include "mainframe/frame/strategy_list_builder.h"
#include "mainframe/main_frame.h"
#include "mainframe/worker/worker_task_queue.h"
#include "net/user_context.h"
#include "pages/frame/page_model.h"
#include "pages/frame/strategy_pages_controller.h"
#include "pages/theme/page_palette.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::pages {

namespace {

using namespace zov::uikit;

// Links a toolbar button to the panel whose visibility it reflects. The icon is the stem of a file
// name, to which "_active" is added while the panel is visible.
struct TogglePair {
  const char* button;
  const char* panel;
  const char* icon;
};

// Page refreshes: 0 research, 1 backtest, 2 paper, 3 live, 4 stock selection.
const std::vector<TogglePair>& PagePairs(int refresh) {
  static const std::vector<TogglePair> pairs[5] = {
      {{"rs.switch.code", "window.stgycode.research", "code"},
       {"rs.switch.log", "window.stgylog.research", "log"}},
      {{"showcode.backtest", "window.stgycode", "code"},
       {"bt.switch.log", "bt.stgylog.wrapper", "log"},
       {"bt.switch.trades", "bt.trade.lists.panel", "position"},
       {"bt.switch.universe", "strategy_universe.backtest", "quote"},
       {"bt.switch.chart", "bt.chart.group", "chart"}},
      {{"pt.switch.code", "window.stgycode.papertrading", "code"},
       {"pt.switch.log", "window.stgylog.papertrading", "log"},
       {"pt.switch.quotelist", "strategy_universe.papertrading", "quote"},
       {"pt.switch.position", "pt.strategy.position", "position"},
       {"pt.switch.quote", "handicap_info.papertrading", "orderbook"}},
      {{"lt.switch.code", "window.stgycode.livetrading", "code"},
       {"lt.switch.log", "lt.stgylog.wrapper", "log"},
       {"lt.switch.quotelist", "strategy_universe", "quote"},
       {"lt.switch.position", "strategy_position", "position"},
       {"lt.switch.quote", "handicap_info", "orderbook"}},
      {{"ss.switch.code", "window.stgycode.stockselection", "code"},
       {"ss.switch.log", "window.stgylog.stockselection", "log"},
       {"ss.switch.quotelist", "ss.universe.wrapper", "quote"},
       {"ss.switch.quote", "ss.handicap.wrapper", "orderbook"}},
  };
  // The index is not checked here, so callers must pass 0 to 4.
  return pairs[refresh];
}

// Ordered by the same page numbers as PagePairs, with stock selection at 4. kCodePanels and the
// editor names in ToggleCodePanel follow this order too, so the lists must change together.
constexpr const char* kCodeButtons[] = {"rs.toolbar.code", "bt.switch.code", "pt.toolbar.code",
                                        "lt.toolbar.code", "ss.toolbar.code"};
constexpr const char* kCodePanels[] = {"window.stgycode.research", "window.stgycode",
                                       "window.stgycode.papertrading", "window.stgycode.livetrading",
                                       "window.stgycode.stockselection"};
// Completed to names such as "lt.panel.order" and "lt.show.order". The refresh and the click
// routes both build their names from this list, so a word added here gets both.
constexpr const char* kShowWords[] = {"overview", "order", "position", "orders", "closeposition", "plchart"};

// The result says whether the control exists, not whether it is now visible. Callers that need the
// new state read IsVisible after the flip.
bool Flip(CControlUI* control) {
  if (control == nullptr) return false;
  control->SetVisible(!control->IsVisible());
  return true;
}

// Does nothing for null or for a control that is not a label, so the result of Find can be passed
// straight in.
void ColourText(CControlUI* control, uint32_t colour) {
  if (auto* label = dynamic_cast<CLabelUI*>(control)) label->SetTextColor(colour);
}

}  // namespace

// Restyles the buttons from the panels' present visibility and changes no panel. It therefore has
// to run after a flip.
void StrategyPagesController::RefreshPanelToggles(int refresh) {
  // Stock selection is a top page and the other four are strategy pages, so they are tested
  // against different state. A page that is not current is skipped, since the controls of a hidden
  // page read as hidden and every toggle would be drawn as off.
  const bool current =
      refresh == 4 ? state_.top_page == kTopPageStockSelection : state_.strategy_page == refresh;
  if (!current) return;
  const PagePalette palette = CurrentPagePalette();
  // The icon's rectangle as left, top, right, bottom: 14 pixels square on the paper and live
  // pages, 16 on the others.
  const char* dest = refresh == kPagePaper || refresh == kPageLive ? "4,5,18,19" : "5,5,21,21";
  auto style_toggle = [&](CControlUI* control, bool visible, const char* icon) {
    auto* button = dynamic_cast<CButtonUI*>(control);
    if (button == nullptr) return;
    if (icon != nullptr) {
      // For the live log with its panel visible this gives file='lt_icons/log_active.png'
      // dest='4,5,18,19'.
      const std::string image =
          fmt::format("file='lt_icons/{}{}.png' dest='{}'", icon, visible ? "_active" : "", dest);
      button->SetAttribute("foreimage", image);
      button->SetAttribute("hotforeimage", image);
    }
    // The state images are emptied so that the background colours set below are what the button
    // shows.
    button->SetNormalImage("");
    button->SetHotImage("");
    button->SetPushedImage("");
    button->SetBkImage("");
    button->SetTextColor(visible ? palette.AccentColor : palette.SecondaryTextColor);
    button->SetBkColor(visible ? palette.ControlBackground : palette.WindowBackground);
    button->SetHotBkColor(visible ? palette.HoverBackground : palette.PanelBackground);
    button->SetBorderColor(palette.WindowBackground);
    button->Invalidate();
  };
  for (const TogglePair& pair : PagePairs(refresh)) {
    CControlUI* panel = Find(pair.panel);
    // A missing panel leaves its button's style as it was, because there is no state to show.
    if (panel != nullptr) style_toggle(Find(pair.button), panel->IsVisible(), pair.icon);
  }
  if (auto* code = dynamic_cast<CButtonUI*>(Find(kCodeButtons[refresh]))) {
    CControlUI* panel = Find(kCodePanels[refresh]);
    // Unlike the toggles above, the code button is styled even without its panel, which then
    // counts as not shown.
    const bool shown = panel != nullptr && panel->IsVisible();
    code->SetBkColor(!shown ? palette.InputBackground
                            : (IsLightSkin(palette) ? palette.HoverBackground : palette.ControlBackground));
    code->SetHotBkColor(palette.HoverBackground);
    code->SetBorderColor(shown ? palette.AccentColor : palette.ControlBorder);
    code->SetTextColor(shown ? palette.AccentColor : palette.SecondaryTextColor);
    code->SetHotTextColor(palette.AccentColor);
    code->Invalidate();
  }
  if (refresh == kPageLive) {
    if (CControlUI* news = Find("lt.news.panel"))
      style_toggle(Find("lt.switch.news"), news->IsVisible(), nullptr);
  }
  if (refresh == kPageLive || refresh == kPagePaper) {
    const char* prefix = refresh == kPageLive ? "lt" : "pt";
    for (const char* word : kShowWords) {
      CControlUI* panel = Find(fmt::format("{}.panel.{}", prefix, word));
      if (panel == nullptr) continue;
      ColourText(Find(fmt::format("{}.show.{}", prefix, word)),
                 panel->IsVisible() ? palette.AccentColor : palette.SecondaryTextColor);
    }
  }
}

void StrategyPagesController::RefreshResearchPanelToggles() {
  RefreshPanelToggles(kPageResearch);
}
void StrategyPagesController::RefreshBacktestPanelToggles() {
  RefreshPanelToggles(kPageBacktest);
}
void StrategyPagesController::RefreshPaperPanelToggles() {
  RefreshPanelToggles(kPagePaper);
}
void StrategyPagesController::RefreshLivePanelToggles() {
  RefreshPanelToggles(kPageLive);
}
// The plain 4 is the stock selection slot of the tables above; it is not a strategy page number.
void StrategyPagesController::RefreshStockSelectionPanelToggles() {
  RefreshPanelToggles(4);
}

// Flips a page's code panel, then brings everything that depends on it into line: the flag in the
// user context, the editor window, the log beside it and the toggles. Page must be 0 to 4, as it
// indexes the name tables unchecked.
void StrategyPagesController::ToggleCodePanel(int page) {
  static constexpr const char* kEditors[] = {"pyeditor.research", "pyeditor.backtest",
                                             "pyeditor.papertrading", "pyeditor.livetrading",
                                             "pyeditor.stockselection"};
  CControlUI* panel = Find(kCodePanels[page]);
  if (!Flip(panel)) return;
  // Read once after the flip, so every later step works from the same new state.
  const bool visible = panel->IsVisible();
  // The code is copied out under the lock and given to the editor after the lock is released. No
  // control is touched while the mutex is held.
  std::string backtest_code;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    switch (page) {
      case kPageResearch:
        context->research_code_visible = visible;
        break;
      case kPageBacktest: {
        context->backtest_code_visible = visible;
        auto it = context->strategies.find(context->current_backtest_id);
        // Read only when the panel opens and the current backtest is known; otherwise the copy
        // stays empty.
        if (visible && it != context->strategies.end() && it->second) backtest_code = it->second->python_code;
        break;
      }
      case kPagePaper:
        context->papertrading_code_visible = visible;
        break;
      case kPageLive:
        context->livetrading_code_visible = visible;
        break;
      // Page 4, stock selection, ends up here.
      default:
        context->stockselection_code_visible = visible;
        break;
    }
  }
  // The editor appears only when its panel is open and its page is the current one. Otherwise a
  // flip on a page in the background would bring up its editor window over another page.
  const bool page_shown =
      page == 4 ? state_.top_page == kTopPageStockSelection : state_.strategy_page == page;
  ShowEditorWindow(Find(kEditors[page]), visible && page_shown);
  const PagePalette palette = CurrentPagePalette();
  if (page == kPageBacktest) {
    // An empty copy means the panel is closing or there is no code, and the editor then keeps its
    // text.
    if (!backtest_code.empty()) {
      if (CControlUI* editor = Find(kEditors[page])) editor->SetText(backtest_code);
    }
    // Set here as well because RefreshPanelToggles returns early when the backtest page is not
    // current.
    ColourText(Find("showcode.backtest"), visible ? palette.AccentColor : palette.SecondaryTextColor);
  }
  if (page == kPagePaper) {
    // The paper log gives up 200 pixels while the code is shown and takes them back when it
    // closes.
    if (CControlUI* log = Find("window.stgylog.papertrading")) log->SetFixedWidth(visible ? 400 : 600);
  }
  if (page == 4) ShowStockSelectionLog();
  RefreshPanelToggles(page);
}

// On the paper page this flips that page's own position panel; everywhere else it flips the live
// one.
void StrategyPagesController::TogglePositionPanel() {
  if (state_.top_page == kTopPageStrategy && state_.strategy_page == kPagePaper) {
    Flip(Find("pt.strategy.position"));
    // Must follow the flip, since it only redraws the toggles from the panel's new visibility.
    SwitchPaperPanel();
    return;
  }
  CControlUI* panel = Find("strategy_position");
  if (!Flip(panel)) return;
  // When the live panel appears, the tick list is scrolled to its last row. The count is tested
  // first, as an empty list would give the index -1.
  if (panel->IsVisible() && state_.strategy_page == kPageLive) {
    if (auto* ticks = dynamic_cast<CListUI*>(Find("list_tick_prices.livetrading"))) {
      if (ticks->GetCount() > 0) ticks->EnsureVisible(ticks->GetCount() - 1);
    }
  }
}

// Binds button names to handlers. The handlers hold this controller's pointer and look their
// panels up at the click, so a control may be missing when the routes are registered.
void StrategyPagesController::RegisterToggleRoutes() {
  // Builds the handler for toggles that only flip a panel and restyle the page. It keeps the name
  // as a bare pointer, so only string literals or other lasting text may be passed. A missing
  // panel skips the refresh.
  auto flip_and_refresh = [this](const char* panel, int refresh) {
    return [this, panel, refresh](TNotifyUI&) {
      if (Flip(Find(panel))) RefreshPanelToggles(refresh);
    };
  };
  for (const char* name : {"rs.switch.code", "rs.toolbar.code"})
    RegisterClick(name, [this](TNotifyUI&) { ToggleCodePanel(kPageResearch); });
  for (const char* name : {"showcode.backtest", "bt.switch.code"})
    RegisterClick(name, [this](TNotifyUI&) { ToggleCodePanel(kPageBacktest); });
  for (const char* name : {"showcode.papertrading", "pt.switch.code", "pt.toolbar.code"}) {
    RegisterClick(name, [this](TNotifyUI&) { ToggleCodePanel(kPagePaper); });
  }
  for (const char* name : {"lt.switch.code", "lt.toolbar.code"})
    RegisterClick(name, [this](TNotifyUI&) { ToggleCodePanel(kPageLive); });
  for (const char* name : {"ss.switch.code", "ss.toolbar.code"})
    RegisterClick(name, [this](TNotifyUI&) { ToggleCodePanel(4); });
  // The button's text names what the next click will do: "隐藏" (hide) while the code is shown and
  // "显示" (show) while it is not.
  RegisterClick("showcode.livetrading", [this](TNotifyUI& msg) {
    ToggleCodePanel(kPageLive);
    CControlUI* panel = Find("window.stgycode.livetrading");
    if (panel != nullptr) quorvel::app::SetI18nText(msg.pSender, panel->IsVisible() ? "隐藏" : "显示");
  });
  RegisterClick("rs.switch.log", flip_and_refresh("window.stgylog.research", kPageResearch));
  RegisterClick("bt.switch.universe", flip_and_refresh("strategy_universe.backtest", kPageBacktest));
  RegisterClick("bt.switch.trades", flip_and_refresh("bt.trade.lists.panel", kPageBacktest));
  RegisterClick("bt.switch.chart", [this](TNotifyUI&) {
    CControlUI* group = Find("bt.chart.group");
    if (group == nullptr) return;
    // Starts from the state that the backtest controller keeps for this part, not from the
    // control's own visibility, and gives the opposite back to it.
    const bool shown = !backtest_->BacktestPartShown("bt.chart.group");
    backtest_->SetBacktestPartShown("bt.chart.group", shown);
    group->NeedParentUpdate();
    CControlUI* overview = Find("bt.overview.panel");
    CControlUI* lists = Find("bt.trade.lists.panel");
    // The overview follows the chart, except when the trade lists sit inside it: hiding it would
    // then take the lists away as well.
    if (overview != nullptr && (lists == nullptr || lists->GetParent() != overview))
      overview->SetVisible(shown);
    if (shown) {
      // The charts are redrawn on showing only; while hidden there is nothing to paint.
      for (quorvel::chart::CKLineCharts* chart : frame_.state().charts) chart->Invalidate();
    }
    RefreshBacktestPanelToggles();
  });
  RegisterClick("bt.switch.log", [this](TNotifyUI&) {
    CControlUI* wrapper = Find("bt.stgylog.wrapper");
    if (!Flip(wrapper)) return;
    // Written after the flip, so the saved value is the new state. The same order holds for the
    // live and stock selection logs.
    frame_.WriteSetting(quorvel::app::kSettingBacktestStgyLogVisible, wrapper->IsVisible() ? "1" : "0",
                        "backtest_stgylog_visible");
    RefreshBacktestPanelToggles();
  });
  RegisterClick("pt.switch.log", flip_and_refresh("window.stgylog.papertrading", kPagePaper));
  RegisterClick("pt.switch.quotelist", flip_and_refresh("strategy_universe.papertrading", kPagePaper));
  RegisterClick("pt.switch.quote", flip_and_refresh("handicap_info.papertrading", kPagePaper));
  RegisterClick("pt.switch.position", flip_and_refresh("pt.strategy.position", kPagePaper));
  for (const char* prefix : {"lt", "pt"}) {
    for (const char* word : kShowWords) {
      const std::string panel = fmt::format("{}.panel.{}", prefix, word);
      // The panel name is captured by value as a string, because the one built in the loop is gone
      // before the first click. The palette is fetched inside the handler so that the colours
      // match the skin at that moment.
      RegisterClick(fmt::format("{}.show.{}", prefix, word), [this, panel](TNotifyUI& msg) {
        CControlUI* target = Find(panel);
        if (!Flip(target)) return;
        const PagePalette palette = CurrentPagePalette();
        ColourText(msg.pSender, target->IsVisible() ? palette.AccentColor : palette.SecondaryTextColor);
      });
    }
  }
  RegisterClick("pt.kline.switch.strategylist",
                [this](TNotifyUI&) { Flip(Find(quorvel::mainframe::kPaperTradingList)); });
  RegisterClick("pt.kline.switch.quote", [this](TNotifyUI&) { Flip(Find("handicap_info.papertrading")); });
  RegisterClick("lt.switch.log", [this](TNotifyUI&) {
    CControlUI* wrapper = Find("lt.stgylog.wrapper");
    if (!Flip(wrapper)) return;
    frame_.WriteSetting(quorvel::app::kSettingLiveTradingStgyLogVisible, wrapper->IsVisible() ? "1" : "0",
                        "livetrading_stgylog_visible");
    // LiveUniverseWidth depends on whether the log is shown: in the normal layout, mode 1 gets 500
    // pixels beside the log and 620 without it. The width is therefore brought up to date after
    // the flip.
    UpdateLiveUniverseWidth();
    RefreshLivePanelToggles();
  });
  // Shares the width update with the log switch, but writes no setting.
  RegisterClick("lt.switch.quotelist", [this](TNotifyUI&) {
    if (!Flip(Find("strategy_universe"))) return;
    UpdateLiveUniverseWidth();
    RefreshLivePanelToggles();
  });
  RegisterClick("lt.switch.position", flip_and_refresh("strategy_position", kPageLive));
  RegisterClick("lt.switch.quote", flip_and_refresh("handicap_info", kPageLive));
  RegisterClick("lt.switch.news", flip_and_refresh("lt.news.panel", kPageLive));
  RegisterClick("lt.kline.switch.strategylist", [this](TNotifyUI&) { Flip(Find("lt.strategylist.column")); });
  RegisterClick("ss.kline.switch.strategylist", [this](TNotifyUI&) { Flip(Find("ss.strategylist.column")); });
  RegisterClick("ss.switch.log", [this](TNotifyUI&) {
    CControlUI* log = Find("window.stgylog.stockselection");
    if (!Flip(log)) return;
    frame_.WriteSetting(quorvel::app::kSettingStockSelectionStgyLogVisible, log->IsVisible() ? "1" : "0",
                        "stockselection_stgylog_visible");
    ShowStockSelectionLog();
    RefreshStockSelectionPanelToggles();
  });
  // This flips the whole wrapper. The universe and handicap switches below instead hide the panel
  // inside it and leave the wrapper as a 22-pixel strip.
  RegisterClick("ss.switch.quotelist", flip_and_refresh("ss.universe.wrapper", 4));
  RegisterClick("ss.switch.quote", flip_and_refresh("ss.handicap.wrapper", 4));
  RegisterClick("ss.switch.universe", [this](TNotifyUI&) { SwitchStockSelectionSidePanel(false); });
  RegisterClick("ss.switch.handicap", [this](TNotifyUI&) { SwitchStockSelectionSidePanel(true); });
  for (const char* name : {"bt.kline.toggle", "bt.metrics.toggle", "bt.equity.toggle", "bt.pos.toggle",
                           "bt.orders.toggle", "bt.close.toggle"}) {
    // Passes the button's own name on, so the backtest controller decides which section it stands
    // for. The captured pointer refers to a literal and outlives the loop.
    RegisterClick(name, [this, name](TNotifyUI&) { backtest_->ToggleBacktestSection(name); });
  }
  for (const char* name : {"bt.kline.maximize", "bt.kline.restore"}) {
    // Settled at registration: maximizing the K-line hides the equity panel and restoring brings
    // it back. Clicking the same button twice therefore changes nothing further.
    const bool show = std::string_view(name) == "bt.kline.restore";
    RegisterClick(name, [this, show](TNotifyUI&) {
      CControlUI* equity = Find("bt.equity.panel");
      if (equity == nullptr) return;
      backtest_->SetBacktestPartShown("bt.equity.panel", show);
      equity->NeedParentUpdate();
      for (quorvel::chart::CKLineCharts* chart : frame_.state().charts) chart->Invalidate();
    });
  }
  RegisterClick("lt.universe.mode.pool", [this](TNotifyUI&) { SetLiveUniverseMode(0); });
  RegisterClick("lt.universe.mode.zndp", [this](TNotifyUI&) { SetLiveUniverseMode(1); });
}

// Mode 0 shows the pool panel and mode 1 the zndp panel; any other value would hide both.
void StrategyPagesController::SetLiveUniverseMode(int mode) {
  // Stored before the width update below, since the universe's width depends on the mode.
  state_.live_universe_mode = mode;
  if (CControlUI* pool = Find("lt.universe.panel.pool")) pool->SetVisible(mode == 0);
  if (CControlUI* zndp = Find("lt.universe.panel.zndp")) zndp->SetVisible(mode == 1);
  if (Find("strategy_universe") != nullptr) UpdateLiveUniverseWidth();
  // The market-watch lists are the market watch's: it empties them and loads the pool.
  frame_.state().market->SetLiveUniverseZndpMode(mode == 1);
}

}  // namespace quorvel::pages
