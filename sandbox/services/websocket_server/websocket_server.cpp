/*
 * Runs a WebSocket++ endpoint, plain or TLS, on one I/O thread and turns its callbacks into calls
 * with numeric connection ids. Start builds an Impl, binds it, starts the thread and only then
 * publishes the pointer. Send and Close take a shared copy of that pointer, look the id up under
 * Impl::mu and post the real work to the I/O thread. Stop takes the pointer away first, then
 * closes the peers, ends the loop and joins.
 */
#include "sandbox/services/websocket_server/websocket_server.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>
#include <websocketpp/config/asio.hpp>
#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

#include "sandbox/core/tls_identity.h"
#include "zov/exchange_clock.h"

namespace sandbox {
namespace {
using PlainEndpoint = websocketpp::server<websocketpp::config::asio>;
using TlsEndpoint = websocketpp::server<websocketpp::config::asio_tls>;
using Handle = websocketpp::connection_hdl;
using MessagePtr = PlainEndpoint::message_ptr;
// The message handler in Start is written once for both endpoints, so their message types must be
// the same.
static_assert(std::is_same_v<MessagePtr, TlsEndpoint::message_ptr>);

// The server's side of TLS 1.2 and later with the process's identity.
std::shared_ptr<boost::asio::ssl::context> ServerTlsContext(const TlsIdentity& identity) {
  namespace ssl = boost::asio::ssl;
  auto ctx = std::make_shared<ssl::context>(ssl::context::tls_server);
  boost::system::error_code ec;
  ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                       ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use,
                   ec);
  ctx->use_certificate_chain(boost::asio::buffer(identity.cert_pem), ec);
  ctx->use_private_key(boost::asio::buffer(identity.key_pem), ssl::context::pem, ec);
  return ctx;
}
}  // namespace

// The state of one run, from a Start to its Stop. Callbacks and posted tasks hold raw pointers to
// it, which works because it owns the endpoint and the io_context that hold them.
struct WebSocketServer::Impl {
  boost::asio::io_context io;
  // After io: destroyed first. One of the two, by whether the process serves TLS.
  std::unique_ptr<PlainEndpoint> plain;
  std::unique_ptr<TlsEndpoint> tls;

  // Calls `f` with whichever endpoint exists, so Start must create one first. `f` is compiled for
  // both types and must return the same type for each.
  template <typename F>
  decltype(auto) With(F&& f) {
    if (tls) return f(*tls);
    return f(*plain);
  }
  std::thread thread;
  int port = 0;

  // Guards the two maps and next_id. The maps mirror each other and change together in Add and
  // Remove.
  mutable std::mutex mu;
  std::condition_variable all_closed;
  std::map<ConnectionId, Handle> by_id;
  // A handle is a weak pointer without an order of its own; owner_less compares owners and still
  // finds the entry once the connection has expired.
  std::map<Handle, ConnectionId, std::owner_less<Handle>> by_handle;
  // Starts at 1 because Remove and IdOf return 0 for an unknown handle.
  ConnectionId next_id = 1;

  // Heartbeat, on the I/O thread only: when each connection was last heard.
  std::map<ConnectionId, std::chrono::steady_clock::time_point> heard;
  std::unique_ptr<boost::asio::steady_timer> beat;

  // Does nothing when the heartbeat is off. The max mark is kept, so a late pong cannot revive a
  // connection that is being closed and have it reported twice.
  void Heard(ConnectionId id) {
    if (!beat || id == 0) return;
    auto& when = heard[id];
    if (when != std::chrono::steady_clock::time_point::max())
      when = std::chrono::steady_clock::now();  // max: closing
  }

  ConnectionId Add(Handle hdl) {
    std::lock_guard lock(mu);
    const ConnectionId id = next_id++;
    by_id[id] = hdl;
    by_handle[hdl] = id;
    return id;
  }
  // Gives 0 for a handle that was never added, such as a handshake that failed before opening; the
  // caller then skips on_close.
  ConnectionId Remove(Handle hdl) {
    std::lock_guard lock(mu);
    auto it = by_handle.find(hdl);
    if (it == by_handle.end()) return 0;
    const ConnectionId id = it->second;
    by_handle.erase(it);
    by_id.erase(id);
    if (by_id.empty()) all_closed.notify_all();
    return id;
  }
  ConnectionId IdOf(Handle hdl) const {
    std::lock_guard lock(mu);
    auto it = by_handle.find(hdl);
    return it == by_handle.end() ? 0 : it->second;
  }
  bool HandleOf(ConnectionId id, Handle* out) const {
    std::lock_guard lock(mu);
    auto it = by_id.find(id);
    if (it == by_id.end()) return false;
    *out = it->second;
    return true;
  }
};

WebSocketServer::WebSocketServer(Handlers handlers) : handlers_(std::move(handlers)) {}

WebSocketServer::~WebSocketServer() {
  Stop();
}

