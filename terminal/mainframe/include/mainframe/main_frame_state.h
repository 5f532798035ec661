#pragma once
// The members of the main window, with their defaults. The façade owns one;
// the lifecycle, routers and tick code read and write it on the UI thread.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mainframe/main_frame_services.h"
#include "mainframe/page_controllers.h"
#include "mainframe/ticks/quote_row_table.h"
#include "mainframe/ticks/tick_board.h"
#include "strategy/strategy_workspace.h"
#include "tolmarx/event_bus/subscription.h"

class CDataFeedClient;
class CMessagePushClient;
namespace quorvel::net {
class ISettingsStore;
}  // namespace quorvel::net

namespace quorvel::app {
class ITerminalEngine;
}
namespace tolmarx::event_bus {
class DuiEventBus;
}
namespace quorvel::chart {
class CKLineCharts;
}

namespace quorvel::mainframe {

class WorkerTaskQueue;
using quorvel::chart::CKLineCharts;

inline constexpr int kDefaultSplitLayout = 7;
inline constexpr int kSplitLayoutCount = 25;

struct MainFrameState {
  MainFrameState();
  ~MainFrameState();
  MainFrameState(const MainFrameState&) = delete;
  MainFrameState& operator=(const MainFrameState&) = delete;

  // ---- timers and pages
  bool timers_running = false;
  // Which of timers 1-4 runs now: the page timers (2, 3) run only while a
  // page that shows their lists is shown (ApplyPageTimers).
  std::array<bool, 4> timer_on{};
  int64_t pool_reload_stopped_ms = -1;  // steady time timer 3 last stopped
  int current_top_page = 0;             // settings key 7
  int current_strategy_page = 0;        // key 6
  int current_zndp_market = 0;          // key 8
  // A create dialog's list and the ids it showed before the dialog: the next
  // rebuild that shows another id selects that row (the new strategy).
  struct NewStrategyWatch {
    std::string list;
    std::set<int32_t> known;
  };
  std::optional<NewStrategyWatch> new_strategy_watch;

  // ---- charts
  std::vector<CKLineCharts*> charts;  // owned by the control tree
  int active_chart_index = 0;
  int chart_period_index = 1;
  int kline_type = 2;
  int main_indicator_flags = 1;  // EMA
  int sub_indicator_flags = 5;   // VOL and MACD
  int split_layout_index = kDefaultSplitLayout;
  int charts_per_page = 9;
  int current_chart_page = 0;
  std::map<std::string, CKLineCharts*> chart_bindings;  // "{symbol}.{period}"
  // The backtest charts' order markers and open-close links.
  bool show_order_markers = true;
  bool show_openclose_links = false;
  // The live and paper lists' history toggles (order markers, open-close lines).
  bool history_order_markers = false;
  bool history_close_lines = false;
  int watchlist_group = 0;
  int zndp_category = 0;  // A-share market-watch category 0..9

  // ---- quotes
  TickBoard ticks;
  std::string selected_symbol;
  // The other pages' symbol while the backtest page shows its run's own.
  std::string symbol_before_backtest;
  std::string news_symbol;
  int64_t last_news_load_ms = -1;  // steady clock; -1: never loaded
  int64_t last_tick_list_time = 0;
  // The lists' row tables, filled by the pages; indexed by list name.
  std::map<std::string, std::unique_ptr<QuoteRowTable>> row_tables;

  // ---- handed in by start-up
  std::shared_ptr<CDataFeedClient> feed;
  std::shared_ptr<quorvel::app::ITerminalEngine> engine;
  std::shared_ptr<CMessagePushClient> push;
  quorvel::net::ISettingsStore* settings = nullptr;  // not owned

  // ---- owned services
  std::unique_ptr<tolmarx::event_bus::DuiEventBus> event_bus;
  std::vector<tolmarx::event_bus::Subscription> subscriptions;
  std::unique_ptr<WorkerTaskQueue> worker;
  std::unique_ptr<IVoiceAnnouncer> voice;
  std::unique_ptr<IAgentSessionManager> agent_sessions;
  std::unique_ptr<IGlobalAgentManager> global_agents;
  std::unique_ptr<IMobileAgentBridge> mobile_bridge;
  std::unique_ptr<strategy::IStrategyWorkspace>
      workspace;  // made on first use (CMainFrame::StrategyWorkspace)
  int voice_state = 0;
  double tts_speed = 1.0;  // key 21

  // ---- live universe, columns
  bool live_universe_auto_sort = false;
  bool live_universe_auto_sort_loaded = false;
  int backtest_column_width = 300;
  int papertrading_column_width = 380;
  int livetrading_column_width = 0;

  // Push channels this window subscribed, released exactly once.
  std::set<std::string> subscribed_channels;

  // ---- the pages' code; null controllers until their areas land
  std::unique_ptr<IStrategyPagesController> pages;
  std::unique_ptr<IMarketWatchController> market;
};

}  // namespace quorvel::mainframe
