#include "mainframe/notify/main_notify_dispatcher.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "app/setting_keys.h"
#include "mainframe/dispatch/notify_router.h"
#include "mainframe/frame/strategy_list_builder.h"
#include "mainframe/main_frame.h"
#include "mainframe/results/posted_results.h"
#include "net/user_context.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/ui_host.h"

namespace quorvel::mainframe {

using namespace zov::uikit;

namespace {

constexpr std::string_view kEscrowList = "list.tradeescrow";
constexpr std::string_view kEscrowPositions = "list.tradeescrow.positions";

// The list handlers of the selection step, in the order they are tested.
enum class ListKind { kStrategy, kQuote, kTrade, kEscrow };

bool IsAnyOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool IsZndpList(std::string_view name) {
  for (std::string_view tail : {".futures", ".stocks", ".livetrading", ".stocks.hk"}) {
    for (char n : {'1', '2', '3', '4'}) {
      std::string expected = "window.zndp.list";
      expected += n;
      expected += tail;
      if (name == expected) return true;
    }
  }
  return false;
}

std::optional<ListKind> ListKindOf(std::string_view name) {
  if (!StrategyListRole(name).empty()) return ListKind::kStrategy;
  if (IsAnyOf(name, {"universe_list.livetrading", "universe_list.papertrading", "universe_list.backtest",
                     "universe_list.stockselection", "universe_list.watchlist", "universe_list.stocks",
                     "universe_list.futures"}) ||
      IsZndpList(name) || IsAnyOf(name, {"universe_list.stocks.hk", "universe_list.foreign"}))
    return ListKind::kQuote;
  if (IsAnyOf(name, {"list_orders", "list_orders.papertrading", "list_orders.history",
                     "list_orders.history.papertrading", "list_positions", "list_positions.papertrading",
                     "list_closeposition", "list_closeposition.papertrading", "list_closeposition.history",
                     "list_closeposition.history.papertrading"}))
    return ListKind::kTrade;
  if (name == kEscrowList) return ListKind::kEscrow;
  if (name == "list_closeposition.backtest") return ListKind::kTrade;
  return std::nullopt;
}

bool InsideNamed(CControlUI* control, std::string_view name) {
  for (; control != nullptr; control = control->GetParent()) {
    if (control->GetName() == name) return true;
  }
  return false;
}

}  // namespace

std::string StrategyListRole(std::string_view name) {
  static const std::pair<std::string_view, const char*> kLists[] = {
      {kResearchList, "research_list"},
      {kBacktestList, "backtest_list"},
      {kPaperTradingList, "papertrading_list"},
      {kLiveTradingList, "livetrading_list"},
      {kStockSelectionList, "stockselection_list"}};
  for (const auto& [control, role] : kLists) {
    if (name == control || name == role) return role;
  }
  return {};
}

MainNotifyDispatcher::MainNotifyDispatcher(CMainFrame& frame, NotifyRouter& router, Forward forward)
    : frame_(frame), router_(router), forward_(std::move(forward)) {}

void MainNotifyDispatcher::Dispatch(TNotifyUI& msg) {
  MainFrameState& state = frame_.state();
  CControlUI* sender = msg.pSender;
  // 1. Chart focus, whatever the type.
  FocusChart(msg);
  // 2. Log scroll.
  if (msg.sType == DUI_MSGTYPE_SCROLL && sender != nullptr) state.pages->Logs().OnLogViewScroll(sender);
  // 3. The live row menu.
  if (msg.sType == DUI_MSGTYPE_MENU || msg.sType == "lt.strategy.contextmenu") {
    if (state.pages->StrategyLists().ShowStrategyRowMenu(sender)) return;
    // Other lists' menus (a strategy's pool) belong to the areas that registered them.
    const bool live_list = sender != nullptr && sender->GetName() == kLiveTradingList;
    if (msg.sType == DUI_MSGTYPE_MENU && !live_list && RunRegistered(msg)) return;
  }
  // 4. Enter in the agent input.
  if (msg.sType == DUI_MSGTYPE_RETURN && sender != nullptr && state.agent_sessions) {
    int32_t backtest_id = 0;
    {
      auto context = T_UserContext::Instance();
      std::lock_guard lock(context->mutex);
      backtest_id = context->current_backtest_id;
    }
    state.agent_sessions->HandleAgentInputEvent(sender->GetName(), backtest_id);
  }
  // 5. The backtest chart options.
  if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && ApplyChartOption(msg)) return;
  // 6. Double click on an investor.
  if (msg.sType == DUI_MSGTYPE_ITEMDBCLICK && EditEscrowRow(msg)) return;
  // 7. A position of the escrow snapshot.
  if (msg.sType == DUI_MSGTYPE_ITEMCLICK && InsideNamed(sender, kEscrowPositions)) {
    state.pages->Escrow().OnEscrowPositionClicked(sender, msg.wParam);
    return;
  }
  // 8. List selection (each list handler forwards).
  if (SelectListRow(msg)) return;
  // What the areas registered for other types runs before the kit's handling.
  if (msg.sType != DUI_MSGTYPE_CLICK && msg.sType != DUI_MSGTYPE_MENU) RunRegistered(msg);
  // 9. Forward.
  forward_(msg);
}

