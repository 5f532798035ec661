#pragma once
// A stand-in for IB Gateway / TWS on loopback: it accepts TCP connections,
// records each one and every byte it receives, notices when the client
// closes, and can close a connection itself. It speaks nothing back.

#include <cstddef>
#include <memory>
#include <string>

#include "zov/result.h"

namespace sandbox::ib {

// The sandbox service name and the port the IB gateway's settings default to.
inline constexpr const char* kIbPeerServiceName = "ib_peer";
inline constexpr int kIbPeerDefaultPort = 4001;

class IbPeer {
 public:
  IbPeer();
  ~IbPeer();
  IbPeer(const IbPeer&) = delete;
  IbPeer& operator=(const IbPeer&) = delete;

  // Port 0 picks a free one; `host` is a loopback address.
  zov::Status Start(int port = 0, const std::string& host = "127.0.0.1");
  void Stop();
  int port() const;

  std::size_t ConnectionCount() const;
  // Bytes received on connection `index` (0-based, in accept order).
  std::size_t BytesReceived(std::size_t index) const;
  std::size_t TotalBytesReceived() const;
  // True once the client closed connection `index` (end of stream or error).
  bool SawClose(std::size_t index) const;
  // Closes connection `index` from the peer's side.
  void CloseConnection(std::size_t index);
  // Waits up to `timeout_ms` for a condition the peer can see.
  bool WaitForConnections(std::size_t count, int timeout_ms) const;
  bool WaitForClose(std::size_t index, int timeout_ms) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sandbox::ib
