#pragma once
// The trading centre's order channel for gateways (the strategy router): a
// websocket of `investor.PushMessage` frames. A gateway logs in with its
// investor id and the investor's api key; from then on it receives the
// create-order and cancel-order requests of the strategies bound to that
// investor and sends back its answers, order pushes and account answers,
// which the trading engine books and publishes.
//
// One gateway per investor: a second login while the first connection lives
// is refused and closed. The channel pings every gateway each second; one that
// has not answered for the heartbeat deadline is marked "交易网关无响应" at the
// engine (its orders refused, not queued) and its connection closed, so that
// when it answers again it logs in again and reconciles as after a restart.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "sandbox/core/sandbox_log.h"
#include "sandbox/core/sandbox_service.h"
#include "sandbox/core/sandbox_state.h"
#include "sandbox/core/tls_identity.h"
#include "sandbox/services/trading_center/trading_engine.h"
#include "sandbox/services/websocket_server/websocket_server.h"

namespace sandbox {

class OrderChannelService final : public SandboxService {
 public:
  OrderChannelService(std::shared_ptr<TradingEngine> engine, SandboxState* state, SandboxLog* log);
  ~OrderChannelService() override;

  std::string Name() const override { return "strategy_router"; }
  // Not listed: the terminal reads "strategy_router" as its trading-centre gRPC address.
  std::string CatalogKey() const override { return ""; }
  zov::Result<int> Start(const std::string& host, int port) override;
  void Stop() override;
  int Port() const override { return server_.port(); }
  std::string Address(const std::string& host) const override {
    return WebSocketScheme() + host + ":" + std::to_string(Port());
  }

  static constexpr int kHeartbeatIntervalMs = 1000;
  static constexpr int kHeartbeatDeadlineMs = 5000;
  // Before Start (tests take a shorter deadline).
  void SetHeartbeat(int interval_ms, int deadline_ms);

  // Gateways logged in right now (for tests).
  int LoggedInCount() const;

 private:
  struct Session {
    int investor_id = 0;  // 0 until logged in
    int64_t token = 0;
  };
  void OnFrame(WebSocketServer::ConnectionId id, const std::string& bytes);
  void OnClose(WebSocketServer::ConnectionId id);
  void OnSilent(WebSocketServer::ConnectionId id);

  std::shared_ptr<TradingEngine> engine_;
  SandboxState* state_;
  SandboxLog* log_;
  WebSocketServer server_;

  mutable std::mutex mu_;
  std::map<WebSocketServer::ConnectionId, Session> sessions_;
};

}  // namespace sandbox
