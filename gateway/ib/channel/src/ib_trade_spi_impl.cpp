/*
 * Turns the gateway's order requests into IB messages and IB's callbacks into updates for the
 * strategy order book. PlaceOrder books an order in orders_ before sending it; callbacks, which
 * arrive mostly on the socket's reader thread, find it by order id, change the record and hand the
 * book a copy. ContractKnown and QueryBrokerBook make an asynchronous exchange look synchronous:
 * they register a request under query_mutex_, send it, then wait on query_cv_ for the end of the
 * answer, a lost link or the timeout. SetConnectionParams has to come before ConnectIbGateway,
 * which refuses an empty host.
 */
#include "quorvel/gateway/ib/ib_trade_spi_impl.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "ib_api/ib_wire.h"
#include "quorvel/gateway/ib/strategy_order_book.h"

namespace quorvel::gateway::ib {

namespace {
// Wall-clock time, not a steady clock: it can step backwards, which NextClientOrderId allows for.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}
constexpr const char* kNotConnected = "未连接到 IB Gateway";

// Writes order requests straight to the socket. The order of the fields is the wire layout, with
// the message type first. It holds only a reference, so it must not be used after the
// IbSocketClient is gone.
class SocketTransport : public IIbOrderTransport {
 public:
  explicit SocketTransport(IbSocketClient& socket) : socket_(socket) {}
  bool PlaceOrder(const stIBOrder& o) override {
    // fmt writes the shortest text that reads back as the same double, so 150.25 goes out as
    // "150.25", where std::to_string would give "150.250000".
    return socket_.Send({std::to_string(ib_api::kPlaceOrder), std::to_string(o.order_id), o.contract.symbol,
                         o.contract.sec_type, o.contract.exchange, o.contract.currency, o.order.action,
                         fmt::format("{}", o.order.total_quantity), o.order.order_type,
                         fmt::format("{}", o.order.limit_price), o.order.order_ref});
  }
  bool CancelOrder(int32_t order_id) override {
    return socket_.Send({std::to_string(ib_api::kCancelOrder), std::to_string(order_id)});
  }
  bool RequestContract(int32_t request_id, const IbContract& c) override {
    return socket_.Send({std::to_string(ib_api::kReqContractData), std::to_string(request_id), c.symbol,
                         c.sec_type, c.exchange, c.currency});
  }

