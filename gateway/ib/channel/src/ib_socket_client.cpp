/*
 * Keeps one TCP link to IB Gateway and turns its messages into calls on the EWrapper owner.
 * IbSocketConnect opens the socket and starts a reader thread; that thread cuts the byte stream
 * into frames, and Dispatch maps each frame's fields onto one callback. Requests go out through
 * Send on the caller's thread. connected_ is shared by both sides: whichever of the reader and
 * Close first swaps it to false reports the closure, so the owner hears of it once per connection.
 */
#include "quorvel/gateway/ib/ib_socket_client.h"

#include <spdlog/spdlog.h>
#include <sys/socket.h>

#include <array>
#include <boost/asio.hpp>
#include <cstdlib>

#include "ib_api/ib_wire.h"
#include "quorvel/gateway/ib/ib_wrapper.h"

namespace quorvel::gateway::ib {

namespace asio = boost::asio;
using asio::ip::tcp;

// The socket is built on the context, so context must be declared first; destruction then runs in
// reverse and removes the socket before it.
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
  // A new Io for each attempt, so nothing of an earlier link carries over. The join above has to
  // come first, because the old reader reads through io_.
  io_ = std::make_unique<Io>();
  try {
    tcp::resolver resolver(io_->context);
    auto endpoints = resolver.resolve(host, std::to_string(port));
    asio::connect(io_->socket, endpoints);
  } catch (const std::exception& error) {
    spdlog::error("连接 IB Gateway 失败: {}", error.what());
    // Id -1 marks an error that belongs to no order or request. The call is made with close_mutex_
    // held, so the owner must not answer it by calling Close.
    owner_.OnError(-1, 502, fmt::format("连接失败: {}", error.what()));
    return false;
  }
  // Set before the thread starts: a reader that met an immediate end of stream would otherwise
  // find the flag false and report no closure.
  connected_ = true;
  client_id_ = client_id;
  spdlog::info("成功连接到 IB Gateway: {}:{}", host, port);
  reader_ = std::thread([this] { ReaderLoop(); });
  return true;
}

void IbSocketClient::ReaderLoop() {
  std::array<char, 4096> chunk{};
  ib_api::FrameReader frames;
  for (;;) {
    boost::system::error_code error;
    const std::size_t n = io_->socket.read_some(asio::buffer(chunk), error);
    if (!error) {
      // One read may bring part of a message or several, so the bytes are gathered and the
      // complete frames dispatched before the next blocking read.
      frames.Append(chunk.data(), n);
      bool broken = false;
      while (auto fields = frames.Next(&broken)) Dispatch(*fields);
      if (broken) spdlog::warn("IB 消息长度无效，已丢弃缓冲");
      continue;
    }
    // End of stream or a broken link: unless we are closing it ourselves, IB closed it.
    if (connected_.exchange(false)) owner_.OnConnectionClosed();
    return;
  }
}

// True means the local socket took the bytes, not that IB accepted the request. The mutex keeps
// messages from two threads from interleaving. A write error leaves connected_ alone, since ending
// the link is up to the reader or Close.
bool IbSocketClient::Send(const std::vector<std::string>& fields) {
  if (!connected_) return false;
  std::lock_guard lock(write_mutex_);
  boost::system::error_code error;
  asio::write(io_->socket, asio::buffer(ib_api::Encode(fields)), error);
  if (error) {
    spdlog::error("IB 请求发送失败: {}", error.message());
    return false;
  }
  return true;
}

namespace {
// A field beyond the end of the frame reads as 0, as does text that is not a number, so a short
// frame yields zeros or empty strings here and in the two helpers below.
double Number(const std::vector<std::string>& f, std::size_t i) {
  return i < f.size() ? std::strtod(f[i].c_str(), nullptr) : 0;
}
int32_t Integer(const std::vector<std::string>& f, std::size_t i) {
  return i < f.size() ? static_cast<int32_t>(std::strtol(f[i].c_str(), nullptr, 10)) : 0;
}
std::string Text(const std::vector<std::string>& f, std::size_t i) {
  return i < f.size() ? f[i] : std::string();
}
}  // namespace

