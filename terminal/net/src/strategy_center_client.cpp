/*
 * Client for the strategy center over gRPC. Its calls share one pattern: take a snapshot of the
 * link, fill a request, send it with the common timeout, and turn the outcome into a bool plus a
 * text or code. UserLogin comes first in practice, as it stores the session token and the user id
 * that CreateStrategy sends. Replies are gathered in locals and moved into the shared
 * T_UserContext under its mutex, which is not held during a remote call.
 */
#include "net/strategy_center_client.h"

#include <spdlog/spdlog.h>

#include "checked_call.h"
#include "detail/service_links.h"
#include "net/call_options.h"
#include "net/channels.h"
#include "net/data_center_client.h"
#include "net/login_name.h"
#include "net/session_token.h"
#include "net/text_normalize.h"

using quorvel::net::kStrategyCenterNotConnected;
using quorvel::net::kStrategyCenterUnreachable;
using quorvel::net::LoginNameResult;
using quorvel::net::PasswordDigest;
using quorvel::net::StrategyInfoList;
using quorvel::net::StrategyInfoMap;
using quorvel::net::StrategyInfoPtr;
using quorvel::net::TradeInvestorPtr;

namespace sc = strategy_center;
using quorvel::net::detail::CallTexts;
using quorvel::net::detail::CallUnary;
using quorvel::net::detail::CheckedCall;
using quorvel::net::detail::CodedCall;
using quorvel::net::detail::kNotConnected;
using Stub = strategy_center::StrategyCenterService::StubInterface;

namespace {

constexpr const char* kBadPhone = "手机号格式不正确";

// The account calls say why they failed; a refusal without text says which.
CallTexts AccountTexts(const char* refused) {
  // The order is fixed: text for no connection, for an unreachable service, and for a refusal that
  // brings no text.
  return {kStrategyCenterNotConnected, kStrategyCenterUnreachable, refused};
}

// The strategy calls pass the service's refusal on as it came.
constexpr CallTexts kStrategyTexts{kStrategyCenterNotConnected};

// Returns a shared record because the same object goes into a run-type list and into the id map.
StrategyInfoPtr MakeStrategyInfo(const sc::StrategyInfo& info) {
  auto record = std::make_shared<T_StrategyInfo>();
  record->strategy_id = info.strategy_id();
  record->apikey = info.apikey();
  record->investor_id = info.investor_id();
  record->run_type = info.run_type();
  record->market_type = info.market_type();
  record->name = info.name();
  record->start_dt = info.start_dt();
  record->end_dt = info.end_dt();
  record->python_code = info.python_code();
  record->init_cash = info.init_cash();
  record->total_assets = info.total_assets();
  record->run_status = info.run_status();
  return record;
}

// A template because creating and updating use separate message types with the same setters. The
// record's status and status_message are not sent.
template <typename Req>
void FillInvestorRequest(Req& req, const T_TradeInvestor& investor) {
  req.set_investor_id(investor.investor_id);
  req.set_user_id(investor.user_id);
  req.set_broker_id(investor.broker_id);
  req.set_broker_name(investor.broker_name);
  req.set_trade_account(investor.trade_account);
  req.set_trade_password(investor.trade_password);
  req.set_app_id(investor.app_id);
  req.set_auth_code(investor.auth_code);
  req.set_app_name(investor.app_name);
  req.set_gateway(investor.gateway);
  req.set_remote_local(investor.remote_local);
}

// Rebuild of the five run-type lists and the map from one reply.
void RebuildStrategyLists(const sc::QueryStrategyListRsp& reply, StrategyInfoList* lists[5],
                          StrategyInfoMap& by_id) {
  // Emptied first, so the output holds this reply alone even when the caller passes lists already
  // in use.
  for (int idx = 0; idx < 5; ++idx) lists[idx]->clear();
  by_id.clear();
  for (const auto& info : reply.strategy_info()) {
    StrategyInfoPtr record = MakeStrategyInfo(info);
    // run_type is the index into lists: 3 goes to the live list. A value outside 0 to 4 joins no
    // list but can still be found by id.
    if (record->run_type >= 0 && record->run_type <= 4) lists[record->run_type]->push_back(record);
    // If an id comes twice, the map keeps the last record while the lists keep both.
    by_id[record->strategy_id] = record;
  }
}

// Live strategies without a total take it from their balance.
void CompleteLiveTotals(const StrategyInfoList& live) {
  auto data_center = CDataCenterClient::Instance();
  for (const auto& record : live) {
    // Amounts up to 1e-8 count as not set, which avoids comparing a double with exact zero.
    if (record->total_assets > 1e-8) continue;
    std::shared_ptr<T_Balance> balance;
    if (!data_center->GetStrategyBalance(record->strategy_id, balance) || !balance) continue;
    // Money tied up still belongs to the strategy: 70000 free, 20000 margin and 10000 frozen make
    // 100000.
    record->total_assets = balance->balance + balance->margin + balance->frozen;
    // Starting cash is only filled in when absent; a value from the strategy center is kept.
    if (record->init_cash <= 1e-8 && balance->init_cash > 1e-8) record->init_cash = balance->init_cash;
  }
}

}  // namespace

