#pragma once
// CDataFeedClient: the SP gateway's quote-feed client over the reconnecting
// byte transport. Logs in on every connection, then subscribes its list
// (also an empty one); depth pushes go to the engine.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "quorvel/gateway/sp/strategy_center.h"
#include "zov/network/i_web_socket_client.h"

class CWebSocketClient;

namespace quorvel::gateway::sp {

class IDataFeedReq {
 public:
  virtual ~IDataFeedReq() = default;
  virtual void SetSubscriptions(const std::vector<std::string>& symbols) = 0;
};

class CDataFeedClient : public IWebSocketClientSpi, public IDataFeedReq {
 public:
  CDataFeedClient(std::string login_id, std::string password);
  ~CDataFeedClient();

  void SetUrl(std::string url) { url_ = std::move(url); }
  const std::string& Url() const { return url_; }
  bool Start();
  void RegisterSpi(IDataFeedSpi* spi);
  void SetSubscriptions(const std::vector<std::string>& symbols) override;
  bool StartIoThread();
  void Stop();
  void ReleaseTransport();
  bool IsLoggedIn() const { return logged_in_.load(); }

  void OnConnected() override;
  void OnDisconnected() override;
  void OnConnectFailed(const std::string& reason) override;
  void OnMessage(const std::string& payload) override;

 private:
  void SendLogin();
  void SendSubscriptions();

  std::unique_ptr<CWebSocketClient> transport_;
  std::mutex mu_;
  std::vector<std::string> symbols_;
  std::string url_ = "ws://127.0.0.1:9080";
  std::string login_id_;
  std::string password_;
  std::atomic<IDataFeedSpi*> spi_{nullptr};
  std::atomic<bool> logged_in_{false};
};

}  // namespace quorvel::gateway::sp
