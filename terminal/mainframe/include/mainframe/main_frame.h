#pragma once
// The terminal's one top-level window while a user is logged in. A thin
// façade over the window kit: the members live in MainFrameState, creation
// and teardown in MainFrameLifecycle, messages in the routers, ticks in the
// tick code; each override here only delegates.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/main_window.h"
#include "chart/kline_charts.h"
#include "mainframe/dispatch/custom_message_router.h"
#include "mainframe/dispatch/notify_router.h"
#include "mainframe/dispatch/timer_router.h"
#include "mainframe/main_frame_state.h"
#include "zov/clock.h"
#include "zov/uikit/window_impl_base.h"

namespace quorvel::net {
class ISettingsStore;
}  // namespace quorvel::net

namespace quorvel::mainframe {

class AgentUiCallbacks;
class ClickChain;
class CMainFrame;
class MainNotifyDispatcher;
class MainFrameLifecycle;
class PostedResults;
class MainWindowInput;
class UiTickRefresher;
class SessionWatch;
class WindowPosters;
using quorvel::chart::KLineAdjustMode;

// What the charts call when the user picks an adjust mode; the main window
// installs its own while it exists.
extern std::function<void(CKLineCharts*, KLineAdjustMode)> AdjustModeChangedHandler;
// 1 forward-adjusted, 0 unadjusted.
extern int ProcessAdjustMode;

// Hooks the chrome (title bar, status bar) fills in; empty ones do nothing.
struct MainFrameChromeHooks {
  std::function<void()> style_chrome;
  std::function<void()> bind_status_bar;
  std::function<void()> refresh_connection_indicators;
  // Shows a toast (kind 0 information, 1 success, 2 failure); empty: the
  // toast is only logged.
  std::function<void(int kind, const std::string& title, const std::string& text,
                     std::optional<zov::uikit::POINT> anchor)>
      show_toast;
  // The skin change of the skin popup (palette, stored choice, restyling);
  // empty: the choice is only stored.
  std::function<void(int skin)> apply_skin;
};

struct MainFrameOptions {
  quorvel::net::ISettingsStore* settings = nullptr;  // not owned; null reads every key as empty
  std::shared_ptr<CMessagePushClient> push;
  MainFrameServices services;
  std::unique_ptr<IStrategyPagesController> pages;  // null: does nothing
  std::unique_ptr<IMarketWatchController> market;   // null: does nothing
  // Builds the market watch for the new window (after its built-in routes,
  // so the area can register its own); wins over `market`.
  std::function<std::unique_ptr<IMarketWatchController>(CMainFrame&)> make_market;
  const zov::IClock* clock = nullptr;  // steady time of timer 3; null: the system clock
  MainFrameChromeHooks chrome;
};

class CMainFrame final : public zov::uikit::WindowImplBase, public quorvel::app::IMainWindow {
 public:
  explicit CMainFrame(MainFrameOptions options = {});
  ~CMainFrame() override;

  // ---- start-up's view
  bool CreateMainWindow(const std::string& title) override;
  zov::uikit::HWND GetHWND() const override { return CWindowWnd::GetHWND(); }
  unsigned ShowModal() override;
  void SetEngine(std::shared_ptr<quorvel::app::ITerminalEngine> engine) override;
  void SetDataFeed(std::shared_ptr<CDataFeedClient> feed) override;
  std::shared_ptr<quorvel::net::IPushPoster> PushPoster() override;
  // The strategy engine's and the launcher's posting interface (the window's posters).
  std::shared_ptr<WindowPosters> Posters();

  // ---- kit slots
  const char* GetWindowClassName() const override { return "CMainFrame"; }
  void InitWindow() override;
  zov::uikit::CControlUI* CreateControl(std::string_view class_name) override;
  void Notify(zov::uikit::TNotifyUI& msg) override;
  void OnClick(zov::uikit::TNotifyUI& msg) override;

  // ---- operations other code calls
  CKLineCharts* GetActiveKLineChart() const;
  bool GetLiveUniverseAutoSort();
  void LoadLiveUniverseAutoSort();
  void SwitchTopPage(int page);
  void SwitchStrategyPage(int page);
  void SwitchZndpMarket(int market);
  void SubscribeStrategyStatus(int32_t strategy_id);
  void SubscribeStrategyBalance(int32_t strategy_id);
  // The close callback of every detached live window: its chart leaves the
  // chart bindings and the window leaves the pages' open windows.
  void OnLiveDetachWindowClosed(ILiveTradingDetachWindow* window);
  // Kind 0 information, 1 success, 2 failure; an empty title takes the kind's default.
  void ShowToast(int kind, const std::string& title, const std::string& text,
                 std::optional<zov::uikit::POINT> anchor = std::nullopt);
  // Charts of the current view; the control tree owns them.
  void AddChart(CKLineCharts* chart);
  void ClearCharts();
  // The rows of a quote list, created on first use by the page that fills it.
  QuoteRowTable& RowTable(const std::string& list_name, QuoteListKind kind);
  void OnUiTick();
  // Price decimals of a symbol for the row texts (-1: unknown); the symbol
  // table of start-up by default.
  void SetPriceDigits(std::function<int(const std::string&)> digits);