// The static is built once, on first use, even if several threads arrive together.
std::shared_ptr<CStrategyCenterClient> CStrategyCenterClient::Instance() {
  static const std::shared_ptr<CStrategyCenterClient> instance = std::make_shared<CStrategyCenterClient>();
  return instance;
}

CStrategyCenterClient::CStrategyCenterClient()
    : call_timeout_ms_(quorvel::net::timeouts::kDefaultCall.count()) {}
CStrategyCenterClient::~CStrategyCenterClient() = default;

void CStrategyCenterClient::Connect(const std::string& target) {
  ConnectChannel(CreateServiceChannel(target), target);
}

void CStrategyCenterClient::ConnectChannel(std::shared_ptr<grpc::Channel> channel, std::string address) {
  quorvel::net::detail::ConnectLink<sc::StrategyCenterService>(*this, std::move(channel), std::move(address));
}

// Swaps the link under the lock. A call already running holds its own shared pointer, so the old
// link lives until that call ends.
void CStrategyCenterClient::InstallLink(std::shared_ptr<const Link> link) {
  std::lock_guard lock(mutex_);
  link_ = std::move(link);
}

// Gives null both for no link and for a link without a stub, so callers have one thing to test.
// Sending through the copy keeps mutex_ free during the call.
std::shared_ptr<const CStrategyCenterClient::Link> CStrategyCenterClient::Snapshot() const {
  std::lock_guard lock(mutex_);
  return link_ && link_->stub ? link_ : nullptr;
}

// Tells that a link has been installed, not that the service answers.
bool CStrategyCenterClient::IsConnected() const {
  return Snapshot() != nullptr;
}

// Clears validcode before anything can fail, so a caller never shows a code left from an earlier
// request. A number that is not accepted is refused here, without a call.
bool CStrategyCenterClient::GetMobileValidCode(int operate_type, const std::string& mobile,
                                               std::string& validcode, std::string& error) {
  validcode.clear();
  const LoginNameResult phone = NormalizeLoginName(mobile);
  if (!phone.accepted) {
    error = kBadPhone;
    return false;
  }
  sc::GetMobileValidCodeReq req;
  req.set_mobile(phone.digits);
  req.set_operate_type(operate_type);
  auto rsp = CheckedCall(Snapshot(), &Stub::GetMobileValidCode, req, call_timeout_ms_, error,
                         AccountTexts("获取验证码失败"));
  if (!rsp) return false;
  validcode = rsp->validcode();
  return true;
}

bool CStrategyCenterClient::RegisterUser(const std::string& mobile, const std::string& validcode,
                                         const std::string& user_name, const std::string& password,
                                         std::string& error) {
  const LoginNameResult phone = NormalizeLoginName(mobile);
  if (!phone.accepted) {
    error = kBadPhone;
    return false;
  }
  sc::RegisterUserReq req;
  req.set_mobile(phone.digits);
  req.set_validcode(validcode);
  req.set_user_name(user_name);
  // The digest takes the normalised digits along with the password. Registration, reset and login
  // must pass the number in the same form, or the right password would give a different digest.
  req.set_password(PasswordDigest(phone.digits, password));
  return CheckedCall(Snapshot(), &Stub::RegisterUser, req, call_timeout_ms_, error, AccountTexts("注册失败"))
      .ok();
}

