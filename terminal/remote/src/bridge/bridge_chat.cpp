// The chat with the phone: publishing, inbound kinds, images, controls and
// the remote agent's events.
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>

#include "agent/core/tool_inputs.h"
#include "bridge_texts.h"
#include "message_push.pb.h"
#include "net/service_endpoints.h"
#include "remote/bridge/chat_media.h"
#include "remote/bridge/mobile_agent_bridge.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace quorvel::remote {
namespace {

std::string EventString(const json& event, const char* key) {
  auto it = event.find(key);
  if (it == event.end() || it->is_null()) return {};
  return it->get<std::string>();  // another type throws: the event is malformed
}

bool EventBool(const json& event, const char* key) {
  auto it = event.find(key);
  if (it == event.end() || it->is_null()) return false;
  return it->get<bool>();
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Inside `root` after normalisation (no ".." escapes).
bool LiesInside(const fs::path& root, const fs::path& path) {
  const fs::path base = root.lexically_normal();
  const fs::path target = path.lexically_normal();
  auto b = base.begin();
  auto t = target.begin();
  for (; b != base.end() && !b->empty(); ++b, ++t) {
    if (t == target.end() || *b != *t) return false;
  }
  return t != target.end();
}

}  // namespace

void MobileAgentBridge::PublishChat(int32_t kind, const std::string& text, const std::string& reply_to,
                                    bool finished, const std::string& tool_name,
                                    const std::string& detail_json, const std::string& message_id) {
  if (!enabled_) return;
  if (text.empty() && kind != message_push::AGENT_CHAT_AGENT_FINAL) return;
  CloseReplyText();
  outbox_.push_back(
      {kind, text, reply_to.empty() ? reply_to_id_ : reply_to, finished, tool_name, detail_json, message_id});
  DrainOutbox(false);
}

void MobileAgentBridge::AppendReplyText(const std::string& text) {
  if (!enabled_ || text.empty()) return;
  if (!reply_text_.empty() && reply_text_reply_to_ != reply_to_id_) CloseReplyText();
  if (reply_text_.empty()) reply_text_reply_to_ = reply_to_id_;
  reply_text_ += text;
  DrainOutbox(false);
}

void MobileAgentBridge::CloseReplyText() {
  if (reply_text_.empty()) return;
  outbox_.push_back(
      {message_push::AGENT_CHAT_AGENT_DELTA, std::move(reply_text_), reply_text_reply_to_, false});
  reply_text_.clear();
}

void MobileAgentBridge::DrainOutbox(bool all) {
  const int64_t now = NowMs();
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
    SendChat(chat);
  }
  if (!reply_text_.empty() && due && (!sent_delta || all)) {
    last_delta_ms_ = now;
    const OutboundChat chat{message_push::AGENT_CHAT_AGENT_DELTA, std::move(reply_text_),
                            reply_text_reply_to_};
    reply_text_.clear();
    SendChat(chat);
  }
}

void MobileAgentBridge::DropUnsentReply() {
  reply_text_.clear();
  outbox_.erase(
      std::remove_if(outbox_.begin(), outbox_.end(),
                     [](const OutboundChat& c) { return c.kind == message_push::AGENT_CHAT_AGENT_DELTA; }),
      outbox_.end());
  DrainOutbox(false);
}

