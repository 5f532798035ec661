/*
 * Routes strategy orders to the CTP front and reports back to the router what becomes of them.
 * Requests and market returns are posted to one io_context, run by a single worker thread, so the
 * order book needs no lock; instruments and quotes are also read elsewhere and sit under
 * data_mutex_. An order is journalled, booked, then sent, and returns find it again by its keys.
 * After a front login, ReconcileWithBroker compares the book with the front's own lists, and
 * TellIfReady lets the router login go ahead once contracts, orders and positions are known.
 */
#include "quorvel/gateway/ctp/core/strategy_center.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <future>

#include "datafeed.pb.h"
#include "investor.pb.h"
#include "quorvel/gateway/ctp/core/data_center_instruments.h"
#include "quorvel/gateway/ctp/core/price_functions.h"
#include "quorvel/gateway/ctp/session/ctp_trade_spi_impl.h"
#include "quorvel/gateway/order_checks.h"
#include "quorvel/gateway/order_journal.h"
#include "quorvel/gateway/order_push.h"
#include "quorvel/gateway/order_refusals.h"
#include "zov/text_encoding.h"
#include "zov/time_text.h"

namespace quorvel::gateway::ctp {

namespace {

// Adapts the client to IRouterLink, so the centre pushes through one interface whichever way its
// router was set.
class InvestorClientLink final : public IRouterLink {
 public:
  explicit InvestorClientLink(std::shared_ptr<CInvestorClient> client) : client_(std::move(client)) {}
  bool SendPush(const investor::PushMessage& message) override { return client_->SendPush(message); }

