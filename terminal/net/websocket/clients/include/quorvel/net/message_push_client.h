#pragma once
// CMessagePushClient: the terminal's connection to the message centre. Logs
// in with a user id and token, keeps the subscribed channels, each with the
// set of owners holding it, across reconnections, sends the heartbeat, watches for silence,
// publishes relays for the remote agent, and posts every push as a record.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "quorvel/net/push_records.h"
#include "zov/clock.h"
#include "zov/network/websocket_client_base.h"

namespace google::protobuf {
class MessageLite;
}
namespace message_push {
class UserLoginRsp;
class SubscriberRsp;
}  // namespace message_push

class CMessagePushClient : public zov::network::websocket_client {
 public:
  static constexpr int64_t kReceiveTimeoutMs = 90'000;
  enum State : int { kNotStarted = 0, kConnecting = 1, kConnected = 2, kLoggedIn = 3 };

  // The process-wide client, created on first use.
  static std::shared_ptr<CMessagePushClient> Instance();

  explicit CMessagePushClient(const zov::IClock& clock = zov::SystemClock::Instance());
  ~CMessagePushClient() override;

  // Set before the I/O thread starts. The token is never logged.
  void SetCredentials(std::string user_id, std::string token);
  // Where pushes go; null drops them.
  void SetPoster(std::shared_ptr<quorvel::net::IPushPoster> poster);
  // The base's Connect to the URL as the transport policy says it: wss://
  // (with the policy's trusted roots) wherever TLS applies.
  bool Connect(const std::string& url, int timer_interval_ms);
  // Why the last connection failed (a refused certificate says so), or empty.
  std::string LastFailure() const;
  // Start-up marks the client connecting as it starts the I/O thread.
  void MarkConnecting() { state_ = kConnecting; }

  // Each owner (the main window, each page: a name of its own) holds a set of
  // channels, not a count: subscribing a channel it already holds does nothing,
  // and its one unsubscribe releases it. The centre is asked to stop a channel
  // when its last owner lets go (or when nobody held it).
  static constexpr const char* kDefaultOwner = "";
  void Subscribe(const std::string& channel, const std::string& owner = kDefaultOwner);
  void Unsubscribe(const std::string& channel, const std::string& owner = kDefaultOwner);
  // Owners holding a channel (none when it is not subscribed).
  std::set<std::string> OwnersOf(const std::string& channel);
  bool PublishRelay(const std::string& channel, const google::protobuf::MessageLite& message,
                    int32_t retain_ttl);

  // Both driven by the main window's 30-second timer, in this order.
  void SendHeartbeat();
  void CheckReceiveTimeout();

  // Milliseconds since the last frame; all bits set before the first.
  uint64_t GetIdleMillis() const;
  int GetConnectionState() const { return state_.load(); }
  bool IsLoggedIn() const { return logged_in_.load(); }
  std::string GetUserId() const;
  std::string GetToken() const;
  int HeartbeatIntervalSeconds() const { return heartbeat_interval_s_.load(); }

  // The heartbeat frame, written directly: 4A len 08 varint(timestamp).
  static std::string EncodeHeartbeat(int64_t client_timestamp_ms);

 protected:
  void OnOpen(zov::network::connection_hdl hdl) override;
  void OnClose(zov::network::connection_hdl hdl) override;
  void OnFail(zov::network::connection_hdl hdl) override;
  void OnMessage(zov::network::connection_hdl hdl, const std::string& payload) override;

 private:
  void Login();
  void HandleLoginReply(const message_push::UserLoginRsp& rsp);
  void HandleSubscribeReply(const message_push::SubscriberRsp& rsp);
  bool SendChannelRequest(bool subscribe, const std::string& channel);
  void PostRecord(uint32_t message, std::unique_ptr<quorvel::net::PushRecord> record);

  const zov::IClock& clock_;

  mutable std::mutex cred_mutex_;  // also guards last_failure_
  std::string user_id_;
  std::string token_;
  std::string last_failure_;

  std::mutex poster_mutex_;
  std::shared_ptr<quorvel::net::IPushPoster> poster_;

  // Guards channels_ and the logged-in transition, so a channel is sent
  // exactly once whether it arrives before or after the login reply.
  std::mutex channel_mutex_;
  std::map<std::string, std::set<std::string>> channels_;  // channel -> owners, ascending order

  std::atomic<bool> logged_in_{false};
  std::atomic<int> state_{kNotStarted};
  std::atomic<int64_t> last_receive_ms_{0};  // steady clock; 0 before the first frame
  std::atomic<int> heartbeat_interval_s_{30};
};
