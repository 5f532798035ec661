// The backtest page's run: the toolbar's parameters, the speed menu, and
// starting and stopping a run on the strategy centre or in the local engine.

#include "pages/backtest/backtest_run.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cctype>
#include <cstdlib>

#include "app/setting_keys.h"
#include "app/shell/cef_control_ui.h"
#include "mainframe/chrome/date_picker_dialog.h"
#include "mainframe/main_frame.h"
#include "mainframe/results/posted_results.h"
#include "mainframe/services/strategy_engine.h"
#include "mainframe/services/window_posters.h"
#include "mainframe/worker/worker_task_queue.h"
#include "net/strategy_center_client.h"
#include "net/user_context.h"
#include "pages/backtest/backtest_page_controller.h"
#include "pages/frame/page_model.h"
#include "pages/frame/page_state.h"
#include "strategy/local_backtest_manager.h"
#include "strategy/window_poster.h"
#include "zov/uikit/check_box_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/popup_menu.h"

namespace quorvel::pages {

using namespace zov::uikit;

// Takes a date in any punctuation and returns its digits if there are exactly eight. "2024-01-05"
// gives "20240105"; "2024-1-5" has six digits and gives an empty string, which the caller treats
// as an invalid date.
std::string BacktestDateDigits(std::string_view text) {
  std::string digits;
  for (char c : text) {
    // The cast matters: isdigit is undefined for negative char values, which UTF-8 bytes can be.
    if (std::isdigit(static_cast<unsigned char>(c))) digits.push_back(c);
  }
  return digits.size() == 8 ? digits : std::string();
}

// Reads the number at the start of a text and ignores what follows, so "120 ▼" gives 120. Text
// without a leading number and negative numbers both give 0, so 0 also stands for "no number".
int LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long value = 0;
  bool any = false;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value < 1'000'000'000; ++i) {
    value = value * 10 + (text[i] - '0');
    any = true;
  }
  if (!any || negative) return 0;
  return static_cast<int>(value);
}

// The button's text doubles as the stored choice: the speed menu and the run read it back through
// LeadingNumber. An unlisted speed shows the first choice.
std::string ReplaySpeedButtonText(int ticks_per_second) {
  for (const ReplaySpeedChoice& choice : kReplaySpeedChoices) {
    if (choice.ticks_per_second == ticks_per_second) return fmt::format("{} ▼", choice.text);
  }
  return fmt::format("{} ▼", kReplaySpeedChoices[0].text);
}

namespace {

// Passes the runner interface on to the engine's single manager. Because the manager is shared,
// IsRunning also reports a run that another runner object started.
class EngineBacktestRunner final : public ILocalBacktestRunner {
 public:
  EngineBacktestRunner(std::shared_ptr<quorvel::strategy::IMainWindowPoster> window,
                       LocalBacktestEndpoints endpoints)
      : window_(std::move(window)), endpoints_(std::move(endpoints)) {}
  bool IsRunning() const override { return Manager().IsRunning(); }
  void RequestStop() override { Manager().RequestStop(); }
  bool StopAndWait(int timeout_ms) override { return Manager().StopAndWait(timeout_ms); }
  bool Start(const LocalBacktestRequest& request, std::string& error) override {
    // The manager gets a plain pointer to the window poster; the shared_ptr member keeps the
    // poster alive as long as this runner exists.
    return Manager().Start(window_.get(), request.strategy_id, request.code, request.init_cash,
                           request.start_date, request.end_date, request.ticks_per_second,
                           request.live_tick_replay, endpoints_.ticks_server, endpoints_.data_center,
                           endpoints_.python_home, error);
  }

