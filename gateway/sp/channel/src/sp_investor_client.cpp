#include "quorvel/gateway/sp/sp_investor_client.h"

#include <spdlog/spdlog.h>

#include "investor.pb.h"

namespace quorvel::gateway::sp {

namespace {
constexpr std::size_t kMaxQueuedFrames = 100'000;
}

SpInvestorClient::SpInvestorClient(std::shared_ptr<quorvel::gateway::IInvestorClientSpi> engine)
    : engine_(std::move(engine)) {}

SpInvestorClient::~SpInvestorClient() {
  Stop();
}

void SpInvestorClient::SetInvestorId(int32_t investor_id) {
  investor_id_ = investor_id;
}
void SpInvestorClient::SetApiKey(std::string api_key) {
  api_key_ = std::move(api_key);
}

void SpInvestorClient::Login() {
  investor::PushMessage message;
  message.mutable_user_login_req()->set_investor_id(investor_id_);
  message.mutable_user_login_req()->set_apikey(api_key_);
  SendBinary(message.SerializeAsString());
  spdlog::info("正在登录, 策略交易中心: {}", url());
}

void SpInvestorClient::Stop() {
  if (stopping_.exchange(true)) return;
  websocket_client::Stop();
}

bool SpInvestorClient::IsLoggedIn() const {
  std::lock_guard<std::mutex> lock(out_mutex_);
  return logged_in_;
}

void SpInvestorClient::SendPush(const investor::PushMessage& message) {
  std::string bytes = message.SerializeAsString();
  std::lock_guard<std::mutex> lock(out_mutex_);
  if (logged_in_ && queued_.empty() && SendBinary(bytes)) return;
  if (queued_.size() >= kMaxQueuedFrames) {
    spdlog::error("策略交易中心未登录，待发队列已满，丢弃最早一帧");
    queued_.pop_front();
  }
  queued_.push_back(std::move(bytes));
}

void SpInvestorClient::OnOpen(zov::network::connection_hdl) {
  spdlog::info("连接成功, 策略交易中心：{}", url());
  Login();
}

void SpInvestorClient::Reconnect() {
  {
    std::lock_guard<std::mutex> lock(out_mutex_);
    logged_in_ = false;
  }
  if (engine_) engine_->PostServerStatus(0, 0);
  if (!stopping_) ScheduleReconnect();
}

void SpInvestorClient::OnClose(zov::network::connection_hdl) {
  Reconnect();
}
void SpInvestorClient::OnFail(zov::network::connection_hdl) {
  Reconnect();
}

void SpInvestorClient::OnMessage(zov::network::connection_hdl hdl, const std::string& payload) {
  investor::PushMessage message;
  if (!message.ParseFromString(payload)) return;
  switch (message.message_type_case()) {
    case investor::PushMessage::kUserLoginRsp: {
      const auto& reply = message.user_login_rsp();
      if (reply.code() == 0) {
        ResetReconnectBackoff();
        std::lock_guard<std::mutex> lock(out_mutex_);
        logged_in_ = true;
        while (!queued_.empty() && SendBinary(queued_.front())) queued_.pop_front();
      } else {
        spdlog::error("策略交易中心登录失败 code={} message={}", reply.code(), reply.message());
      }
      if (engine_) engine_->OnUserLoginRsp(hdl, reply);
      break;
    }
    case investor::PushMessage::kCreateOrderReq:
      if (engine_) engine_->OnCreateOrderReq(hdl, message.create_order_req());
      break;
    case investor::PushMessage::kCancelOrderReq:
      if (engine_) engine_->OnCancelOrderReq(hdl, message.cancel_order_req());
      break;
    default:
      break;
  }
}

}  // namespace quorvel::gateway::sp
