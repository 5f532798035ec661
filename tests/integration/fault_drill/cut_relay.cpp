/*
 * Forwards TCP bytes between callers and one upstream service from a single thread that sleeps in
 * poll. Start opens the listener and then that thread; HoldAnswers and Cut only set atomic flags
 * and wake it through a pipe, so the connections in pairs_ are touched by that thread alone until
 * the destructor has joined it. Each accepted caller gets an upstream connection of its own, and
 * when either side ends, both are closed.
 */
#include "cut_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace drill {

namespace {

using namespace std::chrono_literals;

// Writes all of `size` bytes; false when the other side is gone.
bool WriteAll(int fd, const char* data, size_t size) {
  // send may take only part of the buffer. MSG_NOSIGNAL turns a vanished peer into an error
  // return, where SIGPIPE would end the whole process.
  while (size > 0) {
    const ssize_t wrote = ::send(fd, data, size, MSG_NOSIGNAL);
    if (wrote <= 0) return false;
    data += wrote;
    size -= static_cast<size_t>(wrote);
  }
  return true;
}

int Connect(const std::string& host, int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return -1;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

CutRelay::~CutRelay() {
  // The flag is set before the wake so that the thread sees it when poll returns; the join comes
  // before the closing because the thread still uses pairs_.
  stop_ = true;
  Wake();
  if (thread_.joinable()) thread_.join();
  for (auto& pair : pairs_) Close(pair);
  for (int fd : {listener_, wake_[0], wake_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

zov::Status CutRelay::Start(const std::string& host, const std::string& upstream) {
  const auto colon = upstream.rfind(':');
  if (colon == std::string::npos) return zov::Status::Fail(1, "the relay needs host:port, not " + upstream);
  upstream_host_ = upstream.substr(0, colon);
  upstream_port_ = std::atoi(upstream.c_str() + colon + 1);
  // Non-blocking, so that the loop in Run that empties the pipe ends instead of waiting for
  // another byte.
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return zov::Status::Fail(1, "the relay has no pipe");
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  if (listener_ < 0 || ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 ||
      ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0) {
    return zov::Status::Fail(1, "the relay cannot listen on " + host);
  }
  // The bind left the port at 0, so the kernel picked one; only getsockname tells which.
  socklen_t size = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  address_ = host + ":" + std::to_string(ntohs(address.sin_port));
  thread_ = std::thread(&CutRelay::Run, this);
  return zov::Status::Ok();
}

void CutRelay::HoldAnswers() {
  hold_ = true;
  Wake();
}

void CutRelay::Cut() {
  cut_ = true;
  Wake();
  // Done once the relay's thread closed them all.
  for (int waited = 0; cut_ && waited < 500; ++waited) std::this_thread::sleep_for(10ms);
}

void CutRelay::Wake() {
  if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
}

void CutRelay::Close(Pair& pair) {
  for (int* fd : {&pair.caller, &pair.service}) {
    if (*fd < 0) continue;
    ::shutdown(*fd, SHUT_RDWR);
    ::close(*fd);
    *fd = -1;
  }
}

void CutRelay::Run() {
  char buffer[65536];
  while (!stop_) {
    if (cut_) {
      for (auto& pair : pairs_) Close(pair);
      pairs_.clear();
      // Cleared before cut_, because Cut returns once cut_ is false: a HoldAnswers called right
      // after it must not be wiped out here.
      hold_ = false;
      cut_ = false;
    }
    // Slot 0 is the pipe, slot 1 the listener, and pair i has slots 2 + 2i and 3 + 2i, so pair 1
    // sits at 4 and 5. A slot whose descriptor is -1 is ignored by poll.
    std::vector<pollfd> polled = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (const auto& pair : pairs_) {
      polled.push_back({pair.caller, POLLIN, 0});
      // What the service sends stays in its socket while answers are held.
      polled.push_back({hold_ ? -1 : pair.service, POLLIN, 0});
    }
    if (::poll(polled.data(), polled.size(), 1000) <= 0) continue;
    if (polled[0].revents) {
      while (::read(wake_[0], buffer, sizeof buffer) > 0) {
      }
    }
    for (size_t pair_idx = 0; pair_idx < pairs_.size(); ++pair_idx) {
      Pair& pair = pairs_[pair_idx];
      const pollfd& from_caller = polled[2 + 2 * pair_idx];
      const pollfd& from_service = polled[3 + 2 * pair_idx];
      bool open = true;
      if (from_caller.revents) {
        const ssize_t got = ::recv(pair.caller, buffer, sizeof buffer, 0);
        open = got > 0 && WriteAll(pair.service, buffer, static_cast<size_t>(got));
      }
      if (open && from_service.fd >= 0 && from_service.revents) {
        const ssize_t got = ::recv(pair.service, buffer, sizeof buffer, 0);
        open = got > 0 && WriteAll(pair.caller, buffer, static_cast<size_t>(got));
      }
      if (!open) Close(pair);
    }
    // Closed pairs go only after the loop, since erasing inside it would shift the indexes away
    // from their slots in polled.
    std::erase_if(pairs_, [](const Pair& pair) { return pair.caller < 0; });
    if (polled[1].revents & POLLIN) {
      const int caller = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      const int service = caller < 0 ? -1 : Connect(upstream_host_, upstream_port_);
      if (service >= 0) {
        pairs_.push_back({caller, service});
      } else if (caller >= 0) {
        ::close(caller);
      }
    }
  }
}

}  // namespace drill
