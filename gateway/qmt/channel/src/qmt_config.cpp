/*
 * Reads and writes the gateway's YAML settings through one table that ties each section and key to
 * a field of QmtChannelConfig. The channel's loader is strict and stops at the first missing or
 * unconvertible key, while the dialog's loader is lenient, clamping numbers and filling gaps.
 * Saving walks the same table and skips the entries the dialog does not edit, so those keep their
 * value in the file. Two small readers fetch a single text each and treat every failure as an
 * empty one.
 */
#include "quorvel/gateway/qmt/qmt_config.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <stdexcept>

#include "quorvel/gateway/frame_steps/settings_file.h"
#include "quorvel/gateway/qmt/qmt_settings.h"

namespace quorvel::gateway::qmt {
namespace {

// A missing key of a const node is invalid, and asking an invalid node its kind throws.
bool IsMapping(const YAML::Node& node) {
  return node.IsDefined() && node.IsMap();
}

using C = QmtChannelConfig;

// With kRequired, both an absent key and one without a value are errors. With kRequiredMayBeNull
// the key has to be there but may have no value. With kOptional either case leaves the model's
// default.
enum class Need { kOptional, kRequired, kRequiredMayBeNull };

// Every key of the model, in the order the settings dialog writes them.
struct Key {
  const char* section;
  const char* key;
  // Each table entry sets exactly one of these three member pointers, and that one decides the
  // type the value is converted to.
  std::string C::*text = nullptr;
  int32_t C::*number = nullptr;
  bool C::*flag = nullptr;
  Need need = Need::kOptional;
  bool dialog = true;         // edited and written by the settings dialog
  // Applied when the dialog loads a number; the channel's loader takes the number as converted,
  // without clamping.
  int32_t low = 0, high = 0;  // the dialog's range of a number
};
// A key added here is read by both loaders and written on save, unless its `dialog` is false: then
// the dialog's loader and the save pass it over. A number the dialog edits also needs its range,
// since the default of 0 to 0 would clamp it to 0.
const Key kKeys[] = {
    {"strategy_router", "enabled", nullptr, nullptr, &C::router_enabled},
    {"strategy_router", "server", &C::router_server, nullptr, nullptr, Need::kRequired},
    {"strategy_router", "grpc_server", &C::router_grpc_server},
    {"strategy_router", "investor_id", nullptr, &C::investor_id, nullptr, Need::kRequired, true, 1,
     2147483647},
    {"strategy_router", "apikey", &C::router_apikey, nullptr, nullptr, Need::kRequired},
    {"redis", "host", &C::redis_host, nullptr, nullptr, Need::kRequired},
    {"redis", "port", nullptr, &C::redis_port, nullptr, Need::kRequired, true, 1, 65535},
    // An empty password is written as "" or left with no value.
    {"redis", "password", &C::redis_password, nullptr, nullptr, Need::kRequiredMayBeNull},
    {"redis", "channel_in", &C::channel_in, nullptr, nullptr, Need::kRequired},
    {"redis", "channel_out", &C::channel_out, nullptr, nullptr, Need::kRequired},
    {"redis", "qmt_account_id", &C::qmt_account_id},
    {"redis", "channel_snapshot", &C::channel_snapshot},
    {"redis", "key_account_snapshot", &C::key_account_snapshot},
    {"message_center", "enabled", nullptr, nullptr, &C::message_center_enabled},
    {"message_center", "server", &C::message_center_server},
    {"message_center", "user_id", &C::message_center_user_id, nullptr, nullptr, Need::kOptional, false},
    {"message_center", "token", &C::message_center_token, nullptr, nullptr, Need::kOptional, false},
    {"strategy_center", "enabled", nullptr, nullptr, &C::strategy_center_enabled},
    {"strategy_center", "server", &C::strategy_center_server},
};

// Another spelling stored files use for a key, read when the key gives no text.
struct Alternative {
  const char* section;
  const char* key;
  const char* other;
};
// Consulted by the channel's loader alone.
const Alternative kAlternatives[] = {{"message_center", "token", "apikey"}};

std::string Name(const char* section, const char* key) {
  return std::string(section) + "." + key;
}

template <class T>
T Convert(const YAML::Node& node, const char* section, const char* key) {
  try {
    return node.as<T>();
  } catch (const YAML::Exception&) {
    // Replaces the YAML library's message with one that names the key, such as "redis.port"; this
    // text ends up in the failed Result.
    throw std::runtime_error("配置项 " + Name(section, key) + " 的值无效");
  }
}

// The channel's reading of one key: required ones must be there, the others keep the model's value.
void ReadForChannel(const YAML::Node& root, const Key& key, C& config) {
  const YAML::Node section = root[key.section];
  // The mapping test comes first because the key lookup relies on it. A missing section thus makes
  // all its keys count as missing.
  const bool defined = IsMapping(section) && section[key.key].IsDefined();
  if (!defined || section[key.key].IsNull()) {
    // For example, "password:" without a value is accepted and leaves the text empty, "host:"
    // without a value throws, and a file with no password key at all throws as well.
    if (key.need == Need::kRequired || (key.need == Need::kRequiredMayBeNull && !defined)) {
      throw std::runtime_error("缺少配置项 " + Name(key.section, key.key));
    }
    return;
  }
  const YAML::Node node = section[key.key];
  if (key.text) config.*key.text = Convert<std::string>(node, key.section, key.key);
  if (key.number) config.*key.number = Convert<int32_t>(node, key.section, key.key);
  if (key.flag) config.*key.flag = Convert<bool>(node, key.section, key.key);
}

// Loads the file afresh on each call. A missing file, a parse error, an absent key and an empty
// value all give the same empty text, so callers cannot tell them apart.
std::string TextOrEmpty(const std::string& path, const char* section, const char* key) {
  try {
    const YAML::Node root = YAML::LoadFile(path);
    const YAML::Node node = root[section];
    if (!IsMapping(node) || !node[key].IsDefined() || node[key].IsNull()) return {};
    return node[key].as<std::string>();
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

QmtChannelConfig QmtChannelConfig::Example() {
  // The switches are not set here and keep the struct's default, which is on.
  QmtChannelConfig c;
  c.qmt_account_id = "829315726084";
  c.redis_host = "127.0.0.1";
  c.redis_port = 6379;
  c.channel_in = "strategy_order";
  c.channel_out = "order_status";
  c.channel_snapshot = "qmt:live:snapshot";
  c.key_account_snapshot = "qmt:live:snapshot";
  c.router_server = "ws://127.0.0.1:8088";
  c.router_grpc_server = "127.0.0.1:8310";
  c.investor_id = 10026;
  c.router_apikey = "your_apikey";
  c.message_center_server = "ws://127.0.0.1:8601/";
  c.strategy_center_server = "127.0.0.1:8400";
  return c;
}

zov::Result<QmtChannelConfig> LoadQmtChannelConfig(const std::string& path) {
  try {
    const YAML::Node root = YAML::LoadFile(path);
    QmtChannelConfig config;
    // A throw leaves the loop at once, so the error names the first bad key in table order and the
    // half-filled model is discarded.
    for (const Key& key : kKeys) ReadForChannel(root, key, config);
    for (const Alternative& alternative : kAlternatives) {
      const Key* key = nullptr;
      for (const Key& k : kKeys) {
        // Wrapped in std::string so that the characters are compared and not the addresses. The
        // entry found supplies the field to fill.
        if (std::string(k.section) == alternative.section && std::string(k.key) == alternative.key) key = &k;
      }
      // A text already read from the main spelling wins: with both "token" and "apikey" given,
      // "apikey" is ignored.
      if (!key || !key->text || !(config.*key->text).empty()) continue;
      const YAML::Node section = root[alternative.section];
      if (IsMapping(section) && section[alternative.other].IsDefined() &&
          !section[alternative.other].IsNull()) {
        config.*key->text =
            Convert<std::string>(section[alternative.other], alternative.section, alternative.other);
      }
    }
    // Has to come after the whole table has been read, as it copies another key's final value. If
    // both are empty, the result stays empty.
    if (config.key_account_snapshot.empty()) config.key_account_snapshot = config.channel_snapshot;
    return config;
  } catch (const std::exception& e) {
    return zov::Result<QmtChannelConfig>::Fail(1, e.what());
  }
}

// Writes into the caller's object. Texts and numbers whose key is absent keep the value they had,
// but a switch is set in every case, so an absent one overwrites an earlier "off" with "on".
bool LoadQmtSettings(const std::string& path, QmtChannelConfig& settings) {
  if (path.empty()) return false;
  YAML::Node root;
  try {
    root = YAML::LoadFile(path);
  } catch (const std::exception&) {
    return false;
  }
  if (!root.IsMap()) return false;
  try {
    for (const Key& key : kKeys) {
      if (!key.dialog) continue;
      const YAML::Node section = root[key.section];
      // Gives the checks below an undefined node when the section is missing or is not a mapping,
      // so they handle that case like an absent key.
      const YAML::Node node = IsMapping(section) ? section[key.key] : YAML::Node(YAML::NodeType::Undefined);
      // A switch is on unless the file turns it off, as the channel reads it.
      if (key.flag) settings.*key.flag = !node.IsDefined() || node.IsNull() ? true : node.as<bool>(true);
      if (!node.IsDefined()) continue;
      if (key.text) settings.*key.text = node.IsNull() ? std::string() : node.as<std::string>("");
      // A number key without a value leaves the caller's number alone, unlike a text, which
      // becomes empty.
      if (key.number && !node.IsNull()) {
        try {
          // Converts to 64 bits before clamping, so a value too large for the field is still
          // limited instead of failing: port 70000 becomes 65535, port 0 becomes 1, and investor
          // id 5000000000 becomes 2147483647. After the clamp the cast cannot lose anything.
          settings.*key.number =
              static_cast<int32_t>(std::clamp<long long>(node.as<long long>(), key.low, key.high));
        } catch (const YAML::Exception&) {
          settings.*key.number = key.low;  // the integer control shows its minimum for text that is no number
        }
      }
    }
  } catch (const YAML::Exception&) {
    return false;  // a value of the wrong kind: the file counts as unreadable
  }
  return true;
}

zov::Status SaveQmtSettings(const std::string& path, const QmtChannelConfig& settings) {
  // The helper does the file work and passes the document to this callback, which sets the keys in
  // it. The numbers are written as they stand in `settings`, without clamping.
  return SaveGatewaySettingsFile(path, "stock-gateway", "无法写入文件: " + path,
                                 [&settings](YAML::Node& root) {
                                   for (const Key& key : kKeys) {
                                     if (!key.dialog) continue;
                                     // A YAML node is a handle on shared data, so assigning
                                     // through `section` changes `root`, and a section the file
                                     // lacks is created by the assignment.
                                     YAML::Node section = root[key.section];
                                     if (key.text) section[key.key] = settings.*key.text;
                                     if (key.number) section[key.key] = settings.*key.number;
                                     if (key.flag) section[key.key] = settings.*key.flag;
                                   }
                                 });
}

std::string ReadBrandDisplayName(const std::string& path) {
  const std::string name = TextOrEmpty(path, "brand", "display_name");
  // An empty name in the file counts as none and gives the default too.
  return name.empty() ? "Quorvel" : name;
}

std::string ReadQmtAccountId(const std::string& path) {
  return TextOrEmpty(path, "redis", "qmt_account_id");
}

}  // namespace quorvel::gateway::qmt
