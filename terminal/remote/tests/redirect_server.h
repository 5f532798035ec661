/*
 * Serves canned HTTP answers on a loopback port from one background thread, one connection at a
 * time. A test fills the table with Set, points its client at Url, and afterwards reads back what
 * arrived through requests and raw_requests. The table and both records are shared between the
 * test's thread and the serving thread under one mutex. The port is settled before the thread
 * starts, so Url reads it without locking.
 */
#pragma once
// A loopback HTTP server whose answers may redirect: path -> status,
// Location and body. Records the paths and the X-Auth-Token of each request.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::remote::testing {

class RedirectServer {
 public:
  struct Answer {
    int status = 200;
    std::string location;
    std::string body;
  };

  RedirectServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, so bind picks a free one; getsockname below reads
    // back which.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RedirectServer() {
    // The flag is set before the shutdown, which makes an accept that is waiting return an error
    // on Linux; join then returns once Serve has left its loop.
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  void Set(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Each request's line and headers as they came over the wire.
  std::vector<std::string> raw_requests() const {
    std::lock_guard lock(mutex_);
    return raw_;
  }

 private:
  void Serve() {
    while (!stop_) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      std::string request;
      char buffer[2048];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      // In "GET /a HTTP/1.1" start is 4 and the next space is at 6, which gives "/a". A query
      // string stays part of the path.
      const size_t start = request.find(' ') + 1;
      const std::string path = request.substr(start, request.find(' ', start) - start);
      std::string token;
      if (const size_t at = request.find("X-Auth-Token: "); at != std::string::npos) {
        // 14 is the length of "X-Auth-Token: ". Without the header the token stays empty and the
        // record is the path and one trailing space.
        token = request.substr(at + 14, request.find("\r\n", at) - at - 14);
      }
      Answer answer{404, "", ""};
      {
        // The request is recorded before the reply is written, so a client that has its answer can
        // already find its request. The answer is copied out so that the lock is not held while
        // writing.
        std::lock_guard lock(mutex_);
        requests_.push_back(path + " " + token);
        raw_.push_back(request);
        if (auto it = answers_.find(path); it != answers_.end()) answer = it->second;
      }
      std::string reply = "HTTP/1.1 " + std::to_string(answer.status) +
                          " X\r\nContent-Length: " + std::to_string(answer.body.size()) +
                          "\r\nConnection: close\r\n";
      if (!answer.location.empty()) reply += "Location: " + answer.location + "\r\n";
      reply += "\r\n" + answer.body;
      ::write(client, reply.data(), reply.size());
      ::close(client);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> requests_;
  std::vector<std::string> raw_;
  std::thread thread_;
};

}  // namespace quorvel::remote::testing