  MainFrameState& state() { return state_; }
  const MainFrameState& state() const { return state_; }
  zov::uikit::CPaintManagerUI& paint_manager() { return paint_manager_; }
  CustomMessageRouter& messages() { return messages_; }
  TimerRouter& timers() { return timers_; }
  // The posted results' handlers and the tables they keep.
  PostedResults& results() { return *results_; }
  // The agent's host-tool callbacks this window installs.
  AgentUiCallbacks& agent_callbacks() { return *agent_callbacks_; }
  NotifyRouter& notifications() { return notifications_; }
  // The notification order and the click chain (blocks 11 and 12 are filled here).
  MainNotifyDispatcher& notify_dispatcher() { return *notify_dispatcher_; }
  SessionWatch& session_watch() { return *session_watch_; }
  ClickChain& clicks() { return *clicks_; }
  const MainFrameServices& services() const { return services_; }
  // The one strategy workspace (the services' one, else the files alone),
  // made on first use.
  strategy::IStrategyWorkspace& StrategyWorkspace();
  const MainFrameChromeHooks& chrome() const { return chrome_; }
  const zov::IClock& clock() const { return *clock_; }
  // Settings read through the store; empty when there is none.
  std::string ReadSetting(int key) const;
  bool WriteSetting(int key, const std::string& value, const std::string& remark);
  // Starts or stops a window timer (the lifecycle's view of the kit).
  bool StartTimer(zov::uikit::UINT id, zov::uikit::UINT elapse_ms) { return SetTimer(id, elapse_ms); }
  bool StopTimer(zov::uikit::UINT id) { return KillTimer(id); }

 protected:
  std::string GetSkinFolder() override { return "Skin"; }
  std::string GetSkinFile() override { return "main.xml"; }
  zov::uikit::LRESULT ResponseDefaultKeyEvent(zov::uikit::WPARAM) override { return 0; }
  zov::uikit::LRESULT HandleMessage(zov::uikit::UINT msg, zov::uikit::WPARAM wparam,
                                    zov::uikit::LPARAM lparam) override;
  zov::uikit::LRESULT HandleCustomMessage(zov::uikit::UINT msg, zov::uikit::WPARAM wparam,
                                          zov::uikit::LPARAM lparam, bool& handled) override;
  zov::uikit::LRESULT OnCreate(zov::uikit::UINT msg, zov::uikit::WPARAM wparam, zov::uikit::LPARAM lparam,
                               bool& handled) override;
  zov::uikit::LRESULT OnDestroy(zov::uikit::UINT msg, zov::uikit::WPARAM wparam, zov::uikit::LPARAM lparam,
                                bool& handled) override;

 private:
  void RegisterBuiltInRoutes();
  // Keys typed into an edit stay there.
  bool FocusInTextField();

  MainFrameState state_;
  MainFrameServices services_;
  MainFrameChromeHooks chrome_;
  const zov::IClock* clock_;
  CustomMessageRouter messages_;
  TimerRouter timers_;
  NotifyRouter notifications_;
  std::unique_ptr<MainFrameLifecycle> lifecycle_;
  std::unique_ptr<UiTickRefresher> ui_tick_;
  std::unique_ptr<SessionWatch> session_watch_;
  std::unique_ptr<PostedResults> results_;
  std::unique_ptr<AgentUiCallbacks> agent_callbacks_;
  std::unique_ptr<MainWindowInput> input_;  // keys, splitter, owner-drawn menus
  std::unique_ptr<MainNotifyDispatcher> notify_dispatcher_;
  std::unique_ptr<ClickChain> clicks_;
  std::shared_ptr<WindowPosters> posters_;
  bool creating_ = false;
};

// The strategy pages of a main window, made once the window object exists.
using PagesControllerFactory = std::function<std::unique_ptr<IStrategyPagesController>(CMainFrame&)>;

// The program's main window: settings from the process-wide store (opened by
// start-up before the window is made), pushes through the process-wide
// message-push client; `make_pages` gives its strategy pages (empty: none),
// `customise` fills in the other areas' controllers before the window is made.
std::unique_ptr<quorvel::app::IMainWindow> MakeProgramMainWindow(
    const PagesControllerFactory& make_pages = {}, std::function<void(MainFrameOptions&)> customise = {});

// Modal confirmation owned by `owner`; true when the user confirms. Answered
// through the kit's message-box service, so tests script it. A `detail`
// (a code change's whole diff) is shown on request by its own button.
bool ConfirmBox(zov::uikit::HWND owner, const std::string& caption, const std::string& text,
                const std::string& confirm_text, const std::string& detail = {});

}  // namespace quorvel::mainframe
