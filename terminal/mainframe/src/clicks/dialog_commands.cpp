// The dialogs and commands the click chain runs itself: the five
// create-strategy dialogs, the settings dialog and what it changes, the skin
// popup and the hot-topic voice.

#include <spdlog/spdlog.h>

#include "app/setting_keys.h"
#include "app/shell/create_strategy_dialogs.h"
#include "app/shell/settings_dialog.h"
#include "app/theme_palette.h"
#include "chart/chart_params.h"
#include "mainframe/chrome/menu_popups.h"
#include "mainframe/clicks/click_chain.h"
#include "mainframe/frame/strategy_list_builder.h"
#include "mainframe/main_frame.h"
#include "mainframe/worker/worker_task_queue.h"
#include "net/user_context.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::mainframe {

using namespace zov::uikit;

namespace {

// The value of current_strategy_page at which ApplySavedSettings also updates the clock, order
// markers and links.
constexpr int kPageLive = 3;
// Applied before the byte limit, so a long result is first cut to 120 pieces and then measured.
constexpr size_t kMaxVoicePieces = 120;
// Counted with std::string::size, so these are bytes and not characters: at three UTF-8 bytes for
// a common Chinese character, about 1,666 of them fit.
constexpr size_t kMaxVoiceBytes = 5000;

// Returns 0 when the window can't be created, so a failed dialog looks like one that was not
// confirmed; callers act on the result 1. The dialog is a local and ends with the call.
template <typename Dialog>
int RunModal(const char* title) {
  Dialog dialog;
  if (!dialog.CreateDialog(title)) return 0;
  return static_cast<int>(dialog.ShowModal());
}

// The names must match those in CreatedList and in the branches of RunCreateDialog. An unknown
// name opens nothing and gives 0.
int RunCreateDialogModal(const std::string& name) {
  using namespace quorvel::app;
  if (name == "create.stockselection") return RunModal<CCreateStockSelectionDialog>("创建智能选股策略");
  if (name == "create.research") return RunModal<CCreateResearchDialog>("创建算法研究策略");
  if (name == "create.backtest") return RunModal<CCreateBacktestDialog>("创建历史回测策略");
  if (name == "create.papertrading") return RunModal<CCreatePaperTradingDialog>("创建模拟交易策略");
  if (name == "create.livetrading") return RunModal<CCreateLiveTradingDialog>("创建实盘交易策略");
  return 0;
}

// The list each create dialog adds to.
const char* CreatedList(const std::string& name) {
  if (name == "create.stockselection") return kStockSelectionList;
  if (name == "create.research") return kResearchList;
  if (name == "create.backtest") return kBacktestList;
  if (name == "create.papertrading") return kPaperTradingList;
  if (name == "create.livetrading") return kLiveTradingList;
  // Null leaves the watch without a list, and RunCreateDialog then drops the watch.
  return nullptr;
}

// Copies the id under the context's mutex and releases it on return, so the lock is not held while
// a caller posts to the worker.
int32_t UserId() {
  auto context = T_UserContext::Instance();
  std::lock_guard lock(context->mutex);
  return context->user_id;
}

}  // namespace

// Merges instead of replacing: an empty callback keeps the one set before, so this call can't
// clear an override.
void ClickChain::SetDialogs(ClickDialogs dialogs) {
  if (dialogs.run_create) dialogs_.run_create = std::move(dialogs.run_create);
  if (dialogs.run_settings) dialogs_.run_settings = std::move(dialogs.run_settings);
  if (dialogs.open_skin_popup) dialogs_.open_skin_popup = std::move(dialogs.open_skin_popup);
}

