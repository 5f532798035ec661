#include "remote/bridge/phone_chat_transport.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "message_push.pb.h"
#include "remote/bridge/chat_media.h"

namespace quorvel::remote {

void PhoneChatTransport::Queue(OutboundChat chat) {
  CloseReplyText();
  outbox_.push_back(std::move(chat));
  Drain(false);
}

void PhoneChatTransport::AppendReplyText(const std::string& text, const std::string& reply_to) {
  if (text.empty()) return;
  if (!reply_text_.empty() && reply_text_reply_to_ != reply_to) CloseReplyText();
  if (reply_text_.empty()) reply_text_reply_to_ = reply_to;
  reply_text_ += text;
  Drain(false);
}

bool PhoneChatTransport::SentHere(const std::string& message_id) const {
  return std::find(answerable_ids_.begin(), answerable_ids_.end(), message_id) != answerable_ids_.end();
}

void PhoneChatTransport::CloseReplyText() {
  if (reply_text_.empty()) return;
  outbox_.push_back(
      {message_push::AGENT_CHAT_AGENT_DELTA, std::move(reply_text_), reply_text_reply_to_, false});
  reply_text_.clear();
}

void PhoneChatTransport::Drain(bool all) {
  const int64_t now = clock_->SteadyMs();
  const bool due = all || !last_delta_ms_ || now - *last_delta_ms_ >= kDeltaBatchMs;
  bool sent_delta = false;
  while (!outbox_.empty()) {
    if (outbox_.front().kind == message_push::AGENT_CHAT_AGENT_DELTA) {
      if (!due || (sent_delta && !all)) return;
      sent_delta = true;
      last_delta_ms_ = now;
    }
    const OutboundChat chat = std::move(outbox_.front());
    outbox_.pop_front();
    Send(chat);
  }
  if (!reply_text_.empty() && due && (!sent_delta || all)) {
    last_delta_ms_ = now;
    const OutboundChat chat{message_push::AGENT_CHAT_AGENT_DELTA, std::move(reply_text_),
                            reply_text_reply_to_};
    reply_text_.clear();
    Send(chat);
  }
}

void PhoneChatTransport::DropUnsentReply() {
  reply_text_.clear();
  outbox_.erase(
      std::remove_if(outbox_.begin(), outbox_.end(),
                     [](const OutboundChat& c) { return c.kind == message_push::AGENT_CHAT_AGENT_DELTA; }),
      outbox_.end());
  Drain(false);
}

void PhoneChatTransport::Send(const OutboundChat& chat) {
  if (!relay_->IsLoggedIn()) {
    spdlog::warn("[MobileAgent] 出站跳过：消息中心未登录，kind={} channel={}", chat.kind, ChannelChat());
    return;
  }
  message_push::PushMessage envelope;
  message_push::AgentChatMsg* msg = envelope.mutable_agent_chat();
  msg->set_message_id(chat.message_id.empty() ? NewMessageId() : chat.message_id);
  msg->set_session_id(session_id_);
  msg->set_user_id(user_id_);
  msg->set_sender(message_push::AGENT_PEER_PC);
  msg->set_terminal_id(terminal_id_);
  msg->set_kind(static_cast<message_push::AgentChatKind>(chat.kind));
  msg->set_text(chat.text);
  msg->set_timestamp_ms(clock_->WallMs());
  msg->set_reply_to(chat.reply_to);
  msg->set_finished(chat.finished);
  if (!chat.tool_name.empty()) msg->set_tool_name(chat.tool_name);
  if (!chat.detail_json.empty()) msg->set_detail_json(chat.detail_json);
  if (relay_->PublishRelay(ChannelChat(), envelope, 0)) {
    published_ = true;
    // Reply pieces are never answered; the rest may be (a confirmation, an answer).
    if (chat.kind != message_push::AGENT_CHAT_AGENT_DELTA) {
      if (answerable_ids_.size() >= kMaxAnswerableIds) answerable_ids_.pop_front();
      answerable_ids_.push_back(msg->message_id());
    }
    // Deltas come several a second while the agent writes: their lines are diagnostics.
    spdlog::log(
        chat.kind == message_push::AGENT_CHAT_AGENT_DELTA ? spdlog::level::debug : spdlog::level::info,
        "[MobileAgent] 出站 kind={} bytes={} finished={} channel={}", chat.kind, chat.text.size(),
        chat.finished, ChannelChat());
  } else {
    spdlog::warn("[MobileAgent] 出站 PublishRelay 失败 kind={} bytes={} channel={}", chat.kind,
                 chat.text.size(), ChannelChat());
  }
}

}  // namespace quorvel::remote
