#pragma once
// The TCP link to IB Gateway or TWS. Requests go out framed as the IB API
// frames them (ib_api/ib_wire.h); the reader thread decodes IB's messages into
// the owner's callbacks, skips those it does not know, and reports a close by IB.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::gateway::ib {

class EWrapper;

class IbSocketClient {
 public:
  explicit IbSocketClient(EWrapper& owner);
  ~IbSocketClient();
  IbSocketClient(const IbSocketClient&) = delete;
  IbSocketClient& operator=(const IbSocketClient&) = delete;

  // Resolves and connects; a failure logs and calls the owner's OnError(-1, 502, ...).
  bool IbSocketConnect(const std::string& host, int32_t port, int32_t client_id);
  // Closes the link and joins the reader; the owner hears OnConnectionClosed.
  // Never called on the reader thread.
  void Close();
  bool IsConnected() const { return connected_; }
  // One message (fields as ib_api::Encode takes them); false when not connected or the write failed.
  bool Send(const std::vector<std::string>& fields);

 private:
  void ReaderLoop();
  void Dispatch(const std::vector<std::string>& fields);

  EWrapper& owner_;
  struct Io;
  std::unique_ptr<Io> io_;
  std::atomic<bool> connected_{false};
  std::mutex close_mutex_;
  std::mutex write_mutex_;
  int32_t client_id_ = 0;
  std::thread reader_;
};

}  // namespace quorvel::gateway::ib
