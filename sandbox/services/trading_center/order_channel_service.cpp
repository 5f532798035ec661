/*
 * Connects gateway websockets to the trading engine, keeping one session per connection. A session
 * starts without an investor when the connection opens, gains an investor and an engine token in
 * OnFrame once a login is accepted, and is removed in OnClose or Stop, which detach it from the
 * engine. After login, other frames go to the engine as received. mu_ guards only the session map:
 * each method copies or swaps out what it needs and unlocks before calling the engine, the server
 * or the log, so a callback from one of them cannot deadlock on it.
 */
#include "sandbox/services/trading_center/order_channel_service.h"

#include "investor.pb.h"
#include "sandbox/core/password_digest.h"

namespace sandbox {
namespace gwi = ::investor;
namespace {
constexpr int kGatewayTwice = 1505;
}  // namespace

OrderChannelService::OrderChannelService(std::shared_ptr<TradingEngine> engine, SandboxState* state,
                                         SandboxLog* log)
    : engine_(std::move(engine)),
      state_(state),
      log_(log),
      server_(WebSocketServer::Handlers{
          [this](WebSocketServer::ConnectionId id) {
            std::lock_guard lock(mu_);
            // The lookup alone inserts a session with investor 0. OnFrame ignores connections that
            // have no entry, so without this no login would be read.
            sessions_[id];
          },
          [this](WebSocketServer::ConnectionId id, const std::string& bytes) { OnFrame(id, bytes); },
          [this](WebSocketServer::ConnectionId id) { OnClose(id); },
          {}}) {
  SetHeartbeat(kHeartbeatIntervalMs, kHeartbeatDeadlineMs);
}

void OrderChannelService::SetHeartbeat(int interval_ms, int deadline_ms) {
  server_.SetHeartbeat(interval_ms, deadline_ms, [this](WebSocketServer::ConnectionId id) { OnSilent(id); });
}

void OrderChannelService::OnSilent(WebSocketServer::ConnectionId id) {
  Session session;
  {
    std::lock_guard lock(mu_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    session = it->second;
  }
  if (session.investor_id == 0) return;
  // The session stays in the map; detaching and erasing are left to OnClose. A connection that
  // never logged in has nothing to mark.
  engine_->MarkGatewaySilent(session.investor_id, session.token);
  log_->Info("gateway of investor " + std::to_string(session.investor_id) +
             " stopped answering the order channel's heartbeat: marked disconnected");
}

OrderChannelService::~OrderChannelService() {
  // Members are destroyed in reverse order, so sessions_ and mu_ would go before server_, whose
  // callbacks use both. The server is therefore stopped while they still exist.
  Stop();
}

zov::Result<int> OrderChannelService::Start(const std::string& host, int port) {
  return server_.Start(host, port);
}

void OrderChannelService::Stop() {
  // The server stops first, then the sessions left over are detached. Swapping empties the map, so
  // a second Stop, such as the destructor's after an explicit one, detaches nobody twice.
  server_.Stop();
  std::map<WebSocketServer::ConnectionId, Session> left;
  {
    std::lock_guard lock(mu_);
    left.swap(sessions_);
  }
  for (const auto& [id, session] : left) {
    if (session.investor_id != 0) engine_->DetachGateway(session.investor_id, session.token);
  }
}

int OrderChannelService::LoggedInCount() const {
  std::lock_guard lock(mu_);
  int count = 0;
  for (const auto& [id, session] : sessions_) count += session.investor_id != 0 ? 1 : 0;
  return count;
}

void OrderChannelService::OnClose(WebSocketServer::ConnectionId id) {
  Session session;
  {
    std::lock_guard lock(mu_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    session = it->second;
    sessions_.erase(it);
  }
  if (session.investor_id != 0) {
    // The token is the one this connection's own login received from AttachGateway.
    engine_->DetachGateway(session.investor_id, session.token);
    log_->Info("gateway of investor " + std::to_string(session.investor_id) + " left the order channel");
  }
}

void OrderChannelService::OnFrame(WebSocketServer::ConnectionId id, const std::string& bytes) {
  gwi::PushMessage frame;
  if (!frame.ParseFromString(bytes)) return;  // dropped without an answer
  Session session;
  {
    std::lock_guard lock(mu_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    session = it->second;
  }
  const int investor_id = session.investor_id;
  if (frame.message_type_case() != gwi::PushMessage::kUserLoginReq) {
    // Frames sent before a login are dropped silently. The investor comes from the session, not
    // from the frame.
    if (investor_id != 0) engine_->OnGatewayFrame(investor_id, bytes);
    return;
  }

  const auto& login = frame.user_login_req();
  auto investor = state_->FindInvestor(login.investor_id());
  gwi::PushMessage answer;
  auto* rsp = answer.mutable_user_login_rsp();
  rsp->set_investor_id(login.investor_id());
  // An unknown investor and a wrong key get the same answer. The connection stays open and any
  // earlier login on it stays in force, so the gateway can try again.
  if (!investor || !DigestEquals(engine_->InvestorApiKey(*investor), login.apikey())) {
    rsp->set_code(1001);
    rsp->set_message("投资者认证失败");
    log_->Info("order channel refused the gateway login of investor " + std::to_string(login.investor_id()));
    server_.Send(id, answer.SerializeAsString());
    return;
  }
  bool taken = false;
  {
    std::lock_guard lock(mu_);
    for (const auto& [other, held] : sessions_)
      taken = taken || (other != id && held.investor_id == login.investor_id());
  }
  if (taken) {
    // A second copy of the investor's gateway: the first keeps the orders.
    rsp->set_code(kGatewayTwice);
    rsp->set_message("投资者 " + std::to_string(login.investor_id()) + " 的网关已在运行");
    log_->Info("order channel refused a second gateway login of investor " +
               std::to_string(login.investor_id()) + " while the first is connected");
    server_.Send(id, answer.SerializeAsString());
    server_.Close(id);
    return;
  }
  // The session is overwritten below and its old token lost with it. If a connection logged in as
  // investor 7 now logs in as 9, this is the last chance to detach 7, as OnClose would detach only
  // 9.
  if (investor_id != 0)
    engine_->DetachGateway(investor_id, session.token);  // a login again on one connection
  const int64_t token = engine_->AttachGateway(
      login.investor_id(), [this, id](const std::string& out) { return server_.Send(id, out); });
  {
    std::lock_guard lock(mu_);
    sessions_[id] = Session{login.investor_id(), token};
  }
  rsp->set_message("OK");
  rsp->set_login_time(LoginTimeText(state_->clock().WallMs()));
  server_.Send(id, answer.SerializeAsString());
  log_->Info("gateway of investor " + std::to_string(login.investor_id()) +
             " logged in on the order channel");
  // Comes after the login answer, so the gateway reads that its login was accepted before the
  // requests resent here.
  engine_->ResendUnanswered(login.investor_id());
}

}  // namespace sandbox
