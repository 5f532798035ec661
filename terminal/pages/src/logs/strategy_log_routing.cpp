// Where strategy log lines go: the page view of the strategy's run type
// when it is that page's selected strategy, the history into a view, the
// toolbar buttons above each view, and the UI tick's flush.

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include "app/dialog_kit/ui_language.h"
#include "mainframe/main_frame.h"
#include "mainframe/worker/worker_task_queue.h"
#include "net/data_center_client.h"
#include "net/user_context.h"
#include "pages/escrow/escrow_page_controller.h"
#include "pages/frame/page_model.h"
#include "pages/frame/strategy_pages_controller.h"
#include "pages/logs/conpty_log_view.h"
#include "pages/logs/strategy_log_page_controller.h"
#include "quorvel/net/push_records.h"
#include "zov/os/url_opener.h"
#include "zov/os/user_paths.h"
#include "zov/time_text.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::pages {

using quorvel::net::kRunBacktest;
using quorvel::net::kRunLiveTrading;
using quorvel::net::kRunPaperTrading;
using quorvel::net::kRunResearch;
using quorvel::net::kRunStockSelection;

namespace {

using namespace zov::uikit;

// FlushStrategyLogViews walks this list, so a view whose key is missing here is flushed only while
// it is the current, visible one. The words must match those ViewKeyOfPrefix and AppendStrategyLog
// use.
constexpr std::string_view kViewKeys[] = {"research",    "backtest",       "papertrading",
                                          "livetrading", "stockselection", "tradeescrow"};

// Maps the first two letters of a toolbar button's name to a view key; an unknown prefix gives an
// empty key.
std::string_view ViewKeyOfPrefix(std::string_view prefix) {
  if (prefix == "lt") return "livetrading";
  if (prefix == "pt") return "papertrading";
  if (prefix == "rs") return "research";
  if (prefix == "bt") return "backtest";
  if (prefix == "ss") return "stockselection";
  if (prefix == "te") return "tradeescrow";
  return "";
}

}  // namespace

StrategyLogPageController::StrategyLogPageController(quorvel::mainframe::CMainFrame& frame, PageState& state,
                                                     StrategyLogPageHooks hooks)
    : frame_(frame), state_(state), hooks_(std::move(hooks)) {}

StrategyLogPageController::~StrategyLogPageController() = default;

// The view is cleared before the history is requested because AppendLogToView drops a history
// shorter than the view's line count, and lines left from another strategy would count too.
void StrategyLogPageController::SwitchStrategyLogChannel(int32_t strategy_id) {
  if (IStrategyLogView* view = FindStrategyLogView(frame_.paint_manager(), StrategyRunTypeKey(strategy_id))) {
    view->Clear();
  }
  const int32_t old_id = log_channel_strategy_id_;
  // Zero means that no channel was open yet. Choosing the same strategy again skips the
  // unsubscribe, but still subscribes and asks for the history.
  if (old_id != 0 && old_id != strategy_id) hooks_.unsubscribe_streams(old_id);
  hooks_.subscribe_streams(strategy_id);
  log_channel_strategy_id_ = strategy_id;
  if (frame_.state().worker) frame_.state().worker->PostLoadStrategyLogs(strategy_id);
}

void StrategyLogPageController::SetLogFileOptions(std::string folder, zov::os::LaunchFunction launcher) {
  // An empty folder makes ViewStrategyLogFile use "logs" beside the executable.
  log_folder_ = std::move(folder);
  launcher_ = std::move(launcher);
}

