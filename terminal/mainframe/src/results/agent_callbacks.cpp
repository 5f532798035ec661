/*
 * Connects the agent tools to the main window: Install hands a set of lambdas to the agent hooks,
 * and Uninstall replaces them with null again. The lambdas hold this object or the frame's state
 * by reference, so they must be gone before either one dies. Requests to create or delete a
 * strategy go through a dialog or confirmation box first, then refresh the strategy list and
 * redraw the window. Data shared through the user context is read under its mutex in short scopes,
 * which end before a dialog, the worker or the strategy centre is called.
 */
#include "mainframe/results/agent_callbacks.h"

#include <fmt/format.h>

#include "agent/core/agent_hooks.h"
#include "app/shell/create_strategy_dialogs.h"
#include "mainframe/main_frame.h"
#include "mainframe/worker/worker_task_queue.h"
#include "net/strategy_center_client.h"
#include "net/user_context.h"

namespace quorvel::mainframe {

namespace {

struct RunTypeTexts {
  const char* title;
  const char* word;
};

// Indexed directly by run_type, so the order is part of the contract: 0 research, 1 backtest, 2
// paper trading, 3 live trading, 4 stock selection. The title heads the dialog and the word goes
// into the success message.
constexpr RunTypeTexts kRunTypes[] = {
    {"创建算法研究策略", "研究"}, {"创建历史回测策略", "回测"}, {"创建模拟交易策略", "模拟"},
    {"创建实盘交易策略", "实盘"}, {"创建智能选股策略", "选股"},
};

// The bound 5 must match the number of rows in kRunTypes, because callers index the table once
// this returns true.
bool KnownRunType(int32_t run_type) {
  return run_type >= 0 && run_type < 5;
}

}  // namespace

// The dialog and the close request are kept as callable members with these defaults. The close
// lambda asks for the client on each call, so a strategy centre that is absent now but connected
// later still works.
AgentUiCallbacks::AgentUiCallbacks(CMainFrame& frame)
    : frame_(frame),
      run_create_dialog_([](int run_type, const std::string& title) {
        return quorvel::app::RunCreateStrategyDialog(run_type, title);
      }),
      close_strategy_([](int32_t id, std::string& error) {
        auto client = CStrategyCenterClient::Instance();
        if (!client) {
          error = "策略中心未连接";
          return false;
        }
        return client->CloseStrategy(id, error);
      }) {}

// Uninstall reads frame_.state(), so the frame has to outlive this object.
AgentUiCallbacks::~AgentUiCallbacks() {
  if (installed_) Uninstall();
}

void AgentUiCallbacks::Install() {
  MainFrameState& state = frame_.state();
  // A phone bridge binds its own observer and gate on the manager (the gate
  // holds the whole pending call); the window's routes are only for none.
  IGlobalAgentManager* agents = state.global_agents.get();
  // With a bridge already present both routes stay unbound and gate_bound_ stays as it was, which
  // later tells Uninstall to leave the manager's observer and gate alone.
  if (agents != nullptr && !state.mobile_bridge) {
    // The bridge is looked up again at each event, so one that appears after Install receives
    // events and one that has gone is skipped.
    agents->SetEventObserver([&state](const nlohmann::json& event) {
      if (state.mobile_bridge) state.mobile_bridge->ForwardAgentEvent(event);
    });
    agents->SetToolGate([&state](const std::string& agent_id, const std::string& tool,
                                 const nlohmann::json& input, std::string& reason) -> int32_t {
      // Without a bridge the gate answers 0 and leaves reason untouched.
      return state.mobile_bridge ? state.mobile_bridge->DecideToolGate(agent_id, tool, input, reason) : 0;
    });
    gate_bound_ = true;
  }
  // A refusal comes back as false plus a text for the caller, so asking for a permission without a
  // phone session ends at once instead of waiting.
  agent_hooks::SetAgentCapabilityRequestHandler(
      [&state](const nlohmann::json& input, const std::string& caller) -> std::pair<bool, std::string> {
        if (!state.mobile_bridge) return {false, "手机远程会话未启用，无法申请权限。"};
        return state.mobile_bridge->OnCapabilityRequestFrom(input, caller);
      });
  agent_hooks::SetAgentQuoteCallbacks(
      [this](const std::string& symbol) { return GetCachedSymbolQuote(symbol); },
      [&state](bool paper, const std::string& symbol, double price, int32_t quantity, const std::string& side,
               const std::string& offset) {
        return state.pages->Orders().SetOrderWindowFromAgent(paper, symbol, price, quantity, side, offset);
      });
  agent_hooks::SetAgentStrategyUiCallbacks(
      [this](int32_t run_type, std::string& message) { return CreateStrategyViaUi(run_type, message); },
      [this](int32_t id, std::string& message) { return DeleteStrategyViaUi(id, message); },
      [this](int32_t run_type) { ShowStrategyPageForRunType(run_type); });
  agent_hooks::SetAgentUniverseChangedCallback([this](int32_t id) { OnAgentUniverseChanged(id); });
  agent_hooks::SetAgentCodeChangedCallback(
      [this](int32_t id, const std::string& code) { ShowAgentCodeInEditor(id, code); });
  // The tools' own yes/no questions use the window's confirmation box.
  agent_hooks::SetAgentUserConfirmCallback(
      [this](const std::string& title, const std::string& text, const std::string& detail) {
        return ConfirmBox(frame_.GetHWND(), title, text, "确定", detail);
      });
  installed_ = true;
}

void AgentUiCallbacks::Uninstall() {
  MainFrameState& state = frame_.state();
  // gate_bound_ is true only if Install set these two routes. Clearing them without that test
  // would remove the observer and gate that a phone bridge had bound for itself.
  if (state.global_agents && gate_bound_) {
    state.global_agents->SetEventObserver(nullptr);
    state.global_agents->SetToolGate(nullptr);
  }
  gate_bound_ = false;
  agent_hooks::SetAgentCapabilityRequestHandler(nullptr);
  agent_hooks::SetAgentQuoteCallbacks(nullptr, nullptr);
  agent_hooks::SetAgentStrategyUiCallbacks(nullptr, nullptr, nullptr);
  agent_hooks::SetAgentUniverseChangedCallback(nullptr);
  agent_hooks::SetAgentCodeChangedCallback(nullptr);
  agent_hooks::SetAgentUserConfirmCallback(nullptr);
  installed_ = false;
}

agent::SymbolQuote AgentUiCallbacks::GetCachedSymbolQuote(const std::string& symbol) const {
  agent::SymbolQuote quote;
  auto tick = frame_.state().ticks.Latest(symbol);
  // A symbol with no cached tick yields the default quote; no request is sent for it.
  if (!tick) return quote;
  quote.last_price = tick->price;
  quote.prev_close = tick->pre_close;
  // The level count is tested before the first level is read, so an empty side of the book gives 0
  // rather than a stale or missing entry.
  quote.bid_price = tick->bid_levels > 0 ? tick->bid_price[0] : 0;
  quote.ask_price = tick->ask_levels > 0 ? tick->ask_price[0] : 0;
  // One positive price is enough. With last price 0, no asks and a first bid of 10.2, the quote is
  // still valid, so a reader has to check the single price it wants to use.
  quote.valid = quote.last_price > 0 || quote.bid_price > 0 || quote.ask_price > 0;
  return quote;
}

// Copies the user id under the lock and posts after releasing it, so the worker is never called
// with the context mutex held. Without a worker the refresh is skipped.
void AgentUiCallbacks::PostListRefresh() {
  int32_t user_id = 0;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    user_id = context->user_id;
  }
  if (frame_.state().worker) frame_.state().worker->PostStrategyListRefresh(user_id);
}

