/*
 * Runs a real WebSocket server on a loopback port inside the test process and records what clients
 * do. The endpoint's handlers run on one background thread and store connections, frames, pings
 * and closes under a mutex, then signal a condition variable. Test threads read copies of these
 * records, wait for counts to be reached, and send or close on the newest connection. The records
 * only grow during the server's life, so counts are totals since construction.
 */
#include "fake_ws_server.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

namespace zov::network::testing {

using Server = websocketpp::server<websocketpp::config::asio>;

struct FakeWsServer::Impl {
  Server server;
  std::thread thread;
  // Written before the server thread starts and not changed after, so Url reads it without the
  // lock.
  uint16_t port = 0;

  // Guards the fields below; mutable so that the const readers and waits can lock it.
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<std::string> frames;
  std::vector<std::string> pings;
  bool answer_pings = true;
  std::vector<std::string> client_closes;
  int connections = 0;
  // A weak handle: it does not keep the connection alive and may have expired by the time it is
  // used.
  websocketpp::connection_hdl latest;
  Responder responder;
};

FakeWsServer::FakeWsServer() : impl_(std::make_unique<Impl>()) {
  auto& s = impl_->server;
  s.clear_access_channels(websocketpp::log::alevel::all);
  s.clear_error_channels(websocketpp::log::elevel::all);
  s.init_asio();
  s.set_reuse_addr(true);
  s.set_open_handler([this](websocketpp::connection_hdl h) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    ++impl_->connections;
    impl_->latest = h;
    impl_->changed.notify_all();
  });
  s.set_close_handler([this](websocketpp::connection_hdl h) {
    auto con = impl_->server.get_con_from_hdl(h);
    // A close frame without a code is not recorded.
    if (con->get_remote_close_code() == websocketpp::close::status::no_status) return;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Stored as code, space, reason: a client going away with reason "moved" gives "1001 moved".
    impl_->client_closes.push_back(std::to_string(con->get_remote_close_code()) + " " +
                                   con->get_remote_close_reason());
    impl_->changed.notify_all();
  });
  s.set_ping_handler([this](websocketpp::connection_hdl, std::string payload) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->pings.push_back(payload);
    impl_->changed.notify_all();
    // False makes the library withhold the pong, which lets a test play a peer that has gone
    // silent.
    return impl_->answer_pings;
  });
  s.set_message_handler([this](websocketpp::connection_hdl h, Server::message_ptr msg) {
    Responder responder;
    {
      std::lock_guard<std::mutex> lock(impl_->mutex);
      impl_->frames.push_back(msg->get_payload());
      // Copied so that it runs without the lock; a responder may then call methods such as Frames,
      // which would otherwise deadlock. The frame is recorded first, so a client that has a reply
      // can rely on its frame being listed.
      responder = impl_->responder;
      impl_->changed.notify_all();
    }
    if (!responder) return;
    for (const auto& reply : responder(msg->get_payload())) {
      // With an error code passed, a failed send, such as to a client that has left, does not
      // throw on the server thread.
      websocketpp::lib::error_code ec;
      impl_->server.send(h, reply, websocketpp::frame::opcode::binary, ec);
    }
  });
  auto address = boost::asio::ip::address::from_string("127.0.0.1");
  // Port 0 lets the system pick a free port, so several servers can run at once; the chosen one is
  // read back below.
  s.listen(boost::asio::ip::tcp::endpoint(address, 0));
  websocketpp::lib::asio::error_code ec;
  impl_->port = s.get_local_endpoint(ec).port();
  s.start_accept();
  impl_->thread = std::thread([this] { impl_->server.run(); });
}

FakeWsServer::~FakeWsServer() {
  // Makes run() return so that the join can finish; the handlers use impl_, so the thread must end
  // before it is destroyed.
  impl_->server.stop();
  impl_->thread.join();
}

std::string FakeWsServer::Url() const {
  return "ws://127.0.0.1:" + std::to_string(impl_->port);
}

void FakeWsServer::SetResponder(Responder responder) {
  // Applies to messages handled from now on; one already being answered keeps its copy.
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->responder = std::move(responder);
}

std::vector<std::string> FakeWsServer::Frames() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->frames;
}

void FakeWsServer::SetAnswerPings(bool answer) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->answer_pings = answer;
}

std::vector<std::string> FakeWsServer::Pings() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->pings;
}

std::vector<std::string> FakeWsServer::ClientCloses() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->client_closes;
}

int FakeWsServer::Connections() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->connections;
}

bool FakeWsServer::WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  // True as soon as the total reaches count, at once if it already has; false when the timeout
  // passes first.
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->frames.size() >= count; });
}

bool FakeWsServer::WaitForConnections(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  // Counts connections ever opened, so after a reconnect the total is 2 even though the first has
  // closed.
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->connections >= count; });
}

void FakeWsServer::SendToLatest(const std::string& bytes) {
  websocketpp::connection_hdl hdl;
  {
    // A client may see its handshake finish before this side has run its
    // open handler: wait for the connection rather than send to nobody.
    std::unique_lock<std::mutex> lock(impl_->mutex);
    impl_->changed.wait_for(lock, std::chrono::seconds(5), [&] { return impl_->connections > 0; });
    hdl = impl_->latest;
  }
  websocketpp::lib::error_code ec;
  impl_->server.send(hdl, bytes, websocketpp::frame::opcode::binary, ec);
}

void FakeWsServer::CloseLatest() {
  websocketpp::connection_hdl hdl;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    hdl = impl_->latest;
  }
  websocketpp::lib::error_code ec;
  // Starts a normal close from the server's side; unlike SendToLatest it does not wait for a
  // connection, and an error is ignored.
  impl_->server.close(hdl, websocketpp::close::status::normal, "bye", ec);
}

}  // namespace zov::network::testing
