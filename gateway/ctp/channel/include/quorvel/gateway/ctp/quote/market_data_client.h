#pragma once
// CMarketDataClient: the gateway's connection to the quote server. Logs in,
// keeps the set of instruments the order core asked for (sent again whole,
// sorted, after every login) and hands each depth-market push to the core.
// A dropped or failed connection is retried with the base's back-off.

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "quorvel/gateway/ctp/core/strategy_center.h"
#include "zov/network/websocket_client_base.h"

namespace quorvel::gateway::ctp {

// Index of the quote server in the status strip.
inline constexpr int kQuoteServerIndex = 1;

class CMarketDataClient : public zov::network::websocket_client, public IQuoteSubscriber {
 public:
  explicit CMarketDataClient(std::shared_ptr<CStrategyCenter> core);
  ~CMarketDataClient() override;

  void SetLogin(std::string login_id, std::string password);
  // No status and no reconnection after it; joins the I/O thread.
  void Stop();

  // Any thread: only instruments new to the set are sent, and only when logged in.
  void Subscribe(const std::vector<std::string>& symbols) override;
  void ResubscribeAll();

  bool IsLoggedIn() const { return logged_in_.load(); }
  std::vector<std::string> Subscribed() const;

 protected:
  void OnOpen(zov::network::connection_hdl hdl) override;
  void OnClose(zov::network::connection_hdl hdl) override;
  void OnFail(zov::network::connection_hdl hdl) override;
  void OnMessage(zov::network::connection_hdl hdl, const std::string& payload) override;

 private:
  void Login();
  void SendSubscribe(const std::vector<std::string>& symbols);
  void Lost(int status);

  std::shared_ptr<CStrategyCenter> core_;
  mutable std::mutex mutex_;
  std::set<std::string> subscribed_;
  std::string login_id_ = "zov";
  std::string password_;
  std::atomic<bool> logged_in_{false};
  std::atomic<bool> stopping_{false};
};

}  // namespace quorvel::gateway::ctp