 private:
  static quorvel::strategy::LocalBacktestManager& Manager() {
    return quorvel::strategy::LocalBacktestManager::Instance();
  }
  std::shared_ptr<quorvel::strategy::IMainWindowPoster> window_;
  LocalBacktestEndpoints endpoints_;
};

int32_t SelectedBacktestId() {
  auto context = T_UserContext::Instance();
  std::lock_guard lock(context->mutex);
  return context->current_backtest_id;
}

// The strategy centre's copy of the code; empty when the strategy is not the user's.
std::string StoredStrategyCode(int32_t strategy_id) {
  std::string apikey;
  {
    // The key is copied under the lock and the code is fetched after it is released, so other
    // users of the context do not wait for the fetch.
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    auto it = context->strategies.find(strategy_id);
    if (it == context->strategies.end() || !it->second) return {};
    apikey = it->second->apikey;
  }
  std::string code;
  std::string error;
  // A failed fetch looks the same as missing code: both come back empty and the error text is
  // dropped.
  if (!CStrategyCenterClient::Instance()->GetCode(strategy_id, apikey, code, error)) return {};
  return code;
}

}  // namespace

std::unique_ptr<ILocalBacktestRunner> MakeEngineBacktestRunner(
    std::shared_ptr<quorvel::strategy::IMainWindowPoster> window, LocalBacktestEndpoints endpoints) {
  return std::make_unique<EngineBacktestRunner>(std::move(window), std::move(endpoints));
}

// ---------------------------------------------------------------- the controller

BacktestPageController::BacktestPageController(quorvel::mainframe::CMainFrame& frame, PageState& state,
                                               BacktestPageHooks hooks)
    : frame_(frame), state_(state), hooks_(std::move(hooks)) {}

BacktestPageController::~BacktestPageController() = default;

CControlUI* BacktestPageController::Find(std::string_view name) const {
  return frame_.paint_manager().FindControl(name);
}

HWND BacktestPageController::Window() const {
  return frame_.GetHWND();
}

void BacktestPageController::WriteSetting(int key, int value, const char* remark) {
  frame_.WriteSetting(key, std::to_string(value), remark);
}

std::string BacktestPageController::FirstBacktestUniverseSymbol() {
  return hooks_.first_universe_symbol();
}

// A runner set here is used in place of the engine's. Setting null makes the next BacktestRunner
// call build the engine's again.
void BacktestPageController::SetLocalBacktestRunner(std::unique_ptr<ILocalBacktestRunner> runner) {
  backtest_runner_ = std::move(runner);
}

// Builds the runner on first use and keeps it. The endpoints are read at that moment, so a later
// change in the engine's addresses does not reach an existing runner; with another kind of engine
// they stay at their defaults.
ILocalBacktestRunner* BacktestPageController::BacktestRunner() {
  if (!backtest_runner_) {
    LocalBacktestEndpoints endpoints;
    // The run reads where the terminal's engine reads.
    if (auto* engine = dynamic_cast<quorvel::mainframe::StrategyCoreEngine*>(frame_.state().engine.get())) {
      endpoints.ticks_server = engine->core().TicksServerAddress();
      endpoints.data_center = engine->core().DataCenterAddress();
      endpoints.python_home = engine->core().PythonHome();
    }
    backtest_runner_ = MakeEngineBacktestRunner(frame_.Posters(), std::move(endpoints));
  }
  return backtest_runner_.get();
}

void BacktestPageController::ShowReplaySpeedMenu(CControlUI* sender) {
  CControlUI* button = sender != nullptr ? sender : Find("bt.ticks_per_sec");
  if (button == nullptr) return;
  // Read from the button itself, so the check mark follows what the user sees.
  const int current = LeadingNumber(button->GetText());
  HMENU menu = CreatePopupMenu();
  for (const ReplaySpeedChoice& choice : kReplaySpeedChoices) {
    // Owner-drawn: the dark popup leaves plain string items blank.
    AppendMenu(menu, MF_OWNERDRAW | (choice.ticks_per_second == current ? MF_CHECKED : 0), choice.command,
               choice.text);
  }
  const std::optional<POINT> anchor = hooks_.button_anchor("bt.ticks_per_sec");
  const POINT at = anchor.value_or(POINT{0, 0});
  // The menu handle is destroyed before the choice is applied. A result that matches none of the
  // commands, as when nothing is picked, changes neither button nor setting.
  const UINT chosen = hooks_.run_menu(menu, at.x, at.y, Window());
  DestroyMenu(menu);
  ApplyReplaySpeedChoice(chosen);
}

