#pragma once
// The message centre: a websocket server where every frame is one serialized
// `message_push.PushMessage`. Clients log in (the terminal with its login name
// and password, a gateway with its user id and its investor's api key),
// subscribe channels they may read, get heartbeat answers, relay payloads to
// a channel's subscribers, and receive what the other sandbox services
// publish on the channel bus.
//
// Who may read a channel: "stgy*.{id}" the strategy's owner; "investor*.{id}"
// the investor's owner; "accountsnapshot.{account}" the owner of an investor
// with that trade account; "agentchat.{user}" / "agentpresence.{user}" the
// user named there (by login name or user id).

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "sandbox/core/channel_bus.h"
#include "sandbox/core/sandbox_log.h"
#include "sandbox/core/sandbox_service.h"
#include "sandbox/core/sandbox_state.h"
#include "sandbox/core/tls_identity.h"
#include "sandbox/services/websocket_server/websocket_server.h"

namespace message_push {
class PushMessage;
}

namespace sandbox {

struct MessageCenterOptions {
  int heartbeat_interval_s = 30;  // asked of clients in the login reply
  // Api key of an investor saved without an auth code (as the strategy centre has it).
  std::string default_investor_apikey = "your_apikey";
};

class MessageCenterService final : public SandboxService {
 public:
  MessageCenterService(SandboxState* state, ChannelBus* bus, SandboxLog* log,
                       MessageCenterOptions options = {});
  ~MessageCenterService() override;

  std::string Name() const override { return "message_center"; }
  std::string CatalogKey() const override { return "message_ws"; }
  zov::Result<int> Start(const std::string& host, int port) override;
  void Stop() override;
  int Port() const override { return server_.port(); }
  std::string Address(const std::string& host) const override {
    return WebSocketScheme() + host + ":" + std::to_string(Port()) + "/";
  }

  // --- for tests ---
  int LoggedInCount() const;
  // Subscribers of a channel right now.
  int SubscriberCount(const std::string& channel) const;
  // Who a login speaks for: a user, or one investor's gateway.
  struct Reader {
    int user_id = 0;      // 0 until logged in
    int investor_id = 0;  // set for a gateway logged in with its investor id: only that investor's channels
  };
  // Whether `reader` may read `channel` (the rule above).
  bool MayRead(const Reader& reader, const std::string& channel) const;
  bool MayRead(int user_id, const std::string& channel) const { return MayRead(Reader{user_id, 0}, channel); }

 private:
  struct Session {
    Reader reader;
    std::string login;
    std::set<std::string> channels;
  };
  struct Retained {
    std::string payload;
    int64_t expires_ms = 0;
  };

  void OnFrame(WebSocketServer::ConnectionId id, const std::string& bytes);
  void OnLogin(WebSocketServer::ConnectionId id, const message_push::PushMessage& in);
  void OnSubscribe(WebSocketServer::ConnectionId id, const Reader& reader,
                   const message_push::PushMessage& in);
  void OnUnsubscribe(WebSocketServer::ConnectionId id, const message_push::PushMessage& in);
  void OnRelay(WebSocketServer::ConnectionId id, const Reader& reader, const message_push::PushMessage& in);
  // Who a valid login speaks for; user id 0 when refused.
  Reader CheckLogin(const std::string& user_text, const std::string& token) const;
  void Deliver(const std::string& channel, const std::string& frame);
  void Reply(WebSocketServer::ConnectionId id, const std::string& frame);

  SandboxState* state_;
  ChannelBus* bus_;
  SandboxLog* log_;
  MessageCenterOptions options_;
  WebSocketServer server_;
  int64_t bus_token_ = 0;

  mutable std::mutex mu_;
  std::map<WebSocketServer::ConnectionId, Session> sessions_;
  std::map<std::string, Retained> retained_;  // last relayed payload kept per channel
};

}  // namespace sandbox
