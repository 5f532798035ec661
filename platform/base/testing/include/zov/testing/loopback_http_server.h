#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: fixed replies by path,
// one connection at a time, a request log.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zov::testing {

class LoopbackHttpServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "text/html; charset=utf-8";
  };

  LoopbackHttpServer();  // listens on a free port at once
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // Unknown paths answer 404.
  void Set(const std::string& path, Reply reply);
  int port() const { return port_; }
  std::string Url(const std::string& path) const;
  std::vector<std::string> requested_paths() const;

 private:
  void Serve();

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::vector<std::string> requested_;
  std::thread thread_;
};

}  // namespace zov::testing
