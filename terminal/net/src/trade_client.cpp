/*
 * Sends a strategy's orders, cancellations and hold queries to the trading service as unary gRPC
 * calls. The opening and closing methods all fill an OrderSpec and go through PlaceOrder, which
 * numbers the order from a counter kept per strategy. StrategyAuth sets that counter and the
 * default strategy id, then hands the account state to the ledger. The counters, default id,
 * symbols and account share mutex_, which is not held while a service call runs.
 */
#include "net/trade_client.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "call_unary.h"
#include "detail/service_links.h"
#include "net/call_options.h"
#include "net/data_center_client.h"
#include "net/strategy_ledger.h"
#include "zov/time_text.h"

using quorvel::net::IStrategyLedger;
using quorvel::net::kCodeBuy;
using quorvel::net::kCodeClose;
using quorvel::net::kCodeOpen;
using quorvel::net::kCodeSell;
using quorvel::net::StrategyAuthSnapshot;
using quorvel::net::TradeReply;

using quorvel::net::detail::CallUnary;
using quorvel::net::detail::kNotConnected;
using Stub = strategy::StrategyService::StubInterface;
using zov::FormatLocalDateTime;
using zov::FormatUtcDateTime;
using zov::ValidTimestampOrZero;

// The callers fill this by position in a braced list, so field order is part of the contract.
// Swapping two neighbours of the same type, such as openclose and buysell, would still compile and
// send wrong orders.
struct CTradeClient::OrderSpec {
  int32_t strategy_id = 0;
  std::string symbol;
  int32_t openclose = 0;
  int32_t buysell = 0;
  std::string order_type;
  double price = 0;
  int32_t volume = 0;
  int32_t close_order_id = 0;      // sent only when above 0
  // When null, PlaceOrder writes its log lines without a name and without the close order id.
  const char* log_name = nullptr;  // "SellClose"/"BuyClose" for closing orders
};

