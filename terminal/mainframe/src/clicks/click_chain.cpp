/*
 * Routes a click on a named control to the code that acts on it, trying ordered blocks of name
 * rules until one takes it. The constructor builds the blocks; OnClick walks them in order, and
 * for a matching rule other than a hook, a handler found in the router replaces the rule's own
 * action. An action returns true to end the click or false to let later rules try. A click that no
 * rule ends goes to the router and then to the fallback. Page controllers are fetched at click
 * time, so they may be set after construction.
 */
#include "mainframe/clicks/click_chain.h"

#include <charconv>
#include <utility>

#include "app/setting_keys.h"
#include "mainframe/dispatch/notify_router.h"
#include "mainframe/main_frame.h"
#include "net/user_context.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/control_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/window_wnd.h"

namespace quorvel::mainframe {

using namespace zov::uikit;

namespace {

// The decimal tail after the prefix; nothing when empty, not all digits or too long.
std::optional<int> NumericTail(const std::string& name, size_t prefix_length) {
  // The caller must have matched the prefix first: substr throws when prefix_length lies past the
  // end of the name.
  const std::string_view tail = std::string_view(name).substr(prefix_length);
  int value = 0;
  const auto [end, error] = std::from_chars(tail.data(), tail.data() + tail.size(), value);
  // from_chars stops at the first character that is not a digit, so the end test turns away "3x",
  // while the error test covers values too large for an int. It accepts a leading minus, hence the
  // last test. The empty test must stay first, since front() needs at least one character.
  if (tail.empty() || error != std::errc() || end != tail.data() + tail.size() || tail.front() == '-') {
    return std::nullopt;
  }
  return value;
}

int32_t BacktestStrategyId() {
  auto context = T_UserContext::Instance();
  // The lock is held only while the id is copied, so the caller works on a snapshot and does not
  // hold the context's mutex while the click is handled.
  std::lock_guard lock(context->mutex);
  return context->current_backtest_id;
}

// The investor id of a trade-escrow row button: item 0 of its parent row.
std::optional<int32_t> RowInvestorId(CControlUI* button) {
  // The cast gives null both for a button without a parent and for a parent that is no container,
  // so either case ends as "no id". The id is read from the text of the row's first item, so a row
  // layout that puts another item first breaks this lookup.
  auto* row = button != nullptr ? dynamic_cast<CContainerUI*>(button->GetParent()) : nullptr;
  if (row == nullptr || row->GetCount() == 0) return std::nullopt;
  return quorvel::app::ParseLenientInt(row->GetItemAt(0)->GetText());
}

using Entry = ClickChain::Entry;
using Action = ClickChain::Action;
using PagesOf = std::function<IStrategyPagesController&()>;

// Adapts a handler without a result to the chain: the click ends after fn even when fn decided to
// do nothing.
Action Does(std::function<void(TNotifyUI&, const std::string&)> fn) {
  return [fn = std::move(fn)](TNotifyUI& msg, const std::string& name) {
    fn(msg, name);
    return true;
  };
}

// What an area registers; until it does, the name only ends the click.
Action RegisteredOnly() {
  // OnClick looks in the router before it runs an action, so this one runs only when no handler is
  // found for the name. Returning true then keeps the click from later blocks, the router's
  // dispatch and the fallback.
  return [](TNotifyUI&, const std::string&) { return true; };
}

// Block 1: the trade-escrow order panel.
std::vector<Entry> EscrowPanelBlock(const PagesOf& pages) {
  // Each action captures pages by copy. The reference parameter names a local of BuildBlocks that
  // is gone by the time a click arrives, so a capture by reference would dangle.
  return {
      {ClickChain::Names({"te.order.buy", "te.order.sell"}),
       Does([pages](TNotifyUI&, const std::string& name) {
         pages().Escrow().SubmitEscrowOrder(name == "te.order.sell");
       })},
      {ClickChain::Names({"te.order.side.buy", "te.order.side.sell"}),
       Does([pages](TNotifyUI&, const std::string& name) {
         pages().Escrow().SetEscrowOrderSide(name == "te.order.side.sell" ? 1 : 0);
       })},
      {ClickChain::Prefix("te.order.position."), Does([pages](TNotifyUI&, const std::string& name) {
         const std::optional<int> divisor = NumericTail(name, std::string_view("te.order.position.").size());
         // "te.order.position.3" sets divisor 3. A tail of 0, 7 or "x" changes nothing, yet the
         // click still ends here because the prefix matched.
         if (divisor && *divisor >= 1 && *divisor <= 6) pages().Escrow().SetEscrowOrderDivisor(*divisor);
       })},
      {ClickChain::Names({"te.order.qty.up", "te.order.qty.down"}),
       Does([pages](TNotifyUI&, const std::string& name) {
         pages().Escrow().StepEscrowOrderQuantity(name == "te.order.qty.up" ? 1 : -1);
       })},
      {ClickChain::Names({"te.order.price.up", "te.order.price.down"}),
       Does([pages](TNotifyUI&, const std::string& name) {
         pages().Escrow().StepEscrowOrderPrice(name == "te.order.price.up" ? 1 : -1);
       })},
  };
}

// Block 2: the backtest parameters.
std::vector<Entry> BacktestParameterBlock(const PagesOf& pages) {
  return {
      {ClickChain::Names({"bt.start_dt", "bt.end_dt", "bt.kline.start_dt", "bt.kline.end_dt"}),
       Does([pages](TNotifyUI& msg, const std::string&) {
         pages().Backtest().PickBacktestDate(msg.pSender);
       })},
      {ClickChain::Names({"bt.ticks_per_sec"}), Does([pages](TNotifyUI& msg, const std::string&) {
         pages().Backtest().ShowReplaySpeedMenu(msg.pSender);
       })},
      {ClickChain::Names({"bt.kline.query"}),
       Does([pages](TNotifyUI&, const std::string&) { pages().Backtest().QueryBacktestKLines(); })},
  };
}

// Block 6: the trade-escrow rows.
std::vector<Entry> EscrowRowBlock(const PagesOf& pages) {
  return {
      {ClickChain::Names({"btn.tradeescrow.start"}), Does([pages](TNotifyUI& msg, const std::string&) {
         pages().Escrow().StartTradeInvestor(msg.pSender);
       })},
      {ClickChain::Names({"btn.tradeescrow.stop"}), Does([pages](TNotifyUI& msg, const std::string&) {
         pages().Escrow().StopTradeInvestor(msg.pSender);
       })},
      {ClickChain::Names({"btn.tradeescrow.edit"}), Does([pages](TNotifyUI& msg, const std::string&) {
         // Start, stop and delete hand over the button itself, while edit needs the investor id.
         // When the row yields none, the click ends without opening anything.
         if (const auto id = RowInvestorId(msg.pSender)) pages().Escrow().EditTradeInvestor(*id);
       })},
      {ClickChain::Names({"btn.tradeescrow.delete"}), Does([pages](TNotifyUI& msg, const std::string&) {
         pages().Escrow().DeleteTradeInvestor(msg.pSender);
       })},
  };
}

// A code page's "save version" and "history versions" (0 live, 1 backtest, 2 paper).
std::vector<Entry> VersionEntries(const PagesOf& pages, int page_number) {
  // page_number indexes kPrefixes unchecked, so it must be 0, 1 or 2: 2 matches "pt.save.version"
  // and "pt.history.versions". The same number goes on to the editor, so the prefix order must
  // agree with its page numbering.
  return std::vector<Entry>{{[page_number](const std::string& name) {
                               static const char* const kPrefixes[] = {"lt.", "bt.", "pt."};
                               return name == std::string(kPrefixes[page_number]) + "save.version";
                             },
                             [pages, page_number](TNotifyUI&, const std::string&) {
                               pages().Editor().SaveStrategyVersionFromEditor(page_number);
                               return true;
                             }},
                            {[page_number](const std::string& name) {
                               static const char* const kPrefixes[] = {"lt.", "bt.", "pt."};
                               return name == std::string(kPrefixes[page_number]) + "history.versions";
                             },
                             [pages, page_number](TNotifyUI&, const std::string&) {
                               pages().Editor().RestoreStrategyVersion(page_number);
                               return true;
                             }}};
}

// Block 7: the code and log toolbars, in their order.
std::vector<Entry> ToolbarBlock(const PagesOf& pages, Action toggle_voice) {
  std::vector<Entry> toolbars = {
      {ClickChain::Names({"rs.save.code", "rs.build.code", "rs.export.workspace", "rs.import.workspace",
                          "rs.open.terminal", "rs.copy.code"}),
       RegisteredOnly()},
      {ClickChain::Names({"ss.save.code", "ss.run.code", "ss.export.workspace", "ss.import.workspace",
                          "ss.open.terminal", "ss.copy.code"}),
       RegisteredOnly()},
      {ClickChain::Names({"ss.logic.tts.toggle"}), std::move(toggle_voice)},
      {ClickChain::Names({"bt.save.code"}), RegisteredOnly()},
      {ClickChain::Names({"bt.backtest.clear.log", "pt.stgylog.clear", "lt.stgylog.clear", "ss.stgylog.clear",
                          "te.stgylog.clear"}),
       RegisteredOnly()},
      {ClickChain::Names({"lt.stgylog.wrap", "pt.stgylog.wrap", "rs.stgylog.wrap", "bt.stgylog.wrap",
                          "ss.stgylog.wrap", "te.stgylog.wrap", "lt.stgylog.tslevel", "pt.stgylog.tslevel",
                          "rs.stgylog.tslevel", "bt.stgylog.tslevel", "ss.stgylog.tslevel",
                          "te.stgylog.tslevel", "lt.stgylog.sysfilter", "pt.stgylog.sysfilter",
                          "rs.stgylog.sysfilter", "bt.stgylog.sysfilter", "ss.stgylog.sysfilter",
                          "te.stgylog.sysfilter"}),
       RegisteredOnly()},
      {ClickChain::Names({"pt.save.code"}), RegisteredOnly()},
  };
  // Pages are added as 2, 0, 1 to keep the toolbar order, not the numeric one. The temporary
  // vector lives until the loop ends, so moving its entries out is valid.
  for (Entry& entry : VersionEntries(pages, 2)) toolbars.push_back(std::move(entry));
  toolbars.push_back({ClickChain::Names({"lt.save.code"}), RegisteredOnly()});
  for (Entry& entry : VersionEntries(pages, 0)) toolbars.push_back(std::move(entry));
  toolbars.push_back({ClickChain::Names({"lt.reflash.code", "lt.export.workspace", "lt.import.workspace",
                                         "lt.open.terminal", "lt.copy.code", "bt.export.workspace"}),
                      RegisteredOnly()});
  for (Entry& entry : VersionEntries(pages, 1)) toolbars.push_back(std::move(entry));
  toolbars.push_back({ClickChain::Names({"bt.import.workspace", "bt.open.terminal"}), RegisteredOnly()});
  return toolbars;
}

}  // namespace

// Any value other than 1 falls back to style 0, so an unexpected setting still gives a defined
// palette.
void SwapRiseFallColors(int value, quorvel::app::ThemePalette& palette) {
  quorvel::app::ApplyQuoteColorStyle(value == 1 ? 1 : 0, palette);
}

bool GetControlScreenPos(CControlUI* control, CPaintManagerUI& pm, POINT& point) {
  if (control == nullptr) return false;
  CWindowWnd* window = CWindowWnd::FromHandle(pm.GetPaintWindow());
  if (window == nullptr) return false;
  const RECT rc = control->GetPos();
  // The point is the control's top left corner, turned from client into screen coordinates. On the
  // two failure paths above, point keeps its old value, so callers must check the result.
  point = window->ClientToScreen(POINT{rc.left, rc.top});
  return true;
}

std::function<bool(const std::string&)> ClickChain::Names(std::vector<std::string> names) {
  // The comparison is exact and case-sensitive, and the closure owns its list, so callers may pass
  // temporaries.
  return [names = std::move(names)](const std::string& name) {
    for (const std::string& each : names) {
      if (each == name) return true;
    }
    return false;
  };
}

std::function<bool(const std::string&)> ClickChain::Prefix(std::string prefix) {
  // rfind with start position 0 tests only the beginning of the name instead of searching all of
  // it. A name equal to the bare prefix also matches, so an action that needs a tail must check
  // for one.
  return [prefix = std::move(prefix)](const std::string& name) { return name.rfind(prefix, 0) == 0; };
}

ClickChain::ClickChain(CMainFrame& frame, NotifyRouter& router, std::function<void(TNotifyUI&)> fallback)
    : frame_(frame), router_(router), fallback_(std::move(fallback)) {
  // Some actions built here capture this, so the chain must stay at its address for as long as it
  // takes clicks.
  BuildBlocks();
}

bool ClickChain::SetBlock(int block, std::vector<Entry> entries) {
  // Only the two blocks that start empty can be filled from outside; for any other number nothing
  // changes and the result is false.
  if (block != kSecondBlock && block != kThirdBlock) return false;
  for (Block& each : blocks_) {
    // The new entries replace the block's earlier ones rather than adding to them. A handler must
    // not replace the block it was called from, since OnClick is still inside those entries.
    if (each.number == block) each.entries = std::move(entries);
  }
  return true;
}

void ClickChain::OnClick(TNotifyUI& msg) {
  // The name is copied up front, so it stays usable if a handler destroys the sender. A click
  // without a sender goes on under an empty name.
  const std::string name = msg.pSender != nullptr ? msg.pSender->GetName() : std::string();
  for (Block& block : blocks_) {
    for (Entry& entry : block.entries) {
      if (!entry.matches(name)) continue;
      // The area that registered the name keeps its handler at this place.
      const NotifyRouter::Handler* handler = entry.hook ? nullptr : router_.Find(msg.sType, name);
      // Position in the chain still counts for a registered handler: it runs when its name's rule
      // is reached, and ends the click without running the rule's action. A hook skips the lookup
      // because it matches every name and would otherwise fire registered handlers ahead of later
      // blocks.
      if (handler != nullptr) {
        (*handler)(msg);
        return;
      }
      // False moves on to the next entry, which is how the agent hook lets go of names it does not
      // know.
      if (entry.run(msg, name)) return;
    }
  }
  // Names the areas registered outside the blocks of this chain.
  if (router_.Dispatch(msg)) return;
  // The fallback must be callable, because invoking an empty std::function throws.
  fallback_(msg);
}

// The dialogs' block with the lists' "刷新": the strategy centre's lists again, or the investor list.
std::vector<ClickChain::Entry> ClickChain::WithListReloads(std::vector<Entry> entries) {
  // The reload entries go behind the ones passed in, so an earlier entry with the same name would
  // win.
  entries.push_back({Names({"rs.strategylist.refresh", "bt.strategylist.refresh", "pt.strategylist.refresh",
                            "lt.strategylist.refresh", "ss.strategylist.refresh"}),
                     [this](TNotifyUI&, const std::string&) {
                       ReloadStrategyLists();
                       return true;
                     }});
  entries.push_back({Names({"te.investorlist.refresh"}), [this](TNotifyUI&, const std::string&) {
                       frame_.state().pages->Escrow().FillTradeEscrowList();
                       return true;
                     }});
  return entries;
}

void ClickChain::BuildBlocks() {
  // The pages pointer is read again at each call, so a controller replaced later is picked up. It
  // must be set before a click needs it, as it is dereferenced without a test.
  const PagesOf pages = [this]() -> IStrategyPagesController& { return *frame_.state().pages; };
  const Action registered_only = RegisteredOnly();

  // 3. Indicator buttons of the chart grid (their area registers them).
  std::vector<Entry> indicator_buttons = {{Prefix("ibtn."), registered_only},
                                          {Prefix("indicator.manager."), registered_only}};
  // 4. Dialogs.
  std::vector<Entry> dialogs = {
      {Names({"create.stockselection", "create.research", "create.backtest", "create.papertrading",
              "create.livetrading"}),
       Does([this](TNotifyUI&, const std::string& name) { RunCreateDialog(name); })},
      {Names({"btn.create.tradeescrow"}),
       Does([pages](TNotifyUI&, const std::string&) { pages().Escrow().CreateTradeInvestor(); })},
      {Names({"settingsbtn", "settingsbtn.left"}),
       Does([this](TNotifyUI&, const std::string&) { RunSettingsDialog(); })},
      {Names({"skinbtn", "skinbtn.left"}),
       Does([this](TNotifyUI& msg, const std::string&) { OpenSkinPopup(msg); })},
  };
  // 5. Run state.
  std::vector<Entry> run_state = {
      {Names({"bt.stop.code"}),
       Does([pages](TNotifyUI&, const std::string&) { pages().Backtest().StopBacktestCode(); })},
      {Names({"btn.strategy.start", "btn.strategy.stop"}), registered_only},
  };
  // 8. The agent panel's own names, when the backtest page has its sessions.
  std::vector<Entry> agent_hook = {{[](const std::string&) { return true; },
                                    [this](TNotifyUI&, const std::string& name) {
                                      IAgentSessionManager* sessions = frame_.state().agent_sessions.get();
                                      // This hook sits before blocks 9 and 10, so their names,
                                      // such as "bt.backtest.code", are offered to the agent
                                      // sessions first. They reach their own entries only if this
                                      // returns false, as it does when there is no session
                                      // manager; the strategy id is then not read at all.
                                      return sessions != nullptr &&
                                             sessions->HandleAgentPanelClick(name, BacktestStrategyId());
                                    },
                                    true}};
  // 9. The rest of the toolbars.
  std::vector<Entry> more_toolbars = {
      {Names({"bt.copy.code", "pt.export.workspace", "pt.import.workspace", "pt.open.terminal",
              "pt.copy.code", "bt.reflash.code", "pt.reflash.code"}),
       registered_only}};
  // 10. Build (nothing) and the backtest run.
  std::vector<Entry> backtest_run = {
      {Names({"btn.build.code"}), registered_only},
      {Names({"bt.backtest.code"}),
       Does([pages](TNotifyUI&, const std::string&) { pages().Backtest().RunBacktestCode(); })},
  };

  // The order of this list is the order of precedence; the numbers only let SetBlock find a block.
  // The last two start empty and come after the agent hook, so a name it takes does not reach
  // them. Building again would discard whatever SetBlock had put there.
  blocks_ = {
      {1, EscrowPanelBlock(pages)},
      {2, BacktestParameterBlock(pages)},
      {3, std::move(indicator_buttons)},
      {4, WithListReloads(std::move(dialogs))},
      {5, std::move(run_state)},
      {6, EscrowRowBlock(pages)},
      {7, ToolbarBlock(pages, Does([this](TNotifyUI&, const std::string&) { ToggleHotTopicVoice(); }))},
      {8, std::move(agent_hook)},
      {9, std::move(more_toolbars)},
      {10, std::move(backtest_run)},
      {kSecondBlock, {}},
      {kThirdBlock, {}}};
}

}  // namespace quorvel::mainframe
