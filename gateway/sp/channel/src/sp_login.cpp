// Login, connection states, account pushes and price subscriptions: the SP
// library's session callbacks and the login and logout steps.

#include <dlfcn.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <zov/ascii_text.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "quorvel/gateway/sp/sp_session.h"
#include "quorvel/gateway/sp/sp_stores.h"
#include "quorvel/gateway/sp/sp_text.h"
#include "quorvel/gateway/sp/strategy_center.h"
#include "quorvel/gateway/strategy_center_client.h"

namespace quorvel::gateway::sp {

using quorvel::gateway::CStrategyCenterClient;

namespace {

constexpr const char* kHidden = "(已隐藏)";

// Building a std::string from a null pointer is undefined, so null text from the library becomes
// empty text.
std::string Text(const char* text) {
  return text ? text : "";
}

// Handles the user-level result. A failure is reported and clears loggedIn; a success stores the
// confirmed id, marks the session logged in and queues the account-level login, which is the next
// stage.
void OnLoginReply(char* user_id, int32_t ret_code, char* ret_msg) {
  const std::string user = Text(user_id);
  const std::string message = Text(ret_msg);
  if (ret_code != 0) {
    spdlog::error("[SP交易柜台] LoginReply: 用户级登录失败 user_id={} ret_code={} msg={}", user, ret_code,
                  message);
    const std::string line = fmt::format("账号: {}, 登录失败，原因：{}", user, message);
    std::printf("%s\n", line.c_str());
    CStrategyCenterClient::Report(1, line);
    CStrategyCenterClient::ReportLoginFailure(fmt::format("登录失败, 账号: {}, 原因：{}", user, message));
    SpSession::Get().Update([](SpSessionValues& s) { s.loggedIn = false; });
    return;
  }
  // The id the broker confirms replaces the configured one, so later calls use the broker's
  // spelling: configured "abc1" and confirmed "ABC1" leaves "ABC1" in both fields. An empty id in
  // the reply changes neither.
  SpSession::Get().Update([&](SpSessionValues& s) {
    if (!user.empty()) {
      s.confirmedUserId = user;
      if (user != s.configuredUserId) {
        spdlog::warn("[SP交易柜台] LoginReply 同步 user_id（配置/SetLoginInfo 为 {}，柜台确认为 {}）",
                     s.configuredUserId, user);
      }
      s.configuredUserId = user;
    }
  });
  spdlog::info("[SP交易柜台] LoginReply: 用户级登录成功 user_id={}", user);
  // These settings log in: a failure still queued from an earlier try is no longer news.
  CStrategyCenterClient::Instance()->DropPendingLogs();
  const std::string line = fmt::format("账号: {}, 登录成功", user);
  std::printf("%s\n", line.c_str());
  CStrategyCenterClient::Report(1, line);
  SpSession::Get().Update([](SpSessionValues& s) {
    ++s.loginCount;
    s.loggedIn = true;
  });
  // The session is updated before the task is queued. The id is captured by value because the task
  // can run after this callback has returned.
  PostToEngine([user] { SpAccountLogin(user); });
}

// Mostly logs link states; only host type 83 changes the session. There, a con_status below 2
// closes the quote gate and 2 or more opens it, so 1 clears the subscription tracking and 2 starts
// a sync.
void OnConnectingReply(int32_t host_type, int32_t con_status) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  // localtime_r fills a local struct; plain localtime shares a static one between threads.
  localtime_r(&t, &local);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  char when[256];
  std::snprintf(when, sizeof when, "Time: %u:%u:%u:%u", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<unsigned>(ms));
  const char* name = "其他链路";
  if (host_type == 80 || host_type == 81) {
    name = "交易事务(80/81)";
    std::printf("\n%s Host type :[%d][%d]Transaction... Please wait!\n", when, host_type, con_status);
  } else if (host_type == 83) {
    name = "行情端口(83)";
    std::printf("\n%s Host type :[%d][%d]Quote price port... Please wait\n", when, host_type, con_status);
    if (con_status < 2) {
      SpSession::Get().Update([](SpSessionValues& s) { s.quotePortReady = false; });
      ClearSubscriptionTracking();
      spdlog::debug("[SP行情] 行情端口未就绪 host_type=83 con_status={}，已清除本地订阅跟踪", con_status);
    } else {
      // Set before the sync is queued, because SyncPriceSubscriptions returns early while this
      // flag is false.
      SpSession::Get().Update([](SpSessionValues& s) { s.quotePortReady = true; });
      spdlog::info("[SP行情] 行情端口已就绪 host_type=83 con_status={}，开始按持仓同步 SubscribePrice",
                   con_status);
      PostToEngine([] { SyncPriceSubscriptions(); });
    }
  } else if (host_type == 88) {
    name = "资讯链路(88)";
    std::printf("\n%s Host type :[%d][%d]Information Link... Please wait!\n", when, host_type, con_status);
  }
  spdlog::info(
      "[SP交易柜台] ConnectingReply: {} host_type={} con_status={} （con_status 含义见 SP "
      "文档，常见为连接阶段/就绪状态）",
      name, host_type, con_status);
}

// Ends the account-level stage that SpAccountLogin began. Both outcomes call ReconcileAfterLogin,
// so a refused account does not hold that step back.
void OnAccountLoginReply(char* acc_no, int32_t ret_code, char* ret_msg) {
  const std::string acc = Text(acc_no);
  if (ret_code != 0) {
    spdlog::error("[SP交易柜台] AccountLoginReply: 账户级登录失败 accNo={} ret_code={} msg={}", acc, ret_code,
                  Text(ret_msg));
    CStrategyCenterClient::Report(1, fmt::format("[SP] 账户 {} 登录失败: {}", acc, Text(ret_msg)));
    CStrategyCenterClient::ReportLoginFailure(
        fmt::format("登录失败, 账户: {}, 原因：{}", acc, Text(ret_msg)));
    ReconcileAfterLogin();
    return;
  }
  spdlog::info(
      "[SP交易柜台] AccountLoginReply: 账户级登录成功 accNo={}（此后应收到 AccountInfoPush / AccBal 等）",
      acc);
  // Keeps at most 15 characters: an 18-character number loses its last three, a shorter one is
  // unchanged. The other writers of currentAccNo cut the same way, and comparisons with it must
  // allow for that.
  SpSession::Get().Update([&](SpSessionValues& s) { s.currentAccNo = acc.substr(0, 15); });
  CStrategyCenterClient::Report(1, fmt::format("[SP] 账户 {} 登录成功", acc));
  PostToEngine([] { SyncPriceSubscriptions(); });
  ReconcileAfterLogin();
}

// Reports the figures, remembers the account, then stores the funds before NotifySpFunds, so the
// notice goes out after the new figures are in.
void OnAccountInfoPush(SPApiAccInfo* info) {
  if (!info) return;
  const std::string acc = RawSpText(info->AccNo);
  const double* a = info->Amounts;
  // Labels pair with values by position, and the indices do not run in sequence: a[5] comes before
  // a[4], and a[3] is last. Moving a label means moving its argument too.
  const std::string text = fmt::format(
      "[资金通知] 账号={} 资产净值={} 购买力={} 现金结余={} 冻结金额={} 盈亏={} 手续费={} 股票市值={} "
      "交易金额={} 原始保證金={} "
      "基本保証金={} 市值={} 追收金额={}",
      acc, a[0], a[1], a[2], a[5], a[4], a[15], a[14], a[13], a[10], a[11], a[17], a[3]);
  CStrategyCenterClient::Report(1, text);
  spdlog::info("[SP资金] {}", text);
  SpSession::Get().Update([&](SpSessionValues& s) { s.currentAccNo = acc.substr(0, 15); });
  StoreSpFunds(*info);
  NotifySpFunds();
}

// The per-currency amounts are only printed and logged here, not stored; the push serves as a
// trigger for another funds notice.
void OnBalancePush(SPApiAccBal* bal) {
  if (!bal) return;
  const std::string ccy = RawSpText(bal->Ccy);
  std::printf(
      "\nAccBal:  Ccy=%s , CashBf=%f , NotYetValue=%f , TodayCash=%f , TodayOut=%f,  Unpresented=%f \n",
      ccy.c_str(), bal->CashBf, bal->NotYetValue, bal->TodayCash, bal->TodayOut, bal->Unpresented);
  spdlog::info(
      "[SP资金] AccBal 推送: Ccy={} CashBf={} NotYetValue={} TodayCash={} TodayOut={} Unpresented={}", ccy,
      bal->CashBf, bal->NotYetValue, bal->TodayCash, bal->TodayOut, bal->Unpresented);
  NotifySpFunds();
}

// Returns 0 for a quantity of zero or less, which also avoids the division by zero. An amount of
// 300 over 3 gives 100.
double Average(double amount, int32_t qty) {
  return qty > 0 ? amount / qty : 0;
}

// Shared tail of both position callbacks. The position is applied before it is published, and the
// price sync is queued last because it works from the updated list of held products. The queued
// task captures nothing, so it does not depend on pos after the callback ends.
void AfterPosition(SPApiPos* pos, const std::string& text) {
  CStrategyCenterClient::Report(1, text);
  spdlog::info("{}", text);
  ApplySpPosition(pos);
  PublishSpPositions();
  PostToEngine([] { SyncPriceSubscriptions(); });
}

void OnPositionPush(SPApiPos* pos) {
  if (!pos) return;
  // PL is preferred, and a value of exactly 0 falls back to PLBaseCcy.
  const double profit = pos->PL != 0 ? pos->PL : pos->PLBaseCcy;
  AfterPosition(
      pos,
      fmt::format("[持仓通知] 合约={} 方向={}, 昨仓={} 昨日市值={} 昨日均价={} 今日长仓={} 今日长仓金额={} "
                  "今日长仓均价={} 今日短仓={} 今日短仓金额={} 今日短仓均价={} 盈亏={}",
                  RawSpText(pos->ProdCode), pos->LongShort, pos->Qty, pos->TotalAmt,
                  Average(pos->TotalAmt, pos->Qty), pos->LongQty, pos->LongTotalAmt,
                  Average(pos->LongTotalAmt, pos->LongQty), pos->ShortQty, pos->ShortTotalAmt,
                  Average(pos->ShortTotalAmt, pos->ShortQty), profit));
}

// Like OnPositionPush, but prints the signed previous and net quantities that the helpers compute.
// Size and side are split for the log: a previous quantity of -3 prints as 3 with the short label,
// and 0 gets the flat label.
void OnUpdatedPositionPush(SPApiPos* pos) {
  if (!pos) return;
  const int32_t prev = SpSignedPrevQty(*pos);
  const int32_t net = SpNetQty(*pos);
  const double profit = pos->PL != 0 ? pos->PL : pos->PLBaseCcy;
  AfterPosition(
      pos,
      fmt::format("[持仓通知] 合约={} 方向={}, 昨仓={} 昨仓方向={}, 净仓={} 今日长仓={} 今日短仓={} 盈亏={} "
                  "(PL={} PLBaseCcy={})",
                  RawSpText(pos->ProdCode), pos->LongShort, std::abs(prev),
                  prev > 0   ? "多"
                  : prev < 0 ? "空"
                             : "平",
                  std::abs(net), pos->LongQty, pos->ShortQty, profit, pos->PL, pos->PLBaseCcy));
}

// Stores the price and does nothing else, without a log line, as price updates can arrive at a
// high rate.
void OnPriceUpdate(SPApiPrice* price) {
  if (price) StoreSpPrice(*price);
}

// Names called without a null test belong here. Optional functions, such as
// SPAPI_RegisterAccountLoginReply or the subscription calls, are left out because the code checks
// for them at the point of use.
constexpr const char* kRequiredExports[] = {
    "SPAPI_RegisterLoginReply",
    "SPAPI_RegisterConnectingReply",
    "SPAPI_RegisterOrderReport",
    "SPAPI_RegisterOrderRequestFailed",
    "SPAPI_RegisterAccountInfoPush",
    "SPAPI_RegisterAccountPositionPush",
    "SPAPI_RegisterUpdatedAccountPositionPush",
    "SPAPI_RegisterUpdatedAccountBalancePush",
    "SPAPI_RegisterTradeReport",
    "SPAPI_RegisterApiPriceUpdate",
    "SPAPI_SetLanguageId",
    "SPAPI_Initialize",
    "SPAPI_SetLoginInfo",
    "SPAPI_Login",
    "SPAPI_Logout",
    "SPAPI_Uninitialize",
    "SPAPI_AddOrder",
    "SPAPI_DeleteOrderBy",
};

}  // namespace

