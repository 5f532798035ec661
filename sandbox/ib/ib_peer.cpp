#include "sandbox/ib/ib_peer.h"

#include <array>
#include <boost/asio.hpp>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace sandbox::ib {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {
struct Connection {
  explicit Connection(tcp::socket s) : socket(std::move(s)) {}
  tcp::socket socket;
  std::size_t bytes = 0;
  bool closed = false;
  std::array<char, 4096> buffer{};
};
}  // namespace

struct IbPeer::State {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;
  int port = 0;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<std::shared_ptr<Connection>> connections;

  void Accept() {
    acceptor.async_accept([this](boost::system::error_code error, tcp::socket socket) {
      if (error) return;
      auto connection = std::make_shared<Connection>(std::move(socket));
      {
        std::lock_guard lock(mutex);
        connections.push_back(connection);
      }
      changed.notify_all();
      Read(connection);
      Accept();
    });
  }

  void Read(const std::shared_ptr<Connection>& connection) {
    connection->socket.async_read_some(asio::buffer(connection->buffer),
                                       [this, connection](boost::system::error_code error, std::size_t n) {
                                         {
                                           std::lock_guard lock(mutex);
                                           connection->bytes += n;
                                           if (error) connection->closed = true;
                                         }
                                         changed.notify_all();
                                         if (!error) Read(connection);
                                       });
  }

  template <class Pred>
  bool WaitUntil(int timeout_ms, Pred pred) const {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), pred);
  }
};

IbPeer::IbPeer() : state_(std::make_unique<State>()) {}
IbPeer::~IbPeer() {
  Stop();
}

zov::Status IbPeer::Start(int port, const std::string& host) {
  try {
    tcp::endpoint endpoint(asio::ip::make_address(host), static_cast<unsigned short>(port));
    state_->acceptor.open(endpoint.protocol());
    state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    state_->acceptor.bind(endpoint);
    state_->acceptor.listen();
    state_->port = state_->acceptor.local_endpoint().port();
  } catch (const std::exception& error) {
    return zov::Status::Fail(1, std::string("IB 模拟端无法监听: ") + error.what());
  }
  state_->Accept();
  state_->thread = std::thread([this] { state_->io.run(); });
  return {};
}

void IbPeer::Stop() {
  if (!state_->thread.joinable()) return;
  asio::post(state_->io, [this] {
    boost::system::error_code ignored;
    state_->acceptor.close(ignored);
    std::lock_guard lock(state_->mutex);
    for (auto& connection : state_->connections) connection->socket.close(ignored);
  });
  state_->io.stop();
  state_->thread.join();
}

int IbPeer::port() const {
  return state_->port;
}

std::size_t IbPeer::ConnectionCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->connections.size();
}

std::size_t IbPeer::BytesReceived(std::size_t index) const {
  std::lock_guard lock(state_->mutex);
  return index < state_->connections.size() ? state_->connections[index]->bytes : 0;
}

std::size_t IbPeer::TotalBytesReceived() const {
  std::lock_guard lock(state_->mutex);
  std::size_t total = 0;
  for (const auto& connection : state_->connections) total += connection->bytes;
  return total;
}

bool IbPeer::SawClose(std::size_t index) const {
  std::lock_guard lock(state_->mutex);
  return index < state_->connections.size() && state_->connections[index]->closed;
}

void IbPeer::CloseConnection(std::size_t index) {
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  asio::post(state_->io, [this, index, done] {
    std::shared_ptr<Connection> connection;
    {
      std::lock_guard lock(state_->mutex);
      if (index < state_->connections.size()) connection = state_->connections[index];
    }
    if (connection) {
      boost::system::error_code ignored;
      connection->socket.shutdown(tcp::socket::shutdown_both, ignored);
      connection->socket.close(ignored);
    }
    done->set_value();
  });
  finished.wait_for(std::chrono::seconds(5));
}

bool IbPeer::WaitForConnections(std::size_t count, int timeout_ms) const {
  return state_->WaitUntil(timeout_ms, [&] { return state_->connections.size() >= count; });
}

bool IbPeer::WaitForClose(std::size_t index, int timeout_ms) const {
  return state_->WaitUntil(
      timeout_ms, [&] { return index < state_->connections.size() && state_->connections[index]->closed; });
}

}  // namespace sandbox::ib