namespace {

// The codes are mapped two ways only: whatever is not kCodeOpen becomes "C", and whatever is not
// kCodeBuy becomes 1. An unset code therefore reads as a closing or selling order instead of being
// rejected.
Py_StrategyOrderPtr MakeAuthOrder(const strategy::StrategyOrder& o) {
  auto order = std::make_shared<Py_StrategyOrder>();
  order->strategy_id = o.strategy_id();
  order->orderid = o.order_id();
  order->symbol = o.symbol();
  order->openclose = o.openclose() == kCodeOpen ? "O" : "C";
  order->buysell = o.buysell() == kCodeBuy ? 0 : 1;
  order->price = o.price();
  order->qty = o.volume();
  order->trade_price = o.trade_price();
  order->traded_qty = o.trade_volume();
  order->status = o.status();
  order->timestamp = o.submit_time();
  // Orders are shown in local time, while the holdings and closed trades below use the UTC
  // formatter. Compare the numeric timestamps, not the texts, when matching one against the other.
  order->datetime = FormatLocalDateTime(o.submit_time());
  return order;
}

Py_StrategyOrderPtr MakeOpenHolding(const strategy::StrategyHold& h) {
  auto holding = std::make_shared<Py_StrategyOrder>();
  holding->orderid = h.order_id();
  holding->symbol = h.symbol();
  holding->openclose = h.openclose() == kCodeOpen ? "O" : "C";
  holding->buysell = h.buysell() == kCodeBuy ? 0 : 1;
  holding->price = h.open_price();
  holding->qty = h.open_volume();
  // The assignments run from right to left, so all three sellable quantities start out equal to
  // the full open volume.
  holding->available_qty = holding->avl_sell_qty = holding->real_sell_qty = holding->qty;
  holding->timestamp = h.open_time();
  holding->datetime = FormatUtcDateTime(h.open_time());
  return holding;
}

StrategyOpenCloseOrder MakeClosedTrade(const strategy::StrategyHold& h) {
  StrategyOpenCloseOrder trade;
  trade.symbol = h.symbol();
  trade.open_side = h.buysell() == kCodeBuy ? 0 : 1;
  // Prices are narrowed to float here, which keeps about seven significant digits; profit and
  // commission are passed on without such a cast.
  trade.open_price = static_cast<float>(h.open_price());
  trade.close_price = static_cast<float>(h.close_price());
  trade.open_qty = h.open_volume();
  trade.close_qty = h.close_volume();
  trade.open_time = h.open_time();
  trade.close_time = h.close_time();
  trade.open_datetime = FormatUtcDateTime(h.open_time());
  trade.close_datetime = FormatUtcDateTime(h.close_time());
  trade.profit = h.profit();
  trade.commission = h.commission();
  return trade;
}

// Builds the whole snapshot from the reply alone, without touching the client's state, so it can
// run without the lock.
StrategyAuthSnapshot MakeSnapshot(const strategy::StrategyAuthRsp& rsp) {
  StrategyAuthSnapshot snapshot;
  snapshot.strategy_id = rsp.strategy_id();
  snapshot.max_orderid = rsp.max_orderid();
  // A protobuf getter for an unset message returns a default instance, so a reply without a
  // balance gives zeros here and not a null.
  const strategy::StrategyBalance& b = rsp.strategy_balance();
  // Filled by position: the order must match the fields of the balance struct.
  snapshot.balance = {b.init_cash(),          b.balance(), b.prev_balance(), b.prev_week_balance(),
                      b.prev_month_balance(), b.margin(),  b.close_pl(),     b.commission()};
  for (const auto& o : rsp.strategy_orders()) snapshot.orders.push_back(MakeAuthOrder(o));
  for (const auto& h : rsp.strategy_holds()) {
    // One list of holds feeds two lists. Rows coded open become holdings, rows coded closed become
    // finished trades, and a row with another code is left out of both.
    if (h.openclose() == kCodeOpen) {
      snapshot.open_holdings.push_back(MakeOpenHolding(h));
    } else if (h.openclose() == kCodeClose) {
      snapshot.closed_trades.push_back(MakeClosedTrade(h));
    }
  }
  for (const auto& p : rsp.strategy_positions()) {
    T_Position position;
    position.symbol = p.symbol();
    position.buysell = p.buysell();
    position.multiplier = p.multiplier();
    position.volume = p.volume();
    position.avg_price = p.avg_price();
    position.used_margin = p.used_margin();
    position.freeze_volume = p.freeze_volume();
    snapshot.positions.push_back(std::move(position));
  }
  return snapshot;
}

}  // namespace

// The lambda is called on the spot, so its reference captures are still valid, and the finished
// link is passed to the other constructor. The link is handed on as a pointer to const: stub,
// channel and address are set together before anyone else can see them.
CTradeClient::CTradeClient(std::shared_ptr<grpc::Channel> channel, const std::string& trading_center_address,
                           IStrategyLedger* ledger)
    : CTradeClient(
          [&channel, &trading_center_address] {
            auto link = std::make_shared<Link>();
            link->stub = strategy::StrategyService::NewStub(channel);
            link->channel = channel;
            link->address = trading_center_address;
            return std::shared_ptr<const Link>(std::move(link));
          }(),
          trading_center_address, ledger) {}

// The ledger arrives as a raw pointer and StrategyAuth calls it later, so it must outlive those
// calls. Null is accepted and means that no ledger is updated.
CTradeClient::CTradeClient(std::shared_ptr<const Link> link, const std::string& trading_center_address,
                           IStrategyLedger* ledger)
    : link_(std::move(link)),
      order_channel_url_("ws://" + trading_center_address),
      ledger_(ledger),
      call_timeout_(quorvel::net::timeouts::kDefaultCall) {}

CTradeClient::~CTradeClient() = default;

void CTradeClient::SetAccount(const std::string& name, const std::string& password) {
  std::lock_guard lock(mutex_);
  account_name_ = name;
  account_password_ = password;
}