void MainNotifyDispatcher::FocusChart(TNotifyUI& msg) {
  MainFrameState& state = frame_.state();
  auto* chart = dynamic_cast<CKLineCharts*>(msg.pSender);
  if (chart == nullptr) return;
  auto it = std::find(state.charts.begin(), state.charts.end(), chart);
  if (it == state.charts.end()) return;
  state.active_chart_index = static_cast<int>(it - state.charts.begin());
  if (frame_.results().MultiSymbolMode() && !chart->m_symbolKey.empty())
    state.selected_symbol = chart->m_symbolKey;
  state.market->SyncIndicatorButtons(chart);
  for (CKLineCharts* each : state.charts) {
    if (each != nullptr) each->SetHighlighted(each == chart);
  }
}

bool MainNotifyDispatcher::ApplyChartOption(TNotifyUI& msg) {
  if (msg.pSender == nullptr) return false;
  const std::string& name = msg.pSender->GetName();
  int flag = -1;  // index into the charts' marker (0) and link (1) switches
  if (name == "bt.show.order.markers") flag = 0;
  if (name == "bt.show.openclose.link") flag = 1;
  if (flag < 0) return false;
  auto* option = dynamic_cast<COptionUI*>(msg.pSender);
  const bool on = option != nullptr && option->IsSelected();
  MainFrameState& state = frame_.state();
  (flag == 0 ? state.show_order_markers : state.show_openclose_links) = on;
  for (CKLineCharts* chart : state.charts) {
    if (chart == nullptr) continue;
    if (flag == 0) {
      chart->m_showMarkers[0] = on;
    } else {
      chart->m_showTrades[0] = on;
    }
    chart->Invalidate();
  }
  frame_.paint_manager().Invalidate();
  return true;
}

bool MainNotifyDispatcher::EditEscrowRow(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  if (sender == nullptr) return false;
  CListUI* list = nullptr;
  int index = -1;
  if (sender->GetName() == kEscrowList) {
    list = dynamic_cast<CListUI*>(sender);
    if (list == nullptr) return false;
    index = static_cast<int>(msg.wParam);
    if (index < 0) index = list->GetCurSel();
  } else if (CControlUI* parent = sender->GetParent();
             parent != nullptr && parent->GetName() == kEscrowList) {
    list = dynamic_cast<CListUI*>(parent);
    if (list == nullptr) return false;
    index = list->GetItemIndex(sender);
  } else {
    return false;
  }
  if (index < 0) return false;
  // A double click on a row's start, stop, edit or delete button opens nothing.
  POINT cursor = CurrentHost().GetCursorPos();
  cursor = frame_.ScreenToClient(cursor);
  if (dynamic_cast<CButtonUI*>(frame_.paint_manager().FindControl(cursor)) != nullptr) return true;
  auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(index));
  if (row == nullptr || row->GetCount() == 0) return true;
  frame_.state().pages->Escrow().EditTradeInvestor(
      quorvel::app::ParseLenientInt(row->GetItemAt(0)->GetText()));
  return true;
}

bool MainNotifyDispatcher::SelectListRow(TNotifyUI& msg) {
  if (msg.pSender == nullptr) return false;
  const std::string name = msg.pSender->GetName();
  const bool select = msg.sType == DUI_MSGTYPE_ITEMSELECT;
  const bool stock_click =
      msg.sType == DUI_MSGTYPE_ITEMCLICK && StrategyListRole(name) == "stockselection_list";
  if (!select && !stock_click) return false;
  const std::optional<ListKind> kind = ListKindOf(name);
  if (!kind) return false;
  if (*kind == ListKind::kStrategy) {
    SelectStrategyRow(msg, name);
    return true;
  }
  // An area that registered the list keeps its handler.
  if (!RunRegistered(msg)) {
    IStrategyPagesController& pages = *frame_.state().pages;
    switch (*kind) {
      case ListKind::kQuote:
        pages.Trading().SelectQuoteRow(name);
        break;
      case ListKind::kTrade:
        pages.Trading().SelectTradeRow(name);
        break;
      default:
        pages.Escrow().SelectEscrowRow();
        break;
    }
  }
  forward_(msg);
  return true;
}

bool MainNotifyDispatcher::RunRegistered(TNotifyUI& msg) {
  const std::string name = msg.pSender != nullptr ? msg.pSender->GetName() : std::string();
  const NotifyRouter::Handler* handler = router_.Find(msg.sType, name);
  if (handler == nullptr) return false;
  (*handler)(msg);
  return true;
}

}  // namespace quorvel::mainframe
