/*
 * Moves the gateway's settings between a YAML file and a flat struct in which the symbol list and
 * the login are plain text. Loading lays the file over what the caller's struct already holds, so
 * a section absent from the file leaves its fields alone, apart from the terminal path, which then
 * gets its default. Saving fills the document root that SaveGatewaySettingsFile hands to the
 * callback, which turns the text back into a sequence and a number. Separate helpers find the
 * config file and read just the interpreter path from it.
 */
#include "quorvel/gateway/mt5/mt5_settings_file.h"

#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "quorvel/gateway/frame_steps/settings_file.h"
#include "quorvel/gateway/mt5/mt5_config.h"
#include "zov/ascii_text.h"
#include "zov/os/user_paths.h"

namespace quorvel::gateway::mt5 {
namespace {

// yaml-cpp throws when a missing key's node is asked for its kind.
bool IsMapNode(const YAML::Node& node) {
  return node.IsDefined() && node.IsMap();
}

// The spin inputs keep their values inside these ranges.
int Clamp(int value, int low, int high) {
  return std::min(std::max(value, low), high);
}

// The section as a mapping, made when missing or not one.
YAML::Node Section(YAML::Node& root, const char* key) {
  // A mapping already there is kept, so keys the saver does not write stay in it. A scalar has to
  // be replaced because yaml-cpp cannot look up a key in one.
  if (!IsMapNode(root[key])) root[key] = YAML::Node(YAML::NodeType::Map);
  // A YAML::Node is a handle on shared data, so what the caller writes through the returned node
  // lands in root.
  return root[key];
}

}  // namespace

Mt5SettingsValues DefaultMt5SettingsValues() {
  Mt5SettingsValues values;
  values.router_server = "ws://127.0.0.1:8088";
  values.apikey = "your_apikey";
  values.symbols = "EURUSD, GBPUSD, XAUUSD";
  values.message_server = "ws://127.0.0.1:8601/";
  values.strategy_server = "127.0.0.1:8400";
  return values;
}

std::string TrimBlanksAndTabs(const std::string& text) {
  return std::string(zov::Trim(text, zov::kBlanks));
}

std::string JoinYamlSequence(const YAML::Node& node) {
  // Anything but a list gives empty text: a plain "symbols: EURUSD" loads as no symbols.
  if (!node.IsDefined() || !node.IsSequence()) return {};
  std::string joined;
  for (const auto& item : node) {
    // Nested lists, mappings and null entries are passed over rather than converted to text.
    if (!item.IsScalar()) continue;
    const std::string text = TrimBlanksAndTabs(item.as<std::string>());
    if (text.empty()) continue;
    if (!joined.empty()) joined += ", ";
    joined += text;
  }
  return joined;
}

YAML::Node SplitSymbolList(const std::string& text) {
  YAML::Node list(YAML::NodeType::Sequence);
  size_t start = 0;
  // When no comma is left, comma becomes text.size() and start moves past it, which ends the loop.
  // "EURUSD, ,XAUUSD" yields EURUSD, a blank and XAUUSD, and the blank piece is dropped.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string piece = TrimBlanksAndTabs(text.substr(start, comma - start));
    if (!piece.empty()) list.push_back(piece);
    start = comma + 1;
  }
  return list;
}

// Zero stands for no login: blank text, text that does not start with a number and a number too
// large for long long all give it. Digits at the front are enough, so "123 demo" gives 123.
int64_t ParseLoginText(const std::string& text) {
  const std::string trimmed = TrimBlanksAndTabs(text);
  if (trimmed.empty()) return 0;
  // strtoll leaves errno alone on success, so an ERANGE left by an earlier call would otherwise
  // reject a good number.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(trimmed.c_str(), &end, 10);
  if (end == trimmed.c_str() || errno == ERANGE) return 0;
  return value;
}

