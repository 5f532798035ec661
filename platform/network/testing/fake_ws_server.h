#pragma once
// A websocket peer on 127.0.0.1 (port 0) for tests that need exact frames:
// records every frame it receives, answers through an optional responder,
// and can push frames to or drop its newest connection.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zov::network::testing {

class FakeWsServer {
 public:
  // Frames to send back on the same connection, for each received frame.
  using Responder = std::function<std::vector<std::string>(const std::string& frame)>;

  FakeWsServer();
  ~FakeWsServer();

  std::string Url() const;
  void SetResponder(Responder responder);
  // False: pings are recorded but never answered, as by a peer that stopped.
  void SetAnswerPings(bool answer);

  std::vector<std::string> Frames() const;
  std::vector<std::string> Pings() const;
  int Connections() const;
  // "code reason" of every close the client started, in order.
  std::vector<std::string> ClientCloses() const;
  bool WaitForFrames(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  bool WaitForConnections(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

  // Waits up to 5 s for a first connection when none has opened yet.
  void SendToLatest(const std::string& bytes);
  void CloseLatest();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zov::network::testing
