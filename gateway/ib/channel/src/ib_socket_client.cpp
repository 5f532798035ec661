#include "quorvel/gateway/ib/ib_socket_client.h"

#include <spdlog/spdlog.h>
#include <sys/socket.h>

#include <array>
#include <boost/asio.hpp>

#include "quorvel/gateway/ib/ib_wrapper.h"

namespace quorvel::gateway::ib {

namespace asio = boost::asio;
using asio::ip::tcp;

struct IbSocketClient::Io {
  asio::io_context context;
  tcp::socket socket{context};
};

IbSocketClient::IbSocketClient(EWrapper& owner) : owner_(owner), io_(std::make_unique<Io>()) {}

IbSocketClient::~IbSocketClient() {
  Close();
}

bool IbSocketClient::IbSocketConnect(const std::string& host, int32_t port, int32_t client_id) {
  std::lock_guard lock(close_mutex_);
  // A reader that ended on a close by IB is still to be joined.
  if (reader_.joinable()) reader_.join();
  io_ = std::make_unique<Io>();
  try {
    tcp::resolver resolver(io_->context);
    auto endpoints = resolver.resolve(host, std::to_string(port));
    asio::connect(io_->socket, endpoints);
  } catch (const std::exception& error) {
    spdlog::error("连接 IB Gateway 失败: {}", error.what());
    owner_.OnError(-1, 502, fmt::format("连接失败: {}", error.what()));
    return false;
  }
  connected_ = true;
  client_id_ = client_id;
  spdlog::info("成功连接到 IB Gateway: {}:{}", host, port);
  reader_ = std::thread([this] { ReaderLoop(); });
  return true;
}

void IbSocketClient::ReaderLoop() {
  std::array<char, 4096> discard{};
  for (;;) {
    boost::system::error_code error;
    io_->socket.read_some(asio::buffer(discard), error);
    if (!error) continue;
    // End of stream or a broken link: unless we are closing it ourselves, IB closed it.
    if (connected_.exchange(false)) owner_.OnConnectionClosed();
    return;
  }
}

void IbSocketClient::Close() {
  std::lock_guard lock(close_mutex_);
  const bool was_connected = connected_.exchange(false);
  if (was_connected) {
    // shutdown wakes the reader's blocking read; closing waits until it has gone.
    ::shutdown(io_->socket.native_handle(), SHUT_RDWR);
  }
  if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) reader_.join();
  boost::system::error_code ignored;
  io_->socket.close(ignored);
  if (was_connected) owner_.OnConnectionClosed();
}

}  // namespace quorvel::gateway::ib