int32_t CTradeClient::DefaultStrategyId() const {
  std::lock_guard lock(mutex_);
  return strategy_id_;
}

// Returns a copy, so the caller can iterate it while another thread calls SetSymbols.
std::vector<std::string> CTradeClient::Symbols() const {
  std::lock_guard lock(mutex_);
  return symbols_;
}

// The lookup is consulted only for a strategy that has no counter yet; replacing it does not
// change numbers already being counted.
void CTradeClient::SetHighestOrderIdLookup(HighestOrderIdLookup lookup) {
  std::lock_guard lock(mutex_);
  highest_order_id_ = std::move(lookup);
}

// Returns the id for the next order and advances the counter. If the lookup reports 57 for an
// uncounted strategy, the counter starts at 57 and this returns 58, then 59. With no lookup or no
// answer it starts at 1, so the first id is 2.
int32_t CTradeClient::NextOrderId(int32_t strategy_id) {
  HighestOrderIdLookup lookup;
  {
    std::lock_guard lock(mutex_);
    auto known = order_counters_.find(strategy_id);
    if (known != order_counters_.end()) return ++known->second;
    // Copied under the lock so that it can be called after the lock is released, even if
    // SetHighestOrderIdLookup replaces it meanwhile.
    lookup = highest_order_id_;
  }
  // First order of a strategy no authorisation counted: start after what the
  // services already hold (asked outside the lock: it is a service call).
  int32_t start = 1;
  if (lookup) {
    if (const std::optional<int32_t> highest = lookup(strategy_id)) start = std::max(start, *highest);
  }
  std::lock_guard lock(mutex_);
  // Another thread may have added the counter while the lookup ran. try_emplace then keeps the
  // existing value and ignores start, so both threads still get different ids; a plain assignment
  // could hand out the same id twice.
  auto [it, inserted] = order_counters_.try_emplace(strategy_id, start);
  return ++it->second;
}

// The returned function keeps a reference to data_center, which must outlive every client that
// holds the lookup.
CTradeClient::HighestOrderIdLookup quorvel::net::MakeStoredOrderIdLookup(CDataCenterClient& data_center) {
  return [&data_center](int32_t strategy_id) -> std::optional<int32_t> {
    std::vector<Py_StrategyOrderPtr> orders;
    data_center.GetStrategyOrders(strategy_id, orders);
    // Only the list decides: when it is empty the answer is nullopt and NextOrderId keeps its own
    // start value.
    if (orders.empty()) return std::nullopt;
    int32_t highest = 0;
    for (const auto& order : orders) {
      if (order) highest = std::max(highest, order->orderid);
    }
    return highest;
  };
}

// Fails in two ways: the call itself gives no reply, or the service answers with a non-zero code.
// Both return before anything is stored, so an earlier authorisation's strategy id, counter and
// ledger contents stay as they were.
bool CTradeClient::StrategyAuth(const std::string& apikey) {
  if (!link_ || !link_->stub) return false;
  strategy::StrategyAuthReq req;
  req.set_apikey(apikey);
  auto rsp = CallUnary(link_, &Stub::StrategyAuth, req, call_timeout_.count());
  if (!rsp) return false;
  if (rsp->code() != 0) {
    spdlog::error("code:{} message:{}", rsp->code(), rsp->message());
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    strategy_id_ = rsp->strategy_id();
    // Assigned, not merged: a max_orderid of 41 makes 42 the next id whatever the counter held
    // before.
    order_counters_[rsp->strategy_id()] = rsp->max_orderid();
  }
  spdlog::info("code:{} message:{} strategy_id:{} max_orderid:{}", rsp->code(), rsp->message(),
               rsp->strategy_id(), rsp->max_orderid());
  const StrategyAuthSnapshot snapshot = MakeSnapshot(*rsp);
  spdlog::info("加载到策略订单:{}", snapshot.orders.size());
  spdlog::info("加载到策略持仓明细:{}", snapshot.open_holdings.size());
  spdlog::info("加载到策略平仓记录:{}", snapshot.closed_trades.size());
  // Called after mutex_ has been released, so a ledger that calls back into this client does not
  // deadlock.
  if (ledger_) ledger_->ReplaceFromAuthorisation(snapshot);
  return true;
}

