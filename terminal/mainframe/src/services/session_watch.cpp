#include "mainframe/services/session_watch.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "mainframe/main_frame.h"
#include "mainframe/notify/main_notify_dispatcher.h"
#include "mainframe/worker/worker_task_queue.h"
#include "net/session_token.h"
#include "net/strategy_center_client.h"
#include "net/user_context.h"
#include "quorvel/net/data_feed_client.h"
#include "quorvel/net/message_push_client.h"
#include "zov/uikit/control_ui.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::mainframe {

namespace {

constexpr int kTopPageStrategy = 6;
constexpr int kPageBacktest = 1;
constexpr int kPagePaper = 2;
constexpr int kPageLive = 3;
constexpr int kLoggedIn = 3;

const char* PlChartOfPage(int page) {
  switch (page) {
    case kPageBacktest:
      return "strategy.plchart.backtest";
    case kPagePaper:
      return "strategy.plchart.papertrading";
    case kPageLive:
      return "strategy.plchart.livetrading";
    default:
      return nullptr;
  }
}

}  // namespace

SessionWatch::SessionWatch(CMainFrame& frame) : frame_(frame) {}

std::string SessionWatch::FailureText(const std::string& reason) {
  return "数据加载失败：" + (reason.empty() ? std::string("服务调用失败") : reason) + "，正在重试";
}

void SessionWatch::Run() {
  MainFrameState& state = frame_.state();
  const int push_state = state.push ? state.push->GetConnectionState() : kLoggedIn;
  const int feed_state = state.feed ? state.feed->GetConnectionState() : kLoggedIn;
  // Either websocket dropping means the services may have gone away with it.
  if ((last_push_state_ == kLoggedIn && push_state != kLoggedIn) ||
      (last_feed_state_ == kLoggedIn && feed_state != kLoggedIn))
    net::MarkSessionUnverified();
  last_push_state_ = push_state;
  last_feed_state_ = feed_state;

  if (probe_) {
    bool ok = false;
    std::string reason;
    {
      std::lock_guard lock(probe_->mutex);
      if (!probe_->done) return;
      ok = probe_->ok;
      reason = probe_->reason;
    }
    probe_.reset();
    if (ok) {
      probe_gap_ms_ = kSessionProbeGapMs;
      spdlog::info("服务已恢复，重新载入当前页面");
      ReportLoadSuccess();
      ReloadOpenPage();
    } else {
      probe_gap_ms_ = std::min(probe_gap_ms_ * 2, kSessionProbeMaxGapMs);
      ReportLoadFailure(reason);
    }
    return;
  }

  const net::SessionHealth health = net::CurrentSessionStatus().health;
  // A failure the page shows says "正在重试": it is retried even when the
  // session itself looked sound (a call that failed while a service restarted).
  const bool lost = health == net::SessionHealth::kLost || health == net::SessionHealth::kRefused;
  if (!lost && !failure_shown_) return;
  // A dropped websocket first has to be back: until then the services are away.
  if (push_state != kLoggedIn) return;
  const int64_t now = frame_.clock().SteadyMs();
  if (now < next_probe_ms_) return;
  StartProbe(now);
}

void SessionWatch::StartProbe(int64_t now_ms) {
  MainFrameState& state = frame_.state();
  if (!state.worker) return;
  next_probe_ms_ = now_ms + probe_gap_ms_;
  int32_t user_id = 0;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    user_id = context->user_id;
  }
  auto probe = std::make_shared<Probe>();
  probe_ = probe;
  state.worker->Post([probe, user_id] {
    net::CallFailureScope scope;
    const bool ok = CStrategyCenterClient::Instance()->QueryStrategyList(user_id);
    std::lock_guard lock(probe->mutex);
    probe->ok = ok && !scope.failed();
    probe->reason = scope.failed() ? scope.text() : std::string(ok ? "" : "服务调用失败");
    probe->done = true;
  });
}

void SessionWatch::ReportLoadFailure(const std::string& reason) {
  const std::string text = FailureText(reason);
  ShowOnPage(text);
  failure_shown_ = true;
  if (text != warned_) {
    spdlog::warn("{}", text);
    warned_ = text;
  }
  // Tried again once the services answer.
  net::MarkSessionUnverified();
}

void SessionWatch::ReportLoadSuccess() {
  warned_.clear();
  if (!failure_shown_) return;
  failure_shown_ = false;
  ShowOnPage({});
}

void SessionWatch::ShowOnPage(const std::string& text) {
  for (int page : {kPageBacktest, kPagePaper, kPageLive}) {
    zov::uikit::CControlUI* chart = frame_.paint_manager().FindControl(PlChartOfPage(page));
    if (chart == nullptr) continue;
    // Only the page that asked says why; the others go back to their own text.
    const bool asked = text.empty() || page == frame_.state().current_strategy_page;
    chart->SetText(asked ? text : std::string());
    chart->Invalidate();
  }
  // The chart may be folded: the report says it where its figures are.
  if (frame_.state().pages) {
    const int open = frame_.state().current_strategy_page;
    frame_.state().pages->Backtest().ShowLoadFailure(open == kPageBacktest ? text : std::string());
    // The P/L chart may be in a panel the layout hides: the toolbar says it.
    for (int page : {kPagePaper, kPageLive})
      frame_.state().pages->Trading().ShowLoadFailure(page, open == page ? text : std::string());
  }
}

void SessionWatch::ReloadOpenPage() {
  MainFrameState& state = frame_.state();
  if (state.current_top_page != kTopPageStrategy) return;
  const int page = state.current_strategy_page;
  // The news card's load failed with the services too.
  if (page == kPageLive && state.market) state.market->LoadNewsForSymbol({});
  int32_t id = 0;
  quorvel::net::StrategyInfoPtr record;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    id = page == kPageBacktest ? context->current_backtest_id
         : page == kPagePaper  ? context->current_papertrading_id
         : page == kPageLive   ? context->current_livetrading_id
                               : 0;
    if (auto it = context->strategies.find(id); it != context->strategies.end()) record = it->second;
  }
  if (id == 0 || !record) return;
  if (page == kPageBacktest) {
    zov::uikit::TNotifyUI none;
    frame_.notify_dispatcher().LoadBacktestResult(none, *record);
  } else if (state.worker) {
    std::string a, b, c, d;
    GetTodayDateStrings(a, b, c, d);
    state.worker->PostLoadStrategyData(id, a, b, c, d);
  }
}

}  // namespace quorvel::mainframe
