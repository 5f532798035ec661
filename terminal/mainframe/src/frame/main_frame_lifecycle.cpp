/*
 * Brings the main window up and takes it down. RunCreationSteps restores the saved pages, fills
 * the title labels, sets up the voice and starts the timers. InitWindow creates the services and
 * rebuilds the strategy lists; it can run again because existing services are kept. The timer
 * methods share timers_running and timer_on, so a timer is started or stopped when its wanted
 * state changes. OnDestroy stops the timers, and Teardown releases the services in dependency
 * order.
 */
#include "mainframe/frame/main_frame_lifecycle.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>

#include "app/dialog_kit/brand.h"
#include "app/dialog_kit/dialog_chrome.h"
#include "app/setting_keys.h"
#include "app/shell/update_check.h"
#include "mainframe/frame/strategy_list_builder.h"
#include "mainframe/main_frame.h"
#include "mainframe/services/dui_event_bus.h"
#include "mainframe/worker/worker_task_queue.h"
#include "net/user_context.h"
#include "quorvel/net/message_push_client.h"
#include "zov/uikit/option_ui.h"

namespace quorvel::mainframe {

namespace {

using namespace zov::uikit;

// A null name, a missing control and a control that is no option are all passed over quietly, so
// callers can hand in the menu lookups below unchecked.
void SelectOption(CPaintManagerUI& manager, const char* name) {
  if (name == nullptr) return;
  if (auto* option = dynamic_cast<COptionUI*>(manager.FindControl(name))) option->Selected(true, true);
}

// Market 2 has no menu option, so it yields null and SelectOption then highlights nothing.
const char* ZndpMarketOption(int market) {
  switch (market) {
    case 0:
      return "zndp.menu.stocks.a";
    case 1:
      return "zndp.menu.stocks.hk";
    case 3:
      return "zndp.menu.futures.cn";
    default:
      return nullptr;
  }
}

const char* TopMenuOption(int page) {
  switch (page) {
    case 2:
      return "top.menu.my";
    case 3:
      return "top.menu.market";
    case 4:
      return "top.menu.quantstocks";
    case 5:
      return "top.menu.zndp";
    case 6:
      return "top.menu.strategy";
    case 7:
      return "top.menu.stockselection";
    default:
      return nullptr;
  }
}

// These numbers are separate from the top pages: 2 is paper trading here but top.menu.my in
// TopMenuOption.
const char* StrategyMenuOption(int page) {
  switch (page) {
    case 0:
      return "strategy.menu.research";
    case 1:
      return "strategy.menu.backtest";
    case 2:
      return "strategy.menu.papertrading";
    case 3:
      return "strategy.menu.livetrading";
    case 4:
      return "strategy.menu.tradeescrow";
    default:
      return nullptr;
  }
}

}  // namespace

void MainFrameLifecycle::RunCreationSteps() {
  MainFrameState& state = frame_.state();
  CPaintManagerUI& manager = frame_.paint_manager();
  RestorePages();
  // Title labels.
  std::string user;
  {
    // The name is copied in its own block so that the context's lock is released before any label
    // is touched.
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    user = context->user_name;
  }
  if (CControlUI* label = manager.FindControl("label.trademode")) label->SetText(fmt::format("{}", user));
  if (CControlUI* label = manager.FindControl("label.system.version")) {
    label->SetText(fmt::format("v{}", quorvel::app::CurrentBrand().version));
  }
  state.market->InitZndpLists();
  if (frame_.chrome().bind_status_bar) frame_.chrome().bind_status_bar();
  // Voice announcer, when its area provides one.
  if (!state.voice && frame_.services().make_voice_announcer) {
    state.voice = frame_.services().make_voice_announcer(frame_.GetHWND());
    // The factory may return null, and the speed setup is then skipped.
    if (state.voice) {
      const std::string speed = frame_.ReadSetting(quorvel::app::kSettingStockSelectionTtsSpeed);
      // The first run stores the default of 1.0; later runs parse the stored text, so "1.5" gives
      // 1.5.
      if (speed.empty()) {
        state.tts_speed = 1.0;
        frame_.WriteSetting(quorvel::app::kSettingStockSelectionTtsSpeed, "1.0", "stockselection_tts_speed");
      } else {
        state.tts_speed = std::strtod(speed.c_str(), nullptr);
      }
      state.voice->SetSpeed(static_cast<float>(state.tts_speed));
      state.voice_state = 0;
    }
  }
  // The strategy workspace now: the program's one takes in an older root's
  // folders before any page or version dialog looks.
  frame_.StrategyWorkspace();
  // Comes after RestorePages, because the choice of timers depends on the current top page.
  StartTimers();
  if (CControlUI* badge = manager.FindControl("label.help.update_badge")) {
    auto* check = quorvel::app::TerminalUpdateCheck::Current();
    // Without an update check the badge is hidden rather than left as the layout has it.
    badge->SetVisible(check != nullptr && check->HasPendingUpdate());
  }
}

void MainFrameLifecycle::RestorePages() {
  MainFrameState& state = frame_.state();
  CPaintManagerUI& manager = frame_.paint_manager();
  const int market = quorvel::app::ParseLenientInt(frame_.ReadSetting(quorvel::app::kSettingZndpMenu));
  // 0 is a real market, so the test is for negative values, which leave the market alone.
  if (market >= 0) {
    frame_.SwitchZndpMarket(market);
    SelectOption(manager, ZndpMarketOption(market));
  }
  int top_page = quorvel::app::ParseLenientInt(frame_.ReadSetting(quorvel::app::kSettingTopMenu));
  if (top_page >= 0) {
    if (top_page == 8) top_page = 5;  // the API documents page is not restored
    frame_.SwitchTopPage(top_page);
    SelectOption(manager, TopMenuOption(top_page));
  }
  const std::string layout_text = frame_.ReadSetting(quorvel::app::kSettingLiveTradingSplitLayout);
  if (!layout_text.empty()) {
    // Text that is no number, or an index outside 0 to kSplitLayoutCount - 1, leaves the current
    // layout in place.
    const std::optional<int32_t> layout = quorvel::app::ParseStrictInt(layout_text);
    if (layout && *layout >= 0 && *layout < kSplitLayoutCount) state.split_layout_index = *layout;
  }
  const int strategy_page = quorvel::app::ParseLenientInt(frame_.ReadSetting(quorvel::app::kSettingRunType));
  frame_.SwitchStrategyPage(strategy_page);
  SelectOption(manager, StrategyMenuOption(strategy_page));
}

// The pages are initialised before the lists are built, and the wiring runs last, when services,
// lists and chrome are in place.
void MainFrameLifecycle::InitWindow() {
  MainFrameState& state = frame_.state();
  quorvel::app::ApplyBrandTexts(frame_.paint_manager());
  state.pages->PageFrame().InitStrategyPages();
  CreateServices();
  BuildStrategyLists();
  state.pages->Trading().FillOverviewMetrics();
  if (frame_.chrome().style_chrome) frame_.chrome().style_chrome();
  state.pages->PageFrame().InitPageWiring();
}

void MainFrameLifecycle::CreateServices() {
  MainFrameState& state = frame_.state();
  if (!state.worker) state.worker = std::make_unique<WorkerTaskQueue>(frame_.GetHWND());
  // A changed mode reloads every chart; the same mode only re-applies it.
  AdjustModeChangedHandler = [&frame = frame_](CKLineCharts*, KLineAdjustMode mode) {
    MainFrameState& s = frame.state();
    // ProcessAdjustMode holds the last mode applied. Going from 1 to 2 stores 2 and reloads the
    // charts from the cache; choosing 2 again merely sets it on the charts and repaints.
    if (static_cast<int>(mode) != ProcessAdjustMode) {
      ProcessAdjustMode = static_cast<int>(mode);
      s.market->RefreshAllChartsFromCache();
      return;
    }
    for (CKLineCharts* chart : s.charts) {
      chart->m_adjustMode = mode;
      chart->Invalidate();
    }
  };
  if (!state.event_bus) state.event_bus = std::make_unique<tolmarx::event_bus::DuiEventBus>(frame_.GetHWND());
  const MainFrameServices& services = frame_.services();
  if (!state.agent_sessions && services.make_agent_session_manager) {
    state.agent_sessions = services.make_agent_session_manager(frame_.GetHWND());
  }
  if (!state.global_agents && services.make_global_agent_manager) {
    state.global_agents = services.make_global_agent_manager(frame_.GetHWND(), frame_.paint_manager());
    // Nested here because the bridge is given a reference to the agent manager and can't exist
    // without one.
    if (state.global_agents && services.make_mobile_agent_bridge) {
      state.mobile_bridge = services.make_mobile_agent_bridge(*state.global_agents);
    }
  }
}

void MainFrameLifecycle::BuildStrategyLists() {
  MainFrameState& state = frame_.state();
  StrategyListBuilder builder(frame_.paint_manager(), *state.pages);
  // A rebuild keeps each list's highlighted row (the page still shows that strategy).
  const char* const lists[] = {kResearchList, kBacktestList, kPaperTradingList, kLiveTradingList,
                               kStockSelectionList};
  // Read before Build, which replaces the rows and with them the highlight.
  std::vector<int32_t> highlighted;
  for (const char* list : lists) highlighted.push_back(builder.SelectedId(list));
  StrategyListSubscriptions wanted;
  {
    // Build reads the context, so the lock covers the whole build; the subscriptions wait until it
    // is released.
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    wanted = builder.Build(*context);
  }
  for (int32_t id : wanted.status) frame_.SubscribeStrategyStatus(id);
  for (int32_t id : wanted.balance) frame_.SubscribeStrategyBalance(id);
  // Both arrays share one order, so highlighted[i] belongs to lists[i].
  for (size_t i = 0; i < std::size(lists); ++i) builder.HighlightRow(lists[i], highlighted[i]);
  RestoreSelectedLiveStrategy();
  // Follows the restored live selection, so a strategy just created has the last word.
  SelectNewStrategy();
}

// Selects the highest listed id that was not there before the create dialog. With 4 and 7 known
// and 4, 7, 9 and 12 listed, it takes 12.
void MainFrameLifecycle::SelectNewStrategy() {
  MainFrameState& state = frame_.state();
  if (!state.new_strategy_watch) return;
  StrategyListBuilder builder(frame_.paint_manager(), *state.pages);
  // A copy, because the watch that owns the name is reset before the name is used for the last
  // time.
  const std::string list = state.new_strategy_watch->list;
  // 0 stands for nothing found, which relies on real ids being positive.
  int32_t newest = 0;
  for (int32_t id : builder.ShownIds(list.c_str())) {
    if (state.new_strategy_watch->known.count(id) == 0) newest = std::max(newest, id);
  }
  if (newest == 0) return;  // not listed yet: a later rebuild (the posted reload) shows it
  // Cleared before the row is selected, so a rebuild set off by the selection would not select it
  // again.
  state.new_strategy_watch.reset();
  builder.SelectRow(list.c_str(), newest);
}

void MainFrameLifecycle::RestoreSelectedLiveStrategy() {
  const std::string saved = frame_.ReadSetting(quorvel::app::kSettingLiveTradingStrategyId);
  if (saved.empty()) return;
  const std::optional<int32_t> id = quorvel::app::ParseStrictInt(saved);
  // A saved value that doesn't parse as a number is ignored and the selection stays as it is.
  if (!id) return;
  StrategyListBuilder builder(frame_.paint_manager(), *frame_.state().pages);
  // The row's selection notification makes it the live and current strategy
  // (ids, editor, badge, log channel) as a click on it would.
  builder.SelectLiveRow(*id);
}

void MainFrameLifecycle::StartTimers() {
  MainFrameState& state = frame_.state();
  if (state.timers_running) return;
  // Must be set first, since ApplyPageTimers returns at once while it is false.
  state.timers_running = true;
  ApplyPageTimers();
}

// Brings the timers in line with the current page and may be called repeatedly; before StartTimers
// and after OnDestroy it does nothing.
void MainFrameLifecycle::ApplyPageTimers() {
  MainFrameState& state = frame_.state();
  if (!state.timers_running) return;
  // Top pages 2 (watchlist), 5 (market watch) and 6 (strategy) show the sorted lists.
  const int page = state.current_top_page;
  const bool lists_shown = page == 2 || page == 5 || page == 6;
  // Detached windows keep the pools reloading on other pages: on top page 3 with one open, the
  // sort timer is off and the pool timer on.
  const bool pools_wanted = lists_shown || (state.market && state.market->HasDetachedWindows());
  SetTimerRunning(kTimerUiTick, kTimerUiTickMs, true);
  SetTimerRunning(kTimerZndpSort, kTimerZndpSortMs, lists_shown);
  SetTimerRunning(kTimerPoolReload, kTimerPoolReloadMs, pools_wanted);
  SetTimerRunning(kTimerWatchdogs, kTimerWatchdogsMs, true);
}

void MainFrameLifecycle::SetTimerRunning(unsigned id, unsigned period_ms, bool on) {
  MainFrameState& state = frame_.state();
  // Timer ids start at 1 and the array at 0.
  bool& running = state.timer_on[id - 1];
  // Keeps a page switch that changes nothing from starting a running timer again.
  if (running == on) return;
  running = on;
  if (!on) {
    frame_.StopTimer(id);
    // Remembered for this timer alone, so that the next start can tell how long the pools went
    // without a reload.
    if (id == kTimerPoolReload) state.pool_reload_stopped_ms = frame_.clock().SteadyMs();
    return;
  }
  frame_.StartTimer(id, period_ms);
  // Pools that missed a whole reload while no page showed them come now.
  if (id == kTimerPoolReload && state.pool_reload_stopped_ms >= 0 &&
      frame_.clock().SteadyMs() - state.pool_reload_stopped_ms >= period_ms) {
    frame_.timers().Dispatch(id);
  }
}

void MainFrameLifecycle::OnDestroy() {
  MainFrameState& state = frame_.state();
  // A second call, or one before StartTimers, ends here.
  if (!state.timers_running) return;
  for (UINT id = kTimerUiTick; id <= kTimerWatchdogs; ++id) {
    if (state.timer_on[id - 1]) frame_.StopTimer(id);
    state.timer_on[id - 1] = false;
  }
  state.timers_running = false;
}

// Order matters: users of a service are released before the service itself. The resets and checks
// also let it run on a window whose services were never created.
void MainFrameLifecycle::Teardown() {
  MainFrameState& state = frame_.state();
  if (state.mobile_bridge) state.mobile_bridge->Stop();
  // The bridge unbinds itself from the agent manager it was given, so it goes first.
  state.mobile_bridge.reset();
  if (state.global_agents) {
    // Agents are shut down while their manager still exists, and the sessions below follow the
    // same pattern.
    state.global_agents->ShutdownAllAgents();
    state.global_agents.reset();
  }
  if (state.agent_sessions) {
    state.agent_sessions->ShutdownAllSessions();
    state.agent_sessions.reset();
  }
  // Subscriptions end while the bus still lives.
  state.subscriptions.clear();
  state.event_bus.reset();
  if (state.voice) state.voice->Stop();
  state.voice.reset();
  // Lets the running task finish, drops the rest, clears g_workerTaskQueue.
  state.worker.reset();
  if (state.push) {
    for (const std::string& channel : state.subscribed_channels)
      state.push->Unsubscribe(channel, "mainframe");
  }
  // Outside the check, so the record of channels is emptied even without a push client.
  state.subscribed_channels.clear();
  // The coding consoles started from the pages end with the window.
  if (state.workspace) state.workspace->ShutdownWorkspaceProcesses();
  // The handler refers to the frame, so a mode change after this point must not reach it.
  AdjustModeChangedHandler = nullptr;
  // These are plain pointers, so clearing the list deletes no chart.
  state.charts.clear();
  state.chart_bindings.clear();
}

}  // namespace quorvel::mainframe