 private:
  std::shared_ptr<CInvestorClient> client_;
};

// The reference is trimmed because CTP hands it back as text that may be padded, while CreateOrder
// builds the same key from a number: "  12" and 12 must both give "1.5.12" for front 1, session 5.
std::string CtpKey(int front, int session, const std::string& ref) {
  return fmt::format("{}.{}.{}", front, session, Trim(ref));
}

// Exchanges number trades afresh every trading day: the day is part of a fill's identity.
std::string TradeKey(const CThostFtdcTradeField& t) {
  return fmt::format("{}.{}.{}", t.ExchangeID, Trim(t.TradingDay), Trim(t.TradeID));
}

// 3 is filled, 5 cancelled, 6 failed. Cancels, reconciliation and day expiry leave such orders
// alone.
bool IsFinal(int8_t status) {
  return status == 3 || status == 5 || status == 6;
}

// Each routed order goes out tagged (its RequestID, which the front keeps in its order records):
// the strategy id above the order id's bits, so a gateway whose journal was lost still knows
// whose a front order is. 0 when the ids do not fit; such an order goes out untagged.
constexpr int kTagOrderBits = 17;
// The tag has to stay a positive int: 14 bits for the strategy (1 to 16383) and 17 for the order
// (1 to 131071).
constexpr int kTagStrategyLimit = 1 << (31 - kTagOrderBits);
constexpr int kTagOrderLimit = 1 << kTagOrderBits;

int OrderTag(int strategy_id, int order_id) {
  if (strategy_id <= 0 || strategy_id >= kTagStrategyLimit || order_id <= 0 || order_id >= kTagOrderLimit)
    return 0;
  // Strategy 3, order 5 gives 3 * 131072 + 5 = 393221, which AdoptTagged splits back into 3 and 5.
  // The largest pair gives 2147483647, the top of a 32-bit int.
  return (strategy_id << kTagOrderBits) | order_id;
}

// The numbers rise with an order's progress (1 working, 2 partly filled, 3 filled, 5 cancelled),
// and HandleRtnOrder compares them by size. A status not listed counts as working, so the order
// goes on being followed.
int8_t MapStatus(char status, const char** text) {
  switch (status) {
    case '0':
      *text = "全部成交";
      return 3;
    case '1':
      *text = "部分成交还在队列中";
      return 2;
    case '2':
      *text = "部分成交不在队列中";
      return 2;
    case '3':
      *text = "未成交还在队列中";
      return 1;
    case '4':
      *text = "未成交不在队列中";
      return 1;
    case '5':
      *text = "撤单";
      return 5;
    case 'b':
      *text = "尚未触发";
      return 1;
    case 'c':
      *text = "已触发";
      return 1;
    default:
      *text = "未知";
      return 1;
  }
}

// A closing trade is named after the position it ends: buying closes a short, so direction '0'
// reads as closing short there.
const char* SideText(char direction, char offset) {
  if (offset == '0') return direction == '0' ? "多开" : "空开";
  return direction == '0' ? "空平" : "多平";
}

// Takes exchange-local time and covers 08:45 to 17:29 and 20:45 to midnight on weekdays, then the
// small hours up to 02:29. The windows are wider than the sessions, so the front is connected
// before trading starts.
bool InTradingHours(const std::tm& t) {
  const int h = t.tm_hour, m = t.tm_min, w = t.tm_wday;
  const bool weekday = w >= 1 && w <= 5;
  if (weekday && ((h == 8 && m >= 45) || (h >= 9 && h <= 16) || (h == 17 && m < 30))) return true;
  if (weekday && ((h == 20 && m >= 45) || (h >= 21 && h <= 23))) return true;
  // The small hours belong to the evening before: Saturday 01:00 continues Friday's night session,
  // while Monday 01:00 follows a Sunday and is closed.
  if (w >= 2 && w <= 6 && (h <= 1 || (h == 2 && m < 30))) return true;
  return false;
}

// The order record of a request, before any check.
std::shared_ptr<stStrategyOrder> OrderFrom(const investor::CreateOrderReq& request) {
  // order_key stays empty until the order has a CTP reference; MarkOrderFailed takes an empty key
  // to mean that there is nothing to journal.
  auto order = std::make_shared<stStrategyOrder>();
  order->strategy_id = request.strategy_id();
  order->order_id = request.order_id();
  order->symbol = request.symbol();
  order->buy_sell = request.buy_sell();
  order->open_close = request.open_close();
  order->price = request.price();
  order->qty = request.qty();
  return order;
}

// CTP's direction of a request's side ('B' buy, 'S' sell); 0 for any other.
char CtpDirectionOf(int32_t buy_sell) {
  if (buy_sell == 'B') return '0';
  if (buy_sell == 'S') return '1';
  return 0;
}

// CTP's offset of a request's open/close ('O' open, 'C' close, 'T' close today,
// 'Y' close yesterday); 0 for any other.
char CtpOffsetOf(int32_t open_close) {
  switch (open_close) {
    case 'O':
      return '0';
    case 'C':
      // Provisional for 'C': CreateOrder lets CentreCloseOffset choose the final offset.
      return '1';
    case 'T':
      return '3';
    case 'Y':
      return '4';
    default:
      return 0;
  }
}

}  // namespace

CStrategyCenter::CStrategyCenter(tolmarx::event_bus::IEventBus* bus, CoreOptions options)
    : bus_(bus), options_(std::move(options)), timer_(*io_) {
  // Read once, in Start; from there the clock advances by one per tick. A caller can supply its
  // own start time through the options.
  if (!options_.now_seconds) {
    options_.now_seconds = [] {
      return std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
  }
}

namespace {

// Workers whose centre was freed by one of their own tasks: a thread never
// joins itself, so the last owner of them all, alive until the process
// ends, joins each one.
class WorkerReaper {
 public:
  static WorkerReaper& Instance() {
    static WorkerReaper* reaper = new WorkerReaper;  // outlives every centre
    return *reaper;
  }
  void Take(std::shared_ptr<std::thread> worker) {
    std::lock_guard lock(mutex_);
    workers_.push_back(std::move(worker));
  }
  // Joins the workers handed over so far (they have left their tasks).
  void JoinAll() {
    std::vector<std::shared_ptr<std::thread>> done;
    {
      std::lock_guard lock(mutex_);
      // Taken out under the lock and joined without it: a join can wait long, and Take below locks
      // the same non-recursive mutex.
      done.swap(workers_);
    }
    for (auto& worker : done) {
      if (worker->get_id() == std::this_thread::get_id())
        Take(std::move(worker));  // a later call joins it
      else if (worker->joinable())
        worker->join();
    }
  }

 private:
  WorkerReaper() {
    // Runs once per process, since Instance builds a single reaper. Workers handed over after the
    // last Start are joined here.
    std::atexit([] { Instance().JoinAll(); });
  }
  std::mutex mutex_;
  std::vector<std::shared_ptr<std::thread>> workers_;
};

}  // namespace

// The last reference may be dropped inside a task, on the worker itself. That thread cannot join
// itself, so it is handed to the reaper; in the other case Stop joins it here.
CStrategyCenter::~CStrategyCenter() {
  if (worker_ && worker_->get_id() == std::this_thread::get_id()) {
    // Freed by a task on its own worker: the worker stops after this task
    // and holds the context until then; the reaper joins it.
    stopping_ = true;
    timer_.cancel();
    io_->stop();
    WorkerReaper::Instance().Take(std::move(worker_));
  } else if (worker_) {
    Stop();
  }
  // The loader holds no reference of its own, so it is never the thread freeing the centre.
  if (loader_.joinable()) loader_.join();
}

void CStrategyCenter::SetSharedLink(std::shared_ptr<CtpTradeSpiImpl> session) {
  session_ = std::move(session);
}
void CStrategyCenter::SetInvestorClient(std::shared_ptr<CInvestorClient> client) {
  // A null client clears the router. Pushes and replies are then skipped, not queued.
  router_ = client ? std::make_shared<InvestorClientLink>(std::move(client)) : nullptr;
}
void CStrategyCenter::SetRouterLink(std::shared_ptr<IRouterLink> link) {
  router_ = std::move(link);
}
void CStrategyCenter::SetKeep7x24(bool keep) {
  // Start combines this with the settings by "or", so setting it beforehand cannot be undone by
  // the settings file.
  keep_7x24_ = keep;
}
void CStrategyCenter::SetMarketDataClient(std::shared_ptr<IQuoteSubscriber> client) {
  quotes_client_ = std::move(client);
}
void CStrategyCenter::SetJournal(std::shared_ptr<IOrderJournal> journal) {
  journal_ = std::move(journal);
}
void CStrategyCenter::SetReadyCallback(std::function<void()> ready) {
  ready_ = std::move(ready);
}

// Called after each of the four events it waits for: contracts stored, front logged in, front
// orders passed over, positions known. They may come in any order; the last one fires the
// callback.
void CStrategyCenter::TellIfReady() {
  // The login makes the trading centre send again what it never heard answered: only the pass
  // over the front's orders tells which of them the front already holds.
  // Closes are sent by the positions held: the front's first answer on them comes first too.
  if (!ready_ || !front_logged_in_ || !passed_front_orders_ || !positions_known_) return;
  {
    // The block frees data_mutex_ before the callback runs, which may well call back into a method
    // that takes it.
    std::lock_guard lock(data_mutex_);
    if (instruments_.empty()) return;
  }
  spdlog::info("[策略路由] 合约已加载，交易前置已登录，柜台委托已对账，登录策略路由");
  // Emptied before the call, so the callback runs once even if it leads back here.
  auto ready = std::move(ready_);
  ready_ = nullptr;
  ready();
}

// The journal is loaded before the worker exists, so the book can be filled without a lock. The
// loader starts last, as it posts its result to the worker.
bool CStrategyCenter::Start(const GatewaySettings& settings) {
  // Joins worker threads left by centres that were freed on their own worker.
  WorkerReaper::Instance().JoinAll();
  data_center_enabled_ = settings.data_center_enabled;
  // An empty setting keeps the address already held.
  if (!settings.data_center_address.empty()) data_center_address_ = settings.data_center_address;
  keep_7x24_ = keep_7x24_ || settings.keep_7x24;
  clock_ = options_.now_seconds();
  LoadJournal();
  if (options_.run_timer) {
    timer_.expires_after(std::chrono::seconds(1));
    ArmTimer();
  }
  // The guard keeps run() from returning while the queue is empty. The thread holds both guard and
  // context, so the context outlives a centre that is freed by a task running on it.
  auto guard = std::make_shared<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(
      io_->get_executor());
  worker_ = std::make_shared<std::thread>([this, io = io_, guard] {
    spdlog::info("启动投资人交易线程");
    io->run();
    spdlog::info("停止投资人交易线程");
  });
  if (data_center_enabled_) LoadDataCenterInstruments();
  return true;
}

// Tasks still queued do not run once the context is stopped. Resetting worker_ also tells
// FindOrder that the book can be read directly.
void CStrategyCenter::Stop() {
  stopping_ = true;
  timer_.cancel();
  io_->stop();
  if (worker_ && worker_->joinable()) {
    // Joining from the worker would wait for itself. The destructor checks for that case first and
    // never reaches this point with it.
    if (worker_->get_id() == std::this_thread::get_id())
      throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    worker_->join();
  }
  worker_.reset();
  // Waits for a contract fetch still under way, whose call has a 10 second deadline.
  if (loader_.joinable()) loader_.join();
  // The router and quote clients hold the centre in turn: once stopped it lets
  // go of them, or neither would ever be freed.
  router_.reset();
  quotes_client_.reset();
}

void CStrategyCenter::ArmTimer() {
  timer_.async_wait([this](const boost::system::error_code& ec) {
    // Cancelling the timer calls this handler with an error, which ends the chain of ticks.
    if (ec || stopping_) return;
    // Counted from the last due time, not from now: a tick due at 10.0 and handled at 10.3 is
    // followed by one at 11.0. The clock counts ticks, so a drifting timer would make it run slow.
    timer_.expires_at(timer_.expiry() + std::chrono::seconds(1));
    ArmTimer();
    OnTick();
  });
}

// Queues one tick by hand. With run_timer off, this is what moves the clock on.
void CStrategyCenter::Tick() {
  Post([this] { OnTick(); });
}

// Blocks until the tasks queued before it have run. It needs a running worker and must not be
// called from one of its tasks, which would wait for itself.
void CStrategyCenter::Drain() {
  std::promise<void> done;
  auto future = done.get_future();
  Post([&done] { done.set_value(); });
  future.wait();
}

void CStrategyCenter::OnTick() {
  if (stopping_) return;
  // Session hours and the delay of deferred queries are both measured on this counter, not on a
  // fresh reading of the system time.
  ++clock_;
  // The sessions are the exchange's hours, whatever zone this machine runs in.
  std::tm exchange{};
  const bool known = zov::ExchangeCalendar(clock_, exchange);
  const bool wanted = keep_7x24_ || (known && InTradingHours(exchange));
  // The front is told only when the wanted state changes, not on each tick.
  if (wanted != trading_hours_) {
    trading_hours_ = wanted;
    if (session_) wanted ? session_->Connect() : session_->Disconnect();
  }
  std::function<void()> task;
  {
    std::lock_guard lock(queue_mutex_);
    // One query leaves per tick, at least two ticks after it was queued: three queued at 100 go at
    // 102, 103 and 104. CTP limits how fast queries may follow each other, so they must not go in
    // a burst.
    if (!deferred_.empty() && clock_ - deferred_.front().first >= 2) {
      task = std::move(deferred_.front().second);
      deferred_.pop_front();
    }
  }
  // Run after the lock is released, since a task that queues another query takes queue_mutex_
  // itself.
  if (task) task();
}

void CStrategyCenter::Post(std::function<void()> task) {
  boost::asio::post(*io_, std::move(task));
}

void CStrategyCenter::PostDeferredQuery(std::function<void()> task) {
  // The worker's clock is read under the queue lock; other threads only append.
  std::lock_guard lock(queue_mutex_);
  deferred_.emplace_back(clock_, std::move(task));
}

size_t CStrategyCenter::DeferredQueries() const {
  std::lock_guard lock(const_cast<std::mutex&>(queue_mutex_));
  return deferred_.size();
}

void CStrategyCenter::PostServerStatus(int index, int status) {
  Post([this, index, status] { PublishValue(stServerStatus{index, status}); });
}

void CStrategyCenter::OnUserLoginRsp(zov::network::connection_hdl, const investor::UserLoginRsp& reply) {
  // The reply is copied into the task: the caller's object may be gone by the time the worker runs
  // it. The other posted requests do the same.
  Post([this, reply] {
    if (reply.code() != 0) {
      spdlog::error("登录失败, code: {}, message: {}", reply.code(), reply.message());
      return;
    }
    spdlog::info("登录成功, 投资人ID: {}, 登录时间: {}", reply.investor_id(), reply.login_time());
    if (!passed_front_orders_) {
      // The front was logged in to again and its orders are not yet looked over: what the
      // book calls working may be gone there. Told once the pass is done.
      spdlog::info("[恢复] 柜台委托尚未对账，对账完成后推送订单状态");
      tell_after_pass_ = true;
      return;
    }
    TellBook();
  });
}

// Returns null when the price is acceptable, otherwise the text for the router. *price is both
// input and output: on success it holds the price to send, rounded to the tick.
const char* CStrategyCenter::OrderPriceRefusal(const investor::CreateOrderReq& request, char direction,
                                               double tick, double* price) {
  // The finite check comes first because comparisons with NaN are false, so NaN would pass the
  // tests below.
  if (!std::isfinite(*price) || *price > kMaxOrderPrice) return "错误价格";
  const auto quote = GetDepthMarketQuote(request.symbol());
  // A market order is sent as a limit order at the day's far limit, a buy at limit-up and a sell
  // at limit-down, so it needs a quote. A quote built from pushes alone still has limits of 0; the
  // price then comes out as 0 and is refused at the end.
  if (request.order_type() == "MKT") {
    if (!quote) return "错误价格";
    *price = direction == '0' ? quote->UpperLimitPrice : quote->LowerLimitPrice;
  } else if (quote && !WithinPriceBand(*price, {quote->LowerLimitPrice, quote->UpperLimitPrice})) {
    // The exchange takes no order beyond the day's limit-up and limit-down.
    spdlog::warn("[下单拒绝] 价格超出涨跌停板: strategy_id={} order_id={} price={} 跌停={} 涨停={}",
                 request.strategy_id(), request.order_id(), *price, quote->LowerLimitPrice,
                 quote->UpperLimitPrice);
    return "价格超出涨跌停板";
  }
  *price = RoundToTick(*price, tick);
  // CTP refuses a price at or below zero; say so here instead of sending it.
  return *price <= 0 ? "错误价格" : nullptr;
}

// One order can be in the book under three keys (its own, CTP's and the exchange's), so it is told
// once by order_key, the one key that is the same whichever entry is met.
void CStrategyCenter::TellBook() {
  // Every login: every order's latest state once, so a router that missed
  // pushes, or started again since, learns what the broker still works.
  TellEachOrderOnce(
      book_, [](const std::string&, const stStrategyOrder& order) { return order.order_key; },
      [this](const std::shared_ptr<stStrategyOrder>& order) { StrategyOrderPush(order); });
}

void CStrategyCenter::OnCreateOrderReq(zov::network::connection_hdl,
                                       const investor::CreateOrderReq& request) {
  Post([this, request] { CreateOrder(request); });
}

void CStrategyCenter::OnCancelOrderReq(zov::network::connection_hdl,
                                       const investor::CancelOrderReq& request) {
  Post([this, request] { CancelOrder(request); });
}

// The shared pointer keeps the record alive after the lock is released, even if StoreInstruments
// replaces it meanwhile.
std::shared_ptr<CThostFtdcInstrumentField> CStrategyCenter::GetInstrument(const std::string& symbol) {
  std::lock_guard lock(data_mutex_);
  auto it = instruments_.find(symbol);
  return it == instruments_.end() ? nullptr : it->second;
}

// What comes back is a snapshot: a later push puts a new record in the map and leaves this one
// unchanged.
std::shared_ptr<CThostFtdcDepthMarketDataField> CStrategyCenter::GetDepthMarketQuote(
    const std::string& symbol) {
  std::lock_guard lock(data_mutex_);
  auto it = quotes_.find(symbol);
  return it == quotes_.end() ? nullptr : it->second;
}

// Accepts an order's own key, its CTP key or its exchange key. It takes no lock, so it belongs on
// the worker while that runs.
std::shared_ptr<stStrategyOrder> CStrategyCenter::Lookup(const std::string& key) const {
  auto it = book_.find(key);
  return it == book_.end() ? nullptr : it->second;
}

// Gives other threads a copy, so they do not read an order while the worker changes it. Null when
// the key is unknown.
std::shared_ptr<stStrategyOrder> CStrategyCenter::FindOrder(const std::string& key) {
  auto copy_of = [this, &key]() -> std::shared_ptr<stStrategyOrder> {
    auto order = Lookup(key);
    return order ? std::make_shared<stStrategyOrder>(*order) : nullptr;
  };
  // Before Start and after Stop no worker runs: the caller owns the book.
  if (!worker_) return copy_of();
  // The task refers to locals of this call, which works because the call waits for the answer.
  // Called on the worker it would wait for itself.
  std::promise<std::shared_ptr<stStrategyOrder>> found;
  auto future = found.get_future();
  Post([&found, &copy_of] { found.set_value(copy_of()); });
  return future.get();
}

void CStrategyCenter::Reply(bool create, int code, const std::string& text, int strategy_id, int order_id) {
  if (!router_) return;
  investor::PushMessage message;
  if (create) {
    auto* rsp = message.mutable_create_order_rsp();
    rsp->set_code(code);
    rsp->set_message(text);
    rsp->set_strategy_id(strategy_id);
    rsp->set_order_id(order_id);
  } else {
    auto* rsp = message.mutable_cancel_order_rsp();
    rsp->set_code(code);
    rsp->set_message(text);
    rsp->set_strategy_id(strategy_id);
    rsp->set_order_id(order_id);
  }
  router_->SendPush(message);
}

void CStrategyCenter::StrategyOrderPush(const std::shared_ptr<stStrategyOrder>& order) {
  if (!order) return;
  if (!router_) {
    spdlog::warn("StrategyOrderPush 跳过: investor_client_ 未连接, strategy_id={} order_id={} status={}",
                 order->strategy_id, order->order_id, static_cast<int>(order->order_status));
    return;
  }
  investor::PushMessage message;
  // The message is filled from the order as it stands now. Callers rely on this: they change a
  // field, push, and put the old value back.
  FillOrderPush(*order, message);
  router_->SendPush(message);
}

// Sets the final state 6 and tells the router. Orders without a valid id are ignored, since the
// router could not tell which one is meant.
void CStrategyCenter::MarkOrderFailed(const std::shared_ptr<stStrategyOrder>& order,
                                      const std::string& text) {
  if (!order || order->order_id <= 0) return;
  // A failed close frees the hands it claimed, so the next close can use them.
  if (!order->ctp_key.empty()) resting_closes_.erase(order->ctp_key);
  order->order_status = 6;
  order->status_msg = text;
  // Without an order_key the order was refused before it was journalled: it is pushed but leaves
  // no record.
  if (!order->order_key.empty()) Journal(order);
  StrategyOrderPush(order);
}

// Checks a request step by step, then journals, books and sends it. The loop runs once: a refusal
// sets code and text and breaks to the common end, which logs, pushes the failure and replies. An
// accepted order is pushed and answered with code 0, which means it was sent, not that the
// exchange took it; that comes later through HandleRtnOrder or one of the reject handlers.
void CStrategyCenter::CreateOrder(const investor::CreateOrderReq& request) {
  int code = 0;
  std::string text = "OK";
  auto order = OrderFrom(request);
  bool push_failure = true;
  auto fail = [&](OrderRefusal refusal) {
    code = refusal.code;
    text = refusal.text;
  };
  do {
    if (request.strategy_id() <= 0) {
      fail({7, "策略编号不能为负"});
      break;
    }
    // The first request of a strategy creates its entry with last id 0, so order ids start from 1.
    auto& info = strategies_[request.strategy_id()];
    if (!info) info = std::make_shared<stStrategyInfo>(stStrategyInfo{request.strategy_id(), 0});
    if (request.order_id() <= 0) {
      fail({8, "订单编号无效"});
      break;
    }
    const std::string order_key = fmt::format("{}.{}", request.strategy_id(), request.order_id());
    // Found in the book, the order may be live. A failure push would make the router give up an
    // order that still works, so a resend gets the reply alone.
    if (Lookup(order_key)) {
      // A resend of a routed order: the order in the book keeps its state.
      fail(kDuplicateOrderRefusal);
      push_failure = false;
      break;
    }
    // Ids must rise within a strategy: after 12, both 12 and 10 are refused and 13 is taken. Such
    // an order is not in the book, so the failure is pushed too.
    if (request.order_id() <= info->last_order_id) {
      fail(kDuplicateOrderRefusal);
      break;
    }
    // The id is used up before the remaining checks, so an order refused for its price cannot be
    // sent again under the same number. It is journalled at once so that this holds after a
    // restart.
    info->last_order_id = request.order_id();
    if (journal_ && session_) journal_->SaveStrategy(session_->TradingDay(), *info);
    const auto instrument = GetInstrument(request.symbol());
    if (!instrument) {
      fail({1, "该品种找不到"});
      break;
    }
    const char direction = CtpDirectionOf(request.buy_sell());
    if (!direction) {
      fail(kBadSideRefusal);
      break;
    }
    char offset = CtpOffsetOf(request.open_close());
    if (!offset) {
      fail(kBadOpenCloseRefusal);
      break;
    }
    double price = request.price();
    const char* price_refusal = OrderPriceRefusal(request, direction, instrument->PriceTick, &price);
    // Set before the refusal is tested, so the push shows the price that was judged: rounded, or
    // the day's limit for a market order.
    order->price = price;
    if (price_refusal) {
      fail({kBadPriceRefusal.code, price_refusal});
      break;
    }
    // The contract's own ceiling for one order (none when the front gives 0).
    const int ceiling =
        request.order_type() == "MKT" ? instrument->MaxMarketOrderVolume : instrument->MaxLimitOrderVolume;
    if (request.qty() < 1 || (ceiling > 0 && request.qty() > ceiling)) {
      fail(kBadQtyRefusal);
      break;
    }
    std::string close_refusal;
    // Only a plain close is worked out from the positions; 'T' and 'Y' go out as the strategy
    // asked.
    if (request.open_close() == 'C')
      offset = CentreCloseOffset(*instrument, direction, request.qty(), &close_refusal);
    if (!offset) {
      // The text is copied into the outer string at once, so the pointer does not outlive
      // close_refusal.
      fail({kBadQtyRefusal.code, close_refusal.c_str()});
      break;
    }
    if (journal_unusable_) {
      fail(kNotJournalledRefusal);
      break;
    }
    if (!session_) spdlog::error("报单失败: CTP 交易接口未初始化");
    // Asks which front, session and reference the next insert will use, so the order can be
    // written down under them first. No insert may come between this and InsertOrder below; manual
    // orders run as tasks on the same worker and so cannot.
    const CtpInsertResult next = session_ ? session_->NextInsertKey() : CtpInsertResult{};
    if (next.result < 0) {
      if (session_) spdlog::error("报单失败: CTP 交易接口未初始化");
      fail(kNotSentRefusal);
      break;
    }
    // Written down under the reference it is about to use before it leaves: a gateway
    // killed in between finds it at the next start and asks the broker about it.
    order->front_id = next.front_id;
    order->session_id = next.session_id;
    order->order_ref = next.order_ref;
    order->order_key = order_key;
    order->ctp_key = fmt::format("{}.{}.{}", next.front_id, next.session_id, next.order_ref);
    order->exchange_id = instrument->ExchangeID;
    order->volume_total = order->qty;
    if (!Journal(order)) {
      spdlog::error("订单日志写入失败，拒绝报单: strategy_id={} order_id={}", order->strategy_id,
                    order->order_id);
      // Clearing the key keeps MarkOrderFailed from trying the failed journal write a second time.
      order->order_key.clear();
      fail(kNotJournalledRefusal);
      break;
    }
    // In the book under both keys before it is sent, so a quick refusal or return already finds
    // it.
    book_[order->order_key] = order;
    book_[order->ctp_key] = order;
    // The tag travels in the front's order record and lets AdoptTagged recognise the order if the
    // journal is lost.
    const CtpInsertResult result =
        session_->InsertOrder(instrument->ExchangeID, instrument->InstrumentID, offset, direction, price,
                              request.qty(), OrderTag(order->strategy_id, order->order_id));
    if (result.result < 0) {
      // Never sent: out of the book again; the journal keeps it as failed.
      book_.erase(order->order_key);
      book_.erase(order->ctp_key);
      fail(kNotSentRefusal);
      break;
    }
    // Claims the closed hands until the front reports on the order, so a second close sent right
    // after this one does not count them again. NoteRestingClose then replaces the entry under the
    // same key.
    if (offset != '0')
      resting_closes_[order->ctp_key] = {order->symbol, direction,     offset,
                                         request.qty(), next.front_id, next.session_id};
    StrategyOrderPush(order);
  } while (false);
  if (code != 0) {
    spdlog::warn("[下单拒绝] strategy_id={} order_id={} 合约={} code={} {}", request.strategy_id(),
                 request.order_id(), request.symbol(), code, text);
  }
  // The push of the failed state goes out before the reply.
  if (code != 0 && push_failure) MarkOrderFailed(order, text);
  Reply(true, code, text, request.strategy_id(), request.order_id());
}

// Four outcomes: an unknown order is pushed as failed, an ended one has its state told again, one
// whose exchange cannot be found is refused, and the others go to the front. Code 0 means that the
// cancel was sent; the cancelled state arrives later through HandleRtnOrder.
void CStrategyCenter::CancelOrder(const investor::CancelOrderReq& request) {
  int code = 0;
  std::string text = "OK";
  const std::string key = fmt::format("{}.{}", request.strategy_id(), request.order_id());
  auto order = Lookup(key);
  if (!order) {
    // Stands in for the unknown order so that the router still gets a failed state for it. It has
    // no order_key, so it stays out of the journal, and it is not put in the book.
    auto placeholder = std::make_shared<stStrategyOrder>();
    placeholder->strategy_id = request.strategy_id();
    placeholder->order_id = request.order_id();
    placeholder->symbol = request.symbol();
    code = 2;
    text = "该订单不存在";
    MarkOrderFailed(placeholder, text);
  } else if (IsFinal(order->order_status)) {
    // Ended (refused, filled, cancelled): the front has nothing to cancel and would answer
    // "撤单找不到相应报单", which must not replace the order's own text. Its state is told again.
    StrategyOrderPush(order);
    const char* ended = order->order_status == 3 ? "全部成交" : order->order_status == 5 ? "撤单" : "失败";
    spdlog::info("[撤单拒绝] 订单已结束，再报其状态: strategy_id={} order_id={} 状态={}",
                 request.strategy_id(), request.order_id(), ended);
    Reply(false, kCancelOfEndedOrder, CancelOfEndedOrderText(ended), request.strategy_id(),
          request.order_id());
    return;
  } else if (const auto instrument = GetInstrument(request.symbol());
             !instrument && order->exchange_id.empty()) {
    code = 1;
    text = "该品种找不到";
  } else {
    // An order kept from before a restart knows its exchange before the instruments are loaded.
    const std::string exchange = instrument ? std::string(instrument->ExchangeID) : order->exchange_id;
    // Uses the front and session the order was sent under, not the present login, so an order from
    // before a reconnect can be cancelled too.
    const int ret = session_ ? session_->CancelOrder(exchange, order->symbol, order->front_id,
                                                     order->session_id, std::to_string(order->order_ref))
                             : -1;
    if (ret < 0) {
      code = 6;
      text = "委托撤单失败";
    }
  }
  if (code != 0) {
    spdlog::warn("[撤单拒绝] strategy_id={} order_id={} 合约={} code={} {}", request.strategy_id(),
                 request.order_id(), request.symbol(), code, text);
  }
  // A failed cancel leaves a known order as it is; the reply and one push carry the failure.
  if (order && code != 0) {
    const std::string kept = order->status_msg;
    order->status_msg = text;
    StrategyOrderPush(order);
    order->status_msg = kept;
  }
  Reply(false, code, text, request.strategy_id(), request.order_id());
}

// An order from the gateway's own window. It is neither journalled nor booked, so its returns
// match no strategy order, and a failure here goes to the log, not to the router.
void CStrategyCenter::PlaceManualOrder(const std::string& symbol, char open_close, char buy_sell,
                                       double price, int volume) {
  Post([=, this] {
    const auto instrument = GetInstrument(symbol);
    if (!instrument) return;
    const char direction = buy_sell == 'B' ? '0' : buy_sell == 'S' ? '1' : 0;
    const char offset = open_close == 'O'   ? '0'
                        : open_close == 'C' ? '1'
                        : open_close == 'T' ? '3'
                        : open_close == 'Y' ? '4'
                                            : 0;
    if (!direction || !offset) return;
    if (volume <= 0) {
      spdlog::warn("手工下单数量非法: symbol={} volume={}", symbol, volume);
      return;
    }
    if (!session_) {
      spdlog::error("手工下单失败: 交易接口未就绪");
      return;
    }
    // A price that rounds to nothing is refused: 0.3 with a tick of 1 becomes 0.
    const double rounded = RoundToTick(price, instrument->PriceTick);
    if (rounded <= 0) {
      spdlog::warn("手工下单价格非法: symbol={} price={}", symbol, price);
      return;
    }
    const auto result =
        session_->InsertOrder(instrument->ExchangeID, symbol, offset, direction, rounded, volume);
    if (result.result < 0) spdlog::error("手工下单失败: symbol={} ret={}", symbol, result.result);
  });
}

// Makes this the contract whose pushes are published as price updates, subscribes to it and asks
// for its day limits if they are missing.
void CStrategyCenter::SelectSymbol(const std::string& symbol) {
  Post([this, symbol] {
    watched_symbol_ = symbol;
    if (quotes_client_) quotes_client_->Subscribe({symbol});
    EnsureDepthMarketQuote(symbol);
    const auto quote = GetDepthMarketQuote(symbol);
    const auto instrument = GetInstrument(symbol);
    // Published at once when both are known; otherwise the window gets its first prices from the
    // next push for the watched contract.
    if (quote && instrument) {
      PublishValue(stChangeSymbolPrice{quote->LastPrice, quote->BidPrice1, quote->AskPrice1,
                                       quote->UpperLimitPrice, quote->LowerLimitPrice, instrument->PriceTick,
                                       TickDecimals(instrument->PriceTick)});
    }
  });
}

// Updates the stored quote, the watched price and the floating profit of the held details, in that
// order. The profit part applies to contracts with details in the position book.
void CStrategyCenter::OnDepthMarketPush(const datafeed::DepthMarketPush& incoming) {
  Post([this, push = incoming] {
    const std::string& symbol = push.symbol();
    const auto instrument = GetInstrument(symbol);
    std::shared_ptr<CThostFtdcDepthMarketDataField> quote;
    {
      std::lock_guard lock(data_mutex_);
      // Creates the entry on the first push for a symbol. Its day limits stay 0 until a queried
      // quote brings them.
      auto& slot = quotes_[symbol];
      if (!slot) {
        slot = std::make_shared<CThostFtdcDepthMarketDataField>();
        std::snprintf(slot->InstrumentID, sizeof slot->InstrumentID, "%.80s", symbol.c_str());
        if (instrument) std::memcpy(slot->ExchangeID, instrument->ExchangeID, sizeof slot->ExchangeID);
      }
      // The window reads quotes under the same lock: update a copy, then swap it in.
      auto next = std::make_shared<CThostFtdcDepthMarketDataField>(*slot);
      next->LastPrice = push.lastprice();
      if (push.bidprice_size() > 0) next->BidPrice1 = push.bidprice(0);
      if (push.bidvolume_size() > 0) next->BidVolume1 = static_cast<int>(push.bidvolume(0));
      if (push.askprice_size() > 0) next->AskPrice1 = push.askprice(0);
      if (push.askvolume_size() > 0) next->AskVolume1 = static_cast<int>(push.askvolume(0));
      // Zero means not given in this push, so the earlier value stays in the copy. The day's
      // limits are not set from pushes at all and carry over in the same way.
      if (push.openprice() > 0) next->OpenPrice = push.openprice();
      if (push.highprice() > 0) next->HighestPrice = push.highprice();
      if (push.lowprice() > 0) next->LowestPrice = push.lowprice();
      if (push.precloseprice() > 0) next->PreClosePrice = push.precloseprice();
      next->Volume = static_cast<int>(push.volume());
      next->Turnover = push.turnover();
      next->OpenInterest = push.openinterest();
      if (!push.updatetime().empty())
        std::snprintf(next->UpdateTime, sizeof next->UpdateTime, "%.8s", push.updatetime().c_str());
      if (!push.actionday().empty())
        std::snprintf(next->ActionDay, sizeof next->ActionDay, "%.8s", push.actionday().c_str());
      slot = next;
      quote = next;
    }
    if (symbol == watched_symbol_ && instrument) {
      stUpdateSymbolPrice price;
      static_cast<stChangeSymbolPrice&>(price) = stChangeSymbolPrice{quote->LastPrice,
                                                                     quote->BidPrice1,
                                                                     quote->AskPrice1,
                                                                     quote->UpperLimitPrice,
                                                                     quote->LowerLimitPrice,
                                                                     instrument->PriceTick,
                                                                     TickDecimals(instrument->PriceTick)};
      PublishValue(price);
    }
    auto held = details_by_instrument_.find(symbol);
    // No position in this contract, so there is no profit to publish.
    if (held == details_by_instrument_.end()) return;
    stFlushPositionDetailPL flush;
    for (auto& d : held->second) {
      // The ids include details already closed, while the list below holds just those with hands
      // left.
      flush.trade_ids.push_back(Trim(d->TradeID));
      if (d->Volume <= 0) continue;
      // SettlementPrice serves as the current price here and is overwritten on each push.
      d->SettlementPrice = push.lastprice();
      if (instrument) {
        // Two long hands opened at 3500, last price 3510, multiple 10: 10 * 10 * 2 = 200. The same
        // hands short give -200.
        const double diff =
            d->Direction == '0' ? d->SettlementPrice - d->OpenPrice : d->OpenPrice - d->SettlementPrice;
        d->PositionProfitByTrade = diff * instrument->VolumeMultiple * d->Volume;
      }
      // Receivers get copies, because the worker goes on changing its own records.
      flush.details.push_back(std::make_shared<CThostFtdcInvestorPositionDetailField>(*d));
    }
    PublishValue(flush);
  });
}

namespace {

// The shared shape of the three reject handlers.
void Reject(const std::shared_ptr<stStrategyOrder>& order, const std::string& key, int error_id,
            const std::string& text, const char* empty_form, const char* text_form, const char* unmatched,
            const std::function<void(const std::shared_ptr<stStrategyOrder>&, const std::string&)>& mark) {
  // No order under this key, as with a manual order, so a log line is all that can be done.
  if (!order) {
    spdlog::warn(fmt::runtime(unmatched), key, error_id, text);
    return;
  }
  // The forms are picked at run time, so the compiler cannot check their placeholders: empty_form
  // takes the error number, text_form the number and the text, unmatched the key, number and text.
  mark(order, text.empty() ? fmt::format(fmt::runtime(empty_form), error_id)
                           : fmt::format(fmt::runtime(text_form), error_id, text));
}

}  // namespace

// Handles a refused insert; error 0 is no refusal and is ignored. The CTP input record carries no
// front or session id, so the key is built from the present login.
void CStrategyCenter::OnOrderInsertRsp(std::shared_ptr<CThostFtdcInputOrderField> order, int error_id,
                                       const std::string& text) {
  if (error_id == 0 || !order || !session_) return;
  const std::string key = CtpKey(session_->FrontId(), session_->SessionId(), order->OrderRef);
  // Done before the lookup, so a refused close gives its hands back even when no strategy order
  // matches.
  resting_closes_.erase(key);
  Reject(Lookup(key), key, error_id, text, "报单录入失败 ErrorID={}", "报单录入失败: {} ({})",
         "[报单录入应答] 拒单但未匹配本地订单 key={} ErrorID={} {}",
         [this](auto& o, auto& t) { MarkOrderFailed(o, t); });
}

// Works like OnOrderInsertRsp for refusals that come as a notification. An order reported through
// both is marked failed twice and ends with the later text.
void CStrategyCenter::OnOrderInsertError(std::shared_ptr<CThostFtdcInputOrderField> order, int error_id,
                                         const std::string& text) {
  if (error_id == 0 || !order || !session_) return;
  const std::string key = CtpKey(session_->FrontId(), session_->SessionId(), order->OrderRef);
  resting_closes_.erase(key);
  Reject(Lookup(key), key, error_id, text, "报单失败 ErrorID={}", "报单失败: {} ({})",
         "[报单失败通知] 拒单但未匹配本地订单 key={} ErrorID={} {}",
         [this](auto& o, auto& t) { MarkOrderFailed(o, t); });
}

void CStrategyCenter::OnOrderActionError(std::shared_ptr<CThostFtdcOrderActionField> action, int error_id,
                                         const std::string& text) {
  if (error_id == 0 || !action) return;
  // The action record names the order's own front and session, so a cancel refused for an order of
  // an earlier login is matched as well.
  const std::string key = CtpKey(action->FrontID, action->SessionID, action->OrderRef);
  // A refused cancel never fails the order: it keeps its state, pushed with the failure text.
  // An order that has ended keeps its own text (why it was refused, say): only the log says more.
  Reject(Lookup(key), key, error_id, text, "撤单失败 ErrorID={}", "撤单失败: {} ({})",
         "[撤单失败通知] 拒单但未匹配本地订单 key={} ErrorID={} {}", [this](auto& o, auto& t) {
           if (IsFinal(o->order_status)) {
             spdlog::info("[撤单失败通知] 订单已结束，保留其状态信息: strategy_id={} order_id={} {}",
                          o->strategy_id, o->order_id, t);
             return;
           }
           const std::string kept = o->status_msg;
           o->status_msg = t;
           StrategyOrderPush(o);
           o->status_msg = kept;
         });
}

void CStrategyCenter::PostRtnOrder(std::shared_ptr<CThostFtdcOrderField> order) {
  // The task shares ownership of the record, which keeps it alive until the worker gets to it.
  Post([this, order] { HandleRtnOrder(order); });
}

void CStrategyCenter::PostRtnTrade(std::shared_ptr<CThostFtdcTradeField> trade) {
  Post([this, trade] { HandleRtnTrade(trade); });
}

void CStrategyCenter::PostTransferReturn(std::shared_ptr<CThostFtdcRspTransferField> transfer) {
  Post([this, transfer] { PublishCopy(*transfer); });
}

// The CTP key is tried first, as it is known from the moment of sending. The exchange key exists
// once a return or the journal has brought it.
std::shared_ptr<stStrategyOrder> CStrategyCenter::FindOrderByCtpOrder(const CThostFtdcOrderField& o) const {
  if (auto found = Lookup(CtpKey(o.FrontID, o.SessionID, o.OrderRef))) return found;
  return Lookup(fmt::format("{}.{}.{}", o.ExchangeID, o.TraderID, o.OrderLocalID));
}

// CTP trade records carry no front or session id. The exchange key works for orders of earlier
// logins too; the fallback by reference fits just the present login, for a fill that comes before
// any order return.
std::shared_ptr<stStrategyOrder> CStrategyCenter::FindOrderByTrade(const CThostFtdcTradeField& t) const {
  if (auto found = Lookup(fmt::format("{}.{}.{}", t.ExchangeID, t.TraderID, t.OrderLocalID))) return found;
  if (!session_) return nullptr;
  return Lookup(CtpKey(session_->FrontId(), session_->SessionId(), t.OrderRef));
}

// Rebuilds a strategy order from the tag in a front record, for orders the journal does not know.
// Null when the record has no usable tag or the book already holds that order.
std::shared_ptr<stStrategyOrder> CStrategyCenter::AdoptTagged(const CThostFtdcOrderField& o) {
  if (o.RequestID <= 0) return nullptr;
  const int strategy_id = o.RequestID >> kTagOrderBits;
  // Keeps the low 17 bits: 393221 & 131071 is 5, and the shift above gives strategy 3.
  const int order_id = o.RequestID & (kTagOrderLimit - 1);
  if (strategy_id <= 0 || order_id <= 0) return nullptr;
  const std::string order_key = fmt::format("{}.{}", strategy_id, order_id);
  // A key the book holds belongs to that order (a front order of someone else's numbering
  // never takes it over).
  if (Lookup(order_key)) return nullptr;
  auto order = std::make_shared<stStrategyOrder>();
  order->strategy_id = strategy_id;
  order->order_id = order_id;
  order->symbol = Trim(o.InstrumentID);
  order->buy_sell = o.Direction == '1' ? 'S' : 'B';
  // The reverse of CtpOffsetOf; '1' and offsets without a letter of their own become a plain
  // close.
  switch (o.CombOffsetFlag[0]) {
    case '0':
      order->open_close = 'O';
      break;
    case '3':
      order->open_close = 'T';
      break;
    case '4':
      order->open_close = 'Y';
      break;
    default:
      order->open_close = 'C';
  }
  order->price = o.LimitPrice;
  order->qty = o.VolumeTotalOriginal;
  order->front_id = o.FrontID;
  order->session_id = o.SessionID;
  order->order_ref = std::atoi(o.OrderRef);
  order->order_key = order_key;
  order->ctp_key = CtpKey(o.FrontID, o.SessionID, o.OrderRef);
  order->exchange_id = o.ExchangeID;
  order->volume_total = o.VolumeTotalOriginal;
  // The status and the exchange key are still unset. HandleRtnOrder fills them in, directly or
  // because ReconcileWithBroker sees the empty exchange key as being behind.
  book_[order->order_key] = order;
  book_[order->ctp_key] = order;
  auto& info = strategies_[strategy_id];
  if (!info) info = std::make_shared<stStrategyInfo>(stStrategyInfo{strategy_id, 0});
  // Keeps the strategy from using this number again: adopting order 40 when the last known id was
  // 35 makes 41 the next one accepted.
  if (order_id > info->last_order_id) {
    info->last_order_id = order_id;
    if (journal_ && session_) journal_->SaveStrategy(session_->TradingDay(), *info);
  }
  spdlog::info("[恢复] 日志中没有的柜台委托，按报单标记找回: strategy_id={} order_id={} 合约={} 报单={}",
               strategy_id, order_id, order->symbol, order->ctp_key);
  return order;
}

// Applies one front order record: finds or adopts the order, updates it, journals it and then
// pushes. A filled or cancelled order keeps its state against a lower status, so a replayed
// "working" (1) does not reopen a filled one (3). A failed order (6) does take the new status,
// since the front's word outweighs a failure that was concluded here.
void CStrategyCenter::HandleRtnOrder(const std::shared_ptr<CThostFtdcOrderField>& record) {
  const auto& o = *record;
  const std::string ctp_key = CtpKey(o.FrontID, o.SessionID, o.OrderRef);
  const char* status_text = "未知";
  const int8_t status = MapStatus(o.OrderStatus, &status_text);
  const std::string status_msg = zov::GbkToUtf8(o.StatusMsg);
  // Before the lookup, because a manual close claims hands just as a strategy's does, though it
  // matches no order in the book.
  NoteRestingClose(o);
  auto found = FindOrderByCtpOrder(o);
  if (!found) found = AdoptTagged(o);
  if (auto order = found) {
    // Failed here (and so told to the router) yet taken by the front after all: it must not
    // stay working at the broker behind a failed order, so it is withdrawn.
    const bool revived = order->order_status == 6 && (o.OrderStatus == '1' || o.OrderStatus == '3');
    order->exchange_id = o.ExchangeID;
    // Fills may have counted further than this record: with 5 booked, a late record saying 3
    // leaves 5.
    order->volume_traded = std::max(order->volume_traded, o.VolumeTraded);
    order->volume_total = o.VolumeTotal;
    // A replayed older state never takes an order back from a later one.
    if (!(order->order_status >= 3 && order->order_status != 6 && status < order->order_status))
      order->order_status = status;
    order->status_msg = status_msg;
    order->cancel_time = o.CancelTime;
    order->trading_day = o.TradingDay;
    // Known from here on, and the first key FindOrderByTrade tries for the order's fills.
    order->exchange_key = fmt::format("{}.{}.{}", o.ExchangeID, o.TraderID, o.OrderLocalID);
    book_[order->exchange_key] = order;
    book_[ctp_key] = order;
    Journal(order);
    // The front can call an order filled before the fill itself has arrived with its price. The
    // push then shows 0 traded, and quantity and price follow together from HandleRtnTrade. The
    // real count is put back afterwards.
    if (o.OrderStatus == '0' && !(order->trade_price > 1e-12 && order->trade_qty > 0)) {
      const int kept = order->trade_qty;
      order->trade_qty = 0;
      StrategyOrderPush(order);
      order->trade_qty = kept;
    } else {
      StrategyOrderPush(order);
    }
    if (revived && session_) {
      spdlog::warn("[恢复] 已置为失败的订单柜台仍收到，撤回: strategy_id={} order_id={} 合约={} key={}",
                   order->strategy_id, order->order_id, order->symbol, ctp_key);
      session_->CancelOrder(o.ExchangeID, order->symbol, o.FrontID, o.SessionID, Trim(o.OrderRef));
    }
  } else if (o.OrderStatus == '5') {
    spdlog::warn(
        "[报单通知] 撤单回报未匹配本地策略订单 key={} 合约={} OrderRef={}，selvane "
        "无法同步已撤单（多为网关手工单或非本系统委托）",
        ctp_key, o.InstrumentID, o.OrderRef);
  }
  // Published whether or not a strategy order matched, so the gateway's listeners see manual
  // orders too.
  PublishCopy(o);
  spdlog::info("{} 报单编号=[{}] 合约[{}] {} 委托价={} 成交数量={} 剩余数量={} 状态={} 状态信息={} ",
               "[报单通知]", o.OrderRef, o.InstrumentID, SideText(o.Direction, o.CombOffsetFlag[0]),
               o.LimitPrice, o.VolumeTraded, o.VolumeTotal, status_text, status_msg);
}

std::shared_ptr<CThostFtdcInstrumentCommissionRateField> CStrategyCenter::RateOf(
    const CThostFtdcInstrumentField& instrument) const {
  // The contract's own rate goes before its product's. Rates are stored under the id the front
  // answered with, which can be a product code: "rb" then serves rb2510.
  if (auto it = rates_.find(instrument.InstrumentID); it != rates_.end()) return it->second;
  if (auto it = rates_.find(instrument.ProductID); it != rates_.end()) return it->second;
  return nullptr;
}

// Books a fill once: on its order, in the fee text and in the position details. An unmatched fill
// still goes through the fee and position steps, because it changes what the account holds.
void CStrategyCenter::HandleRtnTrade(const std::shared_ptr<CThostFtdcTradeField>& record) {
  auto& t = *record;
  const std::string trade_key = TradeKey(t);
  // The insert both tests and records the key. LoadJournal fills this set at start, so fills the
  // front replays after a restart are dropped here.
  if (!processed_trades_.insert(trade_key).second) {
    spdlog::info("[成交通知] 重复 TradeID 忽略: {} 合约={} Volume={}", trade_key, t.InstrumentID, t.Volume);
    return;
  }
  const bool journaled = journal_ && session_ && session_->TradingDay() > 0;
  if (auto order = FindOrderByTrade(t)) {
    // The price of the latest fill, not an average over the order's fills.
    order->trade_price = t.Price;
    int n = order->trade_qty + t.Volume;
    order->trade_qty = n;
    // With 5 ordered and 4 filled, a fill of 2 would make 6 and is held at 5. An order without a
    // quantity is not capped.
    if (order->qty > 0 && n > order->qty) {
      spdlog::warn("[成交通知] 累计成交量超过委托量，已截断: order_id={} qty={} trade_qty={} TradeID={}",
                   order->order_id, order->qty, n, trade_key);
      n = order->qty;
      order->trade_qty = n;
    }
    order->volume_traded = n;
    order->trade_date = t.TradeDate;
    order->trade_time = t.TradeTime;
    order->exchange_key = fmt::format("{}.{}.{}", t.ExchangeID, t.TraderID, t.OrderLocalID);
    book_[order->exchange_key] = order;
    if (order->qty > 0 && order->trade_qty >= order->qty)
      order->order_status = 3;
    else if (order->trade_qty > 0)
      order->order_status = 2;
    // The key and the booked fill go in together, so a replay after a kill is booked once.
    if (journaled) journal_->SaveFill(session_->TradingDay(), *order, trade_key);
    StrategyOrderPush(order);
  } else {
    // The key is kept although no order matched, so a replay after a restart is recognised.
    if (journaled) journal_->SaveTradeKey(session_->TradingDay(), trade_key);
    spdlog::warn(
        "[成交通知] 成交回报未匹配本地策略订单 Exchange={} OrderLocalID={} OrderRef={} 合约={}，selvane "
        "无法同步成交",
        t.ExchangeID, t.OrderLocalID, t.OrderRef, t.InstrumentID);
  }
  const auto instrument = GetInstrument(t.InstrumentID);
  if (!instrument) spdlog::warn("[成交通知] 合约信息缺失，无法计算手续费与本地持仓: {}", t.InstrumentID);
  const auto rate = instrument ? RateOf(*instrument) : nullptr;
  if (rate) {
    // Two hands at 3500 with multiple 10 are 70000 of turnover; a money ratio of 0.0001 makes
    // 7.00, and the charge per hand is added to it. Offset '3' pays the close-today rates, other
    // closes the plain ones.
    const double money = t.Price * t.Volume * instrument->VolumeMultiple;
    double fee;
    if (t.OffsetFlag == '0')
      fee = t.Volume * rate->OpenRatioByVolume + money * rate->OpenRatioByMoney;
    else if (t.OffsetFlag == '3')
      fee = t.Volume * rate->CloseTodayRatioByVolume + money * rate->CloseTodayRatioByMoney;
    else
      fee = t.Volume * rate->CloseRatioByVolume + money * rate->CloseRatioByMoney;
    // The fee travels to the listeners as text in reserve2, or "--" while no rate is known. This
    // writes into the record passed in, which is why ReconcileWithBroker hands over a copy.
    std::snprintf(t.reserve2, sizeof t.reserve2, "%.2f", fee);
  } else {
    std::snprintf(t.reserve2, sizeof t.reserve2, "--");
    // Too late for this fill, but the next one in the contract can then show its fee.
    if (t.InstrumentID[0] && session_) EnsureInstrumentCommissionRate(t.InstrumentID);
  }
  PublishCopy(t);
  if (t.OffsetFlag != '0') {
    // Reduces the local details at once, so the next close is judged by what is left; the refresh
    // then brings the front's own figures.
    TakeClosedHands(t);
    if (session_) session_->RequestPositionDetailRefresh();
  } else if (instrument) {
    auto detail = std::make_shared<CThostFtdcInvestorPositionDetailField>();
    std::memcpy(detail->InstrumentID, t.InstrumentID, sizeof detail->InstrumentID);
    std::memcpy(detail->ExchangeID, t.ExchangeID, sizeof detail->ExchangeID);
    std::memcpy(detail->TradeID, t.TradeID, sizeof detail->TradeID);
    detail->Direction = t.Direction;
    std::memcpy(detail->OpenDate, t.TradingDay, sizeof detail->OpenDate);
    std::memcpy(detail->TradingDay, t.TradingDay, sizeof detail->TradingDay);
    detail->Volume = t.Volume;
    detail->OpenPrice = t.Price;
    detail->SettlementPrice = t.Price;
    // Two hands at 3500, multiple 10, ratio 0.1: 7000. Longs and shorts have separate ratios.
    detail->Margin = t.Volume * t.Price * instrument->VolumeMultiple *
                     (t.Direction == '0' ? instrument->LongMarginRatio : instrument->ShortMarginRatio);
    PublishCopy(*detail);
    // The same record goes into both lists, so a price or volume changed through one is seen
    // through the other.
    details_by_instrument_[t.InstrumentID].push_back(detail);
    details_.push_back(detail);
    position_instruments_.insert(t.InstrumentID);
    if (quotes_client_) quotes_client_->Subscribe({t.InstrumentID});
    EnsureDepthMarketQuote(t.InstrumentID);
  }
  spdlog::info("{} 报单编号[{}] 合约[{}] {} 成交价{} 成交数量{} 日期{} 时间{}", "[成交通知]", t.OrderRef,
               t.InstrumentID, SideText(t.Direction, t.OffsetFlag), t.Price, t.Volume, t.TradeDate,
               t.TradeTime);
}

void CStrategyCenter::StoreCommissionRates(
    const std::vector<std::shared_ptr<CThostFtdcInstrumentCommissionRateField>>& rates) {
  for (const auto& r : rates) {
    rates_[r->InstrumentID] = r;
    spdlog::info("手续费：{} O{} {} C{} {} {} {}", r->InstrumentID, r->OpenRatioByVolume, r->OpenRatioByMoney,
                 r->CloseRatioByMoney, r->CloseRatioByVolume, r->CloseTodayRatioByMoney,
                 r->CloseTodayRatioByVolume);
  }
}

void CStrategyCenter::StoreInstruments(
    const std::vector<std::shared_ptr<CThostFtdcInstrumentField>>& instruments) {
  {
    // Released before TellIfReady, which locks the same mutex.
    std::lock_guard lock(data_mutex_);
    for (const auto& i : instruments) instruments_[i->InstrumentID] = i;
  }
  TellIfReady();
}

namespace {
std::vector<std::shared_ptr<CThostFtdcInvestorPositionDetailField>> CopyAll(
    const std::vector<std::shared_ptr<CThostFtdcInvestorPositionDetailField>>& list) {
  // Copies the records, not just the pointers, so neither side sees later changes by the other.
  std::vector<std::shared_ptr<CThostFtdcInvestorPositionDetailField>> out;
  for (auto& d : list) out.push_back(std::make_shared<CThostFtdcInvestorPositionDetailField>(*d));
  return out;
}
}  // namespace

// Stores queried quotes, which bring the day's limits that pushes lack, then prices the open
// details again and publishes them all.
void CStrategyCenter::ApplyDepthMarketQuotes(
    const std::vector<std::shared_ptr<CThostFtdcDepthMarketDataField>>& quotes) {
  {
    std::lock_guard lock(data_mutex_);
    for (const auto& q : quotes) {
      quotes_[q->InstrumentID] = q;
      // The answer is in, so the contract may be asked for again if its limits are still missing.
      requested_quotes_.erase(q->InstrumentID);
    }
  }
  for (auto& d : details_) {
    auto q = quotes_.find(d->InstrumentID);
    // Details without hands keep the closing price that PricePositionBook worked out for them.
    if (q == quotes_.end() || d->Volume <= 0) continue;
    d->SettlementPrice = q->second->LastPrice;
    if (auto it = instruments_.find(d->InstrumentID); it != instruments_.end()) {
      const double diff =
          d->Direction == '0' ? d->SettlementPrice - d->OpenPrice : d->OpenPrice - d->SettlementPrice;
      d->PositionProfitByTrade = diff * it->second->VolumeMultiple * d->Volume;
    }
  }
  PublishValue(CopyAll(details_));
}

// Takes the front's own answer on positions. An empty list counts as well: it says that nothing is
// held, and the router login may go ahead.
void CStrategyCenter::RebuildPositionBook(
    const std::vector<std::shared_ptr<CThostFtdcInvestorPositionDetailField>>& details) {
  PricePositionBook(details);
  positions_known_ = true;
  TellIfReady();
}

// Replaces the whole position book and publishes it. It leaves positions_known_ alone, so it can
// also be used just to price the details again.
void CStrategyCenter::PricePositionBook(
    const std::vector<std::shared_ptr<CThostFtdcInvestorPositionDetailField>>& details) {
  // The argument must not be details_ itself, which is emptied here before it is read;
  // OnDataCenterInstruments passes a copy for that reason.
  details_.clear();
  details_by_instrument_.clear();
  position_instruments_.clear();
  for (const auto& d : details) {
    position_instruments_.insert(d->InstrumentID);
    if (auto q = quotes_.find(d->InstrumentID); q != quotes_.end() && d->Volume > 0)
      d->SettlementPrice = q->second->LastPrice;
    if (auto it = instruments_.find(d->InstrumentID); it != instruments_.end()) {
      const auto& instrument = *it->second;
      if (d->Volume > 0) {
        const double diff =
            d->Direction == '0' ? d->SettlementPrice - d->OpenPrice : d->OpenPrice - d->SettlementPrice;
        d->PositionProfitByTrade = diff * instrument.VolumeMultiple * d->Volume;
      } else if (d->CloseAmount > 1e-6 && instrument.VolumeMultiple > 0 && d->CloseVolume > 0) {
        // The average closing price: 70200 closed over 2 hands with multiple 10 is 70200 / 10 / 2
        // = 3510.
        d->SettlementPrice = d->CloseAmount / instrument.VolumeMultiple / d->CloseVolume;
      }
      if (const auto rate = RateOf(instrument)) {
        // The closed hands' money is what they closed at (CloseAmount), not today's last price.
        const double money = d->CloseAmount;
        const int closed = d->CloseVolume;
        // ExchMargin is used here to carry the fees of the closed hands. Opened and closed on the
        // same day, they pay the opening fee and the close-today fee; hands from an earlier day
        // pay just the plain closing fee.
        if (std::string(d->OpenDate) == d->TradingDay) {
          d->ExchMargin = money * rate->OpenRatioByMoney + rate->OpenRatioByVolume * closed +
                          money * rate->CloseTodayRatioByMoney + rate->CloseTodayRatioByVolume * closed;
        } else {
          d->ExchMargin = money * rate->CloseRatioByMoney + rate->CloseRatioByVolume * closed;
        }
      }
    }
    details_by_instrument_[d->InstrumentID].push_back(d);
    details_.push_back(d);
  }
  PublishValue(CopyAll(details_));
  if (quotes_client_ && !position_instruments_.empty()) {
    quotes_client_->Subscribe({position_instruments_.begin(), position_instruments_.end()});
  }
}

// Each contract may add a quote query and a rate query. Five contracts lacking both leave ten
// queries, which go out one per tick.
void CStrategyCenter::EnsurePositionInstrumentData() {
  for (const auto& id : position_instruments_) {
    EnsureDepthMarketQuote(id);
    EnsureInstrumentCommissionRate(id);
  }
}

// Decides what follows the position query: commission rates if the contracts are loaded, waiting
// if the data center fetch is still running, otherwise the contract query at the front.
void CStrategyCenter::OnPositionDetailQueryFinished() {
  if (!session_) return;
  // The queued task keeps its own reference, so it still has a session if SetSharedLink changes
  // the member before it runs.
  auto session = session_;
  if (instruments_loaded_) {
    PostDeferredQuery([session] { session->ReqQryInstrumentCommissionRate(""); });
  } else if (loader_running_) {
    // OnDataCenterInstruments sees this flag and calls this method again when the fetch has ended.
    position_query_deferred_ = true;
  } else {
    PostDeferredQuery([session] { session->QryInstrument(); });
  }
}

void CStrategyCenter::EnsureDepthMarketQuote(const std::string& id) {
  if (id.empty() || !session_) return;
  // A quote made from pushes has no limit-up price, so having a quote is not enough; the query is
  // what brings the limits.
  if (auto q = quotes_.find(id); q != quotes_.end() && q->second->UpperLimitPrice > 0.00000001) return;
  // Asked once until the answer arrives; ApplyDepthMarketQuotes clears the mark.
  if (!requested_quotes_.insert(id).second) return;
  auto session = session_;
  PostDeferredQuery([session, id] { session->QryDepthMarketData(id); });
}

// Does nothing when the contract or its product already has a rate, the same two places RateOf
// looks in.
void CStrategyCenter::EnsureInstrumentCommissionRate(const std::string& id) {
  if (id.empty() || !session_ || rates_.count(id)) return;
  if (auto it = instruments_.find(id); it != instruments_.end() && rates_.count(it->second->ProductID))
    return;
  // Unlike a quote request, this mark stays when the answer comes, so a contract without a rate is
  // not asked for on each fill.
  if (!requested_rates_.insert(id).second) return;
  auto session = session_;
  PostDeferredQuery([session, id] { session->ReqQryInstrumentCommissionRate(id); });
}

// ---- the day's journal ----

bool CStrategyCenter::Journal(const std::shared_ptr<stStrategyOrder>& order) {
  // Nothing to write to, or no trading day yet, counts as success: CreateOrder refuses an order
  // when this returns false, and a gateway set up without a journal must still trade.
  if (!journal_ || !session_ || session_->TradingDay() <= 0) return true;
  return journal_->SaveOrder(session_->TradingDay(), *order);
}

// Restores the book, the last order ids and the booked fills of the latest recorded day. Whether
// that day is still today is settled in OnSessionLogin.
void CStrategyCenter::LoadJournal() {
  if (!journal_) return;
  // Loaded before Readable is asked, as an unreadable journal shows itself by the failed read.
  const JournalDay day = journal_->Load();
  if (!journal_->Readable()) {
    // Trading on would forget what was in flight and could send a used reference again.
    journal_unusable_ = true;
    spdlog::error("[恢复] 订单日志无法读取，拒绝一切下单（{}）。处理：停止网关，将设置数据库移到别处后再启动",
                  kJournalRefusalText);
    return;
  }
  journal_day_ = day.trading_day;
  for (const auto& stored : day.orders) {
    // One shared record under up to three keys, so a change made through one key is seen through
    // the others.
    auto order = std::make_shared<stStrategyOrder>(stored);
    book_[order->order_key] = order;
    if (!order->ctp_key.empty()) book_[order->ctp_key] = order;
    if (!order->exchange_key.empty()) book_[order->exchange_key] = order;
  }
  for (const auto& info : day.strategies)
    strategies_[info.strategy_id] = std::make_shared<stStrategyInfo>(info);
  processed_trades_.insert(day.trade_keys.begin(), day.trade_keys.end());
}

// On a new trading day the book is expired and emptied; on the same day, as after a reconnect, it
// stays and is checked again by the next pass over the front's orders.
void CStrategyCenter::OnSessionLogin(int trading_day) {
  if (trading_day <= 0) return;
  // Zero means that no earlier day was loaded or seen, so there is nothing to expire.
  if (journal_day_ != 0 && journal_day_ != trading_day) {
    // Yesterday's orders say nothing about today's returns; its fills' ids come again today.
    ExpireEarlierDay(journal_day_);
    book_.clear();
    strategies_.clear();
    processed_trades_.clear();
    unseen_orders_.clear();
    resting_closes_.clear();
  }
  journal_day_ = trading_day;
  // After the expiry above, since this drops the records of the other days.
  if (journal_) journal_->KeepOnly(trading_day);
  front_logged_in_ = true;
  // A new login at the front (a reconnect too): its orders are looked over again before the
  // book speaks of them.
  passed_front_orders_ = false;
  TellIfReady();
}

void CStrategyCenter::ExpireEarlierDay(int day) {
  // Orders are good for their day only: one left working ended with it at the exchange.
  std::set<std::string> seen;
  for (auto& [key, order] : book_) {
    // The set makes an order count once although the book may list it under three keys.
    if (!order || order->order_key.empty() || !seen.insert(order->order_key).second) continue;
    if (IsFinal(order->order_status)) continue;
    spdlog::info("[恢复] 交易日{}未完成订单已失效: strategy_id={} order_id={} 合约={} 已成交={}", day,
                 order->strategy_id, order->order_id, order->symbol, order->trade_qty);
    order->order_status = 5;
    order->status_msg = "交易日结束，订单已失效";
    StrategyOrderPush(order);
  }
}

// Brings the book in line with the front's order and trade lists. Listed orders are updated or
// adopted, missed fills are booked, and open orders the front does not list are asked about again
// before they are marked failed. The steps depend on that order: fills are matched by keys the
// order records bring, and an order can be judged missing only after the whole list has been read.
void CStrategyCenter::ReconcileWithBroker(const std::vector<std::shared_ptr<CThostFtdcOrderField>>& orders,
                                          const std::vector<std::shared_ptr<CThostFtdcTradeField>>& trades) {
  int continued = 0, booked = 0, never_sent = 0, gone = 0, unseen = 0;
  const int front = session_ ? session_->FrontId() : 0;
  const int session = session_ ? session_->SessionId() : 0;
  // Orders of earlier connections the front lists: while that grows, the front is still working
  // through a dead connection's backlog and may yet take an order it does not list now.
  int earlier = 0;
  // Adds 1 for each record from another front or session.
  for (const auto& record : orders) earlier += record->FrontID != front || record->SessionID != session;
  const bool same_login = listed_front_ == front && listed_session_ == session;
  // Compares with the last pass of the same login: 3 listed and now 5 means the backlog still
  // moves, 3 and again 3 means it has settled. The limit on repeats keeps a front that lists ever
  // more from putting off the decision for good.
  const bool backlog_moving = same_login && earlier > earlier_listed_ && requeries_ < kMaxBacklogRequeries;
  // Counts the passes that follow each other under one login and starts from 0 with a new one.
  requeries_ = same_login ? requeries_ + 1 : 0;
  listed_front_ = front;
  listed_session_ = session;
  earlier_listed_ = earlier;
  // What rests at the front now: its listing, and this login's own orders still on their way.
  for (auto it = resting_closes_.begin(); it != resting_closes_.end();) {
    // Claims from earlier logins are dropped, and the loop below restores those the front still
    // lists. This login's claims stay, because such an order may be too new to be listed.
    const bool this_login = it->second.front_id == front && it->second.session_id == session;
    it = this_login ? std::next(it) : resting_closes_.erase(it);
  }
  for (const auto& record : orders) NoteRestingClose(*record);
  std::set<std::string> held;
  for (const auto& record : orders) {
    auto order = FindOrderByCtpOrder(*record);
    if (!order) order = AdoptTagged(*record);
    if (!order) continue;
    held.insert(order->order_key);
    unseen_orders_.erase(order->order_key);
    const char* ignored = nullptr;
    const int8_t status = MapStatus(record->OrderStatus, &ignored);
    // An order that already matches the record is left alone, which saves a journal write and a
    // push. An empty exchange key means that no return has reached this order yet.
    const bool behind = order->exchange_key.empty() ||
                        (!IsFinal(order->order_status) && status != order->order_status) ||
                        record->VolumeTraded > order->volume_traded;
    // A state the replayed returns did not bring (a front that replays nothing) is applied here.
    if (behind) HandleRtnOrder(std::make_shared<CThostFtdcOrderField>(*record));
  }
  // After the orders, whose records supply the exchange keys that FindOrderByTrade tries first.
  for (const auto& record : trades) {
    if (processed_trades_.count(TradeKey(*record))) continue;
    spdlog::info("[恢复] 补记停机期间成交: {} 合约={} Volume={} OrderRef={}", TradeKey(*record),
                 record->InstrumentID, record->Volume, Trim(record->OrderRef));
    // A copy, as HandleRtnTrade writes the fee into its record.
    HandleRtnTrade(std::make_shared<CThostFtdcTradeField>(*record));
    ++booked;
  }
  std::set<std::string> seen;
  // Nothing in this loop adds to or removes from the book, MarkOrderFailed included, so the
  // iteration stays valid.
  for (auto& [key, order] : book_) {
    if (!order || order->order_key.empty() || !seen.insert(order->order_key).second) continue;
    if (IsFinal(order->order_status)) continue;
    if (held.count(order->order_key)) {
      spdlog::info("[恢复] 柜台仍持有订单，继续跟踪: strategy_id={} order_id={} 合约={} 状态={} 已成交={}",
                   order->strategy_id, order->order_id, order->symbol, static_cast<int>(order->order_status),
                   order->trade_qty);
      ++continued;
      continue;
    }
    // This login's own orders may still be on their way.
    if (order->front_id == front && order->session_id == session) continue;
    // The first pass that misses an order just notes it. A later pass goes on to the branches
    // below, and being listed in between clears the note.
    if (unseen_orders_.insert(order->order_key).second) {
      // Written to the connection just before the kill, it can reach the front after this
      // answer was made, and its return even before this pass (then it reads as working
      // here): the broker is asked once more before the order is called unsent or gone.
      spdlog::info("[恢复] 柜台暂无此报单，稍后复查: strategy_id={} order_id={} 合约={} key={}",
                   order->strategy_id, order->order_id, order->symbol, order->ctp_key);
      ++unseen;
    } else if (backlog_moving) {
      spdlog::info("[恢复] 柜台仍在处理旧连接的报单，再次复查: strategy_id={} order_id={} 合约={} key={}",
                   order->strategy_id, order->order_id, order->symbol, order->ctp_key);
      ++unseen;
    } else if (order->order_status == 0) {
      // Status 0 means that no return has ever set a state, since MapStatus does not give 0. The
      // note is removed because the order is now settled.
      unseen_orders_.erase(order->order_key);
      spdlog::info("[恢复] 报单未送达柜台，置为失败: strategy_id={} order_id={} 合约={} key={}",
                   order->strategy_id, order->order_id, order->symbol, order->ctp_key);
      MarkOrderFailed(order, "报单未送达柜台（网关重启前未发出），已置为失败");
      ++never_sent;
    } else {
      unseen_orders_.erase(order->order_key);
      spdlog::info("[恢复] 柜台已无此订单，置为失败: strategy_id={} order_id={} 合约={} key={}",
                   order->strategy_id, order->order_id, order->symbol, order->ctp_key);
      MarkOrderFailed(order, "柜台当日已无此订单，已置为失败");
      ++gone;
    }
  }
  spdlog::info(
      "[恢复] 对账完成: 柜台委托{} 柜台成交{} 继续跟踪{} 补记成交{} 未送达失败{} 柜台无单{} 待复查{}",
      orders.size(), trades.size(), continued, booked, never_sent, gone, unseen);
  // Goes through the deferred queue like other queries. The orders noted as unseen are decided
  // when a later listing is compared.
  if (unseen > 0 && session_) {
    auto session = session_;
    PostDeferredQuery([session] { session->QryOrder(); });
  }
  // Set before TellIfReady, which tests it. The book is told last, so a router that logged in
  // during the pass hears the states as corrected above.
  passed_front_orders_ = true;
  TellIfReady();
  if (tell_after_pass_) {
    tell_after_pass_ = false;
    TellBook();
  }
}

// Picks the offset for a plain close. SHFE and INE tell hands opened today from older ones, so the
// answer there is '3' or '1' depending on which group can cover the order; elsewhere it is '1'.
// Returns 0 and fills in the refusal when neither group is enough.
char CStrategyCenter::CentreCloseOffset(const CThostFtdcInstrumentField& instrument, char direction, int qty,
                                        std::string* refusal) const {
  // Before the front has told the positions the plain close goes, and the front judges it.
  if (!ClosesByOpenDay(instrument.ExchangeID) || !positions_known_) return '1';
  // A close trades against the position: a buy ('0') closes shorts ('1').
  const char held = direction == '0' ? '1' : '0';
  const std::string today = std::to_string(session_ ? session_->TradingDay() : 0);
  int today_free = 0, earlier_free = 0;
  if (const auto it = details_by_instrument_.find(instrument.InstrumentID);
      it != details_by_instrument_.end()) {
    for (const auto& d : it->second) {
      if (d->Volume <= 0 || d->Direction != held) continue;
      (Trim(d->OpenDate) == today ? today_free : earlier_free) += d->Volume;
    }
  }
  // Hands claimed by closes still resting are not free. With 5 from today, 3 from earlier and a
  // resting close-today of 2, 3 and 3 remain.
  for (const auto& [key, close] : resting_closes_) {
    if (close.symbol != instrument.InstrumentID || close.direction != direction) continue;
    (close.offset == '3' ? today_free : earlier_free) -= close.volume;
  }
  // Today's hands are used first. An order is not split over the groups: with 3 and 3 free, a
  // close of 4 is refused although 6 are held.
  if (today_free >= qty) return '3';
  if (earlier_free >= qty) return '1';
  *refusal = fmt::format("平仓量超过持仓量（今仓 {} 手，昨仓 {} 手），未下单", std::max(today_free, 0),
                         std::max(earlier_free, 0));
  return 0;
}

// Keeps resting_closes_ in step with one front record. Opening orders and records without an
// offset claim no hands and are left out.
void CStrategyCenter::NoteRestingClose(const CThostFtdcOrderField& o) {
  const char offset = o.CombOffsetFlag[0];
  if (offset == '0' || offset == 0) return;
  const std::string key = CtpKey(o.FrontID, o.SessionID, o.OrderRef);
  // Traded, cancelled or out of the queue ('0', '2', '4', '5'): it claims nothing more.
  const char s = o.OrderStatus;
  const bool resting = s == '1' || s == '3' || s == 'a' || s == 'b' || s == 'c';
  if (!resting || o.VolumeTotal <= 0) {
    resting_closes_.erase(key);
    return;
  }
  // Claims what is still to trade: a close of 5 with 2 traded claims 3. Writing by key replaces
  // the entry CreateOrder made.
  resting_closes_[key] = {Trim(o.InstrumentID), o.Direction, offset, o.VolumeTotal, o.FrontID, o.SessionID};
}

// Takes the hands of a closing fill off the local details without waiting for the next position
// answer. Details brought to 0 stay in the list, where other code skips them by volume.
void CStrategyCenter::TakeClosedHands(const CThostFtdcTradeField& t) {
  const auto it = details_by_instrument_.find(t.InstrumentID);
  if (it == details_by_instrument_.end()) return;
  const auto instrument = instruments_.find(t.InstrumentID);
  // The contract's exchange is preferred; the one in the trade record serves when the contract is
  // not loaded.
  const std::string exchange = instrument != instruments_.end() ? std::string(instrument->second->ExchangeID)
                                                                : std::string(t.ExchangeID);
  const bool by_day = ClosesByOpenDay(exchange);
  const bool close_today = t.OffsetFlag == '3';
  const std::string today = Trim(t.TradingDay);
  const char held = t.Direction == '0' ? '1' : '0';
  int left = t.Volume;
  for (auto& d : it->second) {
    if (left <= 0) break;
    if (d->Volume <= 0 || d->Direction != held) continue;
    // Where closes go by opening day, a close-today takes only hands opened today and other closes
    // only older ones. On other exchanges the details are used in list order.
    if (by_day && (Trim(d->OpenDate) == today) != close_today) continue;
    // A close of 5 over details of 3 and 4 leaves 0 and 2.
    const int n = std::min(left, d->Volume);
    d->Volume -= n;
    left -= n;
  }
}

// Queues another order query if the first pass since the login is still to come. True tells the
// caller that it was queued.
bool CStrategyCenter::AskAgainBeforeFirstPass() {
  if (passed_front_orders_ || !session_) return false;
  auto session = session_;
  PostDeferredQuery([session] { session->QryOrder(); });
  return true;
}

}  // namespace quorvel::gateway::ctp

namespace quorvel::gateway::ctp {

// Fetches the contracts on a thread of its own, because the call blocks and would hold up the
// worker's orders and returns.
void CStrategyCenter::LoadDataCenterInstruments() {
  // The exchange sets the flag and tests it in one step, so a second call during a fetch does
  // nothing. OnDataCenterInstruments clears it.
  if (loader_running_.exchange(1) == 1) return;
  // An ended thread must still be joined before a new one is assigned: assigning over a joinable
  // std::thread ends the process.
  if (loader_.joinable()) loader_.join();
  loader_ = std::thread([this, address = data_center_address_] {
    spdlog::info("[数据中心] 正在加载期货合约信息 {}", address);
    std::vector<std::shared_ptr<CThostFtdcInstrumentField>> list;
    // An exception leaving a thread's function would end the process, so it becomes an empty list
    // here.
    try {
      FetchDataCenterInstruments(address, &list, 10);
    } catch (const std::exception& e) {
      spdlog::error("[数据中心] 加载合约异常: {}", e.what());
      list.clear();
    }
    // Posted even when the list is empty, because this is what clears the running flag and
    // releases a waiting position query.
    Post([this, list] { OnDataCenterInstruments(list); });
  });
}

// Back on the worker with the fetch result. An empty list, from a failure or from a source with no
// contracts, leaves instruments_loaded_ as it was.
void CStrategyCenter::OnDataCenterInstruments(
    std::vector<std::shared_ptr<CThostFtdcInstrumentField>> instruments) {
  loader_running_ = 0;
  if (instruments.empty()) {
    spdlog::warn("[数据中心] 未获取到期货合约，回退到 CTP 全量合约查询");
  } else {
    StoreInstruments(instruments);
    instruments_loaded_ = true;
    spdlog::info("[数据中心] 加载期货合约 {} 条", instruments.size());
    // Prices the details again; only the front's answer says what is held.
    if (!details_.empty()) PricePositionBook(CopyAll(details_));
  }
  // Comes after the flags above are set, since they decide the next query: commission rates if
  // contracts were loaded, the front's own contract query if not.
  if (position_query_deferred_) {
    position_query_deferred_ = false;
    OnPositionDetailQueryFinished();
  }
}

}  // namespace quorvel::gateway::ctp