void CTradeClient::SetSymbols(const std::vector<std::string>& symbols) {
  std::lock_guard lock(mutex_);
  symbols_ = symbols;
}

TradeReply CTradeClient::PlaceOrder(const OrderSpec& spec) {
  TradeReply reply;
  reply.strategy_id = spec.strategy_id;
  // The id is drawn before the connection check, so an attempt without a connection also uses up a
  // number.
  reply.order_id = NextOrderId(spec.strategy_id);
  if (!link_ || !link_->stub) {
    reply.message = "未连接交易中心，请检查网络或服务器地址";
    return reply;
  }
  strategy::CreateOrderReq req;
  req.set_strategy_id(spec.strategy_id);
  req.set_order_id(reply.order_id);
  req.set_symbol(spec.symbol);
  req.set_openclose(spec.openclose);
  req.set_buysell(spec.buysell);
  req.set_order_type(spec.order_type);
  req.set_price(spec.price);
  req.set_volume(spec.volume);
  // Zero means that no particular opening order is named, and the field is then left unset.
  if (spec.close_order_id > 0) req.set_close_order_id(spec.close_order_id);
  auto rsp = CallUnary(link_, &Stub::CreateOrder, req, call_timeout_.count());
  if (!rsp) {
    if (spec.log_name) {
      spdlog::error("{} 失败: {}", spec.log_name, rsp.message());
    } else {
      spdlog::error("失败");
    }
    reply.message = rsp.message().empty() ? "下单请求失败" : rsp.message();
    return reply;
  }
  if (spec.log_name) {
    spdlog::info("{} code:{} message:{} strategy_id:{} order_id:{} close_order_id:{}", spec.log_name,
                 rsp->code(), rsp->message(), rsp->strategy_id(), rsp->order_id(), spec.close_order_id);
  } else {
    spdlog::info("code:{} message:{} strategy_id:{} order_id:{}", rsp->code(), rsp->message(),
                 rsp->strategy_id(), rsp->order_id());
  }
  reply.code = rsp->code();
  reply.message = rsp->message();
  // If id 12 was sent and the service answers with 20, the counter is raised to 20 and the next
  // order gets 21. An equal or lower id changes nothing.
  if (rsp->code() == 0 && rsp->order_id() > reply.order_id) {
    // The service gave the order another id (ours was taken): count on from it.
    std::lock_guard lock(mutex_);
    int32_t& counter = order_counters_[spec.strategy_id];
    // Orders placed by other threads during the call may already have moved the counter past the
    // returned id; max keeps it from going backwards and repeating ids.
    counter = std::max(counter, rsp->order_id());
  }
  return reply;
}

TradeReply CTradeClient::BuyOpen(int strategy_id, const std::string& symbol, double price, int volume,
                                 const std::string& order_type) {
  return PlaceOrder({strategy_id, symbol, kCodeOpen, kCodeBuy, order_type, price, volume, 0, nullptr});
}

TradeReply CTradeClient::SellOpen(int strategy_id, const std::string& symbol, double price, int volume,
                                  const std::string& order_type) {
  return PlaceOrder({strategy_id, symbol, kCodeOpen, kCodeSell, order_type, price, volume, 0, nullptr});
}

// The unnamed int after volume is accepted but not used. A close_order_id of 0 or less is not
// sent.
TradeReply CTradeClient::SellClose(int strategy_id, const std::string& symbol, double price, int volume, int,
                                   const std::string& order_type, int close_order_id) {
  return PlaceOrder(
      {strategy_id, symbol, kCodeClose, kCodeSell, order_type, price, volume, close_order_id, "SellClose"});
}

