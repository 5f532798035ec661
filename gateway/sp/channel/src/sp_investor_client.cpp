/*
 * Keeps a websocket login to the strategy trading centre and carries order traffic between it and
 * the engine. Opening the link sends the login request, and an accepted reply flushes the frames
 * queued meanwhile; order requests coming in are handed to the engine. SendPush and the flush
 * share logged_in_ and queued_ under out_mutex_, which keeps frames in order. A repeating
 * heartbeat detects a silent link, and a closed or failed one is scheduled for reconnection unless
 * Stop was called. Set the investor id and key before connecting, since Login reads them.
 */
#include "quorvel/gateway/sp/sp_investor_client.h"

#include <spdlog/spdlog.h>

#include <chrono>

#include "investor.pb.h"

namespace quorvel::gateway::sp {

namespace {
constexpr std::size_t kMaxQueuedFrames = 100'000;

// Monotonic time, so an adjustment of the wall clock can neither trigger nor hide a heartbeat
// timeout.
int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// True only for a create-order answer with a non-zero code. Acceptances, other messages and bytes
// that do not parse return false and are still sent.
bool StaleRefusal(const std::string& bytes) {
  investor::PushMessage message;
  if (!message.ParseFromString(bytes) || !message.has_create_order_rsp()) return false;
  const auto& answer = message.create_order_rsp();
  if (answer.code() == 0) return false;
  spdlog::info("[恢复] 断线前的下单拒绝不再补发（策略交易中心登录后重发该单）: strategy_id={} order_id={} {}",
               answer.strategy_id(), answer.order_id(), answer.message());
  return true;
}
}  // namespace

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

// Goes straight to SendBinary: through SendPush it would wait in the queue for the very reply it
// asks for.
void SpInvestorClient::Login() {
  investor::PushMessage message;
  message.mutable_user_login_req()->set_investor_id(investor_id_);
  message.mutable_user_login_req()->set_apikey(api_key_);
  SendBinary(message.SerializeAsString());
  spdlog::info("正在登录, 策略交易中心: {}", url());
}

// The flag is set before the socket stops, so a close callback caused by the stop finds it and
// does not schedule a reconnect. The exchange makes repeated calls, including the one from the
// destructor, do nothing.
void SpInvestorClient::Stop() {
  if (stopping_.exchange(true)) return;
  websocket_client::Stop();
}

bool SpInvestorClient::IsLoggedIn() const {
  std::lock_guard<std::mutex> lock(out_mutex_);
  return logged_in_;
}

// Sends directly only when logged in with an empty queue; otherwise a new frame would overtake
// older ones. A failed send falls through to the queue, which is drained on the next accepted
// login. At the cap the oldest frame gives way to the new one.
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

void SpInvestorClient::OnOpen(zov::network::connection_hdl hdl) {
  spdlog::info("连接成功, 策略交易中心：{}", url());
  // Must precede the heartbeat, or the first check would measure silence from the previous
  // connection.
  Heard();
  ArmHeartbeat(hdl);
  Login();
}

void SpInvestorClient::Heard() {
  heard_ms_.store(SteadyMs());
}

void SpInvestorClient::OnPong(zov::network::connection_hdl) {
  Heard();
}

// One-shot timer that re-arms itself. The chain ends when the timer is cancelled, the client
// stops, or hdl is no longer the current connection, so a replaced link does not leave a second
// chain running.
void SpInvestorClient::ArmHeartbeat(zov::network::connection_hdl hdl) {
  RunAfter(kHeartbeatIntervalMs, [this, hdl](bool cancelled) {
    if (cancelled || stopping_.load() || !IsCurrent(hdl)) return;
    const int64_t silent_ms = SteadyMs() - heard_ms_.load();
    if (silent_ms > kHeartbeatDeadlineMs) {
      spdlog::warn("策略交易中心无响应 {} 毫秒，断开重连: {}", silent_ms, url());
      {
        std::lock_guard<std::mutex> lock(out_mutex_);
        logged_in_ = false;
      }
      if (engine_) engine_->PostServerStatus(0, 0);
      ReplaceConnection("no answer to heartbeat");
      return;
    }
    std::string error;
    SendPing("heartbeat", &error);
    ArmHeartbeat(hdl);
  });
}

// Login state drops first, so pushes made from here on are queued and not sent into a dead link.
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
  // Incoming traffic of whatever kind proves the link alive, even a payload that fails to parse.
  Heard();
  investor::PushMessage message;
  if (!message.ParseFromString(payload)) return;
  switch (message.message_type_case()) {
    case investor::PushMessage::kUserLoginRsp: {
      const auto& reply = message.user_login_rsp();
      if (reply.code() == 0) {
        // Reset on an accepted login, not on open, so a centre that accepts connections but
        // refuses logins does not shorten the retry delay.
        ResetReconnectBackoff();
        // Held through the whole flush so that SendPush cannot slip a newer frame in between, and
        // released before the engine is told of the login.
        std::lock_guard<std::mutex> lock(out_mutex_);
        logged_in_ = true;
        while (!queued_.empty()) {
          // A refusal answered a request of a link that died: the centre sends
          // that request again at this login, and the new answer is the one that
          // counts (the old one would fail an order the broker may now fill).
          if (StaleRefusal(queued_.front())) {
            queued_.pop_front();
            continue;
          }
          // The frame is removed only after a successful send; on failure it stays at the front
          // for the next login.
          if (!SendBinary(queued_.front())) break;
          queued_.pop_front();
        }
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