namespace {

// The progress lines the strategy centre and the local engine write.
constexpr std::string_view kEngineLinePatterns[] = {
    "回测开始: {} {} ~ {}",
    "回测完成: {} ~ {}, {} 个交易日, {} 笔委托, 净盈亏 {}",
    "回测完成: {} {}, {} 个交易日, 盈亏 {}",
    "回测区间: {} ~ {}",
    "本地回测完成，用时 {}s",
    "本地回测因异常/停止中断，用时 {}s",
};

// The values of `text` in the places of the pattern's "{}", each up to the
// first place the next fixed part fits; none when the text is not of it.
std::optional<std::vector<std::string_view>> MatchPattern(std::string_view pattern, std::string_view text) {
  // Holds the text around the holes, one piece more than there are holes. "回测区间: {} ~ {}" gives
  // "回测区间: ", " ~ " and an empty last piece.
  std::vector<std::string_view> fixed;
  for (size_t from = 0;;) {
    const size_t hole = pattern.find("{}", from);
    fixed.push_back(
        pattern.substr(from, hole == std::string_view::npos ? std::string_view::npos : hole - from));
    if (hole == std::string_view::npos) break;
    from = hole + 2;
  }
  if (text.substr(0, fixed[0].size()) != fixed[0]) return std::nullopt;
  std::vector<std::string_view> values;
  size_t at = fixed[0].size();
  for (size_t i = 1; i < fixed.size(); ++i) {
    const bool last = i + 1 == fixed.size();
    size_t end = std::string_view::npos;
    if (last) {
      // The last piece is tied to the end of the text, so the whole line must fit. For "本地回测完成，用时
      // 12.5s" the final "s" is matched there and the value is "12.5". The size check keeps this
      // piece from overlapping what was already used.
      if (text.size() - at < fixed[i].size() || text.substr(text.size() - fixed[i].size()) != fixed[i])
        return std::nullopt;
      end = text.size() - fixed[i].size();
    } else {
      // Two holes with nothing between them cannot be told apart, so such a pattern never matches.
      end = fixed[i].empty() ? std::string_view::npos : text.find(fixed[i], at);
    }
    // An empty value also counts as no match.
    if (end == std::string_view::npos || end <= at) return std::nullopt;
    // The values are views into `text`, which must outlive them.
    values.push_back(text.substr(at, end - at));
    at = end + fixed[i].size();
  }
  return values;
}

}  // namespace

// Puts a known engine line into the language of the user interface and returns any other line
// unchanged. The first pattern that fits decides.
std::string ShownEngineLogText(std::string_view text) {
  for (std::string_view pattern : kEngineLinePatterns) {
    const std::optional<std::vector<std::string_view>> values = MatchPattern(pattern, text);
    if (!values) continue;
    // The pattern is itself the key handed to Tr, so changing its wording affects both the match
    // and the translation.
    const std::string shown = quorvel::app::Tr(pattern);
    // The values go in by hand: they are the engine's text, not a format.
    std::string out;
    size_t next = 0;
    size_t from = 0;
    for (size_t hole = shown.find("{}"); hole != std::string::npos; hole = shown.find("{}", from)) {
      // A translation with more or fewer holes than there are values cannot be filled, so the
      // original text is shown instead. Values go in from left to right, which means a translation
      // must keep their order.
      if (next >= values->size()) return std::string(text);
      out.append(shown, from, hole - from);
      out.append((*values)[next++]);
      // The search continues in `shown`, not in `out`, so a "{}" inside a value is never taken for
      // a hole.
      from = hole + 2;
    }
    if (next != values->size()) return std::string(text);
    out.append(shown, from, std::string::npos);
    return out;
  }
  return std::string(text);
}

void StrategyLogPageController::ViewStrategyLogFile() {
  int32_t strategy_id = 0;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    // Only the id is copied under the lock, which is released before the request for the logs.
    strategy_id = context->current_strategy_id;
  }
  std::vector<std::shared_ptr<stStrategyLog>> logs;
  if (!CDataCenterClient::Instance()->GetStrategyLogs(strategy_id, logs, 1000)) {
    frame_.ShowToast(2, "查看日志", "策略日志加载失败，请稍后重试");
    return;
  }
  std::reverse(logs.begin(), logs.end());
  std::string text;
  for (const auto& entry : logs) {
    if (entry && entry->level >= 1 && entry->level <= 4) {
      // The file gets the entry's text as it came, whereas the views get it through
      // ShownEngineLogText.
      text += fmt::format("{} {} {}", zov::FormatExchangeDateTime(entry->timestamp),
                          LogLevelTag(entry->level), entry->text);
    }
    text += "\n";
  }
  namespace fs = std::filesystem;
  const fs::path folder =
      log_folder_.empty() ? fs::path(zov::os::ExecutableDir()) / "logs" : fs::path(log_folder_);
  std::error_code ec;
  // The error code overload reports failure without throwing. A folder that could not be made
  // shows up as a failed open below.
  fs::create_directories(folder, ec);
  const fs::path file = folder / fmt::format("logs_{}.log", strategy_id);
  {
    // Each call replaces the strategy's earlier file. The inner block closes the stream, so the
    // text is written out before the opener gets the path.
    std::ofstream out(file, std::ios::trunc);
    if (!out) {
      frame_.ShowToast(2, "查看日志", quorvel::app::TrFormat("无法写入日志文件：{}", file.string()));
      return;
    }
    out << text;
  }
  const zov::Status opened = zov::os::LocalFileOpener(launcher_).Open(file);
  if (!opened.ok())
    frame_.ShowToast(2, "查看日志", quorvel::app::TrFormat("无法打开日志文件：{}", opened.message()));
}

