#pragma once
// CDataFeedClient: the terminal's client of the real-time quote feed. Logs
// in, subscribes the depth-market quotes of its symbol list after every
// login, asks for K-line history, and hands quotes, push-status notices and
// K-line replies to one receiver. A watchdog driven by the main window
// reconnects a feed that has gone silent.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quorvel/net/data_feed_interfaces.h"
#include "zov/clock.h"
#include "zov/network/i_web_socket_client.h"

namespace datafeed {
class DF_ApiRequest;
class DF_ApiReply;
}  // namespace datafeed

// Login of the quote feed; values come from the settings, these are the shipped defaults.
struct DataFeedSettings {
  std::string login_id = "zov";
  std::string password = "63917058";
};

class CDataFeedClient final : public IWebSocketClientSpi, public IDataFeedReq {
 public:
  using TransportFactory = std::function<std::unique_ptr<IWebSocketClient>()>;
  static constexpr int64_t kSilenceBeforeLoginMs = 30'000;
  static constexpr int64_t kSilenceAfterLoginMs = 90'000;
  static constexpr int32_t kRecentKLineCount = 2000;
  // Frames that keep coming with no valid quote among them this long: the
  // feed is up, its data is not.
  static constexpr int64_t kNoValidQuoteMs = 15'000;
  // Symbols whose last quote time is kept (a market's contracts, many times over).
  static constexpr size_t kMostTimedSymbols = 100'000;
  enum State : int { kNotStarted = 0, kConnecting = 1, kConnected = 2, kLoggedIn = 3 };

  // `make_transport` defaults to a CWebSocketClient on the same clock.
  explicit CDataFeedClient(const zov::IClock& clock = zov::SystemClock::Instance(),
                           TransportFactory make_transport = {});
  ~CDataFeedClient() override;

  // "host:port" gets "ws://" in front; ws:// and wss:// URLs are kept.
  void SetServerUrl(const std::string& text);
  const std::string& GetServerUrl() const { return url_; }
  void SetSettings(DataFeedSettings settings);

  // Creates and connects the transport; no traffic until StartIoThread.
  void Start();
  void StartIoThread();
  void Stop();
  // Pushes are dropped while no receiver is registered.
  void RegisterSpi(IDataFeedSpi* receiver) { receiver_ = receiver; }

  void SetSubscriptions(const std::vector<std::string>& symbols) override;
  // Appends the symbols not yet subscribed and, when any was new and the feed
  // is logged in, sends the whole list again; answers how many were new.
  size_t AddSubscriptions(const std::vector<std::string>& symbols);
  void RequestKLineData(const std::string& market_id, const std::string& symbol, const std::string& ktype,
                        const std::string& start_dt, const std::string& end_dt);
  void RequestRecentKLineData(const std::string& market_id, const std::string& symbol,
                              const std::string& ktype);

  // The watchdog, called every 30 s by the main window.
  void CheckFeedTimeout();
  uint64_t GetIdleMillis() const;
  // Frames came in the last kNoValidQuoteMs and none of those since the
  // last valid quote, over kNoValidQuoteMs, was one (junk, or quotes the
  // checks refuse). Told once in the log as it starts.
  bool ReceivesNoValidQuotes() const;
  int GetConnectionState() const { return state_.load(); }
  bool IsLoggedIn() const { return logged_in_.load(); }

  // IWebSocketClientSpi, on the transport's I/O thread.
  void OnConnected() override;
  void OnDisconnected() override;
  void OnConnectFailed(const std::string& reason) override;
  void OnMessage(const std::string& payload) override;
  // Tells the receiver that the frames read together have all come.
  void OnMessagesDelivered() override;

 private:
  void SendLogin();
  void SendSubscriptions();
  void SendRequest(const datafeed::DF_ApiRequest& request);

  const zov::IClock& clock_;
  TransportFactory make_transport_;
  std::unique_ptr<IWebSocketClient> transport_;
  std::string url_ = "ws://127.0.0.1:9080";

  std::mutex settings_mutex_;
  DataFeedSettings settings_;

  // Replaced on the caller's thread, read on the I/O thread after a login reply.
  std::mutex subscriptions_mutex_;
  std::vector<std::string> subscriptions_;

  std::atomic<IDataFeedSpi*> receiver_{nullptr};
  std::atomic<bool> logged_in_{false};
  std::atomic<bool> failure_reported_{false};  // a failed connection logged since the last good login
  std::atomic<int> state_{kNotStarted};
  std::atomic<int64_t> last_receive_ms_{0};  // steady clock; 0 before the first

  // A frame that is no valid quote (unreadable, or a quote the checks
  // refuse), and a valid quote: on the I/O thread.
  void NoteInvalidFrame();
  void NoteValidQuote() { invalid_since_ms_.store(0, std::memory_order_relaxed); }
  // Whether a valid quote of `symbol` is not older than its last one (a
  // later one moves the mark); an older one is dropped, so bars never go back.
  bool InTimeOrder(std::string_view symbol, int64_t timestamp, int32_t millisec);
  struct SymbolHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  std::unordered_map<std::string, int64_t, SymbolHash, std::equal_to<>> last_quote_time_;  // I/O thread's
  std::atomic<int64_t> last_frame_ms_{0};     // any frame, steady clock
  std::atomic<int64_t> invalid_since_ms_{0};  // first invalid frame since the last valid quote; 0: none
  bool invalid_told_ = false;                 // the I/O thread's

  std::unique_ptr<datafeed::DF_ApiReply> reply_;  // reused per frame on the I/O thread
  quorvel::net::DepthQuote quote_;                // the same, for frames read straight
};
