/*
 * Passes the base client's events to spi_ and keeps the connection alive with pings. A close or
 * failed attempt waits for the back-off in ScheduleReconnect, whereas a failed ping or send calls
 * Reconnect, which replaces the connection without that delay. RegisterSpi must come before
 * Connect.
 */
#include "zov/network/reconnecting_web_socket_client.h"

#include <spdlog/spdlog.h>

CWebSocketClient::CWebSocketClient(const zov::IClock& clock) : clock_(clock) {}

CWebSocketClient::~CWebSocketClient() {
  // Stopping has to happen here, while the overrides and members that the loop's handlers use
  // still exist.
  if (!stopped_) Stop();
}

void CWebSocketClient::RegisterSpi(IWebSocketClientSpi* spi) {
  spi_ = spi;
}

bool CWebSocketClient::Connect(const std::string& url) {
  if (!spi_) {
    spdlog::error("注册回调对象RegisterSpi，没被调用。");
    return false;
  }
  // An interval of 0 leaves the base's periodic timer off; pings run on the ArmPing chain.
  return websocket_client::Connect(url, 0);
}

bool CWebSocketClient::StartIoThread() {
  return websocket_client::StartIoThread();
}

bool CWebSocketClient::Reconnect() {
  const int64_t now_ms = clock_.SteadyMs();
  const int64_t last_ms = last_reconnect_ms_.load();
  // 0 means none accepted yet. After one accepted at 5000 ms, a call at 5999 is refused and one at
  // 6000 passes.
  if (last_ms != 0 && now_ms - last_ms < kMinReconnectGapMs) return false;
  int expected = 0;
  // Of several concurrent callers one wins; the flag stays set until OnReconnectAttempt clears it,
  // whether or not the attempt succeeded.
  if (!reconnect_pending_.compare_exchange_strong(expected, 1)) return false;
  last_reconnect_ms_ = now_ms;
  ReplaceConnection("reconnect");
  return true;
}

bool CWebSocketClient::Stop() {
  stopped_ = true;
  websocket_client::Stop();
  return true;
}

void CWebSocketClient::SetLogger(std::shared_ptr<spdlog::logger> logger) {
  if (logger) spdlog::set_default_logger(std::move(logger));
}

void CWebSocketClient::Send(const std::string& bytes) {
  if (SendBinary(bytes)) return;
  spdlog::error("websocket发送失败：{}，尝试重连 {}", "连接不可用", url());
  Reconnect();
}

void CWebSocketClient::ResetBackoff() {
  ResetReconnectBackoff();
}

void CWebSocketClient::OnOpen(zov::network::connection_hdl hdl) {
  ArmPing(hdl);
  if (spi_) spi_->OnConnected();
}

void CWebSocketClient::OnClose(zov::network::connection_hdl) {
  if (spi_) spi_->OnDisconnected();
  ScheduleReconnect();
}

void CWebSocketClient::OnFail(zov::network::connection_hdl hdl) {
  if (spi_) spi_->OnConnectFailed(FailureReason(hdl));
  ScheduleReconnect();
}

void CWebSocketClient::OnMessage(zov::network::connection_hdl, const std::string& payload) {
  if (!spi_) return;
  spi_->OnMessage(payload);
  // The read's other messages come within this same handler; a task queued
  // now runs after them, before the next read's.
  if (delivery_queued_) return;
  // Three messages in one read thus give three OnMessage calls and a single OnMessagesDelivered.
  delivery_queued_ = true;
  Post([this] {
    delivery_queued_ = false;
    if (spi_) spi_->OnMessagesDelivered();
  });
}

void CWebSocketClient::OnReconnectAttempt(bool ok) {
  reconnect_pending_ = 0;
  if (ok) {
    spdlog::debug("主动发起重连：{}", url());
    return;
  }
  spdlog::error("主动重连失败：{}，{} 秒后重试", url(), NextReconnectDelayMs() / 1000.0);
  ScheduleReconnect();
}

// One ping chain per connection: it ends when its connection is no longer current.
void CWebSocketClient::ArmPing(zov::network::connection_hdl hdl) {
  RunAfter(ping_interval_ms_, [this, hdl](bool cancelled) {
    if (cancelled || !IsCurrent(hdl)) return;
    std::string error;
    if (!SendPing("keepalive", &error)) {
      spdlog::warn("websocket ping 失败：{}，尝试重连 {}", error, url());
      Reconnect();
      return;
    }
    ArmPing(hdl);
  });
}
