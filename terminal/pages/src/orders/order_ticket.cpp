// The paper and live order tickets: placing, pricing, sizing and steps; close
// all, lot close and cancel all. Orders leave through the strategy engine's
// forwarding; a refusal shows the service's text.

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <limits>

#include "app/dialog_kit/ui_language.h"
#include "mainframe/main_frame.h"
#include "mainframe/results/posted_results.h"
#include "net/reference_data.h"
#include "net/user_context.h"
#include "pages/frame/page_model.h"
#include "pages/frame/page_state.h"
#include "pages/frame/strategy_pages_controller.h"
#include "pages/orders/close_all_dialog.h"
#include "pages/orders/order_entry.h"
#include "pages/orders/order_entry_page_controller.h"
#include "strategy/order_forwarding.h"
#include "strategy/strategy_context.h"
#include "zov/uikit/option_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/tab_layout_ui.h"

namespace quorvel::pages {

using quorvel::net::CurrentReferenceData;
using quorvel::net::TradeReply;

using namespace zov::uikit;
namespace forwarding = quorvel::strategy;

namespace {

// The number at the start of a text; 0 without one.
double LeadingNumber(const std::string& text) {
  // Parsing stops at the first character that does not fit, so "12.5x" gives 12.5.
  return std::strtod(text.c_str(), nullptr);
}
int32_t LeadingInteger(const std::string& text) {
  // "100.5" gives 100 and an empty text 0, which PlaceOrder then refuses as a quantity.
  return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

const char* NoStrategyText(bool paper) {
  return paper ? "请先选择模拟策略。" : "请先选择实盘策略。";
}

bool HasTradeClient() {
  return quorvel::strategy::StrategyContext::Instance().OrderClient() != nullptr;
}

}  // namespace

// The frame and the page state are held by reference and must outlive the controller; the hooks
// are moved in.
OrderEntryPageController::OrderEntryPageController(quorvel::mainframe::CMainFrame& frame, PageState& state,
                                                   OrderEntryPageHooks hooks)
    : frame_(frame), state_(state), hooks_(std::move(hooks)) {}

OrderEntryPageController::~OrderEntryPageController() = default;

CControlUI* OrderEntryPageController::Find(std::string_view name) const {
  return frame_.paint_manager().FindControl(name);
}

HWND OrderEntryPageController::Window() const {
  return frame_.GetHWND();
}

// Names a control on the page now shown. TicketControlName takes the paper flag instead, for
// callers that are told which ticket they act on.
std::string OrderEntryPageController::PageControlName(std::string_view name) const {
  return quorvel::pages::PageControlName(state_.strategy_page, name);
}

void OrderEntryPageController::ResetOrderQty() {
  if (CControlUI* qty = Find(PageControlName("enter_order.qty"))) qty->SetText("1");
}

void OrderEntryPageController::RegisterOrderRoutes() {
  // The ticket's buttons, its types, levels, fractions and steppers, the
  // cancel buttons and the history toggles are the main window's commands;
  // they reach the overrides below through its seam.
  for (const char* page : {"lt.", "pt."}) {
    const std::string p(page);
    // The handlers capture only this, as the prefix string ends with each loop turn. Both prefixes
    // lead to the same methods, so a method that must tell paper from live reads
    // state_.strategy_page.
    RegisterClick(p + "orders.cancel_all", [this](TNotifyUI&) { CancelAllOrders(); });
    RegisterClick(p + "positions.close_all", [this](TNotifyUI&) { CloseAllPositions(); });
    RegisterClick(p + "openholds.refresh", [this](TNotifyUI&) { FillOpenHoldRows(); });
    // The order filters and the order and position tabs are the main window's
    // list commands; they call FilterOrders, ResetSelectedOrder and the button toggles.
    RegisterClick(p + "close.query", [this](TNotifyUI&) { QueryHistoryCloses(); });
    RegisterClick(p + "orders.query", [this](TNotifyUI&) { QueryHistoryOrders(); });
    RegisterClick(p + "close.export", [this](TNotifyUI&) { ExportHistoryCloses(); });
    RegisterClick(p + "orders.export", [this](TNotifyUI&) { ExportHistoryOrders(); });
  }
}

std::string OrderEntryPageController::TicketControlName(bool paper, std::string_view name) const {
  return quorvel::pages::PageControlName(paper ? kPagePaper : kPageLive, name);
}

// Action 0 buys to open, 1 sells to open and 2 closes. The ticket has one close button, so 2
// starts as closing a long and PlaceOrder turns it round when the selected position is a short.
void OrderEntryPageController::SubmitManualOrder(int action, bool paper) {
  static constexpr OrderButton kButtons[] = {OrderButton::kBuyOpen, OrderButton::kSellOpen,
                                             OrderButton::kCloseLong};
  if (action < 0 || action > 2) return;
  PlaceOrder(paper, kButtons[action]);
}

// Only the sign of delta counts: 5 moves one step up, just as 1 does.
void OrderEntryPageController::StepManualOrder(bool price, int delta, bool paper) {
  if (delta == 0) return;
  if (price) {
    StepOrderPrice(paper, delta > 0);
  } else {
    StepOrderQty(paper, delta > 0);
  }
}

void OrderEntryPageController::CloseOpenLot(int64_t open_order_id, bool /*paper*/) {
  // Lots are the page's own; an id outside the order ids' range names none.
  if (open_order_id <= 0 || open_order_id > std::numeric_limits<int32_t>::max()) return;
  CloseOpenLot(static_cast<int32_t>(open_order_id));
}

// Checks run from the quote through quantity and price to the strategy, and each failure shows a
// toast and sends nothing. Order type and market level come from the shared trade state, quantity
// and limit price from the edits of the ticket named by paper. A successful order shows no message
// here.
void OrderEntryPageController::PlaceOrder(bool paper, OrderButton button) {
  const std::string& symbol = frame_.state().selected_symbol;
  const auto tick = symbol.empty() ? nullptr : frame_.state().ticks.Latest(symbol);
  if (!tick) {
    frame_.ShowToast(0, "下单", "无法获取行情价格，请稍后重试。");
    return;
  }
  auto text_of = [this, paper](const char* name) {
    CControlUI* control = Find(TicketControlName(paper, name));
    return control != nullptr ? control->GetText() : std::string();
  };
  // The side has to be settled before OrderButtonPrice runs, because closing a short buys at the
  // ask while closing a long sells at the bid. With no selected position, or one no longer in the
  // map, the order stays a sell to close.
  if (button == OrderButton::kCloseLong && Trade().selected_position_id != 0) {
    auto it = Trade().positions.find(fmt::format("{}", Trade().selected_position_id));
    if (it != Trade().positions.end() && it->second && it->second->buysell == 'S')
      button = OrderButton::kCloseShort;
  }
  const int32_t quantity = LeadingInteger(text_of("enter_order.qty"));
  // The typed price matters for limit orders only; the other types take theirs from the tick.
  const double price = OrderButtonPrice(tick, Trade().order_type, Trade().market_level, button,
                                        LeadingNumber(text_of("enter_order.price")));
  const std::string kind = Trade().order_type == kOrderTypeMarket ? "MKT" : "LMT";
  // Written as a negation so that NaN, which strtod can return, is refused along with 0.
  if (quantity <= 0 || !(price > 0)) {
    frame_.ShowToast(0, "下单", "请填写有效的数量和价格");
    return;
  }
  int32_t strategy_id = 0;
  {
    auto context = T_UserContext::Instance();
    // The lock covers only the copy of the id and is released before the order is submitted.
    std::lock_guard lock(context->mutex);
    strategy_id = paper ? context->current_papertrading_id : context->current_livetrading_id;
  }
  if (strategy_id <= 0) {
    frame_.ShowToast(0, "提示", NoStrategyText(paper));
    return;
  }
  TradeReply reply;
  switch (button) {
    case OrderButton::kBuyOpen:
      reply = forwarding::SubmitBuyOpenOrder(strategy_id, tick->symbol, price, quantity, kind);
      break;
    case OrderButton::kSellOpen:
      reply = forwarding::SubmitSellOpenOrder(strategy_id, tick->symbol, price, quantity, kind);
      break;
    case OrderButton::kCloseShort:
      // The last argument is 0 because this close names no opening order; CloseOpenLot passes the
      // lot's id there.
      reply = forwarding::SubmitBuyCloseOrder(strategy_id, tick->symbol, price, quantity, kind, 0);
      break;
    case OrderButton::kCloseLong:
      reply = forwarding::SubmitSellCloseOrder(strategy_id, tick->symbol, price, quantity, kind, 0);
      break;
  }
  if (!reply.ok()) frame_.ShowToast(2, "下单失败", reply.message);
}

// Stores the type, shows the level row for market orders only, and for those reprices the ticket
// at once instead of waiting for the next tick. The range check relies on kOrderTypeMarket being
// the highest type value.
void OrderEntryPageController::SetManualOrderType(int type, bool paper) {
  if (type < 0 || type > kOrderTypeMarket) return;
  Trade().order_type = type;
  if (CControlUI* row = Find(TicketControlName(paper, "layout_market_level")))
    row->SetVisible(type == kOrderTypeMarket);
  if (type != kOrderTypeMarket) return;
  const std::string& symbol = frame_.state().selected_symbol;
  if (const auto tick = frame_.state().ticks.Latest(symbol)) {
    const int digits = Lookups().price_digits ? Lookups().price_digits(symbol) : -1;
    // The doubled braces are literal ones, so 2 digits build the format "{:.2f}". A negative digit
    // count, also used when no lookup is set, falls back to 2.
    UpdateOrderTicketPrices(*tick, fmt::format("{{:.{}f}}", digits < 0 ? 2 : digits),
                            QuotePriceForOrder(*tick));
  }
}

void OrderEntryPageController::SetMarketLevel(int level, bool paper) {
  if (level < 0 || level > 10) return;
  // The level must be stored first, since SetManualOrderType reprices the ticket from it. Picking
  // a level therefore also switches the ticket to a market order.
  Trade().market_level = level;
  SetManualOrderType(kOrderTypeMarket, paper);
}

// Writes the quantity that one part in divisor of the available cash can buy. With 120000
// available, divisor 4 and a price of 10, an A-share ticket gets 3000. The quantity is left as it
// was when no price can be found.
void OrderEntryPageController::FillQtyFromPositionFraction(int divisor, bool paper) {
  if (divisor < 1 || divisor > 6) return;
  Trade().order_fraction = divisor;
  CControlUI* qty = Find(TicketControlName(paper, "enter_order.qty"));
  if (qty == nullptr) return;
  const std::string& symbol = frame_.state().selected_symbol;
  double price = 0;
  if (const auto tick = frame_.state().ticks.Latest(symbol); tick && tick->price >= 1e-6) price = tick->price;
  if (price < 1e-6) {
    // Without a usable last price, the one in the ticket's price edit is used.
    if (CControlUI* edit = Find(TicketControlName(paper, "enter_order.price"))) {
      price = LeadingNumber(edit->GetText());
    }
  }
  if (price < 1e-6) return;
  const double cash = paper ? Trade().paper_available : Trade().live_available;
  qty->SetText(fmt::format("{}", SizeOrderByFraction(cash, divisor, price, IsAShareSymbol(symbol))));
}

void OrderEntryPageController::StepOrderQty(bool paper, bool up) {
  CControlUI* qty = Find(TicketControlName(paper, "enter_order.qty"));
  if (qty == nullptr) return;
  // An empty quantity reads as 0, so a step up gives 100 for an A-share and 1 for the rest; the
  // result does not go below 0.
  qty->SetText(fmt::format("{}", StepOrderQuantity(LeadingInteger(qty->GetText()), up,
                                                   IsAShareSymbol(frame_.state().selected_symbol))));
}

void OrderEntryPageController::StepOrderPrice(bool paper, bool up) {
  CControlUI* edit = Find(TicketControlName(paper, "enter_order.price"));
  if (edit == nullptr) return;
  // One cent and two decimals hold until the reference data knows the symbol. A price tick of 0 or
  // less is passed over, as stepping by it would not move the price the right way.
  double tick = 0.01;
  int digits = 2;
  if (const auto data = CurrentReferenceData()) {
    if (const auto* market = data->FindMarketSymbol(frame_.state().selected_symbol)) {
      digits = market->decimal;
      if (market->price_tick > 0) tick = market->price_tick;
    }
  }
  // With a tick of 0.2, 3850.4 steps up to 3850.6; the floor of 0 keeps a step down from giving a
  // negative price.
  const double next = std::max(LeadingNumber(edit->GetText()) + (up ? tick : -tick), 0.0);
  edit->SetText(FormatPrice(next, digits));
}

void OrderEntryPageController::CancelSelectedOrder() {
  const auto& orders = frame_.results().orders_by_id();
  auto it = orders.find(Trade().selected_order_id);
  if (Trade().selected_order_id == 0 || it == orders.end() || !it->second) return;
  const Py_StrategyOrder& order = *it->second;
  // Only status 1 and 2 count as cancellable, the same test that CancelAllOrders uses; change both
  // together.
  if (order.status != 1 && order.status != 2) return;
  const TradeReply reply = forwarding::SubmitCancelOrder(order.strategy_id, order.orderid, order.symbol);
  if (!reply.ok()) frame_.ShowToast(2, "撤单失败", reply.message);
}

// Works in three stages: collect what can be closed, ask the user, then send one market order per
// position. A refused order does not stop the rest, and only the first refusal text is shown, even
// if other orders were accepted.
void OrderEntryPageController::CloseAllPositions() {
  const bool paper = state_.strategy_page == kPagePaper;
  const int32_t strategy_id = PageStrategyId();
  if (strategy_id <= 0 || !HasTradeClient()) {
    frame_.ShowToast(0, "提示", NoStrategyText(paper));
    return;
  }
  // Keeps its own copy of what each order needs, because rows is moved into the confirmation and
  // the position map may change while the dialog is open.
  struct Item {
    std::string symbol;
    int side;
    int volume;
    double reference;
  };
  std::vector<Item> items;
  std::vector<CloseAllDialogRow> rows;
  for (const auto& [key, position] : Trade().positions) {
    if (!position) continue;
    // Frozen volume is left out: 500 held with 200 frozen closes 300, and a fully frozen position
    // is skipped.
    const int closable = position->volume - position->freeze_volume;
    if (closable <= 0) continue;
    items.push_back({position->symbol, position->buysell, closable, position->avg_price});
    rows.push_back({position->symbol, LookupSymbolName(position->symbol), position->buysell, closable,
                    position->avg_price});
  }
  if (items.empty()) {
    frame_.ShowToast(0, "提示", "当前没有可平仓的持仓。");
    return;
  }
  // When close_all_confirm_ is set it answers in place of the dialog. Just one branch runs, so
  // rows is moved once.
  const bool confirmed = close_all_confirm_ ? close_all_confirm_(std::move(rows)) : [&] {
    CCloseAllPositionsDialog dialog(std::move(rows));
    return dialog.RunModal(Window(), "确认全部平仓") == quorvel::mainframe::kDialogConfirmed;
  }();
  if (!confirmed) return;
  int accepted = 0;
  std::string refusal;
  for (const Item& item : items) {
    // Quotes are read after the confirmation, so the time spent in the dialog does not age the
    // price.
    const auto tick = frame_.state().ticks.Latest(item.symbol);
    double price = 0;
    if (tick) {
      price = DepthPrice(tick, Trade().market_level);
      if (price < 1e-9) {
        // A long is sold, so it looks at the bids, and a short at the asks. If the chosen depth
        // has no price, the fifth level, the best quote and the last price are tried in turn.
        const auto& side = item.side == 'B' ? tick->bid_price : tick->ask_price;
        price = side[4] > 1e-6 ? side[4] : side[0] > 1e-6 ? side[0] : tick->price;
      }
    }
    // The average price is the last resort, for example when the symbol has no tick; a position
    // without even that is skipped.
    if (price < 1e-9) price = item.reference;
    if (price < 1e-9) continue;
    const TradeReply reply =
        item.side == 'B'
            ? forwarding::SubmitSellCloseOrder(strategy_id, item.symbol, price, item.volume, "MKT", 0)
            : forwarding::SubmitBuyCloseOrder(strategy_id, item.symbol, price, item.volume, "MKT", 0);
    if (reply.ok()) {
      ++accepted;
    } else if (refusal.empty()) {
      refusal = reply.message;
    }
  }
  if (!refusal.empty()) frame_.ShowToast(2, "平仓失败", refusal);
  // Reached when nothing was accepted and no refusal text was kept, as when each position was
  // skipped for want of a price.
  if (accepted == 0 && refusal.empty()) {
    frame_.ShowToast(2, "平仓失败", "未能提交任何平仓委托，请检查行情是否可用。");
  }
}

// Closes the available volume of a single opening order. The lot is looked up in open_holds by
// order id, so an id missing from that list gets a message asking for a refresh, and no order is
// sent.
void OrderEntryPageController::CloseOpenLot(int32_t open_order_id) {
  const bool paper = state_.strategy_page == kPagePaper;
  const int32_t strategy_id = PageStrategyId();
  if (strategy_id <= 0 || !HasTradeClient()) {
    frame_.ShowToast(0, "提示", NoStrategyText(paper));
    return;
  }
  auto it =
      std::find_if(Trade().open_holds.begin(), Trade().open_holds.end(),
                   [open_order_id](const OpenHoldInfo& hold) { return hold.order_id == open_order_id; });
  if (it == Trade().open_holds.end()) {
    frame_.ShowToast(0, "提示", "未找到该开仓单，请刷新持仓明细后重试。");
    return;
  }
  // A copy, so that the values used for the order and the log do not depend on the list staying
  // unchanged.
  const OpenHoldInfo hold = *it;
  if (hold.available_volume <= 0) {
    frame_.ShowToast(0, "提示", "该开仓单已无可平数量。");
    return;
  }
  double price = 0;
  if (const auto tick = frame_.state().ticks.Latest(hold.symbol)) {
    price = DepthPrice(tick, Trade().market_level);
    if (price < 1e-9) {
      // A long lot sells at the best bid and a short one buys at the best ask; without that quote
      // the last price is taken, and after it the lot's opening price.
      const double level1 = hold.buysell == 'B' ? tick->bid_price[0] : tick->ask_price[0];
      price = level1 > 1e-6 ? level1 : tick->price;
    }
  }
  if (price < 1e-9) price = hold.open_price;
  if (price < 1e-9) {
    frame_.ShowToast(2, "平仓失败", "无法获取行情价格，请稍后重试。");
    return;
  }
  // Passing hold.order_id ties the close to this lot, where the other closes pass 0.
  const TradeReply reply = hold.buysell == 'B'
                               ? forwarding::SubmitSellCloseOrder(strategy_id, hold.symbol, price,
                                                                  hold.available_volume, "MKT", hold.order_id)
                               : forwarding::SubmitBuyCloseOrder(strategy_id, hold.symbol, price,
                                                                 hold.available_volume, "MKT", hold.order_id);
  // Logged before the reply is tested, so refused orders leave a line too.
  spdlog::info("[LOT平仓] 提交 strategy_id:{} 开仓单:{} symbol:{} qty:{} price:{}", strategy_id,
               hold.order_id, hold.symbol, hold.available_volume, price);
  if (!reply.ok()) frame_.ShowToast(2, "平仓失败", reply.message);
  // The rows are filled again after a refusal as well as after a success.
  FillOpenHoldRows();
}

void OrderEntryPageController::CancelAllOrders() {
  // Gathered before the question, so the orders cancelled afterwards are those that were counted
  // in it.
  std::vector<Py_StrategyOrderPtr> pending;
  for (const Py_StrategyOrderPtr& order : frame_.results().today_orders()) {
    if (order && (order->status == 1 || order->status == 2)) pending.push_back(order);
  }
  if (pending.empty()) {
    frame_.ShowToast(0, "提示", "当前没有可撤销的委托。");
    return;
  }
  if (!quorvel::mainframe::ConfirmBox(
          Window(), "确认全撤", fmt::format("确定要撤销全部 {} 笔可撤委托吗？", pending.size()), "全撤")) {
    return;
  }
  if (!HasTradeClient()) {
    frame_.ShowToast(0, "提示", NoStrategyText(state_.strategy_page == kPagePaper));
    return;
  }
  std::string refusal;
  for (const Py_StrategyOrderPtr& order : pending) {
    // Each cancel carries the order's own strategy id, not that of the page shown.
    const TradeReply reply = forwarding::SubmitCancelOrder(order->strategy_id, order->orderid, order->symbol);
    if (!reply.ok() && refusal.empty()) refusal = reply.message;
  }
  if (!refusal.empty()) frame_.ShowToast(2, "撤单失败", refusal);
}

// Refreshes the price edit and the three button captions of the page shown. Ticks for another
// symbol, or while neither ticket page is open, are dropped, so a caller may pass each tick it
// gets.
void OrderEntryPageController::UpdateOrderTicketPrices(const T_TickData& tick,
                                                       const std::string& price_format, double price) {
  if (tick.symbol != frame_.state().selected_symbol) return;
  if (state_.strategy_page != kPagePaper && state_.strategy_page != kPageLive) return;
  double buy = price;
  double sell = price;
  double close = price;
  switch (Trade().order_type) {
    case kOrderTypeOpposite:
      // The buttons show the two sides, while the edit and the close button keep the price passed
      // in.
      buy = tick.ask_price[0];
      sell = tick.bid_price[0];
      break;
    case kOrderTypeMarket:
      // DepthPrice wants a shared pointer, hence the copy of the tick. When the level has no
      // price, the earlier texts stay.
      price = DepthPrice(std::make_shared<const T_TickData>(tick), Trade().market_level);
      if (price <= 1e-9) return;
      buy = sell = close = price;
      break;
    case kOrderTypeLimit:
      // A limit price belongs to the user; writing here would overwrite it on the next tick.
      return;
    default:
      break;
  }
  // fmt::runtime is needed because the format is only known at run time and cannot be checked by
  // the compiler.
  auto format = [&price_format](double value) { return fmt::format(fmt::runtime(price_format), value); };
  if (CControlUI* edit = Find(PageControlName("enter_order.price"))) edit->SetText(format(price));
  const std::pair<const char*, std::string> captions[] = {
      {"createorder.buy_open", format(buy) + "  " + quorvel::app::Tr("买多")},
      {"createorder.sell_open", format(sell) + "  " + quorvel::app::Tr("卖空")},
      {"createorder.close", format(close) + "  " + quorvel::app::Tr("平仓")}};
  for (const auto& [name, caption] : captions) {
    if (CControlUI* control = Find(PageControlName(name))) control->SetText(caption);
  }
}

void OrderEntryPageController::FillPaperOrderPrice(const T_TickData& tick, const std::string& price_format,
                                                   double last_price) {
  UpdateOrderTicketPrices(tick, price_format, last_price);
}

// Fills the ticket named by paper and turns it into a limit order. It returns false only if all
// three edits are missing; with at least one present, it fills what it finds. A side not
// recognised as sell counts as buy, and an offset not recognised as close counts as open.
bool OrderEntryPageController::FillOrderTicket(bool paper, const std::string& symbol, double price,
                                               int32_t quantity, const std::string& side,
                                               const std::string& offset) {
  const std::string p = paper ? "pt." : "";
  CControlUI* symbol_edit = Find(p + "enter_order.symbol");
  CControlUI* price_edit = Find(p + "enter_order.price");
  CControlUI* qty_edit = Find(p + "enter_order.qty");
  if (symbol_edit == nullptr && price_edit == nullptr && qty_edit == nullptr) return false;
  int digits = Lookups().price_digits ? Lookups().price_digits(symbol) : -1;
  // Two decimals replace an unknown digit count or one above 8.
  if (digits < 0 || digits > 8) digits = 2;
  if (symbol_edit != nullptr) symbol_edit->SetText(symbol);
  if (price_edit != nullptr) price_edit->SetText(FormatPrice(price, digits));
  if (qty_edit != nullptr) qty_edit->SetText(fmt::format("{}", quantity));
  const bool sell = side == "sell" || side == "S" || side == "s";
  const bool close = offset == "close" || offset == "C" || offset == "c";
  for (const std::string& name :
       {p + (sell ? "enter_order.sell" : "enter_order.buy"),
        p + (close ? "enter_order.close" : "enter_order.open"), p + "ordertype.limit"}) {
    if (auto* option = dynamic_cast<COptionUI*>(Find(name))) option->Selected(true);
  }
  // With the limit type set, UpdateOrderTicketPrices returns early and leaves the price filled in
  // here alone.
  Trade().order_type = kOrderTypeLimit;
  // The selected symbol is shared by both pages, so it changes only when the filled ticket is the
  // one shown.
  if ((paper && state_.strategy_page == kPagePaper) || (!paper && state_.strategy_page == kPageLive)) {
    frame_.state().selected_symbol = symbol;
  }
  return true;
}

}  // namespace quorvel::pages
