// The chat with the phone: inbound kinds, controls and the remote agent's
// events; the transport and the media inbox carry the rest.
#include <spdlog/spdlog.h>

#include "agent/core/tool_inputs.h"
#include "bridge_texts.h"
#include "message_push.pb.h"
#include "remote/bridge/mobile_agent_bridge.h"

using nlohmann::json;

namespace quorvel::remote {
namespace {

// A missing or null key reads as an empty string. The exception for a wrong type ends in the catch
// of ForwardAgentEvent, which logs it and drops the rest of that event.
std::string EventString(const json& event, const char* key) {
  auto it = event.find(key);
  if (it == event.end() || it->is_null()) return {};
  return it->get<std::string>();  // another type throws: the event is malformed
}

// Missing or null reads as false, so a tool_result without "ok" is reported as failed and an
// assistant_text without "delta" goes out as one piece.
bool EventBool(const json& event, const char* key) {
  auto it = event.find(key);
  if (it == event.end() || it->is_null()) return false;
  return it->get<bool>();
}

}  // namespace

// Queues one message for the phone. An empty reply_to falls back to reply_to_id_, the phone text
// being answered, so callers pass their own id only when they answer something else, such as a
// control or a confirmation.
void MobileAgentBridge::PublishChat(int32_t kind, const std::string& text, const std::string& reply_to,
                                    bool finished, const std::string& tool_name,
                                    const std::string& detail_json, const std::string& message_id) {
  if (!enabled_) return;
  // An empty text is dropped, except for a FINAL: a turn that ends without text must still tell
  // the phone that it has ended.
  if (text.empty() && kind != message_push::AGENT_CHAT_AGENT_FINAL) return;
  transport_.Queue(
      {kind, text, reply_to.empty() ? reply_to_id_ : reply_to, finished, tool_name, detail_json, message_id});
}

// Builds a full snapshot of this terminal's state on each call, so it is called again after every
// change the phone should see: a confirmation opened or settled, a grant given or ended, a new
// session.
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
  // The first capability is the level in force now. "session" is added beside it while a temporary
  // grant lifts that level above the configured one.
  presence->add_capabilities(CapabilityName(EffectiveCapability()));
  if (grant_active_ && granted_ > configured_) presence->add_capabilities("session");
  if (online && !remote_agent_id_.empty() && host_ && host_->IsAgentBusy(remote_agent_id_)) {
    presence->set_busy_session(phone_session_id_);
  }
  presence->set_timestamp_ms(clock_->WallMs());
  presence->set_app_version(options_.app_version);
  relay_->PublishRelay(transport_.ChannelPresence(), envelope, online ? 60 : 0);
  last_presence_ms_ = NowMs();
}

// Filters in a fixed order: other terminals' messages feed the roster, strangers are dropped, open
// presence queries are answered, and only then does the roster decide whether this terminal acts
// on the phone's message.
void MobileAgentBridge::OnAgentChatMessage(const message_push::AgentChatMsg& m) {
  if (!enabled_) return;
  if (m.sender() == message_push::AGENT_PEER_PC) {
    // Another terminal's message to the phone (this one's own come back too).
    // Reply pieces aside, as for this terminal's own: the phone answers whole messages.
    const bool piece = m.kind() == message_push::AGENT_CHAT_AGENT_DELTA;
    roster_.OnPeerMessage(m.terminal_id(), piece ? std::string() : m.message_id(), m.reply_to(), NowMs());
    return;
  }
  // Only this user's phone is heard: a message of no known sender, or one that
  // names another user, is nobody's to act on, least of all an approval.
  if (m.sender() != message_push::AGENT_PEER_MOBILE || (!m.user_id().empty() && m.user_id() != user_id_)) {
    AppendLog("ignored " + m.message_id());
    return;
  }
  // Who is there is every terminal's to answer.
  if (m.kind() == message_push::AGENT_CHAT_CONTROL && m.control() == "presence_query" &&
      m.terminal_id().empty()) {
    // Answered before the roster is asked, since Accept may leave a message to another terminal. A
    // query that names a terminal takes the normal path and ends in OnControlMessage.
    PublishPresence(true);
    return;
  }
  // Every terminal of the user hears the phone; the roster says whether this
  // one acts, and holds what it left to another until that one takes it.
  const bool answers_ours = !m.reply_to().empty() && transport_.SentHere(m.reply_to());
  // A reply to a message sent from here is flagged to the roster, because the confirmation it may
  // answer is pending only in this process.
  if (!roster_.Accept(m, answers_ours, NowMs())) return;
  HandlePhoneMessage(m);
}

