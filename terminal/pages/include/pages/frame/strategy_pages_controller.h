#pragma once
// The strategy pages behind the main window's IStrategyPagesController
// seam. Its members carry the names of the main window's page operations;
// the façade forwards to them. On the first InitPageWiring it registers the
// click names it handles with the main window's routers; the window's posted
// results reach it through the seam's overrides.
//
// Members are spread over files by concept: frame/ (switching, routes),
// lists/ (run state), logs/ (routing), theme/ (badges).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mainframe/page_controllers.h"
#include "mainframe/results/result_records.h"
#include "mainframe/results/result_services.h"
#include "net/service_records.h"
#include "pages/backtest/backtest_page_controller.h"
#include "pages/editor/code_editor_actions.h"
#include "pages/editor/editor_page_controller.h"
#include "pages/editor/strategy_version_dialogs.h"
#include "pages/escrow/escrow_page_controller.h"
#include "pages/escrow/escrow_services.h"
#include "pages/escrow/escrow_ticket.h"
#include "pages/frame/page_state.h"
#include "pages/frame/push_channels.h"
#include "pages/lists/live_detach_windows.h"
#include "pages/lists/strategy_lists_controller.h"
#include "pages/lists/trade_list_state.h"
#include "pages/lists/trade_rows.h"
#include "pages/lists/trading_pages_controller.h"
#include "pages/logs/strategy_log_page_controller.h"
#include "pages/orders/close_all_dialog.h"
#include "pages/orders/order_entry.h"
#include "pages/orders/order_entry_page_controller.h"
#include "pages/theme/page_theme_controller.h"
#include "pages/windows/detach_windows_controller.h"
#include "zov/os/url_opener.h"
#include "zov/uikit/ui_events.h"
#include "zov/uikit/ui_types.h"

struct T_StrategyInfo;

namespace zov::uikit {
class CControlUI;
class CScrollBarUI;
class CListUI;
class CPaintManagerUI;
struct TNotifyUI;
}  // namespace zov::uikit

namespace quorvel::mainframe {
class CMainFrame;
}

