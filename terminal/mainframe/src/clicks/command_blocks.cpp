/*
 * Maps the names of clicked controls to commands of the main frame. InstallCommandBlocks collects
 * two lists of entries, each a test on the name plus an action, and gives them to a ClickChain as
 * its second and third block. The actions mostly forward to the page and market controllers, which
 * they reach through the frame's state at click time. Many live-page commands are written once and
 * also answer to their "pt." twin through PagePrefixedName, while PageControlName picks the
 * control that belongs to the current strategy page. The actions share one CommandBlocks object,
 * which must live as long as they do.
 */
#include "mainframe/clicks/command_blocks.h"

#include <spdlog/spdlog.h>

#include <charconv>
#include <memory>
#include <utility>

#include "app/dialog_kit/ui_language.h"
#include "mainframe/main_frame.h"
#include "zov/os/user_paths.h"
#include "zov/uikit/control_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/tab_layout_ui.h"

namespace quorvel::mainframe {

using namespace zov::uikit;
using Entry = ClickChain::Entry;
using Action = ClickChain::Action;
using Test = std::function<bool(const std::string&)>;

namespace {

// Equals the position of "strategy.menu.papertrading" in the strategy menu row and the number the
// "pt." fold buttons pass, so the three have to change together.
constexpr int kPaperPage = 2;

// The decimal tail after the prefix; nothing when empty, signed, not all digits or too long.
std::optional<int64_t> DecimalTail(std::string_view name, size_t prefix_length) {
  // A name shorter than the prefix would make substr throw, and one of equal length would leave an
  // empty tail, on which front() below is not allowed.
  if (name.size() <= prefix_length) return std::nullopt;
  const std::string_view tail = name.substr(prefix_length);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(tail.data(), tail.data() + tail.size(), value);
  // from_chars stops at the first non-digit, so "12a" is caught by the end check, and a number
  // beyond int64_t by the error code. It does accept a minus sign, hence the separate test, which
  // also turns down "-0".
  if (error != std::errc() || end != tail.data() + tail.size() || tail.front() == '-') return std::nullopt;
  return value;
}

bool IsPaperTwin(const std::string& name) {
  // Searching backwards from position 0 can match only at the start, so this is a plain "starts
  // with" test.
  return name.rfind("pt.", 0) == 0;
}

// Tests of the twin kind: each name with its paper twin.
Test Twins(std::vector<std::string> live_names) {
  // The test owns its list, because the caller's vector is gone by the time a click arrives.
  return [names = std::move(live_names)](const std::string& clicked) {
    for (const std::string& each : names) {
      if (PagePrefixedName(clicked, each)) return true;
    }
    return false;
  };
}

// The position of the clicked name in the list (twins count as theirs).
int TwinIndex(const std::string& clicked, const std::vector<std::string>& live_names) {
  for (size_t i = 0; i < live_names.size(); ++i) {
    // The first match wins. "pt.orders.filter.filled" against the order filters gives 2, the same
    // as its "lt." name; a name that matches nothing gives -1.
    if (PagePrefixedName(clicked, live_names[i])) return static_cast<int>(i);
  }
  return -1;
}

int IndexOf(const std::string& name, const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    // Compares whole names, so unlike TwinIndex it does not see through a "pt." prefix; callers
    // with twins cut the name down first.
    if (names[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// Wraps a function without a result into an Action that reports true, even when the function found
// nothing to do, such as a missing panel or a number out of range.
Action Does(std::function<void(TNotifyUI&, const std::string&)> fn) {
  return [fn = std::move(fn)](TNotifyUI& msg, const std::string& name) {
    fn(msg, name);
    return true;
  };
}

// A row of names whose position picks the command's argument.
Entry Indexed(std::vector<std::string> names, std::function<void(int index)> run) {
  // Built before names is moved into the action below; the other way round the test would get an
  // empty list. Both sides use the same list, so the index handed to run is the name's position,
  // and a repeated name would give its first one.
  Test test = ClickChain::Names(names);
  return {std::move(test),
          [names = std::move(names), run = std::move(run)](TNotifyUI&, const std::string& name) {
            run(IndexOf(name, names));
            return true;
          }};
}

// The context the actions work in. They capture this, so the object has to stay alive while an
// entry can still run, which InstallCommandBlocks arranges. The frame is held by reference and
// must outlive the entries too.
class CommandBlocks {
 public:
  CommandBlocks(CMainFrame& frame, CommandBlockOptions options)
      : frame_(frame), options_(std::move(options)) {}

  std::vector<Entry> SecondBlock();
  std::vector<Entry> ThirdBlock();
  std::vector<Entry> QuoteBoardEntries();
  std::vector<Entry> ManualOrderEntries();
  std::vector<Entry> PositionEntries();
  std::vector<Entry> OrderListEntries();
  std::vector<Entry> PanelEntries();

 private:
  // Fetched from the state on each call and not cached, so a command uses the controller that is
  // set when the click comes. The pointer is not checked and must be set by then.
  IStrategyPagesController& pages() { return *frame_.state().pages; }
  IMarketWatchController& market() { return *frame_.state().market; }
  CControlUI* Find(const std::string& name) { return frame_.paint_manager().FindControl(name); }
  // The page's own control of a list command ("lt." names become "pt." on the paper page).
  CControlUI* FindPageControl(const std::string& live_name) {
    return Find(PageControlName(frame_.state().current_strategy_page, live_name));
  }
  void SelectPageTab(const std::string& live_layout, int page) {
    // A dynamic_cast of a null pointer gives null, so both a missing control and one of another
    // type leave the tabs as they are.
    if (auto* tabs = dynamic_cast<CTabLayoutUI*>(FindPageControl(live_layout))) tabs->SelectItem(page);
  }
  void OpenApiDocument();
  void ShowPaperPanel(const std::string& name);
  void FlipHistoryFlag(bool& flag, const std::string& button, const char* on_text, const char* off_text);

  CMainFrame& frame_;
  CommandBlockOptions options_;
};

// The folder from the options comes first, and the executable's folder is used only when that is
// empty. With no folder or no document the click ends silently; only a failed opening is logged.
void CommandBlocks::OpenApiDocument() {
  std::filesystem::path folder = options_.program_dir;
  if (folder.empty()) folder = zov::os::ExecutableDir();
  if (folder.empty()) return;
  const std::optional<std::filesystem::path> document = FindApiDocument(folder);
  if (!document) return;
  const zov::Status opened = zov::os::LocalFileOpener(options_.launcher).Open(*document);
  if (!opened.ok()) spdlog::warn("API 文档未打开: {}", opened.message());
}

// The part after "pt.show." picks the panel: "pt.show.orders" flips "pt.panel.orders". The name
// must carry that prefix, as the Prefix entry in SecondBlock requires, or the suffix would be cut
// at the wrong place.
void CommandBlocks::ShowPaperPanel(const std::string& name) {
  // Only a panel of the same suffix answers; a switch without one does nothing.
  CControlUI* panel = Find("pt.panel." + name.substr(std::string_view("pt.show.").size()));
  if (panel == nullptr) return;
  panel->SetVisible(!panel->IsVisible());
  panel->NeedParentUpdate();
}

void CommandBlocks::FlipHistoryFlag(bool& flag, const std::string& button, const char* on_text,
                                    const char* off_text) {
  // The flag is flipped even when the button is not found, so the state does not depend on the
  // layout. The caption follows the new value and tells what the next click will do.
  flag = !flag;
  if (CControlUI* control = FindPageControl(button)) {
    quorvel::app::SetI18nText(control, flag ? on_text : off_text);
  }
}

std::vector<Entry> CommandBlocks::SecondBlock() {
  // This action and the next two pass the clicked name on unchanged and leave it to the controller
  // to tell the buttons apart. That is why one action can be copied into many entries.
  const Action delete_strategy = Does(
      [this](TNotifyUI&, const std::string& name) { pages().StrategyLists().ConfirmDeleteStrategy(name); });
  const Action toggle_panel =
      Does([this](TNotifyUI&, const std::string& name) { pages().PageFrame().TogglePanel(name); });
  const Action indicator =
      Does([this](TNotifyUI&, const std::string& name) { market().OnPageIndicatorClick(name); });
  // names and pages run in parallel and must be equally long, since the position found in names is
  // used unchecked on pages. In the second row below "top.menu.zndp" has position 2 and so opens
  // page 5. Inside the lambda pages means this list and not the method.
  const auto top_pages = [this](std::vector<std::string> names, std::vector<int> pages) {
    return Indexed(std::move(names), [this, pages](int index) { frame_.SwitchTopPage(pages[index]); });
  };

  std::vector<Entry> block = {
      {ClickChain::Names({"delete.research", "delete.backtest", "delete.stockselection"}), delete_strategy},
      {ClickChain::Names({"ss.switch.universe", "ss.switch.handicap"}), toggle_panel},
      {ClickChain::Names({"delete.papertrading", "delete.livetrading"}), delete_strategy},
      {ClickChain::Names({"bt.strategy.toggle", "bt.strategy.expand", "pt.strategy.toggle",
                          "pt.strategy.expand", "lt.strategy.toggle", "lt.strategy.expand"}),
       Does([this](TNotifyUI&, const std::string& name) {
         // The numbers follow the strategy menu row: backtest 1, paper 2, live 3. The final 1
         // stands for the "bt." names, the only others the test lets through.
         const int page = name.rfind("lt.strategy.", 0) == 0 ? 3 : name.rfind("pt.strategy.", 0) == 0 ? 2 : 1;
         pages().PageFrame().FoldStrategyList(page);
       })},
      {ClickChain::Names({"showcode.backtest", "bt.switch.code"}), toggle_panel},
      {ClickChain::Names({"bt.switch.universe"}), toggle_panel},
      {ClickChain::Names({"bt.switch.chart"}), toggle_panel},
      {ClickChain::Names({"bt.kline.toggle"}), toggle_panel},
      {ClickChain::Names(
           {"bt.metrics.toggle", "bt.equity.toggle", "bt.pos.toggle", "bt.orders.toggle", "bt.close.toggle"}),
       toggle_panel},
      {ClickChain::Names({"bt.switch.trades"}), toggle_panel},
      {ClickChain::Names({"bt.switch.log"}), toggle_panel},
      {ClickChain::Names({"bt.kline.maximize", "bt.kline.restore"}), toggle_panel},
      {ClickChain::Names({"showcode.papertrading", "pt.switch.code", "pt.toolbar.code"}), toggle_panel},
      {ClickChain::Names({"pt.switch.log", "pt.switch.quotelist", "pt.switch.quote", "pt.switch.position"}),
       toggle_panel},
      {ClickChain::Prefix("pt.show."),
       Does([this](TNotifyUI&, const std::string& name) { ShowPaperPanel(name); })},
      {ClickChain::Names({"rs.switch.code", "rs.toolbar.code"}), toggle_panel},
      {ClickChain::Names({"rs.switch.log"}), toggle_panel},
      {ClickChain::Names({"showcode.livetrading"}), toggle_panel},
      top_pages({"top.menu.home", "top.menu.news", "top.menu.my"}, {0, 1, 2}),
      Indexed({"watchlist.group.0", "watchlist.group.1"},
              [this](int group) {
                // The new group is put into the state and the controller before the save and the
                // refresh, so that both come after the change.
                frame_.state().watchlist_group = group;
                market().SetWatchlistGroup(group);
                market().SaveWatchlistGroups();
                market().RefreshWatchlistView();
              }),
      {ClickChain::Names({"zndp.watchlist.add.stocks.a", "zndp.watchlist.add.stocks.hk"}),
       Does([this](TNotifyUI&, const std::string&) {
         // Both add buttons do the same: the name is ignored and the symbol selected at the moment
         // of the click is added.
         market().AddWatchlistSymbol(frame_.state().selected_symbol);
       })},
      {ClickChain::Names({"watchlist.remove.symbol"}), Does([this](TNotifyUI&, const std::string&) {
         market().RemoveWatchlistSymbol(frame_.state().selected_symbol);
       })},
      top_pages({"top.menu.market", "top.menu.quantstocks", "top.menu.zndp", "top.menu.strategy",
                 "top.menu.stockselection"},
                {3, 4, 5, 6, 7}),
      // The agent's dock listens to this click itself; a second toggle here would undo it.
      {ClickChain::Names({"top.menu.aiagent"}), Does([](TNotifyUI&, const std::string&) {})},
      {ClickChain::Names({"top.menu.apidoc"}),
       Does([this](TNotifyUI&, const std::string&) { OpenApiDocument(); })},
      // The chrome registers the help popup under its button.
      {ClickChain::Names({"top.menu.help"}), Does([](TNotifyUI&, const std::string&) {})},
      top_pages({"top.menu.community"}, {9}),
      Indexed({"top.menu.trade", "flashorder.buy", "flashorder.sell"},
              [this](int index) {
                // Shifts the position so that buy becomes 0 and sell 1, while the plain trade menu
                // item gives -1 and so names neither side.
                pages().Windows().OpenQuickOrderWindow(index - 1, frame_.state().selected_symbol);
              }),
      {ClickChain::Names({"zndp.btn.open.new.window"}), Does([this](TNotifyUI&, const std::string&) {
         market().OpenZndpDetachWindow(frame_.state().current_zndp_market);
       })},
      Indexed({"zndp.menu.stocks.a", "zndp.menu.stocks.hk", "zndp.menu.stocks.us", "zndp.menu.futures.cn",
               "zndp.menu.futures.hk", "zndp.menu.foreign"},
              [this](int market_index) {
                frame_.SwitchZndpMarket(market_index);
                // The A-share and China-futures pages re-sort their four lists.
                const char* family = market_index == 0 ? "stocks" : market_index == 3 ? "futures" : nullptr;
                // Only positions 0 and 3 have a family, so for the other markets the switch above
                // is all that happens.
                if (family == nullptr) return;
                for (int n = 1; n <= 4; ++n) {
                  // For market 0 this runs from "window.zndp.list1.stocks" to
                  // "window.zndp.list4.stocks"; the names have to match the lists in the layout.
                  market().SortListRows("window.zndp.list" + std::to_string(n) + "." + family);
                }
              }),
      Indexed({"strategy.menu.research", "strategy.menu.backtest", "strategy.menu.papertrading",
               "strategy.menu.livetrading", "strategy.menu.tradeescrow"},
              [this](int page) { frame_.SwitchStrategyPage(page); }),
      Indexed({"btn.zndp.all", "btn.zndp.index", "btn.zndp.zov", "btn.zndp.hotspot", "btn.zndp.position",
               "btn.zndp.rd1", "btn.zndp.rd2", "btn.zndp.rd3", "btn.zndp.rd4", "btn.zndp.rd5"},
              [this](int category) {
                // The category is the button's position, from 0 for "btn.zndp.all" to 9 for
                // "btn.zndp.rd5". A name inserted in the middle would shift the category of each
                // button after it.
                frame_.state().zndp_category = category;
                market().FillZndpStocksLists(category);
              }),
      {ClickChain::Names({"btn.normal", "btn.DK"}), indicator},
      {ClickChain::Names({"btn.EMA", "btn.ZOV", "btn.MA", "btn.MA2", "btn.BOLL", "btn.SAR", "btn.GMMA",
                          "btn.Turtle", "btn.WAVE", "btn.TRENDCH", "btn.OSCBOX", "btn.123LAW", "btn.LK"}),
       indicator},
      {ClickChain::Names({"btn.VOL", "btn.MACD", "btn.RSI", "btn.KDJ", "btn.OBV", "btn.CCI", "btn.TCNT",
                          "btn.Delta", "btn.ATR", "btn.ADX", "btn.SKDJ", "btn.WR", "btn.HMM"}),
       indicator},
      {ClickChain::Names({"btn.livetrading.split", "btn.pt.split"}),
       Does([this](TNotifyUI& msg, const std::string&) { market().ShowChartLayoutMenu(msg.pSender); })},
      {ClickChain::Names({"btn.livetrading.multisymbol", "btn.pt.multisymbol"}),
       Does([this](TNotifyUI& msg, const std::string&) { market().ShowChartsPerPageMenu(msg.pSender); })},
      Indexed({"btn.livetrading.multisymbol.prev", "btn.pt.multisymbol.prev",
               "btn.livetrading.multisymbol.next", "btn.pt.multisymbol.next"},
              [this](int index) { market().TurnMultiSymbolPage(index < 2 ? -1 : 1); }),
      {ClickChain::Names({"btn.livetrading.multisymbol.exit", "btn.pt.multisymbol.exit"}),
       Does([this](TNotifyUI&, const std::string&) { market().ExitMultiSymbolMode(); })},
      {ClickChain::Names({"btn.hide"}), indicator},
      Indexed({"fsbtn", "min1btn", "min3btn", "min5btn", "min15btn", "min30btn", "min60btn", "min120btn",
               "daybtn", "weekbtn", "sec5btn", "sec15btn", "sec30btn"},
              [this](int index) {
                // The buttons' order as the table lists them; the chart period index the bars use.
                static constexpr int kPeriodIndex[] = {9, 0, 10, 1, 2, 3, 4, 5, 6, 7, 11, 12, 13};
                // The table must keep the length and order of the names above, as the index is not
                // checked. For example "min3btn" is at position 2 and gives 10, and "daybtn" at
                // position 8 gives 6. No button here gives 8.
                market().OnPeriodButton(kPeriodIndex[index]);
              }),
  };
  return block;
}

// Joins the five lists in a fixed order. A new group of commands takes effect only once it is
// added here.
std::vector<Entry> CommandBlocks::ThirdBlock() {
  std::vector<Entry> block;
  // The returned vector lives until the loop ends, so its entries can be moved out instead of
  // copied.
  for (Entry& entry : QuoteBoardEntries()) block.push_back(std::move(entry));
  for (Entry& entry : ManualOrderEntries()) block.push_back(std::move(entry));
  for (Entry& entry : PositionEntries()) block.push_back(std::move(entry));
  for (Entry& entry : OrderListEntries()) block.push_back(std::move(entry));
  for (Entry& entry : PanelEntries()) block.push_back(std::move(entry));
  return block;
}

// The market views: multi-period, side panels, quote boards, pool periods.
std::vector<Entry> CommandBlocks::QuoteBoardEntries() {
  // The first four entries hand over the clicked name itself, so renaming a button also changes
  // what the controller receives. The last one passes a flag: "btn.zndp.stocks.short" has position
  // 1 and gives true.
  return {
      {ClickChain::Names({"mzqbtn1", "mzqbtn2", "mzqbtn4", "mzqbtn5", "mzqbtn135"}),
       Does([this](TNotifyUI&, const std::string& name) { market().OnMultiPeriodButton(name); })},
      {ClickChain::Names({"btn.zndp.plates.stocks", "btn.zndp.news.stocks", "btn.zndp.universe.stocks",
                          "btn.zndp.universe.futures", "btn.zndp.universe.stocks.hk"}),
       Does([this](TNotifyUI&, const std::string& name) { market().ToggleZndpSidePanel(name); })},
      {ClickChain::Names({"switchbtn.quote", "switchbtn.quote.hk", "switchbtn.quote.foreign"}),
       Does([this](TNotifyUI&, const std::string& name) { market().ToggleQuoteBoard(name); })},
      {ClickChain::Names({"btn.zndp.stocks.month", "btn.zndp.stocks.week", "btn.zndp.stocks.day",
                          "btn.zndp.stocks.hour", "btn.zndp.futures.month", "btn.zndp.futures.week",
                          "btn.zndp.futures.day", "btn.zndp.futures.hour", "btn.zndp.stocks.hk.month",
                          "btn.zndp.stocks.hk.week", "btn.zndp.stocks.hk.day", "btn.zndp.stocks.hk.hour"}),
       Does([this](TNotifyUI&, const std::string& name) { market().SetZndpPoolPeriod(name); })},
      Indexed({"btn.zndp.stocks.long", "btn.zndp.stocks.short"},
              [this](int index) { market().ShowZndpLongShort(index == 1); }),
  };
}

// The manual order panel of the live page and its paper twin.
std::vector<Entry> CommandBlocks::ManualOrderEntries() {
  std::vector<std::string> fractions;
  // The numbers must stay single digits, because the action below reads only the last character of
  // the name.
  for (int n = 1; n <= 6; ++n) {
    fractions.push_back("enter_order.position." + std::to_string(n));
    fractions.push_back("pt.enter_order.position." + std::to_string(n));
  }
  // The action works out the field and the direction from the name's parts, so a new stepper must
  // contain ".price." if it changes the price and end in ".up" if it raises the value.
  const std::vector<std::string> steppers = {"enter_order.qty.up",     "pt.enter_order.qty.up",
                                             "enter_order.qty.down",   "pt.enter_order.qty.down",
                                             "enter_order.price.up",   "pt.enter_order.price.up",
                                             "enter_order.price.down", "pt.enter_order.price.down"};

  return {
      {ClickChain::Names({"createorder.buy_open", "pt.createorder.buy_open", "createorder.sell_open",
                          "pt.createorder.sell_open", "createorder.close", "pt.createorder.close"}),
       Does([this](TNotifyUI&, const std::string& name) {
         // Keeps what follows the last dot, so "pt.createorder.sell_open" and its live twin both
         // give "sell_open" and then 1. The page is told apart only by IsPaperTwin.
         const std::string_view action = std::string_view(name).substr(name.rfind('.') + 1);
         pages().Orders().SubmitManualOrder(action == "buy_open"    ? 0
                                            : action == "sell_open" ? 1
                                                                    : 2,
                                            IsPaperTwin(name));
       })},
      {ClickChain::Names({"ordertype.last", "pt.ordertype.last", "ordertype.bidask", "pt.ordertype.bidask",
                          "ordertype.limit", "pt.ordertype.limit", "ordertype.market",
                          "pt.ordertype.market"}),
       Does([this](TNotifyUI&, const std::string& name) {
         // The order is the type number passed on: last 0, bidask 1, limit 2, market 3. Cutting at
         // the last dot removes the "pt." prefix as well, which IndexOf would not match.
         static const std::vector<std::string> kTypes = {"last", "bidask", "limit", "market"};
         pages().Orders().SetManualOrderType(IndexOf(name.substr(name.rfind('.') + 1), kTypes),
                                             IsPaperTwin(name));
       })},
      {[](const std::string& name) {
         // Tests only the prefix, so a name with a bad tail is still taken by this entry and is
         // then dropped by the range check in the action.
         return name.rfind("market_level.", 0) == 0 || name.rfind("pt.market_level.", 0) == 0;
       },
       Does([this](TNotifyUI&, const std::string& name) {
         const bool paper = IsPaperTwin(name);
         // 13 is the length of "market_level." and 16 that of "pt.market_level."; a renamed prefix
         // needs new numbers here.
         const std::optional<int64_t> level = DecimalTail(name, paper ? 16 : 13);
         // "market_level.10" passes 10, while 11 or a tail that is not a number does nothing. The
         // range also keeps the cast to int exact.
         if (level && *level >= 0 && *level <= 10)
           pages().Orders().SetMarketLevel(static_cast<int>(*level), paper);
       })},
      {ClickChain::Names(fractions), Does([this](TNotifyUI&, const std::string& name) {
         // Turns the last digit into its number, so "pt.enter_order.position.4" gives 4 for the
         // paper page.
         pages().Orders().FillQtyFromPositionFraction(name.back() - '0', IsPaperTwin(name));
       })},
      {ClickChain::Names(steppers), Does([this](TNotifyUI&, const std::string& name) {
         const bool price = name.find(".price.") != std::string::npos;
         // The length check comes first because size() - 3 would wrap round for a shorter name and
         // compare would throw. "pt.enter_order.price.down" ends up as a price step of -1.
         const bool up = name.size() >= 3 && name.compare(name.size() - 3, 3, ".up") == 0;
         pages().Orders().StepManualOrder(price, up ? 1 : -1, IsPaperTwin(name));
       })},
  };
}

// The positions and open lots lists.
std::vector<Entry> CommandBlocks::PositionEntries() {
  // Apart from the open-lot close, these actions ignore the clicked name. The tab commands go by
  // the current strategy page and not by the prefix of the button.
  return {
      {Twins({"lt.position.tab.summary"}), Does([this](TNotifyUI&, const std::string&) {
         // The tab and its buttons change together: page 0 shows the position list's buttons and
         // the detail tab, page 1, hides them.
         SelectPageTab("lt.position.tablayout", 0);
         pages().Trading().ShowPositionListButtons(true);
       })},
      {Twins({"lt.position.tab.detail"}), Does([this](TNotifyUI&, const std::string&) {
         SelectPageTab("lt.position.tablayout", 1);
         pages().Trading().ShowPositionListButtons(false);
       })},
      {Twins({"lt.positions.close_all"}),
       Does([this](TNotifyUI&, const std::string&) { pages().Orders().CloseAllPositions(); })},
      {Twins({"lt.openholds.refresh"}),
       Does([this](TNotifyUI&, const std::string&) { pages().Trading().FillOpenHoldRows(); })},
      // Open-lot closes: the open order id after the 18-character prefix.
      {[](const std::string& name) {
         return name.rfind("lt.openhold.close.", 0) == 0 || name.rfind("pt.openhold.close.", 0) == 0;
       },
       Does([this](TNotifyUI&, const std::string& name) {
         // One length serves both prefixes, since "lt." and "pt." are equally long.
         // "lt.openhold.close.4071" gives 4071.
         const std::optional<int64_t> id = DecimalTail(name, 18);
         // An id of zero or a tail that is not a plain number sends no close. The clicked prefix
         // decides whether the lot is a paper one.
         if (id && *id > 0) pages().Orders().CloseOpenLot(*id, IsPaperTwin(name));
       })},
  };
}

// The order and closed-trade lists.
std::vector<Entry> CommandBlocks::OrderListEntries() {
  // The position is the filter number, from 0 for all to 4 for other, so the order of the names
  // matters. The action takes its own copy, because this local list ends with the method.
  const std::vector<std::string> order_filters = {"lt.orders.filter.all", "lt.orders.filter.pending",
                                                  "lt.orders.filter.filled", "lt.orders.filter.cancelled",
                                                  "lt.orders.filter.other"};

  return {
      {Twins({"lt.orders.cancel_order", "createorder.cancel_order"}),
       Does([this](TNotifyUI&, const std::string&) { pages().Orders().CancelSelectedOrder(); })},
      {Twins({"lt.orders.cancel_all"}),
       Does([this](TNotifyUI&, const std::string&) { pages().Orders().CancelAllOrders(); })},
      {Twins(order_filters), Does([this, order_filters](TNotifyUI&, const std::string& name) {
         pages().Trading().FilterOrders(TwinIndex(name, order_filters));
         // The selected order is dropped after the filter changes and before the list is
         // refreshed, so a row the new filter may hide does not stay selected.
         pages().Trading().ResetSelectedOrder();
         pages().Trading().RefreshOrdersList();
       })},
      {Twins({"lt.orders.tab.today"}), Does([this](TNotifyUI&, const std::string&) {
         SelectPageTab("lt.orders.tablayout", 0);
         pages().Trading().ShowOrderListButtons(true);
       })},
      {Twins({"lt.orders.tab.history"}), Does([this](TNotifyUI&, const std::string&) {
         // Counterpart of the today entry: page 1 of the same tabs, with the order list's buttons
         // hidden.
         SelectPageTab("lt.orders.tablayout", 1);
         pages().Trading().ShowOrderListButtons(false);
       })},
      {Twins({"lt.orders.query"}),
       Does([this](TNotifyUI&, const std::string&) { pages().Trading().QueryHistoryOrders(); })},
      {Twins({"lt.orders.export"}),
       Does([this](TNotifyUI&, const std::string&) { pages().Trading().ExportHistoryOrders(); })},
      {Twins({"lt.orders.history_markers"}), Does([this](TNotifyUI&, const std::string&) {
         // A reference into the frame's state, so FlipHistoryFlag changes the stored value and the
         // call after it already passes the new one. A copy would lose the change after the click.
         bool& flag = frame_.state().history_order_markers;
         FlipHistoryFlag(flag, "lt.orders.history_markers", "隐藏标记", "显示标记");
         pages().Trading().ToggleOrderMarkers(flag);
         pages().Trading().RefreshLiveOrderMarkers();
       })},
      {Twins({"lt.close.tab.today", "lt.close.tab.history"}),
       Does([this](TNotifyUI&, const std::string& name) {
         // The names stand in the order of the tab pages, so the position is the page: today 0,
         // history 1. Twins count as theirs, so "pt.close.tab.history" gives 1 too.
         SelectPageTab("lt.close.tablayout", TwinIndex(name, {"lt.close.tab.today", "lt.close.tab.history"}));
       })},
      {Twins({"lt.close.query"}),
       Does([this](TNotifyUI&, const std::string&) { pages().Trading().QueryHistoryCloses(); })},
      {Twins({"lt.close.history_lines"}), Does([this](TNotifyUI&, const std::string&) {
         // Also a reference into the state, flipped before it is passed on. Here the final refresh
         // goes to the market controller and not to the trading one.
         bool& flag = frame_.state().history_close_lines;
         FlipHistoryFlag(flag, "lt.close.history_lines", "隐藏连线", "开平连线");
         pages().Trading().ToggleOpenCloseLinks(flag);
         market().RefreshLiveOpenCloseLinks();
       })},
      {Twins({"lt.close.export"}),
       Does([this](TNotifyUI&, const std::string&) { pages().Trading().ExportHistoryCloses(); })},
  };
}

// The panels' switches, the news links, the stock pool and the log file.
std::vector<Entry> CommandBlocks::PanelEntries() {
  const Action toggle_panel =
      Does([this](TNotifyUI&, const std::string& name) { pages().PageFrame().TogglePanel(name); });

  // These entries compare literal names and do not use Twins, so a "pt." button counts only where
  // it is listed. The "lt.show." switches go to TogglePanel, while the "pt.show." ones are handled
  // by ShowPaperPanel in the second block.
  return {
      {ClickChain::Names({"lt.switch.code", "lt.toolbar.code"}), toggle_panel},
      {ClickChain::Names({"lt.kline.switch.strategylist", "pt.kline.switch.strategylist",
                          "pt.kline.switch.quote", "ss.kline.switch.strategylist"}),
       toggle_panel},
      {ClickChain::Names({"lt.switch.log", "lt.switch.quotelist", "lt.switch.position", "lt.switch.quote",
                          "lt.switch.news"}),
       toggle_panel},
      {ClickChain::Prefix("lt.news.item."),
       Does([this](TNotifyUI&, const std::string& name) { pages().Trading().OpenNewsLink(name); })},
      {ClickChain::Names(
           {"ss.switch.code", "ss.toolbar.code", "ss.switch.log", "ss.switch.quotelist", "ss.switch.quote"}),
       toggle_panel},
      {ClickChain::Names({"lt.show.overview", "lt.show.order", "lt.show.position", "lt.show.orders",
                          "lt.show.closeposition", "lt.show.plchart"}),
       toggle_panel},
      {ClickChain::Names({"lt.universe.mode.pool", "lt.universe.import", "lt.universe.add",
                          "lt.universe.remove", "bt.universe.import", "bt.universe.add", "bt.universe.remove",
                          "lt.universe.mode.zndp"}),
       Does([this](TNotifyUI&, const std::string& name) { pages().Trading().EditStockPool(name); })},
      {ClickChain::Names({"lt.stgylog.view"}),
       Does([this](TNotifyUI&, const std::string&) { pages().Logs().ViewStrategyLogFile(); })},
  };
}

}  // namespace

// True for the name itself, for "pt." put before it, and for its "lt." replaced by "pt.". So
// "pt.createorder.cancel_order" matches "createorder.cancel_order", and "pt.orders.export" matches
// "lt.orders.export". The reverse does not hold: a live click never matches a "pt." name in the
// list.
bool PagePrefixedName(std::string_view clicked, std::string_view live_name) {
  // Without this an empty list entry would match an empty click, and also a bare "pt.".
  if (live_name.empty()) return false;
  if (clicked == live_name) return true;
  if (clicked.rfind("pt.", 0) != 0) return false;
  const std::string_view rest = clicked.substr(3);
  return rest == live_name || (live_name.rfind("lt.", 0) == 0 && live_name.substr(3) == rest);
}

// Changes only "lt." names, and only on the paper page: there "lt.close.tablayout" becomes
// "pt.close.tablayout". Names without that prefix come back as they are on every page.
std::string PageControlName(int strategy_page, std::string_view name) {
  if (strategy_page == kPaperPage && name.rfind("lt.", 0) == 0) return "pt." + std::string(name.substr(3));
  return std::string(name);
}

std::vector<std::filesystem::path> ApiDocumentCandidates(const std::filesystem::path& program_dir) {
  // A path that ends in a separator has no file name, and its parent_path is the same folder
  // without the separator. Without this step "/opt/app/" would give "/opt/app" as the parent
  // below, and the second candidate would repeat the first.
  const std::filesystem::path folder = program_dir.has_filename() ? program_dir : program_dir.parent_path();
  const std::filesystem::path parent = folder.parent_path();
  const char* const kFile = "strategy-python-api.html";
  // The order is the priority: the program's own docs folder, then the one beside the program
  // folder, then the one inside a named sibling folder.
  return {folder / "docs" / kFile, parent / "docs" / kFile, parent / "Tavrino" / "docs" / kFile};
}

std::optional<std::filesystem::path> FindApiDocument(const std::filesystem::path& program_dir) {
  return zov::os::FirstExistingFile(ApiDocumentCandidates(program_dir));
}

// Puts both history switches back to off. It sets only the flags and the captions and asks for no
// redraw, so markers or lines already on the chart are left to the caller.
void ResetHistoryToggles(CMainFrame& frame) {
  frame.state().history_order_markers = false;
  frame.state().history_close_lines = false;
  // The captions must equal the off texts that the two history commands pass to FlipHistoryFlag,
  // or a button would read differently after a reset than after a click.
  const std::pair<const char*, const char*> kButtons[] = {{"orders.history_markers", "显示标记"},
                                                          {"close.history_lines", "开平连线"}};
  for (const auto& [stem, caption] : kButtons) {
    // Covers the buttons of both pages, whereas a click renames only the one on the current page.
    // A button that is not found is skipped.
    for (const char* prefix : {"lt.", "pt."}) {
      if (CControlUI* button = frame.paint_manager().FindControl(std::string(prefix) + stem)) {
        quorvel::app::SetI18nText(button, caption);
      }
    }
  }
}

void InstallCommandBlocks(ClickChain& chain, CMainFrame& frame, CommandBlockOptions options) {
  // Shared because many commands need the same object after this function returns; the copies held
  // by the commands then keep it alive.
  auto blocks = std::make_shared<CommandBlocks>(frame, std::move(options));
  // Every command keeps the blocks' state alive as long as the chain holds it.
  const auto keep = [&blocks](std::vector<Entry> entries) {
    for (Entry& entry : entries) {
      // The inner action holds only a bare this, so the wrapper adds a shared pointer next to it.
      // The old action is moved into the capture before the new one is assigned to entry.run. The
      // tests need no wrapper, as none of them captures the object.
      entry.run = [blocks, run = std::move(entry.run)](TNotifyUI& msg, const std::string& name) {
        return run(msg, name);
      };
    }
    return entries;
  };
  // By the time the entries are handed over they already own the blocks, so the chain needs no
  // knowledge of CommandBlocks.
  chain.SetBlock(ClickChain::kSecondBlock, keep(blocks->SecondBlock()));
  chain.SetBlock(ClickChain::kThirdBlock, keep(blocks->ThirdBlock()));
}

}  // namespace quorvel::mainframe