// Run this on the library before RegisterSpSessionCallbacks. It returns nullptr when the whole
// list resolves, otherwise the first absent name, which is a string literal and needs no freeing.
const char* FirstMissingRequiredExport(void* library) {
  for (const char* name : kRequiredExports) {
    if (!::dlsym(library, name)) return name;
  }
  return nullptr;
}

// Hooks the callbacks above into the loaded library. The output flag is only ever set to true, so
// the caller must start it as false to be able to read the result.
void RegisterSpSessionCallbacks(void* library, bool* account_login_registered) {
  // Calls whatever dlsym returns without testing it; a name passed here must be in
  // kRequiredExports or be looked up first, as is done for the account login reply.
  auto reg = [library](const char* name, void* callback) {
    reinterpret_cast<void (*)(void*)>(::dlsym(library, name))(callback);
  };
  reg("SPAPI_RegisterLoginReply", reinterpret_cast<void*>(&OnLoginReply));
  reg("SPAPI_RegisterConnectingReply", reinterpret_cast<void*>(&OnConnectingReply));
  if (::dlsym(library, "SPAPI_RegisterAccountLoginReply")) {
    reg("SPAPI_RegisterAccountLoginReply", reinterpret_cast<void*>(&OnAccountLoginReply));
    spdlog::info("[SP交易柜台] 已注册 AccountLoginReply 回调");
    *account_login_registered = true;
  } else {
    spdlog::warn("[SP交易柜台] 未找到 SPAPI_RegisterAccountLoginReply（部分 DLL 版本可能无此导出）");
  }
  reg("SPAPI_RegisterAccountInfoPush", reinterpret_cast<void*>(&OnAccountInfoPush));
  reg("SPAPI_RegisterAccountPositionPush", reinterpret_cast<void*>(&OnPositionPush));
  reg("SPAPI_RegisterUpdatedAccountPositionPush", reinterpret_cast<void*>(&OnUpdatedPositionPush));
  reg("SPAPI_RegisterUpdatedAccountBalancePush", reinterpret_cast<void*>(&OnBalancePush));
  reg("SPAPI_RegisterApiPriceUpdate", reinterpret_cast<void*>(&OnPriceUpdate));
}