std::string StrategyLogPageController::CurrentViewKey() const {
  // Stock selection is a top page of its own, so it is tested before the strategy page, which says
  // nothing about it.
  if (state_.top_page == kTopPageStockSelection) return "stockselection";
  return std::string(StrategyPageKey(state_.strategy_page));
}

// Picks the view under the lock, formats the entries, then passes the text to that view and to the
// detached windows. The key stays empty when the strategy is not the selected one of its run type.
void StrategyLogPageController::AppendStrategyLog(int32_t strategy_id,
                                                  const std::vector<stStrategyLog>& entries) {
  std::string key;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    auto it = context->strategies.find(strategy_id);
    const T_StrategyInfo* record = it != context->strategies.end() ? it->second.get() : nullptr;
    if (record != nullptr) {
      // With a record at hand both the run type and the selected id must agree. A research
      // strategy whose id is not the current research id gets no page view.
      if (record->run_type == kRunResearch && strategy_id == context->current_research_id) {
        key = "research";
      } else if (record->run_type == kRunBacktest && strategy_id == context->current_backtest_id) {
        key = "backtest";
      } else if (record->run_type == kRunPaperTrading && strategy_id == context->current_papertrading_id) {
        key = "papertrading";
      } else if (record->run_type == kRunLiveTrading && strategy_id == context->current_livetrading_id) {
        key = "livetrading";
      } else if (record->run_type == kRunStockSelection &&
                 strategy_id == context->current_stockselection_id) {
        key = "stockselection";
      }
    } else if (strategy_id == context->current_backtest_id) {
      // Without a record the run type is unknown, so the selected ids alone decide and the first
      // equal one wins.
      key = "backtest";
    } else if (strategy_id == context->current_research_id) {
      key = "research";
    } else if (strategy_id == context->current_papertrading_id) {
      key = "papertrading";
    } else if (strategy_id == context->current_livetrading_id) {
      key = "livetrading";
    } else if (strategy_id == context->current_stockselection_id) {
      key = "stockselection";
    }
  }
  std::string text;
  for (const stStrategyLog& entry : entries) {
    // Entries outside levels 1 to 4 are left out. If none remain, neither the view nor the
    // detached windows are called.
    if (entry.level < 1 || entry.level > 4) continue;
    if (!text.empty()) text += "\n";
    text += fmt::format("{} {} {}", zov::FormatExchangeDateTime(entry.timestamp), LogLevelTag(entry.level),
                        ShownEngineLogText(entry.text));
  }
  if (text.empty()) return;
  if (IStrategyLogView* view = FindStrategyLogView(frame_.paint_manager(), key)) view->AppendLine(text);
  // The strategy's detached windows get it too, shown on the page or not.
  hooks_.append_detach_log(strategy_id, text);
}

// Shows a loaded history in the view of `key`, or in the current page's view when the key is
// empty. With 12 lines on show, a history of 10 is dropped and one of 12 is accepted; null entries
// count in this comparison, though they are skipped later.
void StrategyLogPageController::AppendLogToView(const std::vector<std::shared_ptr<stStrategyLog>>& entries,
                                                std::string_view key) {
  const std::string view_key = key.empty() ? CurrentViewKey() : std::string(key);
  IStrategyLogView* view = FindStrategyLogView(frame_.paint_manager(), view_key);
  if (view == nullptr) return;
  // A shorter history than what the view already shows is stale.
  if (static_cast<int>(entries.size()) < view->GetLineCount()) return;
  std::vector<std::shared_ptr<stStrategyLog>> shown;
  shown.reserve(entries.size());
  for (const auto& entry : entries) {
    if (!entry) continue;
    // The entry is copied because the caller shares it; translating its text in place would change
    // it for other holders.
    auto line = std::make_shared<stStrategyLog>(*entry);
    line->text = ShownEngineLogText(entry->text);
    shown.push_back(std::move(line));
  }
  view->SetLines(shown);
}

void StrategyLogPageController::AppendStrategyLog(
    const std::shared_ptr<quorvel::net::T_UpdateStrategyLog>& record) {
  if (record) AppendStrategyLog(record->id, record->logs);
}

void StrategyLogPageController::AppendLogToView(const std::string& key,
                                                const std::vector<std::shared_ptr<stStrategyLog>>& logs) {
  // Same work as the overload that takes the entries first, so an empty key here also means the
  // current page.
  AppendLogToView(logs, std::string_view(key));
}

void StrategyLogPageController::AppendLogToCurrentView(
    const std::vector<std::shared_ptr<stStrategyLog>>& logs) {
  AppendLogToView(logs, std::string_view());
}

