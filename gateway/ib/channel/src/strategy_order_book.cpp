/*
 * Keeps the strategies' orders and carries them between the message router and IB. Requests, login
 * replies and IB reports are posted as tasks to one core thread, which runs them in turn, so the
 * order book needs no lock once that thread runs. A create request is checked, journalled, placed,
 * entered in the book and answered; a later IB report finds the order by its client order id, then
 * updates, journals, saves and pushes it. The setters assign without a lock and so belong before
 * OpenOrderStore, which starts the thread; until then Post drops what it is given.
 */
#include "quorvel/gateway/ib/strategy_order_book.h"

#include <soci/mysql/soci-mysql.h>
#include <soci/soci.h>
#include <spdlog/spdlog.h>

#include <boost/asio.hpp>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>

#include "ib_book_internal.h"
#include "investor.pb.h"
#include "quorvel/gateway/ib/ib_trade_spi_impl.h"
#include "quorvel/gateway/order_checks.h"
#include "quorvel/gateway/order_journal.h"
#include "quorvel/gateway/order_push.h"

namespace quorvel::gateway::ib {

namespace asio = boost::asio;

namespace {

// Lets the client stand behind the same router interface as any other link. Send uses the pointer
// unchecked, so the link must be built with a non-null client, as SetInvestorClient does.
class InvestorClientLink : public IIbRouterLink {
 public:
  explicit InvestorClientLink(std::shared_ptr<CInvestorClient> client) : client_(std::move(client)) {}
  void Send(const investor::PushMessage& message) override { client_->SendPush(message); }

