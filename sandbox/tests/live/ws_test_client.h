#pragma once
// A websocket client for the sandbox tests: connects to a loopback URL,
// sends binary frames and queues what arrives for the test to take in order.
// WebSocket++ stays inside the .cpp (it builds only as C++17).

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sandbox::testing {

class WsTestClient {
 public:
  WsTestClient();
  ~WsTestClient();
  WsTestClient(const WsTestClient&) = delete;
  WsTestClient& operator=(const WsTestClient&) = delete;

  bool Connect(const std::string& url, std::chrono::milliseconds timeout = std::chrono::seconds(3));
  bool Send(const std::string& bytes);
  // The next frame received, or nothing within `timeout`.
  std::optional<std::string> Next(std::chrono::milliseconds timeout = std::chrono::seconds(3));
  // Every frame that arrives until none has come for `quiet`.
  std::vector<std::string> Drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(150));
  // At least `count` frames (waiting up to 3 s for each), then any that follow within `quiet`:
  // a slow machine delays frames but never makes a test miss them.
  std::vector<std::string> Collect(size_t count,
                                   std::chrono::milliseconds quiet = std::chrono::milliseconds(150));
  bool WaitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(3));
  // Holds the client's I/O thread, as a stopped process would be held: no
  // frame read, no ping answered, until Thaw.
  void Freeze();
  void Thaw();
  bool open() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sandbox::testing