void IbSocketClient::Dispatch(const std::vector<std::string>& f) {
  if (f.empty()) return;
  switch (Integer(f, 0)) {
    case ib_api::kOrderStatus:
      owner_.OnOrderStatus(Integer(f, 1), Text(f, 2), Number(f, 3), Number(f, 4), Number(f, 5));
      return;
    case ib_api::kErrMsg:
      owner_.OnError(Integer(f, 1), Integer(f, 2), Text(f, 3));
      return;
    // Both messages share one layout up to field 11; the completed one also has its filled
    // quantity read from field 12.
    case ib_api::kOpenOrder:
    case ib_api::kCompletedOrder: {
      IbContract contract;
      contract.symbol = Text(f, 2);
      contract.sec_type = Text(f, 3);
      contract.exchange = Text(f, 4);
      contract.currency = Text(f, 5);
      IbOrderParams order;
      order.order_id = Integer(f, 1);
      // Taken from this connection, not from the message.
      order.client_id = client_id_;
      order.action = Text(f, 6);
      order.total_quantity = Number(f, 7);
      order.order_type = Text(f, 8);
      order.limit_price = Number(f, 9);
      order.order_ref = Text(f, 10);
      IbOrderState state;
      state.status = Text(f, 11);
      if (Integer(f, 0) == ib_api::kCompletedOrder)
        owner_.OnCompletedOrder(contract, order, state, Number(f, 12));
      else
        owner_.OnOpenOrder(order.order_id, contract, order, state);
      return;
    }
    case ib_api::kNextValidId:
      owner_.OnNextValidId(Integer(f, 1));
      return;
    case ib_api::kExecDetails: {
      IbContract contract;
      contract.symbol = Text(f, 9);
      IbExecution execution;
      execution.order_id = Integer(f, 2);
      execution.exec_id = Text(f, 3);
      execution.time = Text(f, 4);
      execution.shares = Number(f, 5);
      execution.price = Number(f, 6);
      execution.cumulative = Number(f, 7);
      execution.order_ref = Text(f, 8);
      owner_.OnExecDetails(Integer(f, 1), contract, execution);
      return;
    }
    case ib_api::kContractData: {
      IbContractDetails details;
      details.contract.symbol = Text(f, 2);
      details.contract.sec_type = Text(f, 3);
      details.contract.exchange = Text(f, 4);
      details.contract.currency = Text(f, 5);
      details.contract.contract_id = std::strtoll(Text(f, 6).c_str(), nullptr, 10);
      owner_.OnContractDetails(Integer(f, 1), details);
      return;
    }
    case ib_api::kContractDataEnd:
      owner_.OnContractDetailsEnd(Integer(f, 1));
      return;
    case ib_api::kOpenOrderEnd:
      owner_.OnOpenOrderEnd();
      return;
    case ib_api::kCompletedOrdersEnd:
      owner_.OnCompletedOrdersEnd();
      return;
    case ib_api::kExecDetailsEnd:
      owner_.OnExecDetailsEnd(Integer(f, 1));
      return;
    default:
      return;  // a message this client does not read
  }
}

void IbSocketClient::Close() {
  std::lock_guard lock(close_mutex_);
  const bool was_connected = connected_.exchange(false);
  if (was_connected) {
    // shutdown wakes the reader's blocking read; closing waits until it has gone.
    ::shutdown(io_->socket.native_handle(), SHUT_RDWR);
  }
  // Close can be reached from a callback on the reader thread itself, which cannot join itself;
  // the thread then stays joinable for a later call.
  if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) reader_.join();
  {
    // Waits for a Send in progress, so the socket is not closed in the middle of a write.
    std::lock_guard write_lock(write_mutex_);
    boost::system::error_code ignored;
    io_->socket.close(ignored);
  }
  if (was_connected) owner_.OnConnectionClosed();
}

}  // namespace quorvel::gateway::ib
