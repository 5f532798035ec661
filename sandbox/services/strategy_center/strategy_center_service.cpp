/*
 * Answers the strategy centre's calls over one shared SandboxState: accounts and sessions,
 * strategies and their runs, trade investors, and the stream on which gateways and strategies
 * prove themselves and send logs. The constructor installs the ownership guard, registers the
 * handlers and, if a runner program is configured, sets up the runners that execute strategy code.
 * Run changes are stored in the state and announced on the ChannelBus under topics that end in the
 * object's id. Handlers, runner callbacks and stream callbacks share the maps guarded by mu_;
 * publishing and writing to peers happen outside that lock.
 */
#include "sandbox/services/strategy_center/strategy_center_service.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/util/delimited_message_util.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "message_push.pb.h"
#include "sandbox/core/password_digest.h"
#include "sandbox/core/session_guard.h"
#include "sandbox/services/strategy_center/service_backtest.h"
#include "sandbox_gw_strategy_center.pb.h"
#include "strategy_center.pb.h"
#include "zov/time_text.h"

namespace sandbox {
namespace sc = ::strategy_center;
namespace gw = ::sandbox_gw::strategy_center;

namespace {

// Refusal codes and texts, written once.
constexpr int kBadCode = 1001;
constexpr int kAlreadyRegistered = 1002;
constexpr int kNotRegistered = 1003;
constexpr int kBadLogin = 1004;
constexpr int kBadInput = 1005;
// Also the answer to a wrong or empty api key in StrategyAuth and the process-exit reports, not
// only to a call without a user session.
constexpr int kNotLoggedIn = 1401;
// Stands both for an id that does not exist and for one that belongs to another user, so the code
// alone does not tell a caller which of the two it was.
constexpr int kNotFound = 1404;
constexpr int kAccountTaken = 1409;
constexpr int kGatewayLoginFailed = 1412;
// Reaches the caller under kBadInput, because StartupStrategy wraps whatever text StartStrategy
// returns in that one code.
constexpr const char* kTextGatewayDown = "交易网关未连接";

const char* const kTextBadCode = "验证码错误或已过期";
const char* const kTextAlreadyRegistered = "该手机号已注册";
const char* const kTextNotRegistered = "该手机号未注册";
// One text for an unknown login id and for a wrong password, so the reply does not reveal which
// login ids exist.
const char* const kTextBadLogin = "账号或密码错误";
const char* const kTextBadDigest = "密码格式不正确";
const char* const kTextBadMobile = "手机号格式不正确";
const char* const kTextNotLoggedIn = "请先登录";
const char* const kTextNoStrategy = "策略不存在";
const char* const kTextNoInvestor = "交易托管账号不存在";
const char* const kTextOtherUser = "无权访问其他用户的数据";
const char* const kTextAccountTaken = "该交易账号已被其他用户托管";

// A gateway's log line that says it cannot log in to its broker, ever, with these settings.
bool GatewayLoginFailed(const std::string& text) {
  for (const char* start : {"认证失败", "登录失败", "交易账户设置无效"}) {
    // rfind with position 0 can match only at index 0, which makes this a prefix test: a line that
    // carries one of these phrases further on, for instance behind a time, does not count as a
    // login failure.
    if (text.rfind(start, 0) == 0) return true;
  }
  return false;
}

// Accepts 8 to 15 ASCII digits and nothing else, so a number with a plus sign, spaces or dashes is
// refused and not normalised. The text is used unchanged as the key of codes_ and for the user
// lookup.
bool IsMobile(const std::string& text) {
  if (text.size() < 8 || text.size() > 15) return false;
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// Gives six digits with leading zeros kept. A value of 4000042 leaves 42 after the remainder and
// becomes "000042"; the remainder is at most 999999, so 6 - code.size() cannot go below zero. If
// OpenSSL's generator reports failure, random_device supplies the value instead.
std::string NewVerificationCode() {
  unsigned char raw[4];
  uint32_t value = 0;
  if (RAND_bytes(raw, sizeof raw) == 1) {
    // Each shifted byte is widened to uint32_t first, since a plain byte would promote to a signed
    // int and a shift by 24 could reach its sign bit. Bytes 0, 0, 1, 2 make 258, hence the code
    // "000258".
    value = (uint32_t{raw[0]} << 24) | (uint32_t{raw[1]} << 16) | (uint32_t{raw[2]} << 8) | raw[3];
  } else {
    value = static_cast<uint32_t>(std::random_device{}());
  }
  std::string code = std::to_string(value % 1000000);
  return std::string(6 - code.size(), '0') + code;
}

// A refusal is a successful RPC whose reply body carries the code and text, so a client has to
// read the body to see it. Handlers that want the call itself to fail return Unauthenticated or
// PermissionDenied instead.
template <class Rsp>
RpcStatus Refuse(Rsp& reply, int code, const std::string& text) {
  SetRefusal(reply, code, text);
  return RpcStatus::Ok();
}

// Copies the api key and the source code as well, so the caller must have settled that the record
// is the asking user's own.
void FillInfo(const StrategyRecord& record, sc::StrategyInfo* info, const SandboxState& state) {
  info->set_strategy_id(record.strategy_id);
  info->set_run_type(record.run_type);
  info->set_market_type(record.market_type);
  info->set_name(record.name);
  info->set_start_dt(record.start_dt);
  info->set_end_dt(record.end_dt);
  info->set_python_code(record.python_code);
  info->set_freq_type(record.freq_type);
  info->set_init_cash(record.init_cash);
  info->set_run_status(record.run_status);
  info->set_investor_id(record.investor_id);
  info->set_apikey(record.apikey);
  auto balance = state.Records(record.strategy_id).balance;
  // Total assets are the free balance plus what is tied up: 900000 balance, 80000 margin and 20000
  // frozen give 1000000. Without a balance record the field is left unset, which is different from
  // reporting a worked-out zero.
  if (balance) info->set_total_assets(balance->balance() + balance->margin() + balance->frozen());
}

// Fills both the terminal's investor message and the gateways' one, hence the template. The trade
// password and auth code are included, so ownership or the gateway's key has to be checked before
// this is called.
template <class Investor>
void FillInvestor(const InvestorRecord& record, Investor* out) {
  out->set_investor_id(record.investor_id);
  out->set_user_id(record.user_id);
  out->set_broker_id(record.broker_id);
  out->set_broker_name(record.broker_name);
  out->set_trade_account(record.trade_account);
  out->set_trade_password(record.trade_password);
  out->set_app_id(record.app_id);
  out->set_auth_code(record.auth_code);
  out->set_app_name(record.app_name);
  out->set_status(record.status);
  // The requires test is settled at compile time for each message type: one that lacks
  // set_status_message simply goes without the text, where a plain call would not compile.
  if constexpr (requires { out->set_status_message(record.status_text); })
    out->set_status_message(record.status_text);
  out->set_gateway(record.gateway);
  out->set_remote_local(record.remote_local);
}

// Takes over the settings only and leaves user_id, investor_id, status and status_text as they
// are. UpdateTradeInvestor depends on this: a request cannot move a record to another user or
// change whether it counts as running.
template <class Req>
void ReadInvestor(const Req& request, InvestorRecord* record) {
  record->broker_id = request.broker_id();
  record->broker_name = request.broker_name();
  record->trade_account = request.trade_account();
  record->trade_password = request.trade_password();
  record->app_id = request.app_id();
  record->auth_code = request.auth_code();
  record->app_name = request.app_name();
  record->gateway = request.gateway();
  record->remote_local = request.remote_local().empty() ? "local" : request.remote_local();
}

}  // namespace

// The pointers are kept as given and used by the handlers for as long as the service runs, so what
// they point to must outlive it.
StrategyCenterService::StrategyCenterService(SandboxState* state, const DemoData* demo,
                                             const TickGenerator* generator, ChannelBus* bus, SandboxLog* log,
                                             StrategyCenterOptions options)
    : GrpcSandboxService("strategy_center", "strategy_center", "strategy_center.StrategyCenterService"),
      state_(state),
      demo_(demo),
      generator_(generator),
      bus_(bus),
      log_(log),
      options_(std::move(options)) {
  SenderProofs proofs;
  // A gateway or runner proves an object by its api key on the call itself.
  proofs.machine = [this](const CallInfo& call, const google::protobuf::Message& request,
                          const NamedObject& object) {
    const int id = static_cast<int>(object.id);
    // An investor is checked by the key on the call alone, while the strategy check also gets the
    // request. For any other kind of object this proof answers false.
    if (object.kind == OwnedKind::kInvestor) return CarriesInvestorKey(call, id);
    return object.kind == OwnedKind::kStrategy && CallCarriesStrategyKey(*state_, call, request, id);
  };
  router_.SetOwnershipGuard(SessionOwnershipGuard(*state_, StrategyCentreGuardTable(), std::move(proofs)));
  RegisterAccountRpcs();
  RegisterStrategyRpcs();
  RegisterStrategyRunRpcs();
  RegisterInvestorRpcs();
  RegisterGatewayRpcs();
  // Without a runner program runners_ stays null and StartStrategy falls back to its built-in
  // paths. Code that uses runners_ has to test it first; StartRunner does not, and relies on
  // StartStrategy having done so.
  if (!options_.runner_program.empty()) {
    runners_ = std::make_unique<StrategyRunners>(
        options_.runner_program, options_.runner_python_home,
        [this](int id, int level, const std::string& text) { LogStrategy(id, level, text); },
        [this](const RunnerEnd& end) { OnRunnerEnded(end); });
  }
}

StrategyCenterService::~StrategyCenterService() {
  runners_.reset();  // every runner ended before the state its watchers write to goes
  Stop();
}

// Comes separately from construction. Until it is called StartRunner sees empty addresses and
// refuses to launch, so it must precede the first start of a strategy that needs a runner.
void StrategyCenterService::SetServiceAddresses(
    std::function<std::string(const std::string& name)> address_of) {
  std::lock_guard lock(mu_);
  address_of_ = std::move(address_of);
}

std::vector<int> StrategyCenterService::RunnerPids() const {
  return runners_ ? runners_->Pids() : std::vector<int>{};
}

// Returns an empty string once the runner is launched, otherwise the text for the user. It changes
// neither run_status nor the published status; StartStrategy sets both around this call and undoes
// run_status on a refusal.
std::string StrategyCenterService::StartRunner(const StrategyRecord& record) {
  std::function<std::string(const std::string&)> address_of;
  {
    std::lock_guard lock(mu_);
    // The resolver is copied under the lock and called after it, so a lookup that is slow, or that
    // comes back into this service, does not run with mu_ held.
    address_of = address_of_;
  }
  auto address = [&address_of](const char* name) { return address_of ? address_of(name) : std::string(); };
  RunnerLaunch launch;
  launch.strategy_id = record.strategy_id;
  // Whatever is neither a backtest nor live becomes "paper". That is exact only because
  // StartStrategy lets just those three run types through to here.
  launch.mode = record.run_type == sc::BACKTEST       ? "backtest"
                : record.run_type == sc::LIVE_TRADING ? "live"
                                                      : "paper";
  launch.code = record.python_code;
  launch.apikey = record.apikey;
  // Zero or negative cash means unset, so a strategy saved with init_cash 0 starts with 1000000.
  launch.cash = record.init_cash > 0 ? record.init_cash : 1'000'000.0;
  launch.ticks_server = address("ticks_server");
  launch.data_center = address("data_center");
  // These two services are needed in every mode. The quote feed and trading centre are asked for
  // further down, so a backtest can start while they are not running.
  if (launch.ticks_server.empty() || launch.data_center.empty()) return "行情服务未运行，无法启动策略";
  if (launch.mode == "backtest") {
    // The saved period; unset ends yesterday (China time) and spans 30 days.
    const int today =
        CivilFromDays((state_->clock().WallMs() / 1000 + zov::kExchangeUtcOffsetSeconds) / 86400);
    // A parsed value of 0 counts as unset. The exchange offset is added before dividing by 86400,
    // so the day changes at China's midnight: 16:30 UTC already belongs to the next day. With
    // today 20240311 and no saved end, last becomes 20240310.
    int last = ParseYmd(record.end_dt);
    if (last == 0) last = CivilFromDays(DaysFromCivil(today) - 1);
    int first = ParseYmd(record.start_dt);
    // Thirty days are subtracted from a day count, because date numbers are not evenly spaced and
    // 20240310 - 30 is no date. Through the day count, 20240310 leads to 20240209.
    if (first == 0) first = CivilFromDays(DaysFromCivil(last) - 30);
    if (first > last) return "回测区间无效: " + record.start_dt + " 晚于 " + record.end_dt;
    launch.start_day = std::to_string(first);
    launch.end_day = std::to_string(last);
  } else {
    launch.quote_feed = address("quote_feed");
    launch.trading_center = address("trading_center");
    if (launch.quote_feed.empty() || launch.trading_center.empty())
      return "行情推送或交易中心未运行，无法启动策略";
  }
  zov::Status started = runners_->Start(launch);
  if (!started.ok()) return started.message();
  if (launch.mode == "backtest") {
    LogStrategy(record.strategy_id, 1,
                "回测已在服务端启动: " + launch.start_day + " ~ " + launch.end_day + "，初始资金 " +
                    std::to_string(static_cast<int64_t>(launch.cash)));
  }
  return "";
}

// Returns an empty string on success and the refusal text otherwise. With runners, code strategies
// go to a child runner; without them, a backtest runs right here and the trading types are only
// marked as running. Stock selection takes its own path in both cases. The record is the caller's
// snapshot, so changes are written through state_ and not to it.
std::string StrategyCenterService::StartStrategy(const StrategyRecord& record) {
  const int id = record.strategy_id;
  const bool runs_code = record.run_type == sc::BACKTEST || record.run_type == sc::PAPER_TRADING ||
                         record.run_type == sc::LIVE_TRADING;
  if (runners_ && runs_code) {
    // Asked before anything is published or stored, so a second start leaves the status of the run
    // in progress untouched.
    if (runners_->Running(id)) return "策略已在运行";
    PublishStrategyStatus(id, message_push::STARTING);
    // A live strategy with investor 0 trades in simulation and has no gateway to wait for, so it
    // skips this check.
    if (record.run_type == sc::LIVE_TRADING && record.investor_id > 0 &&
        !GatewayConnected(record.investor_id)) {
      LogStrategy(id, 3, kTextGatewayDown);
      PublishStrategyStatus(id, message_push::START_FAILED);
      return kTextGatewayDown;
    }
    // Set before the launch on purpose. A runner may end at once, and OnRunnerEnded then sets
    // run_status to 0; writing 1 after the launch could overwrite that and leave a finished
    // strategy marked as running.
    state_->UpdateStrategy(id, [](StrategyRecord& r) { r.run_status = 1; });
    if (const std::string refused = StartRunner(record); !refused.empty()) {
      state_->UpdateStrategy(id, [](StrategyRecord& r) { r.run_status = 0; });
      LogStrategy(id, 3, refused);
      PublishStrategyStatus(id, message_push::START_FAILED);
      return refused;
    }
    PublishStrategyStatus(id, message_push::STARTED);
    return "";
  }
  if (record.run_type == sc::BACKTEST) {
    // Runs to the end before answering; the results are then in the data centre.
    PublishStrategyStatus(id, message_push::STARTED);
    // run_status is not touched on this path, since the run is over before the caller gets its
    // answer. Log lines are stored and pushed while it goes on, through the sink.
    auto run =
        RunServiceBacktest(*state_, *demo_, *generator_, record,
                           [this, id](int level, const std::string& text) { LogStrategy(id, level, text); });
    if (!run) {
      LogStrategy(id, 3, run.message());
      PublishStrategyStatus(id, message_push::START_FAILED);
      return run.message();
    }
    PublishStrategyStatus(id, message_push::BACKTEST_FINISH);
    return "";
  }
  if (record.run_type == sc::STOCK_SELECTION) {
    // A stand-in selection: its picks become the strategy's universe.
    PublishStrategyStatus(id, message_push::STARTED);
    const auto picks = RunStandInSelection(*state_, *demo_, *generator_);
    // The picks replace the old universe and are not merged with it, so a selection without picks
    // empties it. They are stored before UPDATE_UNIVERSE goes out, so a listener that reads on
    // that push finds the new list.
    state_->UpdateRecords(id, [&](StrategyRecords& r) { r.universe = picks; });
    for (const std::string& symbol : picks) LogStrategy(id, 1, "选股入选: " + symbol);
    PublishStrategyStatus(id, message_push::UPDATE_UNIVERSE);
    PublishStrategyStatus(id, message_push::STOPPED);
    return "";
  }
  // Nothing is launched from here on: run_status and the pushes only declare the strategy as
  // running. The gateway check looks at investor_id alone, which CreateStrategy keeps for run type
  // 3 and sets to 0 for the others.
  PublishStrategyStatus(id, message_push::STARTING);
  if (record.investor_id > 0 && !GatewayConnected(record.investor_id)) {
    LogStrategy(id, 3, kTextGatewayDown);
    PublishStrategyStatus(id, message_push::START_FAILED);
    return kTextGatewayDown;
  }
  state_->UpdateStrategy(id, [](StrategyRecord& r) { r.run_status = 1; });
  LogStrategy(id, 1, "策略已启动");
  PublishStrategyStatus(id, message_push::STARTED);
  return "";
}

// Works in three steps: store each line and collect it for the push, publish the batch as one
// frame, then look for a login failure. Published in this order, the log line that explains a
// failure goes out ahead of the failed status. Lines are stamped with the service's clock, not
// with the gateway's.
void StrategyCenterService::OnInvestorLog(const gw::InvestorLogPush& logs) {
  message_push::PushMessage out;
  auto* push_out = out.mutable_investor_log_push();
  push_out->set_investor_id(logs.investor_id());
  for (const auto& line : logs.logs()) {
    state_->AppendInvestorLog(logs.investor_id(), line.level(), line.log());
    auto* added = push_out->add_logs();
    added->set_level(line.level());
    added->set_log(line.log());
    added->set_timestamp(state_->clock().WallMs() / 1000);
  }
  bus_->Publish("investorlog." + std::to_string(logs.investor_id()), out.SerializeAsString());
  // Stops at the first line that reports a failed login, so a batch with several of them causes
  // one status push and one stop request.
  for (const auto& line : logs.logs()) {
    if (StopIfLoginFailed(logs.investor_id(), line.log())) break;
  }
}

// Returns true when the text is a login failure, whether or not the investor was marked as
// running, and false without side effects for any other text.
bool StrategyCenterService::StopIfLoginFailed(int investor_id, const std::string& text) {
  if (!GatewayLoginFailed(text)) return false;
  // A gateway that cannot log in is not running: the row says so and the gateway goes.
  state_->UpdateInvestor(investor_id, [&](InvestorRecord& r) {
    // The gateway's own words are kept with the row, because StartupTradeInvestor later gives them
    // back as the reason for its refusal.
    r.status = 0;
    r.status_text = text;
  });
  {
    std::lock_guard lock(mu_);
    // Remembers the failure for the next StartupTradeInvestor, which would otherwise mark the
    // investor as started although its gateway has already given up. That start, a stop or new
    // settings remove the mark.
    failed_before_start_.insert(investor_id);
  }
  log_->Info("investor " + std::to_string(investor_id) + " cannot log in: " + text);
  PublishInvestorStatus(investor_id, message_push::INVESTOR_START_FAILED, text);
  SendActionStatus(investor_id, gw::STOPPING);
  return true;
}

// Called by the runners when a child has ended. It covers ends that nobody asked for: a finished
// backtest, a failure, or trading code that returned by itself.
void StrategyCenterService::OnRunnerEnded(const RunnerEnd& end) {
  if (end.stop_requested) return;  // StopStrategy (or the centre's end) tells the rest
  const int id = end.strategy_id;
  if (!state_->FindStrategy(id)) return;  // deleted meanwhile
  // Cleared before the report is read, so a strategy whose report turns out unusable is still
  // shown as stopped.
  state_->UpdateStrategy(id, [](StrategyRecord& r) { r.run_status = 0; });
  if (end.ok && end.mode == "backtest") {
    datacenter::UpdateBacktestSummaryReq summary;
    datacenter::UpdateBacktestReturnsReq returns;
    datacenter::UpdateBacktestOrdersReq orders;
    datacenter::UpdateBacktestCloseOrdersReq closes;
    google::protobuf::io::ArrayInputStream bytes(end.report.data(), static_cast<int>(end.report.size()));
    bool read = true;
    // The report is four length-prefixed messages in a fixed order: summary, returns, orders,
    // closing orders. The framing does not name the types, so the runner has to write them in this
    // same order. After one failed read the rest are skipped: a report cut off after the returns
    // fails at the orders, and nothing of it is saved.
    for (google::protobuf::MessageLite* message :
         std::initializer_list<google::protobuf::MessageLite*>{&summary, &returns, &orders, &closes}) {
      bool clean_eof = false;
      read = read && google::protobuf::util::ParseDelimitedFromZeroCopyStream(message, &bytes, &clean_eof);
    }
    // Timestamps and returns belong together by index, so 250 timestamps with 249 returns reject
    // the whole report. The records of the previous run then stay as they were.
    if (!read || returns.timestamps_size() != returns.strategy_returns_size()) {
      LogStrategy(id, 3, "回测报告无法读取，未保存");
      PublishStrategyStatus(id, message_push::STOPPED);
      return;
    }
    // All parts of the run are replaced in a single update, so the summary, returns and orders
    // that are kept belong to the same run.
    state_->UpdateRecords(id, [&](StrategyRecords& r) {
      r.backtest_summary = summary;
      r.backtest_returns = returns;
      r.daily_pl.assign(returns.daily_pl_list().begin(), returns.daily_pl_list().end());
      r.backtest_orders.assign(orders.strategy_orders().begin(), orders.strategy_orders().end());
      r.backtest_close_orders.assign(closes.strategy_close_orders().begin(),
                                     closes.strategy_close_orders().end());
      // The report carries no positions. Those of an earlier run have to go, or they would stand
      // beside the new orders as if they belonged to them.
      r.backtest_positions.clear();
    });
    char line[200];
    std::snprintf(line, sizeof line, "回测完成: %s ~ %s, %d 个交易日, %d 笔委托, 净盈亏 %.2f",
                  summary.start_dt().c_str(), summary.end_dt().c_str(), summary.trade_days(),
                  orders.strategy_orders_size(), summary.profit());
    LogStrategy(id, 1, line);
    PublishStrategyStatus(id, message_push::BACKTEST_FINISH);
    return;
  }
  if (!end.ok) {
    LogStrategy(id, 3, "策略已停止: " + end.failure);
  } else {
    LogStrategy(id, 1, "策略已结束");
  }
  PublishStrategyStatus(id, message_push::STOPPED);
}

// Tells whether this stream has proved itself for the given object. A nonzero investor_id selects
// the investor set; with 0 the strategy set is searched, so callers pass 0 for the id they do not
// mean. One stream can hold several ids, as each accepted authentication adds to its sets.
bool StrategyCenterService::StreamHolds(const StreamPeer* stream, int investor_id, int strategy_id) const {
  std::lock_guard lock(mu_);
  auto it = stream_auth_.find(stream);
  if (it == stream_auth_.end()) return false;
  return investor_id != 0 ? it->second.investors.count(investor_id) != 0
                          : it->second.strategies.count(strategy_id) != 0;
}

// The empty key is refused before the comparison because the expected key can itself be empty,
// when the investor has no auth_code and no default is configured. Two empty strings must not
// count as proof.
bool StrategyCenterService::CarriesInvestorKey(const CallInfo& call, int investor_id) const {
  auto investor = state_->FindInvestor(investor_id);
  return investor && !call.api_key.empty() && DigestEquals(InvestorApiKey(*investor), call.api_key);
}

// Returns a snapshot of the strategy if the call's session belongs to its owner. CallUser gives 0
// for a call without a session; testing for that keeps such a call from matching a record whose
// user_id is 0. Changes have to go through UpdateStrategy.
std::optional<StrategyRecord> StrategyCenterService::OwnedStrategy(const CallInfo& call,
                                                                   int strategy_id) const {
  const int user_id = CallUser(*state_, call);
  auto record = state_->FindStrategy(strategy_id);
  // Another user's strategy reads as missing: its existence is not theirs to learn.
  if (!record || user_id == 0 || record->user_id != user_id) return std::nullopt;
  return record;
}

// The same rule for investors: missing, without a session and owned by someone else all come back
// as nullopt.
std::optional<InvestorRecord> StrategyCenterService::OwnedInvestor(const CallInfo& call,
                                                                   int investor_id) const {
  const int user_id = CallUser(*state_, call);
  auto record = state_->FindInvestor(investor_id);
  if (!record || user_id == 0 || record->user_id != user_id) return std::nullopt;
  return record;
}

// The investor's auth_code doubles as its gateway's api key. Investors that have none share the
// configured default, so that default proves a gateway for any one of them.
std::string StrategyCenterService::InvestorApiKey(const InvestorRecord& investor) const {
  return investor.auth_code.empty() ? options_.default_investor_apikey : investor.auth_code;
}

// Returns an empty string if the code is right, and then uses it up. The check and the erase share
// one lock, so two requests at the same moment cannot both spend one code. A wrong purpose or an
// expired code is refused without counting as an attempt, and each failure has the same text. A
// code counts as expired from expires_ms itself onwards.
std::string StrategyCenterService::CheckCode(const std::string& mobile, const std::string& code,
                                             int purpose) {
  std::lock_guard lock(mu_);
  auto it = codes_.find(mobile);
  if (it == codes_.end() || it->second.purpose != purpose ||
      state_->clock().WallMs() >= it->second.expires_ms) {
    return kTextBadCode;
  }
  if (!DigestEquals(it->second.code, code)) {
    // With a limit of 3, the third wrong guess brings attempts to 3 and removes the code, after
    // which even the right one is refused until a new code is requested.
    if (++it->second.attempts >= options_.code_max_attempts) codes_.erase(it);
    return kTextBadCode;
  }
  codes_.erase(it);  // one use only
  return "";
}

// Counts the streams whose peer object still exists. Closing a stream does not edit
// investor_streams_; its entry stops counting once the last shared_ptr to the peer is gone.
int StrategyCenterService::OpenInvestorStreams(int investor_id) const {
  std::lock_guard lock(mu_);
  auto it = investor_streams_.find(investor_id);
  if (it == investor_streams_.end()) return 0;
  int open = 0;
  for (const auto& weak : it->second) open += weak.expired() ? 0 : 1;
  return open;
}

// Only announces; run_status in the state is the caller's business. Strategy 42 is published under
// "stgystatus.42".
void StrategyCenterService::PublishStrategyStatus(int strategy_id, int status) {
  message_push::PushMessage frame;
  auto* push = frame.mutable_strategy_status_push();
  push->set_strategy_id(strategy_id);
  push->set_status(static_cast<message_push::StrategyStatus>(status));
  bus_->Publish("stgystatus." + std::to_string(strategy_id), frame.SerializeAsString());
}

// Stores the line before pushing it, so a reader that fetches the log on receiving the push finds
// it there. The push carries whole seconds: a clock at 1700000000500 ms is sent as 1700000000.
void StrategyCenterService::LogStrategy(int strategy_id, int level, const std::string& text) {
  state_->AppendStrategyLog(strategy_id, level, text);
  message_push::PushMessage frame;
  auto* push = frame.mutable_strategy_log_push();
  push->set_strategy_id(strategy_id);
  auto* line = push->add_logs();
  line->set_level(level);
  line->set_log(text);
  line->set_timestamp(state_->clock().WallMs() / 1000);
  bus_->Publish("stgylog." + std::to_string(strategy_id), frame.SerializeAsString());
}

// For lines the centre writes itself. Lines from a gateway come through OnInvestorLog, which also
// examines them for login failures; this method does not.
void StrategyCenterService::LogInvestor(int investor_id, int level, const std::string& text) {
  state_->AppendInvestorLog(investor_id, level, text);
  message_push::PushMessage frame;
  auto* push = frame.mutable_investor_log_push();
  push->set_investor_id(investor_id);
  auto* line = push->add_logs();
  line->set_level(level);
  line->set_log(text);
  line->set_timestamp(state_->clock().WallMs() / 1000);
  bus_->Publish("investorlog." + std::to_string(investor_id), frame.SerializeAsString());
}

// Either sign is enough: the row is marked as started, or an authenticated stream is open. A
// gateway that has connected therefore counts before StartupTradeInvestor was called, and a
// started investor counts before its stream is there.
bool StrategyCenterService::GatewayConnected(int investor_id) const {
  auto investor = state_->FindInvestor(investor_id);
  return (investor && investor->status != 0) || OpenInvestorStreams(investor_id) > 0;
}

void StrategyCenterService::PublishInvestorStatus(int investor_id, int status, const std::string& message) {
  message_push::PushMessage frame;
  auto* push = frame.mutable_investor_status_push();
  push->set_investor_id(investor_id);
  push->set_status(static_cast<message_push::InvestorStatus>(status));
  push->set_message(message);
  bus_->Publish("investorstatus." + std::to_string(investor_id), frame.SerializeAsString());
}

// Sends one status frame to each live stream of the investor, and does nothing visible if there is
// none. Strong pointers are gathered under the lock so the peers stay alive while they are written
// to.
void StrategyCenterService::SendActionStatus(int investor_id, int status) {
  gw::PushMessage frame;
  frame.mutable_action_status()->set_status(static_cast<gw::ActionStatus>(status));
  const std::string bytes = frame.SerializeAsString();
  std::vector<std::shared_ptr<StreamPeer>> peers;
  {
    std::lock_guard lock(mu_);
    auto& list = investor_streams_[investor_id];
    for (auto& weak : list) {
      if (auto peer = weak.lock()) peers.push_back(peer);
    }
  }
  // Written after the lock is released: on_close takes mu_ as well, so a slow or failing write
  // made under it could hold up the other callbacks or block against that one.
  for (auto& peer : peers) peer->Write(bytes);
}

// ---------------------------------------------------------------- accounts

void StrategyCenterService::RegisterAccountRpcs() {
  // Operation 1 asks for a registration code and needs an unknown number; operation 2 asks for a
  // password reset and needs a known one. The same value is stored as the code's purpose and
  // compared again in CheckCode.
  router_.Unary<sc::GetMobileValidCodeReq, sc::GetMobileValidCodeRsp>(
      "GetMobileValidCode", [this](const auto& req, auto& rsp, const CallInfo&) {
        if (!IsMobile(req.mobile())) return Refuse(rsp, kBadInput, kTextBadMobile);
        const bool registered = state_->FindUserByMobile(req.mobile()).has_value();
        if (req.operate_type() == 1 && registered)
          return Refuse(rsp, kAlreadyRegistered, kTextAlreadyRegistered);
        if (req.operate_type() == 2 && !registered) return Refuse(rsp, kNotRegistered, kTextNotRegistered);
        if (req.operate_type() != 1 && req.operate_type() != 2)
          return Refuse(rsp, kBadInput, "不支持的验证码用途");
        // There is one pending code per number, so a new request replaces the earlier code
        // together with its purpose and sets the attempt count back to 0. A registration code
        // stops working once a reset code is requested for the same number.
        PendingCode pending{NewVerificationCode(), req.operate_type(),
                            state_->clock().WallMs() + options_.code_valid_ms, 0};
        {
          std::lock_guard lock(mu_);
          codes_[req.mobile()] = pending;
        }
        // The code goes out by text message only, never in the reply.
        log_->SendTextMessage(req.mobile(), "【quorvel】您的验证码是 " + pending.code + "，5分钟内有效。");
        return RpcStatus::Ok();
      });

  router_.Unary<sc::RegisterUserReq, sc::RegisterUserRsp>(
      "RegisterUser", [this](const auto& req, auto& rsp, const CallInfo&) {
        if (!IsMobile(req.mobile())) return Refuse(rsp, kBadInput, kTextBadMobile);
        if (!IsDigestForm(req.password())) return Refuse(rsp, kBadInput, kTextBadDigest);
        if (state_->FindUserByMobile(req.mobile()))
          return Refuse(rsp, kAlreadyRegistered, kTextAlreadyRegistered);
        // Checked last because success uses the code up. A badly formed password or a number
        // already taken is refused earlier and leaves the code good for another try.
        if (auto refusal = CheckCode(req.mobile(), req.validcode(), 1); !refusal.empty()) {
          return Refuse(rsp, kBadCode, refusal);
        }
        const std::string name = req.user_name().empty() ? req.mobile() : req.user_name();
        int user_id = state_->RegisterUser(req.mobile(), name, req.password());
        log_->Info("registered user " + std::to_string(user_id) + " for " + req.mobile());
        return RpcStatus::Ok();
      });

  router_.Unary<sc::ResetPasswordReq, sc::ResetPasswordRsp>(
      "ResetPassword", [this](const auto& req, auto& rsp, const CallInfo&) {
        if (!IsMobile(req.mobile())) return Refuse(rsp, kBadInput, kTextBadMobile);
        if (!IsDigestForm(req.password())) return Refuse(rsp, kBadInput, kTextBadDigest);
        if (!state_->FindUserByMobile(req.mobile())) return Refuse(rsp, kNotRegistered, kTextNotRegistered);
        // Purpose 2 ties this to a reset code; one sent out for registration is refused here.
        if (auto refusal = CheckCode(req.mobile(), req.validcode(), 2); !refusal.empty()) {
          return Refuse(rsp, kBadCode, refusal);
        }
        state_->ResetPassword(req.mobile(), req.password());
        return RpcStatus::Ok();
      });

  router_.Unary<sc::UserLoginReq, sc::UserLoginRsp>(
      "UserLogin", [this](const auto& req, auto& rsp, const CallInfo& call) {
        auto user = state_->FindUserByLogin(req.login_id());
        // The password field holds a digest and is compared with the one stored for the login id
        // actually typed, as digests are kept per login id. at() throws on a missing key, so the
        // test for a found user must come first and FindUserByLogin must return users that have a
        // digest under that id.
        if (!user || !DigestEquals(user->digests.at(req.login_id()), req.password())) {
          log_->Info("refused login of \"" + req.login_id() + "\"");
          return Refuse(rsp, kBadLogin, kTextBadLogin);
        }
        rsp.set_user_id(user->user_id);
        rsp.set_user_name(user->user_name);
        rsp.set_session_token(state_->OpenSession(user->user_id));
        log_->Info("user " + std::to_string(user->user_id) + " logged in from " + call.peer);
        return RpcStatus::Ok();
      });
}

// -------------------------------------------------------------- strategies

void StrategyCenterService::RegisterStrategyRpcs() {
  router_.Unary<sc::QueryStrategyListReq, sc::QueryStrategyListRsp>(
      "QueryStrategyList", [this](const auto& req, auto& rsp, const CallInfo& call) {
        const int user_id = CallUser(*state_, call);
        if (user_id == 0) return RpcStatus::Unauthenticated(kTextNotLoggedIn);
        // A user_id of 0 means the caller's own list. Any other value must agree with the session,
        // which is what the query goes by.
        if (req.user_id() != 0 && req.user_id() != user_id)
          return RpcStatus::PermissionDenied(kTextOtherUser);
        for (const auto& record : state_->StrategiesOf(user_id))
          FillInfo(record, rsp.add_strategy_info(), *state_);
        return RpcStatus::Ok();
      });

  // The gateways' reply also carries the new id; the terminal skips it.
  router_.Unary<sc::CreateStrategyReq, gw::CreateStrategyRsp>(
      "CreateStrategy", [this](const auto& req, auto& rsp, const CallInfo& call) {
        const int user_id = CallUser(*state_, call);
        if (user_id == 0) return Refuse(rsp, kNotLoggedIn, kTextNotLoggedIn);
        if (req.user_id() != 0 && req.user_id() != user_id) return Refuse(rsp, kNotFound, kTextOtherUser);
        if (req.name().empty()) return Refuse(rsp, kBadInput, "策略名称不能为空");
        if (req.run_type() == 3 && req.investor_id() != 0) {  // investor 0: simulated trading
          auto investor = state_->FindInvestor(req.investor_id());
          if (!investor || investor->user_id != user_id) return Refuse(rsp, kNotFound, kTextNoInvestor);
        }
        StrategyRecord record;
        record.user_id = user_id;
        record.run_type = req.run_type();
        record.market_type = req.market_type();
        record.name = req.name();
        record.start_dt = req.start_dt();
        record.end_dt = req.end_dt();
        record.freq_type = req.freq_type().empty() ? "1m" : req.freq_type();
        record.init_cash = req.init_cash();
        // Kept for run type 3 only. A backtest request that names investor 7 is stored with 0, so
        // the investor is neither checked above nor waited for when the strategy starts.
        record.investor_id = req.run_type() == 3 ? req.investor_id() : 0;
        // Looks up the market's default symbols, then those under market type 0, and settles for
        // an empty universe if neither exists. This has to come before the default code, which is
        // generated from these symbols.
        auto universe_it = demo_->default_universe.find(req.market_type());
        if (universe_it == demo_->default_universe.end()) universe_it = demo_->default_universe.find(0);
        const std::vector<std::string> universe =
            universe_it != demo_->default_universe.end() ? universe_it->second : std::vector<std::string>{};
        record.python_code = req.python_code();
        if (record.python_code.empty()) record.python_code = demo_->DefaultStrategyCode(universe);
        // The returned record replaces the local one because it carries the new strategy_id.
        // OpenRecords and the reply need that id, so the order of these calls matters.
        record = state_->CreateStrategy(record);
        state_->OpenRecords(record, universe);
        rsp.set_strategy_id(record.strategy_id);
        log_->Info("user " + std::to_string(user_id) + " created strategy " +
                   std::to_string(record.strategy_id));
        return RpcStatus::Ok();
      });

  router_.Unary<sc::GetCodeReq, sc::GetCodeRsp>(
      "GetCode", [this](const auto& req, auto& rsp, const CallInfo& call) {
        auto record = state_->FindStrategy(req.strategy_id());
        const bool by_key = record && !req.apikey().empty() && DigestEquals(record->apikey, req.apikey());
        // Without a matching key the record found above is overwritten by the owner's lookup.
        // Someone who has neither key nor ownership ends up with nullopt here, even though the
        // strategy exists.
        if (!by_key) record = OwnedStrategy(call, req.strategy_id());
        if (!record) return Refuse(rsp, kNotFound, kTextNoStrategy);
        rsp.set_python_code(record->python_code);
        return RpcStatus::Ok();
      });

  router_.Unary<sc::ModifyCodeReq, sc::ModifyCodeRsp>("ModifyCode", [this](const auto& req, auto& rsp,
                                                                           const CallInfo& call) {
    if (!OwnedStrategy(call, req.strategy_id())) return Refuse(rsp, kNotFound, kTextNoStrategy);
    // Changes the stored code only. A runner was handed its code at launch, so the edit takes
    // effect at the next start. Empty code is stored as sent and not replaced by the default,
    // unlike at creation.
    state_->UpdateStrategy(req.strategy_id(), [&](StrategyRecord& r) { r.python_code = req.python_code(); });
    return RpcStatus::Ok();
  });

  router_.Unary<sc::UpdateStrategyInfoReq, sc::UpdateStrategyInfoRsp>(
      "UpdateStrategyInfo", [this](const auto& req, auto& rsp, const CallInfo& call) {
        if (!OwnedStrategy(call, req.strategy_id())) return Refuse(rsp, kNotFound, kTextNoStrategy);
        if (req.init_cash() < 0) return Refuse(rsp, kBadInput, "初始资金不能为负数");
        // All three values are overwritten together, so a client has to send those it wants to
        // keep. An empty date clears the saved one, and StartRunner then works out its default
        // period; cash 0 is allowed and becomes the default amount there.
        state_->UpdateStrategy(req.strategy_id(), [&](StrategyRecord& r) {
          r.init_cash = req.init_cash();
          r.start_dt = req.start_dt();
          r.end_dt = req.end_dt();
        });
        return RpcStatus::Ok();
      });
}

// Starting, stopping and closing a strategy, and what a running one asks.
void StrategyCenterService::RegisterStrategyRunRpcs() {
  router_.Unary<sc::StartupStrategyReq, sc::StartupStrategyRsp>(
      "StartupStrategy", [this](const auto& req, auto& rsp, const CallInfo& call) {
        auto record = OwnedStrategy(call, req.strategy_id());
        if (!record) return Refuse(rsp, kNotFound, kTextNoStrategy);
        // For a backtest without runners this returns only when the whole run is finished, so the
        // client waits for its answer that long.
        const std::string refused = StartStrategy(*record);
        return refused.empty() ? RpcStatus::Ok() : Refuse(rsp, kBadInput, refused);
      });

  router_.Unary<sc::StopStrategyReq, sc::StopStrategyRsp>(
      "StopStrategy", [this](const auto& req, auto& rsp, const CallInfo& call) {
        if (!OwnedStrategy(call, req.strategy_id())) return Refuse(rsp, kNotFound, kTextNoStrategy);
        PublishStrategyStatus(req.strategy_id(), message_push::STOPPING);
        // An end that was asked for is ignored by OnRunnerEnded, so this handler has to reset
        // run_status, log the stop and publish STOPPED itself. The same steps run for a strategy
        // without a runner.
        if (runners_) runners_->Stop(req.strategy_id());  // gone, with its child, before the answer
        state_->UpdateStrategy(req.strategy_id(), [](StrategyRecord& r) { r.run_status = 0; });
        LogStrategy(req.strategy_id(), 1, "策略已停止");
        PublishStrategyStatus(req.strategy_id(), message_push::STOPPED);
        return RpcStatus::Ok();
      });

  router_.Unary<sc::CloseStrategyReq, sc::CloseStrategyRsp>(
      "CloseStrategy", [this](const auto& req, auto& rsp, const CallInfo& call) {
        auto record = OwnedStrategy(call, req.strategy_id());
        if (!record) return Refuse(rsp, kNotFound, kTextNoStrategy);
        // The runner is stopped before the record is deleted, so that its code is no longer at
        // work on a strategy that is gone.
        if (runners_) runners_->Stop(req.strategy_id());
        // record was read before the runner was stopped, so its run_status still tells whether the
        // strategy was running when the request came in. One that was idle gets no STOPPED push.
        if (record->run_status != 0) PublishStrategyStatus(req.strategy_id(), message_push::STOPPED);
        state_->DeleteStrategy(req.strategy_id());
        log_->Info("deleted strategy " + std::to_string(req.strategy_id()));
        return RpcStatus::Ok();
      });

  // The terminal's revision declares these two empty; the gateways' carries fields.
  router_.Unary<gw::GetRunningStateReq, gw::GetRunningStateRsp>(
      "GetRunningState", [this](const auto& req, auto& rsp, const CallInfo& call) {
        auto record = OwnedStrategy(call, req.strategy_id());
        // A strategy process has no user session, so its own api key is accepted as the second way
        // in. The record is looked up again because the owner's lookup has left it empty.
        if (!record && CallCarriesStrategyKey(*state_, call, req, req.strategy_id()))
          record = state_->FindStrategy(req.strategy_id());
        if (!record) return Refuse(rsp, kNotFound, kTextNoStrategy);
        rsp.set_run_status(record->run_status);
        return RpcStatus::Ok();
      });

  router_.Unary<gw::RenameReq, gw::RenameRsp>(
      "Rename", [this](const auto& req, auto& rsp, const CallInfo& call) {
        if (!OwnedStrategy(call, req.strategy_id())) return Refuse(rsp, kNotFound, kTextNoStrategy);
        if (req.name().empty()) return Refuse(rsp, kBadInput, "策略名称不能为空");
        state_->UpdateStrategy(req.strategy_id(), [&](StrategyRecord& r) { r.name = req.name(); });
        return RpcStatus::Ok();
      });

  // Lets a strategy process prove itself by its api key, without a user session, and hands it the
  // settings it runs with. An unknown id, an empty key and a wrong key get the same refusal.
  router_.Unary<sc::StrategyAuthReq, sc::StrategyAuthRsp>(
      "StrategyAuth", [this](const auto& req, auto& rsp, const CallInfo&) {
        auto record = state_->FindStrategy(req.strategy_id());
        if (!record || req.apikey().empty() || !DigestEquals(record->apikey, req.apikey())) {
          return Refuse(rsp, kNotLoggedIn, "策略认证失败");
        }
        rsp.set_run_type(record->run_type);
        rsp.set_market_type(record->market_type);
        rsp.set_name(record->name);
        rsp.set_start_dt(record->start_dt);
        rsp.set_end_dt(record->end_dt);
        rsp.set_python_code(record->python_code);
        rsp.set_freq_type(record->freq_type);
        rsp.set_init_cash(record->init_cash);
        return RpcStatus::Ok();
      });
}

// --------------------------------------------------------- trade investors

void StrategyCenterService::RegisterInvestorRpcs() {
  router_.Unary<sc::QueryTradeInvestorListReq, sc::QueryTradeInvestorListRsp>(
      "QueryTradeInvestorList", [this](const auto& req, auto& rsp, const CallInfo& call) {
        const int user_id = CallUser(*state_, call);
        if (user_id == 0) return RpcStatus::Unauthenticated(kTextNotLoggedIn);
        if (req.user_id() != 0 && req.user_id() != user_id)
          return RpcStatus::PermissionDenied(kTextOtherUser);
        for (const auto& record : state_->InvestorsOf(user_id))
          FillInvestor(record, rsp.add_trade_investors());
        return RpcStatus::Ok();
      });

  router_.Unary<sc::CreateTradeInvestorReq, sc::CreateTradeInvestorRsp>(
      "CreateTradeInvestor", [this](const auto& req, auto& rsp, const CallInfo& call) {
        const int user_id = CallUser(*state_, call);
        if (user_id == 0) return Refuse(rsp, kNotLoggedIn, kTextNotLoggedIn);
        if (req.user_id() != 0 && req.user_id() != user_id) return Refuse(rsp, kNotFound, kTextOtherUser);
        if (req.trade_account().empty()) return Refuse(rsp, kBadInput, "交易账号不能为空");
        if (req.gateway().empty()) return Refuse(rsp, kBadInput, "交易网关不能为空");
        // An account number is one user's: its snapshots and pushes go by the number.
        if (const int holder = state_->TradeAccountOwner(req.trade_account());
            holder != 0 && holder != user_id)
          return Refuse(rsp, kAccountTaken, kTextAccountTaken);
        InvestorRecord record;
        // The owner comes from the session and not from the request, and ReadInvestor leaves it
        // alone.
        record.user_id = user_id;
        ReadInvestor(req, &record);
        record = state_->CreateInvestor(record);
        log_->Info("user " + std::to_string(user_id) + " created investor " +
                   std::to_string(record.investor_id));
        return RpcStatus::Ok();
      });

  router_.Unary<sc::UpdateTradeInvestorReq, sc::UpdateTradeInvestorRsp>(
      "UpdateTradeInvestor", [this](const auto& req, auto& rsp, const CallInfo& call) {
        auto record = OwnedInvestor(call, req.investor_id());
        if (!record) return Refuse(rsp, kNotFound, kTextNoInvestor);
        if (req.trade_account().empty()) return Refuse(rsp, kBadInput, "交易账号不能为空");
        if (req.gateway().empty()) return Refuse(rsp, kBadInput, "交易网关不能为空");
        if (const int holder = state_->TradeAccountOwner(req.trade_account());
            holder != 0 && holder != record->user_id)
          return Refuse(rsp, kAccountTaken, kTextAccountTaken);
        // Works on the live row, so status is kept: an investor marked as running stays so while
        // its settings change.
        state_->UpdateInvestor(req.investor_id(), [&](InvestorRecord& r) {
          ReadInvestor(req, &r);
          r.status_text.clear();  // new settings, a new try
        });
        {
          std::lock_guard lock(mu_);
          // With the mark left in place, the next start would be refused for the old settings, and
          // with the text that was cleared just above.
          failed_before_start_.erase(req.investor_id());
        }
        return RpcStatus::Ok();
      });

  router_.Unary<sc::DeleteTradeInvestorReq, sc::DeleteTradeInvestorRsp>(
      "DeleteTradeInvestor", [this](const auto& req, auto& rsp, const CallInfo& call) {
        auto record = OwnedInvestor(call, req.investor_id());
        if (!record) return Refuse(rsp, kNotFound, kTextNoInvestor);
        // The gateway is told to stop before the row is deleted. An investor that was not marked
        // as running gets neither the request nor the push.
        if (record->status != 0) {
          SendActionStatus(req.investor_id(), gw::STOPPING);
          PublishInvestorStatus(req.investor_id(), message_push::INVESTOR_STOPPING);
        }
        state_->DeleteInvestor(req.investor_id());
        return RpcStatus::Ok();
      });

  router_.Unary<sc::StartupTradeInvestorReq, sc::StartupTradeInvestorRsp>(
      "StartupTradeInvestor", [this](const auto& req, auto& rsp, const CallInfo& call) {
        auto record = OwnedInvestor(call, req.investor_id());
        if (!record) return Refuse(rsp, kNotFound, kTextNoInvestor);
        bool failed = false;
        {
          std::lock_guard lock(mu_);
          // erase reports whether the mark was there and removes it in one step under the lock. So
          // after a failed login the first start is refused and the second goes through; if the
          // gateway fails again, its log line sets the mark anew.
          failed = failed_before_start_.erase(req.investor_id()) > 0;
        }
        if (failed) {
          // Its gateway already said it cannot log in: started it is not.
          PublishInvestorStatus(req.investor_id(), message_push::INVESTOR_START_FAILED, record->status_text);
          return Refuse(rsp, kGatewayLoginFailed, record->status_text);
        }
        // Marks the investor as started without waiting for word from the gateway. A login failure
        // that arrives later sets status back to 0 through StopIfLoginFailed.
        state_->UpdateInvestor(req.investor_id(), [](InvestorRecord& r) {
          r.status = 1;
          r.status_text.clear();
        });
        LogInvestor(req.investor_id(), 1, "交易托管已启动");
        PublishInvestorStatus(req.investor_id(), message_push::INVESTOR_STARTED);
        return RpcStatus::Ok();
      });

  router_.Unary<sc::StopTradeInvestorReq, sc::StopTradeInvestorRsp>(
      "StopTradeInvestor", [this](const auto& req, auto& rsp, const CallInfo& call) {
        if (!OwnedInvestor(call, req.investor_id())) return Refuse(rsp, kNotFound, kTextNoInvestor);
        state_->UpdateInvestor(req.investor_id(), [](InvestorRecord& r) {
          r.status = 0;
          r.status_text.clear();
        });
        {
          std::lock_guard lock(mu_);
          // A stop wipes out an earlier login failure, so the start that follows is not refused
          // because of it.
          failed_before_start_.erase(req.investor_id());
        }
        LogInvestor(req.investor_id(), 1, "交易托管已停止");
        // Both routes a gateway listens on for its stop request.
        SendActionStatus(req.investor_id(), gw::STOPPING);
        PublishInvestorStatus(req.investor_id(), message_push::INVESTOR_STOPPING);
        return RpcStatus::Ok();
      });
}

// ----------------------------------------------------- gateway-only rpcs

void StrategyCenterService::RegisterGatewayRpcs() {
  router_.Unary<gw::QueryTradeInvestorReq, gw::QueryTradeInvestorRsp>(
      "QueryTradeInvestor", [this](const auto& req, auto& rsp, const CallInfo& call) {
        // The session owner is tried first, then the key on the call. A missing investor and a
        // caller with neither proof get the same PermissionDenied.
        auto record = OwnedInvestor(call, req.investor_id());
        if (!record && CarriesInvestorKey(call, req.investor_id()))
          record = state_->FindInvestor(req.investor_id());
        // The reply carries broker credentials: only the owner or its authenticated gateway.
        if (!record) return RpcStatus::PermissionDenied(kTextNoInvestor);
        FillInvestor(*record, rsp.mutable_trade_investor());
        return RpcStatus::Ok();
      });

  router_.Unary<gw::ReportInvestorProcessExitedReq, gw::ReportInvestorProcessExitedRsp>(
      "ReportInvestorProcessExited", [this](const auto& req, auto& rsp, const CallInfo& call) {
        auto record = state_->FindInvestor(req.investor_id());
        if (!record) return Refuse(rsp, kNotFound, kTextNoInvestor);
        // Only the gateway tells of its own exit, with its key on this call: an
        // address, a port or a user's login proves nothing of a process.
        if (!CarriesInvestorKey(call, req.investor_id())) return Refuse(rsp, kNotLoggedIn, "网关未认证");
        // Read from the snapshot taken before the update. A second report, or one after an
        // ordinary stop, finds 0: it answers status_updated false and pushes nothing, though the
        // exit line is still added to the log.
        const bool was_running = record->status != 0;
        state_->UpdateInvestor(req.investor_id(), [](InvestorRecord& r) { r.status = 0; });
        state_->AppendInvestorLog(
            req.investor_id(), 2,
            "网关进程已退出 pid=" + std::to_string(req.process_id()) + " host=" + req.reporter_host());
        if (was_running) PublishInvestorStatus(req.investor_id(), message_push::INVESTOR_STOPPED);
        rsp.set_status_updated(was_running);
        return RpcStatus::Ok();
      });

  router_.Unary<gw::ReportStrategyProcessExitedReq, gw::ReportStrategyProcessExitedRsp>(
      "ReportStrategyProcessExited", [this](const auto& req, auto& rsp, const CallInfo& call) {
        auto record = state_->FindStrategy(req.strategy_id());
        if (!record) return Refuse(rsp, kNotFound, kTextNoStrategy);
        if (!CallCarriesStrategyKey(*state_, call, req, req.strategy_id()))
          return Refuse(rsp, kNotLoggedIn, "策略认证失败");
        // Works as for investors: only the report that finds the strategy running publishes
        // STOPPED, so an exit after StopStrategy does not announce the stop twice.
        const bool was_running = record->run_status != 0;
        state_->UpdateStrategy(req.strategy_id(), [](StrategyRecord& r) { r.run_status = 0; });
        if (was_running) PublishStrategyStatus(req.strategy_id(), message_push::STOPPED);
        rsp.set_status_updated(was_running);
        return RpcStatus::Ok();
      });

  // Handles the two-way stream. A peer first sends an authentication frame for each object it
  // speaks for; log frames are taken only for ids proved on that same stream.
  StreamHandler push;
  push.on_message = [this](const std::shared_ptr<StreamPeer>& peer, const std::string& bytes) {
    gw::PushMessage frame;
    if (!frame.ParseFromString(bytes)) return;  // dropped, as a real service would
    const std::string& who = peer->info().peer;
    switch (frame.message_type_case()) {
      case gw::PushMessage::kInvestorAuth: {
        const auto& auth = frame.investor_auth();
        auto investor = state_->FindInvestor(auth.investor_id());
        // The lookup, the test for an empty key and the comparison run in this order, and any of
        // them failing ends the stream with Unauthenticated. Nothing is entered in the maps before
        // all three have passed.
        if (!investor || auth.apikey().empty() || !DigestEquals(InvestorApiKey(*investor), auth.apikey())) {
          log_->Info("refused gateway of investor " + std::to_string(auth.investor_id()) + " from " + who);
          peer->Finish(RpcStatus::Unauthenticated("投资者认证失败"));
          return;
        }
        {
          std::lock_guard lock(mu_);
          stream_auth_[peer.get()].investors.insert(auth.investor_id());
          auto& streams = investor_streams_[auth.investor_id()];
          // Entries of vanished peers are cleared out here, when a gateway of the same investor
          // authenticates. The list holds weak pointers, so it does not keep a closed stream
          // alive.
          std::erase_if(streams, [](const std::weak_ptr<StreamPeer>& weak) { return weak.expired(); });
          streams.push_back(peer);
        }
        log_->Info("gateway of investor " + std::to_string(auth.investor_id()) + " connected from " + who);
        return;
      }
      case gw::PushMessage::kStrategyAuth: {
        const auto& auth = frame.strategy_auth();
        auto strategy = state_->FindStrategy(auth.strategy_id());
        if (!strategy || auth.apikey().empty() || !DigestEquals(strategy->apikey, auth.apikey())) {
          peer->Finish(RpcStatus::Unauthenticated("策略认证失败"));
          return;
        }
        // Only the proof is stored. Strategies get no list of streams like the investors' one,
        // because SendActionStatus writes to gateways alone.
        std::lock_guard lock(mu_);
        stream_auth_[peer.get()].strategies.insert(auth.strategy_id());
        return;
      }
      case gw::PushMessage::kStrategyLog: {
        const auto& logs = frame.strategy_log();
        // Logs for a strategy this stream has not proved are dropped without a reply, and the
        // stream stays open.
        if (!StreamHolds(peer.get(), 0, logs.strategy_id())) return;
        message_push::PushMessage out;
        auto* push_out = out.mutable_strategy_log_push();
        push_out->set_strategy_id(logs.strategy_id());
        for (const auto& line : logs.logs()) {
          state_->AppendStrategyLog(logs.strategy_id(), line.level(), line.log());
          auto* added = push_out->add_logs();
          added->set_level(line.level());
          added->set_log(line.log());
          // The sender's own time and sequence number are passed on here, whereas investor lines
          // are stamped with the service's clock.
          added->set_timestamp(line.timestamp());
          added->set_seq(line.seq());
        }
        bus_->Publish("stgylog." + std::to_string(logs.strategy_id()), out.SerializeAsString());
        return;
      }
      case gw::PushMessage::kInvestorLog:
        if (StreamHolds(peer.get(), frame.investor_log().investor_id(), 0))
          OnInvestorLog(frame.investor_log());
        return;
      default:
        return;  // statuses from clients carry nothing the service acts on
    }
  };
  // A closed stream leaves no proof behind.
  push.on_close = [this](const std::shared_ptr<StreamPeer>& peer) {
    std::lock_guard lock(mu_);
    // The key is a raw address, which a later peer may be given again. An entry left behind would
    // hand that peer the ids proved by the old one.
    stream_auth_.erase(peer.get());
  };
  router_.AddStream("PushStream", std::move(push));
}

}  // namespace sandbox