void MobileAgentBridge::OnAgentPresence(const message_push::AgentPresence& presence) {
  if (!enabled_) return;
  roster_.OnPresence(presence.terminal_id(), presence.online(), NowMs());
}

// Runs a message that the roster has given to this terminal. Setting phone_seen_ also opens
// ForwardAgentEvent and OnChatSync, which stay quiet until the phone has taken part.
void MobileAgentBridge::HandlePhoneMessage(const message_push::AgentChatMsg& m) {
  last_phone_message_wall_ms_ = clock_->WallMs();
  phone_seen_ = true;
  if (!m.session_id().empty()) {
    phone_session_id_ = m.session_id();
    transport_.SetSession(phone_session_id_);
  }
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
      // A voice message may carry its words in the text field or only as the transcript of its
      // first media item; the text field wins.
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
      // The agent receives the prompt that Store fills in, while the recent lines and the log keep
      // the words the user typed. An empty error falls back to the general image text.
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

// Hands a phone text to the remote agent, or queues it when the agent does not take it now.
// Failures are answered to the phone at once and leave reply_to_id_ unchanged.
void MobileAgentBridge::SendTextToAgent(const std::string& text, const std::string& reply_to) {
  if (text.empty()) return;
  const std::string id = ResolveRemoteAgent();
  if (id.empty()) {
    PublishChat(message_push::AGENT_CHAT_ERROR, texts::kNoAgent, reply_to, true);
    return;
  }
  // host_ needs no null check here: ResolveRemoteAgent returns an empty id when there is no host,
  // and that case has already returned.
  if (!host_->ApiConfigured()) {
    PublishChat(message_push::AGENT_CHAT_ERROR, texts::kNoApi, reply_to, true);
    return;
  }
  // From here on, output without its own reply_to is attached to this text. Clearing the published
  // mark lets OnChatSync tell whether anything has gone out since.
  reply_to_id_ = reply_to;
  transport_.ClearPublished();
  PublishChat(message_push::AGENT_CHAT_TOOL_EVENT, texts::kAck, reply_to, false);
  // Texts wait their turn: one sent ahead of an older queued one would overtake it.
  if (!queued_.empty()) {
    Enqueue(text);
    return;
  }
  // The host can raise an error event while the send is still running; ForwardAgentEvent then
  // answers the phone and raises answered_turns_. If the count goes from 4 to 5 during a refused
  // send, the text has had its answer; if it stays at 4, the text is queued.
  const uint64_t answered = answered_turns_;
  // A refusal already answered with an error (a start that failed at once) is not queued:
  // nothing would ever deliver it, and later texts would wait behind it for good.
  if (!host_->SendAgentMessageFromRemote(id, text) && answered_turns_ == answered) Enqueue(text);
}

void MobileAgentBridge::Enqueue(const std::string& text) {
  // At the limit the oldest waiting text is dropped to make room, so the newest one is always
  // kept.
  if (queued_.size() >= kMaxQueuedTexts) queued_.pop_front();
  queued_.push_back(text);
}

// Sends at most one text for each "ready" status; the next one waits for the next "ready". A text
// leaves the queue only after the host has accepted it, so a refusal keeps both the text and its
// place.
void MobileAgentBridge::DeliverQueuedText() {
  if (queued_.empty() || remote_agent_id_.empty() || !host_) return;
  if (host_->SendAgentMessageFromRemote(remote_agent_id_, queued_.front())) queued_.pop_front();
}

// Asks the host on each call instead of relying on the stored id, so an agent that was replaced is
// noticed and remote_agent_id_ follows it. The tool gate compares against that id. A non-empty
// result implies that host_ is set.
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
    // The agent itself is kept, with its id, so the next text continues with it. Queued texts are
    // dropped, or the next "ready" would start them right after the interrupt.
    if (host_ && !remote_agent_id_.empty()) host_->InterruptAgent(remote_agent_id_);
    queued_.clear();
    CancelPendingConfirmation(texts::kCancelInterrupt);
    PublishChat(message_push::AGENT_CHAT_AGENT_FINAL, texts::kInterrupted, m.message_id(), true);
  } else if (control == "show_full_diff" || control == "show_summary") {
    ShowConfirmationView(m, control == "show_full_diff");
  } else if (control == "new_session" || control == "stop") {
    // The pending call is rejected before CloseAgent, while the agent that waits for the answer
    // still exists. "stop" and "new_session" do the same work, and the next phone text asks the
    // host for an agent again.
    CancelPendingConfirmation(texts::kCancelNewSession);
    if (host_ && !remote_agent_id_.empty()) host_->CloseAgent(remote_agent_id_);
    remote_agent_id_.clear();
    queued_.clear();
    reply_to_id_.clear();
    // What is left of the old reply must not appear in the new session.
    transport_.DropUnsentReply();
    PublishPresence(true);
  }
}

