#pragma once
// The bridge's outbound side of the chat with the phone: messages published
// on "agentchat.{user}" through the relay, in the order they happened. Reply
// text gathers for the next delta; a message published while a delta is not
// due yet waits behind it, so deltas are never closer than kDeltaBatchMs.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "remote/bridge/remote_agent_host.h"
#include "zov/clock.h"

namespace quorvel::remote {

struct OutboundChat {
  int32_t kind = 0;
  std::string text;
  std::string reply_to;
  bool finished = false;
  std::string tool_name;
  std::string detail_json;
  std::string message_id;  // a new one when empty
};

class PhoneChatTransport {
 public:
  // Streamed reply text goes out in pieces at least this far apart.
  static constexpr int64_t kDeltaBatchMs = 80;
  // Sent messages the phone may answer that are still told apart from other terminals'.
  static constexpr size_t kMaxAnswerableIds = 256;

  PhoneChatTransport(const zov::IClock* clock, IAgentRelay* relay) : clock_(clock), relay_(relay) {}

  void Bind(const std::string& user_id, const std::string& terminal_id) {
    user_id_ = user_id;
    terminal_id_ = terminal_id;
  }
  void SetSession(const std::string& session_id) { session_id_ = session_id; }

  // After the reply text gathered so far.
  void Queue(OutboundChat chat);
  void AppendReplyText(const std::string& text, const std::string& reply_to);
  // What is due goes out; with `all` everything, deltas included.
  void Drain(bool all);
  // Reply text not sent yet is dropped (a new session); the rest goes on.
  void DropUnsentReply();

  // Whether a message with this id was sent here lately (deltas aside).
  bool SentHere(const std::string& message_id) const;
  // Whether anything was published since the last ClearPublished.
  bool PublishedSinceClear() const { return published_; }
  void ClearPublished() { published_ = false; }

  std::string ChannelChat() const { return "agentchat." + user_id_; }
  std::string ChannelPresence() const { return "agentpresence." + user_id_; }
  IAgentRelay& Relay() const { return *relay_; }

 private:
  void CloseReplyText();
  void Send(const OutboundChat& chat);

  const zov::IClock* clock_;
  IAgentRelay* relay_;
  std::string user_id_;
  std::string terminal_id_;
  std::string session_id_;           // the phone's, as its messages carry it
  std::deque<OutboundChat> outbox_;  // waiting behind a delta that is not due
  std::string reply_text_;           // gathering for the next delta, after the outbox
  std::string reply_text_reply_to_;
  std::optional<int64_t> last_delta_ms_;    // steady clock
  std::deque<std::string> answerable_ids_;  // ids of the last messages sent, oldest first
  bool published_ = false;
};

}  // namespace quorvel::remote
