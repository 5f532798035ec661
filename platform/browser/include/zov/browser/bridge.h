#pragma once
// The page-to-host bridge: four functions on the page's window object, each
// turned into one named message for the host. Only our own local pages get it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zov::browser {

enum class BridgeKind { kSaveCode, kGetCodeReply, kFollowUp, kAgentHost };

struct BridgeMessage {
  BridgeKind kind = BridgeKind::kGetCodeReply;
  std::string name;     // "savecode", "getcode_reply", "followup", "agent_host"
  int strategy_id = 0;  // savecode only
  std::string text;     // code, follow-up text or agent payload (UTF-8)
};

// One argument of a bridge call as the page passed it.
struct BridgeArg {
  enum class Type { kString, kInt, kOther } type = Type::kOther;
  std::string text;
  int number = 0;
  static BridgeArg String(std::string value) { return {Type::kString, std::move(value), 0}; }
  static BridgeArg Int(int value) { return {Type::kInt, {}, value}; }
  static BridgeArg Other() { return {}; }
};

struct BridgeCallResult {
  bool handled = false;                     // false: the call is not ours (wrong name, count or type)
  std::optional<BridgeMessage> message;     // what reaches the host, when anything does
  std::optional<std::string> return_value;  // jsSaveCode answers code + "hello..."
};

// Decides what one call of a bridge function does, given its arguments.
BridgeCallResult DecodeBridgeCall(std::string_view function, const std::vector<BridgeArg>& args);

// Decodes the JSON text the page script posts: {"fn": name, "args": [...]}.
// Malformed text is not handled.
BridgeCallResult DecodeBridgePost(std::string_view json_text);

// The user script that defines the four functions over the message handler
// named kBridgeHandlerName; it defines nothing outside file pages.
extern const char kBridgeHandlerName[];
std::string BridgeUserScript();

// True for a file URL whose path lies under `root` (an absolute folder).
bool IsLocalPageUrl(std::string_view url, std::string_view root);

}  // namespace zov::browser