std::string StrategyLogPageController::StrategyRunTypeKey(int32_t strategy_id) {
  // The qualified name is needed: inside the class the member hides the free function, and an
  // unqualified call would recurse without end.
  return quorvel::pages::StrategyRunTypeKey(strategy_id);
}

// Affects only what is on screen. Stored lines are deleted through ClearSelectedStrategyLogs.
void StrategyLogPageController::ClearLogView(const std::string& key) {
  if (IStrategyLogView* view = FindStrategyLogView(frame_.paint_manager(), key)) view->Clear();
}

// The current page's view goes first if it is visible, then the views of all keys, so text waiting
// for hidden pages is flushed on the same tick.
void StrategyLogPageController::FlushStrategyLogViews() {
  auto& manager = frame_.paint_manager();
  const std::string current = CurrentViewKey();
  if (IStrategyLogView* view = FindStrategyLogView(manager, current)) {
    // The view interface is reached by key and visibility belongs to the control, hence the cast
    // across; a view that is no control is left to the loop below.
    auto* control = dynamic_cast<CControlUI*>(view);
    if (control != nullptr && control->IsVisible()) view->FlushPendingText();
  }
  for (std::string_view key : kViewKeys) {
    if (IStrategyLogView* view = FindStrategyLogView(manager, key)) view->FlushPendingText();
  }
}

void StrategyLogPageController::OnLogViewScroll(CControlUI* log_view) {
  if (auto* view = dynamic_cast<CConPTYLogView*>(log_view)) view->OnScroll();
}

void StrategyLogPageController::ClearSelectedStrategyLogs(int32_t strategy_id) {
  // Zero stands for no selected strategy. The deletion is posted to the worker, and nothing on
  // screen is cleared here.
  if (strategy_id == 0 || !frame_.state().worker) return;
  frame_.state().worker->PostDeleteStrategyLogs(strategy_id);
}

// Works from the button's name alone: the first two letters choose the page and the ending chooses
// the action. "lt.stgylog.wrap" leads to the control "label.stgylog.livetrading".
void StrategyLogPageController::OnLogToolbarClick(TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  const std::string& name = msg.pSender->GetName();
  const std::string_view prefix = std::string_view(name).substr(0, 2);
  // Must come before the general clear test, which this name would also pass; there "te" selects
  // no strategy and nothing would be cleared.
  if (name == "te.stgylog.clear") {
    if (IStrategyLogView* view = FindStrategyLogView(frame_.paint_manager(), "tradeescrow")) view->Clear();
    // The followed investor's stored lines go too.
    if (hooks_.escrow_log_investor() != 0 && frame_.state().worker)
      frame_.state().worker->PostDeleteInvestorLogs(hooks_.escrow_log_investor());
    return;
  }
  if (name.ends_with(".stgylog.clear") || name == "bt.backtest.clear.log") {
    int32_t selected = 0;
    {
      auto context = T_UserContext::Instance();
      std::lock_guard lock(context->mutex);
      if (prefix == "lt") selected = context->current_livetrading_id;
      if (prefix == "pt") selected = context->current_papertrading_id;
      if (prefix == "ss") selected = context->current_stockselection_id;
      if (prefix == "bt") selected = context->current_backtest_id;
    }
    // Runs after the lock is released. An id still at 0 ends in ClearSelectedStrategyLogs without
    // a request.
    ClearSelectedStrategyLogs(selected);
    return;
  }
  auto* view = dynamic_cast<CConPTYLogView*>(
      frame_.paint_manager().FindControl(fmt::format("label.stgylog.{}", ViewKeyOfPrefix(prefix))));
  // The switches below exist for CConPTYLogView, so a missing control or one of another class ends
  // the click here.
  if (view == nullptr) return;
  if (name.ends_with(".wrap")) {
    view->SetWrap(!view->GetWrap());
    // The caption is read back after the switch. Here it names the state now in force, while the
    // two captions below name what the next click will do.
    quorvel::app::SetI18nText(msg.pSender, view->GetWrap() ? "自动换行" : "不换行");
  } else if (name.ends_with(".tslevel")) {
    view->SetShowTimeLevel(!view->GetShowTimeLevel());
    quorvel::app::SetI18nText(msg.pSender, view->GetShowTimeLevel() ? "隐藏时间/等级" : "显示时间/等级");
  } else if (name.ends_with(".sysfilter")) {
    view->SetSystemOnly(!view->GetSystemOnly());
    quorvel::app::SetI18nText(msg.pSender, view->GetSystemOnly() ? "全部" : "仅系统");
  }
}

}  // namespace quorvel::pages
