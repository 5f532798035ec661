#include "zov/testing/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zov::testing {

LoopbackHttpServer::LoopbackHttpServer() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  listen(fd_, 16);
  socklen_t len = sizeof(addr);
  // The port was left at zero, so the kernel chose a free one at bind; it is read back here for
  // Url.
  getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  stop_ = true;
  // Wakes a Serve blocked in accept, which then fails and ends the thread; without it join could
  // wait for ever.
  shutdown(fd_, SHUT_RDWR);
  close(fd_);
  thread_.join();
}

void LoopbackHttpServer::Set(const std::string& path, Reply reply) {
  std::lock_guard lock(mutex_);
  replies_[path] = std::move(reply);
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackHttpServer::requested_paths() const {
  std::lock_guard lock(mutex_);
  return requested_;
}

void LoopbackHttpServer::Serve() {
  while (!stop_) {
    const int client = accept(fd_, nullptr, nullptr);
    if (client < 0) return;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = read(client, buffer, sizeof(buffer));
      if (got <= 0) break;
      request.append(buffer, static_cast<size_t>(got));
    }
    // "GET /path HTTP/1.1"
    const size_t start = request.find(' ');
    const size_t end = start == std::string::npos ? std::string::npos : request.find(' ', start + 1);
    // The query stays in the key: "GET /a?x=1 HTTP/1.1" looks up "/a?x=1". A request line without
    // two spaces counts as "/".
    std::string path = end == std::string::npos ? "/" : request.substr(start + 1, end - start - 1);
    Reply reply{404, "not found", "text/plain"};
    {
      std::lock_guard lock(mutex_);
      requested_.push_back(path);
      // Copied under the lock, so a later Set cannot change a reply that is being sent.
      if (auto it = replies_.find(path); it != replies_.end()) reply = it->second;
    }
    const std::string head =
        "HTTP/1.1 " + std::to_string(reply.status) + (reply.status == 200 ? " OK" : " Error") +
        "\r\nContent-Type: " + reply.content_type +
        "\r\nConnection: close\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n";
    const std::string out = head + reply.body;
    size_t sent = 0;
    while (sent < out.size()) {
      const ssize_t put = write(client, out.data() + sent, out.size() - sent);
      if (put <= 0) break;
      sent += static_cast<size_t>(put);
    }
    close(client);
  }
}

}  // namespace zov::testing
