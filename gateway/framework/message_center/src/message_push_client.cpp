#include "quorvel/gateway/message_push_client.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <exception>

#include "message_push.pb.h"

namespace quorvel::gateway {

namespace {
const void* HandleId(const zov::network::connection_hdl& hdl) {
  return hdl.lock().get();
}
}  // namespace

std::shared_ptr<CMessagePushClient> CMessagePushClient::Instance() {
  static std::mutex instance_mutex;
  static std::shared_ptr<CMessagePushClient> instance;
  std::lock_guard<std::mutex> lock(instance_mutex);
  if (!instance || instance->spent_.load()) instance = std::make_shared<CMessagePushClient>();
  return instance;
}

CMessagePushClient::CMessagePushClient() = default;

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
  stopping_.store(false);
  spdlog::info("[消息中心] 本机投资人 investor_id={}，将订阅频道 investorstatus.{}", investor_id,
               investor_id);
}

void CMessagePushClient::SetUserId(std::string user_id) {
  user_id_ = std::move(user_id);
}

void CMessagePushClient::SetToken(std::string token) {
  token_ = std::move(token);
}

void CMessagePushClient::SetShutdownCondition(std::shared_ptr<std::condition_variable> shutdown_cv) {
  shutdown_cv_ = std::move(shutdown_cv);
  if (shutdown_cv_) {
    spdlog::info("[消息中心] 已注册退出条件变量 shutdown_cv");
  } else {
    spdlog::error("[消息中心] shutdown_cv 为空，收到 INVESTOR_STOPPING 将无法退出");
  }
}

void CMessagePushClient::SetStatusCallback(std::function<void(int)> callback) {
  std::lock_guard<std::mutex> lock(callback_mutex_);
  status_callback_ = std::move(callback);
}

void CMessagePushClient::SetProgramName(std::string program_name) {
  std::lock_guard<std::mutex> lock(callback_mutex_);
  program_name_ = std::move(program_name);
}

void CMessagePushClient::SetLoginRequired(bool login_required) {
  login_required_ = login_required;
}

void CMessagePushClient::SetIbLogTexts(bool ib_texts) {
  ib_texts_ = ib_texts;
}

void CMessagePushClient::ReportStatus(int status) {
  std::function<void(int)> callback;
  {
    std::lock_guard<std::mutex> lock(callback_mutex_);
    callback = status_callback_;
  }
  if (callback) callback(status);
}

void CMessagePushClient::OnOpen(zov::network::connection_hdl hdl) {
  if (ib_texts_) {
    spdlog::info("连接成功, 消息推送中心：{}", url());
  } else {
    spdlog::info("[消息中心] WebSocket 已连接 {} (hdl={})", url(), HandleId(hdl));
  }
  ReportStatus(kCentreConnecting);
  if (login_required_) {
    Login();
    return;
  }
  const int32_t investor_id = investor_id_.load();
  if (investor_id != 0) Subscribe(fmt::format("investorstatus.{}", investor_id));
}

void CMessagePushClient::Login() {
  if (user_id_.empty() || token_.empty()) {
    spdlog::error(
        "[消息中心] 未配置 user_id/token，跳过登录——将无法接收 investorstatus.INVESTOR_STOPPING 退出推送");
    ReportStatus(kCentreFailed);
    return;
  }
  message_push::PushMessage msg;
  msg.mutable_user_login_req()->set_user_id(user_id_);
  msg.mutable_user_login_req()->set_token(token_);
  SendBinary(msg.SerializeAsString());
  spdlog::info("[消息中心] 已发送登录请求 user_id={} token_len={}", user_id_, token_.size());
}

void CMessagePushClient::Subscribe(const std::string& channel) {
  message_push::PushMessage msg;
  msg.mutable_subscriber_req()->add_channels(channel);
  SendBinary(msg.SerializeAsString());
}