void ClickChain::RunCreateDialog(const std::string& name) {
  MainFrameState::NewStrategyWatch watch;
  if (const char* list = CreatedList(name)) {
    watch.list = list;
    // Must be read before the dialog runs. If 4 and 7 are listed now and a later rebuild lists 4,
    // 7 and 9, the difference identifies 9 as the new strategy.
    const std::vector<int32_t> shown =
        StrategyListBuilder(frame_.paint_manager(), *frame_.state().pages).ShownIds(list);
    watch.known.insert(shown.begin(), shown.end());
  }
  const int result = dialogs_.run_create ? dialogs_.run_create(name) : RunCreateDialogModal(name);
  // A created strategy is selected by the rebuild that first lists it.
  if (result == 1 && !watch.list.empty()) {
    frame_.state().new_strategy_watch = std::move(watch);
  } else {
    // A cancelled dialog also drops a watch left by an earlier creation that has not been listed
    // yet.
    frame_.state().new_strategy_watch.reset();
  }
  WorkerTaskQueue* worker = frame_.state().worker.get();
  if (name == "create.stockselection") {
    // The refresh needs a created strategy, but the window is rebuilt after a cancel too.
    if (result == 1 && worker != nullptr) worker->PostStrategyListRefresh(UserId());
    frame_.InitWindow();
  } else if (name == "create.research") {
    // Unlike stock selection, the refresh is posted whatever the dialog returned.
    if (worker != nullptr) worker->PostStrategyListRefresh(UserId());
    frame_.InitWindow();
  } else if (name == "create.livetrading") {
    // A cancel leaves the window untouched. After a creation either the worker refreshes the lists
    // or, without a worker, the window is rebuilt, not both.
    if (result != 1) return;
    if (worker != nullptr) {
      worker->PostStrategyListRefresh(UserId());
    } else {
      frame_.InitWindow();
    }
  } else {
    // Backtest, paper trading and unknown names rebuild from what is already held, with no refresh
    // posted.
    frame_.InitWindow();
  }
}

// Prefers the worker's refresh and rebuilds the window directly when no worker exists yet.
void ClickChain::ReloadStrategyLists() {
  if (WorkerTaskQueue* worker = frame_.state().worker.get()) {
    worker->PostStrategyListRefresh(UserId());
  } else {
    frame_.InitWindow();
  }
}

void ClickChain::RunSettingsDialog() {
  int result = 0;
  if (dialogs_.run_settings) {
    result = dialogs_.run_settings();
  } else {
    quorvel::app::CSettingsDialog dialog;
    if (dialog.CreateDialog()) result = static_cast<int>(dialog.ShowModal());
  }
  if (result == 1) ApplySavedSettings();
}

void ClickChain::ApplySavedSettings() {
  MainFrameState& state = frame_.state();
  IStrategyPagesController& pages = *state.pages;
  // 1. Clock mode.
  pages.PageFrame().LoadLiveClockMode();
  // 2. Palette and the rise/fall convention.
  auto& palette = quorvel::app::CurrentThemePalette();
  // The skin comes before the swap, because both work on the same palette and selecting a skin
  // afterwards could overwrite the swapped colors.
  quorvel::app::SelectThemePalette(
      quorvel::app::ParseLenientInt(frame_.ReadSetting(quorvel::app::kSettingSkinStyle)), palette);
  SwapRiseFallColors(quorvel::app::ParseLenientInt(frame_.ReadSetting(quorvel::app::kSettingQuoteColorStyle)),
                     palette);
  // 3. Lists and profit charts.
  pages.Theme().ReapplyListColors();
  pages.Theme().ApplyPlChartTheme();
  frame_.paint_manager().Invalidate();
  // 4. Chart parameters, read once.
  const chart::ChartMaParams ma = chart::LoadChartMaParams();
  const chart::ChartSubIndicatorParams sub = chart::LoadChartSubIndicatorParams();
  for (CKLineCharts* chart : state.charts) {
    if (chart == nullptr) continue;
    chart->SetChartMaParams(ma);
    chart->SetSubIndicatorParams(sub);
  }
  // 5. Clock, order markers and links of the live page.
  if (state.current_strategy_page == kPageLive) {
    // The title bar time and the clock panel get opposite visibility, so one of them shows at a
    // time.
    const bool clock = pages.PageFrame().LiveClockModeOn();
    CPaintManagerUI& pm = frame_.paint_manager();
    if (CControlUI* time = pm.FindControl("label.titlebar.time")) time->SetVisible(!clock);
    if (CControlUI* panel = pm.FindControl("lt.clock.panel")) panel->SetVisible(clock);
    // The two settings have opposite defaults: markers are hidden by "0" alone, so an empty value
    // shows them, while links need exactly "1", so an empty value hides them.
    state.show_order_markers = frame_.ReadSetting(quorvel::app::kSettingLiveTradingOrderMarkers) != "0";
    state.show_openclose_links = frame_.ReadSetting(quorvel::app::kSettingLiveTradingOpenCloseLink) == "1";
    for (CKLineCharts* chart : state.charts) {
      if (chart == nullptr) continue;
      chart->m_showMarkers[0] = state.show_order_markers;
      chart->m_showTrades[0] = state.show_openclose_links;
      chart->Invalidate();
    }
    pm.Invalidate();
  }
  // 6. Universe auto-sort.
  frame_.LoadLiveUniverseAutoSort();
  if (frame_.GetLiveUniverseAutoSort()) state.market->SortZndpRows();
  // 7. The pages.
  pages.PageFrame().InitStrategyPages();
}

