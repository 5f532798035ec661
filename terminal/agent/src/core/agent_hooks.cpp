/*
 * Holds one process-wide set of callbacks through which agent code reaches the user interface.
 * Setters move handlers in and getters hand out copies, all under a single mutex that is released
 * before the caller can invoke the copy. Clearing goes through the same setters with empty values.
 */
#include "agent/core/agent_hooks.h"

#include <mutex>

namespace quorvel::agent_hooks {
namespace {

// Written on the UI thread at main-window creation and destruction; the lock
// only keeps a copy taken on another thread (the command-line tool) whole.
struct Slots {
  std::mutex mutex;
  CapabilityRequestHandler capability;
  CodeChangedCallback code_changed;
  CreateStrategyDialog create_dialog;
  DeleteStrategyDialog delete_dialog;
  RefreshStrategyLists refresh_lists;
  UniverseChangedCallback universe_changed;
  QuoteProvider quotes;
  OrderWindowFiller order_window;
  UserConfirmCallback user_confirm;
};

// Built on first use, so a setter called during static initialisation still finds a constructed
// mutex.
Slots& TheSlots() {
  static Slots slots;
  return slots;
}

// The member pointer picks the slot: Read(&Slots::quotes) returns a copy of `quotes`. The copy is
// made before the guard unlocks, so a callback runs without the lock and may itself call a setter.
template <typename T>
T Read(T Slots::*member) {
  Slots& s = TheSlots();
  std::lock_guard lock(s.mutex);
  return s.*member;
}

}  // namespace

void SetAgentCapabilityRequestHandler(CapabilityRequestHandler handler) {
  Slots& s = TheSlots();
  std::lock_guard lock(s.mutex);
  s.capability = std::move(handler);
}
void SetAgentCodeChangedCallback(CodeChangedCallback callback) {
  Slots& s = TheSlots();
  std::lock_guard lock(s.mutex);
  s.code_changed = std::move(callback);
}
// Replaces the three together, so passing {} for one of them clears it. The getters lock
// separately, and two calls in a row may straddle a replacement.
void SetAgentStrategyUiCallbacks(CreateStrategyDialog create_dialog, DeleteStrategyDialog delete_dialog,
                                 RefreshStrategyLists refresh_lists) {
  Slots& s = TheSlots();
  std::lock_guard lock(s.mutex);
  s.create_dialog = std::move(create_dialog);
  s.delete_dialog = std::move(delete_dialog);
  s.refresh_lists = std::move(refresh_lists);
}
void SetAgentUniverseChangedCallback(UniverseChangedCallback callback) {
  Slots& s = TheSlots();
  std::lock_guard lock(s.mutex);
  s.universe_changed = std::move(callback);
}
void SetAgentQuoteCallbacks(QuoteProvider quote_provider, OrderWindowFiller order_window_filler) {
  Slots& s = TheSlots();
  std::lock_guard lock(s.mutex);
  s.quotes = std::move(quote_provider);
  s.order_window = std::move(order_window_filler);
}
void SetAgentUserConfirmCallback(UserConfirmCallback callback) {
  Slots& s = TheSlots();
  std::lock_guard lock(s.mutex);
  s.user_confirm = std::move(callback);
}

CapabilityRequestHandler CapabilityRequest() {
  return Read(&Slots::capability);
}
CodeChangedCallback CodeChanged() {
  return Read(&Slots::code_changed);
}
CreateStrategyDialog CreateDialog() {
  return Read(&Slots::create_dialog);
}
DeleteStrategyDialog DeleteDialog() {
  return Read(&Slots::delete_dialog);
}
RefreshStrategyLists RefreshLists() {
  return Read(&Slots::refresh_lists);
}
UniverseChangedCallback UniverseChanged() {
  return Read(&Slots::universe_changed);
}
QuoteProvider Quotes() {
  return Read(&Slots::quotes);
}
OrderWindowFiller OrderWindow() {
  return Read(&Slots::order_window);
}
UserConfirmCallback UserConfirm() {
  return Read(&Slots::user_confirm);
}

// Takes no lock here, since each setter locks the non-recursive mutex itself. Copies handed out
// earlier stay with their holders.
void ClearAll() {
  SetAgentCapabilityRequestHandler({});
  SetAgentCodeChangedCallback({});
  SetAgentStrategyUiCallbacks({}, {}, {});
  SetAgentUniverseChangedCallback({});
  SetAgentQuoteCallbacks({}, {});
  SetAgentUserConfirmCallback({});
}

}  // namespace quorvel::agent_hooks