// The agent is resolved first because Store needs its workspace directory. On false, `error` may
// be empty, and the caller then supplies a general text.
bool MobileAgentBridge::HandleInboundImage(const message_push::AgentChatMsg& m, std::string& prompt,
                                           std::string& error) {
  const std::string id = ResolveRemoteAgent();
  if (id.empty() || !host_) {
    error = texts::kNoAgent;
    return false;
  }
  return media_.Store(m, host_->GetAgentWorkspaceDir(id), user_id_, prompt, error);
}

// Translates one agent event into phone messages. Events of other agents are ignored, and an
// exception from a malformed event is logged here and not passed on to the caller.
void MobileAgentBridge::ForwardAgentEvent(const json& event) {
  if (!enabled_) return;
  try {
    const std::string type = EventString(event, "type");
    // With no remote agent, no open reply, no phone and no queue there is nothing to forward.
    // Leaving here also keeps local events from reaching IsRemoteAgentEvent, which may ask the
    // host for a remote agent.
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
      // The turn is answered, so later output must not be attached to its text. The counter tells
      // a SendTextToAgent still on the stack that the phone has its answer.
      reply_to_id_.clear();
      ++answered_turns_;
    } else if (type == "assistant_text") {
      const std::string text = EventString(event, "text");
      // Deltas are gathered by the transport into the running reply; a text that is not a delta is
      // queued as a message of its own.
      if (EventBool(event, "delta")) {
        if (enabled_) transport_.AppendReplyText(text, reply_to_id_);
      } else {
        PublishChat(message_push::AGENT_CHAT_AGENT_DELTA, text, reply_to_id_, false);
      }
    } else if (type == "tool_use") {
      PublishChat(message_push::AGENT_CHAT_TOOL_EVENT, texts::kToolStarted + EventString(event, "name"),
                  reply_to_id_, false);
    } else if (type == "tool_result") {
      // Successful results are not sent, as the start of the tool was already shown. A failure is
      // cut at a length taken from Utf8PrefixLength, since cutting at a plain byte count could
      // split a multi-byte character.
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

// An event without an agent id counts as the remote agent's as soon as one is known. An unknown id
// is checked once more against the host, because the agent may have been replaced since the last
// text.
bool MobileAgentBridge::IsRemoteAgentEvent(const json& event) {
  if (!host_) return false;
  const std::string agent_id = EventString(event, "agent_id");
  if (agent_id.empty()) return !remote_agent_id_.empty();
  if (!remote_agent_id_.empty() && agent_id == remote_agent_id_) return true;
  const std::string resolved = ResolveRemoteAgent();
  return !resolved.empty() && resolved == agent_id;
}

// Fallback for a reply that never arrived as events: the newest non-empty assistant message of the
// synced history is sent as the FINAL.
void MobileAgentBridge::OnChatSync(const json& event) {
  if (!(phone_seen_ || !reply_to_id_.empty())) return;
  // Something has gone out since the last phone text and no reply is open, so the turn is already
  // answered and a FINAL here would repeat it.
  if (transport_.PublishedSinceClear() && reply_to_id_.empty()) return;
  int64_t revision = 0;
  if (auto it = event.find("revision"); it != event.end() && it->is_number_integer())
    revision = it->get<int64_t>();
  // Revision 0 stands for a missing or non-integer one and is never treated as a repeat. After
  // revision 7 has been sent, a second sync with 7 stops here.
  if (revision != 0 && revision == last_sync_revision_) return;
  auto messages = event.find("messages");
  if (messages == event.end() || !messages->is_array()) return;
  for (auto it = messages->rbegin(); it != messages->rend(); ++it) {
    if (!it->is_object()) continue;
    if (JsonStringField(*it, "role") != "assistant") continue;
    const std::string text = JsonStringField(*it, "text");
    if (text.empty()) continue;
    // Recorded only when a text is really sent, so a sync without a usable assistant message does
    // not use up its revision.
    last_sync_revision_ = revision;
    spdlog::info("[MobileAgent] chat_sync 兜底推送 FINAL bytes={}", text.size());
    PublishChat(message_push::AGENT_CHAT_AGENT_FINAL, text, reply_to_id_, true);
    reply_to_id_.clear();
    return;
  }
}

}  // namespace quorvel::remote
