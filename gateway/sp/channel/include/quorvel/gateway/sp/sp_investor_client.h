#pragma once
// The SP build of the strategy-router client: the earlier order-channel
// schema (no account synchronisation), login with investor id and api key on
// every open, create and cancel requests handed to the engine. It is the
// engine's one sender: frames wait while logged out and leave, in order,
// after the next good login. A ping each second; a centre not heard from
// for 5 s is taken as gone and connected to again.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "quorvel/gateway/investor_client.h"
#include "quorvel/gateway/sp/strategy_center.h"
#include "zov/network/websocket_client_base.h"

namespace quorvel::gateway::sp {

class SpInvestorClient : public zov::network::websocket_client, public IOrderSender {
 public:
  explicit SpInvestorClient(std::shared_ptr<quorvel::gateway::IInvestorClientSpi> engine);
  ~SpInvestorClient() override;

  void SetInvestorId(int32_t investor_id);
  void SetApiKey(std::string api_key);  // never logged
  void Login();
  void Stop();

  void SendPush(const investor::PushMessage& message) override;
  bool IsLoggedIn() const;

 protected:
  void OnOpen(zov::network::connection_hdl hdl) override;
  void OnClose(zov::network::connection_hdl hdl) override;
  void OnFail(zov::network::connection_hdl hdl) override;
  void OnMessage(zov::network::connection_hdl hdl, const std::string& payload) override;
  void OnPong(zov::network::connection_hdl hdl) override;

 private:
  static constexpr int kHeartbeatIntervalMs = 1000;
  static constexpr int kHeartbeatDeadlineMs = 5000;
  void Reconnect();
  void ArmHeartbeat(zov::network::connection_hdl hdl);
  void Heard();
  std::atomic<int64_t> heard_ms_{0};

  std::atomic<int32_t> investor_id_{0};
  std::string api_key_;
  std::atomic<bool> stopping_{false};
  std::shared_ptr<quorvel::gateway::IInvestorClientSpi> engine_;
  mutable std::mutex out_mutex_;
  bool logged_in_ = false;
  std::deque<std::string> queued_;
};

}  // namespace quorvel::gateway::sp
