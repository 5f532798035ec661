/*
 * Keeps a WebSocket session with the message centre and wakes the gateway's shutdown watcher when
 * its own investor is being stopped. An opened connection leads to a login, an accepted login to
 * the subscription, and a matching push to the condition variable; without required login, opening
 * subscribes directly. Closing or failing schedules a reconnect unless stopping_ is set, and the
 * new connection goes through the same steps. Handlers read the user id, token, shutdown condition
 * and login mode without a lock, so set these before Connect. Log wording comes from a table per
 * gateway and does not affect behaviour.
 */
#include "quorvel/gateway/message_push_client.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <exception>

#include "message_push.pb.h"
#include "quorvel/gateway/service_links.h"

namespace quorvel::gateway {

namespace {
// Gives log lines an address by which to match the open and close of one connection. It is null
// once the connection is gone, and is not meant to be dereferenced.
const void* HandleId(const zov::network::connection_hdl& hdl) {
  return hdl.lock().get();
}

using Line = MessageCentreLine;

// The base table that the other two start from. Members not set here, such as subscribe_sent or
// reconnecting, keep their empty text, and Write skips them.
MessageCentreTexts MakeCommonTexts() {
  MessageCentreTexts t;
  t.investor_set = {Line::kInfo,
                    "[消息中心] 本机投资人 investor_id={investor}，将订阅频道 investorstatus.{investor}"};
  t.shutdown_set = {Line::kInfo, "[消息中心] 已注册退出条件变量 shutdown_cv"};
  t.shutdown_missing = {Line::kError, "[消息中心] shutdown_cv 为空，收到 INVESTOR_STOPPING 将无法退出"};
  t.opened = {Line::kInfo, "[消息中心] WebSocket 已连接 {url} (hdl={hdl})"};
  t.login_sent = {Line::kInfo, "[消息中心] 已发送登录请求 user_id={user} token_len={token_len}"};
  t.no_credentials = {
      Line::kError,
      "[消息中心] 未配置 user_id/token，跳过登录——将无法接收 investorstatus.INVESTOR_STOPPING 退出推送"};
  t.login_refused = {Line::kError, "[消息中心] 登录失败 code={code} message={message}"};
  t.logged_in = {Line::kInfo, "[消息中心] 登录成功 user_id={user} login_time={login_time}"};
  t.subscription_requested = {Line::kInfo, "[消息中心] 已请求订阅 {channel}"};
  t.unparsable = {Line::kWarn, "[消息中心] 解析消息失败"};
  t.subscribed = {Line::kInfo, "[消息中心] 订阅成功 {count} 个频道"};
  t.subscribe_failed = {Line::kWarn, "[消息中心] 订阅失败 channel_count={count} msg={message}"};
  t.server_error = {Line::kError, "[消息中心] 服务端错误 code={code} msg={message} type={type}"};
  t.status_push = {
      Line::kInfo,
      "[消息中心] 收到投资者状态推送 investor_id={investor} status={status} 本机 investor_id={own}"};
  t.other_investor = {
      Line::kWarn,
      "[消息中心] 推送 investor_id={investor} 与本机 investor_id={own} 不一致，忽略 INVESTOR_STOPPING"};
  t.stopping = {Line::kWarn, "[消息中心] 收到 INVESTOR_STOPPING，通知 {program} 退出进程"};
  t.stopping_without_cv = {Line::kError, "[消息中心] 收到 INVESTOR_STOPPING 但 shutdown_cv 未注册"};
  t.closing = {Line::kInfo, "[消息中心] 正在关闭连接 {url}"};
  t.closed = {Line::kWarn, "[消息中心] WebSocket 已断开 {url} (hdl={hdl}) stopping={stopping}"};
  t.failed = {Line::kError, "[消息中心] WebSocket 连接失败 {url} (hdl={hdl}) stopping={stopping}"};
  return t;
}

// The SP gateway's operators know a more talkative client.
MessageCentreTexts MakeSpTexts() {
  // Starting from the common table means a line not overridden below, such as login_sent or
  // closing, follows changes made there.
  MessageCentreTexts t = MakeCommonTexts();
  t.shutdown_set = {Line::kInfo, "[消息中心] 已注册主线程退出条件变量 shutdown_cv"};
  t.shutdown_missing = {Line::kError, "[消息中心] shutdown_cv 为空，收到 INVESTOR_STOPPING 将无法唤醒主线程"};
  t.no_credentials = {
      Line::kError,
      "[消息中心] 未配置 user_id/token，跳过登录——将无法接收 investorstatus.INVESTOR_STOPPING "
      "退出推送（请在 YAML message_center 配置 user_id 与 token/apikey）"};
  t.login_refused = {
      Line::kError,
      "[消息中心] 登录失败 code={code} message={message}——无法订阅 investorstatus，退出终端推送无效"};
  t.subscription_requested = {Line::kInfo,
                              "[消息中心] 已请求订阅 {channel}（策略中心 StopTradeInvestor 将向该 Redis "
                              "频道发布 INVESTOR_STOPPING）"};
  t.no_investor = {Line::kError,
                   "[消息中心] trading_center.investor_id 为 0，未订阅任何频道，无法接收退出终端推送"};
  t.subscribe_sent = {Line::kInfo, "[消息中心] 发送订阅请求 channel={channel}"};
  t.unparsable = {Line::kWarn, "[消息中心] 解析 PushMessage 失败 payload_bytes={bytes}"};
  t.subscribed_channel = {Line::kInfo, "[消息中心]   成功频道: {channel}"};
  t.subscribe_failed = {Line::kWarn,
                        "[消息中心] 订阅失败 failed={count} msg={message}（未订阅则收不到退出终端推送）"};
  t.failed_channel = {Line::kWarn, "[消息中心]   失败频道: {channel}"};
  t.subscribe_answer = {Line::kWarn, "[消息中心] 订阅应答 code={code} msg={message}"};
  t.other_member = {Line::kDebug, "[消息中心] 收到其它类型 PushMessage"};
  t.status_push = {Line::kInfo,
                   "[消息中心] 收到投资者状态推送 push_investor_id={investor} status={status}({status_name}) "
                   "本机订阅 investor_id={own} authenticated={authenticated}"};
  t.other_investor = {Line::kWarn,
                      "[消息中心] 推送 investor_id={investor} 与本机 trading_center.investor_id={own} "
                      "不一致，请核对策略中心 StopTradeInvestor 与 sp-dorvan 配置"};
  t.stopping = {Line::kWarn,
                "[消息中心] 收到退出 sp-dorvan 交易托管通知(INVESTOR_STOPPING)，notify 主线程 shutdown_cv"};
  t.stopping_without_cv = {Line::kError,
                           "[消息中心] 收到 INVESTOR_STOPPING 但 shutdown_cv 未注册，主线程无法退出"};
  t.closed = {
      Line::kWarn,
      "[消息中心] WebSocket 已断开 {url} (hdl={hdl}) authenticated={authenticated} stopping={stopping}"};
  t.not_reconnecting = {Line::kInfo, "[消息中心] 进程退出中，不再重连"};
  t.reconnecting = {Line::kInfo, "[消息中心] 尝试重新连接..."};
  return t;
}

// Replaces four lines of the common table. A text may use fewer fields than its call passes:
// `closed` names only {hdl} here.
MessageCentreTexts MakeIbTexts() {
  MessageCentreTexts t = MakeCommonTexts();
  t.opened = {Line::kInfo, "连接成功, 消息推送中心：{url}"};
  t.status_push = {Line::kInfo, "investor_id={investor} status={status}"};
  t.closed = {Line::kWarn, "[{hdl}] 连接断开"};
  t.failed = {Line::kError, "[{hdl}] 连接失败"};
  return t;
}

// Takes the number so that a status this build does not know still gets a printable name.
const char* StatusName(int status) {
  if (status == message_push::INVESTOR_STARTING) return "INVESTOR_STARTING";
  if (status == message_push::INVESTOR_STOPPING) return "INVESTOR_STOPPING";
  return "UNKNOWN";
}

// Formats one table line and logs it at the line's level. Arguments are matched by name: one the
// text does not use is ignored, while a field the call does not pass makes fmt throw, and the raw
// text is logged instead.
template <typename... Args>
void Write(const MessageCentreLine& line, const Args&... args) {
  if (line.text == nullptr || *line.text == '\0') return;
  std::string text;
  try {
    // The text comes from a table at run time, so fmt cannot check it while compiling; hence the
    // catch below.
    text = fmt::format(fmt::runtime(line.text), args...);
  } catch (const fmt::format_error&) {
    text = line.text;  // a table's mistake must not end a handler
  }
  switch (line.level) {
    case MessageCentreLine::kDebug:
      spdlog::debug("{}", text);
      break;
    case MessageCentreLine::kInfo:
      spdlog::info("{}", text);
      break;
    case MessageCentreLine::kWarn:
      spdlog::warn("{}", text);
      break;
    case MessageCentreLine::kError:
      spdlog::error("{}", text);
      break;
  }
}
}  // namespace

// Built on first use, and the language makes that initialisation thread-safe. Clients keep the
// table's address, which is why a static is returned and not a temporary.
const MessageCentreTexts& CommonMessageCentreTexts() {
  static const MessageCentreTexts texts = MakeCommonTexts();
  return texts;
}

const MessageCentreTexts& SpMessageCentreTexts() {
  static const MessageCentreTexts texts = MakeSpTexts();
  return texts;
}

const MessageCentreTexts& IbMessageCentreTexts() {
  static const MessageCentreTexts texts = MakeIbTexts();
  return texts;
}

// Creates the client on first use and again once the current one is spent. Callers holding the old
// pointer keep the stopped client, and a fresh one starts with default settings, so the setters
// must be called again.
std::shared_ptr<CMessagePushClient> CMessagePushClient::Instance() {
  static std::mutex instance_mutex;
  static std::shared_ptr<CMessagePushClient> instance;
  std::lock_guard<std::mutex> lock(instance_mutex);
  if (!instance || instance->spent_.load()) instance = std::make_shared<CMessagePushClient>();
  return instance;
}

CMessagePushClient::CMessagePushClient() = default;

// Goes through the helper, which applies the transport rule to the URL. Calling the base's Connect
// on this object would bypass that rule.
bool CMessagePushClient::Connect(const std::string& url, int timer_interval_ms) {
  return ConnectServiceWebSocket(*this, url, timer_interval_ms);
}

// Stops the loop while this class's members still exist, because the handlers use them. stopping_
// is set first so that a close caused by this does not schedule a reconnect. Exceptions are caught
// because one leaving a destructor ends the process.
CMessagePushClient::~CMessagePushClient() {
  stopping_.store(true);
  try {
    websocket_client::Stop();
  } catch (const std::exception& e) {
    spdlog::warn("websocket_client::stop: {}", e.what());
  }
}

void CMessagePushClient::SetInvestorId(int32_t investor_id) {
  investor_id_.store(investor_id);
  // Lets closes and failures reconnect again, but leaves spent_ set: a client that ran Stop is
  // still replaced by Instance.
  stopping_.store(false);
  Write(Texts().investor_set, fmt::arg("investor", investor_id));
}

void CMessagePushClient::SetUserId(std::string user_id) {
  user_id_ = std::move(user_id);
}

void CMessagePushClient::SetToken(std::string token) {
  token_ = std::move(token);
}

// A null pointer is accepted and logged as missing. A later stop push then gets as far as its log
// line and wakes nobody.
void CMessagePushClient::SetShutdownCondition(std::shared_ptr<std::condition_variable> shutdown_cv) {
  shutdown_cv_ = std::move(shutdown_cv);
  Write(shutdown_cv_ ? Texts().shutdown_set : Texts().shutdown_missing);
}

void CMessagePushClient::SetStatusCallback(std::function<void(int)> callback) {
  std::lock_guard<std::mutex> lock(callback_mutex_);
  status_callback_ = std::move(callback);
}

// Shares the callback's mutex because ActOnInvestorStatus reads the name while handling a push.
void CMessagePushClient::SetProgramName(std::string program_name) {
  std::lock_guard<std::mutex> lock(callback_mutex_);
  program_name_ = std::move(program_name);
}

void CMessagePushClient::SetLoginRequired(bool login_required) {
  login_required_ = login_required;
}

// Keeps the address only, so the table must outlive the client. The pointer is atomic, so a
// handler sees either the old table or the new one.
void CMessagePushClient::SetLogTexts(const MessageCentreTexts& texts) {
  texts_ = &texts;
}

// Copies the callback under the lock and calls it after release, so the callback may itself call
// SetStatusCallback without deadlock. Replacing it does not wait for a call already under way:
// what the old one captured must live until that call returns.
void CMessagePushClient::ReportStatus(int status) {
  std::function<void(int)> callback;
  {
    std::lock_guard<std::mutex> lock(callback_mutex_);
    callback = status_callback_;
  }
  if (callback) callback(status);
}

void CMessagePushClient::OnOpen(zov::network::connection_hdl hdl) {
  Write(Texts().opened, fmt::arg("url", url()), fmt::arg("hdl", HandleId(hdl)));
  // A new connection has not logged in, whatever the previous one had reached.
  logged_in_ = false;
  // Reported before Login, which may report kCentreFailed at once; the other order would leave
  // "connecting" as the last word.
  ReportStatus(kCentreConnecting);
  if (login_required_) {
    Login();
    return;
  }
  const int32_t investor_id = investor_id_.load();
  // Without a login this is where the subscription is sent. Investor 0 stands for "not set" and
  // subscribes to nothing.
  if (investor_id != 0) Subscribe(fmt::format("investorstatus.{}", investor_id));
}

// Sends the request and returns; the result arrives later through OnMessage and HandleLoginReply.
// With the user id or token empty it sends nothing, reports failure and leaves the connection
// open.
void CMessagePushClient::Login() {
  if (user_id_.empty() || token_.empty()) {
    Write(Texts().no_credentials);
    ReportStatus(kCentreFailed);
    return;
  }
  message_push::PushMessage msg;
  msg.mutable_user_login_req()->set_user_id(user_id_);
  msg.mutable_user_login_req()->set_token(token_);
  SendBinary(msg.SerializeAsString());
  Write(Texts().login_sent, fmt::arg("user", user_id_), fmt::arg("token_len", token_.size()));
}

// Sends the request without waiting. The answer comes back as a SubscriberRsp in OnMessage, where
// it is only logged.
void CMessagePushClient::Subscribe(const std::string& channel) {
  message_push::PushMessage msg;
  msg.mutable_subscriber_req()->add_channels(channel);
  SendBinary(msg.SerializeAsString());
  Write(Texts().subscribe_sent, fmt::arg("channel", channel));
}

// Decodes one payload and dispatches on which member of the message is set. A payload that does
// not parse is logged by size and dropped; the connection stays up.
void CMessagePushClient::OnMessage(zov::network::connection_hdl, const std::string& payload) {
  message_push::PushMessage msg;
  if (!msg.ParseFromString(payload)) {
    Write(Texts().unparsable, fmt::arg("bytes", payload.size()));
    return;
  }
  switch (msg.message_type_case()) {
    case message_push::PushMessage::kUserLoginRsp:
      HandleLoginReply(msg.user_login_rsp());
      break;
    case message_push::PushMessage::kInvestorStatusPush:
      HandleInvestorStatus(msg.investor_status_push());
      break;
    case message_push::PushMessage::kSubscriberRsp: {
      const auto& rsp = msg.subscriber_rsp();
      // The first matching branch wins. Code 0 with two accepted channels logs a count of 2 and
      // then each channel; code 0 with both lists empty reaches the last branch.
      if (rsp.code() == 0 && rsp.success_channels_size() > 0) {
        Write(Texts().subscribed, fmt::arg("count", rsp.success_channels_size()));
        for (const auto& channel : rsp.success_channels())
          Write(Texts().subscribed_channel, fmt::arg("channel", channel));
      } else if (rsp.failed_channels_size() > 0) {
        Write(Texts().subscribe_failed, fmt::arg("count", rsp.failed_channels_size()),
              fmt::arg("message", rsp.message()));
        for (const auto& channel : rsp.failed_channels())
          Write(Texts().failed_channel, fmt::arg("channel", channel));
      } else {
        Write(Texts().subscribe_answer, fmt::arg("code", rsp.code()), fmt::arg("message", rsp.message()));
      }
      break;
    }
    case message_push::PushMessage::kErrorRsp:
      Write(Texts().server_error, fmt::arg("code", msg.error_rsp().code()),
            fmt::arg("message", msg.error_rsp().message()), fmt::arg("type", msg.error_rsp().error_type()));
      break;
    default:
      Write(Texts().other_member);
      break;
  }
}

// Any code but 0 is a refusal: it is reported as failed, and nothing is retried or closed here. On
// success the subscription follows from here, so it is sent again after each login on a new
// connection.
void CMessagePushClient::HandleLoginReply(const message_push::UserLoginRsp& reply) {
  if (reply.code() != 0) {
    logged_in_ = false;
    ReportStatus(kCentreFailed);
    Write(Texts().login_refused, fmt::arg("code", reply.code()), fmt::arg("message", reply.message()));
    return;
  }
  logged_in_ = true;
  ReportStatus(kCentreLoggedIn);
  // Done on an accepted login, not on opening, so a centre that accepts connections but drops them
  // before login does not count as recovered.
  ResetReconnectBackoff();
  Write(Texts().logged_in, fmt::arg("user", reply.user_id()), fmt::arg("login_time", reply.login_time()));
  const int32_t investor_id = investor_id_.load();
  // The login stands and the status stays kCentreLoggedIn, but no channel is subscribed, so no
  // stop push is asked for.
  if (investor_id == 0) {
    Write(Texts().no_investor);
    return;
  }
  // Investor 7 gives "investorstatus.7", the same form OnOpen builds when no login is required;
  // change both together.
  const std::string channel = fmt::format("investorstatus.{}", investor_id);
  Subscribe(channel);
  Write(Texts().subscription_requested, fmt::arg("channel", channel));
}

void CMessagePushClient::HandleInvestorStatus(const message_push::InvestorStatusPush& push) {
  ActOnInvestorStatus(push);
  // Counted after the push was acted on, including those ignored, so a reader who sees the count
  // rise knows the handling is over.
  ++status_pushes_;
}

// Logs the push, then filters it: the status must be INVESTOR_STOPPING, the investor must be this
// gateway's, and a shutdown condition must be registered. A push that fails one of these returns
// early and leaves stop_notifications_ unchanged.
void CMessagePushClient::ActOnInvestorStatus(const message_push::InvestorStatusPush& push) {
  // Read once, so the logged id and the compared id agree even if SetInvestorId runs meanwhile.
  const int32_t own_id = investor_id_.load();
  const int status = static_cast<int>(push.status());
  Write(Texts().status_push, fmt::arg("investor", push.investor_id()), fmt::arg("status", status),
        fmt::arg("status_name", StatusName(status)), fmt::arg("own", own_id),
        fmt::arg("authenticated", logged_in_.load()));
  if (push.status() != message_push::INVESTOR_STOPPING) return;
  // Only a stop of this gateway's own investor may end it.
  if (push.investor_id() != own_id) {
    Write(Texts().other_investor, fmt::arg("investor", push.investor_id()), fmt::arg("own", own_id));
    return;
  }
  if (!shutdown_cv_) {
    Write(Texts().stopping_without_cv);
    return;
  }
  // Copied under the lock so that no logging happens while the mutex is held.
  std::string program;
  {
    std::lock_guard<std::mutex> lock(callback_mutex_);
    program = program_name_;
  }
  Write(Texts().stopping, fmt::arg("program", program));
  // Raised before the notify, so a thread woken by it can already see the count.
  ++stop_notifications_;
  shutdown_cv_->notify_all();
}

// Ends this client for good: spent_ makes the next Instance call build another. An exception from
// the base is logged and not passed on, so the closed status is still reported.
void CMessagePushClient::Stop() {
  // Set before the base's Stop, because closing the connection can run OnClose, which would
  // otherwise schedule a reconnect.
  stopping_.store(true);
  spent_.store(true);
  logged_in_ = false;
  Write(Texts().closing, fmt::arg("url", url()));
  try {
    websocket_client::Stop();
  } catch (const std::exception& e) {
    spdlog::warn("websocket_client::stop: {}", e.what());
  }
  // Reported after the loop was told to stop, even if OnClose already reported the same status; a
  // callback may therefore see it twice.
  ReportStatus(kCentreClosed);
}

void CMessagePushClient::OnClose(zov::network::connection_hdl hdl) {
  // Read once, so the logged value and the decision to reconnect cannot differ.
  const bool stopping = stopping_.load();
  // The exchange yields the login state from before the close for the log line and clears it in
  // the same step.
  Write(Texts().closed, fmt::arg("url", url()), fmt::arg("hdl", HandleId(hdl)),
        fmt::arg("authenticated", logged_in_.exchange(false)), fmt::arg("stopping", stopping));
  ReportStatus(kCentreClosed);
  if (stopping) {
    Write(Texts().not_reconnecting);
    return;
  }
  Write(Texts().reconnecting);
  ScheduleReconnect();
}

// Handles a connection that could not be established. Unlike OnClose it reports kCentreFailed and
// writes no reconnecting line, but the retry rule is the same: none while stopping.
void CMessagePushClient::OnFail(zov::network::connection_hdl hdl) {
  const bool stopping = stopping_.load();
  Write(Texts().failed, fmt::arg("url", url()), fmt::arg("hdl", HandleId(hdl)),
        fmt::arg("stopping", stopping));
  logged_in_ = false;
  ReportStatus(kCentreFailed);
  if (!stopping) ScheduleReconnect();
}

}  // namespace quorvel::gateway
