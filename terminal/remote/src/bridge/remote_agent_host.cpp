#include "remote/bridge/remote_agent_host.h"

#include "agent/core/approval_text.h"
#include "agent/core/tool_inputs.h"
#include "agent/global/global_agent_manager.h"
#include "agent/tools/host_tools.h"
#include "message_push.pb.h"
#include "net/session_token.h"
#include "quorvel/net/message_push_client.h"

namespace quorvel::remote {

std::string GlobalAgentRemoteHost::EnsureRemoteAgent(const std::string& name) {
  return manager_.EnsureRemoteAgent(name);
}

bool GlobalAgentRemoteHost::SendAgentMessageFromRemote(const std::string& id, const std::string& text) {
  // An agent that is starting or busy refuses quietly: the bridge queues the
  // text, and the page's error for the refusal would end the phone's turn.
  if (agent::IAgentProcess* process = manager_.FindProcess(id);
      process && process->State() != agent::kStateReady) {
    // The phone cannot close and recreate a failed agent: its message starts
    // it once more, and the queued text waits for that start to end (ready,
    // or a fresh "Agent 启动失败：" with the reason). Only a message restarts it.
    if (process->State() == agent::kStateError) manager_.RestartFailedAgent(id);
    return false;
  }
  return manager_.SendAgentMessage(id, text);
}

void GlobalAgentRemoteHost::InterruptAgent(const std::string& id) {
  manager_.InterruptAgent(id);
}

void GlobalAgentRemoteHost::CloseAgent(const std::string& id) {
  manager_.CloseAgent(id, false);
}

bool GlobalAgentRemoteHost::IsAgentBusy(const std::string& id) const {
  return manager_.IsAgentBusy(id);
}

bool GlobalAgentRemoteHost::HasAgentProcess(const std::string& id) const {
  return manager_.FindProcess(id) != nullptr;
}

std::string GlobalAgentRemoteHost::GetAgentWorkspaceDir(const std::string& id) const {
  return manager_.GetAgentWorkspaceDir(id);
}

bool GlobalAgentRemoteHost::ApiConfigured() const {
  return manager_.ApiSettings().IsConfigured();
}

std::string GlobalAgentRemoteHost::Model() const {
  return manager_.ApiSettings().model;
}

int32_t GlobalAgentRemoteHost::SettleStrategy(const std::string& id,
                                              const agent::PendingHostToolCall& call) const {
  agent::TraderBinding binding;
  if (const agent::GlobalAgentEntry* entry = manager_.FindEntry(id)) binding = manager_.TraderContext(*entry);
  return agent::SettleStrategyId(binding, call.input, manager_.DefaultStrategyId());
}

bool GlobalAgentRemoteHost::IsLiveTradingStrategy(int32_t strategy_id) const {
  agent::StrategyRef ref;
  return strategy_id >= 1 && manager_.LookupStrategy(strategy_id, ref) && ref.run_type == 3;
}

std::string GlobalAgentRemoteHost::DescribeCall(const agent::PendingHostToolCall& call,
                                                int32_t strategy_id) const {
  // A delete names its target in the input, whatever strategy the agent is bound to.
  const int32_t id =
      call.name == "delete_strategy" ? agent::ReadIntInput(call.input, "strategy_id", 0) : strategy_id;
  return agent::DescribeHostToolCall(call, agent::ApprovalSubjectOf(id));
}

std::string GlobalAgentRemoteHost::DescribeCallDetail(const agent::PendingHostToolCall& call,
                                                      int32_t strategy_id) const {
  return agent::HostToolCallDetail(call, agent::ApprovalSubjectOf(strategy_id));
}

bool GlobalAgentRemoteHost::ExecuteApprovedToolCall(const std::string& id,
                                                    const agent::PendingHostToolCall& call,
                                                    int32_t strategy_id) {
  return manager_.ExecuteApprovedToolCall(id, call, strategy_id);
}

void GlobalAgentRemoteHost::RejectHostToolCall(const std::string& id, const std::string& call_id,
                                               const std::string& reason) {
  manager_.RejectHostToolCall(id, call_id, reason);
}

void MessagePushRelay::Subscribe(const std::string& channel) {
  if (auto client = CMessagePushClient::Instance()) client->Subscribe(channel, "mobile_agent");
}

bool MessagePushRelay::IsLoggedIn() const {
  auto client = CMessagePushClient::Instance();
  return client && client->IsLoggedIn();
}

std::string MessagePushRelay::Token() const {
  // The login's session token: the message centre's credential is the
  // account password and never leaves for the media origin.
  return net::SessionToken();
}

bool MessagePushRelay::PublishRelay(const std::string& channel, const message_push::PushMessage& message,
                                    int32_t retain_ttl) {
  auto client = CMessagePushClient::Instance();
  return client && client->PublishRelay(channel, message, retain_ttl);
}

}  // namespace quorvel::remote