bool AgentUiCallbacks::CreateStrategyViaUi(int32_t run_type, std::string& message) {
  // Must come before the table is indexed: run_type 5 or -1 would read outside kRunTypes.
  if (!KnownRunType(run_type)) {
    message = "不支持的 run_type";
    return false;
  }
  // Only a dialog result of 1 counts as created; any other value is reported as a cancel. For
  // run_type 1 the dialog is titled 创建历史回测策略.
  if (run_create_dialog_(run_type, kRunTypes[run_type].title) != 1) {
    message = "用户取消了创建策略";
    return false;
  }
  PostListRefresh();
  frame_.InitWindow();
  message = fmt::format("已通过界面创建{}策略，可用 list_strategies 查看。", kRunTypes[run_type].word);
  return true;
}

bool AgentUiCallbacks::DeleteStrategyViaUi(int32_t strategy_id, std::string& message) {
  // The name is copied out so that the lock can be dropped before the confirmation box opens.
  // Holding the mutex while the user decides would block everything else that needs the context.
  std::string name;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    auto it = context->strategies.find(strategy_id);
    if (it == context->strategies.end() || !it->second) {
      message = fmt::format("找不到策略 {}", strategy_id);
      return false;
    }
    name = it->second->name;
  }
  if (!ConfirmBox(frame_.GetHWND(), "确认删除", fmt::format("确定要删除策略 {}（{}）吗？", strategy_id, name),
                  "删除")) {
    message = "用户取消了删除策略";
    return false;
  }
  if (!close_strategy_) {
    message = "策略中心未连接";
    return false;
  }
  std::string error;
  if (!close_strategy_(strategy_id, error)) {
    message = error.empty() ? "删除失败" : error;
    return false;
  }
  {
    // The strategy is looked up again because the map may have changed while the lock was free;
    // the earlier iterator must not be reused. The entry stays in the map and is only marked as
    // not listed.
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    if (auto it = context->strategies.find(strategy_id); it != context->strategies.end() && it->second) {
      it->second->listed = 0;
    }
  }
  PostListRefresh();
  frame_.InitWindow();
  message = fmt::format("已通过界面删除策略 {}（{}）", strategy_id, name);
  return true;
}

