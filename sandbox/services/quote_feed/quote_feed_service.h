#pragma once
// The real-time quote feed: a websocket server of `datafeed.DF_ApiRequest`
// frames in and `datafeed.DF_ApiReply` frames out. A client logs in with the
// feed's login id and password (settings), subscribes a symbol list, and then
// gets a depth-market push of every subscribed symbol at the push rate, from
// the quote board (the tick server's deterministic data). K-line requests are
// answered with the bars the tick server gives for the same period and days.
//
// Two instances run in the program, one per quote port the login dialog offers.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sandbox/core/sandbox_log.h"
#include "sandbox/core/sandbox_service.h"
#include "sandbox/core/tls_identity.h"
#include "sandbox/demo/demo_data.h"
#include "sandbox/market/tick_generator.h"
#include "sandbox/services/quote_feed/quote_board.h"
#include "sandbox/services/websocket_server/websocket_server.h"

namespace sandbox {

struct QuoteFeedOptions {
  std::string name = "quote_feed";
  std::string catalog_key = "quote_ws";  // empty: not listed
  std::string login_id = "zov";
  std::string password = "63917058";  // the terminal's shipped default
  int push_interval_ms = 1000;        // 0: pushes only through PushNow()
  int max_kline_count = 10000;        // most bars one request returns
};

class QuoteFeedService final : public SandboxService {
 public:
  QuoteFeedService(const DemoData* demo, const TickGenerator* generator,
                   std::shared_ptr<const QuoteBoard> board, SandboxLog* log, QuoteFeedOptions options = {});
  ~QuoteFeedService() override;

  std::string Name() const override { return options_.name; }
  std::string CatalogKey() const override { return options_.catalog_key; }
  zov::Result<int> Start(const std::string& host, int port) override;
  void Stop() override;
  int Port() const override { return server_.port(); }
  std::string Address(const std::string& host) const override {
    return WebSocketScheme() + host + ":" + std::to_string(Port());
  }

  // Sends one round of depth-market pushes now (tests; the timer does the same).
  void PushNow();
  void SetPushInterval(int interval_ms);
  int LoggedInCount() const;
  // Frames sent ahead of the answer to each subscription (the hostile peer's
  // junk); null: none.
  using SubscribeSpoiler = std::function<std::vector<std::string>(const std::vector<std::string>& symbols)>;
  void SetSubscribeSpoiler(SubscribeSpoiler spoiler);

 private:
  struct Session {
    bool logged_in = false;
    std::vector<std::string> symbols;
  };

  void OnFrame(WebSocketServer::ConnectionId id, const std::string& bytes);
  std::string KLineReply(const std::string& request_bytes) const;
  void PushLoop();
  // K-lines of long ranges take a while to build: a worker answers them, so
  // pushes and logins on the I/O thread never wait behind one.
  void KLineLoop();

  const DemoData* demo_;
  const TickGenerator* generator_;
  std::shared_ptr<const QuoteBoard> board_;
  SandboxLog* log_;
  QuoteFeedOptions options_;
  WebSocketServer server_;

  mutable std::mutex mu_;
  std::map<WebSocketServer::ConnectionId, Session> sessions_;
  std::condition_variable wake_;
  bool stopping_ = false;
  SubscribeSpoiler spoiler_;  // guarded by mu_
  std::thread pusher_;
  std::deque<std::pair<WebSocketServer::ConnectionId, std::string>> kline_queue_;
  std::condition_variable kline_wake_;
  std::thread kline_worker_;
};

}  // namespace sandbox
