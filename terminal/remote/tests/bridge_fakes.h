#pragma once
// Fakes of the bridge's two sides: a relay that records what is published and
// a host that records what the agent manager is asked to do.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "message_push.pb.h"
#include "remote/bridge/remote_agent_host.h"

namespace quorvel::remote::testing {

class RecordingRelay : public IAgentRelay {
 public:
  struct Published {
    std::string channel;
    message_push::PushMessage message;
    int32_t ttl = 0;
  };
  void Subscribe(const std::string& channel) override { subscribed.push_back(channel); }
  bool IsLoggedIn() const override { return logged_in; }
  std::string Token() const override { return token; }
  bool PublishRelay(const std::string& channel, const message_push::PushMessage& message,
                    int32_t ttl) override {
    published.push_back({channel, message, ttl});
    return true;
  }
  // Chat messages only, in order.
  std::vector<message_push::AgentChatMsg> Chats() const {
    std::vector<message_push::AgentChatMsg> out;
    for (const auto& p : published) {
      if (p.message.has_agent_chat()) out.push_back(p.message.agent_chat());
    }
    return out;
  }
  std::vector<message_push::AgentChatMsg> ChatsOfKind(int kind) const {
    std::vector<message_push::AgentChatMsg> out;
    for (const auto& c : Chats()) {
      if (c.kind() == kind) out.push_back(c);
    }
    return out;
  }

  bool logged_in = true;
  std::string token = "tok-1";
  std::vector<std::string> subscribed;
  std::vector<Published> published;
};

class FakeHost : public IRemoteAgentHost {
 public:
  std::string EnsureRemoteAgent(const std::string& name) override {
    ensured_names.push_back(name);
    return agent_id;
  }
  bool SendAgentMessageFromRemote(const std::string& id, const std::string& text) override {
    sent.push_back(id + ":" + text);
    if (on_send) on_send(text);
    return accepts;
  }
  void InterruptAgent(const std::string& id) override { interrupted.push_back(id); }
  void CloseAgent(const std::string& id) override { closed.push_back(id); }
  bool IsAgentBusy(const std::string&) const override { return busy; }
  bool HasAgentProcess(const std::string&) const override { return has_process; }
  std::string GetAgentWorkspaceDir(const std::string&) const override { return workspace; }
  bool ApiConfigured() const override { return configured; }
  std::string Model() const override { return "model-x"; }
  int32_t SettleStrategy(const std::string&, const agent::PendingHostToolCall&) const override {
    return strategy;
  }
  bool IsLiveTradingStrategy(int32_t id) const override { return live.count(id) > 0; }
  std::string DescribeCall(const agent::PendingHostToolCall& call, int32_t strategy_id) const override {
    return describe ? describe(call, strategy_id) : std::string();
  }
  bool ExecuteApprovedToolCall(const std::string& id, const agent::PendingHostToolCall& call,
                               int32_t strategy_id) override {
    executed.push_back(id + ":" + call.name + ":" + call.id + "@" + std::to_string(strategy_id));
    if (on_execute) on_execute(call);
    return has_process;
  }
  void RejectHostToolCall(const std::string& id, const std::string& call_id,
                          const std::string& reason) override {
    rejected.push_back(id + ":" + call_id + ":" + reason);
  }

  std::function<void(const agent::PendingHostToolCall&)> on_execute;  // the dispatcher running the call
  std::function<void(const std::string&)> on_send;  // the manager's events while it takes a text
  // The terminal's confirmation texts; the bridge's own when empty.
  std::function<std::string(const agent::PendingHostToolCall&, int32_t)> describe;
  std::string agent_id = "a1";
  bool accepts = true;
  bool busy = false;
  bool has_process = true;
  bool configured = true;
  int32_t strategy = 7;
  std::map<int32_t, bool> live;
  std::string workspace;
  std::vector<std::string> ensured_names, sent, interrupted, closed, executed, rejected;
};

}  // namespace quorvel::remote::testing
