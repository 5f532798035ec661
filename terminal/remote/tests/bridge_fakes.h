/*
 * Lets a test drive the bridge without a network or an agent process. What the bridge sends out
 * lands in plain vectors, and what it asks is answered from public fields that a test sets
 * beforehand. For several terminals at once, a shared queue stands between the bridges: publishing
 * only queues a message, and Deliver hands it on, so the test decides when the others hear of it.
 * No lock guards the vectors or the queue, so calls must come from one thread at a time.
 */
#pragma once
// Fakes of the bridge's two sides: a relay that records what is published and
// a host that records what the agent manager is asked to do.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "message_push.pb.h"
#include "quorvel/net/push_record_builder.h"
#include "remote/bridge/mobile_agent_bridge.h"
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
  // Reports success without looking at logged_in, so a message published while logged out is
  // recorded too.
  bool PublishRelay(const std::string& channel, const message_push::PushMessage& message,
                    int32_t ttl) override {
    published.push_back({channel, message, ttl});
    return true;
  }
  // Chat messages only, in order.
  std::vector<message_push::AgentChatMsg> Chats() const {
    std::vector<message_push::AgentChatMsg> out;
    for (const auto& p : published) {
      // Presence messages share the same list; leaving them out lets a test count and index chats
      // alone.
      if (p.message.has_agent_chat()) out.push_back(p.message.agent_chat());
    }
    return out;
  }
  // Returns copies in publishing order, so a result stays usable after the test clears published.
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
  // The text is recorded before on_send runs, so the callback already finds it in sent. accepts is
  // read afterwards, which lets the callback change the result.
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
  // The key decides, not the mapped bool: live[9] = true marks strategy 9 as live, and live[9] =
  // false would do the same. Even reading live[5] with [] inserts the key.
  bool IsLiveTradingStrategy(int32_t id) const override { return live.count(id) > 0; }
  std::string DescribeCall(const agent::PendingHostToolCall& call, int32_t strategy_id) const override {
    // Calling an empty std::function throws, so an unset callback is turned into an empty text
    // here.
    return describe ? describe(call, strategy_id) : std::string();
  }
  std::string DescribeCallDetail(const agent::PendingHostToolCall& call, int32_t strategy_id) const override {
    return describe_detail ? describe_detail(call, strategy_id) : std::string();
  }
  // An entry reads agent:tool:call@strategy, as in "a1:cancel_strategy_order:c1@7". It is
  // recorded, and on_execute runs, even when has_process is false; that flag only sets the result.
  // An empty executed list therefore shows that the bridge never made this call.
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
  // The whole diff a code change's confirmation shows on request; none when empty.
  std::function<std::string(const agent::PendingHostToolCall&, int32_t)> describe_detail;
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

// The user's channels as the message centre carries them: what a terminal or
// the phone publishes reaches every terminal still connected, as the push
// client hands it on.
class UserChannels {
 public:
  // One terminal's end of the shared queue. Subscribe does nothing because messages are queued
  // without their channel name and go to each connected terminal that has a bridge.
  class Connection : public IAgentRelay {
   public:
    explicit Connection(UserChannels& channels) : channels_(channels) {}
    void Subscribe(const std::string&) override {}
    bool IsLoggedIn() const override { return true; }
    std::string Token() const override { return "tok-1"; }
    bool PublishRelay(const std::string&, const message_push::PushMessage& message, int32_t) override {
      // After connected turns false the caller still gets true and the message is still kept
      // below, but it no longer enters the queue, so no terminal receives it.
      if (connected) channels_.in_flight_.push_back(message);
      if (message.has_agent_chat()) chats.push_back(message.agent_chat());
      if (message.has_agent_presence()) presences.push_back(message.agent_presence());
      return true;
    }
    // Not owned. Deliver skips the connection while this is null; once set, the bridge must stay
    // alive for as long as Deliver may run.
    MobileAgentBridge* bridge = nullptr;
    bool connected = true;                          // false: the terminal vanished
    std::vector<message_push::AgentChatMsg> chats;  // what it sent
    std::vector<message_push::AgentPresence> presences;

   private:
    UserChannels& channels_;
  };

  // The unique_ptr keeps a Connection at a fixed address, so the returned reference stays valid
  // when later calls make the vector grow.
  Connection& Connect() { return *connections_.emplace_back(std::make_unique<Connection>(*this)); }
  void FromPhone(const message_push::AgentChatMsg& m) { *in_flight_.emplace_back().mutable_agent_chat() = m; }
  // Delivers until nothing is in flight.
  void Deliver() {
    // A handler may publish in turn, which adds to the queue being drained, so one call carries a
    // whole exchange. It returns once the bridges stop answering each other.
    while (!in_flight_.empty()) {
      // Copied and removed before the handlers run, since they may push to the same deque.
      const message_push::PushMessage message = in_flight_.front();
      in_flight_.pop_front();
      // The sender is not left out, so a terminal also hears its own messages. A handler must not
      // call Connect, because growing the vector would invalidate this loop's iterators.
      for (const auto& c : connections_) {
        if (!c->connected || c->bridge == nullptr) continue;
        // Passes through the same record builder as a real push, so a message it turns down
        // reaches no bridge. The record is built anew for each connection, which keeps one bridge
        // from seeing another's changes to it.
        auto built = quorvel::net::BuildPushRecord(message);
        if (!built) continue;
        // get_if gives null when the variant holds another type, so records that are neither chat
        // nor presence are dropped silently.
        if (auto* chat = std::get_if<message_push::AgentChatMsg>(built->record.get())) {
          c->bridge->OnAgentChatMessage(*chat);
        } else if (auto* presence = std::get_if<message_push::AgentPresence>(built->record.get())) {
          c->bridge->OnAgentPresence(*presence);
        }
      }
    }
  }

 private:
  std::deque<message_push::PushMessage> in_flight_;
  std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace quorvel::remote::testing