// Prepares the session, initialises the library, merges credentials, sets the login data and
// submits the login. It returns the first non-zero code from Initialize, or else the code from
// Login. Zero means only that the request was accepted; OnLoginReply brings the real outcome.
int SpLogin(const T_AppConfig& config) {
  const SpInvestorCredentials& cred = config.credentials;
  const SpTradeConfig& st = config.sp_trade;
  SpSession::Get().Update([&](SpSessionValues& s) {
    s.accountLoginNo = cred.account;
    s.symbolMap = st.symbol_map;
    // emplace does not overwrite, so a mapping for the same symbol in the configuration wins over
    // these two defaults.
    s.symbolMap.emplace("NQCM", "NQM6");
    s.symbolMap.emplace("NQC0", "NQM6");
  });
  std::printf("\n:_______________________________________________\n");
  std::printf("\n|======           SP API Login            ======|\n");
  std::printf("\n|_______________________________________________|\n");
  auto& api = SpApi();
  api.SetLanguageId(0);
  const int init = api.Initialize();
  std::printf("\nInitialize Result %s\n", init == 0 ? "Succeed" : "Fail");
  spdlog::info("[SP交易柜台] SPAPI_Initialize() -> {} ({})", init, init == 0 ? "成功" : "失败");
  if (init != 0) return init;

  // Mutable copies, since SetLoginInfo is given writable buffers through data(). They stay alive
  // until this function returns, which covers the Login call as well.
  std::string app_id = cred.app_id;
  std::string license = cred.auth_code;
  std::string user_id = cred.account;
  std::string password = cred.password;
  SpSession::Get().Update([&](SpSessionValues& s) { s.configuredUserId = cred.account; });
  const SpHostChoice host = ResolveSpHost(config);
  spdlog::info("[SP交易柜台] 登录机房: {}:{} 来源={} broker_id={}", host.host, host.port, host.source,
               cred.broker_id);
  // For this and the next three fields the credentials win and YAML only fills a gap: remote "A"
  // with local "B" sends "A", an empty remote value sends "B", and with both empty an empty string
  // is sent.
  if (!st.license_code.empty()) {
    if (!cred.auth_code.empty()) {
      spdlog::info("[SP交易柜台] 已忽略 sp-dorvan.yml sp-trade.license_code，使用策略中心远程 auth_code");
    } else {
      license = st.license_code;
    }
  }
  if (!st.app_id.empty()) {
    if (!cred.app_id.empty()) {
      spdlog::info("[SP交易柜台] 已忽略 sp-dorvan.yml sp-trade.app_id，使用策略中心远程 app_id");
    } else {
      app_id = st.app_id;
    }
  }
  if (!st.user_id.empty()) {
    if (!cred.account.empty()) {
      spdlog::info("[SP交易柜台] 已忽略 sp-dorvan.yml sp-trade.user_id={}，使用策略中心远程 trade_account={}",
                   st.user_id, cred.account);
    } else {
      user_id = st.user_id;
      // Keeps the session in step with the id actually sent; OnLoginReply compares the broker's id
      // against it.
      SpSession::Get().Update([&](SpSessionValues& s) { s.configuredUserId = st.user_id; });
    }
  }
  if (!st.password.empty()) {
    if (!cred.password.empty()) {
      spdlog::info("[SP交易柜台] 已忽略 sp-dorvan.yml sp-trade.password，使用策略中心远程 trade_password");
    } else {
      password = st.password;
    }
  }
  std::printf("HOST: %s\nPORT: %d\nLICENSE: %s\nAPPID: %s\nUSERID: %s\nPASSWORD: %s\n", host.host.c_str(),
              host.port, kHidden, app_id.c_str(), user_id.c_str(), kHidden);
  // Taken from cred.account alone. When the user id came from YAML instead, this stays empty and
  // SpAccountLogin later skips the account stage.
  const std::string acc = SpSession::Get().Snapshot().accountLoginNo;
  spdlog::info(
      "[SP交易柜台] 准备登录: host={} port={} broker_id={} app_id={} user_id={} password=(已隐藏) "
      "license=(已隐藏) 账户登录用 accNo={}",
      host.host, host.port, cred.broker_id, app_id, user_id,
      acc.empty() ? "(空，将无法 SPAPI_AccountLogin)" : acc);
  std::string host_buf = host.host;
  api.SetLoginInfo(host_buf.data(), host.port, license.data(), app_id.data(), user_id.data(),
                   password.data());
  // Cleared before Login, because a connecting reply may arrive as soon as the login starts;
  // clearing it afterwards could wipe out a ready state just reported.
  SpSession::Get().Update([](SpSessionValues& s) { s.quotePortReady = false; });
  const int rc = api.Login();
  spdlog::info(
      "[SP交易柜台] SPAPI_Login() 同步返回 rc={} （0 通常表示请求已提交，用户级结果请看 LoginReply 回调）",
      rc);
  return rc;
}

