/*
 * Runs the order side of the SP gateway on one worker thread that owns the order table, the market
 * depth map and a one-second timer. Router requests and library callbacks arrive on other threads,
 * are copied into values and are handed to that worker, which is why the order table has no lock
 * of its own. A new order is checked, written to the journal, stored under its strategy and order
 * id and then sent to the SP library; later reports and trades find it again through the two ids
 * carried in the reference fields. Start brings up the worker, then the library, then the login,
 * and Stop takes them down in the order worker, logout, library.
 */
#include "quorvel/gateway/sp/strategy_center.h"

#include <dlfcn.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <set>

#include "datafeed.pb.h"
#include "investor.pb.h"
#include "quorvel/gateway/order_checks.h"
#include "quorvel/gateway/order_journal.h"
#include "quorvel/gateway/order_push.h"
#include "quorvel/gateway/sp/sp_session.h"
#include "quorvel/gateway/sp/sp_stores.h"
#include "quorvel/gateway/sp/sp_text.h"
#include "quorvel/gateway/strategy_center_client.h"
#include "zov/os/user_paths.h"

namespace quorvel::gateway::sp {

using quorvel::gateway::CStrategyCenterClient;

namespace {

constexpr const char* kLibraryName = "libspapidllm64.so";

// Turns the router's open/close value into the letter SP takes. The low byte is tried as a letter
// first, so 'T' or 'y' both give 'C'; after that the plain numbers count, 0 giving 'O' and 1 to 6
// giving 'C'. Anything else, such as 7, gives 0. The order matters little for small numbers, since
// 0 to 6 match none of the letters.
int OpenCloseToSp(int32_t value) {
  switch (value & 0xFF) {
    case 'O':
    case 'o':
      return 'O';
    case 'C':
    case 'c':
    case 'T':
    case 't':
    case 'Y':
    case 'y':
      return 'C';
    case 'M':
    case 'm':
      return 'M';
    default:
      break;
  }
  if (value == 0) return 'O';
  if (value >= 1 && value <= 6) return 'C';
  return 0;
}

bool IsOpenCloseCode(char c) {
  return c == 'C' || c == 'M' || c == 'O';
}

// These are the SP codes that RouterStatusOfSpStatus maps to 3 or 5. HandleOrderReport uses the
// test so that an order already over never starts its timeout clock.
bool IsFinishedSpStatus(int8_t status) {
  return status == 9 || status == 10 || status == 20 || status == 21 || status == 28 || status == 29;
}

// Library callbacks of the order flow: copy, then post to the worker.
void OnSpOrderReport(int32_t /*rec_no*/, SPApiOrder* order) {
  if (!order) return;
  SpOrderReportRecord record = MakeSpOrderReportRecord(*order);
  PostToEngine([record = std::move(record)] { CStrategyCenter::Instance()->HandleOrderReport(record); });
}

// Actions 2 and 3 are failed cancels, and HandleRequestFailed splits on the same two values, so
// both places must change together. A null or empty message still yields a readable reason.
void OnSpOrderRequestFailed(char action, SPApiOrder* order, int32_t err_code, char* err_msg) {
  if (!order) return;
  const std::string reason = (err_msg && *err_msg) ? err_msg : "未知原因";
  const bool cancel = action == 2 || action == 3;
  SpOrderReportRecord record = MakeSpOrderReportRecord(*order);
  // Built here because the line needs the raw reference texts, and it must come before the record
  // is moved into the task below.
  const std::string line =
      fmt::format("{}失败，策略:{} 订单:{} 报单号:{} 合约:{} 原因:{} ({})", cancel ? "撤单" : "委托",
                  record.ref_text, record.ref2_text, record.int_order_no, record.prod_code, err_code, reason);
  PostToEngine([action, err_code, reason, line, record = std::move(record)] {
    CStrategyCenter::Instance()->HandleRequestFailed(action, err_code, reason, line, record);
  });
}

// The trade is copied whole into the task, so the handler never reads through the callback's
// pointer after the callback has returned.
void OnSpTradeReport(int32_t /*rec_no*/, SPApiTrade* trade) {
  if (!trade) return;
  PostToEngine([copy = *trade] { CStrategyCenter::Instance()->HandleTrade(copy); });
}

}  // namespace

// Defined with the login steps.
void RegisterSpSessionCallbacks(void* library, bool* account_login_registered);
const char* FirstMissingRequiredExport(void* library);

// Everything that belongs to one run of the worker. The io_context is declared first, so it is
// built before the guard and timer that refer to it and destroyed after them. Start replaces the
// whole object after a Stop.
struct CStrategyCenter::Loop {
  boost::asio::io_context io;
  // Keeps io.run() from returning while nothing is queued; without it the worker would end as soon
  // as it ran out of handlers.
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{io.get_executor()};
  boost::asio::steady_timer timer{io};
  // Set again by each tick on the worker, read by Stop on the caller's thread.
  std::atomic<bool> armed{false};
};

// One process-wide table of library entry points. LoadLibrary fills it and Stop empties it, and an
// entry may be null, so callers test a pointer before they call through it.
SpApiBinding& SpApi() {
  static SpApiBinding binding;
  return binding;
}

// Works on local copies of both strings because the library function takes writable character
// buffers. Returns -1 when the function is not bound or there is nowhere to put the price, the
// same negative convention that the order calls in this code treat as failure.
int GetSpPriceByCode(const std::string& user_id, const std::string& prod_code, SPApiPrice* price) {
  auto fn = SpApi().GetPriceByCode;
  if (!fn || !price) return -1;
  std::string user = user_id;
  std::string prod = prod_code;
  return fn(user.data(), prod.data(), price);
}

// Copies an order into a record that owns its texts, so it can cross to the worker. CreateOrder
// writes the strategy id to Ref and the order id to Ref2; they are parsed back here, so strategy
// 12 with order 345 travels as "12" and "345". Ids that are not both positive mark an order the
// gateway did not place.
SpOrderReportRecord MakeSpOrderReportRecord(const SPApiOrder& order) {
  SpOrderReportRecord r;
  r.ref_text = RawSpText(order.Ref);
  r.ref2_text = RawSpText(order.Ref2);
  r.strategy_id = ParseSpRefNumber(r.ref_text);
  r.order_id = ParseSpRefNumber(r.ref2_text);
  r.int_order_no = order.IntOrderNo;
  r.cl_order_id = RawSpText(order.ClOrderId);
  r.prod_code = RawSpText(order.ProdCode);
  r.open_close = order.OpenClose;
  r.buy_sell = order.BuySell;
  r.price = order.Price;
  r.qty = order.Qty;
  r.traded_qty = order.TradedQty;
  r.status = order.Status;
  return r;
}

// Folds SP's codes into the router's smaller set. Codes without a case count as 1, so an
// unfamiliar SP status leaves the order looking live instead of ended.
uint8_t RouterStatusOfSpStatus(int8_t sp_status) {
  switch (sp_status) {
    case 9:
    case 20:
      return 3;
    case 8:
      return 2;
    case 6:
      return 4;
    case 10:
    case 21:
    case 28:
    case 29:
      return 5;
    default:
      return 1;
  }
}

// The lock covers both the creation and the copy of the pointer, so library callbacks on several
// threads get the same object.
std::shared_ptr<CStrategyCenter> CStrategyCenter::Instance() {
  static std::mutex instance_mutex;
  static std::shared_ptr<CStrategyCenter> instance;
  std::lock_guard<std::mutex> lock(instance_mutex);
  if (!instance) instance = std::make_shared<CStrategyCenter>();
  return instance;
}

CStrategyCenter::CStrategyCenter() : loop_(std::make_unique<Loop>()) {}

// Destroying a std::thread that is still joinable terminates the process, so a running worker is
// stopped and joined first.
CStrategyCenter::~CStrategyCenter() {
  if (worker_ && worker_->joinable()) Stop();
}

void CStrategyCenter::SetLibraryFolder(std::string folder) {
  library_folder_ = std::move(folder);
}
// A null clock selects the system clock, so NowSeconds can use clock_ without a test.
void CStrategyCenter::SetClock(const zov::IClock* clock) {
  clock_ = clock ? clock : &zov::SystemClock::Instance();
}
int64_t CStrategyCenter::NowSeconds() const {
  return clock_->WallMs() / 1000;
}

std::string CStrategyCenter::LastStartError() const {
  std::lock_guard<std::mutex> lock(start_error_mu_);
  return start_error_;
}

// Body of the worker thread. The id is stored before running_ turns true, because InWorker reads
// the id only once it has seen running_. An exception leaving a handler ends the loop: it is
// logged, not resumed, and running_ falls back to false, after which SnapshotOrders gives nothing
// and SubmitLocalOrder refuses.
void CStrategyCenter::WorkerMain() {
  spdlog::info("启动投资人交易线程");
  worker_id_ = std::this_thread::get_id();
  running_ = true;
  try {
    loop_->io.run();
  } catch (const std::exception& e) {
    spdlog::error("[SP交易柜台] worker 异常: {}", e.what());
  }
  running_ = false;
  spdlog::info("停止投资人交易线程");
}

// Waits for one tick and then arms itself again, so a single call from Start keeps the checks
// going. A cancelled wait or a set stopping_ breaks the chain.
void CStrategyCenter::ArmTimer() {
  loop_->armed = true;
  loop_->timer.async_wait([this](const boost::system::error_code& ec) {
    if (ec || stopping_) return;
    // The next tick is counted from the last due time, not from now, so delays don't add up: a
    // tick due at 10.0 but handled at 10.3 is followed by one due at 11.0.
    loop_->timer.expires_at(loop_->timer.expiry() + std::chrono::seconds(1));
    ArmTimer();
    CheckOrderTimeouts();
    if (pass_again_) {
      // Cleared before the pass, so a request for another pass made while this one runs is kept
      // for the next tick.
      pass_again_ = false;
      ReconcileWithBroker();
    }
  });
}

void CStrategyCenter::SetRouterReady(std::function<void()> ready) {
  std::lock_guard<std::mutex> lock(router_ready_mu_);
  router_ready_ = std::move(ready);
}

// Runs the stored callback at most once for each SetRouterReady: it is moved out and the member
// set to null before the call. The call is made with router_ready_mu_ held, so the callback must
// not come back into SetRouterReady or this method on the same thread.
void CStrategyCenter::TellRouterReady() {
  std::lock_guard<std::mutex> lock(router_ready_mu_);
  if (!router_ready_) return;
  spdlog::info("[策略路由] SP 已登录，订单日志与柜台已对账，登录策略路由");
  auto ready = std::move(router_ready_);
  router_ready_ = nullptr;
  ready();
}

// Tries the configured folder, or the executable's folder when none is set, and then the bare name
// through the loader's own search. On failure it leaves a message for LastStartError and returns
// false. The required exports are checked before any callback is registered or pointer bound.
bool CStrategyCenter::LoadLibrary() {
  const std::string folder = library_folder_.empty() ? zov::os::ExecutableDir() : library_folder_;
  const std::string path = folder.empty() ? std::string() : folder + "/" + kLibraryName;
  if (!path.empty()) {
    library_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_) spdlog::info("已从 exe 同目录加载 SP API DLL: {}", path);
  }
  if (!library_) library_ = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (!library_) {
    // dlerror tells of the latest failed dlopen, which is the attempt by name; the path tried
    // before it is given separately in the message.
    const char* why = ::dlerror();
    const std::string message = fmt::format(
        "加载 {} 失败 (dlerror={})。 尝试路径: {}。请确认：1) 该路径下存在 {}；2) "
        "其依赖库可被找到（ldd）；3) 为 64 位且与进程一致。",
        kLibraryName, why ? why : "", path.empty() ? "(仅按名称加载)" : path, kLibraryName);
    spdlog::error("{}", message);
    std::lock_guard<std::mutex> lock(start_error_mu_);
    start_error_ = message;
    return false;
  }
  if (const char* missing = FirstMissingRequiredExport(library_)) {
    const std::string message = fmt::format("[SP交易柜台] SP API 缺少必需导出 {}，无法启动", missing);
    spdlog::error("{}", message);
    ::dlclose(library_);
    library_ = nullptr;
    std::lock_guard<std::mutex> lock(start_error_mu_);
    start_error_ = message;
    return false;
  }
  auto& api = SpApi();
  auto bind = [this](const char* name) { return ::dlsym(library_, name); };
  // Calls the looked-up function at once and without a null test, so a name passed to reg must be
  // one the library really exports.
  auto reg = [&](const char* name, void* callback) {
    reinterpret_cast<void (*)(void*)>(bind(name))(callback);
  };
  bool account_login_registered = false;
  RegisterSpSessionCallbacks(library_, &account_login_registered);
  reg("SPAPI_RegisterOrderReport", reinterpret_cast<void*>(&OnSpOrderReport));
  reg("SPAPI_RegisterOrderRequestFailed", reinterpret_cast<void*>(&OnSpOrderRequestFailed));
  reg("SPAPI_RegisterTradeReport", reinterpret_cast<void*>(&OnSpTradeReport));
  // From here on the pointers are only stored. A name the library lacks leaves null in its slot,
  // which the users of the slot have to check.
  api.SetLanguageId = reinterpret_cast<SPAPI_SetLanguageId_t>(bind("SPAPI_SetLanguageId"));
  api.Initialize = reinterpret_cast<SPAPI_Initialize_t>(bind("SPAPI_Initialize"));
  api.SetLoginInfo = reinterpret_cast<SPAPI_SetLoginInfo_t>(bind("SPAPI_SetLoginInfo"));
  api.Login = reinterpret_cast<SPAPI_Login_t>(bind("SPAPI_Login"));
  api.Logout = reinterpret_cast<SPAPI_Logout_t>(bind("SPAPI_Logout"));
  api.Uninitialize = reinterpret_cast<SPAPI_Uninitialize_t>(bind("SPAPI_Uninitialize"));
  api.AccountLogin = reinterpret_cast<SPAPI_AccountLogin_t>(bind("SPAPI_AccountLogin"));
  api.SubscribePrice = reinterpret_cast<SPAPI_SubscribePrice_t>(bind("SPAPI_SubscribePrice"));
  api.GetPriceByCode = reinterpret_cast<SPAPI_GetPriceByCode_t>(bind("SPAPI_GetPriceByCode"));
  api.AddOrder = reinterpret_cast<SPAPI_AddOrder_t>(bind("SPAPI_AddOrder"));
  api.DeleteOrderBy = reinterpret_cast<SPAPI_DeleteOrderBy_t>(bind("SPAPI_DeleteOrderBy"));
  api.GetOrderCount = reinterpret_cast<SPAPI_GetOrderCount_t>(bind("SPAPI_GetOrderCount"));
  api.GetOrdersByArray = reinterpret_cast<SPAPI_GetOrdersByArray_t>(bind("SPAPI_GetOrdersByArray"));
  api.GetTradeCount = reinterpret_cast<SPAPI_GetTradeCount_t>(bind("SPAPI_GetTradeCount"));
  api.GetAllTradesByArray = reinterpret_cast<SPAPI_GetAllTradesByArray_t>(bind("SPAPI_GetAllTradesByArray"));
  return true;
}