// An empty path or a file that cannot be read or parsed returns false before any field of values
// is touched.
bool LoadMt5Settings(const std::string& path, Mt5SettingsValues& values) {
  if (path.empty()) return false;
  YAML::Node loaded;
  try {
    loaded = YAML::LoadFile(path);
  } catch (const std::exception&) {
    return false;
  }
  // An empty file, or one with a list at the top, counts as an empty mapping: the load succeeds
  // and sets only the terminal path.
  const YAML::Node root = IsMapNode(loaded) ? loaded : YAML::Node(YAML::NodeType::Map);
  const YAML::Node mt5 = root["mt5"];
  if (!mt5.IsDefined()) {
    values.terminal_path = kDefaultTerminalPath;
  } else {
    values.terminal_path = YamlReadString(mt5, "terminal_path", "");
    if (values.terminal_path.empty()) values.terminal_path = kDefaultTerminalPath;
    // The login is a number in the file and text in the struct. A login of 0 shows as "0", which
    // ParseLoginText turns back into 0 on saving.
    values.login = std::to_string(YamlReadInt64(mt5, "login", 0));
    values.password = YamlReadString(mt5, "password", "");
    values.server = YamlReadString(mt5, "server", "");
    // An interval of 0 in the file is loaded as 1, and 9000 as 3600.
    values.poll_interval = Clamp(YamlReadInt(mt5, "poll_interval", 2), 1, 3600);
    values.symbols = IsMapNode(mt5) ? JoinYamlSequence(mt5["symbols"]) : std::string();
    values.python_executable = YamlReadString(mt5, "python_executable", "");
    values.timeout_ms = YamlReadInt(mt5, "timeout_ms", 60000);
  }
  const YAML::Node preferred = root["strategy_router"];
  // trading_center is read only when strategy_router is not a mapping, and the two are not merged.
  // Saving writes strategy_router, so that section wins on the next load.
  const YAML::Node router = IsMapNode(preferred) ? preferred : root["trading_center"];
  if (IsMapNode(router)) {
    values.router_enabled = YamlReadBool(router, "enabled", false);
    values.router_server = YamlReadString(router, "server", "");
    values.investor_id = Clamp(YamlReadInt(router, "investor_id", kDefaultInvestorId), 1, 999999999);
    values.apikey = YamlReadString(router, "apikey", "");
  }
  // The section only has to be present here, while the router's has to be a mapping.
  if (const YAML::Node message = root["message_center"]; message.IsDefined()) {
    values.message_enabled = YamlReadBool(message, "enabled", false);
    values.message_server = YamlReadString(message, "server", "");
    values.message_user_id = YamlReadString(message, "user_id", "");
  }
  if (const YAML::Node strategy = root["strategy_center"]; strategy.IsDefined()) {
    values.strategy_enabled = YamlReadBool(strategy, "enabled", false);
    values.strategy_server = YamlReadString(strategy, "server", "");
  }
  return true;
}

bool SaveMt5Settings(const std::string& path, Mt5SettingsValues& values) {
  if (path.empty()) return false;
  // values is a reference, so the caller also sees the default that was written.
  if (values.terminal_path.empty()) values.terminal_path = kDefaultTerminalPath;
  // The file holds a password and a key: the one saver writes it owner only.
  const zov::Status saved = SaveGatewaySettingsFile(path, "mt5-gateway", "", [&values](YAML::Node& root) {
    YAML::Node mt5 = Section(root, "mt5");
    mt5["terminal_path"] = values.terminal_path;
    // Stored as a number, not as the typed text; a blank login is saved as 0.
    mt5["login"] = ParseLoginText(values.login);
    mt5["password"] = values.password;
    mt5["server"] = values.server;
    mt5["poll_interval"] = values.poll_interval;
    mt5["symbols"] = SplitSymbolList(values.symbols);
    mt5["python_executable"] = values.python_executable;
    mt5["timeout_ms"] = values.timeout_ms;
    YAML::Node router = Section(root, "strategy_router");
    router["enabled"] = values.router_enabled;
    router["server"] = values.router_server;
    router["investor_id"] = values.investor_id;
    router["apikey"] = values.apikey;
    YAML::Node message = Section(root, "message_center");
    message["enabled"] = values.message_enabled;
    message["server"] = values.message_server;
    message["user_id"] = values.message_user_id;
    YAML::Node strategy = Section(root, "strategy_center");
    strategy["enabled"] = values.strategy_enabled;
    strategy["server"] = values.strategy_server;
  });
  return saved.ok();
}

// Looks under the working folder first, in config/ and then in the folder itself, and last beside
// the program. The first hit wins and an empty string means none. The first two come back as
// relative paths, so they hold only while the working folder stays the same.
std::string LocateConfigFile() {
  for (const char* candidate : {"config/mt5-gateway.yml", "mt5-gateway.yml"}) {
    if (std::filesystem::exists(candidate)) return candidate;
  }
  const std::string beside = zov::os::ExecutableDir() + "/config/mt5-gateway.yml";
  return std::filesystem::exists(beside) ? beside : std::string();
}

// A missing file, broken YAML and an absent or null value all give an empty string, which
// ResolvePythonExecutable takes as a request to search for an interpreter.
std::string ReadPythonExecutable(const std::string& config_path) {
  try {
    const YAML::Node root = YAML::LoadFile(config_path);
    const YAML::Node mt5 = root["mt5"];
    if (mt5.IsDefined() && !mt5.IsNull() && mt5["python_executable"].IsDefined() &&
        !mt5["python_executable"].IsNull()) {
      return mt5["python_executable"].as<std::string>();
    }
  } catch (const std::exception&) {
  }
  return {};
}

}  // namespace quorvel::gateway::mt5
