#pragma once
// A websocket peer on 127.0.0.1 (port 0) standing in for the strategy router
// or the message centre: records every frame, answers through a responder,
// pushes frames to and closes its newest connection.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gw_test {

class FakeWsPeer {
 public:
  // Frames sent back on the same connection for one received frame.
  using Responder = std::function<std::vector<std::string>(const std::string& frame)>;

  FakeWsPeer();
  ~FakeWsPeer();

  std::string Url() const;
  void SetResponder(Responder responder);

  std::vector<std::string> Frames() const;
  int Connections() const;
  bool WaitForFrames(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  bool WaitForConnections(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

  void SendToLatest(const std::string& bytes);
  void CloseLatest();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gw_test