void CMessagePushClient::OnMessage(zov::network::connection_hdl, const std::string& payload) {
  message_push::PushMessage msg;
  if (!msg.ParseFromString(payload)) {
    spdlog::warn("[消息中心] 解析消息失败");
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
      if (rsp.code() == 0 && rsp.success_channels_size() > 0) {
        spdlog::info("[消息中心] 订阅成功 {} 个频道", rsp.success_channels_size());
      } else if (rsp.failed_channels_size() > 0) {
        spdlog::warn("[消息中心] 订阅失败 channel_count={} msg={}", rsp.failed_channels_size(),
                     rsp.message());
      }
      break;
    }
    case message_push::PushMessage::kErrorRsp:
      spdlog::error("[消息中心] 服务端错误 code={} msg={} type={}", msg.error_rsp().code(),
                    msg.error_rsp().message(), msg.error_rsp().error_type());
      break;
    default:
      break;
  }
}

void CMessagePushClient::HandleLoginReply(const message_push::UserLoginRsp& reply) {
  if (reply.code() != 0) {
    ReportStatus(kCentreFailed);
    spdlog::error("[消息中心] 登录失败 code={} message={}", reply.code(), reply.message());
    return;
  }
  ReportStatus(kCentreLoggedIn);
  ResetReconnectBackoff();
  spdlog::info("[消息中心] 登录成功 user_id={} login_time={}", reply.user_id(), reply.login_time());
  const int32_t investor_id = investor_id_.load();
  if (investor_id == 0) return;
  const std::string channel = fmt::format("investorstatus.{}", investor_id);
  Subscribe(channel);
  spdlog::info("[消息中心] 已请求订阅 {}", channel);
}

void CMessagePushClient::HandleInvestorStatus(const message_push::InvestorStatusPush& push) {
  ActOnInvestorStatus(push);
  ++status_pushes_;
}

void CMessagePushClient::ActOnInvestorStatus(const message_push::InvestorStatusPush& push) {
  const int32_t own_id = investor_id_.load();
  if (ib_texts_) {
    spdlog::info("investor_id={} status={}", push.investor_id(), static_cast<int>(push.status()));
  } else {
    spdlog::info("[消息中心] 收到投资者状态推送 investor_id={} status={} 本机 investor_id={}",
                 push.investor_id(), static_cast<int>(push.status()), own_id);
  }
  if (push.status() != message_push::INVESTOR_STOPPING) return;
  // Only a stop of this gateway's own investor may end it.
  if (push.investor_id() != own_id) {
    spdlog::warn("[消息中心] 推送 investor_id={} 与本机 investor_id={} 不一致，忽略 INVESTOR_STOPPING",
                 push.investor_id(), own_id);
    return;
  }
  if (!shutdown_cv_) {
    spdlog::error("[消息中心] 收到 INVESTOR_STOPPING 但 shutdown_cv 未注册");
    return;
  }
  std::string program;
  {
    std::lock_guard<std::mutex> lock(callback_mutex_);
    program = program_name_;
  }
  spdlog::warn("[消息中心] 收到 INVESTOR_STOPPING，通知 {} 退出进程", program);
  ++stop_notifications_;
  shutdown_cv_->notify_all();
}

void CMessagePushClient::Stop() {
  stopping_.store(true);
  spent_.store(true);
  spdlog::info("[消息中心] 正在关闭连接 {}", url());
  try {
    websocket_client::Stop();
  } catch (const std::exception& e) {
    spdlog::warn("websocket_client::stop: {}", e.what());
  }
  ReportStatus(kCentreClosed);
}

void CMessagePushClient::OnClose(zov::network::connection_hdl hdl) {
  const bool stopping = stopping_.load();
  if (ib_texts_) {
    spdlog::warn("[{}] 连接断开", HandleId(hdl));
  } else {
    spdlog::warn("[消息中心] WebSocket 已断开 {} (hdl={}) stopping={}", url(), HandleId(hdl), stopping);
  }
  ReportStatus(kCentreClosed);
  if (!stopping) ScheduleReconnect();
}

void CMessagePushClient::OnFail(zov::network::connection_hdl hdl) {
  const bool stopping = stopping_.load();
  if (ib_texts_) {
    spdlog::error("[{}] 连接失败", HandleId(hdl));
  } else {
    spdlog::error("[消息中心] WebSocket 连接失败 {} (hdl={}) stopping={}", url(), HandleId(hdl), stopping);
  }
  ReportStatus(kCentreFailed);
  if (!stopping) ScheduleReconnect();
}

}  // namespace quorvel::gateway