// Starts the worker, loads the library and logs in, blocking the caller until the login call has
// returned. A true result means that the login was issued, not that it was accepted. On false,
// LastStartError holds the reason for a failed load or a worker that did not come up; a Start
// while already running is refused without touching that text.
bool CStrategyCenter::Start(const T_AppConfig& config) {
  if (worker_ && worker_->joinable()) {
    spdlog::warn("[SP交易柜台] StrategyCenter 已在运行，忽略重复 Start");
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(start_error_mu_);
    start_error_.clear();
  }
  // A stopped io_context returns from run() at once and may still hold handlers of the last run,
  // so a restart gets a fresh Loop.
  if (stopped_) {
    loop_ = std::make_unique<Loop>();
    stopped_ = false;
  }
  stopping_ = false;
  passed_books_ = false;
  pass_again_ = false;
  // The timer is set and armed before the thread exists, so nothing else can touch it at the same
  // time. From then on it is handled on the worker.
  loop_->timer.expires_after(std::chrono::seconds(1));
  ArmTimer();
  worker_ = std::make_shared<std::thread>([this] { WorkerMain(); });

  if (!LoadLibrary()) return false;

  // Allows the worker 5000 sleeps of 1 ms, so at least five seconds, to report itself running;
  // otherwise the login task would be queued for a thread that may never take it.
  for (int wait = 0; wait < 5000 && !running_; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!running_) {
    spdlog::error("[SP交易柜台] worker 线程未就绪，无法登录 SP API");
    std::lock_guard<std::mutex> lock(start_error_mu_);
    start_error_ = "worker 线程未就绪";
    return false;
  }
  // The promise is shared because std::function needs a copyable task and std::promise can't be
  // copied. Capturing config by reference holds because this method stays in future.get() until
  // the task has used it.
  auto result = std::make_shared<std::promise<int>>();
  auto future = result->get_future();
  RunOnWorker([result, &config] { result->set_value(SpLogin(config)); });
  const int rc = future.get();
  spdlog::info("[SP交易柜台] Login() 返回 {}（异步结果以 LoginReply 为准）", rc);
  return true;
}