 private:
  std::shared_ptr<CInvestorClient> client_;
};

// The primary key is the same pair that OrderKey1 joins, so one order has one row however often it
// is saved.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS strategy_orders ("
    "strategy_id INTEGER NOT NULL, order_id INTEGER NOT NULL, symbol VARCHAR(30) NOT NULL, "
    "sec_type VARCHAR(10) NULL, exchange VARCHAR(32) NULL, currency VARCHAR(10) NULL, "
    "buy_sell CHAR(1) NOT NULL, open_close CHAR(1) NOT NULL, price DOUBLE NULL, qty DOUBLE NULL, "
    "ib_order_id BIGINT NULL, client_order_id VARCHAR(64) NULL, order_key1 VARCHAR(255) NULL, "
    "order_key2 VARCHAR(255) NULL, volume_traded DOUBLE NOT NULL, volume_total DOUBLE NOT NULL, "
    "order_status VARCHAR(32) NULL, status_msg VARCHAR(255) NULL, trade_price DOUBLE NULL, "
    "trade_qty DOUBLE NULL, trade_time BIGINT NULL, create_time DATETIME NULL, "
    "PRIMARY KEY (strategy_id, order_id))";

// REPLACE drops the row with the same key and inserts a new one, so the statement must name every
// column worth keeping. create_time is set by now() each time and thus holds the time of the last
// save.
constexpr const char* kReplace =
    "REPLACE INTO strategy_orders (strategy_id, order_id, symbol, sec_type, exchange, currency, buy_sell, "
    "open_close, price, qty, ib_order_id, client_order_id, order_key1, order_key2, volume_traded, "
    "volume_total, "
    "order_status, status_msg, trade_price, trade_qty, trade_time, create_time) VALUES (:strategy_id, "
    ":order_id, "
    ":symbol, :sec_type, :exchange, :currency, :buy_sell, :open_close, :price, :qty, :ib_order_id, "
    ":client_order_id, :order_key1, :order_key2, :volume_traded, :volume_total, :order_status, :status_msg, "
    ":trade_price, :trade_qty, :trade_time, now())";

}  // namespace

// The dot keeps pairs apart: strategy 1 with order 23 gives "1.23", strategy 12 with order 3 gives
// "12.3"; without it both would be "123".
std::string OrderKey1(int32_t strategy_id, int32_t order_id) {
  return std::to_string(strategy_id) + "." + std::to_string(order_id);
}

// Goes through OrderStatusNumber, so the spellings are known in one place. PendingCancel (4) and
// unknown texts (0) fall to the default and stay working: neither shows that the order has ended.
int32_t JournalStatusOfIb(const std::string& ib_status) {
  switch (OrderStatusNumber(ib_status)) {
    case 2:
      return kJournalPartFilled;
    case 3:
      return kJournalFilled;
    case 5:
      return kJournalCancelled;
    case 6:
      return kJournalFailed;
    default:
      return kJournalWorking;  // IB answered: it holds the order
  }
}

// Splits at the first dot. "ABC" becomes a USD stock on SMART, "ABC.FUT" sets only the security
// type, and "ABC.XYZ" is a stock on exchange XYZ. With a dot the currency is not filled in here,
// and neither is the exchange when the suffix is a security type.
SymbolContract ContractFromSymbol(const std::string& router_symbol) {
  SymbolContract contract;
  const auto dot = router_symbol.find('.');
  if (dot == std::string::npos) {
    contract.symbol = router_symbol;
    contract.sec_type = "STK";
    contract.exchange = "SMART";
    contract.currency = "USD";
    return contract;
  }
  contract.symbol = router_symbol.substr(0, dot);
  const std::string rest = router_symbol.substr(dot + 1);
  if (rest == "STK" || rest == "CASH" || rest == "FUT") {
    contract.sec_type = rest;
  } else {
    contract.exchange = rest;
    contract.sec_type = "STK";
  }
  return contract;
}

// More than any one IB order takes, and a symbol with its exchange in IB's fields.
constexpr OrderLimits kIbOrderLimits{1'000'000, 40};
// IB answers a look-up at once; one it leaves unanswered this long does not hold the order back.
constexpr std::chrono::milliseconds kContractLookUpWait{2000};

// The match is exact, case included, and an unknown text gives 0. The numbers go out in order
// pushes, choose the journal status, and tell CancelOrder that an order has ended (3, 5 or 6), so
// changing one touches all three uses.
int32_t OrderStatusNumber(const std::string& s) {
  if (s == "Submitted" || s == "PreSubmitted" || s == "PendingSubmit" || s == "ApiPending") return 1;
  if (s == "PartiallyFilled" || s == "PartialFilled") return 2;
  if (s == "Filled") return 3;
  if (s == "PendingCancel") return 4;
  if (s == "Cancelled" || s == "Canceled" || s == "ApiCancelled") return 5;
  // A rejection is a failed order, as "Inactive" is.
  if (s == "Inactive" || s == "Rejected") return 6;
  return 0;
}

// The timer is built on io, so io must be declared first; members are destroyed in reverse order,
// which lets the timer go before its context.
struct CStrategyCenter::Core {
  asio::io_context io;
  asio::steady_timer timer{io};
  std::unique_ptr<soci::session> db;
};

CStrategyCenter::CStrategyCenter() : core_(std::make_unique<Core>()) {}

// The posted tasks capture this, and destroying a thread that is still joinable ends the process,
// so the thread has to be finished before the members go.
CStrategyCenter::~CStrategyCenter() {
  Stop();
}

void CStrategyCenter::SetTradeApi(std::shared_ptr<IbTradeSpiImpl> trade_api) {
  trade_api_ = std::move(trade_api);
}

// Writes the same router_ as SetRouterLink, so the later call of the two wins. A null client
// leaves no router, and Send then drops its messages.
void CStrategyCenter::SetInvestorClient(std::shared_ptr<CInvestorClient> client) {
  router_ = client ? std::make_shared<InvestorClientLink>(std::move(client)) : nullptr;
}

void CStrategyCenter::SetRouterLink(std::shared_ptr<IIbRouterLink> link) {
  router_ = std::move(link);
}

void CStrategyCenter::SetServerStatusCallback(std::function<void(int, int)> callback) {
  status_callback_ = std::move(callback);
}

// A bad configuration or a failed connection returns before the thread starts, so later requests
// are dropped by Post. A table that cannot be created is only logged and does not stop the start.
zov::Status CStrategyCenter::OpenOrderStore(const IbGatewayConfig& config) {
  auto text = MySqlConnectionText(config);
  if (!text.ok()) return zov::Status::Fail(text.error().code, text.error().message);
  try {
    core_->db = std::make_unique<soci::session>(*soci::factory_mysql(), text.value());
  } catch (const std::exception& error) {
    // SOCI's text names the server and the user, never the password.
    return zov::Status::Fail(1, std::string("MySQL 连接失败: ") + error.what());
  }
  CreateOrderTable();
  stopping_ = false;
  // Armed before the thread starts: run() returns as soon as it has no work, and the pending wait
  // keeps it alive while no task is queued.
  ArmTimer();
  core_thread_ = std::thread([this] {
    spdlog::info("启动投资人交易线程");
    core_->io.run();
    spdlog::info("停止投资人交易线程");
  });
  return {};
}

// Counts the next second from the last expiry, not from now, so small delays do not add up: a tick
// due at 100 and handled at 100.3 is followed by one at 101. When the new expiry lies more than 5
// seconds back, as when that tick is handled at 107, counting starts afresh and the next is due at
// 108 instead of a burst of late ticks.
void CStrategyCenter::ArmTimer() {
  core_->timer.expires_at(core_->timer.expiry() + std::chrono::seconds(1));
  if (core_->timer.expiry() < std::chrono::steady_clock::now() - std::chrono::seconds(5)) {
    core_->timer.expires_after(std::chrono::seconds(1));
  }
  core_->timer.async_wait([this](const boost::system::error_code& error) {
    // A cancelled wait arrives with an error. stopping_ is tested as well because cancel() cannot
    // call back a handler that is already queued with success.
    if (!error && !stopping_) ArmTimer();
  });
}

// Does nothing when no thread was started. Setting stopping_ first makes Post refuse new tasks,
// while those already queued still run before join returns. The session is released after the join
// because those tasks may still save orders.
void CStrategyCenter::Stop() {
  if (!core_thread_.joinable()) return;
  stopping_ = true;
  // Posted, since a timer must not be used from two threads at once. With the wait gone and the
  // queue empty, run() returns.
  asio::post(core_->io, [this] { core_->timer.cancel(); });
  // A thread cannot join itself, so a call from inside a task skips the wait.
  if (core_thread_.get_id() != std::this_thread::get_id()) core_thread_.join();
  core_->db.reset();
}

// Tasks run one at a time in the order they were queued. After Stop has begun, or before the
// thread exists, a task is dropped without notice, so its request gets no answer. A task must not
// let an exception out: it would leave run() and end the process.
void CStrategyCenter::Post(std::function<void()> task) {
  if (stopping_ || !core_thread_.joinable()) return;
  asio::post(core_->io, std::move(task));
}

// Unlike the handlers below, this calls straight through on the caller's thread, so the callback
// must do its own hand-over if it needs another one.
void CStrategyCenter::PostServerStatus(int server_index, int status) {
  if (status_callback_) status_callback_(server_index, status);
}

// The reply is copied into the task because the reference need not outlive this call. The book
// holds an order under two keys, so order_key1, the same under both, is what identifies it when
// each is told once.
void CStrategyCenter::OnUserLoginRsp(zov::network::connection_hdl, const investor::UserLoginRsp& reply) {
  Post([this, reply] {
    if (reply.code() != 0) {
      spdlog::error("登录失败, code: {}, message: {}", reply.code(), reply.message());
      return;
    }
    spdlog::info("登录成功, 投资人ID: {}, 登录时间: {}", reply.investor_id(), reply.login_time());
    // Every order of the day once at each login: a trading centre that started
    // again since learns what the broker still works (a repeat books nothing twice).
    TellEachOrderOnce(
        orders_, [](const std::string&, const stStrategyOrder& order) { return order.order_key1; },
        [this](const std::shared_ptr<stStrategyOrder>& order) { PushOrder(*order); });
  });
}

void CStrategyCenter::OnCreateOrderReq(zov::network::connection_hdl,
                                       const investor::CreateOrderReq& request) {
  // Copied because the task runs after this call may have returned; the shared pointer keeps the
  // message itself from being copied again with the task.
  auto copy = std::make_shared<investor::CreateOrderReq>(request);
  Post([this, copy] { CreateOrder(*copy); });
}

void CStrategyCenter::OnCancelOrderReq(zov::network::connection_hdl,
                                       const investor::CancelOrderReq& request) {
  auto copy = std::make_shared<investor::CancelOrderReq>(request);
  Post([this, copy] { CancelOrder(*copy); });
}

// Only the pointer is handed over, so the caller must not change the report after this call: the
// core thread reads it later.
void CStrategyCenter::OnIbOrderUpdate(std::shared_ptr<stIBOrder> order) {
  Post([this, order = std::move(order)] { ApplyIbOrderUpdate(order); });
}

// Creates the entry on first use, so the result is never null. CreateOrder rejects ids of 0 or
// less before it calls this, which keeps such ids out of the map.
std::shared_ptr<stStrategyInfo> CStrategyCenter::GetStrategyInfo(int32_t strategy_id) {
  auto& info = strategies_[strategy_id];
  if (!info) {
    info = std::make_shared<stStrategyInfo>();
    info->strategy_id = strategy_id;
  }
  return info;
}

// Decides whether an id may be used and, if so, takes it. The steps depend on their order: reading
// IB's books may add orders, so it comes before the look-up for repeats, and only an id not found
// there goes on to ResendMayGo. The id is recorded before price, quantity and contract are
// checked, so an order refused for one of these has still used its id, and a second request with
// it gets code 8.
bool CStrategyCenter::AdmitOrderId(const investor::CreateOrderReq& request, stStrategyInfo& info,
                                   int32_t& code, std::string& message) {
  // With last_order_id at 7, ids up to 7 count as earlier and 8 is new.
  const bool earlier = request.order_id() <= info.last_order_id;
  // IB's books unread at the start: read again before an id is judged (what they hold of an
  // earlier life is taken on, and its resend becomes a repeat).
  if (trade_api_ && !broker_book_read_ && (earlier || journal_fresh_)) ReadIbBooksAgain();
  const std::string key1 = OrderKey1(request.strategy_id(), request.order_id());
  // An order the book holds (placed in this life, journalled or taken back from IB) is a repeat.
  if (auto held = orders_.find(key1); held != orders_.end() || seen_ids_.count(key1)) {
    // A repeat brings the order's present state first and then the answer with code 8. An id that
    // is only in seen_ids_ has no order to show and gets just the answer.
    if (held != orders_.end()) PushOrder(*held->second);
    code = 8, message = "订单编号出现重复";
    return false;
  }
  if ((earlier || journal_fresh_) && !ResendMayGo(request.strategy_id(), request.order_id(), earlier)) {
    code = 6, message = "未能向 IB 核对重启前的订单，未下单";
    return false;
  }
  seen_ids_.insert(key1);
  // The mark only rises: resending 5 while it stands at 7 leaves it at 7, otherwise 6 and 7 would
  // look new again.
  if (!earlier) {
    info.last_order_id = request.order_id();
    if (journal_) journal_->SaveLastOrderId(journal_day_, info.strategy_id, info.last_order_id);
  }
  return true;
}

// Runs inside the create request's own task, so the other tasks wait until the query returns. An
// empty result is not reconciled, and ResendMayGo then judges by the books as they stand.
void CStrategyCenter::ReadIbBooksAgain() {
  if (auto book = trade_api_->QueryBrokerBook(book_timeout_)) Reconcile(*book);
}

// Asked only for an earlier id or with a fresh journal. Without a trade API it agrees, and
// CreateOrder then fails at the placing step with code 6.
bool CStrategyCenter::ResendMayGo(int32_t strategy_id, int32_t order_id, bool earlier) const {
  // Only IB's books can tell whether an earlier life placed it: a journal moved aside (or made
  // afresh) forgot it, and to a fresh journal every id looks new. Without them nothing goes blind.
  if (trade_api_ && !broker_book_read_) {
    if (earlier)
      spdlog::warn(
          "[恢复] 未能读取 IB 当日委托，无法确认重启前的订单未曾下单，拒绝重发: strategy_id={} order_id={}",
          strategy_id, order_id);
    else
      spdlog::warn(
          "[恢复] 订单日志为新建且未能读取 IB 当日委托，无法确认该订单未曾下单，拒绝下单: strategy_id={} "
          "order_id={}",
          strategy_id, order_id);
    return false;
  }
  // An id from before a restart that the book never held was never placed (the journal comes
  // first, and IB's books were read): the trading centre sends it again because nobody answered it.
  if (earlier)
    spdlog::info("[恢复] 重启前未获应答的订单，按新单处理: strategy_id={} order_id={}", strategy_id,
                 order_id);
  return true;
}

void CStrategyCenter::CreateOrder(const investor::CreateOrderReq& request) {
  int32_t code = 0;
  std::string message = "OK";
  auto order = std::make_shared<stStrategyOrder>();
  // Run at once, so that each failed check can return early and still reach the single answer
  // below. The order enters the book only at the end; a refused one leaves no entry there.
  [&] {
    if (request.strategy_id() <= 0) {
      code = 7, message = "策略编号不能为负";
      return;
    }
    auto info = GetStrategyInfo(request.strategy_id());
    order->strategy_id = request.strategy_id();
    if (request.order_id() <= 0) {
      code = 8, message = "订单编号无效";
      return;
    }
    if (!AdmitOrderId(request, *info, code, message)) return;
    order->order_id = request.order_id();
    order->buy_sell = static_cast<char>(request.buy_sell() & 0xff);
    order->open_close = static_cast<char>(request.open_close() & 0xff);
    const SymbolContract contract = ContractFromSymbol(request.symbol());
    order->symbol = contract.symbol;
    order->sec_type = contract.sec_type;
    order->exchange = contract.exchange;
    order->currency = contract.currency;
    // The length is checked on the whole text as sent, exchange included. The second test catches
    // an empty symbol and one such as ".XYZ", which has nothing before the dot.
    if (!SymbolFits(request.symbol(), kIbOrderLimits.max_symbol_bytes) || contract.symbol.empty()) {
      code = 1, message = "合约代码无效";
      return;
    }
    // NaN needs its own test, because every comparison with it is false and it would pass both
    // bounds. A limit price of 0 is accepted, one of -0.01 is not.
    if (!std::isfinite(request.price()) || request.price() > kMaxOrderPrice ||
        (request.order_type() == "LMT" && request.price() <= -0.000001)) {
      code = 4, message = "错误价格";
      return;
    }
    order->price = request.price();
    if (request.qty() < 1 || request.qty() > kIbOrderLimits.max_qty) {
      code = 5, message = "错误数量";
      return;
    }
    order->qty = request.qty();
    if (journal_unusable_) {
      code = 6, message = kJournalRefusalText;
      return;
    }
    // A contract IB does not know is refused here, before an id is taken or anything placed.
    if (trade_api_ && !trade_api_->ContractKnown(
                          MakeIbContract(order->symbol, order->sec_type, order->exchange, order->currency),
                          kContractLookUpWait)) {
      code = 1, message = "合约代码无效";
      return;
    }
    const std::string action = request.buy_sell() == 'B' ? "BUY" : "SELL";
    const std::string ib_type = request.order_type() == "MKT" ? "MKT" : "LMT";
    std::string client_order_id;
    int32_t ib_order_id = 0;
    // Set before PlaceOrder, because journal_first writes the order from within that call.
    order->order_key1 = OrderKey1(order->strategy_id, order->order_id);
    // Journalled with its ids before it leaves: a gateway killed right after still knows it.
    auto journal_first = [&](const stIBOrder& placed) {
      order->ib_order_id = placed.order_id;
      order->client_order_id = order->order_key2 = placed.client_order_id;
      order->order_status = "Submitted";
      order->volume_total = order->qty;
      // The result decides whether the order leaves: only true lets PlaceOrder go on to send it.
      if (Journal(*order, kJournalSent)) return true;
      spdlog::error("[恢复] 订单日志写入失败，委托未发出: strategy_id={} order_id={}", order->strategy_id,
                    order->order_id);
      return false;
    };
    if (!trade_api_ || !trade_api_->PlaceOrder(order->symbol, order->sec_type, order->exchange,
                                               order->currency, action, ib_type, order->price, order->qty,
                                               IbOrderRef(investor_id_, order->strategy_id, order->order_id),
                                               journal_first, client_order_id, ib_order_id)) {
      // Up to here only journal_first fills this field, so an empty one means that PlaceOrder gave
      // up before the journal was reached and there is no entry to close.
      if (!order->client_order_id.empty()) {
        // Journalled but refused on the way out: it ends here, not at the next start.
        order->order_status = "Inactive";
        order->status_msg = "委托下单失败";
        Journal(*order, kJournalFailed);
      }
      code = 6, message = "委托下单失败";
      return;
    }
    order->ib_order_id = ib_order_id;
    order->client_order_id = client_order_id;
    order->order_key1 = OrderKey1(order->strategy_id, order->order_id);
    order->order_key2 = client_order_id;
    order->order_status = "Submitted";
    order->volume_total = order->qty;
    // Both keys share one object: requests from the router find it by strategy and order id, IB
    // reports by client order id. A report that comes in while PlaceOrder runs waits in the queue
    // behind this task, so it finds the entry already made.
    orders_[order->order_key1] = order;
    orders_[order->order_key2] = order;
    SaveOrder(*order);
  }();
  investor::PushMessage answer;
  auto* rsp = answer.mutable_create_order_rsp();
  rsp->set_code(code);
  rsp->set_message(message);
  rsp->set_strategy_id(request.strategy_id());
  rsp->set_order_id(request.order_id());
  Send(answer);
}

// Code 0 does not say that the order is cancelled, only that IB was asked or that the order had
// already ended. The outcome follows as a push once IB reports it.
void CStrategyCenter::CancelOrder(const investor::CancelOrderReq& request) {
  int32_t code = 0;
  std::string message = "OK";
  auto found = orders_.find(OrderKey1(request.strategy_id(), request.order_id()));
  const int32_t status = found == orders_.end() ? 0 : OrderStatusNumber(found->second->order_status);
  if (found == orders_.end() && journal_unusable_) {
    // Without a journal IB may still work it: not "unknown", which ends it at the trading centre.
    code = 6, message = kJournalCancelRefusalText;
  } else if (found == orders_.end()) {
    code = 2, message = "该订单不存在";
  } else if (status == 3 || status == 5 || status == 6) {
    // Ended already (perhaps in an earlier life): nothing to ask IB, the final state again.
    PushOrder(*found->second);
  } else if (!trade_api_ || !trade_api_->CancelOrder(found->second->ib_order_id)) {
    code = 6, message = "委托撤单失败";
  }
  investor::PushMessage answer;
  auto* rsp = answer.mutable_cancel_order_rsp();
  rsp->set_code(code);
  rsp->set_message(message);
  rsp->set_strategy_id(request.strategy_id());
  rsp->set_order_id(request.order_id());
  Send(answer);
}

// The client order id is the book's second key; a report for an order the book does not hold is
// ignored. The status is set first because the journal status is derived from it, and the change
// is journalled before it is saved and pushed.
void CStrategyCenter::ApplyIbOrderUpdate(const std::shared_ptr<stIBOrder>& update) {
  if (!update) return;
  auto found = orders_.find(update->client_order_id);
  if (found == orders_.end()) return;
  auto& order = *found->second;
  order.order_status = update->state.status;
  // An empty warning leaves the earlier message in place.
  if (!update->state.warning_text.empty()) order.status_msg = update->state.warning_text;
  order.volume_traded = update->filled;
  order.volume_total = update->remaining;
  order.trade_price = update->avg_fill_price;
  // Cumulative: the trading centre books the difference, so a repeated report books nothing.
  order.trade_qty = update->filled;
  Journal(order, JournalStatusOfIb(order.order_status));
  SaveOrder(order);
  PushOrder(order);
}

void CStrategyCenter::PushOrder(const stStrategyOrder& order) {
  investor::PushMessage message;
  auto* push = message.mutable_order_push();
  push->set_strategy_id(order.strategy_id);
  push->set_order_id(order.order_id);
  push->set_symbol(order.symbol);
  push->set_open_close(static_cast<unsigned char>(order.open_close));
  // When shape_unknown is set, side and quantity go out as 0 instead of values nobody can vouch
  // for. The unsigned cast keeps a char above 127 from turning negative in the wider field.
  push->set_buy_sell(order.shape_unknown ? 0 : static_cast<unsigned char>(order.buy_sell));
  push->set_price(order.price);
  push->set_qty(order.shape_unknown ? 0 : static_cast<int32_t>(order.qty));
  push->set_volume_traded(static_cast<int32_t>(order.volume_traded));
  push->set_volume_total(static_cast<int32_t>(order.volume_total));
  push->set_order_status(OrderStatusNumber(order.order_status));
  push->set_status_msg(order.status_msg);
  push->set_trade_price(order.trade_price);
  push->set_trade_qty(static_cast<int32_t>(order.trade_qty));
  Send(message);
}

void CStrategyCenter::Send(const investor::PushMessage& message) {
  if (router_) router_->Send(message);
}

// A failure is only logged, as in SaveOrder: orders are placed and answered even when the table
// cannot be written.
void CStrategyCenter::CreateOrderTable() {
  try {
    *core_->db << kCreateTable;
  } catch (const std::exception& error) {
    spdlog::error("{}", error.what());
  }
}

void CStrategyCenter::SaveOrder(const stStrategyOrder& o) {
  if (!core_->db) return;
  // SOCI binds by reference and runs the statement at the end of the full expression, so these
  // converted values must be named locals that live until then.
  const std::string buy_sell(1, o.buy_sell);
  const std::string open_close(1, o.open_close);
  const int32_t ib_order_id = o.ib_order_id;
  const long long trade_time = o.trade_time;
  try {
    *core_->db << kReplace, soci::use(o.strategy_id, "strategy_id"), soci::use(o.order_id, "order_id"),
        soci::use(o.symbol, "symbol"), soci::use(o.sec_type, "sec_type"), soci::use(o.exchange, "exchange"),
        soci::use(o.currency, "currency"), soci::use(buy_sell, "buy_sell"),
        soci::use(open_close, "open_close"), soci::use(o.price, "price"), soci::use(o.qty, "qty"),
        soci::use(ib_order_id, "ib_order_id"), soci::use(o.client_order_id, "client_order_id"),
        soci::use(o.order_key1, "order_key1"), soci::use(o.order_key2, "order_key2"),
        soci::use(o.volume_traded, "volume_traded"), soci::use(o.volume_total, "volume_total"),
        soci::use(o.order_status, "order_status"), soci::use(o.status_msg, "status_msg"),
        soci::use(o.trade_price, "trade_price"), soci::use(o.trade_qty, "trade_qty"),
        soci::use(trade_time, "trade_time");
  } catch (const std::exception& error) {
    spdlog::error("{}", error.what());
  }
}

// Copies the book for a caller on another thread. It must not be called from a core thread task:
// the copy could not start until that task ended, and the call would wait out its timeout. On
// false the output is empty.
bool CStrategyCenter::GetOrdersSnapshot(std::vector<stStrategyOrder>& orders,
                                        std::chrono::milliseconds timeout) {
  orders.clear();
  if (stopping_ || !core_thread_.joinable()) return false;
  struct Pending {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    std::vector<stStrategyOrder> orders;
  };
  // Shared with the task, because a caller that times out leaves while the task may still be
  // queued and will write here later.
  auto pending = std::make_shared<Pending>();
  Post([this, pending] {
    std::vector<stStrategyOrder> copy;
    copy.reserve(orders_.size());
    // Each order sits in the book under two keys, so the object's address is used to copy it once.
    std::set<const stStrategyOrder*> seen;
    for (const auto& [key, order] : orders_) {
      if (order && seen.insert(order.get()).second) copy.push_back(*order);
    }
    // Taken after the copying, so the lock covers only the hand-over.
    std::lock_guard lock(pending->mutex);
    pending->orders = std::move(copy);
    pending->done = true;
    pending->done_cv.notify_all();
  });
  std::unique_lock lock(pending->mutex);
  // The predicate covers a wake-up without cause and a task that finished before the wait began.
  // If Stop comes between the check above and Post, the task is dropped and the wait ends by
  // timeout.
  if (!pending->done_cv.wait_for(lock, timeout, [&] { return pending->done; })) return false;
  orders = std::move(pending->orders);
  return true;
}

}  // namespace quorvel::gateway::ib
