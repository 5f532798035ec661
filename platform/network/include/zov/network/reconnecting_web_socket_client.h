#pragma once
// CWebSocketClient: the reconnecting byte transport behind IWebSocketClient.
// Pings every 30 s; a close, failure, failed ping or failed send reconnects
// after a back-off delay (0.5 s doubling to 30 s, reset by ResetBackoff).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "zov/clock.h"
#include "zov/network/i_web_socket_client.h"
#include "zov/network/websocket_client_base.h"

class CWebSocketClient final : public IWebSocketClient, private zov::network::websocket_client {
 public:
  static constexpr int64_t kPingIntervalMs = 30'000;
  static constexpr int64_t kMinReconnectGapMs = 1'000;

  explicit CWebSocketClient(const zov::IClock& clock = zov::SystemClock::Instance());
  ~CWebSocketClient() override;

  void RegisterSpi(IWebSocketClientSpi* spi) override;
  bool Connect(const std::string& url) override;
  void SetTrustedRoots(std::string pem) override { websocket_client::SetTrustedRoots(std::move(pem)); }
  bool StartIoThread() override;
  bool Reconnect() override;
  bool Stop() override;
  void SetLogger(std::shared_ptr<spdlog::logger> logger) override;
  void Send(const std::string& bytes) override;
  void ResetBackoff() override;

  using websocket_client::SetReconnectBackoff;
  // Ping period, kPingIntervalMs unless a test asks for less. Before Connect.
  void SetPingInterval(int64_t interval_ms) { ping_interval_ms_ = interval_ms; }

 private:
  void OnOpen(zov::network::connection_hdl hdl) override;
  void OnClose(zov::network::connection_hdl hdl) override;
  void OnFail(zov::network::connection_hdl hdl) override;
  void OnMessage(zov::network::connection_hdl hdl, const std::string& payload) override;
  void OnReconnectAttempt(bool ok) override;
  void ArmPing(zov::network::connection_hdl hdl);

  const zov::IClock& clock_;
  IWebSocketClientSpi* spi_ = nullptr;
  std::atomic<int> reconnect_pending_{0};
  std::atomic<int64_t> last_reconnect_ms_{0};
  bool stopped_ = false;
  bool delivery_queued_ = false;  // I/O thread: the end of the current read's messages is queued
  int64_t ping_interval_ms_ = kPingIntervalMs;
};