TradeReply CTradeClient::BuyClose(int strategy_id, const std::string& symbol, double price, int volume, int,
                                  const std::string& order_type, int close_order_id) {
  return PlaceOrder(
      {strategy_id, symbol, kCodeClose, kCodeBuy, order_type, price, volume, close_order_id, "BuyClose"});
}

// Uses the strategy id from the last successful StrategyAuth, read once when the order is built; a
// later authorisation does not affect it.
TradeReply CTradeClient::BuyOpenLimit(const std::string& symbol, double price, int volume) {
  return PlaceOrder({DefaultStrategyId(), symbol, kCodeOpen, kCodeBuy, "LMT", price, volume, 0, nullptr});
}

TradeReply CTradeClient::SellCloseLimit(const std::string& symbol, double price, int volume) {
  return PlaceOrder({DefaultStrategyId(), symbol, kCodeClose, kCodeSell, "LMT", price, volume, 0, nullptr});
}

// The reply echoes the caller's strategy and order ids, and the id counters are not touched. As in
// PlaceOrder, a missing reply leaves the code at its default and puts the reason in the message.
TradeReply CTradeClient::CancelOrder(int strategy_id, int order_id, const std::string& symbol) {
  TradeReply reply;
  reply.strategy_id = strategy_id;
  reply.order_id = order_id;
  if (!link_ || !link_->stub) {
    reply.message = "未连接交易中心，请检查网络或服务器地址";
    return reply;
  }
  strategy::CancelOrderReq req;
  req.set_strategy_id(strategy_id);
  req.set_order_id(order_id);
  req.set_symbol(symbol);
  auto rsp = CallUnary(link_, &Stub::CancelOrder, req, call_timeout_.count());
  if (!rsp) {
    spdlog::error("失败");
    reply.message = rsp.message().empty() ? "撤单请求失败" : rsp.message();
    return reply;
  }
  spdlog::info("code:{} message:{} strategy_id:{} order_id:{}", rsp->code(), rsp->message(),
               rsp->strategy_id(), rsp->order_id());
  reply.code = rsp->code();
  reply.message = rsp->message();
  return reply;
}

// No connection, a failed call, a refusal and a strategy without holds all return an empty list;
// the call failure and the refusal are told apart only in the log.
std::vector<OpenHoldInfo> CTradeClient::QueryOpenHolds(int strategy_id, const std::string& symbol,
                                                       int buysell) {
  std::vector<OpenHoldInfo> holds;
  if (!link_ || !link_->stub) return holds;
  strategy::QueryOpenHoldsReq req;
  req.set_strategy_id(strategy_id);
  req.set_symbol(symbol);
  req.set_buysell(buysell);
  auto rsp = CallUnary(link_, &Stub::QueryOpenHolds, req, call_timeout_.count());
  if (!rsp) {
    spdlog::error("QueryOpenHolds 失败: {}", rsp.message());
    return holds;
  }
  if (rsp->code() != 0) {
    spdlog::warn("QueryOpenHolds code:{} message:{}", rsp->code(), rsp->message());
    return holds;
  }
  holds.reserve(rsp->holds_size());
  for (const auto& h : rsp->holds()) {
    // Another positional fill: the values must follow the field order of OpenHoldInfo, where
    // several neighbours are numbers that would convert silently.
    holds.push_back({h.order_id(), h.symbol(), h.buysell(), h.multiplier(), h.open_time(), h.open_volume(),
                     h.close_volume(), h.available_volume(), h.open_price(), h.open_margin(), h.stop_loss(),
                     h.target_profit(), h.commission(), h.profit()});
  }
  return holds;
}

void CTradeClient::OnConnected() {
  spdlog::info("连接到交易服务器：{}", order_channel_url_);
}
void CTradeClient::OnDisconnected() {
  spdlog::info("与交易服务器断开：{}", order_channel_url_);
}
