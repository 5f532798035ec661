#pragma once
// Request and callback interfaces of a self-healing websocket transport that
// carries opaque bytes (the quote feed's transport).

#include <memory>
#include <string>

namespace spdlog {
class logger;
}

class IWebSocketClientSpi {
 public:
  // A connection opened (its ping timer is already armed).
  virtual void OnConnected() = 0;
  // The current connection closed; the transport reconnects by itself.
  virtual void OnDisconnected() = 0;
  // A connection attempt failed; `reason` may be empty.
  virtual void OnConnectFailed(const std::string& reason) = 0;
  // A text or binary message arrived.
  virtual void OnMessage(const std::string& payload) = 0;
  // The messages of one read have all been delivered (after the last OnMessage).
  virtual void OnMessagesDelivered() {}

 protected:
  ~IWebSocketClientSpi() = default;  // never deleted through this interface
};

class IWebSocketClient {
 public:
  virtual ~IWebSocketClient() = default;
  // Must outlive the transport's I/O thread.
  virtual void RegisterSpi(IWebSocketClientSpi* spi) = 0;
  virtual bool Connect(const std::string& url) = 0;
  // The PEM roots a wss:// URL trusts instead of the system's store (empty: the system's). Before Connect.
  virtual void SetTrustedRoots(std::string /*pem*/) {}
  virtual bool StartIoThread() = 0;
  // False when refused: within 1000 ms of the last accepted one, or while one is pending.
  virtual bool Reconnect() = 0;
  virtual bool Stop() = 0;
  virtual void SetLogger(std::shared_ptr<spdlog::logger> logger) = 0;
  // One binary message; a failure starts a reconnection and loses the bytes.
  virtual void Send(const std::string& bytes) = 0;
  // The next automatic reconnection waits the shortest delay again (after a good login).
  virtual void ResetBackoff() = 0;
};