// Second login stage, queued by OnLoginReply. Each path leads to ReconcileAfterLogin: directly
// when the call is impossible, needless or refused, and through OnAccountLoginReply when the
// request was accepted.
void SpAccountLogin(const std::string& user_id) {
  auto fn = SpApi().AccountLogin;
  if (!fn) {
    spdlog::error("[SP交易柜台] SPAPI_AccountLogin 未从 DLL 解析，无法做账户登录");
    ReconcileAfterLogin();
    return;
  }
  const std::string acc = SpSession::Get().Snapshot().accountLoginNo;
  if (acc.empty()) {
    spdlog::warn(
        "[SP交易柜台] investor.trade_account 为空，跳过 SPAPI_AccountLogin；可能收不到 AccountInfo/AccBal "
        "资金推送，请在策略中心核对交易账号");
    ReconcileAfterLogin();
    return;
  }
  // Case is ignored, so "ABC1" and "abc1" count as the same account. As no account reply will
  // follow, currentAccNo is set here.
  if (zov::EqualsIgnoreCase(acc, user_id)) {
    spdlog::info(
        "[SP交易柜台] trade_account 与用户级登录 user_id 相同 ({})，跳过 "
        "SPAPI_AccountLogin，避免重复账户登录",
        acc);
    SpSession::Get().Update([&](SpSessionValues& s) { s.currentAccNo = acc.substr(0, 15); });
    ReconcileAfterLogin();
    return;
  }
  std::string user = user_id;
  std::string acc_buf = acc;
  const int rc = fn(user.data(), acc_buf.data());
  spdlog::info(
      "[SP交易柜台] 已调用 SPAPI_AccountLogin(user_id={}, accNo={}) 同步返回值={}（账户级结果见 "
      "AccountLoginReply）",
      user_id, acc, rc);
  // No reply follows a refused call: the books are read now.
  if (rc != 0) ReconcileAfterLogin();
}

