/*
 * Drives one CTP trading session: connect, authenticate, log in, confirm settlement, then query
 * the account's state and pass it on. CTP's callbacks copy their record and hand it to the core's
 * worker, where the next request of the chain is sent or queued as a deferred query. After the
 * confirmation the chain runs orders, trades, reconciliation, account, position details.
 * api_mutex_ guards the API pointer and each send, and requests made without an API do nothing or
 * return -1. The core is held weakly, so work is dropped once it is gone.
 */
#include "quorvel/gateway/ctp/session/ctp_trade_spi_impl.h"

#include <spdlog/spdlog.h>

#include <cstring>
#include <filesystem>

#include "quorvel/gateway/ctp/core/price_functions.h"
#include "quorvel/gateway/ctp/core/strategy_center.h"
#include "quorvel/gateway/ctp/session/trader_library.h"
#include "quorvel/gateway/strategy_center_client.h"
#include "zov/text_encoding.h"

namespace quorvel::gateway::ctp {

namespace {

// Copies into a fixed CTP field; the caller checked the width where it matters.
template <size_t N>
void Put(char (&field)[N], const std::string& text) {
  // Longer text is cut silently to leave room for the terminator: a 4-byte field keeps 3
  // characters, so "CNY" just fits.
  const size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

// CTP also sends an info record with ErrorID 0 on success, and a null record counts as success
// too.
bool IsError(const CThostFtdcRspInfoField* info) {
  return info && info->ErrorID != 0;
}

// The whole trimmed text must be a number: "12" gives 12, while "12a", an empty text or an
// overflowing value gives 0. A caller cannot tell a real 0 from a failure.
int ParseNumber(const char* text) {
  try {
    size_t used = 0;
    const std::string s = Trim(text);
    const int value = std::stoi(s, &used);
    return used == s.size() ? value : 0;
  } catch (...) {
    return 0;
  }
}

template <class T>
std::shared_ptr<T> Copy(const T* record) {
  // CTP's records are valid only during the callback, so whatever goes to another thread must be
  // copied first. Null stays null.
  return record ? std::make_shared<T>(*record) : nullptr;
}

}  // namespace

CtpTradeSpiImpl::CtpTradeSpiImpl(std::shared_ptr<CStrategyCenter> core) : core_(core) {}

CtpTradeSpiImpl::~CtpTradeSpiImpl() {
  // PostToCore and the queries hold a shared pointer to this object, so no task of theirs can
  // still be waiting when this runs.
  Disconnect();
}

bool CtpTradeSpiImpl::IsPlainAccountName(const std::string& account) {
  // "." and ".." consist of allowed characters, so they need their own test to keep the name from
  // meaning a directory.
  if (account.empty() || account.size() > 15 || account == "." || account == "..") return false;
  // Read as unsigned char because isalnum is undefined for negative values, which bytes above 127
  // would be with a signed char. A slash or backslash fails the test, so the name stays a single
  // path component.
  for (unsigned char c : account) {
    if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.')) return false;
  }
  return true;
}

void CtpTradeSpiImpl::SetConnection(std::string flow_directory, std::string front_address) {
  flow_directory_ = std::move(flow_directory);
  front_address_ = std::move(front_address);
}

bool CtpTradeSpiImpl::SetLoginInfo(std::string broker_id, std::string user_id, std::string password,
                                   std::string product_info, std::string app_id, std::string auth_code,
                                   std::string mac_address, std::string* error) {
  struct Limit {
    const std::string& value;
    size_t width;
    const char* name;
  };
  // The widths are in bytes, as size() counts them, and leave out the terminator. The entries hold
  // references to the parameters, so the checks must finish before anything is moved out of them.
  const Limit limits[] = {{broker_id, 10, "券商ID"},   {user_id, 12, "交易账户"},
                          {password, 40, "交易密码"},  {product_info, 10, "应用名称"},
                          {app_id, 32, "APPID"},       {auth_code, 16, "授权码"},
                          {mac_address, 20, "MAC地址"}};
  for (const auto& limit : limits) {
    // The first value that is too long ends the call with the stored settings untouched; a value
    // of exactly the width passes. Without this, Put would shorten it and the login would go out
    // with a different password or id.
    if (limit.value.size() > limit.width) {
      if (error) *error = std::string(limit.name) + " 超过 CTP 字段长度 " + std::to_string(limit.width);
      return false;
    }
  }
  broker_id_ = std::move(broker_id);
  user_id_ = std::move(user_id);
  password_ = std::move(password);
  product_info_ = std::move(product_info);
  app_id_ = std::move(app_id);
  auth_code_ = std::move(auth_code);
  mac_address_ = std::move(mac_address);
  return true;
}

void CtpTradeSpiImpl::Connect() {
  std::lock_guard lock(api_mutex_);
  // A second call while an API exists changes nothing; Disconnect must come first for new
  // connection settings to take effect.
  if (api_) return;
  spdlog::info("正在连接, ctp交易服务器{}", front_address_);
  // Session values from an earlier connection must not leak into this one; the login answer fills
  // in the day, front, session and order reference again.
  trading_day_ = 0;
  front_id_ = 0;
  session_id_ = 0;
  order_ref_ = 0;
  request_id_ = 0;
  account_refresh_ = position_refresh_ = settlement_confirmed_ = position_refresh_queued_ = false;
  if (!flow_directory_.empty()) {
    // A failure to create the directory is not reported here; CreateTraderApi is tried either way.
    std::error_code ignored;
    std::filesystem::create_directories(flow_directory_, ignored);
  }
  std::string load_error;
  api_ = CreateTraderApi(flow_directory_.c_str(), &load_error);
  if (!api_) {
    spdlog::error("{}", load_error);
    return;
  }
  // The callback object and the front must be registered, and the topics chosen, before Init,
  // because Init starts the connection and callbacks may arrive from then on.
  api_->RegisterSpi(this);
  api_->RegisterFront(front_address_.data());
  // RESTART replays the private stream from the start of the trading day, so order, trade and
  // transfer returns already seen can arrive again after a reconnect. RESUME continues the public
  // stream where it stopped.
  api_->SubscribePrivateTopic(THOST_TERT_RESTART);
  api_->SubscribePublicTopic(THOST_TERT_RESUME);
  api_->Init();
}

void CtpTradeSpiImpl::Disconnect() {
  std::lock_guard lock(api_mutex_);
  if (!api_) return;
  spdlog::info("正在断开, ctp交易服务器 {}", front_address_);
  // Callbacks are detached before the release so that CTP stops calling into this object. Clearing
  // the pointer afterwards makes later queries return quietly and lets Connect build a new API.
  api_->RegisterSpi(nullptr);
  api_->Release();
  api_ = nullptr;
}

void CtpTradeSpiImpl::PostToCore(std::function<void(CtpTradeSpiImpl&)> step) {
  auto core = core_.lock();
  if (!core) return;
  // The shared pointer keeps this object alive until the step has run. It requires the object to
  // be owned by a shared_ptr, so this cannot be called from the constructor or destructor.
  auto self = shared_from_this();
  core->Post([self, step = std::move(step)] { step(*self); });
}

void CtpTradeSpiImpl::RetryAfterFlowControl(const char* name, int code, std::function<void()> task) {
  auto core = core_.lock();
  // Only the two flow-control codes are worth repeating. Any other negative code, such as -1, has
  // been logged by the caller and ends there, as does a task whose core is gone.
  if ((code != -2 && code != -3) || !core || !task) return;
  spdlog::warn("{}->{}，CTP 流控（{}），稍后重试", name, code,
               code == -2 ? "未处理请求超限" : "每秒请求超限");
  core->PostDeferredQuery(std::move(task));
}

// Query helper: send under the API lock; on a negative return log and maybe retry.
#define CTP_QUERY(NAME, CALL, RETRY)     \
  do {                                   \
    int ret_;                            \
    {                                    \
      std::lock_guard lock_(api_mutex_); \
      if (!api_) return;                 \
      ret_ = api_->CALL;                 \
    }                                    \
    if (ret_ < 0) {                      \
      spdlog::error(NAME "->{}", ret_);  \
      RETRY;                             \
    }                                    \
  } while (0)

void CtpTradeSpiImpl::QryTradingAccount(bool refresh) {
  spdlog::info("正在查询交易账户");
  // Set before the request goes out, because the answer arrives on another thread.
  // PositionAnswerComplete consumes it two answers later, after the account and the position
  // details.
  account_refresh_ = refresh;
  CThostFtdcQryTradingAccountField req{};
  Put(req.BrokerID, broker_id_);
  Put(req.InvestorID, user_id_);
  Put(req.CurrencyID, "CNY");
  auto self = shared_from_this();
  // The API lock is released before the failure block runs, so the block can queue work freely.
  // The flag is lowered while the query waits, and the retry raises it again from the captured
  // value.
  CTP_QUERY("ReqQryTradingAccount", ReqQryTradingAccount(&req, NextRequestId()), {
    account_refresh_ = false;
    RetryAfterFlowControl("ReqQryTradingAccount", ret_,
                          [self, refresh] { self->QryTradingAccount(refresh); });
  });
}

void CtpTradeSpiImpl::QryInvestorPositionDetail(bool refresh) {
  spdlog::info("正在查询持仓明细");
  // Tells PositionAnswerComplete whether this answer is a mere refresh or ends a full pass; set
  // ahead of the send for the same reason as the account flag.
  position_refresh_ = refresh;
  CThostFtdcQryInvestorPositionDetailField req{};
  Put(req.BrokerID, broker_id_);
  Put(req.InvestorID, user_id_);
  auto self = shared_from_this();
  CTP_QUERY("ReqQryInvestorPositionDetail", ReqQryInvestorPositionDetail(&req, NextRequestId()), {
    position_refresh_ = false;
    RetryAfterFlowControl("ReqQryInvestorPositionDetail", ret_,
                          [self, refresh] { self->QryInvestorPositionDetail(refresh); });
  });
}

void CtpTradeSpiImpl::RequestPositionDetailRefresh() {
  auto core = core_.lock();
  // The exchange merges requests: three calls before the queued query runs lead to one query,
  // since the second and third find the flag already set.
  if (!core || position_refresh_queued_.exchange(true)) return;
  auto self = shared_from_this();
  core->PostDeferredQuery([self] {
    // Lowered before the query is sent, so a position change reported from now on queues a further
    // query instead of relying on an answer that may predate it.
    self->position_refresh_queued_ = false;
    self->QryInvestorPositionDetail(true);
  });
}

void CtpTradeSpiImpl::QryInstrument() {
  spdlog::info("正在查询合约信息");
  // The request is left empty, which asks CTP for all instruments instead of one.
  CThostFtdcQryInstrumentField req{};
  auto self = shared_from_this();
  CTP_QUERY("ReqQryInstrument", ReqQryInstrument(&req, NextRequestId()),
            RetryAfterFlowControl("ReqQryInstrument", ret_, [self] { self->QryInstrument(); }));
}

void CtpTradeSpiImpl::ReqQryInstrumentCommissionRate(const std::string& instrument) {
  if (instrument.empty())
    spdlog::info("正在请求, 合约手续费率");
  else
    spdlog::info("正在请求, 合约手续费率 {}", instrument);
  CThostFtdcQryInstrumentCommissionRateField req{};
  Put(req.BrokerID, broker_id_);
  Put(req.InvestorID, user_id_);
  Put(req.InstrumentID, instrument.substr(0, 80));
  auto self = shared_from_this();
  // The retry captures the instrument by value, since the caller's string may be gone when the
  // deferred query runs. An empty name is passed on as an empty filter.
  CTP_QUERY("ReqQryInstrumentCommissionRate", ReqQryInstrumentCommissionRate(&req, NextRequestId()),
            RetryAfterFlowControl("ReqQryInstrumentCommissionRate", ret_,
                                  [self, instrument] { self->ReqQryInstrumentCommissionRate(instrument); }));
}

void CtpTradeSpiImpl::QryDepthMarketData(const std::string& instrument) {
  if (instrument.empty())
    spdlog::info("正在查询初始行情");
  else
    spdlog::info("正在查询合约快照 {}", instrument);
  CThostFtdcQryDepthMarketDataField req{};
  Put(req.InstrumentID, instrument.substr(0, 80));
  auto self = shared_from_this();
  // Each retry calls the whole method again, so the request is rebuilt and gets a new request id.
  CTP_QUERY("ReqQryDepthMarketData", ReqQryDepthMarketData(&req, NextRequestId()),
            RetryAfterFlowControl("ReqQryDepthMarketData", ret_,
                                  [self, instrument] { self->QryDepthMarketData(instrument); }));
}

void CtpTradeSpiImpl::QryInvestor() {
  spdlog::info("正在查询投资者信息");
  CThostFtdcQryInvestorField req{};
  Put(req.BrokerID, broker_id_);
  Put(req.InvestorID, user_id_);
  auto self = shared_from_this();
  // Queued once the commission rates are stored; its answer is only published and starts no
  // further query.
  CTP_QUERY("ReqQryInvestor", ReqQryInvestor(&req, NextRequestId()),
            RetryAfterFlowControl("ReqQryInvestor", ret_, [self] { self->QryInvestor(); }));
}

void CtpTradeSpiImpl::QryOrder() {
  spdlog::info("正在查询当日委托");
  CThostFtdcQryOrderField req{};
  auto self = shared_from_this();
  Put(req.BrokerID, broker_id_);
  Put(req.InvestorID, user_id_);
  // First query after the settlement confirmation. Its list is held until the trades arrive,
  // because reconciliation needs both.
  CTP_QUERY("ReqQryOrder", ReqQryOrder(&req, NextRequestId()),
            RetryAfterFlowControl("ReqQryOrder", ret_, [self] { self->QryOrder(); }));
}

void CtpTradeSpiImpl::QryTrade() {
  spdlog::info("正在查询当日成交");
  CThostFtdcQryTradeField req{};
  auto self = shared_from_this();
  Put(req.BrokerID, broker_id_);
  Put(req.InvestorID, user_id_);
  // Queued only after the order list has ended successfully, so the two queries never share
  // query_failed_ at the same time.
  CTP_QUERY("ReqQryTrade", ReqQryTrade(&req, NextRequestId()),
            RetryAfterFlowControl("ReqQryTrade", ret_, [self] { self->QryTrade(); }));
}

void CtpTradeSpiImpl::QryAccountregister() {
  spdlog::info("正在请求, 查询银期签约关系");
  CThostFtdcQryAccountregisterField req{};
  Put(req.BrokerID, broker_id_);
  Put(req.AccountID, user_id_);
  auto self = shared_from_this();
  // The sign-up query is retried like the others.
  CTP_QUERY("ReqQryAccountregister", ReqQryAccountregister(&req, NextRequestId()),
            RetryAfterFlowControl("ReqQryAccountregister", ret_, [self] { self->QryAccountregister(); }));
}

#undef CTP_QUERY

CtpInsertResult CtpTradeSpiImpl::NextInsertKey() const {
  std::lock_guard lock(api_mutex_);
  // Shows the key the next order would get without using it up. Another insert may take that
  // reference first, so the key InsertOrder returns is the one to rely on. The result is 0 with an
  // API and -1 without.
  return CtpInsertResult{front_id_, session_id_, order_ref_, api_ ? 0 : -1};
}

CtpInsertResult CtpTradeSpiImpl::InsertOrder(const std::string& exchange_id, const std::string& instrument,
                                             char offset, char direction, double price, int volume, int tag) {
  // Held from taking the reference to sending the order, so that concurrent inserts reach CTP in
  // the order of their references, which CTP expects to rise within a session.
  std::lock_guard lock(api_mutex_);
  // Starts as a failure, so the early return reports -1 with a reference that has not been used
  // up.
  CtpInsertResult result{front_id_, session_id_, order_ref_, -1};
  if (!api_) {
    spdlog::error("报单失败: CTP 交易接口未初始化");
    return result;
  }
  CThostFtdcInputOrderField req{};
  Put(req.BrokerID, broker_id_);
  Put(req.InvestorID, user_id_);
  Put(req.UserID, user_id_);
  Put(req.ExchangeID, exchange_id);
  Put(req.InstrumentID, instrument);
  // fetch_add returns the value before the increment: with the counter at 7 this order goes out as
  // "7" and NextInsertKey then shows 8. The reference is spent even if the send fails.
  result.order_ref = order_ref_.fetch_add(1);
  Put(req.OrderRef, std::to_string(result.order_ref));
  // From here only direction, offset, price, volume and tag come from the caller; the other
  // conditions are fixed, so every order sent here is of the same kind.
  req.OrderPriceType = '2';
  req.Direction = direction;
  req.CombOffsetFlag[0] = offset;
  req.CombHedgeFlag[0] = '1';
  req.LimitPrice = price;
  req.VolumeTotalOriginal = volume;
  req.TimeCondition = '3';
  req.VolumeCondition = '1';
  req.MinVolume = 1;
  req.ContingentCondition = '1';
  req.ForceCloseReason = '0';
  // Untagged orders carry 0, so no query's request id can pass for a tag.
  req.RequestID = tag > 0 ? tag : 0;
  // A result of 0 means only that the request was sent. A refusal comes later through
  // OnRspOrderInsert or OnErrRtnOrderInsert, and an accepted order through OnRtnOrder.
  result.result = api_->ReqOrderInsert(&req, req.RequestID);
  return result;
}

int CtpTradeSpiImpl::CancelOrder(const std::string& exchange_id, const std::string& instrument, int front_id,
                                 int session_id, const std::string& order_ref) {
  std::lock_guard lock(api_mutex_);
  if (!api_) {
    spdlog::error("撤单失败: CTP 交易接口未初始化");
    return -1;
  }
  CThostFtdcInputOrderActionField req{};
  Put(req.BrokerID, broker_id_);
  Put(req.InvestorID, user_id_);
  Put(req.UserID, user_id_);
  // Front, session and reference together name the order, so they must be the values it was
  // inserted with. After a new login those differ from the current front_id_ and session_id_.
  req.FrontID = front_id;
  req.SessionID = session_id;
  Put(req.OrderRef, order_ref);
  Put(req.ExchangeID, exchange_id);
  Put(req.InstrumentID, instrument);
  req.ActionFlag = '0';
  // As with inserts, the return value covers the sending only; a refused cancel is reported by
  // OnRspOrderAction or OnErrRtnOrderAction.
  return api_->ReqOrderAction(&req, NextRequestId());
}

int CtpTradeSpiImpl::Transfer(bool to_futures, const std::string& bank_password,
                              const std::string& fund_password, const std::string& currency, double amount,
                              const CThostFtdcAccountregisterField* account) {
  std::lock_guard lock(api_mutex_);
  // Local refusals return -1 without a log line, the same value that CTP uses for a failed send,
  // so the caller cannot tell them apart.
  if (!api_ || !account) return -1;
  // Checked because Put would shorten an overlong password without a word and the bank would be
  // sent a wrong one. A currency has at most 3 characters, as in "CNY".
  if (bank_password.size() > 40 || fund_password.size() > 40 || currency.size() > 3) return -1;
  CThostFtdcReqTransferField req{};
  // The trade code and the API call at the end are both chosen by to_futures and must agree on the
  // direction.
  Put(req.TradeCode, to_futures ? "202001" : "202002");
  Put(req.BankID, account->BankID);
  Put(req.BankBranchID, account->BankBranchID);
  Put(req.BankAccount, account->BankAccount);
  Put(req.BrokerID, broker_id_);
  req.LastFragment = '0';
  req.IdCardType = '1';
  req.CustType = '0';
  Put(req.BankPassWord, bank_password);
  Put(req.AccountID, user_id_);
  Put(req.Password, fund_password);
  req.InstallID = 1;
  Put(req.UserID, user_id_);
  req.VerifyCertNoFlag = '1';
  Put(req.CurrencyID, currency);
  req.TradeAmount = amount;
  req.SecuPwdFlag = '1';
  const int id = NextRequestId();
  return to_futures ? api_->ReqFromBankToFutureByFuture(&req, id)
                    : api_->ReqFromFutureToBankByFuture(&req, id);
}

int CtpTradeSpiImpl::TransferBankToFuture(const std::string& bank_password, const std::string& fund_password,
                                          const std::string& currency, double amount,
                                          std::shared_ptr<CThostFtdcAccountregisterField> account) {
  // A null account is allowed here: get() then yields null and Transfer answers -1.
  return Transfer(true, bank_password, fund_password, currency, amount, account.get());
}

int CtpTradeSpiImpl::TransferFutureToBank(const std::string& bank_password, const std::string& fund_password,
                                          const std::string& currency, double amount,
                                          std::shared_ptr<CThostFtdcAccountregisterField> account) {
  return Transfer(false, bank_password, fund_password, currency, amount, account.get());
}

// ---- callbacks ----

void CtpTradeSpiImpl::Authenticate() {
  // Runs on the core's worker after each connection to the front, including those CTP
  // re-establishes by itself, so every reconnect goes through authentication and login again.
  spdlog::info("连接成功, ctp交易服务器 {}", front_address_);
  // Once an authentication or login has been refused this is false, and later connections are
  // logged but send nothing, so the same refused settings are not tried over and over.
  if (!auto_login_) return;
  // Statuses posted for the trading server at index 0: 1 when connected and about to authenticate,
  // 2 when logged in, 3 when disconnected or refused at login.
  if (auto core = core_.lock()) core->PostServerStatus(0, 1);
  spdlog::info("正在认证, AppId={}", app_id_);
  CThostFtdcReqAuthenticateField req{};
  Put(req.BrokerID, broker_id_);
  Put(req.UserID, user_id_);
  Put(req.AppID, app_id_);
  Put(req.AuthCode, auth_code_);
  std::lock_guard lock(api_mutex_);
  if (api_) api_->ReqAuthenticate(&req, NextRequestId());
}

void CtpTradeSpiImpl::OnFrontConnected() {
  PostToCore([](CtpTradeSpiImpl& self) { self.Authenticate(); });
}

void CtpTradeSpiImpl::OnFrontDisconnected(int reason) {
  switch (reason) {
    // The reason only selects a log line; an unlisted one is passed over and the disconnect is
    // still reported below.
    case 0x1001:
      spdlog::error("错误原因: 网络读失败");
      break;
    case 0x1002:
      spdlog::error("错误原因: 网络写失败");
      break;
    case 0x2001:
      spdlog::error("错误原因: 接收心跳超时");
      break;
    case 0x2002:
      spdlog::error("错误原因: 发送心跳失败");
      break;
    case 0x2003:
      spdlog::error("错误原因: 收到错误报文");
      break;
    default:
      break;
  }
  spdlog::info("连接断开, ctp交易服务器 {}", front_address_);
  // No reconnect is started here, because CTP's API retries the front on its own and then calls
  // OnFrontConnected.
  if (auto core = core_.lock()) core->PostServerStatus(0, 3);
}

void CtpTradeSpiImpl::OnRspAuthenticate(CThostFtdcRspAuthenticateField* rsp, CThostFtdcRspInfoField* info,
                                        int, bool) {
  if (IsError(info)) {
    // The centre hears it too: these settings never log in, so the investor is not running.
    CStrategyCenterClient::ReportLoginFailure(
        fmt::format("认证失败, ErrorID={} [{}]", info->ErrorID, zov::GbkToUtf8(info->ErrorMsg)));
    // Keeps the next OnFrontConnected from sending the same settings again.
    auto_login_ = false;
    return;
  }
  if (!rsp) return;
  // The login goes out from the core's worker, as the later steps do, and takes the API lock just
  // for the send.
  PostToCore([](CtpTradeSpiImpl& self) {
    spdlog::info("认证成功");
    spdlog::info("正在登录，期货公司代码={} 用户代码={}", self.broker_id_, self.user_id_);
    CThostFtdcReqUserLoginField req{};
    Put(req.BrokerID, self.broker_id_);
    Put(req.UserID, self.user_id_);
    Put(req.Password, self.password_);
    Put(req.UserProductInfo, self.product_info_);
    Put(req.MacAddress, self.mac_address_);
    std::lock_guard lock(self.api_mutex_);
    if (self.api_) self.api_->ReqUserLogin(&req, self.NextRequestId());
  });
}

void CtpTradeSpiImpl::OnRspUserLogin(CThostFtdcRspUserLoginField* rsp, CThostFtdcRspInfoField* info, int,
                                     bool) {
  // The status is posted straight from the callback, while the session fields are filled in on the
  // core's worker. Code that needs the front, session or order reference has to wait for that
  // step, not for the status.
  auto core = core_.lock();
  if (IsError(info)) {
    auto_login_ = false;
    CStrategyCenterClient::ReportLoginFailure(
        fmt::format("登录失败, ErrorID={} {}", info->ErrorID, zov::GbkToUtf8(info->ErrorMsg)));
    if (core) core->PostServerStatus(0, 3);
    return;
  }
  if (!rsp) return;
  // These settings log in: a failure still queued from an earlier try is no longer news.
  CStrategyCenterClient::Instance()->DropPendingLogs();
  if (core) core->PostServerStatus(0, 2);
  // Lowered on every login, so TransferNotice logs a transfer replayed before the new confirmation
  // but does not pass it on.
  settlement_confirmed_ = false;
  auto copy = Copy(rsp);
  PostToCore([copy](CtpTradeSpiImpl& self) {
    // Both numbers arrive as text, and a blank or malformed one becomes 0.
    self.trading_day_ = ParseNumber(copy->TradingDay);
    self.front_id_ = copy->FrontID;
    self.session_id_ = copy->SessionID;
    self.order_ref_ = ParseNumber(copy->MaxOrderRef);
    spdlog::info("登录成功, FrontId={} SessionID={} MaxOrderRef={} 交易日期={}", copy->FrontID,
                 copy->SessionID, copy->MaxOrderRef, copy->TradingDay);
    // Called after the session fields are set, so the core finds the new values, and before the
    // API lock is taken, so that nothing in this call runs under the lock.
    if (auto core = self.core_.lock()) core->OnSessionLogin(self.trading_day_);
    spdlog::info("正在确认, 投资者结算结果确认");
    CThostFtdcSettlementInfoConfirmField req{};
    Put(req.BrokerID, self.broker_id_);
    Put(req.InvestorID, self.user_id_);
    std::lock_guard lock(self.api_mutex_);
    if (self.api_) self.api_->ReqSettlementInfoConfirm(&req, self.NextRequestId());
  });
}

void CtpTradeSpiImpl::OnRspOrderInsert(CThostFtdcInputOrderField* order, CThostFtdcRspInfoField* info, int,
                                       bool) {
  // Only refusals matter here; the progress of an accepted order comes through OnRtnOrder.
  if (!IsError(info)) return;
  const std::string text = zov::GbkToUtf8(info->ErrorMsg);
  spdlog::error("[报单录入应答] ErrorID={} [{}]", info->ErrorID, text);
  // Without the order record there is nothing to match the refusal to, so it stays a log line.
  if (!order) return;
  auto copy = Copy(order);
  const int id = info->ErrorID;
  if (auto core = core_.lock())
    core->Post([core, copy, id, text] { core->OnOrderInsertRsp(copy, id, text); });
}

void CtpTradeSpiImpl::OnRspSettlementInfoConfirm(CThostFtdcSettlementInfoConfirmField* rsp,
                                                 CThostFtdcRspInfoField* info, int, bool) {
  // A refused confirmation ends the chain: the flag stays down, no order query is queued, and
  // transfer notices are not passed on.
  if (IsError(info)) {
    spdlog::error("确认失败, ErrorID={} {}", info->ErrorID, zov::GbkToUtf8(info->ErrorMsg));
    return;
  }
  if (!rsp) return;
  settlement_confirmed_ = true;
  PostToCore([](CtpTradeSpiImpl& self) {
    spdlog::info("确认成功, 投资者结算结果确认");
    auto core = self.core_.lock();
    auto me = self.shared_from_this();
    // What the broker holds for the day comes first: the journal is reconciled with it.
    if (core) core->PostDeferredQuery([me] { me->QryOrder(); });
  });
}

void CtpTradeSpiImpl::OnRspQryTradingAccount(CThostFtdcTradingAccountField* rsp, CThostFtdcRspInfoField* info,
                                             int, bool last) {
  if (IsError(info)) {
    spdlog::error("请求失败, ErrorID={} {}", info->ErrorID, zov::GbkToUtf8(info->ErrorMsg));
    return;
  }
  // The chain goes on only from a final answer that carries a record.
  if (!rsp || !last) return;
  auto copy = Copy(rsp);
  PostToCore([copy](CtpTradeSpiImpl& self) {
    spdlog::info("请求成功, 查询资金账户");
    auto core = self.core_.lock();
    if (!core) return;
    // The account is published before the position query is queued. The false marks that query as
    // no position refresh, leaving account_refresh_ to decide how the pass ends.
    core->PublishCopy(*copy);
    auto me = self.shared_from_this();
    core->PostDeferredQuery([me] { me->QryInvestorPositionDetail(false); });
  });
}

void CtpTradeSpiImpl::OnRspQryInvestor(CThostFtdcInvestorField* rsp, CThostFtdcRspInfoField* info, int,
                                       bool last) {
  if (IsError(info)) {
    spdlog::error("请求失败, ErrorID={} {}", info->ErrorID, zov::GbkToUtf8(info->ErrorMsg));
    return;
  }
  // An investor query concerns one user, so the final record is the whole answer and no list is
  // collected.
  if (!rsp || !last) return;
  auto copy = Copy(rsp);
  PostToCore([copy](CtpTradeSpiImpl& self) {
    spdlog::info("请求成功, 查询投资者信息");
    if (auto core = self.core_.lock()) core->PublishCopy(*copy);
  });
}

namespace {

// One list answer: append the record, hand the list over on the last one.
template <class T, class Done>
void CollectList(std::vector<std::shared_ptr<T>>& list, T* record, CThostFtdcRspInfoField* info, bool last,
                 Done done) {
  // An error adds no record, but a final answer still hands the list over, so a caller that must
  // tell a failure from an empty result has to note the error itself, as the order and trade
  // queries do.
  if (IsError(info)) {
    spdlog::error("请求失败, ErrorID={} {}", info->ErrorID, zov::GbkToUtf8(info->ErrorMsg));
  } else if (record) {
    list.push_back(std::make_shared<T>(*record));
  }
  if (!last) return;
  std::vector<std::shared_ptr<T>> whole;
  // The swap leaves the member empty before done runs, so the next query starts afresh. Three
  // answers with the third marked last give a list of 3; a single null record marked last gives an
  // empty list.
  whole.swap(list);
  done(std::move(whole));
}

}  // namespace

// The day's orders and trades: a failed answer leaves the journal as it is,
// since an empty list would read as "the broker holds nothing".
void CtpTradeSpiImpl::OnRspQryOrder(CThostFtdcOrderField* rsp, CThostFtdcRspInfoField* info, int, bool last) {
  // Remembered across the parts of one answer, so an error in an early part still spoils the list
  // when the final part arrives.
  if (IsError(info)) query_failed_ = true;
  CollectList(queried_orders_, rsp, info, last, [this](auto list) {
    // Read and cleared in one step, which leaves the flag down for the trade query that uses it
    // next.
    const bool failed = query_failed_.exchange(false);
    PostToCore([list, failed](CtpTradeSpiImpl& self) {
      auto core = self.core_.lock();
      if (!core) return;
      auto me = self.shared_from_this();
      if (failed) {
        spdlog::warn("[恢复] 当日委托查询失败，本次登录不对账");
        // When AskAgainBeforeFirstPass returns true, this step queues nothing more. Otherwise the
        // chain skips trades and reconciliation and goes straight to the account.
        if (!core->AskAgainBeforeFirstPass()) core->PostDeferredQuery([me] { me->QryTradingAccount(false); });
        return;
      }
      spdlog::info("请求成功, 查询当日委托 {}", list.size());
      // Kept on the core's worker until the trade answer picks it up there, so it needs no lock.
      self.held_orders_ = list;
      core->PostDeferredQuery([me] { me->QryTrade(); });
    });
  });
}

void CtpTradeSpiImpl::OnRspQryTrade(CThostFtdcTradeField* rsp, CThostFtdcRspInfoField* info, int, bool last) {
  if (IsError(info)) query_failed_ = true;
  CollectList(queried_trades_, rsp, info, last, [this](auto list) {
    const bool failed = query_failed_.exchange(false);
    PostToCore([list, failed](CtpTradeSpiImpl& self) {
      auto core = self.core_.lock();
      if (!core) return;
      // Taken out even when the trade query failed, so orders from this round can never be paired
      // with trades from a later one.
      auto orders = std::move(self.held_orders_);
      self.held_orders_.clear();
      if (failed) {
        spdlog::warn("[恢复] 当日成交查询失败，本次登录不对账");
        if (core->AskAgainBeforeFirstPass()) return;
      } else {
        spdlog::info("请求成功, 查询当日成交 {}", list.size());
        // Both lists must be complete for this call, which is why a failure in either query
        // bypasses it. It also precedes the account query, so positions are rebuilt after the
        // reconciliation.
        core->ReconcileWithBroker(orders, list);
      }
      auto me = self.shared_from_this();
      core->PostDeferredQuery([me] { me->QryTradingAccount(false); });
    });
  });
}

void CtpTradeSpiImpl::OnRspOrderAction(CThostFtdcInputOrderActionField* action, CThostFtdcRspInfoField* info,
                                       int, bool) {
  // Only logs; the refusal that reaches the core is the one from OnErrRtnOrderAction.
  if (!IsError(info)) return;
  spdlog::error("[撤单应答] ErrorID={} [{}] OrderRef={}", info->ErrorID, zov::GbkToUtf8(info->ErrorMsg),
                action ? Trim(action->OrderRef) : std::string());
}

void CtpTradeSpiImpl::OnRspError(CThostFtdcRspInfoField* info, int request_id, bool) {
  if (!IsError(info)) return;
  // The request id is the one from NextRequestId, or the tag in the case of an order, so it helps
  // to find the request that failed.
  spdlog::error("[错误应答] 请求{} ErrorID={} [{}]", request_id, info->ErrorID,
                zov::GbkToUtf8(info->ErrorMsg));
}

void CtpTradeSpiImpl::OnRspQryInstrumentCommissionRate(CThostFtdcInstrumentCommissionRateField* rsp,
                                                       CThostFtdcRspInfoField* info, int, bool last) {
  CollectList(rates_, rsp, info, last, [this](auto list) {
    PostToCore([list](CtpTradeSpiImpl& self) {
      spdlog::info("请求成功, 合约手续费率 {}", list.size());
      auto core = self.core_.lock();
      if (!core) return;
      // The rates are stored before EnsurePositionInstrumentData runs, so that call already works
      // with the new ones. An error leaves a shorter or empty list, which is stored all the same.
      core->StoreCommissionRates(list);
      auto me = self.shared_from_this();
      core->PostDeferredQuery([me] { me->QryInvestor(); });
      core->EnsurePositionInstrumentData();
    });
  });
}

void CtpTradeSpiImpl::OnRspQryInstrument(CThostFtdcInstrumentField* rsp, CThostFtdcRspInfoField* info, int,
                                         bool last) {
  CollectList(instruments_, rsp, info, last, [this](auto list) {
    PostToCore([list](CtpTradeSpiImpl& self) {
      spdlog::info("请求成功, 查询合约 {}", list.size());
      auto core = self.core_.lock();
      if (!core) return;
      // Instruments are stored first, then the commission rates are asked for with an empty
      // instrument, and that answer in turn leads to the investor query.
      core->StoreInstruments(list);
      auto me = self.shared_from_this();
      core->PostDeferredQuery([me] { me->ReqQryInstrumentCommissionRate(""); });
    });
  });
}

void CtpTradeSpiImpl::OnRspQryDepthMarketData(CThostFtdcDepthMarketDataField* rsp,
                                              CThostFtdcRspInfoField* info, int, bool last) {
  CollectList(quotes_, rsp, info, last, [this](auto list) {
    PostToCore([list](CtpTradeSpiImpl& self) {
      spdlog::info("请求成功, 查询行情 {}", list.size());
      // Ends here without a follow-up query, so a snapshot can be asked for at any time without
      // restarting the chain.
      if (auto core = self.core_.lock()) core->ApplyDepthMarketQuotes(list);
    });
  });
}

void CtpTradeSpiImpl::OnRspQryInvestorPositionDetail(CThostFtdcInvestorPositionDetailField* rsp,
                                                     CThostFtdcRspInfoField* info, int, bool last) {
  CollectList(details_, rsp, info, last, [this](auto list) {
    PostToCore([list](CtpTradeSpiImpl& self) {
      spdlog::info("请求成功, 查询投资者持仓明细 {}", list.size());
      auto core = self.core_.lock();
      if (!core) return;
      // The book is rebuilt before PositionAnswerComplete, whose calls into the core should see
      // the new positions.
      core->RebuildPositionBook(list);
      self.PositionAnswerComplete();
    });
  });
}

void CtpTradeSpiImpl::PositionAnswerComplete() {
  auto core = core_.lock();
  if (!core) return;
  // Tested first, since a refresh after a transfer ends here. Example: TransferNotice calls
  // QryTradingAccount(true), its answer calls QryInvestorPositionDetail(false), and this answer
  // finds the account flag set, clears it and stops.
  if (account_refresh_.exchange(false)) return;
  // A refresh from RequestPositionDetailRefresh only makes sure that the instruments now held have
  // their data.
  if (position_refresh_.exchange(false)) {
    core->EnsurePositionInstrumentData();
    return;
  }
  // Neither flag was set, as in the pass begun at login, so the core is told that the position
  // query has finished.
  core->OnPositionDetailQueryFinished();
}

void CtpTradeSpiImpl::OnRspQryAccountregister(CThostFtdcAccountregisterField* rsp,
                                              CThostFtdcRspInfoField* info, int, bool last) {
  CollectList(registers_, rsp, info, last, [this](auto list) {
    PostToCore([list](CtpTradeSpiImpl& self) {
      spdlog::info("请求成功, 查询银期签约关系 {}", list.size());
      if (auto core = self.core_.lock()) {
        std::vector<std::shared_ptr<CThostFtdcAccountregisterField>> copies;
        // New records are made for publishing, so receivers share none with the list held by this
        // task.
        for (auto& r : list) copies.push_back(std::make_shared<CThostFtdcAccountregisterField>(*r));
        core->PublishValue(copies);
      }
    });
  });
}

void CtpTradeSpiImpl::OnRtnOrder(CThostFtdcOrderField* order) {
  if (!order) return;
  // Handed to the core's own queue for order returns, without a step through PostToCore, so this
  // object plays no part after the copy. Replayed returns take the same path as new ones.
  if (auto core = core_.lock()) core->PostRtnOrder(Copy(order));
}

void CtpTradeSpiImpl::OnRtnTrade(CThostFtdcTradeField* trade) {
  if (!trade) return;
  // Same path as orders: the record is copied during the callback and no query is started from
  // here.
  if (auto core = core_.lock()) core->PostRtnTrade(Copy(trade));
}

// A rejected insert or action: the error line, then the record with ErrorID
// (0 without an error record) and the text to the core's worker.
template <class Record, class Handler>
void CtpTradeSpiImpl::HandReject(const char* prefix, Record* record, CThostFtdcRspInfoField* info,
                                 Handler handler) {
  // Stays empty when there is no error, so the handler receives an empty text together with id 0.
  std::string text;
  if (IsError(info)) {
    text = zov::GbkToUtf8(info->ErrorMsg);
    spdlog::error("{} ErrorID={} [{}]", prefix, info->ErrorID, text);
  }
  if (!record) return;
  auto copy = Copy(record);
  const int id = info ? info->ErrorID : 0;
  // The task owns the core through the captured pointer, so the core lives at least until the
  // handler has run.
  if (auto core = core_.lock())
    core->Post([core, copy, id, text, handler] { ((*core).*handler)(copy, id, text); });
}

void CtpTradeSpiImpl::OnErrRtnOrderInsert(CThostFtdcInputOrderField* order, CThostFtdcRspInfoField* info) {
  // The member function passed here must accept a shared record, the error id and the text, since
  // HandReject calls it with exactly these.
  HandReject("[报单失败通知]", order, info, &CStrategyCenter::OnOrderInsertError);
}

void CtpTradeSpiImpl::OnErrRtnOrderAction(CThostFtdcOrderActionField* action, CThostFtdcRspInfoField* info) {
  HandReject("[撤单失败通知]", action, info, &CStrategyCenter::OnOrderActionError);
}

void CtpTradeSpiImpl::OnRtnInstrumentStatus(CThostFtdcInstrumentStatusField* status) {
  if (!status) return;
  auto copy = Copy(status);
  // Stored on the core's worker, so the callback thread does not touch the core's tables itself.
  if (auto core = core_.lock()) core->Post([core, copy] { core->StoreInstrumentStatus(copy); });
}

void CtpTradeSpiImpl::TransferNotice(CThostFtdcRspTransferField* transfer, const char* text) {
  if (!transfer) return;
  // A transfer return has no separate info record; its outcome is in the record's own ErrorID.
  if (transfer->ErrorID != 0) {
    spdlog::error("【转账通知】 {} 失败, ErrorID={} {}", transfer->BankSerial, transfer->ErrorID,
                  zov::GbkToUtf8(transfer->ErrorMsg));
  } else {
    // The format arrives as a parameter, so fmt cannot check it at compile time and fmt::runtime
    // is needed. Each text passed in must have one placeholder, for the bank serial.
    spdlog::info(fmt::runtime(text), transfer->BankSerial);
  }
  // Holds back notices that arrive before this login's settlement is confirmed. The private stream
  // replays the day's transfers, and each would otherwise queue another account query.
  if (!settlement_confirmed_) return;
  auto core = core_.lock();
  if (!core) return;
  // Failed transfers are passed on as well, and the account is queried again in either case. The
  // true marks a refresh, so the pass does not end as a login pass would.
  core->PostTransferReturn(Copy(transfer));
  auto self = shared_from_this();
  core->PostDeferredQuery([self] { self->QryTradingAccount(true); });
}

void CtpTradeSpiImpl::OnRtnFromBankToFutureByFuture(CThostFtdcRspTransferField* transfer) {
  TransferNotice(transfer, "【转账通知】 银行资金转入期货资金 {} 成功");
}

void CtpTradeSpiImpl::OnRtnFromFutureToBankByFuture(CThostFtdcRspTransferField* transfer) {
  TransferNotice(transfer, "【转账通知】期货资金转出银行资金 {} 成功");
}

void CtpTradeSpiImpl::OnRspFromBankToFutureByFuture(CThostFtdcReqTransferField* rsp,
                                                    CThostFtdcRspInfoField* info, int, bool) {
  // Answers the request only; the result of the transfer itself arrives through TransferNotice, so
  // nothing is handed to the core here.
  if (IsError(info))
    spdlog::error("请求失败, ErrorID={} {}", info->ErrorID, zov::GbkToUtf8(info->ErrorMsg));
  else if (!rsp)
    spdlog::info("转账为空");
  spdlog::info("OnRspFromBankToFutureByFuture");
}

}  // namespace quorvel::gateway::ctp
