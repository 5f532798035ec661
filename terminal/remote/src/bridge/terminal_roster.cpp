#include "remote/bridge/terminal_roster.h"

#include <algorithm>

namespace quorvel::remote {

void TerminalRoster::Heard(const std::string& terminal_id, bool online, int64_t now_ms) {
  peers_[terminal_id] = {online, now_ms};
  // A terminal heard from after a message was left to it has that message.
  std::erase_if(held_, [&](const Held& h) { return h.terminal_id == terminal_id && h.since_ms < now_ms; });
}

void TerminalRoster::OnPresence(const std::string& terminal_id, bool online, int64_t now_ms) {
  if (terminal_id.empty() || terminal_id == self_) return;
  Heard(terminal_id, online, now_ms);
}

void TerminalRoster::OnPeerMessage(const std::string& terminal_id, const std::string& message_id,
                                   const std::string& reply_to, int64_t now_ms) {
  if (terminal_id.empty() || terminal_id == self_) return;
  if (!message_id.empty() && sent_by_.emplace(message_id, terminal_id).second) {
    sent_order_.push_back(message_id);
    if (sent_order_.size() > kRememberedMessages) {
      sent_by_.erase(sent_order_.front());
      sent_order_.pop_front();
    }
  }
  // It answers a phone message held here (or one from before this terminal
  // heard any): the phone talks to it.
  if (!reply_to.empty() && (target_.empty() || std::any_of(held_.begin(), held_.end(), [&](const Held& h) {
                              return h.message.message_id() == reply_to;
                            }))) {
    target_ = terminal_id;
  }
  Heard(terminal_id, true, now_ms);
  std::erase_if(held_, [&](const Held& h) { return h.message.message_id() == reply_to; });
}

bool TerminalRoster::IsPresent(const std::string& terminal_id, int64_t now_ms) const {
  if (terminal_id == self_) return true;
  auto it = peers_.find(terminal_id);
  return it != peers_.end() && it->second.online && now_ms - it->second.heard_ms < kPresenceLifeMs;
}

std::string TerminalRoster::Route(std::string terminal_id, int64_t now_ms) const {
  if (!terminal_id.empty() && IsPresent(terminal_id, now_ms)) return terminal_id;
  std::string lowest = self_;
  for (const auto& [id, peer] : peers_) {
    if (id < lowest && IsPresent(id, now_ms)) lowest = id;
  }
  return lowest;
}

bool TerminalRoster::Accept(const message_push::AgentChatMsg& m, bool answers_ours, int64_t now_ms) {
  if (!m.terminal_id().empty()) {
    target_ = m.terminal_id();
    // The phone saw the terminal it names: present until its presence lapses.
    if (target_ != self_ && !peers_.contains(target_)) peers_[target_] = {true, now_ms};
    return target_ == self_;
  }
  std::string to = target_;
  if (!m.reply_to().empty()) {
    if (answers_ours) {
      to = self_;
    } else {
      auto it = sent_by_.find(m.reply_to());
      to = it == sent_by_.end() ? std::string() : it->second;
    }
  }
  target_ = Route(std::move(to), now_ms);
  if (target_ == self_) return true;
  if (held_.size() == kMaxHeld) held_.pop_front();
  held_.push_back({m, target_, now_ms});
  return false;
}

std::vector<message_push::AgentChatMsg> TerminalRoster::TakeOrphans(int64_t now_ms) {
  std::vector<message_push::AgentChatMsg> mine;
  for (auto it = held_.begin(); it != held_.end();) {
    if (IsPresent(it->terminal_id, now_ms)) {
      ++it;
      continue;
    }
    target_ = Route(target_, now_ms);
    if (target_ == self_) {
      mine.push_back(std::move(it->message));
      it = held_.erase(it);
    } else {
      it->terminal_id = target_;
      it->since_ms = now_ms;
      ++it;
    }
  }
  return mine;
}

}  // namespace quorvel::remote
