/*
 * Translates between the host's calls and the line-based JSON spoken with the agent's child
 * process. Going out, a Make function builds a frame and SerializeFrame turns it into one line.
 * Coming in, ReadOutboundLine replaces broken bytes, parses the JSON and lets OutboundMsg::parse
 * check the keys each message type uses. Bad input comes back as a failed Result with a reason,
 * and the caller can go on with the next line.
 */
#include "agent/process/agent_protocol.h"

#include <spdlog/spdlog.h>

#include "agent/core/tool_inputs.h"

namespace quorvel::agent {

using nlohmann::json;

json MakeInitFrame(const AgentInitParams& p) {
  json frame = {{"type", "init"},
                {"api_key", p.api_key},
                {"auth_token", p.auth_token},
                {"base_url", p.base_url},
                {"model", p.model},
                {"workspace", p.workspace},
                {"system_prompt", p.system_prompt},
                {"allowed_tools", p.allowed_tools},
                {"permission_mode", p.permission_mode},
                {"max_turns", p.max_turns}};
  // An empty preset leaves the key out of the frame instead of sending "".
  if (!p.preset.empty()) frame["preset"] = p.preset;
  return frame;
}

json MakeUserMessageFrame(const std::string& text) {
  return {{"type", "user_message"}, {"text", text}};
}
json MakeInterruptFrame() {
  return {{"type", "interrupt"}};
}
json MakeShutdownFrame() {
  return {{"type", "shutdown"}};
}
json MakeHostToolResponseFrame(const std::string& id, bool ok, const std::string& content) {
  return {{"type", "host_tool_response"}, {"id", id}, {"ok", ok}, {"content", content}};
}

// The newline marks the end of a frame, so none may stand inside it: the compact dump adds none,
// and one within a string goes out escaped as \n. Non-ASCII characters are escaped too, and a byte
// that is not valid UTF-8 is replaced instead of making dump throw.
std::string SerializeFrame(const json& frame) {
  // nlohmann::json keeps object keys in a std::map, so they come out sorted.
  std::string line = frame.dump(-1, ' ', true, json::error_handler_t::replace);
  line.push_back('\n');
  return line;
}

// Steps from lead byte to lead byte and overwrites in place, so the text keeps its length in
// bytes.
std::string RepairUtf8(std::string text) {
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const auto byte = static_cast<unsigned char>(text[i]);
    size_t len = 1;
    if (byte < 0x80) {
      len = 1;
    } else if ((byte & 0xE0) == 0xC0) {
      len = 2;
    } else if ((byte & 0xF0) == 0xE0) {
      len = 3;
    } else if ((byte & 0xF8) == 0xF0) {
      len = 4;
    } else {  // a continuation byte out of place, or 11111xxx
      text[i] = '?';
      ++i;
      continue;
    }
    // The text ends before the character does. Example: the two bytes E4 BD announce three, so E4
    // becomes '?'; BD is then a stray continuation byte and becomes '?' as well.
    if (i + len > n) {
      text[i] = '?';
      ++i;
      continue;
    }
    i += len;
  }
  return text;
}

namespace {

// Reads an optional key of one JSON type; a present key of another type fails.
template <typename T, typename Check>
bool ReadKey(const json& obj, const char* key, Check is_type, T& out, std::string& error) {
  auto it = obj.find(key);
  // A missing key is a success and leaves out at the value the caller gave it. A null is a present
  // key of the wrong type and fails.
  if (it == obj.end()) return true;
  if (!is_type(*it)) {
    error = std::string("key \"") + key + "\" has the wrong type";
    return false;
  }
  out = it->template get<T>();
  return true;
}

bool ReadString(const json& o, const char* key, std::string& out, std::string& error) {
  return ReadKey(
      o, key, [](const json& v) { return v.is_string(); }, out, error);
}
bool ReadBool(const json& o, const char* key, bool& out, std::string& error) {
  return ReadKey(
      o, key, [](const json& v) { return v.is_boolean(); }, out, error);
}
bool ReadCount(const json& o, const char* key, uint64_t& out, std::string& error) {
  auto it = o.find(key);
  if (it == o.end()) return true;
  if (!it->is_number()) {
    error = std::string("key \"") + key + "\" has the wrong type";
    return false;
  }
  // A count written as a float is accepted too: 12.0 is read as 12.
  int64_t value = it->is_number_float() ? static_cast<int64_t>(it->get<double>()) : it->get<int64_t>();
  out = static_cast<uint64_t>(value);
  return true;
}

struct TypeName {
  const char* name;
  OutboundMsg::Type type;
};
// Maps the names used on the wire to message types; parse searches it for an exact match.
constexpr TypeName kTypes[] = {
    {"ready", OutboundMsg::Ready},
    {"assistant_text", OutboundMsg::AssistantText},
    {"thinking", OutboundMsg::Thinking},
    {"tool_use", OutboundMsg::ToolUse},
    {"tool_result", OutboundMsg::ToolResult},
    {"host_tool_call", OutboundMsg::HostToolCall},
    {"turn_complete", OutboundMsg::TurnComplete},
    {"error", OutboundMsg::Error},
    {"log", OutboundMsg::Log},
};

}  // namespace