void ClickChain::OpenSkinPopup(TNotifyUI& msg) {
  // Without a sender the popup is anchored to the skin button, which may itself be absent and
  // leave the anchor null.
  CControlUI* anchor = msg.pSender != nullptr ? msg.pSender : frame_.paint_manager().FindControl("skinbtn");
  int skin = quorvel::app::ParseLenientInt(frame_.ReadSetting(quorvel::app::kSettingSkinStyle));
  // A stored 7 or -1 opens the popup on skin 0; the setting itself is not rewritten here.
  if (skin < 0 || skin > 2) skin = 0;
  // Captures this and is handed on to the popup, so the chain must outlive any later call of it.
  std::function<void(int)> apply = [this](int chosen) {
    if (frame_.chrome().apply_skin) {
      frame_.chrome().apply_skin(chosen);
    } else {
      frame_.WriteSetting(quorvel::app::kSettingSkinStyle, std::to_string(chosen), "skin_style");
    }
  };
  if (dialogs_.open_skin_popup) {
    dialogs_.open_skin_popup(anchor, skin, std::move(apply));
  } else {
    OpenSkinPicker(anchor, std::to_string(skin), std::move(apply));
  }
}

std::vector<std::string> ClickChain::CollectHotTopicVoiceTexts() {
  std::vector<std::string> pieces = frame_.state().market->ApplyStockLinkText(
      "window.stock.plates.stockselection", "window.stock.news.stockselection");
  if (pieces.size() > kMaxVoicePieces) pieces.resize(kMaxVoicePieces);
  std::vector<std::string> texts;
  size_t bytes = 0;
  for (std::string& piece : pieces) {
    // Stops at the first piece that doesn't fit instead of looking for a shorter one: with 4,900
    // bytes taken, a 200-byte piece ends the list even if 50 bytes follow. Pieces are never split.
    if (bytes + piece.size() > kMaxVoiceBytes) break;
    bytes += piece.size();
    texts.push_back(std::move(piece));
  }
  return texts;
}

// State 1 pauses and stores "0"; any other state gathers the texts anew and stores "1" once they
// are queued.
void ClickChain::ToggleHotTopicVoice() {
  MainFrameState& state = frame_.state();
  if (!state.voice) return;
  if (state.voice_state == 1) {
    state.voice->Pause();
    frame_.WriteSetting(quorvel::app::kSettingStockSelectionTtsEnable, "0", "stockselection_tts_enabled");
    return;
  }
  const std::vector<std::string> texts = CollectHotTopicVoiceTexts();
  if (texts.empty()) {
    // Returns before the setting is written, so having nothing to read out does not switch the
    // voice on.
    frame_.ShowToast(0, "", "暂无可播报的题材逻辑文本");
    return;
  }
  state.voice->Enqueue(texts, true);
  state.voice->Resume();
  frame_.WriteSetting(quorvel::app::kSettingStockSelectionTtsEnable, "1", "stockselection_tts_enabled");
}

}  // namespace quorvel::mainframe
