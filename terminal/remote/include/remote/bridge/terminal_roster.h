#pragma once
// TerminalRoster: which of the user's terminals acts on a phone message. All
// of them hear the phone, each other's presence and each other's messages to
// the phone on the user's channels, so each decides alike: the terminal the
// message names, else the one the phone last talked to, else, while the
// phone has talked to none that is still there, the present terminal with the
// lowest id. A message left to another terminal is held until that terminal
// shows it took it, or taken here when it went away without doing so.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "message_push.pb.h"

namespace quorvel::remote {

class TerminalRoster {
 public:
  // As long as the message centre keeps a presence; a terminal not heard
  // from for that long is gone (it refreshes every 15 s).
  static constexpr int64_t kPresenceLifeMs = 60000;
  static constexpr size_t kRememberedMessages = 256;  // other terminals' messages the phone may answer
  static constexpr size_t kMaxHeld = 32;

  void SetSelf(std::string terminal_id) { self_ = std::move(terminal_id); }

  // Another terminal's presence and its messages to the phone; steady ms.
  void OnPresence(const std::string& terminal_id, bool online, int64_t now_ms);
  void OnPeerMessage(const std::string& terminal_id, const std::string& message_id,
                     const std::string& reply_to, int64_t now_ms);

  // A phone message: true when this terminal acts on it now. `answers_ours`:
  // it answers a message this terminal sent.
  bool Accept(const message_push::AgentChatMsg& message, bool answers_ours, int64_t now_ms);
  // Held messages whose terminal went away without taking them and that are
  // now this terminal's, oldest first.
  std::vector<message_push::AgentChatMsg> TakeOrphans(int64_t now_ms);

  bool IsPresent(const std::string& terminal_id, int64_t now_ms) const;
  const std::string& target() const { return target_; }
  size_t held_count() const { return held_.size(); }

 private:
  struct Peer {
    bool online = true;
    int64_t heard_ms = 0;
  };
  struct Held {
    message_push::AgentChatMsg message;
    std::string terminal_id;
    int64_t since_ms = 0;
  };
  void Heard(const std::string& terminal_id, bool online, int64_t now_ms);
  std::string Route(std::string terminal_id, int64_t now_ms) const;

  std::string self_;
  std::string target_;  // the terminal the phone last talked to
  std::map<std::string, Peer> peers_;
  std::map<std::string, std::string> sent_by_;  // message id → the other terminal that sent it
  std::deque<std::string> sent_order_;
  std::deque<Held> held_;
};

}  // namespace quorvel::remote
