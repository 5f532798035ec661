/*
 * Carries calls from a page's script to the host. The user script packs a call's arguments as JSON
 * and posts them, DecodeBridgePost unpacks them, and DecodeBridgeCall decides by name, count and
 * type which message results. A call that fits no case comes back unhandled and without a message.
 * IsLocalPageUrl is the separate test that the views apply to the current page before they decode
 * a call.
 */
#include "zov/browser/bridge.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "zov/hex_text.h"

namespace zov::browser {

// The view registers its handler under this name and the user script looks it up by the same name,
// so both have to use this constant.
const char kBridgeHandlerName[] = "quorvelHost";

BridgeCallResult DecodeBridgeCall(std::string_view function, const std::vector<BridgeArg>& args) {
  BridgeCallResult result;
  // Checks the count first, so a missing argument is simply not a string; the cases below without
  // a count check depend on that.
  const auto is_string = [&](size_t idx) {
    return args.size() > idx && args[idx].type == BridgeArg::Type::kString;
  };

  if (function == "jsSaveCode" && args.size() == 2) {
    // Anything but an integer counts as id 0. The page still gets its answer then, but no message
    // is made: jsSaveCode("7", "x") returns "xhello..." and the host hears nothing.
    const int strategy_id = args[0].type == BridgeArg::Type::kInt ? args[0].number : 0;
    const std::string code = is_string(1) ? args[1].text : std::string();
    result.handled = true;
    result.return_value = code + "hello...";
    if (strategy_id != 0) {
      result.message = BridgeMessage{BridgeKind::kSaveCode, "savecode", strategy_id, code};
    }
    return result;
  }
  if (function == "jsSendCodeToHost" && args.size() == 1 && is_string(0)) {
    result.handled = true;
    result.message = BridgeMessage{BridgeKind::kGetCodeReply, "getcode_reply", 0, args[0].text};
    return result;
  }
  // Only the first argument matters here and in jsAgentHost; extra ones are ignored, unlike in
  // jsSendCodeToHost.
  if (function == "jsSendFollowUp" && is_string(0)) {
    result.handled = true;
    result.message = BridgeMessage{BridgeKind::kFollowUp, "followup", 0, args[0].text};
    return result;
  }
  if (function == "jsAgentHost" && is_string(0)) {
    result.handled = true;
    result.message = BridgeMessage{BridgeKind::kAgentHost, "agent_host", 0, args[0].text};
    return result;
  }
  return result;
}

BridgeCallResult DecodeBridgePost(std::string_view json_text) {
  // With exceptions off, malformed text gives a discarded value, which is not an object and so
  // fails the first test below. Each contains() has to come before its [], because reading a
  // missing key of a const object is undefined.
  const auto doc = nlohmann::json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object() || !doc.contains("fn") || !doc["fn"].is_string() || !doc.contains("args") ||
      !doc["args"].is_array()) {
    return {};
  }
  std::vector<BridgeArg> args;
  for (const auto& arg : doc["args"]) {
    if (arg.is_string()) {
      args.push_back(BridgeArg::String(arg.get<std::string>()));
    } else if (arg.is_object() && arg.contains("i") && arg["i"].is_number_integer()) {
      // Read as 64 bits so that 2147483648 is seen to be too large and becomes kOther, not a
      // negative int.
      const auto value = arg["i"].get<int64_t>();
      args.push_back(value >= INT32_MIN && value <= INT32_MAX ? BridgeArg::Int(static_cast<int>(value))
                                                              : BridgeArg::Other());
    } else {
      // Unusable arguments keep their place, so the count and positions match the page's call.
      args.push_back(BridgeArg::Other());
    }
  }
  return DecodeBridgeCall(doc["fn"].get<std::string>(), args);
}

// Posting brings no answer back to the page, so the script works out jsSaveCode's return value
// itself; it must stay equal to the return_value in DecodeBridgeCall.
std::string BridgeUserScript() {
  // Arguments travel as JSON: strings as they are, whole numbers as {"i": n},
  // anything else as {"o": 1}, so the host can apply the same checks as a
  // native bridge would.
  return std::string(R"JS((function () {
  if (location.protocol !== 'file:') return;
  if (window.top !== window) return;  // only a page's main frame talks to the host
  var handler = window.)JS") +
         kBridgeHandlerName + R"JS( ||
      (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.)JS" +
         kBridgeHandlerName + R"JS();
  if (!handler) return;
  function pack(args) {
    return Array.prototype.map.call(args, function (a) {
      if (typeof a === 'string') return a;
      if (typeof a === 'number' && Number.isInteger(a)) return { i: a };
      return { o: 1 };
    });
  }
  function post(fn, args) { handler.postMessage(JSON.stringify({ fn: fn, args: pack(args) })); }
  window.jsSaveCode = function () {
    post('jsSaveCode', arguments);
    if (arguments.length === 2) return (typeof arguments[1] === 'string' ? arguments[1] : '') + 'hello...';
  };
  window.jsSendCodeToHost = function () { post('jsSendCodeToHost', arguments); };
  window.jsSendFollowUp = function () { post('jsSendFollowUp', arguments); };
  window.jsAgentHost = function () { post('jsAgentHost', arguments); };
})();)JS";
}

namespace {

// Turns %2F into 2 * 16 + 15 = 47, a slash. An escape that is cut short or has a non-hex digit is
// copied as it stands.
std::string PercentDecode(std::string_view text) {
  std::string out;
  for (size_t idx = 0; idx < text.size(); ++idx) {
    if (text[idx] == '%' && idx + 2 < text.size() && zov::HexDigitValue(text[idx + 1]) >= 0 &&
        zov::HexDigitValue(text[idx + 2]) >= 0) {
      out += static_cast<char>(zov::HexDigitValue(text[idx + 1]) * 16 + zov::HexDigitValue(text[idx + 2]));
      idx += 2;
    } else {
      out += text[idx];
    }
  }
  return out;
}

}  // namespace

// Compares paths as text, without looking at the disk. Under root /pages, /pages/a.html gives the
// relative path "a.html" and passes; /pages/../etc/x normalizes to /etc/x, gives "../etc/x" and
// fails.
bool IsLocalPageUrl(std::string_view url, std::string_view root) {
  constexpr std::string_view kScheme = "file://";
  if (url.size() < kScheme.size() || url.substr(0, kScheme.size()) != kScheme || root.empty()) return false;
  std::string_view rest = url.substr(kScheme.size());
  if (rest.substr(0, 9) == "localhost") rest.remove_prefix(9);
  if (rest.empty() || rest.front() != '/') return false;  // another host
  // Cut before decoding, so an encoded %3F or %23 stays part of the file name.
  rest = rest.substr(0, rest.find_first_of("?#"));
  // Decoding comes before normalizing, so that %2e%2e is resolved like a plain "..".
  const auto path = std::filesystem::path(PercentDecode(rest)).lexically_normal();
  auto base = std::filesystem::path(std::string(root)).lexically_normal();
  if (!base.is_absolute()) return false;
  const auto relative = path.lexically_relative(base);
  // "." is the root folder itself, which is not a page.
  return !relative.empty() && *relative.begin() != ".." && relative.native() != ".";
}

}  // namespace zov::browser