// Same checks as registration: the number is normalised first, and its digits go both into the
// request and into the digest.
bool CStrategyCenterClient::ResetPassword(const std::string& mobile, const std::string& validcode,
                                          const std::string& new_password, std::string& error) {
  const LoginNameResult phone = NormalizeLoginName(mobile);
  if (!phone.accepted) {
    error = kBadPhone;
    return false;
  }
  sc::ResetPasswordReq req;
  req.set_mobile(phone.digits);
  req.set_validcode(validcode);
  req.set_password(PasswordDigest(phone.digits, new_password));
  return CheckedCall(Snapshot(), &Stub::ResetPassword, req, call_timeout_ms_, error,
                     AccountTexts("重置密码失败"))
      .ok();
}

bool CStrategyCenterClient::UserLogin(const std::string& login_name, const std::string& password,
                                      std::string& error) {
  const LoginNameResult phone = NormalizeLoginName(login_name);
  // Unlike registration and reset, login lets a name that is not a phone number through as typed.
  // The chosen form is used for the id and the digest alike.
  const std::string login_id = phone.accepted ? phone.digits : login_name;
  sc::UserLoginReq req;
  req.set_login_id(login_id);
  req.set_password(PasswordDigest(login_id, password));  // never the password itself
  auto rsp = CheckedCall(Snapshot(), &Stub::UserLogin, req, call_timeout_ms_, error,
                         AccountTexts("登录失败，请检查账号或密码"));
  if (!rsp) return false;
  // Stored only after a successful reply, so a failed login leaves the current token and user
  // alone. The token's lock is released again before user->mutex is taken, so the two are not
  // nested.
  quorvel::net::SetSessionToken(rsp->session_token());
  auto user = T_UserContext::Instance();
  std::lock_guard lock(user->mutex);
  user->user_id = rsp->user_id();
  user->user_name = rsp->user_name();
  return true;
}

bool CStrategyCenterClient::CreateStrategy(const std::string& name, int run_type, double init_cash,
                                           int investor_id, const std::string& start_dt,
                                           const std::string& end_dt, std::string& error,
                                           const std::vector<std::string>& universe) {
  sc::CreateStrategyReq req;
  {
    // The inner block releases the user lock before the request goes out; otherwise everyone
    // reading the context would wait for the network.
    auto user = T_UserContext::Instance();
    std::lock_guard lock(user->mutex);
    req.set_user_id(user->user_id);
  }
  req.set_run_type(run_type);
  req.set_market_type(0);
  req.set_name(name);
  req.set_start_dt(start_dt);
  req.set_end_dt(end_dt);
  // Bar frequency and market type are fixed here for every new strategy; callers cannot choose
  // them.
  req.set_freq_type("1m");
  req.set_init_cash(init_cash);
  req.set_investor_id(investor_id);
  // The code is UTF-8 already; it goes out as it is.
  req.set_python_code(BuildDefaultStrategyCode(universe));
  return CheckedCall(Snapshot(), &Stub::CreateStrategy, req, call_timeout_ms_, error, kStrategyTexts).ok();
}

// Refreshes the shared context. Everything is fetched into locals first, so a failed query keeps
// the lists already on show, and the lock covers only the moves.
bool CStrategyCenterClient::QueryStrategyList(int user_id) {
  auto user = T_UserContext::Instance();
  StrategyInfoList research, backtest, paper, live, selection;
  StrategyInfoMap by_id;
  if (!QueryStrategyListByRunMode(user_id, research, backtest, paper, live, selection, by_id)) return false;
  std::lock_guard lock(user->mutex);
  user->research_strategies = std::move(research);
  user->backtest_strategies = std::move(backtest);
  user->papertrading_strategies = std::move(paper);
  user->livetrading_strategies = std::move(live);
  user->stockselection_strategies = std::move(selection);
  user->strategies = std::move(by_id);
  return true;
}

// Fills the caller's containers and leaves the shared context alone. On failure they stay
// untouched; on success their old content is replaced.
bool CStrategyCenterClient::QueryStrategyListByRunMode(
    int user_id, StrategyInfoList& research, StrategyInfoList& backtest, StrategyInfoList& papertrading,
    StrategyInfoList& livetrading, StrategyInfoList& stockselection, StrategyInfoMap& by_id) {
  auto link = Snapshot();
  if (!link) return false;
  sc::QueryStrategyListReq req;
  req.set_user_id(user_id);
  auto rsp = CallUnary(link, &Stub::QueryStrategyList, req, call_timeout_ms_);
  if (!rsp) {
    spdlog::info("获取策略列表 失败: {}", rsp.message());
    return false;
  }
  // The order here gives run_type its meaning: 0 research, 1 backtest, 2 paper, 3 live, 4
  // selection. Reordering it would file strategies under the wrong type.
  StrategyInfoList* lists[5] = {&research, &backtest, &papertrading, &livetrading, &stockselection};
  RebuildStrategyLists(*rsp, lists, by_id);
  // Must follow the rebuild. The records are shared with by_id, so totals filled in here show up
  // there too.
  CompleteLiveTotals(livetrading);
  return true;
}

