#pragma once
// The TCP link to IB Gateway or TWS. It sends nothing; its reader thread reads
// and discards what arrives, so a close by IB is noticed and reported.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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

 private:
  void ReaderLoop();

  EWrapper& owner_;
  struct Io;
  std::unique_ptr<Io> io_;
  std::atomic<bool> connected_{false};
  std::mutex close_mutex_;
  int32_t client_id_ = 0;
  std::thread reader_;
};

}  // namespace quorvel::gateway::ib
