#pragma once
// What the agent's command-line tools share: the login (stored or given),
// the services of the catalogue, the strategy engine with an order client,
// the user's consent as y/N questions, and the message centre's strategy
// pushes.

#include <functional>
#include <memory>
#include <string>

#include "net/service_endpoints.h"
#include "net/trade_client.h"
#include "quorvel/net/push_records.h"
class CMessagePushClient;

namespace message_push {
class AgentChatMsg;
}

namespace quorvel::agent::cli {

// One line of standard input; typed at a terminal without echo.
std::string ReadPassword();

// Where y/N answers come from (standard input unless replaced).
using LineSource = std::function<bool(std::string& line)>;
void SetAnswerSource(LineSource source);
bool AskYesNo(const std::string& title, const std::string& text);

struct LoginChoice {
  std::string login;
  std::string password;
  std::string server;
};
// --login NAME reads the password from standard input; without it the
// terminal's stored login. False with the reason when there is none.
bool ResolveLogin(const std::string& login, const std::string& server, LoginChoice& out, std::string& error);

class TerminalLink {
 public:
  explicit TerminalLink(std::string program) : program_(std::move(program)) {}
  ~TerminalLink();
  TerminalLink(const TerminalLink&) = delete;
  TerminalLink& operator=(const TerminalLink&) = delete;

  // Logs in, loads the strategies and reference data, starts the strategy
  // engine with an order client, installs the consent hooks. False (with a
  // message on standard error) on a login or connection failure.
  bool Connect(const LoginChoice& login);
  // Logs in to the message centre with `channels` subscribed; strategy
  // status pushes reach `on_backtest_finished` and the relayed agent chat and
  // presence `on_agent_relay`, in order (both on the client's thread).
  bool WatchBacktests(const std::vector<std::string>& channels,
                      std::function<void(int32_t)> on_backtest_finished,
                      std::function<void(const quorvel::net::PushRecord&)> on_agent_relay = {});

  const ServiceEndpoints& endpoints() const { return endpoints_; }
  std::string StrategyName(int32_t id) const;

 private:
  std::string program_;
  LoginChoice login_;
  ServiceEndpoints endpoints_;
  std::unique_ptr<CTradeClient> trade_client_;
  std::shared_ptr<CMessagePushClient> push_;
  bool engine_started_ = false;
};

}  // namespace quorvel::agent::cli