// Changes the button and the saved setting together, so the next start offers the same speed.
void BacktestPageController::ApplyReplaySpeedChoice(UINT command) {
  for (const ReplaySpeedChoice& choice : kReplaySpeedChoices) {
    if (choice.command != command) continue;
    if (CControlUI* button = Find("bt.ticks_per_sec")) button->SetText(fmt::format("{} ▼", choice.text));
    WriteSetting(quorvel::app::kSettingBacktestTicksPerSec, choice.ticks_per_second,
                 "backtest_ticks_per_sec");
    return;
  }
}

// Empties the result tables and the lists that show them, so nothing of the old run mixes with the
// new one. The bar cache is left out: its key names a market, symbol, period and dates, not a run.
void BacktestPageController::ClearBacktestResult() {
  quorvel::mainframe::PostedResults& results = frame_.results();
  results.backtest_charts().series.clear();
  results.backtest_charts().pending_key.clear();
  results.backtest().orders.clear();
  results.backtest().order_index.clear();
  results.backtest().closes.clear();
  results.backtest().positions.clear();
  hooks_.clear_log_view("backtest");
  for (const char* name :
       {"list_orders.backtest", "list_closeposition.backtest", "list_positions.backtest"}) {
    if (auto* list = dynamic_cast<CListUI*>(Find(name))) list->RemoveAll();
  }
}

// Saves the toolbar's choices and clears the old result, then starts on the centre or in the local
// engine. A local run goes on in StartLocalBacktestWithCode once the editor has handed over its
// code.
void BacktestPageController::RunBacktestCode() {
  const int32_t strategy_id = SelectedBacktestId();
  if (strategy_id == 0) {
    frame_.ShowToast(0, "提示", "请先选择一条历史回测策略");
    return;
  }
  auto* local_option = dynamic_cast<COptionUI*>(Find("bt.mode.local"));
  // If the option is not found, the run goes to the centre.
  const bool local = local_option != nullptr && local_option->IsSelected();
  CControlUI* speed_button = Find("bt.ticks_per_sec");
  const int speed = speed_button != nullptr ? LeadingNumber(speed_button->GetText()) : 0;
  auto* replay_box = dynamic_cast<CCheckBoxUI*>(Find("bt.live.tick.replay"));
  // A missing check box counts as checked.
  const bool replay = replay_box == nullptr || replay_box->GetCheck();
  // The settings are written before the checks below, so the choices are kept even when the run
  // does not start.
  WriteSetting(quorvel::app::kSettingBacktestMode, local ? 1 : 0, "backtest_mode");
  WriteSetting(quorvel::app::kSettingBacktestTicksPerSec, speed, "backtest_ticks_per_sec");
  WriteSetting(quorvel::app::kSettingBacktestLiveTickReplay, replay ? 1 : 0, "backtest_live_tick_replay");
  frame_.results().backtest_charts().tick_view = replay;

  ClearBacktestResult();

  if (!local) {
    // The centre answers only when the run is over: the worker waits for it.
    local_run_active_ = false;
    // Subscribed before the start is posted, so the run's first status messages have a listener.
    hooks_.subscribe_status(strategy_id);
    if (frame_.state().worker) {
      // Posted ahead of the start, so that clearing the old logs is not requested after the new
      // run has begun.
      frame_.state().worker->PostDeleteStrategyLogs(strategy_id);
      frame_.state().worker->PostStartupStrategy(strategy_id);
    }
    return;
  }

  ILocalBacktestRunner* runner = BacktestRunner();
  if (runner->IsRunning()) runner->RequestStop();
  // The engine holds one run at a time, so the old one has to end first. If it has not ended
  // within the limit, the flag below stays as it was and the old run's messages are still
  // accepted.
  if (!runner->StopAndWait(kBacktestStopWaitMs)) {
    frame_.ShowToast(0, "本地回测", kBacktestStillFinishing);
    return;
  }
  local_run_active_ = false;

  CControlUI* cash = Find("bt.init_cash");
  CControlUI* start = Find("bt.start_dt");
  CControlUI* end = Find("bt.end_dt");
  LocalBacktestRequest request;
  request.strategy_id = strategy_id;
  // strtod gives 0 for text that does not start with a number.
  request.init_cash = cash != nullptr ? std::strtod(cash->GetText().c_str(), nullptr) : 0;
  request.start_date = BacktestDateDigits(start != nullptr ? start->GetText() : "");
  request.end_date = BacktestDateDigits(end != nullptr ? end->GetText() : "");
  request.ticks_per_second = speed;
  request.live_tick_replay = replay;
  if (request.start_date.empty() || request.end_date.empty()) {
    frame_.ShowToast(2, "本地回测", kBacktestDateInvalid);
    return;
  }
  auto* editor = dynamic_cast<quorvel::app::CCEFControlUI*>(Find("pyeditor.backtest"));
  if (editor == nullptr) {
    frame_.ShowToast(2, "本地回测", "策略代码编辑器未就绪");
    return;
  }
  // The code comes back through a callback, so the request is captured by value; a reference to
  // the local would dangle if the answer came after this method returned. The lambda is mutable
  // because it fills in the code.
  editor->FetchCode([this, request](const std::string& code) mutable {
    request.code = code;
    StartLocalBacktestWithCode(request);
  });
}

