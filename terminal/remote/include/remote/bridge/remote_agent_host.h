#pragma once
// What the phone bridge needs of the terminal: the global agent manager that
// runs the remote agent, and the message-centre connection that carries the
// chat. Both behind interfaces, so the bridge's tests need neither.

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "agent/core/host_tool_types.h"

namespace message_push {
class PushMessage;
}
namespace quorvel::agent {
class GlobalAgentManager;
}

namespace quorvel::remote {

class IRemoteAgentHost {
 public:
  virtual ~IRemoteAgentHost() = default;
  // Id of the docked agent of that name, created when missing; empty on failure.
  virtual std::string EnsureRemoteAgent(const std::string& name) = 0;
  // False when the agent does not take a message now (starting, busy, or
  // failed: then it is started again and the text waits for the outcome).
  virtual bool SendAgentMessageFromRemote(const std::string& id, const std::string& text) = 0;
  virtual void InterruptAgent(const std::string& id) = 0;
  // Closes the agent; its process is shut down in the background.
  virtual void CloseAgent(const std::string& id) = 0;
  virtual bool IsAgentBusy(const std::string& id) const = 0;
  virtual bool HasAgentProcess(const std::string& id) const = 0;
  virtual std::string GetAgentWorkspaceDir(const std::string& id) const = 0;
  // An API key or an auth token is set.
  virtual bool ApiConfigured() const = 0;
  virtual std::string Model() const = 0;
  // The strategy a call of that agent works on now.
  virtual int32_t SettleStrategy(const std::string& id, const agent::PendingHostToolCall& call) const = 0;
  virtual bool IsLiveTradingStrategy(int32_t strategy_id) const = 0;
  // What a confirmation of the call on `strategy_id` says (strategy name and
  // id, 实盘 or 模拟, the action and its details); empty: the bridge's own text.
  virtual std::string DescribeCall(const agent::PendingHostToolCall&, int32_t /*strategy_id*/) const {
    return {};
  }
  // What the confirmation shows on request beside its text: a code change's
  // whole diff, "" for every other call.
  virtual std::string DescribeCallDetail(const agent::PendingHostToolCall&, int32_t /*strategy_id*/) const {
    return {};
  }
  // Runs a call the phone approved on `strategy_id`, authorised for that call only.
  virtual bool ExecuteApprovedToolCall(const std::string& id, const agent::PendingHostToolCall& call,
                                       int32_t strategy_id) = 0;
  virtual void RejectHostToolCall(const std::string& id, const std::string& call_id,
                                  const std::string& reason) = 0;
};

class IAgentRelay {
 public:
  virtual ~IAgentRelay() = default;
  virtual void Subscribe(const std::string& channel) = 0;
  virtual bool IsLoggedIn() const = 0;
  // The login's session token (never the password); sent only to the media origin.
  virtual std::string Token() const = 0;
  virtual bool PublishRelay(const std::string& channel, const message_push::PushMessage& message,
                            int32_t retain_ttl) = 0;
};

// The global agent manager as the bridge's host.
class GlobalAgentRemoteHost final : public IRemoteAgentHost {
 public:
  explicit GlobalAgentRemoteHost(agent::GlobalAgentManager& manager) : manager_(manager) {}
  std::string EnsureRemoteAgent(const std::string& name) override;
  bool SendAgentMessageFromRemote(const std::string& id, const std::string& text) override;
  void InterruptAgent(const std::string& id) override;
  void CloseAgent(const std::string& id) override;
  bool IsAgentBusy(const std::string& id) const override;
  bool HasAgentProcess(const std::string& id) const override;
  std::string GetAgentWorkspaceDir(const std::string& id) const override;
  bool ApiConfigured() const override;
  std::string Model() const override;
  int32_t SettleStrategy(const std::string& id, const agent::PendingHostToolCall& call) const override;
  bool IsLiveTradingStrategy(int32_t strategy_id) const override;
  std::string DescribeCall(const agent::PendingHostToolCall& call, int32_t strategy_id) const override;
  std::string DescribeCallDetail(const agent::PendingHostToolCall& call, int32_t strategy_id) const override;
  bool ExecuteApprovedToolCall(const std::string& id, const agent::PendingHostToolCall& call,
                               int32_t strategy_id) override;
  void RejectHostToolCall(const std::string& id, const std::string& call_id,
                          const std::string& reason) override;

 private:
  agent::GlobalAgentManager& manager_;
};

// The process-wide message-centre client as the bridge's relay.
class MessagePushRelay final : public IAgentRelay {
 public:
  void Subscribe(const std::string& channel) override;
  bool IsLoggedIn() const override;
  std::string Token() const override;
  bool PublishRelay(const std::string& channel, const message_push::PushMessage& message,
                    int32_t retain_ttl) override;
};

}  // namespace quorvel::remote
