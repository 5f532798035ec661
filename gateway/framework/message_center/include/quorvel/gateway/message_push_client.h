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
  // The IB gateway's log lines for open, close, failure and status pushes
  // ("连接成功, 消息推送中心：{}", "[{}] 连接断开", "[{}] 连接失败", "investor_id={} status={}").
  void SetIbLogTexts(bool ib_texts);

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

  std::atomic<int32_t> investor_id_{0};
  std::string user_id_;
  std::string token_;
  std::shared_ptr<std::condition_variable> shutdown_cv_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> spent_{false};  // Stop ran: the loop cannot start again
  bool login_required_ = true;
  std::atomic<bool> ib_texts_{false};

  mutable std::mutex callback_mutex_;  // the callback is replaced on the GUI thread
  std::function<void(int)> status_callback_;
  std::string program_name_ = "ctp-varnel";

  std::atomic<int> stop_notifications_{0};
  std::atomic<int> status_pushes_{0};
};

}  // namespace quorvel::gateway