// code is written only when the call succeeds, so an editor's present text survives a failure.
bool CStrategyCenterClient::GetCode(int strategy_id, const std::string& apikey, std::string& code,
                                    std::string& error) {
  sc::GetCodeReq req;
  req.set_strategy_id(strategy_id);
  req.set_apikey(apikey);
  auto rsp = CheckedCall(Snapshot(), &Stub::GetCode, req, call_timeout_ms_, error, kStrategyTexts);
  if (!rsp) return false;
  code = rsp->python_code();
  return true;
}

bool CStrategyCenterClient::ModifyCode(int strategy_id, const std::string& python_code, std::string& error) {
  sc::ModifyCodeReq req;
  req.set_strategy_id(strategy_id);
  req.set_python_code(python_code);
  return CheckedCall(Snapshot(), &Stub::ModifyCode, req, call_timeout_ms_, error, kStrategyTexts).ok();
}

bool CStrategyCenterClient::StartupStrategy(int strategy_id, std::string& error) {
  sc::StartupStrategyReq req;
  req.set_strategy_id(strategy_id);
  return CheckedCall(Snapshot(), &Stub::StartupStrategy, req, call_timeout_ms_, error, kStrategyTexts).ok();
}

// True needs both a reply and code 0. A service refusal keeps its code and message for the caller.
bool CStrategyCenterClient::StopStrategy(int strategy_id, int& code, std::string& message) {
  sc::StopStrategyReq req;
  req.set_strategy_id(strategy_id);
  auto rsp = CodedCall(Snapshot(), &Stub::StopStrategy, req, call_timeout_ms_, code, message,
                       kStrategyCenterNotConnected);
  // A call that did not get through says nothing here; the caller has its own text.
  if (!rsp && rsp.code() != kNotConnected) message.clear();
  return rsp && code == 0;
}

bool CStrategyCenterClient::CloseStrategy(int strategy_id, std::string& error) {
  sc::CloseStrategyReq req;
  req.set_strategy_id(strategy_id);
  return CheckedCall(Snapshot(), &Stub::CloseStrategy, req, call_timeout_ms_, error, kStrategyTexts).ok();
}

// Cash and both dates travel together in each request; there is no way here to send just one of
// them.
bool CStrategyCenterClient::UpdateStrategyInfo(int strategy_id, double init_cash, const std::string& start_dt,
                                               const std::string& end_dt, std::string& error) {
  sc::UpdateStrategyInfoReq req;
  req.set_strategy_id(strategy_id);
  req.set_init_cash(init_cash);
  req.set_start_dt(start_dt);
  req.set_end_dt(end_dt);
  return CheckedCall(Snapshot(), &Stub::UpdateStrategyInfo, req, call_timeout_ms_, error, kStrategyTexts)
      .ok();
}

// Appends to list without clearing it, so pass an empty one to get this reply alone. There is no
// return value: a failure shows only in the log, with list and the shared context unchanged.
void CStrategyCenterClient::QueryTradeInvestorList(int user_id, std::vector<TradeInvestorPtr>& list) {
  auto link = Snapshot();
  if (!link) {
    spdlog::info("获取交易托管账号 失败");
    return;
  }
  sc::QueryTradeInvestorListReq req;
  req.set_user_id(user_id);
  auto rsp = CallUnary(link, &Stub::QueryTradeInvestorList, req, call_timeout_ms_);
  if (!rsp) {
    spdlog::info("获取交易托管账号 失败");
    return;
  }
  std::map<int32_t, TradeInvestorPtr> by_id;
  for (const auto& item : rsp->trade_investors()) {
    auto record = std::make_shared<T_TradeInvestor>();
    record->investor_id = item.investor_id();
    record->user_id = item.user_id();
    record->broker_id = item.broker_id();
    record->broker_name = item.broker_name();
    record->trade_account = item.trade_account();
    record->trade_password = item.trade_password();
    record->app_id = item.app_id();
    record->auth_code = item.auth_code();
    record->app_name = item.app_name();
    record->status = item.status();
    record->status_message = item.status_message();
    record->gateway = item.gateway();
    record->remote_local = item.remote_local();
    // The list and the map hold the same object, so a change made through one is seen through the
    // other.
    list.push_back(record);
    by_id[record->investor_id] = record;
  }
  auto user = T_UserContext::Instance();
  std::lock_guard lock(user->mutex);
  // Replaces the whole map: accounts absent from the reply disappear from the context, and an
  // empty reply empties it.
  user->trade_investors = std::move(by_id);
}