void WebSocketServer::SetHeartbeat(int interval_ms, int deadline_ms,
                                   std::function<void(ConnectionId)> on_silent) {
  // Written without a lock and read on the I/O thread by Beat, hence the need to set it before
  // Start.
  heartbeat_interval_ms_ = interval_ms;
  heartbeat_deadline_ms_ = deadline_ms;
  on_silent_ = std::move(on_silent);
}

// The copy keeps the Impl alive for the caller even if Stop takes the pointer away meanwhile.
std::shared_ptr<WebSocketServer::Impl> WebSocketServer::Current() const {
  std::lock_guard lock(impl_mu_);
  return impl_;
}

zov::Result<int> WebSocketServer::Start(const std::string& host, int port) {
  // A second Start while running ignores its arguments and returns the port in use.
  if (auto current = Current()) return current->port;
  auto impl = std::make_shared<Impl>();
  Impl* raw = impl.get();
  const TlsIdentity* identity = ServingTls();
  if (identity) {
    impl->tls = std::make_unique<TlsEndpoint>();
  } else {
    impl->plain = std::make_unique<PlainEndpoint>();
  }
  // Returns the error text, or an empty string once the endpoint is listening.
  const std::string failed = impl->With([&](auto& server) -> std::string {
    // The library writes no log of its own; the services log what matters.
    server.clear_access_channels(websocketpp::log::alevel::all);
    server.clear_error_channels(websocketpp::log::elevel::all);
    std::error_code ec;
    // The endpoint shares Impl's io_context, so its callbacks, the timer and posted tasks all run
    // on one thread.
    server.init_asio(&raw->io, ec);
    if (ec) return "websocket server: " + ec.message();
    server.set_reuse_addr(true);
    // set_tls_init_handler exists on the TLS endpoint alone, so the plain instantiation must not
    // compile this branch.
    if constexpr (std::is_same_v<std::decay_t<decltype(server)>, TlsEndpoint>) {
      auto ctx = ServerTlsContext(*identity);
      server.set_tls_init_handler([ctx](Handle) { return ctx; });
    }

    if (heartbeat_interval_ms_ > 0 && heartbeat_deadline_ms_ > 0) {
      raw->beat = std::make_unique<boost::asio::steady_timer>(raw->io);
      // A peer that does not answer the close handshake is dropped soon after.
      server.set_close_handshake_timeout(1000);
    }
    server.set_open_handler([this, raw](Handle hdl) {
      const ConnectionId id = raw->Add(hdl);
      raw->Heard(id);
      if (handlers_.on_open) handlers_.on_open(id);
    });
    // Serves both close and failure. `heard` needs no lock here, as this runs on the I/O thread.
    auto closed = [this, raw](Handle hdl) {
      const ConnectionId id = raw->Remove(hdl);
      raw->heard.erase(id);
      if (id != 0 && handlers_.on_close) handlers_.on_close(id);
    };
    server.set_pong_handler([raw](Handle hdl, std::string) { raw->Heard(raw->IdOf(hdl)); });
    server.set_close_handler(closed);
    server.set_fail_handler(closed);
    server.set_message_handler([this, raw](Handle hdl, MessagePtr message) {
      const ConnectionId id = raw->IdOf(hdl);
      raw->Heard(id);
      if (id != 0 && handlers_.on_message) handlers_.on_message(id, message->get_payload());
    });
    server.set_http_handler([this, &server](Handle hdl) {
      std::error_code con_ec;
      auto con = server.get_con_from_hdl(hdl, con_ec);
      if (con_ec) return;
      HttpReply reply;
      if (handlers_.on_http) {
        reply = handlers_.on_http(con->get_request().get_method(), con->get_resource());
      } else {
        reply.status = 426;
        reply.body = "websocket upgrade required";
      }
      con->set_status(static_cast<websocketpp::http::status_code::value>(reply.status));
      con->replace_header("Content-Type", reply.content_type);
      con->set_body(reply.body);
    });

    boost::system::error_code addr_ec;
    auto address = boost::asio::ip::make_address(host, addr_ec);
    if (addr_ec) return "bad listen address \"" + host + "\": " + addr_ec.message();
    server.listen(boost::asio::ip::tcp::endpoint(address, static_cast<unsigned short>(port)), ec);
    if (ec) return "cannot listen on " + host + ":" + std::to_string(port) + ": " + ec.message();
    boost::system::error_code local_ec;
    // With port 0 the system picks the port, so the real one is read back.
    auto local = server.get_local_endpoint(local_ec);
    if (local_ec) return "websocket server: " + local_ec.message();
    raw->port = local.port();
    server.start_accept(ec);
    if (ec) return "websocket server: " + ec.message();
    return {};
  });
  if (!failed.empty()) return zov::Result<int>::Fail(-1, failed);
  // Armed before the thread exists, so nothing else touches the timer yet.
  if (impl->beat) Beat(impl);
  impl->thread = std::thread([raw] {
    try {
      raw->io.run();
    } catch (const std::exception&) {
      // A handler that throws ends the loop; Stop still joins.
    }
  });
  const int bound = impl->port;
  std::lock_guard lock(impl_mu_);
  impl_ = std::move(impl);
  return bound;
}

