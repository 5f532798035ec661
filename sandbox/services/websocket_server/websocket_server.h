#pragma once
// A websocket server on one loopback port for the sandbox's push services
// (message centre, quote feed, the gateways' order channel) and, through the
// plain-HTTP hook, small HTTP feeds. Every frame it sends is binary. Handlers
// run on the server's one I/O thread; Send may be called from any thread and
// keeps the order of the calls per connection.
//
// WebSocket++ stays inside the .cpp (it builds only as C++17).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "zov/result.h"

namespace sandbox {

struct [[nodiscard]] HttpReply {
  int status = 404;
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;
};

class WebSocketServer {
 public:
  using ConnectionId = uint64_t;
  struct Handlers {
    std::function<void(ConnectionId)> on_open;
    std::function<void(ConnectionId, const std::string& payload)> on_message;
    std::function<void(ConnectionId)> on_close;
    // A request without an upgrade; unset = refused with 426.
    std::function<HttpReply(const std::string& method, const std::string& target)> on_http;
  };

  explicit WebSocketServer(Handlers handlers);
  ~WebSocketServer();
  WebSocketServer(const WebSocketServer&) = delete;
  WebSocketServer& operator=(const WebSocketServer&) = delete;

  // Pings every connection each `interval_ms`; one that has sent nothing (no
  // pong, no frame) for `deadline_ms` is handed once to `on_silent` and then
  // closed. Set before Start; 0 = no heartbeat.
  void SetHeartbeat(int interval_ms, int deadline_ms, std::function<void(ConnectionId)> on_silent);

  // Listens on host:port (0 = any free port); returns the bound port.
  zov::Result<int> Start(const std::string& host, int port);
  // Closes every connection and stops listening. Idempotent.
  void Stop();
  int port() const;

  // Queues one binary frame; false when the connection is gone.
  bool Send(ConnectionId id, std::string bytes);
  // Closes one connection from the server side.
  void Close(ConnectionId id);
  int ConnectionCount() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> Current() const;
  void Beat(const std::shared_ptr<Impl>& impl);

  Handlers handlers_;
  int heartbeat_interval_ms_ = 0;
  int heartbeat_deadline_ms_ = 0;
  std::function<void(ConnectionId)> on_silent_;
  mutable std::mutex impl_mu_;  // guards the pointer only; senders may race a stop
  std::shared_ptr<Impl> impl_;
};

// Handlers for a push service that keeps one `Session` per open connection:
// a fresh one on open, dropped on close, both under the service's `mu` (which
// also guards the rest of its state); frames go to `on_frame`.
template <typename Session>
WebSocketServer::Handlers SessionHandlers(
    std::mutex& mu, std::map<WebSocketServer::ConnectionId, Session>& sessions,
    std::function<void(WebSocketServer::ConnectionId, const std::string&)> on_frame) {
  return WebSocketServer::Handlers{[&mu, &sessions](WebSocketServer::ConnectionId id) {
                                     std::lock_guard lock(mu);
                                     sessions[id];
                                   },
                                   std::move(on_frame),
                                   [&mu, &sessions](WebSocketServer::ConnectionId id) {
                                     std::lock_guard lock(mu);
                                     sessions.erase(id);
                                   },
                                   {}};
}

// The login time the push protocols' login replies carry: exchange wall-clock
// text (China time, "YYYY-MM-DD HH:MM:SS") of a Unix time in milliseconds.
std::string LoginTimeText(int64_t wall_ms);

}  // namespace sandbox