// Creating, updating or deleting an account does not touch the shared context; run
// QueryTradeInvestorList afterwards to see the change there.
bool CStrategyCenterClient::CreateTradeInvestor(const T_TradeInvestor& investor) {
  sc::CreateTradeInvestorReq req;
  FillInvestorRequest(req, investor);
  std::string unused_error;  // this signature says no more than yes or no
  // No texts are supplied because the error string is thrown away.
  return CheckedCall(Snapshot(), &Stub::CreateTradeInvestor, req, call_timeout_ms_, unused_error, CallTexts{})
      .ok();
}

// Goes through CallUnary directly to see the raw gRPC status. Three things can fail in turn: the
// link, the call, and the service's own code. error may be null, in which case only the bool
// tells.
bool CStrategyCenterClient::UpdateTradeInvestor(const T_TradeInvestor& investor, std::string* error) {
  auto link = Snapshot();
  if (!link) {
    if (error) *error = kStrategyCenterNotConnected;
    return false;
  }
  sc::UpdateTradeInvestorReq req;
  FillInvestorRequest(req, investor);
  auto rsp = CallUnary(link, &Stub::UpdateTradeInvestor, req, call_timeout_ms_);
  if (!rsp) {
    if (error) {
      // This status means the server does not know the method, so it gets its own text instead of
      // the general one.
      if (rsp.code() == grpc::StatusCode::UNIMPLEMENTED) {
        *error = "strategy-center has no UpdateTradeInvestor, restart the server";
      } else {
        *error = rsp.message().empty() ? "save failed" : rsp.message();
      }
    }
    return false;
  }
  // The call got through, yet the service can still refuse with a non-zero code; its text is
  // converted to UTF-8 before it is passed on.
  if (rsp->code() != 0) {
    if (error) *error = NormalizeTextToUtf8(rsp->message());
    return false;
  }
  return true;
}

bool CStrategyCenterClient::DeleteTradeInvestor(int user_id, int investor_id) {
  sc::DeleteTradeInvestorReq req;
  req.set_investor_id(investor_id);
  req.set_user_id(user_id);
  std::string unused_error;  // this signature says no more than yes or no
  return CheckedCall(Snapshot(), &Stub::DeleteTradeInvestor, req, call_timeout_ms_, unused_error, CallTexts{})
      .ok();
}

bool CStrategyCenterClient::StartupTradeInvestor(int user_id, int investor_id, std::string& message) {
  sc::StartupTradeInvestorReq req;
  req.set_user_id(user_id);
  req.set_investor_id(investor_id);
  // Starts at 0, the success value, so code alone proves nothing; the ok() test below has to hold
  // as well.
  int code = 0;
  return CodedCall(Snapshot(), &Stub::StartupTradeInvestor, req, call_timeout_ms_, code, message,
                   kStrategyCenterNotConnected)
             .ok() &&
         code == 0;
}

// Same rule as starting: the call must get through and return code 0. Here message is not cleared
// after a failed call, unlike in StopStrategy.
bool CStrategyCenterClient::StopTradeInvestor(int user_id, int investor_id, std::string& message) {
  sc::StopTradeInvestorReq req;
  req.set_user_id(user_id);
  req.set_investor_id(investor_id);
  int code = 0;
  return CodedCall(Snapshot(), &Stub::StopTradeInvestor, req, call_timeout_ms_, code, message,
                   kStrategyCenterNotConnected)
             .ok() &&
         code == 0;
}

// Waits for the stop request to finish. With a null result it returns before sending anything, so
// the strategy is not stopped.
void StopStrategyTask(int strategy_id, GrpcBoolResult* result) {
  if (!result) return;
  int code = 0;
  std::string message;
  result->ok = CStrategyCenterClient::Instance()->StopStrategy(strategy_id, code, message);
  // Success drops any text from the service. On failure the message may be empty, since
  // StopStrategy clears it when a connected call did not get through.
  result->message = result->ok ? std::string() : message;
}
