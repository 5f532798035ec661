#pragma once
// The process-wide registry through which host tools reach the main window.
// The main window fills the slots when it initialises and empties them when
// it is destroyed; a handler reads its slot at the moment it needs it and
// takes the slot's fallback when it is empty.

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "agent/core/host_tool_types.h"

namespace quorvel::agent_hooks {

// `caller` is the owner id of the batch (the agent that asks).
using CapabilityRequestHandler =
    std::function<std::pair<bool, std::string>(const nlohmann::json& input, const std::string& caller)>;
using CodeChangedCallback = std::function<void(int32_t strategy_id, const std::string& code)>;
using CreateStrategyDialog = std::function<bool(int32_t run_type, std::string& message)>;
using DeleteStrategyDialog = std::function<bool(int32_t strategy_id, std::string& message)>;
using RefreshStrategyLists = std::function<void(int32_t run_type)>;
using UniverseChangedCallback = std::function<void(int32_t strategy_id)>;
using QuoteProvider = std::function<agent::SymbolQuote(const std::string& symbol)>;
using OrderWindowFiller =
    std::function<bool(bool paper, const std::string& symbol, double price, int32_t quantity,
                       const std::string& side, const std::string& openclose)>;
// The main window's confirm box: (title, text, detail) -> the user said yes.
// `detail` (the whole diff of a code change, else "") is shown on request.
using UserConfirmCallback =
    std::function<bool(const std::string& title, const std::string& text, const std::string& detail)>;

// Setters move the callables into their slots; empty callables empty them.
void SetAgentCapabilityRequestHandler(CapabilityRequestHandler handler);
void SetAgentCodeChangedCallback(CodeChangedCallback callback);
void SetAgentStrategyUiCallbacks(CreateStrategyDialog create_dialog, DeleteStrategyDialog delete_dialog,
                                 RefreshStrategyLists refresh_lists);
void SetAgentUniverseChangedCallback(UniverseChangedCallback callback);
void SetAgentQuoteCallbacks(QuoteProvider quote_provider, OrderWindowFiller order_window_filler);
void SetAgentUserConfirmCallback(UserConfirmCallback callback);

// Copies of the slots (empty when unset).
CapabilityRequestHandler CapabilityRequest();
CodeChangedCallback CodeChanged();
CreateStrategyDialog CreateDialog();
DeleteStrategyDialog DeleteDialog();
RefreshStrategyLists RefreshLists();
UniverseChangedCallback UniverseChanged();
QuoteProvider Quotes();
OrderWindowFiller OrderWindow();
UserConfirmCallback UserConfirm();

// Empties every slot (main-window destruction, tests).
void ClearAll();

}  // namespace quorvel::agent_hooks
