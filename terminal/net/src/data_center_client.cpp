// Connection and the strategy and backtest result operations.
#include "net/data_center_client.h"

#include <spdlog/spdlog.h>

#include "checked_call.h"
#include "detail/service_links.h"
#include "net/call_options.h"
#include "net/channels.h"
#include "zov/time_text.h"

using quorvel::net::kDataCenterNotConnected;
using quorvel::net::ResultScope;

namespace dc = datacenter;
using quorvel::net::detail::CallUnary;
using quorvel::net::detail::kNotConnected;
using quorvel::net::detail::LoggedCall;
using Stub = dc::DataCenter::StubInterface;
using zov::FormatLocalDateTime;
using zov::FormatUtcDateTime;
using zov::ValidTimestampOrZero;

namespace {

// Chooses the zone of an order's datetime text: GetStrategyOrders asks for local time,
// GetBacktestOrders for UTC.
enum class TimeZoneText { kUtc, kLocal };

Py_StrategyOrderPtr MakeOrder(const dc::StrategyOrder& o, TimeZoneText zone) {
  auto order = std::make_shared<Py_StrategyOrder>();
  order->strategy_id = o.strategy_id();
  order->orderid = o.order_id();
  order->symbol = o.symbol();
  // Both mappings are two-way with a fallback: anything other than 'O' becomes "C", and anything
  // other than 'B' becomes 1. An unset or unknown code therefore reads as a closing or a selling
  // order.
  order->openclose = o.openclose() == 'O' ? "O" : "C";
  order->buysell = o.buysell() == 'B' ? 0 : 1;
  order->price = o.price();
  order->qty = o.volume();
  order->trade_price = o.trade_price();
  order->traded_qty = o.trade_volume();
  order->status = o.status();
  order->timestamp = ValidTimestampOrZero(o.submit_time());
  // The text is formatted from the already checked timestamp, not from the raw submit_time, so the
  // two fields cannot disagree.
  order->datetime = zone == TimeZoneText::kUtc ? FormatUtcDateTime(order->timestamp)
                                               : FormatLocalDateTime(order->timestamp);
  order->status_msg = o.status_msg();
  order->remark = o.remark();
  return order;
}

// Takes openclose and buysell as the reply gives them, without the two-way mapping MakeOrder
// applies. GetBacktestCloseOrders relies on being able to overwrite openclose afterwards.
std::shared_ptr<T_Hold> MakeHold(const dc::StrategyHold& h) {
  auto hold = std::make_shared<T_Hold>();
  hold->order_id = h.order_id();
  hold->symbol = h.symbol();
  hold->multiplier = h.multiplier();
  hold->openclose = h.openclose();
  hold->buysell = h.buysell();
  hold->open_volume = h.open_volume();
  hold->open_time = ValidTimestampOrZero(h.open_time());
  hold->open_price = h.open_price();
  hold->close_time = ValidTimestampOrZero(h.close_time());
  hold->close_price = h.close_price();
  hold->close_volume = h.close_volume();
  hold->commission = h.commission();
  hold->profit = h.profit();
  return hold;
}

std::shared_ptr<T_Position> MakePosition(const dc::StrategyPosition& p, bool with_float_pnl) {
  auto position = std::make_shared<T_Position>();
  position->position_id = p.position_id();
  position->symbol = p.symbol();
  position->buysell = p.buysell();
  position->multiplier = p.multiplier();
  position->volume = p.volume();
  position->avg_price = p.avg_price();
  position->used_margin = p.used_margin();
  position->freeze_volume = p.freeze_volume();
  // Only backtest positions pass true. For GetStrategyPosition the field keeps the value a new
  // T_Position starts with, whatever the reply carries.
  if (with_float_pnl) position->float_pnl = p.float_pnl();
  return position;
}

// Fields both balance operations fill.
void FillCommonBalance(const dc::StrategyBalance& b, T_Balance& out) {
  // Fields that only one of the two operations supplies are not touched here; LoadBalance's
  // fill_own writes them afterwards. A field added here must be filled by the service for live and
  // backtest balances alike.
  out.init_cash = b.init_cash();
  out.balance = b.balance();
  out.prev_equity = b.prev_equity();
  out.prev_week_equity = b.prev_week_equity();
  out.prev_month_equity = b.prev_month_equity();
  out.equity = b.equity();
  out.margin = b.margin();
  out.float_pl = b.float_pl();
  out.close_pl = b.close_pl();
  out.commission = b.commission();
  out.profit = b.profit();
  out.position = b.position();
  out.trade_days = b.trade_days();
  out.profit_days = b.profit_days();
  out.loss_days = b.loss_days();
  out.trade_count = b.trade_count();
  out.start_dt = b.start_dt();
  out.end_dt = b.end_dt();
  out.long_count = b.long_count();
  out.short_count = b.short_count();
  out.max_drawdown = b.max_drawdown();
  out.profit_loss_ratio = b.profit_loss_ratio();
  out.win_ratio = b.win_ratio();
  out.annual_return = b.annual_return();
  out.annual_volatility = b.annual_volatility();
  out.sharpe_ratio = b.sharpe_ratio();
}

// Replaces what the vector held, unlike the order, hold, position and log loaders, which append.
// The returned count lets callers tell an empty but successful reply (0) from a failed call, for
// which they return -1 before getting here. init_cash may be null when the caller does not need
// it.
template <typename Rsp>
int FillDailyPl(const Rsp& rsp, std::vector<DailyPlEntry>& entries, double* init_cash) {
  entries.clear();
  entries.reserve(rsp.daily_pl_list_size());
  for (const auto& d : rsp.daily_pl_list()) {
    entries.push_back({d.trade_day(), d.strategy_id(), d.long_pl(), d.short_pl(), d.commission()});
  }
  if (init_cash) *init_cash = rsp.init_cash();
  return static_cast<int>(entries.size());
}

// Either balance reply into `balance`, the operation's own fields added by `fill_own`.
template <typename Rsp, typename FillOwn>
bool LoadBalance(const zov::Result<Rsp>& rsp, std::shared_ptr<T_Balance>& balance, FillOwn fill_own) {
  // A failed call leaves the caller's balance exactly as it was, so false must be checked before
  // the object is read as fresh.
  if (!rsp) return false;
  // A reply without a balance means there is none: the caller must not read zeros as results.
  if (!rsp->has_strategy_balance()) return true;
  // An object the caller already holds is filled in place, so others sharing the pointer see the
  // new numbers too. Fields that neither step below writes keep their earlier values.
  if (!balance) balance = std::make_shared<T_Balance>();
  FillCommonBalance(rsp->strategy_balance(), *balance);
  fill_own(rsp->strategy_balance(), *balance);
  return true;
}

// Adds after whatever the vector already holds, so a caller that reloads into the same vector must
// clear it first or it will hold the entries twice.
template <typename Rsp>
void AppendLogs(const Rsp& rsp, std::vector<std::shared_ptr<stStrategyLog>>& logs) {
  for (const auto& l : rsp.logs()) {
    logs.push_back(std::make_shared<stStrategyLog>(stStrategyLog{l.timestamp(), l.level(), l.log()}));
  }
}

// A deletion's reply as yes or no, with the text a page shows when it is no.
template <typename Rsp>
bool ReplyAccepted(const zov::Result<Rsp>& rsp, std::string* error) {
  // There are two ways to say no: the call itself failed, or the service answered with a code
  // other than 0. error may be null and is written only on a no, so on success it keeps its
  // earlier text.
  if (!rsp) {
    // A call without a link fails with an empty message, so its text has to come from here.
    // kNotConnected is -1, which no gRPC status code uses, so the test cannot mistake a transport
    // failure for it.
    if (error) *error = rsp.code() == kNotConnected ? kDataCenterNotConnected : rsp.message();
    return false;
  }
  if (rsp->code() != 0) {
    if (error) *error = rsp->message();
    return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<CDataCenterClient> CDataCenterClient::Instance() {
  // Initialised once on first use, even with several threads arriving together. The instance
  // starts without a link, so calls made before Connect or ConnectChannel fail as not connected.
  static const std::shared_ptr<CDataCenterClient> instance = std::make_shared<CDataCenterClient>();
  return instance;
}

CDataCenterClient::CDataCenterClient()
    : call_timeout_ms_(quorvel::net::timeouts::kDefaultCall.count()),
      bulk_timeout_ms_(quorvel::net::timeouts::kBulkLoad.count()) {}
CDataCenterClient::~CDataCenterClient() = default;

void CDataCenterClient::Connect(const std::string& target) {
  // The reference-data replies (every market's symbols) outgrow the 4 MiB default.
  ConnectChannel(CreateLargeMessageChannel(target), target);
}

// Takes a ready channel, so a caller can supply one made with other arguments than Connect uses;
// the address is passed along with it.
void CDataCenterClient::ConnectChannel(std::shared_ptr<grpc::Channel> channel, std::string address) {
  quorvel::net::detail::ConnectLink<dc::DataCenter>(*this, std::move(channel), std::move(address));
}

void CDataCenterClient::InstallLink(std::shared_ptr<const Link> link) {
  std::lock_guard lock(mutex_);
  // Only the pointer is swapped. A call already running holds its own reference from Snapshot, so
  // the previous link stays alive until the last such call ends, and reconnecting does not pull a
  // stub from under it.
  link_ = std::move(link);
}

// Copies the shared pointer under the lock and releases the lock before any call is made, so a
// slow call never blocks a reconnect or another caller. Each operation takes one snapshot and uses
// it throughout.
std::shared_ptr<const CDataCenterClient::Link> CDataCenterClient::Snapshot() const {
  std::lock_guard lock(mutex_);
  // A link without a stub is reported as null as well, so callers have a single case to test.
  return link_ && link_->stub ? link_ : nullptr;
}

bool CDataCenterClient::IsConnected() const {
  // True means a link with a stub is installed, not that the server answers: gRPC channels connect
  // lazily, and a later call can still fail as unreachable.
  return Snapshot() != nullptr;
}

bool CDataCenterClient::GetStrategyBalance(int strategy_id, std::shared_ptr<T_Balance>& balance) {
  dc::GetStrategyBalanceReq req;
  req.set_strategy_id(strategy_id);
  // Three outcomes reach the caller: false when the call failed, true with the balance filled, and
  // true with the balance untouched when the service has none. A caller that passes a null pointer
  // can tell the last case because it is still null.
  return LoadBalance(
      LoggedCall(Snapshot(), &Stub::GetStrategyBalance, req, call_timeout_ms_, "获取策略日志列表 失败"),
      balance, [](const dc::StrategyBalance& b, T_Balance& out) {
        // These live figures are not part of FillCommonBalance, since GetBacktestBalance does not
        // fill them.
        out.frozen = b.frozen();
        out.today_init_total_assets = b.today_init_total_assets();
        out.today_close_pl = b.today_close_pl();
        out.today_commission = b.today_commission();
      });
}

bool CDataCenterClient::GetBacktestBalance(int strategy_id, std::shared_ptr<T_Balance>& balance) {
  dc::GetBacktestBalanceReq req;
  req.set_strategy_id(strategy_id);
  return LoadBalance(
      LoggedCall(Snapshot(), &Stub::GetBacktestBalance, req, call_timeout_ms_, "获取策略日志列表 失败"),
      balance, [](const dc::StrategyBalance& b, T_Balance& out) {
        // Counterpart of the live lambda in GetStrategyBalance: a balance loaded here leaves
        // frozen and the today_ fields alone.
        out.backtest_times = b.backtest_times();
        out.alpha = b.alpha();
        out.beta = b.beta();
      });
}

bool CDataCenterClient::GetStrategyOrders(int strategy_id, std::vector<Py_StrategyOrderPtr>& orders,
                                          const std::string& start_dt, const std::string& end_dt,
                                          ResultScope scope) {
  dc::GetStrategyOrdersReq req;
  req.set_strategy_id(strategy_id);
  // An empty bound is not set on the request, so the field keeps its default.
  if (!start_dt.empty()) req.set_start_dt(start_dt);
  if (!end_dt.empty()) req.set_end_dt(end_dt);
  // The scope is converted by number, so ResultScope and the protocol's StrategyOrdersScope must
  // keep the same values. Renumbering one of them would still compile but ask for a different set
  // of orders.
  req.set_scope(static_cast<dc::StrategyOrdersScope>(scope));
  auto rsp = LoggedCall(Snapshot(), &Stub::GetStrategyOrders, req, call_timeout_ms_, "获取策略日志列表 失败");
  if (!rsp) return false;
  // Orders are appended, and only after the call succeeded, so on false the vector is unchanged.
  for (const auto& o : rsp->strategy_orders()) orders.push_back(MakeOrder(o, TimeZoneText::kLocal));
  spdlog::info("加载到策略订单:{}", orders.size());
  return true;
}

void CDataCenterClient::GetBacktestOrders(int strategy_id, std::vector<Py_StrategyOrderPtr>& orders) {
  dc::GetBacktestOrdersReq req;
  req.set_strategy_id(strategy_id);
  auto rsp = LoggedCall(Snapshot(), &Stub::GetBacktestOrders, req, call_timeout_ms_, "获取策略日志列表 失败");
  // With no return value, a failed call looks to the caller like a backtest without orders; the
  // difference shows only in the log.
  if (!rsp) return;
  for (const auto& o : rsp->strategy_orders()) orders.push_back(MakeOrder(o, TimeZoneText::kUtc));
  spdlog::info("加载到策略订单:{}", orders.size());
}

bool CDataCenterClient::GetStrategyHolds(int strategy_id, std::vector<std::shared_ptr<T_Hold>>& holds,
                                         const std::string& start_dt, const std::string& end_dt,
                                         ResultScope scope) {
  dc::GetStrategyHoldsReq req;
  req.set_strategy_id(strategy_id);
  if (!start_dt.empty()) req.set_start_dt(start_dt);
  if (!end_dt.empty()) req.set_end_dt(end_dt);
  // The same conversion by number as in GetStrategyOrders, here against StrategyHoldsScope, so
  // ResultScope has to match both protocol enums.
  req.set_scope(static_cast<dc::StrategyHoldsScope>(scope));
  auto rsp = LoggedCall(Snapshot(), &Stub::GetStrategyHolds, req, call_timeout_ms_, "获取策略日志列表 失败");
  if (!rsp) return false;
  for (const auto& h : rsp->strategy_holds()) holds.push_back(MakeHold(h));
  return true;
}

void CDataCenterClient::GetBacktestCloseOrders(int strategy_id, std::vector<std::shared_ptr<T_Hold>>& holds) {
  dc::GetBacktestCloseOrdersReq req;
  req.set_strategy_id(strategy_id);
  auto rsp = LoggedCall(Snapshot(), &Stub::GetBacktestCloseOrders, req, call_timeout_ms_,
                        "获取策略平仓记录列表 失败");
  if (!rsp) return;
  for (const auto& h : rsp->strategy_close_orders()) {
    auto hold = MakeHold(h);
    hold->openclose = 'C';  // these are closed positions whatever the reply says
    holds.push_back(std::move(hold));
  }
}

void CDataCenterClient::GetStrategyPosition(int strategy_id,
                                            std::vector<std::shared_ptr<T_Position>>& positions) {
  dc::GetStrategyPositionReq req;
  req.set_strategy_id(strategy_id);
  // Uses CallUnary directly, so a failure is not logged here and simply adds no positions.
  auto rsp = CallUnary(Snapshot(), &Stub::GetStrategyPosition, req, call_timeout_ms_);
  if (!rsp) return;
  for (const auto& p : rsp->strategy_positions()) positions.push_back(MakePosition(p, false));
}

void CDataCenterClient::GetBacktestPositions(int strategy_id,
                                             std::vector<std::shared_ptr<T_Position>>& positions) {
  dc::GetBacktestPositionsReq req;
  req.set_strategy_id(strategy_id);
  auto rsp =
      LoggedCall(Snapshot(), &Stub::GetBacktestPositions, req, call_timeout_ms_, "获取策略持仓单 失败");
  if (!rsp) return;
  for (const auto& p : rsp->strategy_positions()) positions.push_back(MakePosition(p, true));
}

bool CDataCenterClient::GetStrategyLogs(int strategy_id, std::vector<std::shared_ptr<stStrategyLog>>& logs,
                                        int limit) {
  dc::GetStrategyLogsReq req;
  req.set_strategy_id(strategy_id);
  req.set_limit(limit);
  auto rsp = CallUnary(Snapshot(), &Stub::GetStrategyLogs, req, call_timeout_ms_);
  if (!rsp) return false;
  AppendLogs(*rsp, logs);
  return true;
}

void CDataCenterClient::GetInvestorLogs(int investor_id, std::vector<std::shared_ptr<stStrategyLog>>& logs) {
  dc::GetInvestorLogsReq req;
  // This request carries the investor's id in its strategy_id field, whereas DeleteInvestorLogs
  // has an investor_id field of its own.
  req.set_strategy_id(investor_id);
  // The number of entries asked for is fixed here, while GetStrategyLogs leaves it to its caller.
  req.set_limit(300);
  auto rsp = CallUnary(Snapshot(), &Stub::GetInvestorLogs, req, call_timeout_ms_);
  if (!rsp) return;
  AppendLogs(*rsp, logs);
}

int CDataCenterClient::GetStrategyDailyPl(int strategy_id, std::vector<DailyPlEntry>& entries,
                                          double* init_cash) {
  dc::GetStrategyDailyPlReq req;
  req.set_strategy_id(strategy_id);
  auto rsp = CallUnary(Snapshot(), &Stub::GetStrategyDailyPl, req, call_timeout_ms_);
  // Returns before FillDailyPl clears anything, so on -1 both entries and init_cash keep what they
  // held.
  if (!rsp) return -1;
  return FillDailyPl(*rsp, entries, init_cash);
}

int CDataCenterClient::GetBacktestReturns(int strategy_id, std::vector<DailyPlEntry>& entries,
                                          double* init_cash) {
  dc::GetBacktestReturnsReq req;
  req.set_strategy_id(strategy_id);
  auto rsp = CallUnary(Snapshot(), &Stub::GetBacktestReturns, req, call_timeout_ms_);
  if (!rsp) return -1;
  // Has to run before the benchmark step: it rebuilds entries, and the size check and the loop
  // below both work on the new list.
  const int count = FillDailyPl(*rsp, entries, init_cash);
  // The benchmark's returns count only when there is one for every day.
  if (rsp->benchmark_returns_size() == static_cast<int>(entries.size())) {
    // Returns are matched to days by position, so both lists must be in the same order. With 250
    // days and 250 returns, return 0 goes to the first day and 249 to the last; with 249 returns
    // the loop is skipped and no day gets a benchmark value.
    for (size_t idx = 0; idx < entries.size(); ++idx)
      entries[idx].benchmark_return = rsp->benchmark_returns(static_cast<int>(idx));
  }
  return count;
}

bool CDataCenterClient::GetStrategyUniverse(int strategy_id, std::vector<std::string>& symbols) {
  dc::GetStrategyUniverseReq req;
  req.set_strategy_id(strategy_id);
  auto rsp =
      LoggedCall(Snapshot(), &Stub::GetStrategyUniverse, req, call_timeout_ms_, "获取策略品种列表 失败");
  if (!rsp) return false;
  spdlog::info("获取策略品种列表 成功");
  // Symbols are appended in the order of the reply, after any the caller already had.
  for (const auto& s : rsp->symbols()) symbols.push_back(s);
  return true;
}

int CDataCenterClient::UpdateStrategyUniverse(int strategy_id, const std::set<std::string>& symbols,
                                              std::string* error) {
  // A set iterates in sorted order without duplicates, so {"rb", "ag"} is sent as ag, rb. Callers
  // whose order matters use UpdateStrategyUniverseInOrder directly.
  return UpdateStrategyUniverseInOrder(strategy_id, std::vector<std::string>(symbols.begin(), symbols.end()),
                                       error);
}

int CDataCenterClient::UpdateStrategyUniverseInOrder(int strategy_id, const std::vector<std::string>& symbols,
                                                     std::string* error) {
  spdlog::info("更新策略品种列表");
  dc::UpdateStrategyUniverseReq req;
  req.set_strategy_id(strategy_id);
  // Sent exactly as given, duplicates included; an empty vector still makes the call, with no
  // symbols in the request.
  for (const auto& s : symbols) req.add_symbols(s);
  auto rsp = CallUnary(Snapshot(), &Stub::UpdateStrategyUniverse, req, call_timeout_ms_);
  // Tested before the general failure because a missing link gives an empty message, which would
  // leave the caller with a blank error text.
  if (!rsp && rsp.code() == kNotConnected) {
    spdlog::info("更新策略品种列表 失败: {}", "not connected");
    if (error) *error = "未连接数据中心";
    return -1;
  }
  if (!rsp) {
    spdlog::info("更新策略品种列表 失败: {}", rsp.message());
    if (error) *error = rsp.message();
    return -1;
  }
  // A refusal by the service is a failure too, not a silent success.
  if (rsp->error_code() != 0) {
    spdlog::info("更新策略品种列表 失败: error_code={}", rsp->error_code());
    if (error) *error = "数据中心拒绝更新策略品种列表，错误码 " + std::to_string(rsp->error_code());
    return -1;
  }
  spdlog::info("更新策略品种列表 成功");
  return 0;
}

// Runs apply at most once, on the calling thread and before returning, so whatever it captures by
// reference need only outlive this call. It runs after failures too, which lets a waiting page
// finish either way.
void CDataCenterClient::FetchLiveAccountSnapshot(const std::function<void(bool, const std::string&)>& apply,
                                                 const std::string& account_id) {
  dc::GetLiveAccountSnapshotReq req;
  req.set_account_id(account_id);
  auto rsp = CallUnary(Snapshot(), &Stub::GetLiveAccountSnapshot, req, call_timeout_ms_);
  // An empty function is allowed; the request has still been made by then, and its result is
  // dropped.
  if (!apply) return;
  if (rsp) {
    // has_data may be false on a successful call as well, so apply's false covers both an account
    // without a snapshot and a failed call; the latter always comes with empty text.
    apply(rsp->has_data(), rsp->snapshot_json());
  } else {
    apply(false, std::string());
  }
}

bool CDataCenterClient::DeleteStrategyLogs(int strategy_id, std::string* error) {
  dc::DeleteStrategyLogsReq req;
  req.set_strategy_id(strategy_id);
  // True needs both a completed call and a reply code of 0.
  return ReplyAccepted(CallUnary(Snapshot(), &Stub::DeleteStrategyLogs, req, call_timeout_ms_), error);
}

bool CDataCenterClient::DeleteInvestorLogs(int investor_id, std::string* error) {
  dc::DeleteInvestorLogsReq req;
  req.set_investor_id(investor_id);
  return ReplyAccepted(CallUnary(Snapshot(), &Stub::DeleteInvestorLogs, req, call_timeout_ms_), error);
}