// Brings price subscriptions in line with the products held. It is queued when the quote port
// becomes ready, after an account login and after a position change. Returning early while the
// port is down loses nothing, since the port's ready report queues another run.
void SyncPriceSubscriptions() {
  auto& api = SpApi();
  if (!api.SubscribePrice) return;
  // One snapshot supplies both the readiness flag and the user id, so the two belong to the same
  // moment.
  const SpSessionValues session = SpSession::Get().Snapshot();
  if (!session.quotePortReady) {
    spdlog::debug(
        "[SP行情] 行情端口(host_type=83)未就绪，跳过 SubscribePrice（待 ConnectingReply con_status>=2）");
    return;
  }
  // GetPriceByCode is optional in the library; a null pointer tells the sync that it has no such
  // lookup.
  SyncSubscriptions(SpPositionProducts(), session.EffectiveUserId(), api.SubscribePrice,
                    api.GetPriceByCode ? &GetSpPriceByCode : nullptr);
}

// Takes the session down in reverse: prices first, then positions, the user logout and finally the
// library. Local state is cleared even if no library is bound.
void SpLogout() {
  auto& api = SpApi();
  std::printf("\nLogout....");
  std::string user = SpSession::Get().EffectiveUserId();
  spdlog::info("[SP交易柜台] 正在 SPAPI_Logout user_id={}", user);
  // The quote flag falls before the unsubscribe, so a price sync still waiting in the engine queue
  // returns early and does not subscribe again.
  SpSession::Get().Update([](SpSessionValues& s) {
    s.quotePortReady = false;
    s.loggedIn = false;
  });
  UnsubscribeAllPrices(user, api.SubscribePrice);
  // Publishing after the clear passes on the emptied positions, so the last holdings do not linger
  // with those who read them.
  ClearSpPositions();
  PublishSpPositions();
  // Nothing bound (no library, or unloaded already): nothing to log out of.
  if (!api.Logout) return;
  const int rc = api.Logout(user.data());
  std::printf("\nLogout Req[userid:%s], return:%d", user.c_str(), rc);
  spdlog::info("[SP交易柜台] SPAPI_Logout -> {}", rc);
  // A refused logout stops here: the confirmed id is kept and the library stays initialised, so
  // the call can be made again.
  if (rc != 0) return;
  // Clearing the session's id does not affect the next call, because user was copied at the top.
  SpSession::Get().Update([](SpSessionValues& s) { s.confirmedUserId.clear(); });
  if (!api.Uninitialize) return;
  const int un = api.Uninitialize(user.data());
  std::printf("%s", un == 0    ? "\nUninitialize DLL\n"
                    : un == -1 ? "\nUsers Not Logout\n"
                               : "\nUninitialize DLL Catch\n");
  spdlog::info("[SP交易柜台] SPAPI_Uninitialize -> {}", un);
}

}  // namespace quorvel::gateway::sp