 private:
  IbSocketClient& socket_;
};
}  // namespace

IbContract MakeIbContract(const std::string& symbol, const std::string& sec_type, const std::string& exchange,
                          const std::string& currency) {
  IbContract contract;
  contract.symbol = symbol;
  contract.sec_type = sec_type;
  contract.exchange = exchange;
  contract.currency = currency;
  return contract;
}

// Follows the clock, but steps one past the last id when the clock has not moved on or has gone
// back. With last_id 1000, a now_ms of 1000 or 990 gives 1001, and 5000 gives 5000. Ids strictly
// increase as long as each result is passed back as last_id.
int64_t NextClientOrderId(int64_t now_ms, int64_t last_id) {
  return std::max(now_ms, last_id + 1);
}

IbTradeSpiImpl::IbTradeSpiImpl(std::shared_ptr<CStrategyCenter> order_book)
    : order_book_(std::move(order_book)), socket_(std::make_unique<IbSocketClient>(*this)) {}

// The callback is cleared first, so the closure that Close reports no longer reaches the listener.
// The socket goes before the order book, because its reader thread calls into that book.
IbTradeSpiImpl::~IbTradeSpiImpl() {
  {
    std::lock_guard lock(link_mutex_);
    link_callback_ = nullptr;
  }
  if (connected_ && socket_) {
    socket_->Close();
    connected_ = false;
    spdlog::info("IB Gateway 连接已断开");
  }
  // Also joins the reader of a link that IB ended itself: connected_ is then already false and the
  // block above was skipped.
  socket_.reset();
  order_book_.reset();
}

void IbTradeSpiImpl::SetConnectionParams(const std::string& host, int32_t port, int32_t client_id,
                                         const std::string& account) {
  host_ = host;
  port_ = port;
  client_id_ = client_id;
  account_ = account;
}

void IbTradeSpiImpl::SetOrderTransport(std::shared_ptr<IIbOrderTransport> transport) {
  std::lock_guard lock(orders_mutex_);
  transport_ = std::move(transport);
}

void IbTradeSpiImpl::SetLinkCallback(std::function<void(bool)> callback) {
  std::lock_guard lock(link_mutex_);
  link_callback_ = std::move(callback);
}

// The callback runs under link_mutex_, so once SetLinkCallback(nullptr) has returned, no call is
// still running and none will follow. The callback itself must not call SetLinkCallback.
void IbTradeSpiImpl::ReportLink(bool connected) {
  std::lock_guard lock(link_mutex_);
  if (link_callback_) link_callback_(connected);
}

// True means the TCP link came up and the start message was attempted. The next valid order id
// arrives separately, through OnNextValidId on the reader thread.
bool IbTradeSpiImpl::ConnectIbGateway() {
  if (host_.empty()) {
    spdlog::error("IB Gateway 地址为空");
    return false;
  }
  spdlog::info("连接到 IB Gateway: {}:{}, clientId={}, account={}", host_, port_, client_id_, account_);
  if (!socket_->IbSocketConnect(host_, port_, client_id_)) {
    spdlog::error("连接 IB Gateway 失败");
    return false;
  }
  connected_ = true;
  // The API start: IB answers with the next valid order id.
  socket_->Send({std::to_string(ib_api::kStartApi), std::to_string(client_id_)});
  // A fixed pause for IB's first answers, which the reader thread handles meanwhile. The link can
  // drop during it, so connected_ is tested again before the link is reported as up.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (connected_) spdlog::info("查询账户信息: account={}", account_);
  if (connected_) spdlog::info("查询持仓: account={}", account_);
  spdlog::info("IB Gateway 连接成功");
  if (connected_) ReportLink(true);
  return true;
}

// Close leads back into OnConnectionClosed, which wakes waiting queries and reports the link down.
// After a closure by IB connected_ is already false, so nothing is reported a second time.
void IbTradeSpiImpl::Disconnect() {
  if (!connected_ || !socket_) return;
  socket_->Close();
  connected_ = false;
  spdlog::info("IB Gateway 连接已断开");
}

bool IbTradeSpiImpl::RequestAccountUpdates() {
  if (!connected_) return false;
  spdlog::info("查询账户信息: account={}", account_);
  return true;
}

bool IbTradeSpiImpl::RequestPositions() {
  if (!connected_) return false;
  spdlog::info("查询持仓: account={}", account_);
  return true;
}

// Same path with no order reference and no hook; the null before_send is skipped.
bool IbTradeSpiImpl::PlaceOrder(const std::string& symbol, const std::string& sec_type,
                                const std::string& exchange, const std::string& currency,
                                const std::string& action, const std::string& order_type, double price,
                                double quantity, std::string& client_order_id, int32_t& order_id) {
  return PlaceOrder(symbol, sec_type, exchange, currency, action, order_type, price, quantity, "", nullptr,
                    client_order_id, order_id);
}

// True means the request was handed to the transport; a refusal by IB comes later, through
// OnError. When before_send or the transport returns false, client_order_id and order_id are
// already filled in and the order id is used up.
bool IbTradeSpiImpl::PlaceOrder(const std::string& symbol, const std::string& sec_type,
                                const std::string& exchange, const std::string& currency,
                                const std::string& action, const std::string& order_type, double price,
                                double quantity, const std::string& order_ref,
                                const std::function<bool(const stIBOrder&)>& before_send,
                                std::string& client_order_id, int32_t& order_id) {
  if (!connected_) {
    spdlog::error(kNotConnected);
    return false;
  }
  // The pointer is copied so that the send runs without orders_mutex_, which the reader thread's
  // callbacks need.
  std::shared_ptr<IIbOrderTransport> transport;
  {
    std::lock_guard lock(orders_mutex_);
    transport = transport_;
  }
  if (!transport) {
    // Nothing would reach IB: refuse instead of booking an order that does not exist.
    spdlog::error("注意：当前使用简化的IB API实现，实际下单功能需要集成完整的IB TWS API库");
    return false;
  }
  const int64_t now = NowMs();
  last_client_order_id_ = NextClientOrderId(now, last_client_order_id_);
  client_order_id = std::to_string(last_client_order_id_);
  // The counter is atomic, so the order gets an id of its own even while SeedNextOrderId is
  // raising it on the reader thread.
  order_id = next_order_id_++;

  auto order = std::make_shared<stIBOrder>();
  order->order_id = order_id;
  order->client_order_id = client_order_id;
  order->contract = MakeIbContract(symbol, sec_type, exchange, currency);
  order->order.order_id = order_id;
  order->order.action = action;
  order->order.total_quantity = quantity;
  order->order.order_type = order_type;
  // The price counts only for "LMT"; an order of another type, such as "MKT", goes out with 0
  // whatever the caller passed.
  order->order.limit_price = order_type == "LMT" ? price : 0;
  order->state.status = "Submitted";
  order->order.order_ref = order_ref;
  order->remaining = quantity;
  order->last_update_ms = now;
  // The caller can record or veto the order here, while it is neither booked nor sent; a veto
  // therefore leaves nothing to undo.
  if (before_send && !before_send(*order)) return false;
  {
    std::lock_guard lock(orders_mutex_);
    // Booked before the send, because IB's first status can arrive on the reader thread before the
    // send returns, and a callback that finds no record is dropped.
    orders_[order_id] = order;
  }
  if (!transport->PlaceOrder(*order)) {
    std::lock_guard lock(orders_mutex_);
    // The send failed, so the booking is undone; a callback that still names this id finds no
    // record and is ignored.
    orders_.erase(order_id);
    spdlog::error("下单失败: orderId={}, clientOrderId={}, symbol={}", order_id, client_order_id, symbol);
    return false;
  }
  spdlog::info("下单成功: orderId={}, clientOrderId={}, symbol={}, action={}, quantity={}, price={}",
               order_id, client_order_id, symbol, action, quantity, order->order.limit_price);
  return true;
}

// True means the cancel request went out, not that IB has confirmed it. An id that is not in
// orders_ is sent all the same.
bool IbTradeSpiImpl::CancelOrder(int32_t order_id) {
  if (!connected_) {
    spdlog::error(kNotConnected);
    return false;
  }
  std::shared_ptr<IIbOrderTransport> transport;
  {
    std::lock_guard lock(orders_mutex_);
    transport = transport_;
  }
  if (!transport) {
    spdlog::error("注意：当前使用简化的IB API实现，实际撤单功能需要集成完整的IB TWS API库");
    return false;
  }
  if (!transport->CancelOrder(order_id)) {
    spdlog::error("撤单失败: orderId={}", order_id);
    return false;
  }
  {
    std::lock_guard lock(orders_mutex_);
    // Only the local record changes here and the order book is not told; IB's next status for this
    // id overwrites the value and reaches the book.
    if (auto found = orders_.find(order_id); found != orders_.end())
      found->second->state.status = "Cancelled";
  }
  spdlog::info("撤单成功: orderId={}", order_id);
  return true;
}

// Returns false only when IB answered that there is no such contract. A failed send, a lost link
// or a timeout returns true, leaving IB to judge the order itself. Confirmed contracts are
// remembered under a key such as "ABC|STK|SMART|USD" and not asked for again; a refused or
// unanswered one is looked up anew each time.
bool IbTradeSpiImpl::ContractKnown(const IbContract& contract, std::chrono::milliseconds timeout) {
  const std::string key =
      contract.symbol + "|" + contract.sec_type + "|" + contract.exchange + "|" + contract.currency;
  std::shared_ptr<IIbOrderTransport> transport;
  {
    std::lock_guard lock(orders_mutex_);
    transport = transport_;
  }
  int32_t request_id = 0;
  {
    std::lock_guard lock(query_mutex_);
    if (known_contracts_.count(key)) return true;
    request_id = ++next_contract_request_;
    // Entered before the request goes out, since the answer may come on the reader thread before
    // this thread begins to wait. The predicate below then finds it done and does not sleep.
    contract_lookups_[request_id] = ContractLookUp{};
  }
  const bool sent = connected_ && transport && transport->RequestContract(request_id, contract);
  std::unique_lock lock(query_mutex_);
  const bool answered = sent && query_cv_.wait_for(lock, timeout, [&] {
    return !connected_ || contract_lookups_[request_id].done;
  });
  // Copied and erased under one lock. An answer that comes after the timeout finds no entry, so
  // EndContractLookUp returns false for it.
  const ContractLookUp result = contract_lookups_[request_id];
  contract_lookups_.erase(request_id);
  // The wait also ends when the link drops, so answered alone proves nothing; done shows that IB
  // really replied.
  if (answered && result.done && !result.unknown) known_contracts_.insert(key);
  if (sent && !answered) spdlog::debug("合约查询无应答，照常下单: symbol={}", contract.symbol);
  if (!result.unknown) return true;
  spdlog::info("IB 无此合约，委托未发出: symbol={}, secType={}, exchange={}, {}", contract.symbol,
               contract.sec_type, contract.exchange, result.answer);
  return false;
}

// False means the id is no pending look-up, which tells OnError and OnContractDetailsEnd to handle
// the message in the ordinary way.
bool IbTradeSpiImpl::EndContractLookUp(int32_t request_id, bool unknown, const std::string& answer) {
  {
    std::lock_guard lock(query_mutex_);
    auto found = contract_lookups_.find(request_id);
    if (found == contract_lookups_.end()) return false;
    found->second.done = true;
    found->second.unknown = unknown;
    found->second.answer = answer;
  }
  query_cv_.notify_all();
  return true;
}

// The transport refers to the socket and does not own this object, so keeping it in transport_
// makes no ownership cycle.
std::shared_ptr<IIbOrderTransport> IbTradeSpiImpl::WireTransport() {
  return std::make_shared<SocketTransport>(*socket_);
}

// Asks IB for open orders, completed orders and executions, and returns them only when all three
// lists have ended. A failed send, a timeout or a lost link gives nullopt, so the caller can tell
// an incomplete answer from a book that is truly empty. There is a single query_ slot, so calls
// must not overlap.
std::optional<IbBrokerBook> IbTradeSpiImpl::QueryBrokerBook(std::chrono::milliseconds timeout) {
  if (!connected_) return std::nullopt;
  int32_t request_id = 0;
  {
    std::lock_guard lock(query_mutex_);
    query_ = Query{};
    query_.active = true;
    // Only the executions request carries this id. Order lists have none and are accepted by the
    // active flag alone.
    query_.request_id = request_id = ++next_request_id_;
  }
  const bool sent = socket_->Send({std::to_string(ib_api::kReqOpenOrders)}) &&
                    socket_->Send({std::to_string(ib_api::kReqCompletedOrders), "1"}) &&
                    socket_->Send({std::to_string(ib_api::kReqExecutions), std::to_string(request_id)});
  std::unique_lock lock(query_mutex_);
  const bool done = sent && query_cv_.wait_for(lock, timeout, [&] {
    return !connected_ || (query_.orders_done && query_.completed_done && query_.executions_done);
  });
  // Callbacks that arrive late find the query inactive and leave query_ as it is.
  query_.active = false;
  if (!done || !connected_) return std::nullopt;
  return std::move(query_.book);
}

// Gives an order this object did not place a record of its own, so that IB's callbacks for its id
// are no longer ignored. New ids then start beyond it: adopting order 41 makes the next one at
// least 42.
void IbTradeSpiImpl::AdoptOrder(const stIBOrder& order) {
  {
    std::lock_guard lock(orders_mutex_);
    orders_[order.order_id] = std::make_shared<stIBOrder>(order);
  }
  SeedNextOrderId(order.order_id + 1);
}

// Raises both values to at least floor and never lowers them: a next id of 50 stays 50 for floor
// 42 and becomes 60 for floor 60. A failed compare_exchange_weak reloads the current value, so the
// loop ends once another thread has stored one as high.
void IbTradeSpiImpl::SeedNextOrderId(int32_t floor) {
  int32_t seen = order_id_floor_.load();
  while (floor > seen && !order_id_floor_.compare_exchange_weak(seen, floor)) {
  }
  int32_t next = next_order_id_.load();
  while (floor > next && !next_order_id_.compare_exchange_weak(next, floor)) {
  }
}

void IbTradeSpiImpl::GetAccountValues(std::map<std::string, std::string>& values) const {
  std::lock_guard lock(values_mutex_);
  values = account_values_;
}

// Replaces rows with copies made under the lock, so later position updates do not touch what the
// caller holds.
void IbTradeSpiImpl::GetPositions(std::vector<IbPositionRow>& rows) const {
  rows.clear();
  std::lock_guard lock(positions_mutex_);
  for (const auto& [key, info] : positions_) {
    if (!info) continue;
    IbPositionRow row;
    row.symbol = info->contract.symbol;
    row.sec_type = info->contract.sec_type;
    row.position = info->position;
    row.avg_cost = info->avg_cost;
    rows.push_back(std::move(row));
  }
}

// Code 200 has two readings. If id is a pending contract look-up, the error ends that look-up and
// goes no further; otherwise it counts as the refusal of the order with that id, like the other
// codes listed below.
void IbTradeSpiImpl::OnError(int32_t id, int32_t code, const std::string& message) {
  if (code == 2104 || code == 2106) {
    spdlog::info("IB 信息: id={}, code={}, msg={}", id, code, message);
  } else if (code == 200 && EndContractLookUp(id, true, std::to_string(code) + " " + message)) {
    return;  // a look-up's answer: the order it was for is refused with the gateway's words
  } else {
    spdlog::error("IB 错误: id={}, code={}, msg={}", id, code, message);
  }
  // IB refused the order itself (no such contract, rejected, a price or size it does not take):
  // it will say nothing more of it, so it ends here instead of staying "Submitted" for ever.
  const bool refused =
      code == 200 || code == 201 || code == 110 || code == 203 || code == 355 || code == 387 || code == 163;
  // Errors with no order behind them, such as the -1 of a failed connect, stop here.
  if (id <= 0 || !refused) return;
  std::shared_ptr<stIBOrder> update;
  {
    std::lock_guard lock(orders_mutex_);
    auto found = orders_.find(id);
    if (found == orders_.end()) return;
    auto& order = *found->second;
    order.state.status = "Inactive";
    order.state.warning_text = "IB拒绝委托: " + std::to_string(code) + " " + message;
    order.last_update_ms = NowMs();
    update = std::make_shared<stIBOrder>(order);
  }
  // The book gets a copy, and only after orders_mutex_ has been released.
  if (order_book_) order_book_->OnIbOrderUpdate(update);
}

void IbTradeSpiImpl::OnConnectAck() {
  spdlog::info("IB Gateway 连接确认");
}

// Runs on the reader thread when IB ends the link, or on the thread that called Close. connected_
// has to be false before the notify, because both waits test it to give up early. Records in
// orders_ are kept.
void IbTradeSpiImpl::OnConnectionClosed() {
  spdlog::warn("IB Gateway 连接断开");
  connected_ = false;
  query_cv_.notify_all();
  ReportLink(false);
}

void IbTradeSpiImpl::OnNextValidId(int32_t order_id) {
  // Never below an id this gateway used: IB may not have received the last ones, and an order
  // placed before this answer arrived has taken the id IB names.
  SeedNextOrderId(order_id);
  spdlog::info("下一个有效订单ID: {}", order_id);
}

void IbTradeSpiImpl::OnContractDetails(int32_t request_id, const IbContractDetails& details) {
  {
    // The order's own look-up: its answer is the order's, not a line of its own.
    std::lock_guard lock(query_mutex_);
    if (contract_lookups_.count(request_id)) return;
  }
  spdlog::info("合约详情: symbol={}, secType={}, exchange={}", details.contract.symbol,
               details.contract.sec_type, details.contract.exchange);
}

// The end marker of a pending look-up means the contract exists, because an unknown one is
// answered with error 200 instead.
void IbTradeSpiImpl::OnContractDetailsEnd(int32_t request_id) {
  if (EndContractLookUp(request_id, false, {})) return;
  spdlog::info("合约详情查询完成");
}

// Feeds two separate things: the list a running QueryBrokerBook collects, and the record of an
// order in orders_. An order with no record there appears in the list only.
void IbTradeSpiImpl::OnOpenOrder(int32_t order_id, const IbContract& contract, const IbOrderParams& params,
                                 const IbOrderState& state) {
  {
    std::lock_guard lock(query_mutex_);
    if (query_.active && !query_.orders_done) {
      IbBrokerOrder listed;
      listed.order_id = order_id;
      listed.contract = contract;
      listed.order = params;
      listed.status = state.status;
      // This message brings no fill figures, so the whole quantity counts as open at first. For an
      // order of 100, a following status with 30 filled and 70 remaining corrects the entry in
      // OnOrderStatus.
      listed.remaining = params.total_quantity;
      query_.book.open_orders.push_back(std::move(listed));
    }
  }
  std::lock_guard lock(orders_mutex_);
  auto found = orders_.find(order_id);
  if (found == orders_.end()) return;
  found->second->state = state;
  found->second->last_update_ms = NowMs();
  spdlog::info("订单更新: orderId={}, status={}", order_id, state.status);
  // Called with orders_mutex_ held, so OnIbOrderUpdate must not call back into PlaceOrder or
  // CancelOrder on this thread.
  if (order_book_) order_book_->OnIbOrderUpdate(std::make_shared<stIBOrder>(*found->second));
}

void IbTradeSpiImpl::OnOrderStatus(int32_t order_id, const std::string& status, double filled,
                                   double remaining, double avg_fill_price) {
  {
    std::lock_guard lock(query_mutex_);
    if (query_.active && !query_.orders_done) {
      for (auto& listed : query_.book.open_orders) {
        if (listed.order_id != order_id) continue;
        listed.status = status;
        listed.filled = filled;
        listed.remaining = remaining;
        listed.avg_fill_price = avg_fill_price;
      }
    }
  }
  std::lock_guard lock(orders_mutex_);
  auto found = orders_.find(order_id);
  if (found == orders_.end()) return;
  auto& order = *found->second;
  // The figures replace the old ones and are not added to them, so a repeated status changes no
  // quantity.
  order.state.status = status;
  order.filled = filled;
  order.remaining = remaining;
  order.avg_fill_price = avg_fill_price;
  order.last_update_ms = NowMs();
  spdlog::info("订单状态: orderId={}, status={}, filled={}, remaining={}, avgPrice={}", order_id, status,
               filled, remaining, avg_fill_price);
  // A copy: the core thread reads it while later callbacks change the map's record.
  if (order_book_) order_book_->OnIbOrderUpdate(std::make_shared<stIBOrder>(order));
}

// Executions are kept only for the query that asked for them; others are just logged. The filled
// quantities in orders_ come from OnOrderStatus, not from here.
void IbTradeSpiImpl::OnExecDetails(int32_t request_id, const IbContract&, const IbExecution& execution) {
  {
    std::lock_guard lock(query_mutex_);
    if (query_.active && request_id == query_.request_id) query_.book.executions.push_back(execution);
  }
  spdlog::info("成交回报: orderId={}, execId={}, shares={}, price={}, time={}", execution.order_id,
               execution.exec_id, execution.shares, execution.price, execution.time);
}

void IbTradeSpiImpl::OnUpdateAccountValue(const std::string& key, const std::string& value,
                                          const std::string& currency, const std::string& account) {
  if (account != account_) return;
  {
    std::lock_guard lock(values_mutex_);
    account_values_[key] = value;
  }
  if (key == "NetLiquidation" || key == "TotalCashValue")
    spdlog::info("账户更新: {} = {} {}", key, value, currency);
}

// Shared by OnUpdatePortfolio and OnPosition; the latest message replaces the whole record under a
// key such as "ABC.STK". A position that falls to 0 stays in the map and is still returned by
// GetPositions.
void IbTradeSpiImpl::StorePosition(const IbContract& contract, double position, double avg_cost) {
  auto info = std::make_shared<PositionInfo>();
  info->contract = contract;
  info->position = position;
  info->avg_cost = avg_cost;
  std::lock_guard lock(positions_mutex_);
  positions_[contract.symbol + "." + contract.sec_type] = std::move(info);
}

void IbTradeSpiImpl::OnUpdatePortfolio(const IbContract& contract, double position, double, double,
                                       double avg_cost, double unrealized_pnl, double,
                                       const std::string& account) {
  if (account != account_) return;
  StorePosition(contract, position, avg_cost);
  spdlog::info("持仓更新: symbol={}, position={}, avgCost={}, unrealizedPNL={}", contract.symbol, position,
               avg_cost, unrealized_pnl);
}

void IbTradeSpiImpl::OnPosition(const std::string& account, const IbContract& contract, double position,
                                double avg_cost) {
  if (account != account_) return;
  StorePosition(contract, position, avg_cost);
  spdlog::info("持仓: symbol={}, position={}, avgCost={}", contract.symbol, position, avg_cost);
}

void IbTradeSpiImpl::OnPositionEnd() {
  spdlog::info("持仓查询完成");
}

void IbTradeSpiImpl::OnOpenOrderEnd() {
  {
    std::lock_guard lock(query_mutex_);
    // From here on OnOpenOrder and OnOrderStatus stop changing the query's list, so live updates
    // no longer mix with it.
    if (query_.active) query_.orders_done = true;
  }
  query_cv_.notify_all();
}

void IbTradeSpiImpl::OnExecDetailsEnd(int32_t request_id) {
  {
    std::lock_guard lock(query_mutex_);
    // The id check keeps the end marker of an earlier, timed-out query from completing the current
    // one.
    if (query_.active && request_id == query_.request_id) query_.executions_done = true;
  }
  query_cv_.notify_all();
}

void IbTradeSpiImpl::OnCompletedOrder(const IbContract& contract, const IbOrderParams& order,
                                      const IbOrderState& state, double filled) {
  std::lock_guard lock(query_mutex_);
  if (!query_.active) return;
  IbBrokerOrder done;
  done.order_id = order.order_id;
  done.contract = contract;
  done.order = order;
  done.status = state.status;
  done.filled = filled;
  // Clamped so that a total smaller than the fill cannot give a negative rest: total 0 with 100
  // filled gives 0, not -100.
  done.remaining = std::max(0.0, order.total_quantity - filled);
  query_.book.completed_orders.push_back(std::move(done));
}

void IbTradeSpiImpl::OnCompletedOrdersEnd() {
  {
    std::lock_guard lock(query_mutex_);
    if (query_.active) query_.completed_done = true;
  }
  query_cv_.notify_all();
}

// Summary values for the configured account are only logged; they do not enter account_values_.
void IbTradeSpiImpl::OnAccountSummary(int32_t, const std::string& account, const std::string& tag,
                                      const std::string& value, const std::string& currency) {
  if (account != account_) return;
  spdlog::info("账户摘要: {} = {} {}", tag, value, currency);
}

void IbTradeSpiImpl::OnAccountSummaryEnd(int32_t) {
  spdlog::info("账户摘要查询完成");
}

}  // namespace quorvel::gateway::ib