// Works on a copy, since an empty code is replaced by the centre's stored one. If that is empty
// too, it stops before the report is reset.
void BacktestPageController::StartLocalBacktestWithCode(const LocalBacktestRequest& given) {
  LocalBacktestRequest request = given;
  if (request.code.empty()) request.code = StoredStrategyCode(request.strategy_id);
  if (request.code.empty()) {
    frame_.ShowToast(2, "本地回测", "策略代码为空，请先编写或保存策略代码");
    return;
  }
  // Before the start, so the report and the curve are ready for the new run's first summary.
  ResetLocalRunReport(request);
  std::string error;
  if (!BacktestRunner()->Start(request, error)) {
    frame_.ShowToast(2, "本地回测启动失败", error);
    return;
  }
  // Raised after a successful start. Until then day summaries and finish messages are ignored, so
  // a failed start leaves the page idle.
  local_run_active_ = true;
}

// A running local run is stopped first. If there is none, the stop goes to the centre, provided
// the selected strategy is among the user's; an id of 0 means nothing is selected.
void BacktestPageController::StopBacktestCode() {
  ILocalBacktestRunner* runner = BacktestRunner();
  if (runner->IsRunning()) {
    runner->RequestStop();
    return;
  }
  const int32_t strategy_id = SelectedBacktestId();
  bool known = false;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    known = strategy_id != 0 && context->strategies.count(strategy_id) > 0;
  }
  if (known && frame_.state().worker) frame_.state().worker->PostStopStrategy(strategy_id);
}

void BacktestPageController::PickBacktestDate(CControlUI* field) {
  if (field == nullptr) return;
  static const std::pair<const char*, const char*> kTitles[] = {{"bt.start_dt", "选择开始日期"},
                                                                {"bt.end_dt", "选择结束日期"},
                                                                {"bt.kline.start_dt", "选择K线开始日期"},
                                                                {"bt.kline.end_dt", "选择K线结束日期"}};
  // The field's name picks the dialog's title; a field that is not in the table opens no dialog.
  for (const auto& [name, title] : kTitles) {
    if (field->GetName() != name) continue;
    // The dialog gets the field's present text. An empty result, as when nothing was chosen,
    // leaves the field unchanged.
    if (auto chosen = quorvel::mainframe::PickDate(Window(), title, field->GetText()))
      field->SetText(*chosen);
    return;
  }
}

}  // namespace quorvel::pages
