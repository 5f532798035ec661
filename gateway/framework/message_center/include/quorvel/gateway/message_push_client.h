#pragma once
// The gateway's message-centre client: logs in, subscribes the channel
// "investorstatus.{id}" of its investor and, on INVESTOR_STOPPING for that
// investor, wakes the gateway's shutdown watcher. Reports its connection
// state through a callback (the main frame shows it as "消息中心").

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "zov/network/websocket_client_base.h"

namespace message_push {
class UserLoginRsp;
class InvestorStatusPush;
}  // namespace message_push

namespace quorvel::gateway {

// Server index of the message centre in the CTP gateway's status strip.
inline constexpr int kMessageCentreServerIndex = 3;

// One line the client writes: how loud, and its words, whose fields are
// named ("{url}"). Empty words: that gateway writes no such line.
struct MessageCentreLine {
  enum Level : int { kDebug, kInfo, kWarn, kError };
  Level level = kInfo;
  const char* text = "";
};

// The words of every line of the client. Each gateway keeps the wording its
// operators know; what the client does is the same for all of them. The
// fields a line may use are named beside it.
struct MessageCentreTexts {
  MessageCentreLine investor_set;            // {investor}
  MessageCentreLine shutdown_set;            //
  MessageCentreLine shutdown_missing;        //
  MessageCentreLine opened;                  // {url} {hdl}
  MessageCentreLine login_sent;              // {user} {token_len}
  MessageCentreLine no_credentials;          //
  MessageCentreLine login_refused;           // {code} {message}
  MessageCentreLine logged_in;               // {user} {login_time}
  MessageCentreLine subscription_requested;  // {channel}
  MessageCentreLine no_investor;             // after a login with investor 0
  MessageCentreLine subscribe_sent;          // {channel}
  MessageCentreLine unparsable;              // {bytes}
  MessageCentreLine subscribed;              // {count}
  MessageCentreLine subscribed_channel;      // {channel}, one per channel
  MessageCentreLine subscribe_failed;        // {count} {message}
  MessageCentreLine failed_channel;          // {channel}, one per channel
  MessageCentreLine subscribe_answer;        // {code} {message}: neither of the two above
  MessageCentreLine server_error;            // {code} {message} {type}
  MessageCentreLine other_member;            //
  MessageCentreLine status_push;             // {investor} {status} {status_name} {own} {authenticated}
  MessageCentreLine other_investor;          // {investor} {own}: a stop of another investor, ignored
  MessageCentreLine stopping;                // {program}
  MessageCentreLine stopping_without_cv;     //
  MessageCentreLine closing;                 // {url}
  MessageCentreLine closed;                  // {url} {hdl} {authenticated} {stopping}
  MessageCentreLine not_reconnecting;        // after a close while stopping
  MessageCentreLine reconnecting;            // after a close otherwise
  MessageCentreLine failed;                  // {url} {hdl} {stopping}
};

// The CTP, MT5 and QMT gateways' words (the default).
const MessageCentreTexts& CommonMessageCentreTexts();
const MessageCentreTexts& SpMessageCentreTexts();
const MessageCentreTexts& IbMessageCentreTexts();

enum MessageCentreStatus : int {
  kCentreClosed = 0,      // closed, or Stop
  kCentreConnecting = 1,  // open, login being sent
  kCentreLoggedIn = 2,
  kCentreFailed = 3,  // failed, login refused, or nothing to log in with
};

class CMessagePushClient : public zov::network::websocket_client {
 public:
  // The process-wide client. A stopped client cannot run its loop again, so
  // the first call after Stop makes a fresh one.
  static std::shared_ptr<CMessagePushClient> Instance();

  CMessagePushClient();
  ~CMessagePushClient() override;

  // Connects under the transport rule (zov/network/transport_security.h):
  // "wss://" with the trusted roots where the link is encrypted, whatever
  // scheme the setting wrote. Hides the base's Connect, which takes the URL as is.
  bool Connect(const std::string& url, int timer_interval_ms);

  // Also clears the stopping flag of a previous Stop.
  void SetInvestorId(int32_t investor_id);
  void SetUserId(std::string user_id);
  // Only the token's length is ever logged.
  void SetToken(std::string token);
  void SetShutdownCondition(std::shared_ptr<std::condition_variable> shutdown_cv);
  // Receives MessageCentreStatus values; an empty function removes it.
  void SetStatusCallback(std::function<void(int)> callback);
  // The program named in the stop log line ("ctp-varnel", "mt5-varnel", "qmt-varnel").
  void SetProgramName(std::string program_name);
  // The IB gateway's centre takes subscriptions without a login: with false,
  // the client subscribes as soon as the connection opens. Set before Connect.
  void SetLoginRequired(bool login_required);
  // The words of the client's log lines; one of the tables above (kept by
  // reference). Set before the other setters, which log.
  void SetLogTexts(const MessageCentreTexts& texts);

  void Login();
  void Subscribe(const std::string& channel);
  // No reconnection from here on; stops the loop, then reports status 0.
  void Stop();

  // INVESTOR_STOPPING pushes of this gateway's investor acted on so far.
  int StopNotifications() const { return stop_notifications_.load(); }
  // Investor status pushes handled so far (acted on or not).
  int StatusPushes() const { return status_pushes_.load(); }

 protected:
  void OnOpen(zov::network::connection_hdl hdl) override;
  void OnClose(zov::network::connection_hdl hdl) override;
  void OnFail(zov::network::connection_hdl hdl) override;
  void OnMessage(zov::network::connection_hdl hdl, const std::string& payload) override;

 private:
  void ReportStatus(int status);
  void HandleLoginReply(const message_push::UserLoginRsp& reply);
  void HandleInvestorStatus(const message_push::InvestorStatusPush& push);
  void ActOnInvestorStatus(const message_push::InvestorStatusPush& push);
  const MessageCentreTexts& Texts() const { return *texts_.load(); }

  std::atomic<int32_t> investor_id_{0};
  std::string user_id_;
  std::string token_;
  std::shared_ptr<std::condition_variable> shutdown_cv_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> spent_{false};  // Stop ran: the loop cannot start again
  bool login_required_ = true;
  std::atomic<bool> logged_in_{false};
  std::atomic<const MessageCentreTexts*> texts_{&CommonMessageCentreTexts()};

  mutable std::mutex callback_mutex_;  // the callback is replaced on the GUI thread
  std::function<void(int)> status_callback_;
  std::string program_name_ = "ctp-varnel";

  std::atomic<int> stop_notifications_{0};
  std::atomic<int> status_pushes_{0};
};

}  // namespace quorvel::gateway