namespace quorvel::pages {

struct PagePalette;

class IStrategyLogView;

using quorvel::mainframe::RunRequestRefused;

class StrategyPagesController final : public quorvel::mainframe::IStrategyPagesController,
                                      public quorvel::mainframe::IPagesFrame {
 public:
  // ---- the pages, one interface each
  quorvel::mainframe::IPagesFrame& PageFrame() override { return *this; }
  quorvel::mainframe::IStrategyListsPage& StrategyLists() override { return *lists_; }
  // The strategy lists and their run state.
  StrategyListsController& lists() { return *lists_; }
  quorvel::mainframe::ITradingPages& Trading() override;
  // The paper and live pages' trading.
  TradingPagesController& trading() { return *trading_; }
  quorvel::mainframe::IOrderEntryPage& Orders() override { return *orders_; }
  quorvel::mainframe::IBacktestPage& Backtest() override;
  // The backtest page.
  BacktestPageController& backtest() { return *backtest_; }
  quorvel::mainframe::IEscrowPage& Escrow() override;
  // The trade-escrow page.
  EscrowPageController& escrow() { return *escrow_; }
  // The detached live windows and the quick order window.
  DetachWindowsController& windows() { return *windows_; }
  quorvel::mainframe::IStrategyLogPage& Logs() override;
  // The strategy logs.
  StrategyLogPageController& logs() { return *logs_; }
  // The paper and live order tickets.
  OrderEntryPageController& orders() { return *orders_; }
  quorvel::mainframe::IEditorPage& Editor() override;
  // The code editors and their versions.
  EditorPageController& editor() { return *editor_; }
  quorvel::mainframe::IPageTheme& Theme() override;
  // The pages' styling.
  PageThemeController& theme() { return *theme_; }
  quorvel::mainframe::IDetachWindowsPage& Windows() override;

  // `channels`: where channel subscriptions go; null: the window's
  // message-push client.
  explicit StrategyPagesController(quorvel::mainframe::CMainFrame& frame,
                                   std::unique_ptr<IPushChannels> channels = nullptr);
  ~StrategyPagesController() override;

  // ---- the seam
  void InitStrategyPages() override;
  void InitPageWiring() override;
  bool SwitchTopPage(int page) override;
  bool SwitchStrategyPage(int page) override;
  bool SwitchZndpMarket(int market) override;
  bool LiveClockModeOn() override { return state_.clock_mode; }
  // Switching runs in SwitchTopPage and SwitchStrategyPage; nothing is left to do after it.
  void OnTopPageSwitched(int /*page*/) override {}
  void OnStrategyPageSwitched(int /*page*/) override {}
  // Read again after the settings dialog saved, so a changed clock placement shows at once.
  void LoadLiveClockMode() override { LoadClockModeSetting(); }

  // ---- page frame
  // Restyle a page's toggles, code button and show labels (only while that
  // page is shown).
  void RefreshResearchPanelToggles();
  void RefreshBacktestPanelToggles();
  void RefreshPaperPanelToggles();
  void RefreshLivePanelToggles();
  void RefreshStockSelectionPanelToggles();
  // Space or Ctrl+B: the paper page's position panel, else the live one.
  void TogglePositionPanel() override;
  void SetLiveUniverseMode(int mode);
  // Key 40: the compact or normal layout of the pages; compact when the pages
  // have less than kNormalLayoutMinWidth beside the agent dock, applied again
  // when a resize or the dock crosses it.
  static constexpr int kNormalLayoutMinWidth = 1900;
  void ApplyScreenLayout();
  bool NarrowWindow() const;
  // The window's width less what the agent dock takes.
  int PageAreaWidth() const;
  // The main window's panel switches and section folds, by the switch's name.
  void TogglePanel(const std::string& switch_name) override;
  // Folds or unfolds the strategy list of page 1 (backtest), 2 (paper) or 3 (live).
  void FoldStrategyList(int strategy_page) override;
  // The stock-selection side panels ("ss.switch.universe", "ss.switch.handicap").
  void SwitchStockSelectionSidePanel(bool handicap);
  // The backtest code toolbar's rows and the log toolbar for the layout.
  void ArrangeBacktestCodeToolbar(bool compact);
  // Restyles the paper page's switches and lays the page out again.
  void SwitchPaperPanel() override;
  void LayoutTradeEscrowLogPanel(bool compact);
  void LeaveStockSelectionPage();
  void ShowStockSelectionLog();
  void ShowEditorWindow(zov::uikit::CControlUI* editor, bool show);
  void UpdateLiveUniverseWidth();
  void LoadClockModeSetting();
  void UpdateTtsState(int state) override;
  void ClearNewsList();
  std::string PageControlName(std::string_view name) const;

  // ---- strategy lists and run state

  // ---- K-line views (the market watch draws them)
  // The backtest view gets the backtest strategy's symbol (its universe, or
  // the universe its code names) unless it shows one already.
  void ShowBacktestKLineSymbol();
  // The period buttons of the K-line toolbars for the screen layout.
  void InitPeriodSwitches(bool compact);
  // Where the backtest view's universe comes from (default: the data centre).
  void SetDataCenter(std::unique_ptr<quorvel::mainframe::IResultDataCenter> data_center);

  const TradeListState& trade_lists() const { return trading_->trade_lists(); }
  TradeListState& trade_lists() { return trading_->trade_lists(); }

  const PageState& page_state() const { return state_; }
  PageState& page_state() { return state_; }

 private:
  // Sees the main window's resizes for the screen layout.
  class WindowSizeFilter final : public zov::uikit::IMessageFilterUI {
   public:
    explicit WindowSizeFilter(StrategyPagesController& pages) : pages_(pages) {}
    ~WindowSizeFilter() override;
    zov::uikit::LRESULT MessageHandler(zov::uikit::UINT msg, zov::uikit::WPARAM wparam,
                                       zov::uikit::LPARAM lparam, bool& handled) override;

   private:
    StrategyPagesController& pages_;
  };
  std::unique_ptr<WindowSizeFilter> size_filter_;

  // What the backtest page borrows from the other pages.
  BacktestPageHooks BacktestHooks();
  // What the strategy logs borrow from the other pages.
  StrategyLogPageHooks LogHooks();
  // What the trading pages borrow from the other pages.
  TradingPagesHooks TradingHooks();
  // What the order tickets borrow from the other pages.
  OrderEntryPageHooks OrderEntryHooks();
  // What the editors borrow from the other pages.
  EditorPageHooks EditorHooks();
  // What the strategy lists borrow from the other pages.
  StrategyListsHooks ListsHooks();
  // What the styling borrows from the other pages.
  PageThemeHooks ThemeHooks();
  // What the detached windows and the quick order window borrow.
  DetachWindowsHooks WindowsHooks();
  void RegisterRoutes();
  void RegisterToggleRoutes();
  // 0-3 the strategy pages, 4 stock selection.
  void RefreshPanelToggles(int refresh);
  void ToggleCodePanel(int page);
  // Left-bottom corner of a button in screen coordinates.
  std::optional<zov::uikit::POINT> ButtonAnchor(std::string_view button_name) const;
  void RegisterClick(const std::string& name, std::function<void(zov::uikit::TNotifyUI&)> handler);
  // Runs the handler registered for the name as its control's click; false without one.
  bool RunRegisteredClick(const std::string& name);
  void ApplyEditorWindows(int strategy_page, bool on_strategy_top_page);
  void EnterBacktestPage();
  void EnterLivePage();
  void EnterStockSelectionPage();
  void WriteSetting(int key, int value, const char* remark);
  zov::uikit::CControlUI* Find(std::string_view name) const;
  zov::uikit::HWND Window() const;

  quorvel::mainframe::CMainFrame& frame_;
  std::unique_ptr<IPushChannels> channels_;
  PageState state_;
  bool routes_registered_ = false;
  // The click handlers registered above, for the seam's commands by name.
  std::map<std::string, std::function<void(zov::uikit::TNotifyUI&)>> click_handlers_;
  std::unique_ptr<quorvel::mainframe::IResultDataCenter> data_center_;
  std::unique_ptr<StrategyListsController> lists_;
  std::unique_ptr<BacktestPageController> backtest_;
  std::unique_ptr<EscrowPageController> escrow_;
  std::unique_ptr<StrategyLogPageController> logs_;
  std::unique_ptr<TradingPagesController> trading_;
  std::unique_ptr<OrderEntryPageController> orders_;
  std::unique_ptr<EditorPageController> editor_;
  std::unique_ptr<PageThemeController> theme_;
  // While a detached window's command runs (the windows' editor_window()):
  // its editor is the live editor and its window owns the dialogs.
  zov::uikit::CControlUI* ModeEditor(int mode) const;
  zov::uikit::HWND DialogOwner() const;
  // Last: its windows close before anything they call goes.
  std::unique_ptr<DetachWindowsController> windows_;
};

// Order buttons: the open buttons in their side's colour, the close button
// in the accent; the tickets' edits.
void StyleOpenOrderButton(zov::uikit::CControlUI* button, uint32_t text_color, bool light);
void StyleCloseOrderButton(zov::uikit::CControlUI* button, uint32_t accent, bool light);
void ApplyOrderEditTheme(zov::uikit::CControlUI* edit, uint32_t background, uint32_t border, uint32_t text,
                         uint32_t focus_border);
// The red close button of an open-hold row.
void StyleLotCloseButton(zov::uikit::CControlUI* button);
// Every image of a scroll bar emptied: the bar draws with its colours only.
void ClearScrollBarImages(zov::uikit::CScrollBarUI* bar);

// A trade-list cell's colour for the palette: the red and green families
// become its rise and fall colours, others its text colour unless signed already.
uint32_t RecolorTradeCell(uint32_t colour, const PagePalette& palette);

// Moves (or, in its own container, re-orders) a control to the index
// (capped at the end) and shows it; false for a missing control or container
// or a negative index.
bool MoveControlToContainerIndex(zov::uikit::CControlUI* control, zov::uikit::CControlUI* container,
                                 int index);
// Places the named controls in the row in order from index 0; names without
// a control are skipped. The number placed.
int PlaceControlsInRow(zov::uikit::CControlUI* row, zov::uikit::CPaintManagerUI& manager,
                       const std::vector<const char*>& names);

// Moves a control, not destroyed, to the end of another container; false
// when either is missing or it is there already.
bool MoveControlToContainer(zov::uikit::CControlUI* control, zov::uikit::CControlUI* container);

// A new strategy-pages controller for the program's main window.
std::unique_ptr<quorvel::mainframe::IStrategyPagesController> MakeStrategyPagesController(
    quorvel::mainframe::CMainFrame& frame);

}  // namespace quorvel::pages
