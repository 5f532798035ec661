/*
 * Plays a server over plain TCP that accepts connections at once but hands out a scripted gRPC
 * answer one byte a second. Start binds the listener and launches one thread, whose Run loop does
 * the accepting, reading and sending. Stop raises a flag, joins that thread and then closes the
 * listener. The script is built once per run, and each connection keeps its own position in it.
 */
#include "sandbox/services/hostile/trickle_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

namespace sandbox {
namespace {

constexpr auto kByteEvery = std::chrono::seconds(1);
// Also bounds how late a due byte goes out and how long the loop sleeps before it sees the stop
// flag.
constexpr auto kPollEvery = std::chrono::milliseconds(50);

// What one connection is sent: an empty SETTINGS frame at once (a client
// that waits longer for it gives up on the connection in half a second),
// then a byte a second of HEADERS of stream 1 (":status 200",
// "content-type: application/grpc") and a DATA frame announcing a 16 KiB
// message whose bytes are zeros.
constexpr size_t kSettingsBytes = 9;
std::vector<uint8_t> AnswerHead() {
  std::vector<uint8_t> bytes = {0, 0, 0, 0x04, 0, 0, 0, 0, 0};  // SETTINGS, stream 0
  const std::string content_type = "application/grpc";
  // HPACK: 0x88 is the indexed ":status 200", 0x5f a literal whose name is static entry 31,
  // "content-type"; the length 16 follows without Huffman coding, which makes a block of 19 bytes.
  std::vector<uint8_t> block = {0x88, 0x5f, static_cast<uint8_t>(content_type.size())};
  block.insert(block.end(), content_type.begin(), content_type.end());
  // Flag 0x04 ends the headers but not the stream, so the client goes on waiting for data.
  bytes.insert(bytes.end(), {0, 0, static_cast<uint8_t>(block.size()), 0x01, 0x04, 0, 0, 0, 1});
  bytes.insert(bytes.end(), block.begin(), block.end());
  bytes.insert(bytes.end(), {0, 0x40, 0, 0x00, 0, 0, 0, 0, 1});  // DATA, 16384 bytes, stream 1
  // The five-byte gRPC prefix counts towards the DATA length: 5 + 16379 = 16384.
  bytes.insert(bytes.end(), {0, 0, 0, 0x3f, 0xfb});              // one message of 16379 bytes
  return bytes;
}

struct Connection {
  int fd = -1;
  size_t sent = 0;
};

}  // namespace

bool TricklePeer::Start(const std::string& host) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Port 0 lets the kernel choose a free port; getsockname below reads it back for address_.
  addr.sin_port = 0;
  if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1 ||
      ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 16) != 0) {
    ::close(listener_);
    listener_ = -1;
    return false;
  }
  socklen_t size = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &size);
  address_ = host + ":" + std::to_string(ntohs(addr.sin_port));
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void TricklePeer::Stop() {
  stop_ = true;
  // Joined before the close, because Run still accepts on listener_. A second Stop finds nothing
  // to join or close, so the destructor may follow an explicit call.
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
  listener_ = -1;
}

void TricklePeer::Run() {
  const std::vector<uint8_t> head = AnswerHead();
  std::vector<Connection> connections;
  auto next_byte = std::chrono::steady_clock::now() + kByteEvery;
  while (!stop_) {
    for (int fd; (fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
      Connection connection{fd, 0};
      const ssize_t sent = ::send(fd, head.data(), kSettingsBytes, MSG_NOSIGNAL);
      connection.sent = sent > 0 ? static_cast<size_t>(sent) : 0;
      connections.push_back(connection);
      ++connections_;
    }
    std::array<char, 4096> sink{};
    for (auto& connection : connections) {
      if (connection.fd < 0) continue;
      ssize_t got = 0;
      while ((got = ::recv(connection.fd, sink.data(), sink.size(), 0)) > 0) {
      }
      // Only 0 means the peer closed; -1, as when nothing is waiting on the non-blocking socket,
      // leaves the connection open.
      if (got == 0) {  // the client gave up
        ::close(connection.fd);
        connection.fd = -1;
      }
    }
    if (std::chrono::steady_clock::now() >= next_byte) {
      // Stepping from the planned time, not from now, keeps polling delays from adding up.
      next_byte += kByteEvery;
      for (auto& connection : connections) {
        if (connection.fd < 0) continue;
        // Past the script each byte is a zero of the announced message.
        const uint8_t byte = connection.sent < head.size() ? head[connection.sent] : 0;
        if (::send(connection.fd, &byte, 1, MSG_NOSIGNAL) == 1) ++connection.sent;
      }
    }
    std::this_thread::sleep_for(kPollEvery);
  }
  for (auto& connection : connections) {
    if (connection.fd >= 0) ::close(connection.fd);
  }
}

}  // namespace sandbox
