#pragma once
// The agent runtime's line protocol: one JSON object per line in both
// directions. What the terminal writes is compact, key-sorted and pure ASCII;
// what it reads is repaired, parsed and checked key by key.

#include <zov/result.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quorvel::agent {

struct AgentInitParams {
  std::string api_key;
  std::string auth_token;
  std::string base_url;
  std::string model;
  std::string workspace;
  std::string system_prompt;
  std::vector<std::string> allowed_tools;
  std::string permission_mode;
  int32_t max_turns = 40;
  std::string preset;
};

nlohmann::json MakeInitFrame(const AgentInitParams& params);
nlohmann::json MakeUserMessageFrame(const std::string& text);
nlohmann::json MakeInterruptFrame();
nlohmann::json MakeShutdownFrame();
nlohmann::json MakeHostToolResponseFrame(const std::string& id, bool ok, const std::string& content);

// One line as written to the runtime: compact, sorted keys, every non-ASCII
// character escaped, invalid UTF-8 as U+FFFD, a line feed at the end.
std::string SerializeFrame(const nlohmann::json& frame);

struct OutboundMsg {
  enum Type : int32_t {
    Ready = 0,
    AssistantText = 1,
    Thinking = 2,
    ToolUse = 3,
    ToolResult = 4,
    HostToolCall = 5,
    TurnComplete = 6,
    Error = 7,
    Log = 8,
    Unknown = 9,
  };
  Type type = Unknown;
  std::string text;
  bool delta = false;
  std::string id;
  std::string name;
  nlohmann::json input;
  bool ok = true;
  std::string content;
  uint64_t input_tokens = 0;
  uint64_t output_tokens = 0;
  std::string message;
  std::string error_kind;
  std::string level;
  std::string log_message;

  // Fails (with the reason) when the value is no object or a key has the
  // wrong JSON type; an unknown "type" gives Unknown.
  static zov::Result<OutboundMsg> parse(const nlohmann::json& value);
};

// Replaces bytes that cannot begin a UTF-8 sequence, and a lead byte whose
// sequence runs past the end, by '?'.
std::string RepairUtf8(std::string text);

// Repairs, parses and maps one line; a dropped line is logged and gives an
// error. The texts of the message are repaired again.
zov::Result<OutboundMsg> ReadOutboundLine(const std::string& line);

}  // namespace quorvel::agent