// Must be called from a thread other than the worker, since it joins the worker. Tasks still
// queued when the loop stops are not run.
void CStrategyCenter::Stop() {
  spdlog::info("[SP交易柜台] StrategyCenter::Stop 开始");
  stopping_ = true;
  // The cancel is posted instead of called directly, because the timer belongs to the worker and
  // is not made for use from two threads at once.
  if (loop_->armed) {
    boost::asio::post(loop_->io, [this] { loop_->timer.cancel(); });
  }
  loop_->io.stop();
  if (worker_ && worker_->joinable()) {
    spdlog::info("[SP交易柜台] StrategyCenter::Stop 等待 worker 线程结束...");
    worker_->join();
    spdlog::info("[SP交易柜台] StrategyCenter::Stop worker 线程已结束");
  }
  worker_.reset();
  stopped_ = true;
  router_login_ = 0;
  // Logout comes after the join, so no order handling is under way, and before the binding is
  // cleared, while the library is still loaded.
  SpLogout();
  spdlog::info("[SP交易柜台] StrategyCenter::Stop Logout 完成");
  // Emptied before dlclose, so no pointer into the unloaded library remains: a later
  // GetSpPriceByCode returns -1 instead of jumping into unmapped code.
  SpApi() = SpApiBinding{};
  if (library_) {
    ::dlclose(library_);
    library_ = nullptr;
  }
}

bool CStrategyCenter::InWorker() const {
  return running_ && worker_id_.load() == std::this_thread::get_id();
}

// Runs the task in place when already on the worker and queues it otherwise. In-place running lets
// handlers call each other in order, and it means that the task may have finished before this
// returns, so a caller must not depend on a delay.
void CStrategyCenter::RunOnWorker(std::function<void()> task) {
  if (!task) return;
  if (InWorker()) {
    task();
    return;
  }
  boost::asio::post(loop_->io, std::move(task));
}

