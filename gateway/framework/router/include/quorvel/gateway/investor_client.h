#pragma once
// CInvestorClient: the gateway's end of the strategy router's order channel.
// Logs in as the gateway's investor, hands login replies, create and cancel
// requests to the order core, reports the router's connection status, and
// reconnects with a growing delay when the connection closes or fails.
//
// Frames the order core sends (answers and order pushes) go through SendPush:
// while the client is not logged in they wait in a queue and leave, in order,
// right after the next good login.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "zov/network/websocket_client_base.h"

namespace investor {
class PushMessage;
class UserLoginRsp;
class CreateOrderReq;
class CancelOrderReq;
class SyncAccountReq;
}  // namespace investor

namespace quorvel::gateway {

// Server index of the strategy router in the gateway's status strip.
inline constexpr int kRouterServerIndex = 2;

// Connection states reported for the router.
enum RouterStatus : int {
  kRouterClosed = 0,      // "未连接"
  kRouterConnecting = 1,  // "正在连接": open, login sent
  kRouterLoggedIn = 2,    // "已连接"
  kRouterFailed = 3,      // "连接失败": failed, or login refused
};

// The order core's side of the channel. Every call comes on the client's I/O
// thread and must return at once (copy and post to the core's worker).
class IInvestorClientSpi {
 public:
  virtual ~IInvestorClientSpi() = default;
  virtual void PostServerStatus(int server_index, int status) = 0;
  virtual void OnUserLoginRsp(zov::network::connection_hdl hdl, const investor::UserLoginRsp& reply) = 0;
  virtual void OnCreateOrderReq(zov::network::connection_hdl hdl,
                                const investor::CreateOrderReq& request) = 0;
  virtual void OnCancelOrderReq(zov::network::connection_hdl hdl,
                                const investor::CancelOrderReq& request) = 0;
  // Account synchronisation (MT5 and QMT gateways).
  virtual void OnSyncAccountReq(zov::network::connection_hdl, const investor::SyncAccountReq&) {}
};

// What differs between the gateways that carry this client.
struct InvestorClientOptions {
  bool report_status = true;           // CTP only
  bool accept_legacy_envelope = true;  // CTP only: investor_api::ApiRequest on input
  bool handle_sync_account = false;    // MT5, QMT
  std::string peer_name = "策略路由";  // SP, IB: "策略交易中心"
  // Frames kept while logged out; past this the oldest is dropped with an error line.
  std::size_t max_queued_frames = 100'000;
  // Heartbeat: a ping each interval; a channel heard from (pong or frame) no
  // longer than the deadline is reported failed and the connection replaced.
  // 0 = none.
  int heartbeat_interval_ms = 1000;
  int heartbeat_deadline_ms = 5000;

  static InvestorClientOptions Ctp();
  static InvestorClientOptions Mt5OrQmt();
  static InvestorClientOptions SpOrIb();
};

class CInvestorClient : public zov::network::websocket_client {
 public:
  explicit CInvestorClient(std::shared_ptr<IInvestorClientSpi> order_core,
                           InvestorClientOptions options = InvestorClientOptions::Ctp());
  ~CInvestorClient() override;

  // Connects under the transport rule (zov/network/transport_security.h):
  // "wss://" with the trusted roots where the link is encrypted, whatever
  // scheme the setting wrote. Hides the base's Connect, which takes the URL as is.
  bool Connect(const std::string& url, int timer_interval_ms);

  void SetInvestorId(int32_t investor_id);
  // The key is sent in the login request and never logged.
  void SetApiKey(std::string api_key);

  // Sends the login request on the current connection (called on open).
  void Login();
  // Ends reconnection for good, then stops the I/O loop. Safe from any thread:
  // a stop on the I/O thread itself is logged instead of thrown.
  void Stop();

  // Sends now when logged in; otherwise queues it for the next login.
  // True when it went out now.
  bool SendPush(const investor::PushMessage& message);
  bool IsLoggedIn() const;
  std::size_t QueuedFrames() const;

 protected:
  void OnOpen(zov::network::connection_hdl hdl) override;
  void OnClose(zov::network::connection_hdl hdl) override;
  void OnFail(zov::network::connection_hdl hdl) override;
  void OnMessage(zov::network::connection_hdl hdl, const std::string& payload) override;
  void OnPong(zov::network::connection_hdl hdl) override;

 private:
  void ReportStatus(int status);
  void HandleLoginReply(zov::network::connection_hdl hdl, const investor::UserLoginRsp& reply);
  // The older envelope; true when it carried something handled.
  bool DispatchLegacy(zov::network::connection_hdl hdl, const std::string& payload);
  void SetLoggedOut();
  // One ping chain per connection, ended when the connection is no longer current.
  void ArmHeartbeat(zov::network::connection_hdl hdl);
  void Heard();

  int32_t investor_id_ = 0;
  std::string api_key_;
  std::atomic<bool> stopped_{false};
  std::atomic<int64_t> heard_ms_{0};  // steady clock, when the channel last spoke
  std::shared_ptr<IInvestorClientSpi> order_core_;
  InvestorClientOptions options_;

  mutable std::mutex out_mutex_;  // guards the two below; held while sending to keep order
  bool logged_in_ = false;
  std::deque<std::string> queued_;
};

}  // namespace quorvel::gateway
