#include "quorvel/gateway/investor_client.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <exception>

#include "investor.pb.h"
#include "investor_api.pb.h"
#include "quorvel/gateway/service_links.h"

namespace quorvel::gateway {

InvestorClientOptions InvestorClientOptions::Ctp() {
  return {};
}

InvestorClientOptions InvestorClientOptions::Mt5OrQmt() {
  InvestorClientOptions options;
  options.report_status = false;
  options.accept_legacy_envelope = false;
  options.handle_sync_account = true;
  return options;
}

InvestorClientOptions InvestorClientOptions::SpOrIb() {
  InvestorClientOptions options;
  options.report_status = false;
  options.accept_legacy_envelope = false;
  options.peer_name = "策略交易中心";
  return options;
}

CInvestorClient::CInvestorClient(std::shared_ptr<IInvestorClientSpi> order_core,
                                 InvestorClientOptions options)
    : order_core_(std::move(order_core)), options_(std::move(options)) {}

bool CInvestorClient::Connect(const std::string& url, int timer_interval_ms) {
  return ConnectServiceWebSocket(*this, url, timer_interval_ms);
}

CInvestorClient::~CInvestorClient() {
  // Before the members go: no handler may run on a half-destroyed client.
  Stop();
}

void CInvestorClient::SetInvestorId(int32_t investor_id) {
  investor_id_ = investor_id;
}

void CInvestorClient::SetApiKey(std::string api_key) {
  api_key_ = std::move(api_key);
}

void CInvestorClient::ReportStatus(int status) {
  if (options_.report_status && order_core_) order_core_->PostServerStatus(kRouterServerIndex, status);
}

void CInvestorClient::SetLoggedOut() {
  std::lock_guard<std::mutex> lock(out_mutex_);
  logged_in_ = false;
}

namespace {
int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

void CInvestorClient::OnOpen(zov::network::connection_hdl hdl) {
  SetLoggedOut();
  spdlog::info("连接成功, {}：{}", options_.peer_name, url());
  ReportStatus(kRouterConnecting);
  Heard();
  ArmHeartbeat(hdl);
  Login();
}

void CInvestorClient::Heard() {
  heard_ms_.store(SteadyMs());
}

void CInvestorClient::OnPong(zov::network::connection_hdl) {
  Heard();
}

void CInvestorClient::ArmHeartbeat(zov::network::connection_hdl hdl) {
  if (options_.heartbeat_interval_ms <= 0 || options_.heartbeat_deadline_ms <= 0) return;
  RunAfter(options_.heartbeat_interval_ms, [this, hdl](bool cancelled) {
    if (cancelled || stopped_.load() || !IsCurrent(hdl)) return;
    const int64_t silent_ms = SteadyMs() - heard_ms_.load();
    if (silent_ms > options_.heartbeat_deadline_ms) {
      // A frozen channel looks connected: stop trusting it and connect again.
      spdlog::warn("{}无响应 {} 毫秒，断开重连: {}", options_.peer_name, silent_ms, url());
      SetLoggedOut();
      ReportStatus(kRouterFailed);
      ReplaceConnection("no answer to heartbeat");
      return;
    }
    std::string error;
    SendPing("heartbeat", &error);  // a failed send shows up as a close or failure
    ArmHeartbeat(hdl);
  });
}

void CInvestorClient::Login() {
  investor::PushMessage msg;
  msg.mutable_user_login_req()->set_investor_id(investor_id_);
  msg.mutable_user_login_req()->set_apikey(api_key_);
  SendBinary(msg.SerializeAsString());  // a failed send shows up as a close or failure
  spdlog::info("正在登录, {}: {}", options_.peer_name, url());
}

void CInvestorClient::OnMessage(zov::network::connection_hdl hdl, const std::string& payload) {
  Heard();
  investor::PushMessage msg;
  if (msg.ParseFromString(payload)) {
    switch (msg.message_type_case()) {
      case investor::PushMessage::kUserLoginRsp:
        HandleLoginReply(hdl, msg.user_login_rsp());
        return;
      case investor::PushMessage::kCreateOrderReq:
        if (order_core_) order_core_->OnCreateOrderReq(hdl, msg.create_order_req());
        return;
      case investor::PushMessage::kCancelOrderReq:
        if (order_core_) order_core_->OnCancelOrderReq(hdl, msg.cancel_order_req());
        return;
      case investor::PushMessage::kSyncAccountReq:
        if (options_.handle_sync_account) {
          if (order_core_) order_core_->OnSyncAccountReq(hdl, msg.sync_account_req());
          return;
        }
        break;
      default:
        break;
    }
  }
  // A legacy cancel request reads as member 4 (an answer the gateway never
  // takes), so every frame not handled above gets the older envelope's look.
  if (options_.accept_legacy_envelope) DispatchLegacy(hdl, payload);
}

bool CInvestorClient::DispatchLegacy(zov::network::connection_hdl hdl, const std::string& payload) {
  investor_api::ApiRequest request;
  if (!request.ParseFromString(payload)) return false;
  if (request.type() == common::CREATE_ORDER && request.has_create_order()) {
    if (order_core_) order_core_->OnCreateOrderReq(hdl, request.create_order());
    return true;
  }
  if (request.type() == common::CANCEL_ORDER && request.has_cancel_order()) {
    if (order_core_) order_core_->OnCancelOrderReq(hdl, request.cancel_order());
    return true;
  }
  if (request.type() == common::USER_LOGIN && request.has_user_login()) {
    HandleLoginReply(hdl, request.user_login());
    return true;
  }
  return false;
}

void CInvestorClient::HandleLoginReply(zov::network::connection_hdl hdl,
                                       const investor::UserLoginRsp& reply) {
  const bool accepted = reply.code() == 0;
  ReportStatus(accepted ? kRouterLoggedIn : kRouterFailed);
  if (accepted) {
    ResetReconnectBackoff();
    std::lock_guard<std::mutex> lock(out_mutex_);
    logged_in_ = true;
    if (!queued_.empty()) spdlog::info("{}已登录，补发 {} 条暂存消息", options_.peer_name, queued_.size());
    while (!queued_.empty()) {
      if (!SendBinary(queued_.front())) {
        logged_in_ = false;  // the connection went again; the rest waits for the next login
        break;
      }
      queued_.pop_front();
    }
  } else {
    SetLoggedOut();
  }
  if (order_core_) order_core_->OnUserLoginRsp(hdl, reply);
}

void CInvestorClient::OnClose(zov::network::connection_hdl) {
  SetLoggedOut();
  if (stopped_.load()) return;
  ReportStatus(kRouterClosed);
  ScheduleReconnect();
}

void CInvestorClient::OnFail(zov::network::connection_hdl) {
  SetLoggedOut();
  if (stopped_.load()) return;
  ReportStatus(kRouterFailed);
  ScheduleReconnect();
}

void CInvestorClient::Stop() {
  stopped_.store(true);
  try {
    websocket_client::Stop();
  } catch (const std::exception& e) {
    spdlog::warn("websocket_client::stop: {}", e.what());
  }
}

bool CInvestorClient::SendPush(const investor::PushMessage& message) {
  std::string bytes = message.SerializeAsString();
  std::lock_guard<std::mutex> lock(out_mutex_);
  if (logged_in_ && queued_.empty() && SendBinary(bytes)) return true;
  if (queued_.size() >= options_.max_queued_frames) {
    spdlog::error("{}未连接，暂存队列已满({})，丢弃最早的一条", options_.peer_name, queued_.size());
    queued_.pop_front();
  }
  queued_.push_back(std::move(bytes));
  // A gateway's first pass pushes its whole book before the login: one line says so, the rest are
  // diagnostics.
  if (queued_.size() == 1)
    spdlog::info("{}未连接，消息暂存，登录后发送", options_.peer_name);
  else
    spdlog::debug("{}未连接，消息暂存，登录后发送 (共 {} 条)", options_.peer_name, queued_.size());
  return false;
}

bool CInvestorClient::IsLoggedIn() const {
  std::lock_guard<std::mutex> lock(out_mutex_);
  return logged_in_;
}

std::size_t CInvestorClient::QueuedFrames() const {
  std::lock_guard<std::mutex> lock(out_mutex_);
  return queued_.size();
}

}  // namespace quorvel::gateway
