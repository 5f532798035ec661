#pragma once
// A peer that takes every connection and then trickles: after the server's
// HTTP/2 settings, one byte a second of a well-formed answer (the first
// call's response headers, then a message that never ends), reading and
// dropping whatever the client sends. A client sees a connection that is up and a
// reply that is coming, so only its own deadline ends the wait.

#include <atomic>
#include <string>
#include <thread>

namespace sandbox {

class TricklePeer {
 public:
  TricklePeer() = default;
  ~TricklePeer() { Stop(); }
  TricklePeer(const TricklePeer&) = delete;
  TricklePeer& operator=(const TricklePeer&) = delete;

  // Listens on `host` with a port of its own; false when it cannot.
  bool Start(const std::string& host = "127.0.0.1");
  void Stop();
  // "host:port" once started.
  const std::string& Address() const { return address_; }
  // Connections taken so far.
  int Connections() const { return connections_.load(); }

 private:
  void Run();

  int listener_ = -1;
  std::string address_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace sandbox