zov::Result<OutboundMsg> OutboundMsg::parse(const json& v) {
  if (!v.is_object()) return zov::Result<OutboundMsg>::Fail(1, "message is not an object");
  OutboundMsg m;
  std::string error;
  std::string type;
  if (!ReadString(v, "type", type, error)) return zov::Result<OutboundMsg>::Fail(1, error);
  // A missing or unlisted name matches no entry, so m.type keeps its initial value and the message
  // is not refused for it.
  for (const auto& t : kTypes) {
    if (type == t.name) m.type = t.type;
  }
  bool ok = true;
  switch (m.type) {
    case AssistantText:
    case Thinking:
      // The && stops at the first bad key, so error names that one.
      ok = ReadString(v, "text", m.text, error) && ReadBool(v, "delta", m.delta, error);
      break;
    case ToolUse:
    case HostToolCall:
      ok = ReadString(v, "id", m.id, error) && ReadString(v, "name", m.name, error);
      // Taken as it is, whatever its JSON type; whoever runs the tool has to check it.
      if (auto it = v.find("input"); it != v.end()) m.input = *it;
      break;
    case ToolResult:
      ok = ReadString(v, "id", m.id, error) && ReadBool(v, "ok", m.ok, error) &&
           ReadString(v, "content", m.content, error);
      break;
    case TurnComplete:
      ok = ReadString(v, "text", m.text, error);
      // The usage is looked at only when text was read, so an earlier error is not overwritten.
      if (ok) {
        if (auto it = v.find("usage"); it != v.end()) {
          // A usage that is no object is ignored; the turn still ends.
          if (it->is_object()) {
            ok = ReadCount(*it, "input_tokens", m.input_tokens, error) &&
                 ReadCount(*it, "output_tokens", m.output_tokens, error);
          }
        }
      }
      break;
    case Error:
      ok = ReadString(v, "message", m.message, error) && ReadString(v, "kind", m.error_kind, error);
      break;
    case Log:
      // Set before reading, so a log message without a level keeps "INFO".
      m.level = "INFO";
      ok = ReadString(v, "level", m.level, error) && ReadString(v, "message", m.log_message, error);
      break;
    case Ready:
    case Unknown:
      break;
  }
  if (!ok) return zov::Result<OutboundMsg>::Fail(1, error);
  return m;
}

zov::Result<OutboundMsg> ReadOutboundLine(const std::string& raw) {
  // The bytes are mended before parsing because the JSON parser refuses a line with invalid UTF-8,
  // and the whole message would be lost.
  const std::string line = RepairUtf8(raw);
  // Used for the log alone, which gets at most 200 bytes of a bad line.
  const std::string head = line.substr(0, Utf8PrefixLength(line, 200));
  // With false as the last argument a syntax error gives a discarded value instead of an
  // exception.
  json value = json::parse(line, nullptr, false);
  if (value.is_discarded()) {
    spdlog::warn("[AI Agent] JSON parse discarded, line: {}", head);
    return zov::Result<OutboundMsg>::Fail(1, "not valid JSON");
  }
  auto msg = OutboundMsg::parse(value);
  if (!msg) {
    spdlog::error("[AI Agent] OutboundMsg::parse exception: {}", msg.message());
    return msg;
  }
  msg->text = RepairUtf8(std::move(msg->text));
  msg->content = RepairUtf8(std::move(msg->content));
  msg->message = RepairUtf8(std::move(msg->message));
  return msg;
}

}  // namespace quorvel::agent