// Entry point for the library callbacks. It queues even when called on the worker, so a callback
// raised during a library call, such as AddOrder, is handled after the current handler has
// finished and not in the middle of it.
void PostToEngine(std::function<void()> task) {
  if (!task) return;
  auto engine = CStrategyCenter::Instance();
  engine->RunOnWorkerQueued(std::move(task));
}

void CStrategyCenter::RunOnWorkerQueued(std::function<void()> task) {
  boost::asio::post(loop_->io, std::move(task));
}

void CStrategyCenter::SetInvestorClient(std::shared_ptr<IOrderSender> sender) {
  std::lock_guard<std::mutex> lock(sender_mu_);
  sender_ = std::move(sender);
}

// Takes a copy of the sender under the lock and sends outside it, so a slow send does not block
// SetInvestorClient and a replaced sender lives until its send is over. Without a sender the
// message is dropped.
void CStrategyCenter::Send(const investor::PushMessage& message) {
  std::shared_ptr<IOrderSender> sender;
  {
    std::lock_guard<std::mutex> lock(sender_mu_);
    sender = sender_;
  }
  if (sender) sender->SendPush(message);
}

// Gives copies of the orders, never the shared objects, so the caller can read them freely while
// the worker goes on. Off the worker it waits up to two seconds; out stays empty if the worker is
// not running or does not answer in time.
void CStrategyCenter::SnapshotOrders(std::vector<stStrategyOrder>& out) {
  out.clear();
  auto copy = [this](std::vector<stStrategyOrder>& into) {
    into.reserve(orders_.size());
    for (const auto& [key, order] : orders_) into.push_back(*order);
  };
  if (InWorker()) {
    copy(out);
    return;
  }
  if (!running_) return;
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    std::vector<stStrategyOrder> orders;
  };
  // Held by both sides, because the task may run after the caller has given up waiting; locals of
  // this method would be gone by then.
  auto shared = std::make_shared<Shared>();
  RunOnWorker([shared, copy] {
    // Copied before the lock is taken, so the waiting thread is held up only for the move.
    std::vector<stStrategyOrder> orders;
    copy(orders);
    std::lock_guard<std::mutex> lock(shared->mu);
    shared->orders = std::move(orders);
    shared->done = true;
    shared->cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(shared->mu);
  if (shared->cv.wait_for(lock, std::chrono::seconds(2), [&] { return shared->done; })) {
    out = std::move(shared->orders);
  }
}

// ---------------------------------------------------------------- router requests

void CStrategyCenter::PostServerStatus(int server_index, int status) {
  // Only a confirmed login, 1, goes back to 0 when the link drops. A refusal, -1, is kept, which a
  // plain store of 0 would wipe out.
  int accepted = 1;
  if (server_index == 0 && status == 0) router_login_.compare_exchange_strong(accepted, 0);
}

void CStrategyCenter::OnUserLoginRsp(zov::network::connection_hdl, const investor::UserLoginRsp& reply) {
  router_login_ = reply.code() == 0 ? 1 : -1;
  spdlog::info("策略交易中心登录应答 code={} investor_id={} login_time={}", reply.code(), reply.investor_id(),
               reply.login_time());
  // Every order of the day once, so a state whose push died with an earlier
  // process or a dropped link is told again; a repeat books nothing twice
  // (the trading centre books fills from the cumulative quantity).
  if (reply.code() == 0) RunOnWorkerQueued([this] { TellKeptOrders(); });
}

void CStrategyCenter::OnCreateOrderReq(zov::network::connection_hdl,
                                       const investor::CreateOrderReq& request) {
  RunOnWorker([this, request] { CreateOrder(request); });
}

void CStrategyCenter::OnCancelOrderReq(zov::network::connection_hdl,
                                       const investor::CancelOrderReq& request) {
  RunOnWorker([this, request] { CancelOrder(request); });
}

// Turns the push into a plain snapshot on the calling thread and hands that to the worker by
// value, so the message itself need not outlive the call.
void CStrategyCenter::OnDepthMarketPush(const datafeed::DepthMarketPush& push) {
  SpDepthSnapshot s;
  s.symbol = push.symbol();
  s.timestamp = push.timestamp();
  s.last_price = static_cast<float>(push.lastprice());
  s.volume = static_cast<uint32_t>(push.volume());
  s.open_interest = static_cast<int32_t>(push.openinterest());
  // A level needs both a price and a volume and there is room for five: 5 prices with 3 volumes
  // give 3 levels. This also keeps the loops inside the repeated fields.
  s.ask_levels = std::min({5, push.askprice_size(), push.askvolume_size()});
  s.bid_levels = std::min({5, push.bidprice_size(), push.bidvolume_size()});
  for (int level = 0; level < s.ask_levels; ++level) {
    s.ask_price[level] = static_cast<float>(push.askprice(level));
    s.ask_volume[level] = static_cast<uint32_t>(push.askvolume(level));
  }
  for (int level = 0; level < s.bid_levels; ++level) {
    s.bid_price[level] = static_cast<float>(push.bidprice(level));
    s.bid_volume[level] = static_cast<uint32_t>(push.bidvolume(level));
  }
  s.open_price = push.openprice();
  s.high_price = push.highprice();
  s.low_price = push.lowprice();
  s.turnover = push.turnover();
  s.avg_price = push.avgprice();
  s.pre_close_price = push.precloseprice();
  RunOnWorker([this, s] { OnDepthMarket(s); });
}

void CStrategyCenter::OnDepthMarket(const SpDepthSnapshot& snapshot) {
  depth_[snapshot.symbol] = snapshot;
}

std::map<std::string, SpDepthSnapshot> CStrategyCenter::DepthSnapshots() {
  return depth_;
}

// ---------------------------------------------------------------- orders

namespace {
// The product code's field, and more contracts than any one order of the exchange takes.
constexpr OrderLimits kSpOrderLimits{10'000, sizeof(SPApiOrder{}.ProdCode) - 1};
}  // namespace

// Drops one leading 'T' and then looks the rest up in the session's symbol map; without an entry
// the shortened code is the result. So "TABC" is looked up as "ABC", and "T" alone becomes empty,
// which CreateOrder refuses.
std::string MapSpProductCode(const std::string& code) {
  std::string rest = code;
  if (!rest.empty() && rest[0] == 'T') rest.erase(0, 1);
  if (!rest.empty()) {
    const auto session = SpSession::Get().Snapshot();
    auto it = session.symbolMap.find(rest);
    if (it != session.symbolMap.end()) return it->second;
  }
  return rest;
}

// Runs on the worker. Each refusal sends its code and leaves before anything is stored, so the
// router may try the same order id again. The order of the later steps is fixed: journal, then
// order table, then the library.
void CStrategyCenter::CreateOrder(const investor::CreateOrderReq& request) {
  investor::PushMessage answer;
  auto* rsp = answer.mutable_create_order_rsp();
  rsp->set_strategy_id(request.strategy_id());
  rsp->set_order_id(request.order_id());
  auto refuse = [&](int code, const char* message) {
    rsp->set_code(code);
    rsp->set_message(message);
    Send(answer);
  };
  if (request.strategy_id() <= 0) return refuse(7, "策略编号不能为负");
  if (request.order_id() <= 0) return refuse(8, "订单编号无效");
  const std::string key = ClientRef(request.strategy_id(), request.order_id());
  // An order that the library refused stays in the table too, so sending its id again is answered
  // with 8.
  if (orders_.count(key)) return refuse(8, "订单编号出现重复");

  auto order = std::make_shared<stStrategyOrder>();
  order->strategy_id = request.strategy_id();
  order->order_id = request.order_id();
  order->buy_sell = request.buy_sell();
  order->open_close = request.open_close();
  order->symbol = request.symbol();
  const std::string prod = MapSpProductCode(request.symbol());
  if (prod.empty() || !SymbolFits(prod, kSpOrderLimits.max_symbol_bytes)) return refuse(1, "该品种找不到");
  if (prod != request.symbol()) spdlog::info("策略合约转码: {} -> {}", request.symbol(), prod);
  // The finite test is needed by itself: NaN compares false with everything and would pass both
  // range checks.
  if (!std::isfinite(request.price()) || request.price() <= 1e-6 || request.price() > kMaxOrderPrice)
    return refuse(4, "错误价格");
  if (request.qty() <= 0 || request.qty() > kSpOrderLimits.max_qty) return refuse(5, "错误数量");
  order->qty = order->volume_total = request.qty();
  order->price = request.price();
  if (journal_unusable_) return refuse(6, kJournalRefusalText);
  if (!SpSession::Get().CanOrder()) return refuse(6, "SP柜台未登录，请等待LoginReply");
  const SpSessionValues session = SpSession::Get().Snapshot();
  const std::string user = session.EffectiveUserId();
  int32_t decimals = -1;
  // A false result speaks against the product only if the price function was bound and a user
  // known; that is why the refusal below asks for both. Otherwise the order goes on with a default
  // for the decimals.
  const bool priced =
      EnsureSpQuote(prod, user, SpApi().GetPriceByCode ? &GetSpPriceByCode : nullptr, &decimals);
  // A product the API has no price for is one the broker does not list: it would rest for ever.
  if (!priced && SpApi().GetPriceByCode && !user.empty()) return refuse(1, "该品种找不到");
  if (priced) {
    // SP gives no limit prices: half the last price either way is as far as an order may go.
    const auto quotes = SnapshotSpQuotes();
    const auto quote = quotes.find(prod);
    if (quote != quotes.end() && quote->second.has_last &&
        !WithinPriceBand(request.price(), BandAround(quote->second.last_price))) {
      spdlog::warn("[下单拒绝] 价格超出合理范围: strategy_id={} order_id={} price={} last={}",
                   order->strategy_id, order->order_id, request.price(), quote->second.last_price);
      return refuse(4, "价格超出合理范围");
    }
  }

  order->client_ref = key;
  // The creation time is the starting point for both timeouts in CheckOrderTimeouts: the automatic
  // cancel and the warning that no report came. A negative timeout from the request becomes 0,
  // which turns both off.
  order->create_time = NowSeconds();
  order->timeout_seconds = std::max(0, request.order_timeout_seconds());
  if (order->timeout_seconds > 0) {
    spdlog::info(
        "[下单] 已登记未成交超时撤单 {}s（自进入 working 起计时） strategy_id={} order_id={} symbol={}",
        order->timeout_seconds, order->strategy_id, order->order_id, order->symbol);
  }
  // Written down before it leaves: a gateway killed after sending still knows it.
  if (!Journal(*order)) {
    spdlog::error("订单未能写入订单日志，未下单: strategy_id={} order_id={}", order->strategy_id,
                  order->order_id);
    return refuse(6, kJournalRefusalText);
  }
  // Stored only after the journal has taken it, and before the send, so reports handled later find
  // this object with its timeout and creation time.
  orders_[key] = order;

  // Zero-initialised, so fields not set below go to the library as zero.
  SPApiOrder sp_order{};
  sp_order.Price = request.price();
  sp_order.Qty = request.qty();
  sp_order.OrderOptions = 1;
  // Account choice: the current account if there is one, then the one used for the account login,
  // and the user id as the last resort.
  CopySpText(sp_order.AccNo, !session.currentAccNo.empty()     ? session.currentAccNo
                             : !session.accountLoginNo.empty() ? session.accountLoginNo
                                                               : user);
  CopySpText(sp_order.ProdCode, prod);
  CopySpText(sp_order.Initiator, user);
  // These two texts are how reports and trades are matched to this order again; they have to stay
  // plain numbers that ParseSpRefNumber can read.
  CopySpText(sp_order.Ref, std::to_string(request.strategy_id()));
  CopySpText(sp_order.Ref2, std::to_string(request.order_id()));
  sp_order.BuySell = static_cast<char>(request.buy_sell() & 0xFF);
  sp_order.OpenClose = static_cast<char>(OpenCloseToSp(request.open_close()));
  // Used when no price was found or the decimals lie outside 0 to 8: codes beginning with "NQM"
  // get 2, the rest 0.
  if (!priced || decimals < 0 || decimals > 8) {
    decimals = prod.rfind("NQM", 0) == 0 ? 2 : 0;
  }
  sp_order.DecInPrice = static_cast<uint8_t>(decimals);

  // An unbound function counts as -1 and so takes the same failure path as a refusal by the
  // library. Zero and above is success, and a positive value is logged as a request id.
  const int r = SpApi().AddOrder ? SpApi().AddOrder(&sp_order) : -1;
  const std::string ref = RawSpText(sp_order.Ref);
  const std::string ref2 = RawSpText(sp_order.Ref2);
  const char side = sp_order.BuySell;
  if (r < 0) {
    const std::string reason = SpApiErrorText(r);
    CStrategyCenterClient::Report(
        3, fmt::format(
               "委托下单失败, 策略:{} 订单:{} 品种:{} 策略价:{}  委托价:{}, 数量:{}, 买卖:{} 返回:{} ({})",
               ref, ref2, prod, request.price(), sp_order.Price, sp_order.Qty, side, r, reason));
    spdlog::error("[SP交易柜台] SPAPI_AddOrder 失败 ret={} reason={} Initiator={} AccNo={} ProdCode={}", r,
                  reason, RawSpText(sp_order.Initiator), RawSpText(sp_order.AccNo),
                  RawSpText(sp_order.ProdCode));
    order->order_status = 6;
    order->status_msg = fmt::format("SPAPI_AddOrder失败: {} ({})", r, reason);
    rsp->set_code(6);
    rsp->set_message(fmt::format("委托下单失败: {} ({})", r, reason));
    OnOrderReport(r, order);
  } else {
    std::string text = fmt::format(
        "委托下单成功, 策略:{} 订单:{} 品种:{} DecInPrice:{} 策略价:{} 委托价:{}, 数量:{}, 买卖:{}", ref,
        ref2, prod, decimals, request.price(), sp_order.Price, sp_order.Qty, side);
    if (r > 0) text += fmt::format(" requestId={}", r);
    CStrategyCenterClient::Report(1, text);
    rsp->set_code(0);
    rsp->set_message("OK");
  }
  // The order's state goes out before the reply to the request, so the router can see a status
  // push for an order whose create reply has not arrived yet.
  OrderPush(order);
  Send(answer);
}

// Answers 2 for an unknown order, the ended-order code for one already over, 6 when the library
// refuses, and 0 when it takes the request. Code 0 does not mean cancelled: the order's state is
// left alone here and changes with a later report.
void CStrategyCenter::CancelOrder(const investor::CancelOrderReq& request) {
  investor::PushMessage answer;
  auto* rsp = answer.mutable_cancel_order_rsp();
  rsp->set_strategy_id(request.strategy_id());
  rsp->set_order_id(request.order_id());
  rsp->set_code(0);
  rsp->set_message("OK");
  auto it = orders_.find(ClientRef(request.strategy_id(), request.order_id()));
  if (it == orders_.end()) {
    rsp->set_code(2);
    rsp->set_message("该订单不存在");
    Send(answer);
    return;
  }
  const auto& order = it->second;
  if (quorvel::gateway::IsFinalOrderStatus(order->order_status)) {
    // Ended already (its final push may have died with an earlier process): the broker has
    // nothing to cancel, so the final state is told again and is the answer.
    spdlog::info("[恢复] 撤单的订单已结束，再报其状态: strategy_id={} order_id={} 状态={} 已成交={}",
                 order->strategy_id, order->order_id, static_cast<int>(order->order_status),
                 order->trade_qty);
    TellRouter(*order);
    rsp->set_code(quorvel::gateway::kCancelOfEndedOrder);
    rsp->set_message(quorvel::gateway::CancelOfEndedOrderText(OrderStatusText(order->order_status)));
    Send(answer);
    return;
  }
  // The request's symbol wins, and the stored one fills in when the request has none; both go
  // through the same mapping as on creation.
  const std::string prod = MapSpProductCode(!request.symbol().empty() ? request.symbol() : order->symbol);
  spdlog::info("交易合约: {} (SP ProdCode)", prod);
  const SpSessionValues session = SpSession::Get().Snapshot();
  // Local copies again, because the cancel call wants writable buffers.
  std::string user = session.EffectiveUserId();
  std::string acc = session.currentAccNo;
  std::string prod_buf = prod;
  std::string cl = order->cl_order_id;
  const int r = SpApi().DeleteOrderBy ? SpApi().DeleteOrderBy(user.data(), acc.data(), order->sp_order_no,
                                                              prod_buf.data(), cl.data())
                                      : -1;
  if (r < 0) {
    // A refused cancel is no success: the router hears why.
    rsp->set_code(6);
    rsp->set_message(fmt::format("撤单失败: {} ({})", r, SpApiErrorText(r)));
  }
  Send(answer);
}

// Called on each tick. An order with an SP number and a client order id can be cancelled
// automatically; one without them can only be warned about, once. Orders with no timeout, fully
// traded or already given up on are passed over.
void CStrategyCenter::CheckOrderTimeouts() {
  const int64_t now = NowSeconds();
  const SpSessionValues session = SpSession::Get().Snapshot();
  for (auto& [key, order] : orders_) {
    // An entry whose key differs from the order's own client_ref is a second way to the same
    // order; skipping it keeps one order from being cancelled twice in a tick.
    if (order->client_ref != key || order->timeout_cancel_done ||
        order->volume_traded >= order->volume_total || order->timeout_seconds <= 0) {
      continue;
    }
    const uint8_t state = order->order_status;
    // State 4 is left alone along with the final ones; RouterStatusOfSpStatus gives it for SP
    // status 6.
    if (state == 4 || quorvel::gateway::IsFinalOrderStatus(state)) continue;
    if (order->sp_order_no != 0 && !order->cl_order_id.empty()) {
      // Example with a timeout of 10 and working_since 1000: the ticks at 1010, 1011 and 1012 each
      // submit a cancel if the order stays open, and the tick at 1013 finds three attempts and
      // gives up.
      if (order->working_since == 0 || now - order->working_since < order->timeout_seconds) continue;
      if (order->timeout_cancel_attempts >= 3) {
        order->timeout_cancel_done = true;
        continue;
      }
      std::string user = session.EffectiveUserId();
      std::string acc = session.currentAccNo;
      std::string prod = MapSpProductCode(order->symbol);
      std::string cl = order->cl_order_id;
      const int r = SpApi().DeleteOrderBy ? SpApi().DeleteOrderBy(user.data(), acc.data(), order->sp_order_no,
                                                                  prod.data(), cl.data())
                                          : -1;
      ++order->timeout_cancel_attempts;
      if (r < 0) {
        // A refusal ends the automatic cancelling at once, without using up the remaining
        // attempts.
        order->timeout_cancel_done = true;
        spdlog::warn("[超时撤单] 撤单被拒绝，不再重试 strategy_id={} order_id={} symbol={} ret={} ({})",
                     order->strategy_id, order->order_id, order->symbol, r, SpApiErrorText(r));
      } else {
        spdlog::info(
            "[超时撤单] strategy_id={} order_id={} symbol={} 约定超时 {}s 挂单已计 "
            "{}s（第{}次撤单已提交，等待柜台回报）",
            order->strategy_id, order->order_id, order->symbol, order->timeout_seconds,
            now - order->working_since, order->timeout_cancel_attempts);
      }
    } else if (!order->timeout_warned && order->create_time > 0 &&
               now - order->create_time >= order->timeout_seconds) {
      // Set before reporting, so the warning is raised once and not on every tick from here on.
      order->timeout_warned = true;
      const std::string text = fmt::format(
          "委托下单后超过 {}s "
          "仍未收到柜台报单回报(IntOrderNo)，无法自动撤单，请人工核查柜台状态：strategy_id={} order_id={} "
          "symbol={}",
          order->timeout_seconds, order->strategy_id, order->order_id, order->symbol);
      spdlog::warn("[超时告警] {}", text);
      CStrategyCenterClient::Report(3, text);
    }
  }
}

// ---------------------------------------------------------------- reports

void CStrategyCenter::OrderPush(const std::shared_ptr<stStrategyOrder>& order) {
  if (!order) return;
  // Every change the router hears of is in the journal first.
  if (order->strategy_id > 0 && order->order_id > 0) Journal(*order);
  TellRouter(*order);
}

void CStrategyCenter::TellRouter(const stStrategyOrder& order) {
  investor::PushMessage message;
  FillOrderPush(order, message);
  Send(message);
}

// Re-sends states without journalling them, since nothing has changed. The client_ref handed over
// lets an order held under more than one key be told once.
void CStrategyCenter::TellKeptOrders() {
  int told = 0;
  quorvel::gateway::TellEachOrderOnce(
      orders_, [](const std::string&, const stStrategyOrder& order) { return order.client_ref; },
      [&](const std::shared_ptr<stStrategyOrder>& order) {
        // Orders placed outside the gateway are the broker's, never the router's.
        if (order->strategy_id <= 0 || order->order_id <= 0) return;
        TellRouter(*order);
        ++told;
      });
  spdlog::info("[恢复] 路由登录后再报当日订单状态: {} 笔", told);
}

void CStrategyCenter::OnOrderReport(int, std::shared_ptr<stStrategyOrder> order) {
  RunOnWorker([this, order] { OrderPush(order); });
}

// Stores p as the order for its reference and pushes it. If a different object was there, its
// timeout state is carried over first; if p is the stored object itself, as when a handler changed
// it in place, there is nothing to merge.
void CStrategyCenter::UpsertSpOrder(std::shared_ptr<stStrategyOrder> p) {
  if (!p) return;
  if (p->client_ref.empty()) p->client_ref = ClientRef(p->strategy_id, p->order_id);
  RunOnWorker([this, p] {
    auto it = orders_.find(p->client_ref);
    if (it != orders_.end() && it->second != p) {
      const auto& q = it->second;
      // Without this merge a replacement would lose its timeout or start it afresh. With 2 cancel
      // attempts on the old object and 0 on the new one, the result keeps 2, so the limit of three
      // still holds.
      if (p->timeout_seconds < 1 && q->timeout_seconds > 0) p->timeout_seconds = q->timeout_seconds;
      if (p->working_since == 0 && q->working_since > 0) p->working_since = q->working_since;
      if (!p->timeout_cancel_done && q->timeout_cancel_done) p->timeout_cancel_done = true;
      if (!p->timeout_warned && q->timeout_warned) p->timeout_warned = true;
      p->timeout_cancel_attempts = std::max(p->timeout_cancel_attempts, q->timeout_cancel_attempts);
    }
    orders_[p->client_ref] = p;
    OrderPush(p);
  });
}

// Brings the stored order in line with an SP report, creating it if it is new. An order of the
// gateway uses its reference as key; a foreign one with SP number 77 is kept as "sp#77".
void CStrategyCenter::HandleOrderReport(const SpOrderReportRecord& r) {
  // Orders placed outside the gateway carry no reference: kept by SP number, not pushed.
  const bool ours = r.strategy_id > 0 && r.order_id > 0;
  const std::string key = ours ? ClientRef(r.strategy_id, r.order_id) : fmt::format("sp#{}", r.int_order_no);
  // The lookup adds an empty slot for an unknown key, so the slot has to be filled straight away;
  // other loops over the table follow the pointers without a test.
  auto& slot = orders_[key];
  const bool fresh = !slot;
  if (fresh) {
    slot = std::make_shared<stStrategyOrder>();
    slot->client_ref = key;
  } else if (slot->client_ref.empty()) {
    slot->client_ref = key;
  }
  stStrategyOrder& o = *slot;
  o.strategy_id = r.strategy_id;
  o.order_id = r.order_id;
  o.sp_order_no = r.int_order_no;
  o.cl_order_id = r.cl_order_id;
  o.symbol = r.prod_code;
  // An unusable code in a report keeps the value already known; 'O' is assumed only for an order
  // seen for the first time.
  if (IsOpenCloseCode(r.open_close)) {
    o.open_close = r.open_close;
  } else if (fresh) {
    o.open_close = 'O';
  }
  o.buy_sell = r.buy_sell;
  o.price = r.price;
  o.qty = r.qty;
  o.volume_traded = r.traded_qty;
  o.volume_total = r.qty;
  o.order_status = RouterStatusOfSpStatus(r.status);
  // Starts the timeout clock once, when the order has both numbers that a cancel needs. It counts
  // from the creation time where known, so time spent waiting for the first report is part of the
  // timeout.
  if (!IsFinishedSpStatus(r.status) && o.timeout_seconds > 0 && o.working_since == 0 && o.sp_order_no != 0 &&
      !o.cl_order_id.empty()) {
    o.working_since = o.create_time > 0 ? o.create_time : NowSeconds();
  }
  // Status 9 updates the table but is not pushed from here; HandleTrade pushes the matching router
  // status 3 together with the trade price and quantity.
  if (r.status != 9 && ours) OrderPush(slot);
  // Logged once (the report writes the log line); what is left is the order less its fills.
  CStrategyCenterClient::Report(
      1, fmt::format("{} 报单编号=[{}] 合约[{}] {} 委托价={} 成交数量={} 剩余数量={} 状态 = {} ",
                     "[报单通知] ", r.int_order_no, o.symbol, static_cast<char>(o.buy_sell), o.price,
                     o.volume_traded, std::max(0, o.qty - o.volume_traded), SpOrderStatusName(r.status)));
}

void CStrategyCenter::HandleRequestFailed(char action, int32_t err_code, const std::string& reason,
                                          const std::string& line, const SpOrderReportRecord& r) {
  spdlog::error("[SP交易柜台] ApiOrderRequestFailed action={} Ref={}/{} prod={} err_code={} err_msg={}",
                static_cast<int>(action), r.strategy_id, r.order_id, r.prod_code, err_code, reason);
  CStrategyCenterClient::Report(3, line);
  // A failed cancel says nothing new about the order, which may still be live, so its stored state
  // is not touched.
  if (action == 2 || action == 3) {
    spdlog::warn("[超时撤单] SP 回调拒绝 action={} strategy={} order={} IntOrderNo={} {} ({})",
                 static_cast<int>(action), r.strategy_id, r.order_id, r.int_order_no, err_code, reason);
    return;
  }
  if (r.strategy_id <= 0 || r.order_id <= 0) return;
  const std::string key = ClientRef(r.strategy_id, r.order_id);
  // An order not in the table is rebuilt from the record, so the router still hears of the
  // failure.
  auto it = orders_.find(key);
  std::shared_ptr<stStrategyOrder> order =
      it != orders_.end() ? it->second : std::make_shared<stStrategyOrder>();
  if (order->client_ref.empty()) order->client_ref = key;
  order->strategy_id = r.strategy_id;
  order->order_id = r.order_id;
  order->symbol = r.prod_code;
  order->open_close = IsOpenCloseCode(r.open_close) ? r.open_close : 'O';
  order->buy_sell = r.buy_sell;
  order->price = r.price;
  order->qty = order->volume_total = r.qty;
  order->order_status = 6;
  order->status_msg = fmt::format("SP下单失败: {} ({})", err_code, reason);
  UpsertSpOrder(order);
}

// Takes the order's state from a trade. The quantities are the order's running totals, not those
// of one fill: with TotalQty 10 and TradedQty 4, volume_traded becomes 4 and the logged remainder
// is 6.
void CStrategyCenter::HandleTrade(const SPApiTrade& t) {
  const int32_t strategy_id = ParseSpRefNumber(RawSpText(t.Ref));
  const int32_t order_id = ParseSpRefNumber(RawSpText(t.Ref2));
  const bool ours = strategy_id > 0 && order_id > 0;
  const std::string key = ours ? ClientRef(strategy_id, order_id) : fmt::format("sp#{}", t.IntOrderNo);
  auto it = orders_.find(key);
  const bool fresh = it == orders_.end();
  std::shared_ptr<stStrategyOrder> order = fresh ? std::make_shared<stStrategyOrder>() : it->second;
  if (fresh) order->client_ref = key;
  order->strategy_id = strategy_id;
  order->order_id = order_id;
  order->sp_order_no = t.IntOrderNo;
  order->cl_order_id = RawSpText(t.ClOrderId);
  order->symbol = RawSpText(t.ProdCode);
  if (IsOpenCloseCode(t.OpenClose)) {
    order->open_close = t.OpenClose;
  } else if (fresh) {
    order->open_close = 'O';
  }
  order->buy_sell = t.BuySell;
  // An order price or average price that is practically zero counts as missing, and the price of
  // this trade stands in for it.
  order->price = t.OrderPrice > 1e-12 ? t.OrderPrice : t.Price;
  // The router books against the order's quantity, not this fill's.
  order->qty = t.TotalQty;
  order->volume_traded = t.TradedQty;
  order->order_status = t.Status == 9 ? 3 : t.Status == 8 ? 2 : 1;
  order->volume_total = t.TotalQty;
  order->trade_price = t.AvgTradedPrice > 1e-12 ? t.AvgTradedPrice : t.Price;
  order->trade_qty = t.TradedQty;
  order->trade_time = FormatSpTime(t.TradeDate, t.TradeTime);
  if (t.TradeDate != 0) order->trade_date = fmt::format("{:08d}", t.TradeDate);
  // Gateway orders go through UpsertSpOrder, which also journals and pushes them; foreign ones are
  // just kept in the table.
  auto store = [&] {
    if (ours) {
      UpsertSpOrder(order);
    } else {
      orders_[key] = order;
    }
  };
  store();
  CStrategyCenterClient::Report(
      1,
      fmt::format("{} 报单编号=[{}] 合约[{}] {} 成交价={} 成交数量={} 剩余数量={} 状态 = {} ", "[报单通知] ",
                  t.IntOrderNo, order->symbol, static_cast<char>(order->buy_sell), order->trade_price,
                  order->trade_qty, std::max(0, t.TotalQty - t.TradedQty), SpOrderStatusName(t.Status)));
  store();
}

// Places an order from inside the gateway by building the same request the router would send, so
// it passes all the checks of CreateOrder. True means only that the request was handed over: a
// later refusal goes out through Send and does not reach error.
bool CStrategyCenter::SubmitLocalOrder(const std::string& symbol, int32_t buy_sell, int32_t open_close,
                                       int32_t qty, double price, std::string& error) {
  error.clear();
  // The comma sets the error text first and then returns false.
  if (symbol.empty()) return error = "品种代码为空", false;
  if (qty <= 0) return error = "数量无效", false;
  if (price <= 1e-6) return error = "价格无效", false;
  if (!SpSession::Get().CanOrder()) return error = "SP柜台未登录，请等待LoginReply", false;
  if (!running_) return error = "SP交易线程未运行", false;
  // Numbers each local order differently under the shared local strategy id, so their references
  // don't collide in the order table.
  const int32_t order_id = ++local_order_counter_;
  investor::CreateOrderReq request;
  request.set_strategy_id(kLocalStrategyId);
  request.set_order_id(order_id);
  request.set_symbol(symbol);
  request.set_open_close(open_close);
  request.set_buy_sell(buy_sell);
  request.set_price(price);
  request.set_qty(qty);
  request.set_order_type("LMT");
  // No timeout, so local orders are neither cancelled nor warned about by CheckOrderTimeouts.
  request.set_order_timeout_seconds(0);
  RunOnWorker([this, request] { CreateOrder(request); });
  return true;
}

}  // namespace quorvel::gateway::sp
