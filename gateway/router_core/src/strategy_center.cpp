/*
 * Keeps the gateway's order book between a strategy router and a trading adapter. A request is
 * checked, given an external id, written to the order journal, sent out as a signal and answered;
 * the adapter's reports then change the held order, and each new state is journalled before it is
 * pushed to the router. Live orders are found by strategy and order id or by external id, and
 * ended ones move to a bounded history. report_mutex_ is taken before the narrower locks and keeps
 * pushes in the order the states arose. Journal and id reserve belong in place before requests
 * arrive.
 */
#include "quorvel/gateway/router_core/strategy_center.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>

#include "investor.pb.h"
#include "quorvel/gateway/order_journal.h"
#include "quorvel/gateway/order_push.h"
#include "quorvel/gateway/order_refusals.h"
#include "quorvel/gateway/router_core/redis_bridge.h"
#include "quorvel/gateway/router_core/stock_code.h"
#include "quorvel/gateway/router_core/trade_signal.h"
#include "zov/ascii_text.h"

namespace quorvel::gateway::router_core {
namespace {

// A symbol as a refusal and a log line may show it: control characters as '?', cut short.
std::string ShownSymbol(const std::string& symbol) {
  std::string shown = symbol.substr(0, 32);
  for (char& c : shown) {
    // The cast matters: where char is signed, bytes from 0x80 up are negative and would all count
    // as control characters, turning every UTF-8 letter into question marks.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return shown;
}

// An order as the journal keeps it; external id 0 when its own reference is none.
stQmtOrder FromJournal(const JournalOrder& kept) {
  stQmtOrder order;
  char* end = nullptr;
  // The whole text must be a number: "12" gives 12, while "12a" stops before the end and ""
  // converts nothing, so both leave the external id at its default. Zero, negative and too large
  // values are refused the same way, and RestoreFromJournal then does not hold the order.
  const long external_id = std::strtol(kept.own_ref.c_str(), &end, 10);
  if (end != kept.own_ref.c_str() && *end == '\0' && external_id > 0 && external_id <= INT32_MAX)
    order.external_id = static_cast<int32_t>(external_id);
  order.strategy_id = kept.strategy_id;
  order.order_id = kept.order_id;
  order.symbol = kept.symbol;
  order.buy_sell = kept.buy_sell;
  order.open_close = kept.open_close;
  order.price = kept.price;
  order.qty = kept.qty;
  // Journal() stores the order type in the detail field, so it is read back from there; a row
  // without one counts as a limit order.
  order.order_type = kept.detail.empty() ? "LMT" : kept.detail;
  order.qmt_order_id = kept.broker_id;
  order.volume_traded = kept.filled_qty;
  // The open remainder is not journalled but worked out again: 500 ordered with 200 filled leaves
  // 300. The floor at 0 covers a fill larger than the order.
  order.volume_total = std::max(0, kept.qty - kept.filled_qty);
  order.status = kept.status_text.empty() ? "Pending" : kept.status_text;
  order.trade_price = kept.fill_price;
  order.trade_qty = kept.filled_qty;
  return order;
}

std::string NowText() {
  return FormatCreateTime(std::chrono::system_clock::now());
}

// Side and open/close codes travel as integers holding a character. An unset field arrives as 0,
// which would put a NUL into the log line, so the given default is shown instead.
char CodeChar(int32_t code, char when_zero) {
  return code == 0 ? when_zero : static_cast<char>(code);
}

// Handles are compared by ownership: when neither orders before the other, both refer to the same
// connection object. This needs no lock() on the handle and still works after the connection has
// expired. Two empty handles also compare equal, which is why LoggedInOn checks logged_in_ as
// well.
bool SameConnection(const zov::network::connection_hdl& a, const zov::network::connection_hdl& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

// The answer to an order whose values the checks refuse; none for sound values.
std::optional<OrderRefusal> RefusalOf(OrderFault fault) {
  switch (fault) {
    case OrderFault::kSymbol:
      return OrderRefusal{1, "合约代码无效"};
    case OrderFault::kPrice:
      return kBadPriceRefusal;
    case OrderFault::kQty:
      return kBadQtyRefusal;
    case OrderFault::kNone:
      break;
  }
  return std::nullopt;
}

}  // namespace

CStrategyCenter::CStrategyCenter() = default;

// Joins the worker before the members it uses are destroyed; destroying a std::thread that is
// still joinable would end the process.
CStrategyCenter::~CStrategyCenter() {
  Stop();
}

bool CStrategyCenter::Start(const T_AppConfig& config) {
  spdlog::info("CStrategyCenter::Start 开始");
  config_ = config;
  {
    std::lock_guard lock(worker_mutex_);
    // A repeated call while the worker runs must not reach the assignment below, because assigning
    // to a joinable std::thread terminates the program.
    if (worker_running_) return true;
    worker_running_ = true;
    worker_stopped_ = false;
    stopping_ = false;
  }
  worker_ = std::thread([this] { WorkerMain(); });
  spdlog::info("CStrategyCenter 工作线程已创建");
  spdlog::info("CStrategyCenter::Start 完成");
  return true;
}

// Runs posted jobs one at a time in the order they were posted. The stop flag is tested only after
// the queue is drained, so jobs accepted before Stop still run; PostToWorker refuses later ones,
// so the drain comes to an end.
void CStrategyCenter::WorkerMain() {
  spdlog::info("启动QMT交易线程");
  std::unique_lock lock(worker_mutex_);
  while (true) {
    // The one-second wake-up is the keep-alive tick; it does nothing else.
    worker_cv_.wait_for(lock, std::chrono::seconds(1),
                        [this] { return !worker_queue_.empty() || stopping_; });
    while (!worker_queue_.empty()) {
      auto job = std::move(worker_queue_.front());
      worker_queue_.pop_front();
      // The lock is released while the job runs, so a job may post another one and callers of
      // PostToWorker do not wait for a slow send.
      lock.unlock();
      job();
      lock.lock();
    }
    if (stopping_) break;
  }
  spdlog::info("停止QMT交易线程");
}

// Can be called more than once: after the first join the thread is no longer joinable. The flags
// change under worker_mutex_, so the worker cannot miss them between testing its condition and
// going to sleep.
void CStrategyCenter::Stop() {
  {
    std::lock_guard lock(worker_mutex_);
    stopping_ = true;
    worker_running_ = false;
    worker_stopped_ = true;
  }
  worker_cv_.notify_all();
  // Called from a job, Stop would wait for its own thread, so the join is skipped there and the
  // worker leaves its loop once the queue is drained.
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

void CStrategyCenter::PostToWorker(std::function<void()> fn) {
  {
    std::lock_guard lock(worker_mutex_);
    if (worker_stopped_) return;  // after Stop replies are never sent
    worker_queue_.push_back(std::move(fn));
  }
  worker_cv_.notify_all();
}

void CStrategyCenter::SetTradeSignalSink(TradeSignalSink sink) {
  std::lock_guard lock(link_mutex_);
  trade_signal_sink_ = std::move(sink);
}

// The sender holds only a weak pointer, so the order core does not keep a closed client alive.
// Once the client is gone a push goes nowhere; TellHeldOrders repeats the current states at the
// next login.
void CStrategyCenter::SetSharedLink(const std::shared_ptr<CInvestorClient>& client) {
  std::weak_ptr<CInvestorClient> weak = client;
  SetPushSender([weak](const investor::PushMessage& message) {
    if (auto live = weak.lock()) live->SendPush(message);
  });
}

// Installs the way out to the router and sends what OrderPush has stored while there was none. The
// stored states are swapped out under link_mutex_ but sent after it is released, because OrderPush
// takes that lock itself. An empty sender leaves the stored states where they are.
void CStrategyCenter::SetPushSender(PushSender sender) {
  // No report's push may overtake the older states told below.
  std::lock_guard report_lock(report_mutex_);
  std::map<OrderKey, stQmtOrder> held;
  {
    std::lock_guard lock(link_mutex_);
    push_sender_ = std::move(sender);
    if (push_sender_) held.swap(unpushed_);
  }
  // States reached before the router link existed (reconciliation at start) go out now.
  for (const auto& [key, order] : held) {
    spdlog::info("[恢复] 补推路由连接前的订单状态: strategy_id={} order_id={} 状态={}", key.first, key.second,
                 order.status);
    OrderPush(order);
  }
}

// The bridge does more than carry signals: while one is set, CreateOrder also insists on a valid
// stock code and writes each order to the track list before sending it.
void CStrategyCenter::SetRedisBridge(std::shared_ptr<CRedisBridge> bridge) {
  std::lock_guard lock(link_mutex_);
  redis_bridge_ = std::move(bridge);
}

void CStrategyCenter::SetSyncAccountHandler(SyncAccountHandler handler) {
  std::lock_guard lock(link_mutex_);
  sync_account_handler_ = std::move(handler);
}

void CStrategyCenter::SetLoginCallback(std::function<void(bool logged_in)> callback) {
  std::lock_guard lock(link_mutex_);
  login_callback_ = std::move(callback);
}

// Setting a guard makes OnRedisOrderStatus stricter in two places: a report whose external id
// differs from the held order's is not matched by order id, and an unknown order is taken up only
// if the guard accepts it.
void CStrategyCenter::SetReportGuard(ReportGuard guard) {
  std::lock_guard lock(link_mutex_);
  report_guard_ = std::move(guard);
}

// Only ever raises the counter, so a late or lower seed cannot make ids be given out twice. With
// the counter at 8, a seed of 5 changes nothing and a seed of 12 makes 12 the next id.
void CStrategyCenter::SeedExternalIds(int32_t next) {
  std::lock_guard lock(id_mutex_);
  if (next > next_external_id_) next_external_id_ = next;
}

// The number is reserved before it is handed out. If that fails the result is 0, which CreateOrder
// treats as a refusal, and the counter stays put so the same number is tried again next time.
int32_t CStrategyCenter::NextExternalId() {
  std::lock_guard lock(id_mutex_);
  if (id_reserve_ && !id_reserve_->Reserve(next_external_id_)) return 0;
  return next_external_id_++;
}

// From here on CreateOrder refuses even sound orders, and CancelOrder no longer answers "unknown"
// for an order it cannot find.
void CStrategyCenter::RefuseOrdersWithoutJournal() {
  journal_unusable_ = true;
}

void CStrategyCenter::SetIdReserve(std::shared_ptr<ExternalIdReserve> reserve) {
  std::lock_guard lock(id_mutex_);
  id_reserve_ = std::move(reserve);
  // The higher of the two wins: a counter at 40 and a reserve at 1000 continue at 1000, so ids
  // used in an earlier run are not reused.
  if (id_reserve_) next_external_id_ = std::max(next_external_id_, id_reserve_->Next());
}

void CStrategyCenter::SetOrderLimits(const OrderLimits& limits) {
  std::lock_guard lock(link_mutex_);
  limits_ = limits;
}

// New rows are written under the given day, while the copy in memory starts from the newest day
// the journal holds, which may be an earlier one. That lets a repeat or a cancel of an order from
// the last recorded day be recognised after a restart. A null journal just clears the copy.
void CStrategyCenter::SetJournal(std::shared_ptr<OrderJournal> journal, int day) {
  std::lock_guard lock(journal_mutex_);
  journal_ = std::move(journal);
  journal_day_ = day;
  journaled_.clear();
  journaled_day_ = 0;
  if (!journal_) return;
  JournalDay latest = journal_->Load(journal_->LatestDay());
  journaled_day_ = latest.day;
  for (auto& kept : latest.orders) {
    const OrderKey key{kept.strategy_id, kept.order_id};
    journaled_[key] = std::move(kept);
  }
}

// Returns a copy, so the caller can use the row after journal_mutex_ is released while other
// threads go on saving.
std::optional<JournalOrder> CStrategyCenter::Journaled(const OrderKey& key) const {
  std::lock_guard lock(journal_mutex_);
  if (!journal_) return std::nullopt;
  auto it = journaled_.find(key);
  if (it == journaled_.end()) return std::nullopt;
  return it->second;
}

// False means only that a save was tried and failed; an order that needs no row, or a core without
// a journal, gives true. CreateOrder relies on this and does not send an order when the result is
// false.
bool CStrategyCenter::Journal(const stQmtOrder& order) {
  if (order.strategy_id <= 0) return true;  // window orders are the operator's own
  std::lock_guard lock(journal_mutex_);
  if (!journal_) return true;
  JournalOrder kept;
  kept.strategy_id = order.strategy_id;
  kept.order_id = order.order_id;
  kept.own_ref = std::to_string(order.external_id);
  kept.broker_id = order.qmt_order_id;
  kept.symbol = order.symbol;
  kept.buy_sell = order.buy_sell;
  kept.open_close = order.open_close;
  kept.price = order.price;
  kept.qty = order.qty;
  kept.status = OrderStatusCode(order.status);
  kept.status_text = order.status;
  kept.filled_qty = order.volume_traded;
  kept.fill_price = order.trade_price;
  kept.detail = order.order_type;
  if (!journal_->SaveOrder(journal_day_, kept)) return false;
  // The copy follows the journal's newest day, as a load of it would.
  if (journal_day_ > journaled_day_) {
    journaled_.clear();
    journaled_day_ = journal_day_;
  }
  if (journal_day_ == journaled_day_) journaled_[OrderKey{kept.strategy_id, kept.order_id}] = kept;
  return true;
}

// Rebuilds the live maps after a restart and returns the unfinished orders. Must run before
// requests are taken: until seen_keys_ is filled, a resend of an earlier order would pass as new
// and go to the broker a second time.
std::vector<stQmtOrder> CStrategyCenter::RestoreFromJournal() {
  std::shared_ptr<OrderJournal> journal;
  {
    std::lock_guard lock(journal_mutex_);
    journal = journal_;
  }
  std::vector<stQmtOrder> held;
  if (!journal) return held;
  const JournalDay day = journal->Load(journal->LatestDay());
  int32_t highest = 0;
  std::lock_guard lock(orders_mutex_);
  for (const auto& kept : day.orders) {
    const OrderKey key{kept.strategy_id, kept.order_id};
    seen_keys_.insert(key);  // a journalled order id is taken, whatever its reference
    const stQmtOrder restored = FromJournal(kept);
    if (restored.external_id < 1) continue;
    // Ended orders count here too, since their external ids are used up as well. Rows with ids 3,
    // 9 (ended) and 5 make the next id 10, though only 3 and 5 are held again.
    highest = std::max(highest, restored.external_id);
    if (kept.Final()) continue;
    auto order = std::make_shared<stQmtOrder>(restored);
    orders_[key] = order;
    external_ids_[order->external_id] = key;
    held.push_back(*order);
    spdlog::info(
        "[恢复] 日志中未结束的订单: external_id={} strategy_id={} order_id={} 状态={} 已成交={} "
        "券商单号='{}'",
        order->external_id, order->strategy_id, order->order_id, order->status, order->volume_traded,
        order->qmt_order_id);
  }
  // With an empty journal this seeds 1, which cannot lower a counter already raised by the id
  // reserve.
  SeedExternalIds(highest + 1);
  spdlog::info("[恢复] 订单日志 {}: {} 笔订单, {} 笔未结束, 外部编号从 {} 起", day.day, day.orders.size(),
               held.size(), highest + 1);
  return held;
}

// Looks in the live orders first, then in history from the newest entry back, and last in the
// journal, which still covers orders that have dropped out of the bounded history or ended before
// a restart. The locks are taken one after another, never nested.
std::optional<stQmtOrder> CStrategyCenter::KnownState(const OrderKey& key) const {
  std::optional<stQmtOrder> known;
  {
    std::lock_guard lock(orders_mutex_);
    if (auto it = orders_.find(key); it != orders_.end() && it->second) return *it->second;
  }
  {
    std::lock_guard lock(history_mutex_);
    for (auto it = history_.rbegin(); it != history_.rend(); ++it) {
      if (it->strategy_id == key.first && it->order_id == key.second) return *it;
    }
  }
  if (const auto kept = Journaled(key)) known = FromJournal(*kept);
  return known;
}

void CStrategyCenter::PushKnownState(const OrderKey& key) {
  std::optional<stQmtOrder> known;
  {
    std::lock_guard lock(orders_mutex_);
    if (auto it = orders_.find(key); it != orders_.end() && it->second) known = *it->second;
  }
  if (!known) {
    if (const auto kept = Journaled(key)) known = FromJournal(*kept);
  }
  // Told again only with its own reference: the push rewrites the journal's row.
  if (!known || known->external_id < 1) return;
  spdlog::info("[恢复] 重复订单编号，再报其状态: strategy_id={} order_id={} 状态={} 已成交={}", key.first,
               key.second, known->status, known->volume_traded);
  OrderPush(*known);
}

// Being logged in is tied to one connection: a request on another handle is not served even while
// the login stands.
bool CStrategyCenter::LoggedInOn(const zov::network::connection_hdl& hdl) const {
  std::lock_guard lock(link_mutex_);
  return logged_in_ && SameConnection(hdl, login_hdl_);
}

bool CStrategyCenter::HasAdapter() const {
  std::lock_guard lock(link_mutex_);
  return static_cast<bool>(trade_signal_sink_) || redis_bridge_ != nullptr;
}

// The sink takes precedence when both a sink and a bridge are set. Both are copied out under
// link_mutex_ and called without it, so a slow send does not block the setters, and the copied
// pointer keeps the bridge alive until the call returns.
zov::Status CStrategyCenter::SendSignal(const std::string& signal) {
  TradeSignalSink sink;
  std::shared_ptr<CRedisBridge> redis;
  {
    std::lock_guard lock(link_mutex_);
    sink = trade_signal_sink_;
    redis = redis_bridge_;
  }
  if (sink) return sink(signal);
  if (redis) return redis->PublishOrder(signal);
  return {};
}

void CStrategyCenter::Send(const investor::PushMessage& message) {
  PushSender sender;
  {
    std::lock_guard lock(link_mutex_);
    sender = push_sender_;
  }
  if (sender) sender(message);
}

void CStrategyCenter::ReplyCreate(const investor::CreateOrderReq& request, int32_t code,
                                  const std::string& message) {
  investor::PushMessage frame;
  FillOrderAnswer(frame.mutable_create_order_rsp(), request, code, message);
  Send(frame);
}

void CStrategyCenter::ReplyCancel(const investor::CancelOrderReq& request, int32_t code,
                                  const std::string& message) {
  investor::PushMessage frame;
  FillOrderAnswer(frame.mutable_cancel_order_rsp(), request, code, message);
  Send(frame);
}

void CStrategyCenter::OnUserLoginRsp(zov::network::connection_hdl hdl, const investor::UserLoginRsp& reply) {
  std::function<void(bool)> told;
  {
    std::lock_guard lock(link_mutex_);
    // A refused login also clears the flag, so requests are ignored from then on even if an
    // earlier login had succeeded.
    logged_in_ = reply.code() == 0;
    login_hdl_ = hdl;
    told = login_callback_;
  }
  // Called without link_mutex_, so the callback may use methods that take it, and before the held
  // orders are told again.
  if (told) told(reply.code() == 0);
  if (reply.code() != 0) {
    spdlog::error("登录失败: {}", reply.message());
  } else {
    spdlog::info("登录成功, 投资人ID: {}, 登录时间: {}", reply.investor_id(), reply.login_time());
    // Every login: what the broker still works (and the day's ends), so a trading
    // centre that started again since knows it; a repeat books nothing twice.
    TellHeldOrders();
  }
}

namespace {

// The book's record of a request, before it has an external id.
std::shared_ptr<stQmtOrder> NewOrderFrom(const investor::CreateOrderReq& request) {
  // external_id is left at its default; CreateOrder sets it only once the order has passed the
  // duplicate check, so repeats use up no number.
  auto order = std::make_shared<stQmtOrder>();
  order->strategy_id = request.strategy_id();
  order->order_id = request.order_id();
  order->buy_sell = request.buy_sell();
  order->open_close = request.open_close();
  order->price = request.price();
  order->qty = request.qty();
  // Stock codes are stored in the prefixed form that OnRedisOrderStatus also uses for reported
  // symbols. A symbol without a six-digit code is kept as it came.
  order->symbol = ExtractSixDigitCode(request.symbol()).empty() ? request.symbol()
                                                                : ToPrefixedStockCode(request.symbol());
  order->order_type = request.order_type().empty() ? "LMT" : request.order_type();
  order->status = "Pending";
  order->volume_total = request.qty();
  order->create_time = NowText();
  return order;
}

}  // namespace

// The order of steps is the rule here: check values, claim the order id, take an external id, hold
// the order, journal it, then send. A failure at any step stops before the next, so nothing
// reaches the adapter that could not be recognised when its reports come back.
void CStrategyCenter::CreateOrder(zov::network::connection_hdl hdl, const investor::CreateOrderReq& request) {
  spdlog::info(
      "收到下单请求: strategy_id={}, order_id={}, symbol={}, open_close={}, buy_sell={}, price={}, qty={}",
      request.strategy_id(), request.order_id(), request.symbol(), CodeChar(request.open_close(), 'O'),
      CodeChar(request.buy_sell(), '0'), request.price(), request.qty());
  // Dropped without an answer: a reply would go out through the current push sender, not back over
  // the connection the request came from.
  if (!LoggedInOn(hdl)) {
    spdlog::warn("未在当前连接登录，忽略下单请求: order_id={}", request.order_id());
    return;
  }
  const OrderKey key{request.strategy_id(), request.order_id()};
  bool stock_gateway = false;
  {
    std::lock_guard lock(link_mutex_);
    stock_gateway = redis_bridge_ != nullptr;
  }
  if (stock_gateway && !IsStockCode(request.symbol())) {
    // Sent on, "XX999999" would reach the broker as 999999.SH.
    spdlog::warn("证券代码无效，拒绝下单: strategy_id={}, order_id={}, symbol={}", request.strategy_id(),
                 request.order_id(), ShownSymbol(request.symbol()));
    ReplyCreate(request, 6, "证券代码无效: " + ShownSymbol(request.symbol()));
    return;
  }
  OrderLimits limits;
  {
    std::lock_guard lock(link_mutex_);
    limits = limits_;
  }
  std::optional<OrderRefusal> refusal =
      RefusalOf(CheckOrderValues(request.symbol(), request.price(), request.qty(), limits));
  // Tested after the values, so a faulty order gets the refusal naming its own fault even when the
  // journal is unusable.
  if (!refusal && journal_unusable_) refusal = kNotJournalledRefusal;
  if (refusal) {
    // Refused before anything is kept or sent, as an unknown stock code is: the answer says it.
    spdlog::warn("[下单拒绝] strategy_id={} order_id={} code={} {}", request.strategy_id(),
                 request.order_id(), refusal->code, refusal->text);
    ReplyCreate(request, refusal->code, refusal->text);
    return;
  }
  auto order = NewOrderFrom(request);
  {
    std::lock_guard lock(orders_mutex_);
    // Insert serves as test and claim in one step, so two requests with the same key on different
    // threads cannot both pass. The claim stays when a later step refuses the order: sending the
    // same id again is then answered as a duplicate.
    if (!seen_keys_.insert(key).second) {
      spdlog::warn("订单编号出现重复: strategy_id={}, order_id={}", key.first, key.second);
      order.reset();
    }
  }
  if (!order) {
    ReplyCreate(request, kDuplicateOrderRefusal.code, kDuplicateOrderRefusal.text);
    // After the refusal the router is told how the first order with this id really stands, so a
    // resend after a lost answer recovers its state.
    PushKnownState(key);
    return;
  }
  order->external_id = NextExternalId();
  if (order->external_id < 1) {
    spdlog::error("外部编号无法记录，未下单: strategy_id={}, order_id={}", key.first, key.second);
    ReplyCreate(request, 6, kJournalRefusalText);
    return;
  }
  stQmtOrder snapshot;
  {
    std::lock_guard lock(orders_mutex_);
    // Entered in both maps under one lock, so a report or cancel finds the order by either key or
    // by neither. The snapshot is taken here because later steps work without the lock while
    // others may change the shared record.
    orders_[key] = order;
    external_ids_[order->external_id] = key;
    snapshot = *order;
  }
  // Written down before it leaves: a gateway killed after sending still knows it.
  if (!Journal(snapshot)) {
    spdlog::error("订单未能写入订单日志，未下单: external_id={}", snapshot.external_id);
    // Takes the order out of the live maps again, pushes it as "Failed" and archives it. Left in
    // place, it would look like a working order that was never sent.
    FailOrder(snapshot.external_id, "网关无法记录订单，未下单");
    ReplyCreate(request, 6, "网关无法记录订单，未下单");
    return;
  }

  // Reports of this order wait until the router has the answer and the "Pending" push.
  std::lock_guard report_lock(report_mutex_);
  if (HasAdapter()) {
    // The order-track list names the order as this gateway's before it leaves, as the journal
    // does: a gateway killed right after sending, whose journal is then lost, still finds it.
    std::shared_ptr<CRedisBridge> redis;
    {
      std::lock_guard lock(link_mutex_);
      redis = redis_bridge_;
    }
    if (redis) redis->SaveOrderTrackEntry(snapshot);
    const std::string signal = BuildOrderSignal(snapshot);
    spdlog::info("发送交易信号(下单) JSON: {}", signal);
    const zov::Status sent = SendSignal(signal);
    if (!sent.ok()) {
      spdlog::error("交易信号未送达: external_id={}, {}", snapshot.external_id, sent.message());
      // The push of the "Failed" state goes out before the refusal below; both happen under the
      // report lock, so no report of this order comes between them.
      FailOrder(snapshot.external_id, sent.message());
      ReplyCreate(request, kNotSentRefusal.code, kNotSentRefusal.text);
      return;
    }
    spdlog::info("已发送订单到交易适配器: external_id={}", snapshot.external_id);
  }
  ReplyCreate(request, 0, "订单已提交");
  // Looked up again because the state may have changed since the snapshot: a cancel can run before
  // the report lock is taken, and FailOrder does not take that lock. Only a state still "Pending"
  // is pushed, so an older state does not overwrite a newer one at the router.
  bool pending = false;
  {
    std::lock_guard lock(orders_mutex_);
    auto it = orders_.find(key);
    if (it != orders_.end() && it->second->status == "Pending") {
      snapshot = *it->second;
      pending = true;
    }
  }
  if (pending) OrderPush(snapshot);
}

void CStrategyCenter::CancelOrder(zov::network::connection_hdl hdl, const investor::CancelOrderReq& request) {
  spdlog::info("收到撤单请求: strategy_id={}, order_id={}, symbol={}", request.strategy_id(),
               request.order_id(), request.symbol());
  if (!LoggedInOn(hdl)) {
    spdlog::warn("未在当前连接登录，忽略撤单请求: order_id={}", request.order_id());
    return;
  }
  const OrderKey key{request.strategy_id(), request.order_id()};
  // Keeps its default external id of 0 when no live order has this key, which the next test uses
  // as "not found".
  stQmtOrder snapshot;
  {
    std::lock_guard lock(orders_mutex_);
    auto it = orders_.find(key);
    if (it != orders_.end()) snapshot = *it->second;
  }
  if (snapshot.external_id == 0) {
    // Ended already (its final push may have been lost with a link): the final state is the answer.
    const auto known = KnownState(key);
    if (known && known->external_id > 0 && IsFinishingStatus(known->status)) {
      spdlog::info("[恢复] 撤单的订单已结束，再报其状态: order_id={}, status={}", request.order_id(),
                   known->status);
      OrderPush(*known);
      ReplyCancel(request, kCancelOfEndedOrder, CancelOfEndedOrderText(known->status));
      return;
    }
    if (journal_unusable_) {
      // Without a journal the order may still be at the broker: not "unknown", which ends it.
      spdlog::warn("订单日志不可用，未撤单: strategy_id={} order_id={}", key.first, key.second);
      ReplyCancel(request, 6, kJournalCancelRefusalText);
      return;
    }
    spdlog::warn("订单不存在: order_id={}", request.order_id());
    ReplyCancel(request, 1, "订单不存在");
    return;
  }
  if (snapshot.status == "Filled" || snapshot.status == "Canceled" || snapshot.status == "Rejected") {
    spdlog::warn("订单已完成，无法撤单: order_id={}, status={}", request.order_id(), snapshot.status);
    ReplyCancel(request, kCancelOfEndedOrder, CancelOfEndedOrderText(snapshot.status));
    return;
  }
  // Whether the broker's own number is known decides the rest. With it, the order's state waits
  // for the adapter's report; without it, the order is marked "Canceling" here or, with no
  // adapter, cancelled on the spot.
  const bool known = !snapshot.qmt_order_id.empty();
  std::lock_guard report_lock(report_mutex_);  // the adapter's answer follows the "Canceling" push
  if (HasAdapter()) {
    const std::string signal = BuildCancelSignal(snapshot.external_id, snapshot.qmt_order_id);
    if (known) {
      spdlog::info("发送交易信号(撤单) JSON: {}", signal);
    } else {
      spdlog::info("发送交易信号(撤单-无券商单号) JSON: {}", signal);
    }
    const zov::Status sent = SendSignal(signal);
    if (!sent.ok()) {
      spdlog::error("撤单信号未送达: external_id={}, {}", snapshot.external_id, sent.message());
      ReplyCancel(request, 6, "委托撤单失败");
      return;
    }
    spdlog::info("已发送撤单指令到交易适配器: qmt_order_id={}, external_id={}", snapshot.qmt_order_id,
                 snapshot.external_id);
    if (!known) {
      // The adapter may already be filling it: wait for its report instead of cancelling here.
      bool changed = false;
      {
        std::lock_guard lock(orders_mutex_);
        auto it = orders_.find(key);
        // The snapshot was taken before the report lock, so a report may have ended the order
        // meanwhile. It is then gone from the map, and no "Canceling" is pushed after its final
        // state.
        if (it != orders_.end() && !IsFinishingStatus(it->second->status)) {
          it->second->status = "Canceling";
          snapshot = *it->second;
          changed = true;
        }
      }
      if (changed) OrderPush(snapshot);
    }
    ReplyCancel(request, 0, "撤单请求已提交");
    return;
  }
  if (known) {
    ReplyCancel(request, 0, "撤单请求已提交");
    return;
  }
  // No adapter and no broker number: no report will settle this order, so it ends here. It leaves
  // both maps with nothing traded and the full quantity open (300 ordered gives 0 and 300), then
  // is pushed, archived and answered.
  spdlog::info("订单尚未取得 QMT 单号，执行本地撤单: order_id={}, status={}, external_id={}",
               request.order_id(), snapshot.status, snapshot.external_id);
  {
    std::lock_guard lock(orders_mutex_);
    auto it = orders_.find(key);
    if (it != orders_.end()) {
      it->second->status = "Canceled";
      it->second->volume_traded = 0;
      it->second->volume_total = it->second->qty;
      it->second->status_msg = "未获QMT委托号前已撤单";
      snapshot = *it->second;
      external_ids_.erase(it->second->external_id);
      orders_.erase(it);
    }
  }
  OrderPush(snapshot);
  ArchiveOrder(snapshot);
  ReplyCancel(request, 0, "撤单成功（尚未取得QMT委托号）");
}

void CStrategyCenter::SyncAccountReq(zov::network::connection_hdl hdl,
                                     const investor::SyncAccountReq& request) {
  spdlog::info("收到账户同步指令: strategy_id={} request_id={}", request.strategy_id(), request.request_id());
  if (!LoggedInOn(hdl)) {
    spdlog::warn("未在当前连接登录，忽略账户同步指令: request_id={}", request.request_id());
    return;
  }
  // The handler may keep this and answer later from any thread, since the frame is copied and sent
  // by the worker. It captures this, so it must not be called after the core is destroyed; after
  // Stop, PostToWorker discards the answer.
  auto reply = [this](const investor::SyncAccountRsp& rsp) {
    investor::PushMessage frame;
    *frame.mutable_sync_account_rsp() = rsp;
    PostToWorker([this, frame] { Send(frame); });
  };
  SyncAccountHandler handler;
  {
    std::lock_guard lock(link_mutex_);
    handler = sync_account_handler_;
  }
  if (handler) {
    handler(request, reply);
    return;
  }
  // Without a handler the router still gets an answer, with its own strategy and request ids, so
  // it can match the failure to its request.
  investor::SyncAccountRsp rsp;
  rsp.set_code(1);
  rsp.set_message("网关未注册账户同步处理");
  rsp.set_strategy_id(request.strategy_id());
  rsp.set_request_id(request.request_id());
  reply(rsp);
}

// Takes an order placed at the operator's window into the book so that its reports find it. The
// caller has already chosen the external id; registering one that is still live returns true and
// changes nothing.
bool CStrategyCenter::RegisterLocalOrder(int32_t external_id, bool buy, const std::string& symbol,
                                         int32_t quantity, double price) {
  if (external_id < 1) {
    spdlog::warn("RegisterLocalOrder: invalid external_id={}", external_id);
    return false;
  }
  stQmtOrder snapshot;
  {
    std::lock_guard lock(orders_mutex_);
    if (external_ids_.count(external_id) != 0) {
      spdlog::info("RegisterLocalOrder: external_id={} 已存在，跳过重复登记", external_id);
      return true;
    }
    auto order = std::make_shared<stQmtOrder>();
    // Strategy id 0 together with a separate counter keeps these keys apart from strategy orders,
    // and it is also what makes Journal() leave them out.
    order->strategy_id = 0;
    order->order_id = next_local_order_id_++;
    order->external_id = external_id;
    order->symbol = symbol;
    order->buy_sell = buy ? 'B' : 'S';
    order->price = price;
    order->qty = quantity;
    order->order_type = "LMT";
    order->status = "Pending";
    order->volume_total = quantity;
    order->status_msg = "dfcf-varnel-ui";
    order->create_time = NowText();
    const OrderKey key{0, order->order_id};
    orders_[key] = order;
    external_ids_[external_id] = key;
    snapshot = *order;
  }
  spdlog::info("RegisterLocalOrder: order_id={} external_id={} {} {} qty={} price={}", snapshot.order_id,
               external_id, symbol, buy ? "买" : "卖", quantity, price);
  OrderPush(snapshot);
  return true;
}

// The caller must hold orders_mutex_, also while it changes the returned record. Tries the most
// exact key first: external id, then strategy and order id, then the broker's number, which needs
// a walk through all live orders.
CStrategyCenter::OrderPtr CStrategyCenter::FindReportedLocked(int32_t external_id, int32_t strategy_id,
                                                              int32_t order_id,
                                                              const std::string& qmt_order_id, bool guarded,
                                                              const std::string& status) const {
  auto ext = external_ids_.find(external_id);
  if (ext != external_ids_.end()) {
    auto it = orders_.find(ext->second);
    if (it != orders_.end()) return it->second;
  }
  if (order_id > 0) {
    auto it = orders_.find(OrderKey{strategy_id, order_id});
    // Guarded: a report naming another external id than the held order's is not this order's.
    if (it != orders_.end() && (!guarded || external_id < 1 || it->second->external_id == external_id)) {
      spdlog::info("OnRedisOrderStatus 按 order_id 找回内存订单: external_id={} order_id={} status={}",
                   external_id, order_id, status);
      return it->second;
    }
  }
  if (qmt_order_id.empty()) return nullptr;
  for (const auto& [key, candidate] : orders_) {
    if (candidate->qmt_order_id == qmt_order_id) {
      spdlog::info(
          "OnRedisOrderStatus 按 qmt_order_id 找回内存订单: external_id={} qmt_order_id={} order_id={} "
          "status={}",
          external_id, qmt_order_id, key.second, status);
      return candidate;
    }
  }
  return nullptr;
}

// Tells a late report of an ended order from one of an order never seen. History is searched by
// either key; the journal, by order key only, covers orders that have left history.
bool CStrategyCenter::FinishedBefore(int32_t external_id, int32_t strategy_id, int32_t order_id) const {
  {
    std::lock_guard lock(history_mutex_);
    for (const auto& old : history_) {
      if ((external_id > 0 && old.external_id == external_id) ||
          (order_id > 0 && old.strategy_id == strategy_id && old.order_id == order_id))
        return true;
    }
  }
  if (order_id <= 0) return false;
  const auto kept = Journaled(OrderKey{strategy_id, order_id});
  return kept && kept->Final();
}

void CStrategyCenter::OnRedisOrderStatus(int32_t external_id, const std::string& status, int32_t filled_qty,
                                         const std::string& qmt_order_id, int32_t strategy_id,
                                         int32_t order_id, const std::string& symbol, double price,
                                         int32_t quantity, const std::string& direction,
                                         const std::string& reason, double traded_price) {
  // One report at a time, and never between a request's own state change and its push.
  std::lock_guard report_lock(report_mutex_);
  const std::string stored_symbol = symbol.empty() ? std::string() : ToPrefixedStockCode(symbol);
  const bool finishing = IsFinishingStatus(status);
  ReportGuard guard;
  {
    std::lock_guard lock(link_mutex_);
    guard = report_guard_;
  }
  // The filled quantity is a running total and is set, not added, so a repeated report books
  // nothing twice: 200 filled of 500 leaves 300 open however often it is told.
  auto apply = [&](stQmtOrder& order) {
    order.status = status;
    order.volume_traded = filled_qty;
    order.volume_total = std::max(0, order.qty - filled_qty);
    order.trade_qty = filled_qty;
    if (filled_qty > 0) {
      // Takes the best price at hand: the reported trade price, else the report's order price,
      // else the held order's own. Without a fill the earlier trade price stays.
      order.trade_price = traded_price > 0 ? traded_price : price > 0 ? price : order.price;
      // A limit is the worst price an order may trade at: a fill beyond it is the broker's
      // fault, booked as reported and said.
      const bool beyond =
          order.price > 0 && std::isfinite(traded_price) && traded_price > 0 &&
          (order.buy_sell == 'S' ? traded_price < order.price - 1e-9 : traded_price > order.price + 1e-9);
      // A buy limited at 10.00 and filled at 10.02, or a sell filled at 9.98, is logged. The 1e-9
      // margin keeps rounding in the doubles from counting as a breach, and market orders have no
      // limit to breach.
      if (beyond && order.order_type != "MKT")
        spdlog::error("故障: 成交价超出委托限价: strategy_id={} order_id={} 成交价={} 限价={}",
                      order.strategy_id, order.order_id, traded_price, order.price);
    }
    // Empty fields in a report mean "not told", so a broker number or message learned earlier is
    // kept.
    if (!qmt_order_id.empty()) order.qmt_order_id = qmt_order_id;
    if (!reason.empty()) order.status_msg = reason;
  };

  stQmtOrder snapshot;
  bool found = false;
  {
    std::lock_guard lock(orders_mutex_);
    OrderPtr record = FindReportedLocked(external_id, strategy_id, order_id, qmt_order_id,
                                         static_cast<bool>(guard), status);
    if (record) {
      found = true;
      apply(*record);
      snapshot = *record;
      if (finishing) {
        // The record stays valid after the erase because the local shared pointer still holds it.
        // The reported external id is dropped as well, since the order may have been found by
        // another key and carry a different one.
        orders_.erase(OrderKey{record->strategy_id, record->order_id});
        external_ids_.erase(record->external_id);
        if (external_id > 0) external_ids_.erase(external_id);
      }
    }
  }

  if (!found) {
    // A report that arrives after the end must not bring the order back: without this test the
    // code below would build it anew and could hold it as live.
    if (FinishedBefore(external_id, strategy_id, order_id)) {
      spdlog::warn("OnRedisOrderStatus 订单已结束，忽略: external_id={} order_id={} status={}", external_id,
                   order_id, status);
      return;
    }
  }
  if (!found && guard) {
    // Only orders this gateway issued count: one it never tracked is dropped.
    if (order_id <= 0 || !guard(external_id, strategy_id, order_id)) {
      spdlog::warn(
          "OnRedisOrderStatus 订单不存在: external_id={} strategy_id={} order_id={} status={} symbol={}",
          external_id, strategy_id, order_id, status, symbol);
      return;
    }
  }
  if (!found) {
    if (order_id <= 0) {
      spdlog::warn(
          "OnRedisOrderStatus 订单不存在: external_id={} strategy_id={} order_id={} status={} symbol={}",
          external_id, strategy_id, order_id, status, symbol);
      return;
    }
    spdlog::info(
        "OnRedisOrderStatus 内存无订单，按 strategy_id/order_id 恢复: external_id={} strategy_id={} "
        "order_id={} status={} symbol={} -> {}",
        external_id, strategy_id, order_id, status, symbol, stored_symbol);
    snapshot.strategy_id = strategy_id;
    snapshot.order_id = order_id;
    snapshot.external_id = external_id;
    snapshot.symbol = stored_symbol.empty() ? symbol : stored_symbol;
    snapshot.price = price;
    // The fallback lets a report without an order quantity still give a sensible remainder: 200
    // filled with no quantity counts as an order for 200 with 0 open.
    snapshot.qty = quantity > 0 ? quantity : filled_qty;
    // "卖出" from the QMT side, "sell" from the MT5 bridge.
    snapshot.buy_sell = direction.find("卖") != std::string::npos ||
                                zov::FindIgnoreCase(direction, "sell") != std::string::npos
                            ? 'S'
                            : 'B';
    snapshot.order_type = "LMT";
    // Must come after price and quantity are set, because it works out the remainder and the
    // fallback price from them.
    apply(snapshot);
    // The broker names it under this gateway's tag with its strategy order: held from now on
    // (a journal moved aside, a report from before a restart), so its cancel reaches it, its
    // fills are booked once and a resend of it is a repeat.
    const OrderKey key{strategy_id, order_id};
    bool adopted = false;
    {
      std::lock_guard lock(orders_mutex_);
      seen_keys_.insert(key);
      // Held only while still working and only if neither key is taken, so an existing entry is
      // never replaced. An ended order is just pushed and archived, though its id is still marked
      // as used.
      if (!finishing && orders_.count(key) == 0 &&
          (external_id < 1 || external_ids_.count(external_id) == 0)) {
        auto held = std::make_shared<stQmtOrder>(snapshot);
        held->create_time = NowText();
        orders_[key] = held;
        if (external_id > 0) external_ids_[external_id] = key;
        adopted = true;
      }
    }
    spdlog::info(
        "[恢复] 柜台报告日志中没有的订单，{}: external_id={} strategy_id={} order_id={} 状态={} 已成交={}",
        adopted ? "继续跟踪" : "按其状态记下", external_id, strategy_id, order_id, status, filled_qty);
  }
  spdlog::info(
      "OnRedisOrderStatus 更新订单: order_id={}, external_id={}, status={}, qmt_order_id={}, 准备 OrderPush",
      snapshot.order_id, external_id, snapshot.status, snapshot.qmt_order_id);
  OrderPush(snapshot);
  // Archived after the push, which has already journalled the final state.
  if (finishing) ArchiveOrder(snapshot);
}

// Ends a live order that could not be placed. Returns false when no live order has this external
// id, so a second call for the same order does nothing and pushes nothing.
bool CStrategyCenter::FailOrder(int32_t external_id, const std::string& reason) {
  stQmtOrder snapshot;
  {
    std::lock_guard lock(orders_mutex_);
    auto ext = external_ids_.find(external_id);
    if (ext == external_ids_.end()) return false;
    auto it = orders_.find(ext->second);
    // The index entry goes even if the order itself is no longer held, so no stale id is left
    // behind.
    external_ids_.erase(ext);
    if (it == orders_.end()) return false;
    it->second->status = "Failed";
    it->second->status_msg = reason;
    snapshot = *it->second;
    orders_.erase(it);
  }
  spdlog::warn("订单失败: order_id={}, external_id={}, {}", snapshot.order_id, external_id, reason);
  OrderPush(snapshot);
  ArchiveOrder(snapshot);
  return true;
}

namespace {
// The status code is passed in because both callers also need it themselves, one for its count and
// one for its log line.
investor::PushMessage PushFrame(const stQmtOrder& order, int32_t code) {
  investor::PushMessage frame;
  auto* push = frame.mutable_order_push();
  push->set_strategy_id(order.strategy_id);
  push->set_order_id(order.order_id);
  push->set_symbol(order.symbol);
  push->set_buy_sell(order.buy_sell);
  push->set_price(order.price);
  push->set_qty(order.qty);
  push->set_volume_traded(order.volume_traded);
  push->set_volume_total(order.volume_total);
  push->set_order_status(code);
  push->set_status_msg(order.status_msg);
  push->set_trade_price(order.trade_price);
  push->set_trade_qty(order.trade_qty);
  return frame;
}
}  // namespace

void CStrategyCenter::TellHeldOrders() {
  // Under the report lock: no report's newer state goes out between a snapshot and its push.
  std::lock_guard report_lock(report_mutex_);
  // The states are copied first and sent afterwards, so orders_mutex_ and history_mutex_ are not
  // held during the sends. They go out through Send rather than OrderPush, as repeating a state
  // needs no new journal row.
  std::vector<stQmtOrder> held;
  ForEachHistory([&](const stQmtOrder& order) { held.push_back(order); });
  ForEachActiveOrder([&](const stQmtOrder& order) { held.push_back(order); });
  int working = 0;
  for (const auto& order : held) {
    const int32_t code = OrderStatusCode(order.status);
    working += code != 3 && code != 5 && code != 6 ? 1 : 0;
    Send(PushFrame(order, code));
  }
  if (!held.empty())
    spdlog::info("[恢复] 登录后推送 {} 笔订单的当前状态（其中 {} 笔仍在柜台）", held.size(), working);
}

// Callers pass a copy and hold neither orders_mutex_ nor link_mutex_. The journal is written
// first, so a state the router has seen is normally on record for a restart, and this also covers
// states stored while no sender is set.
void CStrategyCenter::OrderPush(const stQmtOrder& order) {
  const int32_t code = OrderStatusCode(order.status);
  Journal(order);
  {
    std::lock_guard lock(link_mutex_);
    if (!push_sender_) {
      // Kept, newest state per order, until a router link is set: never dropped.
      unpushed_[OrderKey{order.strategy_id, order.order_id}] = order;
      spdlog::info("OrderPush 暂存: 策略路由未连接, order_id={}, status={}", order.order_id, order.status);
      return;
    }
  }
  Send(PushFrame(order, code));
  spdlog::info("OrderPush 已推送到 strategy-router: order_id={}, status={}, order_status={}", order.order_id,
               order.status, code);
}

// Beyond kHistoryLimit the oldest entries fall out; the journal then remains as the place where
// KnownState and FinishedBefore can find them.
void CStrategyCenter::ArchiveOrder(const stQmtOrder& order) {
  std::lock_guard lock(history_mutex_);
  history_.push_back(order);
  while (history_.size() > kHistoryLimit) history_.pop_front();
}

std::vector<stQmtOrder> CStrategyCenter::ActiveOrders() const {
  std::vector<stQmtOrder> out;
  ForEachActiveOrder([&](const stQmtOrder& order) { out.push_back(order); });
  return out;
}

std::vector<int32_t> CStrategyCenter::ActiveExternalIds() const {
  std::lock_guard lock(orders_mutex_);
  std::vector<int32_t> out;
  for (const auto& [ext, key] : external_ids_) {
    // Ids whose order is no longer held are left out, so the result names only orders that can
    // still be worked.
    if (orders_.count(key) != 0) out.push_back(ext);
  }
  return out;
}

std::vector<stQmtOrder> CStrategyCenter::History() const {
  std::vector<stQmtOrder> out;
  ForEachHistory([&](const stQmtOrder& order) { out.push_back(order); });
  return out;
}

// The function runs under orders_mutex_, so it should be short and must not call methods that take
// that lock. Callers such as TellHeldOrders only copy inside it.
void CStrategyCenter::ForEachActiveOrder(const std::function<void(const stQmtOrder&)>& fn) const {
  std::lock_guard lock(orders_mutex_);
  std::vector<OrderPtr> sorted;
  for (const auto& [key, order] : orders_) sorted.push_back(order);
  // The map is ordered by strategy first; this sorts by order id across strategies. Orders of
  // different strategies with the same id come in no fixed order.
  std::sort(sorted.begin(), sorted.end(),
            [](const OrderPtr& a, const OrderPtr& b) { return a->order_id < b->order_id; });
  for (const auto& order : sorted) fn(*order);
}

// Goes from the oldest ended order to the newest, with history_mutex_ held during each call.
void CStrategyCenter::ForEachHistory(const std::function<void(const stQmtOrder&)>& fn) const {
  std::lock_guard lock(history_mutex_);
  for (const auto& order : history_) fn(order);
}

// Connects journal and id reserve to the core and returns the line to log. Either both are in use
// or the core refuses orders: a journal without reserved ids is let go again, because ids could
// then repeat after a restart.
std::string AttachJournalBeside(CStrategyCenter& core, const std::string& config_path,
                                const std::string& name, int32_t investor_id) {
  auto opening = OpenJournalBeside(config_path, name, investor_id);
  std::string ids_error;
  auto reserve = ExternalIdReserve::Open(IdReservePathBeside(config_path, name, investor_id), &ids_error);
  if (!reserve && opening.journal) {
    opening.journal.reset();
    opening.error = ids_error;
  }
  if (!opening.journal) {
    core.RefuseOrdersWithoutJournal();
    return JournalUnusableLine(opening);
  }
  // The reserve is set before the restore, so the counter starts from the higher of the reserved
  // and the journalled ids. It is passed as a copy because its next number is read again below.
  core.SetIdReserve(reserve);
  core.SetJournal(opening.journal, quorvel::gateway::JournalTradingDay(std::time(nullptr)));
  const auto held = core.RestoreFromJournal();
  // Can only be asked after the restore, since that is when the day is read.
  if (opening.journal->ReadFailed()) {
    // The day could not be read back: what was in flight is unknown, so nothing may be sent.
    core.RefuseOrdersWithoutJournal();
    opening.error = "读取失败";
    return JournalUnusableLine(opening);
  }
  if (opening.created)
    return JournalCreatedLine(opening) + "，外部编号从 " + std::to_string(reserve->Next()) + " 起";
  return "[恢复] 订单日志 " + opening.path.string() + ": " + std::to_string(held.size()) + " 笔未结束的订单";
}

}  // namespace quorvel::gateway::router_core
