// The capability gate, the phone confirmations and the temporary grants.
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <zov/ascii_text.h>

#include <algorithm>
#include <cctype>

#include "agent/core/approval_text.h"
#include "agent/core/tool_inputs.h"
#include "agent/tools/host_tools.h"
#include "bridge_texts.h"
#include "message_push.pb.h"
#include "remote/bridge/chat_media.h"
#include "remote/bridge/mobile_agent_bridge.h"

using nlohmann::json;

namespace quorvel::remote {
namespace {

// One line without indentation. Invalid UTF-8 is replaced, where the default handler of dump would
// throw in the middle of a confirmation.
std::string CompactJson(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Anything not recognised as a yes is a no. The text is compared in lower case as a whole, so "OK"
// approves and "ok, go" does not.
bool ReplyApproves(const message_push::AgentChatMsg& m) {
  const std::string text = zov::AsciiLower(m.text());
  bool approved = text == "approved" || text == "1" || text == "true" || text == "ok" || text == "yes";
  // A boolean or number under "approved" overrides the text: "yes" with {"approved": false}
  // refuses, and 0.5 truncates to 0 and refuses too. Detail that does not parse, or an "approved"
  // of another type, leaves the verdict of the text.
  if (!m.detail_json().empty()) {
    const json detail = json::parse(m.detail_json(), nullptr, false);
    if (detail.is_object()) {
      auto it = detail.find("approved");
      if (it != detail.end()) {
        if (it->is_boolean())
          approved = it->get<bool>();
        else if (it->is_number())
          approved = TruncateToInteger(it->get<double>()) != 0;
      }
    }
  }
  return approved;
}

}  // namespace

// The expiry is checked on each read, so a lapsed grant stops counting at once, even before
// RestoreConfiguredCapability clears it. The maximum keeps a grant from lowering the configured
// level.
CapabilityLevel MobileAgentBridge::EffectiveCapability() const {
  if (grant_active_ && NowMs() >= grant_expiry_ms_) return configured_;
  return std::max(granted_, configured_);
}

void MobileAgentBridge::StatusLine(const std::string& text) {
  PublishChat(message_push::AGENT_CHAT_TOOL_EVENT, text, reply_to_id_, false);
}

// Decides whether a tool call runs, is refused or waits for the phone. On a refusal `reason` tells
// the agent why, and the phone sees the same text as a status line. Calls of agents other than the
// remote one pass untouched, as the phone's level does not bind them.
agent::ToolGateDecision MobileAgentBridge::DecideToolGate(const std::string& agent_id,
                                                          const agent::PendingHostToolCall& call,
                                                          std::string& reason) {
  if (agent_id.empty() || agent_id != remote_agent_id_) return agent::kToolGateAllow;
  const CapabilityLevel level = EffectiveCapability();
  const ToolClass tool_class = ClassifyRemoteTool(call.name);
  if (tool_class == ToolClass::kCapabilityRequest) {
    const std::string target = JsonStringField(call.input, "target");
    if (target == "readonly") {
      reason = texts::kReadonlyTarget;
      StatusLine(reason);
      return agent::kToolGateDeny;
    }
    if (target != "develop" && target != "trade") {
      reason = texts::kBadTarget;
      StatusLine(reason);
      AppendLog("deny request_capability " + reason);
      return agent::kToolGateDeny;
    }
    // A level already held needs no question: the tool runs and HandleCapabilityRequest reports
    // that nothing was granted.
    if (HasCapability(level, ParseCapability(target))) return agent::kToolGateAllow;
    // The lifetime is settled before the question, in the copy that is both shown and later
    // executed, so the user approves the value that applies. A ttl_sec of 30 becomes 60 in both
    // places; a missing one becomes grant_ttl_sec_.
    agent::PendingHostToolCall copy = call;
    if (!copy.input.is_object()) copy.input = json::object();
    copy.input["ttl_sec"] =
        ClampGrantTtl(TruncateToInteger(JsonNumberField(copy.input, "ttl_sec")), grant_ttl_sec_);
    return RequestConfirmation(copy, reason);
  }
  if (tool_class == ToolClass::kReadOnly) return agent::kToolGateAllow;
  // At the read-only level a develop tool skips this block and reaches the refusal below, which
  // tells the agent how to ask for more.
  if (tool_class == ToolClass::kDevelop && level != CapabilityLevel::Readonly) {
    // The terminal's consent rule, answered on the phone: deleting any
    // strategy, and changing or starting a live one.
    // A live strategy created bound to an investor trades that investor's account.
    const bool live_investor = call.name == "create_strategy" && agent::ReadRunTypeInput(call.input) == 3 &&
                               JsonNumberField(call.input, "investor_id") >= 1;
    // The live check comes last because it needs the host to settle which strategy the call means.
    // An investor_id given as a numeric string counts like a number; a missing one reads as 0.
    const bool needs_consent = call.name == "delete_strategy" || live_investor ||
                               (NeedsLiveConsent(call.name) && host_ &&
                                host_->IsLiveTradingStrategy(host_->SettleStrategy(agent_id, call)));
    return needs_consent ? RequestConfirmation(call, reason) : agent::kToolGateAllow;
  }
  // The trade level only allows the question: each order, cancellation or order window is still
  // confirmed on its own.
  if (tool_class == ToolClass::kTrade && level == CapabilityLevel::Trade)
    return RequestConfirmation(call, reason);
  if (tool_class == ToolClass::kTrade) {
    reason = "手机端远程会话当前为 " + CapabilityName(level) + texts::kTradeRefusalTail;
  } else if (tool_class == ToolClass::kDevelop) {
    reason = texts::kDevelopRefusal;
  } else {
    // The class left over is kNone, a tool in none of the lists, so a new tool stays closed to the
    // phone until it is listed.
    reason = "工具 " + call.name + " 未对手机端远程会话开放。";
  }
  spdlog::warn("[MobileAgent] 拒绝工具调用: {}", call.name);
  StatusLine(reason);
  AppendLog("deny " + call.name + " " + reason);
  return agent::kToolGateDeny;
}

// Opens the one confirmation there can be at a time and returns Ask. The call is settled later, by
// OnConfirmationReply or CancelPendingConfirmation. A second request meanwhile is refused, not
// queued, so an answer cannot be taken for the wrong call.
agent::ToolGateDecision MobileAgentBridge::RequestConfirmation(const agent::PendingHostToolCall& call,
                                                               std::string& reason) {
  if (pending_) {
    reason = texts::kAlreadyPending;
    StatusLine(reason);
    return agent::kToolGateDeny;
  }
  PendingConfirmation p;
  p.agent_id = remote_agent_id_;
  p.call = call;
  p.confirmation_id = NewMessageId();
  p.confirmation_text = FormatConfirmationText(call);
  // Widened before the multiplication, so the product is computed in 64 bits; 120 seconds give a
  // deadline 120000 ms from now.
  p.deadline_ms = NowMs() + static_cast<int64_t>(confirm_timeout_sec_) * 1000;
  // Settled now and kept, so the approved call is executed with the strategy chosen when the
  // question was asked.
  p.strategy_id = host_ ? host_->SettleStrategy(remote_agent_id_, call) : 0;
  json detail = call.input.is_object() ? call.input : json::object();
  // Written after the model's input was copied, so keys of the same name in that input cannot
  // replace the real call id, tool or timeout.
  detail["call_id"] = call.id;
  detail["tool"] = call.name;
  detail["timeout_sec"] = confirm_timeout_sec_;
  // Whether the phone may ask for the whole diff ("show_full_diff"): the
  // terminal's word, never the model's input.
  p.full_diff = host_ ? host_->DescribeCallDetail(call, p.strategy_id) : std::string();
  detail.erase("full_diff");
  if (!p.full_diff.empty()) detail["full_diff"] = true;
  const std::string text =
      fmt::format("{}\n请在 {} 秒内确认，超时将自动拒绝。", p.confirmation_text, confirm_timeout_sec_);
  pending_ = p;
  // The confirmation id is used as the message id, so the phone's reply_to names exactly this
  // question. OnConfirmationReply relies on that match.
  PublishChat(message_push::AGENT_CHAT_CONFIRM_REQ, text, reply_to_id_, false, call.name, CompactJson(detail),
              p.confirmation_id);
  AddRecentLine("待确认：" + p.confirmation_text);
  AppendLog("confirm_req " + call.name + " " + p.confirmation_text);
  PublishPresence(true);
  return agent::kToolGateAsk;
}

// Words the question by the first source that fits: the capability request, the host's own
// description, a text for the known trade tools, and last the bare tool name.
std::string MobileAgentBridge::FormatConfirmationText(const agent::PendingHostToolCall& call) const {
  // Whatever the model supplied is shown as quoted data (agent::QuotedData).
  const json& in = call.input;
  if (call.name == "request_capability") {
    const std::string target = JsonStringField(in, "target");
    const std::string reason = JsonStringField(in, "reason");
    // Calls from DecideToolGate already carry a settled ttl_sec, so the default does not apply to
    // them. Minutes are rounded down: 90 seconds show as 1.
    const int ttl = ClampGrantTtl(TruncateToInteger(JsonNumberField(in, "ttl_sec")), 1800);
    std::string text =
        fmt::format("助手申请临时 {} 权限（约 {} 分钟）",
                    target.empty() ? std::string("未知") : agent::QuotedData(target, 20), ttl / 60);
    if (!reason.empty()) text += "\n原因：" + agent::QuotedData(reason, 80);
    return text + "\n批准后仍可对每笔交易单独确认或拒绝。";
  }
  if (host_) {
    std::string described = host_->DescribeCall(call, host_->SettleStrategy(remote_agent_id_, call));
    // An empty description means the host has none for this call, and the texts below take over.
    if (!described.empty()) return described;
  }
  const auto quoted = [&](const char* key) { return agent::QuotedData(JsonStringField(in, key), 24); };
  // A market order shows a word in place of the price, as a number there would suggest a limit.
  // Quantities are shown truncated, so 2.9 reads as 2.
  if (call.name == "place_strategy_order") {
    const std::string price = agent::ReadOrderTypeInput(in) == "MKT"
                                  ? std::string("市价")
                                  : fmt::format("{:.4f}", JsonNumberField(in, "price"));
    return fmt::format("{} {} × {} @ {}", SideLabel(JsonStringField(in, "action")), quoted("symbol"),
                       TruncateToInteger(JsonNumberField(in, "qty")), price);
  }
  if (call.name == "cancel_strategy_order") {
    return fmt::format("撤销委托 {}（{}）", TruncateToInteger(JsonNumberField(in, "order_id")),
                       quoted("symbol"));
  }
  if (call.name == "set_order_window") {
    return fmt::format("填写下单窗口 {} {} {} @ {:.4f} × {}", quoted("symbol"), quoted("side"),
                       quoted("openclose"), JsonNumberField(in, "price"),
                       TruncateToInteger(JsonNumberField(in, "qty")));
  }
  return "执行 " + agent::QuotedData(call.name, 40);
}

// Applies the phone's verdict. A reply without a pending confirmation, or one naming another
// message, changes nothing.
void MobileAgentBridge::OnConfirmationReply(const message_push::AgentChatMsg& m) {
  if (!pending_) return;
  // Only an answer naming this confirmation decides it.
  if (m.reply_to().empty() || m.reply_to() != pending_->confirmation_id) return;
  const bool approved = ReplyApproves(m);
  // Moved out and cleared before the host is called. Execution can raise events or new tool calls
  // that reach the bridge again, and they must find the slot free and not settle this call twice.
  const PendingConfirmation p = std::move(*pending_);
  pending_.reset();
  if (!host_) return;
  if (approved) {
    // The agent may have ended while the question was open. The approval then runs nothing, and
    // the phone is told so.
    if (!host_->HasAgentProcess(p.agent_id)) {
      PublishChat(message_push::AGENT_CHAT_ERROR, texts::kApprovedNoAgent, p.confirmation_id, true);
      AddRecentLine("已确认：" + p.confirmation_text);
      AppendLog("confirm_ok " + p.confirmation_text);
      PublishPresence(true);
      return;
    }
    // Set only around this call: HandleCapabilityRequest uses it to recognise an approved request
    // that arrives without a caller id.
    executing_approved_for_ = p.agent_id;
    host_->ExecuteApprovedToolCall(p.agent_id, p.call, p.strategy_id);
    executing_approved_for_.clear();
    PublishChat(message_push::AGENT_CHAT_TOOL_EVENT, "手机已确认：" + p.confirmation_text, p.confirmation_id,
                false);
    AddRecentLine("已确认：" + p.confirmation_text);
    AppendLog("confirm_ok " + p.confirmation_text);
  } else {
    host_->RejectHostToolCall(p.agent_id, p.call.id, texts::kRefusedByPhone);
    PublishChat(message_push::AGENT_CHAT_TOOL_EVENT, "手机已拒绝：" + p.confirmation_text, p.confirmation_id,
                false);
    AddRecentLine("已拒绝：" + p.confirmation_text);
    AppendLog("confirm_no " + p.confirmation_text);
  }
  PublishPresence(true);
}

// Sends the full change or the summary again. The full view is available only when the host
// supplied a diff as the question was opened.
void MobileAgentBridge::ShowConfirmationView(const message_push::AgentChatMsg& m, bool full_diff) {
  // Only a view of this confirmation, which stays pending with its deadline.
  if (!pending_ || m.reply_to() != pending_->confirmation_id || (full_diff && pending_->full_diff.empty())) {
    PublishChat(message_push::AGENT_CHAT_TOOL_EVENT, texts::kNoFullDiff, m.message_id(), false);
    return;
  }
  const json detail = {{"call_id", pending_->call.id}, {"view", full_diff ? "full_diff" : "summary"}};
  PublishChat(message_push::AGENT_CHAT_TOOL_EVENT,
              full_diff ? texts::kFullDiffHead + pending_->full_diff : pending_->confirmation_text,
              pending_->confirmation_id, false, pending_->call.name, CompactJson(detail));
  AppendLog(std::string(full_diff ? "confirm_full_diff " : "confirm_summary ") + pending_->call.name);
}

// Settles the pending call as refused, for the agent and the phone alike. It does nothing without
// a pending call, so callers need not check first. The slot is cleared before the host is told, as
// in OnConfirmationReply.
void MobileAgentBridge::CancelPendingConfirmation(const std::string& reason) {
  if (!pending_) return;
  const PendingConfirmation p = std::move(*pending_);
  pending_.reset();
  if (host_) host_->RejectHostToolCall(p.agent_id, p.call.id, reason);
  PublishChat(message_push::AGENT_CHAT_ERROR, reason, p.confirmation_id, true);
  AddRecentLine("已拒绝：" + p.confirmation_text);
  AppendLog("confirm_timeout " + p.confirmation_text);
  PublishPresence(true);
}

// Runs the request_capability tool. The pair holds success and the text for the agent: JSON for
// the remote agent's valid requests, a plain sentence otherwise.
std::pair<bool, std::string> MobileAgentBridge::HandleCapabilityRequest(const json& input,
                                                                        const std::string& caller_owner_id) {
  // The dispatcher names the caller by its owner id; only the remote agent's
  // requests change the level. A caller left unnamed counts only while the
  // phone's approved call of the remote agent runs.
  const bool from_remote =
      !remote_agent_id_.empty() && (caller_owner_id == "global:" + remote_agent_id_ ||
                                    (caller_owner_id.empty() && executing_approved_for_ == remote_agent_id_));
  // Other agents get a success, not an error, since no level limits them and they can simply go
  // on.
  if (!from_remote) {
    return {true, texts::kNoCapabilityLimit};
  }
  std::string target;
  if (input.is_object() && input.contains("target") && input["target"].is_string()) target = input["target"];
  if (target != "develop" && target != "trade") return {false, texts::kBadTarget};
  std::string reason;
  // input is known to be an object here, as a valid target has just been read from it.
  if (input.contains("reason") && input["reason"].is_string()) reason = input["reason"];
  int ttl = grant_ttl_sec_;
  if (input.contains("ttl_sec") && input["ttl_sec"].is_number()) {
    const int64_t value = TruncateToInteger(input["ttl_sec"].get<double>());
    // Positive values are held between one minute and one day: 30 becomes 60 and 100000 becomes
    // 86400. Zero or less keeps grant_ttl_sec_.
    if (value > 0) ttl = static_cast<int>(std::clamp<int64_t>(value, 60, 86400));
  }
  const CapabilityLevel wanted = ParseCapability(target);
  const CapabilityLevel current = EffectiveCapability();
  json result;
  result["ok"] = true;
  result["baseline"] = CapabilityName(configured_);
  if (current < wanted) {
    if (granted_ < wanted) granted_ = wanted;
    grant_active_ = true;
    // The lifetime counts from the moment the tool runs, not from the question, so time spent
    // waiting for the phone is not deducted.
    grant_expiry_ms_ = NowMs() + static_cast<int64_t>(ttl) * 1000;
    const std::string text = fmt::format(
        "已临时授予 {} 权限，约 {} 分钟内有效（不写入配置文件）。到期后自动恢复为 "
        "{}。交易类操作仍需逐笔确认。",
        CapabilityName(granted_), ttl / 60, CapabilityName(configured_));
    AddRecentLine(text);
    AppendLog(fmt::format("capability_grant {} ttl={} reason={}", CapabilityName(granted_), ttl, reason));
    PublishPresence(true);
    StatusLine(text);
    result["capability"] = CapabilityName(granted_);
    result["granted"] = true;
    result["ttl_sec"] = ttl;
    result["reason"] = reason;
    result["message"] = text;
  } else {
    // The level already covers the target, so neither the grant nor its expiry is touched; asking
    // again does not prolong it.
    result["capability"] = CapabilityName(current);
    result["granted"] = false;
    result["message"] = "当前会话已具备 " + CapabilityName(current) + " 权限，无需再次申请。";
  }
  return {true, CompactJson(result)};
}

void MobileAgentBridge::RestoreConfiguredCapability(const std::string& text) {
  // Read before the two fields are reset, as afterwards it would always be false. When nothing was
  // raised, the reset stays silent and the phone gets no message.
  const bool report = configured_ < granted_ || grant_active_;
  granted_ = configured_;
  grant_active_ = false;
  if (!report) return;
  AddRecentLine(text);
  AppendLog("capability_expire " + text);
  StatusLine(text);
  PublishPresence(true);
  spdlog::info("[MobileAgent] {}", text);
}

}  // namespace quorvel::remote