// Must not be called from a handler: it waits for the I/O thread and joins it. A second call finds
// no Impl and returns.
void WebSocketServer::Stop() {
  std::shared_ptr<Impl> impl;
  {
    std::lock_guard lock(impl_mu_);
    impl = std::move(impl_);
  }
  if (!impl) return;
  Impl* raw = impl.get();
  boost::asio::post(raw->io, [raw] {
    std::error_code ec;
    std::vector<Handle> open;
    {
      // The handles are copied so that mu is free while the library is called; the close handler
      // locks it in Remove.
      std::lock_guard lock(raw->mu);
      for (const auto& [id, hdl] : raw->by_id) open.push_back(hdl);
    }
    raw->With([&](auto& server) {
      server.stop_listening(ec);
      for (auto& hdl : open) server.close(hdl, websocketpp::close::status::going_away, "server stopping", ec);
    });
  });
  {
    // Let the closing handshakes run briefly; a silent peer does not hold us up.
    std::unique_lock lock(raw->mu);
    // Remove signals when the last connection goes. With none open the wait ends at once.
    raw->all_closed.wait_for(lock, std::chrono::milliseconds(300), [raw] { return raw->by_id.empty(); });
  }
  raw->io.stop();
  if (raw->thread.joinable()) raw->thread.join();
}

// Arms a one-shot timer that calls Beat again after each round. The pending wait holds a weak
// pointer, since a shared one would keep the Impl alive through its own io_context.
void WebSocketServer::Beat(const std::shared_ptr<Impl>& impl) {
  std::weak_ptr<Impl> weak = impl;
  impl->beat->expires_after(std::chrono::milliseconds(heartbeat_interval_ms_));
  impl->beat->async_wait([this, weak](const boost::system::error_code& ec) {
    auto held = weak.lock();
    if (ec || !held) return;
    Impl* raw = held.get();
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::pair<ConnectionId, Handle>> open;
    {
      std::lock_guard lock(raw->mu);
      for (const auto& [id, hdl] : raw->by_id) open.emplace_back(id, hdl);
    }
    for (const auto& [id, hdl] : open) {
      auto heard = raw->heard.find(id);
      if (heard == raw->heard.end()) {
        raw->heard[id] = now;
        continue;
      }
      std::error_code ignored;
      if (heard->second == std::chrono::steady_clock::time_point::max()) continue;  // already closing
      // With an interval of 1000 and a deadline of 3000, a peer last heard at 0 is still pinged at
      // 3000 and closed at the 4000 beat.
      if (now - heard->second > std::chrono::milliseconds(heartbeat_deadline_ms_)) {
        // Marked before on_silent runs, so later beats skip this connection. mu is not held, so
        // on_silent may call Send or Close.
        heard->second = std::chrono::steady_clock::time_point::max();
        if (on_silent_) on_silent_(id);
        raw->With([&](auto& server) {
          server.close(hdl, websocketpp::close::status::going_away, "no answer to heartbeat", ignored);
        });
        continue;
      }
      raw->With([&](auto& server) { server.ping(hdl, "heartbeat", ignored); });
    }
    Beat(held);
  });
}

int WebSocketServer::port() const {
  auto impl = Current();
  return impl ? impl->port : 0;
}

// True means queued, not delivered: if the connection goes before the task runs, the error ends in
// `ec`.
bool WebSocketServer::Send(ConnectionId id, std::string bytes) {
  auto impl = Current();
  if (!impl) return false;
  Impl* raw = impl.get();
  Handle hdl;
  if (!raw->HandleOf(id, &hdl)) return false;
  // Sends run on the I/O thread, in call order.
  boost::asio::post(raw->io, [raw, hdl, bytes = std::move(bytes)] {
    std::error_code ec;
    raw->With([&](auto& server) { server.send(hdl, bytes, websocketpp::frame::opcode::binary, ec); });
  });
  return true;
}

// An unknown id is ignored. The id leaves the maps when the close handler runs, not here.
void WebSocketServer::Close(ConnectionId id) {
  auto impl = Current();
  if (!impl) return;
  Impl* raw = impl.get();
  Handle hdl;
  if (!raw->HandleOf(id, &hdl)) return;
  boost::asio::post(raw->io, [raw, hdl] {
    std::error_code ec;
    raw->With([&](auto& server) { server.close(hdl, websocketpp::close::status::normal, "", ec); });
  });
}

int WebSocketServer::ConnectionCount() const {
  auto impl = Current();
  if (!impl) return 0;
  std::lock_guard lock(impl->mu);
  return static_cast<int>(impl->by_id.size());
}

std::string LoginTimeText(int64_t wall_ms) {
  // The offset is added first and the sum formatted as UTC, so the machine's own time zone plays
  // no part. With China's 28800 seconds, 0 gives "1970-01-01 08:00:00"; milliseconds are dropped.
  std::time_t seconds = static_cast<std::time_t>(wall_ms / 1000 + zov::kExchangeUtcOffsetSeconds);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

}  // namespace sandbox