void AgentUiCallbacks::ShowStrategyPageForRunType(int32_t run_type) {
  // Stock selection has a top page of its own, 7. Types 0 to 3 share top page 6, where run_type
  // doubles as the sub-page index, so 2 opens sub-page 2. Other values switch no page but still
  // reload positions and redraw.
  if (run_type == 4) {
    frame_.SwitchTopPage(7);
  } else if (run_type >= 0 && run_type <= 3) {
    frame_.SwitchTopPage(6);
    frame_.SwitchStrategyPage(run_type);
  }
  frame_.state().pages->Trading().ReloadStrategyPositions();
  frame_.InitWindow();
}

void AgentUiCallbacks::OnAgentUniverseChanged(int32_t strategy_id) {
  if (strategy_id <= 0) return;
  MainFrameState& state = frame_.state();
  state.pages->Trading().FillUniverseList(strategy_id);
  // The universe list is filled whatever page is open, while the heavier load of strategy data is
  // posted only when strategy page 3 is showing.
  if (state.current_strategy_page == 3 && state.worker) state.worker->PostLoadStrategyData(strategy_id);
}

void AgentUiCallbacks::ShowAgentCodeInEditor(int32_t strategy_id, const std::string& code) {
  // The editor page gets the first chance, and true from it means the code has been dealt with.
  // Refusing ids of 0 or less also keeps an unset current id of 0 from matching below.
  if (strategy_id <= 0 || frame_.state().pages->Editor().OnAgentCodeChanged(strategy_id, code)) return;
  const char* pane = nullptr;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    const std::pair<int32_t, const char*> pages[] = {
        {context->current_research_id, "pyeditor.research"},
        {context->current_backtest_id, "pyeditor.backtest"},
        {context->current_papertrading_id, "pyeditor.papertrading"},
        {context->current_livetrading_id, "pyeditor.livetrading"},
        {context->current_stockselection_id, "pyeditor.stockselection"},
    };
    // The first match wins, in the order of the array. pane points at a string literal, so it
    // stays valid after the array and the lock are gone.
    for (const auto& [id, name] : pages) {
      if (id == strategy_id) {
        pane = name;
        break;
      }
    }
  }
  if (pane == nullptr) return;
  if (auto* editor = frame_.paint_manager().FindControl(pane)) editor->SetText(code);
}

}  // namespace quorvel::mainframe
