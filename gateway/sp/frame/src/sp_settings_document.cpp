#include "quorvel/gateway/sp/sp_settings_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "quorvel/gateway/frame_steps/settings_file.h"

namespace quorvel::gateway::sp {

namespace fs = std::filesystem;

namespace {

YAML::Node Child(const YAML::Node& node, const char* key) {
  if (node.IsDefined() && node.IsMap()) {
    const YAML::Node child = node[key];
    if (child.IsDefined()) return child;
  }
  return YAML::Node();
}

bool IsMapping(const YAML::Node& node) {
  return node.IsDefined() && node.IsMap();
}

std::string ReadString(const YAML::Node& section, const char* key, const std::string& fallback = {}) {
  try {
    const YAML::Node value = Child(section, key);
    if (value.IsDefined() && value.IsScalar()) return value.Scalar();
  } catch (const YAML::Exception&) {
  }
  return fallback;
}

int32_t ReadInt(const YAML::Node& section, const char* key, int32_t fallback) {
  try {
    const YAML::Node value = Child(section, key);
    if (value.IsDefined() && value.IsScalar()) return value.as<int32_t>();
  } catch (const YAML::Exception&) {
  }
  return fallback;
}

bool ReadBool(const YAML::Node& section, const char* key, bool fallback) {
  try {
    const YAML::Node value = Child(section, key);
    if (value.IsDefined()) return value.as<bool>();
  } catch (const YAML::Exception&) {
  }
  return fallback;
}

void SetOrRemove(YAML::Node section, const char* key, const std::string& value) {
  if (value.empty()) {
    section.remove(key);
  } else {
    section[key] = value;
  }
}

YAML::Node EnsureMapping(YAML::Node root, const char* key) {
  if (!IsMapping(root[key])) root[key] = YAML::Node(YAML::NodeType::Map);
  return root[key];
}

}  // namespace

std::string TrimSymbolLine(const std::string& line) {
  size_t end = line.size();
  while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r')) --end;
  size_t begin = 0;
  while (begin < end && (line[begin] == ' ' || line[begin] == '\t')) ++begin;
  return line.substr(begin, end - begin);
}

std::vector<std::string> SplitSymbols(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    const std::string line =
        TrimSymbolLine(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (!line.empty() && line[0] != '#') out.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

void SpSettingsDocument::Load(const std::string& path) {
  root_ = YAML::Node(YAML::NodeType::Map);
  parse_failed_ = false;
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(fs::u8path(path), ec)) return;
  try {
    YAML::Node loaded = YAML::LoadFile(fs::u8path(path).string());
    root_ = loaded.IsNull() ? YAML::Node(YAML::NodeType::Map) : loaded;
  } catch (const std::exception&) {
    parse_failed_ = true;
  }
}

SpSettingsValues SpSettingsDocument::Values() const {
  SpSettingsValues v;
  const YAML::Node trading = Child(root_, "trading_center");
  v.trading_server = ReadString(trading, "server");
  v.trading_address = ReadString(trading, "address");
  v.investor_id = ReadInt(trading, "investor_id", 10000);
  v.apikey = ReadString(trading, "apikey");

  YAML::Node spt = Child(root_, "sp-trade");
  if (!IsMapping(spt)) spt = Child(root_, "sp_trade");
  if (IsMapping(spt)) {
    v.sp_host = ReadString(spt, "host");
    v.sp_port = ReadInt(spt, "port", 8080);
    v.license_code = ReadString(spt, "license_code");
    v.app_id = ReadString(spt, "app_id");
    v.user_id = ReadString(spt, "user_id");
    v.password = ReadString(spt, "password");
    v.use_ssl = ReadBool(spt, "use_ssl", true);
  }

  const YAML::Node dashed = Child(root_, "strategy-center");
  const YAML::Node underscored = Child(root_, "strategy_center");
  v.strategy_server = ReadString(dashed, "server");
  if (v.strategy_server.empty()) v.strategy_server = ReadString(underscored, "server");
  if (IsMapping(dashed) && dashed["enabled"].IsDefined()) {
    v.strategy_enabled = ReadBool(dashed, "enabled", true);
  } else if (IsMapping(underscored) && underscored["enabled"].IsDefined()) {
    v.strategy_enabled = ReadBool(underscored, "enabled", true);
  }

  YAML::Node message = Child(root_, "message-center");
  if (!IsMapping(message)) message = Child(root_, "message_center");
  if (IsMapping(message)) {
    v.message_enabled = ReadBool(message, "enabled", true);
    v.message_server = ReadString(message, "server");
    v.reconnect_interval = ReadInt(message, "reconnect_interval", 5);
    v.message_user_id = ReadString(message, "user_id");
    v.token = ReadString(message, "token");
    if (v.token.empty()) v.token = ReadString(message, "apikey");
  }

  const YAML::Node feed = Child(root_, "datafeed");
  if (IsMapping(feed)) {
    v.feed_enabled = ReadBool(feed, "enabled", true);
    v.feed_server = ReadString(feed, "server");
    const YAML::Node symbols = Child(feed, "symbols");
    if (symbols.IsDefined() && symbols.IsSequence()) {
      for (const auto& element : symbols)
        v.symbols_text += (element.IsScalar() ? element.Scalar() : "") + "\n";
    }
  }
  return v;
}

bool SpSettingsDocument::Apply(const SpSettingsValues& v) {
  if (!root_.IsMap()) return false;
  YAML::Node trading = EnsureMapping(root_, "trading_center");
  trading["server"] = v.trading_server;
  SetOrRemove(trading, "address", v.trading_address);
  trading["investor_id"] = std::clamp(v.investor_id, 1, 999999999);
  trading["apikey"] = v.apikey;

  YAML::Node accounts;
  for (const char* key : {"sp-trade", "sp_trade"}) {
    const YAML::Node section = Child(root_, key);
    if (IsMapping(section) && section["accounts"].IsDefined()) {
      accounts = YAML::Clone(section["accounts"]);
      break;
    }
  }
  if (!IsMapping(Child(root_, "sp-trade"))) {
    YAML::Node fresh(YAML::NodeType::Map);
    const YAML::Node old = Child(root_, "sp_trade");
    if (IsMapping(old)) {
      for (const auto& entry : old) fresh[entry.first.Scalar()] = YAML::Clone(entry.second);
    }
    root_["sp-trade"] = fresh;
  }
  YAML::Node spt = root_["sp-trade"];
  SetOrRemove(spt, "host", v.sp_host);
  spt["port"] = std::clamp(v.sp_port, 1, 65535);
  SetOrRemove(spt, "license_code", v.license_code);
  SetOrRemove(spt, "app_id", v.app_id);
  SetOrRemove(spt, "user_id", v.user_id);
  SetOrRemove(spt, "password", v.password);
  spt["use_ssl"] = v.use_ssl;
  if (accounts.IsDefined() && accounts.IsSequence()) spt["accounts"] = accounts;
  root_.remove("sp_trade");

  YAML::Node strategy = EnsureMapping(root_, "strategy-center");
  strategy["enabled"] = v.strategy_enabled;
  strategy["server"] = v.strategy_server;

  YAML::Node message = EnsureMapping(root_, "message-center");
  message["enabled"] = v.message_enabled;
  message["server"] = v.message_server;
  message["reconnect_interval"] = std::clamp(v.reconnect_interval, 1, 3600);
  SetOrRemove(message, "user_id", v.message_user_id);
  SetOrRemove(message, "apikey", v.token);
  message.remove("token");

  YAML::Node feed = EnsureMapping(root_, "datafeed");
  feed["enabled"] = v.feed_enabled;
  feed["server"] = v.feed_server;
  const std::vector<std::string> symbols = SplitSymbols(v.symbols_text);
  if (symbols.empty()) {
    feed.remove("symbols");
  } else {
    YAML::Node list(YAML::NodeType::Sequence);
    for (const auto& s : symbols) list.push_back(s);
    feed["symbols"] = list;
  }
  return true;
}

SpSettingsWrite SpSettingsDocument::Write(const std::string& path) const {
  if (!root_.IsMap()) return SpSettingsWrite::kEmitFailed;
  const fs::path target = fs::u8path(path);
  std::error_code ec;
  if (parse_failed_ && fs::exists(target, ec)) {
    // What the dialog could not read is kept, not lost.
    fs::copy_file(target, fs::path(target.string() + ".bak"), fs::copy_options::overwrite_existing, ec);
    if (ec) return SpSettingsWrite::kCannotOpen;
  }
  // A read-only file stays as it is; the new text is private from its first byte.
  const zov::Status written = WriteGatewaySettingsFile(target.string(), root_, "");
  if (written.ok()) return SpSettingsWrite::kOk;
  return written.code() == 1 ? SpSettingsWrite::kCannotOpen : SpSettingsWrite::kEmitFailed;
}

}  // namespace quorvel::gateway::sp