void MobileAgentBridge::SendChat(const OutboundChat& chat) {
  if (!relay_->IsLoggedIn()) {
    spdlog::warn("[MobileAgent] 出站跳过：消息中心未登录，kind={} channel={}", chat.kind, ChannelChat());
    return;
  }
  message_push::PushMessage envelope;
  message_push::AgentChatMsg* msg = envelope.mutable_agent_chat();
  msg->set_message_id(chat.message_id.empty() ? NewMessageId() : chat.message_id);
  msg->set_session_id(phone_session_id_);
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
    published_since_text_ = true;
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

void MobileAgentBridge::PublishPresence(bool online) {
  if (user_id_.empty()) return;
  message_push::PushMessage envelope;
  message_push::AgentPresence* presence = envelope.mutable_agent_presence();
  presence->set_user_id(user_id_);
  presence->set_terminal_id(terminal_id_);
  presence->set_terminal_name(terminal_name_);
  presence->set_online(online);
  presence->set_agent_ready(host_ && host_->ApiConfigured());
  if (host_) presence->set_model(host_->Model());
  presence->add_capabilities(CapabilityName(EffectiveCapability()));
  if (grant_active_ && granted_ > configured_) presence->add_capabilities("session");
  if (online && !remote_agent_id_.empty() && host_ && host_->IsAgentBusy(remote_agent_id_)) {
    presence->set_busy_session(phone_session_id_);
  }
  presence->set_timestamp_ms(clock_->WallMs());
  presence->set_app_version(options_.app_version);
  relay_->PublishRelay(ChannelPresence(), envelope, online ? 60 : 0);
  last_presence_ms_ = NowMs();
}

void MobileAgentBridge::OnAgentChatMessage(const message_push::AgentChatMsg& m) {
  if (!enabled_) return;
  // Every terminal of the user hears the phone: only the one a message names
  // acts on it, or, when it names none, the one the phone last talked to (by
  // naming it, or by answering one of its messages).
  if (!m.terminal_id().empty()) {
    phone_target_ = m.terminal_id();
    if (m.terminal_id() != terminal_id_) return;
  } else if (!m.reply_to().empty()) {
    const bool ours =
        std::find(answerable_ids_.begin(), answerable_ids_.end(), m.reply_to()) != answerable_ids_.end();
    // An answer to a message this terminal never sent is another terminal's.
    phone_target_ = ours ? terminal_id_ : std::string(kAnotherTerminal);
    if (!ours) return;
  } else if (!phone_target_.empty() && phone_target_ != terminal_id_) {
    return;
  }
  last_phone_message_wall_ms_ = clock_->WallMs();
  phone_seen_ = true;
  if (!m.session_id().empty()) phone_session_id_ = m.session_id();
  // A text that arrived with invalid UTF-8 (its bad bytes as U+FFFD) is answered, not run.
  const bool carries_text = m.kind() == message_push::AGENT_CHAT_TEXT ||
                            m.kind() == message_push::AGENT_CHAT_VOICE ||
                            m.kind() == message_push::AGENT_CHAT_IMAGE;
  if (carries_text && m.text().find("\xEF\xBF\xBD") != std::string::npos) {
    AppendLog("invalid_utf8 " + m.message_id());
    PublishChat(message_push::AGENT_CHAT_ERROR, texts::kInvalidUtf8, m.message_id(), true);
    return;
  }
  switch (m.kind()) {
    case message_push::AGENT_CHAT_TEXT:
      AddRecentLine("手机：" + m.text());
      AppendLog("text " + m.text());
      SendTextToAgent(m.text(), m.message_id());
      break;
    case message_push::AGENT_CHAT_VOICE: {
      std::string text = m.text();
      if (text.empty() && m.media_size() > 0) text = m.media(0).transcript();
      if (text.empty()) {
        PublishChat(message_push::AGENT_CHAT_ERROR, texts::kNoVoice, m.message_id(), true);
        break;
      }
      AddRecentLine("手机语音：" + text);
      AppendLog("voice " + text);
      SendTextToAgent(text, m.message_id());
      break;
    }
    case message_push::AGENT_CHAT_IMAGE: {
      std::string prompt;
      std::string error;
      if (!HandleInboundImage(m, prompt, error)) {
        PublishChat(message_push::AGENT_CHAT_ERROR, error.empty() ? texts::kImageFailed : error,
                    m.message_id(), true);
        break;
      }
      AddRecentLine(m.text().empty() ? "手机图片" : "手机图片：" + m.text());
      AppendLog("image " + m.text());
      SendTextToAgent(prompt, m.message_id());
      break;
    }
    case message_push::AGENT_CHAT_CONTROL:
      OnControlMessage(m);
      break;
    case message_push::AGENT_CHAT_CONFIRM_RSP:
      OnConfirmationReply(m);
      break;
    default:
      break;
  }
}

void MobileAgentBridge::SendTextToAgent(const std::string& text, const std::string& reply_to) {
  if (text.empty()) return;
  const std::string id = ResolveRemoteAgent();
  if (id.empty()) {
    PublishChat(message_push::AGENT_CHAT_ERROR, texts::kNoAgent, reply_to, true);
    return;
  }
  if (!host_->ApiConfigured()) {
    PublishChat(message_push::AGENT_CHAT_ERROR, texts::kNoApi, reply_to, true);
    return;
  }
  reply_to_id_ = reply_to;
  published_since_text_ = false;
  PublishChat(message_push::AGENT_CHAT_TOOL_EVENT, texts::kAck, reply_to, false);
  // Texts wait their turn: one sent ahead of an older queued one would overtake it.
  if (!queued_.empty()) {
    Enqueue(text);
    return;
  }
  const uint64_t answered = answered_turns_;
  // A refusal already answered with an error (a start that failed at once) is not queued:
  // nothing would ever deliver it, and later texts would wait behind it for good.
  if (!host_->SendAgentMessageFromRemote(id, text) && answered_turns_ == answered) Enqueue(text);
}

void MobileAgentBridge::Enqueue(const std::string& text) {
  if (queued_.size() >= kMaxQueuedTexts) queued_.pop_front();
  queued_.push_back(text);
}

void MobileAgentBridge::DeliverQueuedText() {
  if (queued_.empty() || remote_agent_id_.empty() || !host_) return;
  if (host_->SendAgentMessageFromRemote(remote_agent_id_, queued_.front())) queued_.pop_front();
}

std::string MobileAgentBridge::ResolveRemoteAgent() {
  if (!host_) return {};
  const std::string id = host_->EnsureRemoteAgent("手机助手");
  if (id.empty()) return {};
  if (id != remote_agent_id_) {
    if (!remote_agent_id_.empty())
      spdlog::info("[MobileAgent] 远程 Agent id 已变更 {} -> {}", remote_agent_id_, id);
    remote_agent_id_ = id;
  }
  return remote_agent_id_;
}

void MobileAgentBridge::OnControlMessage(const message_push::AgentChatMsg& m) {
  const std::string& control = m.control();
  if (control == "presence_query") {
    PublishPresence(true);
  } else if (control == "interrupt") {
    if (host_ && !remote_agent_id_.empty()) host_->InterruptAgent(remote_agent_id_);
    queued_.clear();
    CancelPendingConfirmation(texts::kCancelInterrupt);
    PublishChat(message_push::AGENT_CHAT_AGENT_FINAL, texts::kInterrupted, m.message_id(), true);
  } else if (control == "new_session" || control == "stop") {
    CancelPendingConfirmation(texts::kCancelNewSession);
    if (host_ && !remote_agent_id_.empty()) host_->CloseAgent(remote_agent_id_);
    remote_agent_id_.clear();
    queued_.clear();
    reply_to_id_.clear();
    DropUnsentReply();
    PublishPresence(true);
  }
}

bool MobileAgentBridge::HandleInboundImage(const message_push::AgentChatMsg& m, std::string& prompt,
                                           std::string& error) {
  const std::string id = ResolveRemoteAgent();
  if (id.empty() || !host_) {
    error = texts::kNoAgent;
    return false;
  }
  const fs::path inbox = fs::path(host_->GetAgentWorkspaceDir(id)) / "inbox";
  std::vector<std::string> stored;
  for (int index = 0; index < m.media_size(); ++index) {
    const message_push::AgentMedia& media = m.media(index);
    if (StartsWith(media.mime(), "audio/")) continue;
    std::string base = SafeMediaBase(m.message_id());
    if (base.empty()) base = SafeMediaBase(NewMessageId());
    const fs::path file = inbox / fmt::format("{}_{}.{}", base, index, MediaFileExtension(media));
    if (!LiesInside(inbox, file)) {
      error = texts::kImageFailed;
      return false;
    }
    if (!media.inline_data().empty()) {
      if (static_cast<int64_t>(media.inline_data().size()) > kMaxMediaBytes) {
        error = texts::kTooLarge;
        return false;
      }
      if (!WriteFileBytes(file.string(), media.inline_data(), error)) return false;
    } else {
      const std::string origin_base = NormalizeBaseUrl(
          !media_base_url_.empty()
              ? media_base_url_
              : (options_.api_gateway ? options_.api_gateway() : CurrentServiceEndpoints().api_gateway));
      std::string url;
      if (StartsWith(media.url(), "http://") || StartsWith(media.url(), "https://")) {
        url = media.url();
      } else {
        if (origin_base.empty()) {
          error = texts::kNoGateway;
          return false;
        }
        if (!media.url().empty()) {
          url = media.url()[0] == '/' ? origin_base + media.url() : origin_base + "/" + media.url();
        } else if (media.media_id().empty()) {
          error = texts::kNoMediaId;
          return false;
        } else {
          url = origin_base + "/api/v1/agent/media/" + media.media_id();
        }
      }
      // The login token goes to the media origin only.
      if (origin_base.empty() || UrlOrigin(url).empty() || UrlOrigin(url) != UrlOrigin(origin_base)) {
        error = texts::kImageFailed;
        return false;
      }
      const std::string token = relay_->Token();
      if (token.empty()) {
        error = texts::kNoToken;
        return false;
      }
      if (!DownloadMedia(url, user_id_, token, file.string(), error)) return false;
    }
    // The agent's file tools take paths inside its workspace only, never absolute ones.
    stored.push_back("inbox/" + file.filename().string());
  }
  if (!stored.empty()) {
    prompt = "用户发来图片，文件已保存到你的工作区，请先用 Read 工具查看这些路径：\n";
    for (const auto& path : stored) prompt += path + "\n";
    if (!m.text().empty()) prompt += "用户附言：" + m.text();
    return true;
  }
  if (!m.text().empty()) {
    prompt = m.text();
    return true;
  }
  error = texts::kNoImage;
  return false;
}

void MobileAgentBridge::ForwardAgentEvent(const json& event) {
  if (!enabled_) return;
  try {
    const std::string type = EventString(event, "type");
    if (remote_agent_id_.empty() && reply_to_id_.empty() && !phone_seen_ && queued_.empty()) return;
    if (!IsRemoteAgentEvent(event)) return;
    if (type == "turn_complete" || type == "error") {
      // A call still held for the phone belongs to the turn that ended: a late approval runs nothing.
      CancelPendingConfirmation(texts::kCancelTurnEnded);
      if (type == "turn_complete") {
        PublishChat(message_push::AGENT_CHAT_AGENT_FINAL, EventString(event, "text"), reply_to_id_, true);
      } else {
        PublishChat(message_push::AGENT_CHAT_ERROR, EventString(event, "message"), reply_to_id_, true);
      }
      reply_to_id_.clear();
      ++answered_turns_;
    } else if (type == "assistant_text") {
      const std::string text = EventString(event, "text");
      if (EventBool(event, "delta")) {
        AppendReplyText(text);
      } else {
        PublishChat(message_push::AGENT_CHAT_AGENT_DELTA, text, reply_to_id_, false);
      }
    } else if (type == "tool_use") {
      PublishChat(message_push::AGENT_CHAT_TOOL_EVENT, texts::kToolStarted + EventString(event, "name"),
                  reply_to_id_, false);
    } else if (type == "tool_result") {
      if (!EventBool(event, "ok")) {
        const std::string content = EventString(event, "content");
        PublishChat(
            message_push::AGENT_CHAT_TOOL_EVENT,
            texts::kToolFailed + content.substr(0, agent::Utf8PrefixLength(content, kToolOutputShownBytes)),
            reply_to_id_, false);
      }
    } else if (type == "system") {
      PublishChat(message_push::AGENT_CHAT_TOOL_EVENT, EventString(event, "text"), reply_to_id_, false);
    } else if (type == "chat_sync") {
      OnChatSync(event);
    } else if (type == "status") {
      const std::string state = EventString(event, "state");
      if (state == "ready") DeliverQueuedText();
      // A failed agent never reports ready: its error answered the queued texts, and
      // the next text starts it again.
      if (state == "error") queued_.clear();
    }
  } catch (const std::exception& e) {
    spdlog::warn("[MobileAgent] 处理 Agent 事件异常: {}", e.what());
  }
}

bool MobileAgentBridge::IsRemoteAgentEvent(const json& event) {
  if (!host_) return false;
  const std::string agent_id = EventString(event, "agent_id");
  if (agent_id.empty()) return !remote_agent_id_.empty();
  if (!remote_agent_id_.empty() && agent_id == remote_agent_id_) return true;
  const std::string resolved = ResolveRemoteAgent();
  return !resolved.empty() && resolved == agent_id;
}

void MobileAgentBridge::OnChatSync(const json& event) {
  if (!(phone_seen_ || !reply_to_id_.empty())) return;
  if (published_since_text_ && reply_to_id_.empty()) return;
  int64_t revision = 0;
  if (auto it = event.find("revision"); it != event.end() && it->is_number_integer())
    revision = it->get<int64_t>();
  if (revision != 0 && revision == last_sync_revision_) return;
  auto messages = event.find("messages");
  if (messages == event.end() || !messages->is_array()) return;
  for (auto it = messages->rbegin(); it != messages->rend(); ++it) {
    if (!it->is_object()) continue;
    if (JsonStringField(*it, "role") != "assistant") continue;
    const std::string text = JsonStringField(*it, "text");
    if (text.empty()) continue;
    last_sync_revision_ = revision;
    spdlog::info("[MobileAgent] chat_sync 兜底推送 FINAL bytes={}", text.size());
    PublishChat(message_push::AGENT_CHAT_AGENT_FINAL, text, reply_to_id_, true);
    reply_to_id_.clear();
    return;
  }
}

}  // namespace quorvel::remote
