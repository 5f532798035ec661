/*
 * Moves the gateway's settings between a YAML file and a QmtSettings value. Defaults gives the
 * starting values, LoadQmtSettings lays the file's sections over whatever the caller passes in,
 * and SaveQmtSettings writes the same keys back. Three small readers decide what an absent, null
 * or malformed value means, and they answer differently, so choosing a reader is choosing that
 * rule.
 */
#include "quorvel/gateway/qmt/qmt_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstdio>

#include "quorvel/gateway/frame_steps/settings_file.h"

namespace quorvel::gateway::qmt {
namespace {

// An absent key leaves out untouched, so the earlier value survives, while a key present without a
// value clears it. A list or map under the key also reads as empty text, through the fallback of
// as().
void ReadText(const YAML::Node& section, const char* key, std::string& out) {
  const YAML::Node node = section[key];
  if (!node.IsDefined()) return;
  out = node.IsNull() ? std::string() : node.as<std::string>("");
}

void ReadInt(const YAML::Node& section, const char* key, int32_t low, int32_t high, int32_t& out) {
  const YAML::Node node = section[key];
  if (!node.IsDefined() || node.IsNull()) return;
  try {
    const long long value = node.as<long long>();
    // Clamping is done in 64 bits before the narrowing cast, so a port of 70000 becomes 65535
    // instead of wrapping.
    out = static_cast<int32_t>(std::clamp<long long>(value, low, high));
  } catch (const YAML::Exception&) {
    out = low;  // the integer control shows its minimum for text that is no number
  }
}

// An absent, null or unparsable switch sets out to true, whatever it held before; only a readable
// false turns it off.
void ReadSwitch(const YAML::Node& section, const char* key, bool& out) {
  const YAML::Node node = section[key];
  out = !node.IsDefined() || node.IsNull() ? true : node.as<bool>(true);
}

}  // namespace

QmtSettings QmtSettings::Defaults() {
  QmtSettings s;
  s.qmt_account_id = "829315726084";
  s.redis_host = "127.0.0.1";
  s.redis_port = 6379;
  s.channel_in = "strategy_order";
  s.channel_out = "order_status";
  s.snapshot_enabled = true;
  s.channel_snapshot = "qmt:live:snapshot";
  s.key_account_snapshot = "qmt:live:snapshot";
  s.router_enabled = true;
  s.router_server = "ws://127.0.0.1:8088";
  s.router_grpc_server = "127.0.0.1:8310";
  s.investor_id = 10026;
  s.router_apikey = "your_apikey";
  s.message_center_enabled = true;
  s.message_center_server = "ws://127.0.0.1:8601/";
  s.strategy_center_enabled = true;
  s.strategy_center_server = "127.0.0.1:8400";
  return s;
}

bool LoadQmtSettings(const std::string& path, QmtSettings& s) {
  if (path.empty()) return false;
  YAML::Node root;
  try {
    root = YAML::LoadFile(path);
  } catch (const std::exception&) {
    return false;
  }
  if (!root.IsMap()) return false;
  try {
    // A section that is absent or not a map is skipped whole, so its switch keeps the caller's
    // value rather than going to true.
    if (const YAML::Node router = root["strategy_router"]; router.IsMap()) {
      ReadSwitch(router, "enabled", s.router_enabled);
      ReadText(router, "server", s.router_server);
      ReadText(router, "grpc_server", s.router_grpc_server);
      ReadInt(router, "investor_id", 1, 2147483647, s.investor_id);
      ReadText(router, "apikey", s.router_apikey);
    }
    if (const YAML::Node redis = root["redis"]; redis.IsMap()) {
      ReadText(redis, "qmt_account_id", s.qmt_account_id);
      ReadText(redis, "host", s.redis_host);
      ReadInt(redis, "port", 1, 65535, s.redis_port);
      ReadText(redis, "password", s.redis_password);
      ReadText(redis, "channel_in", s.channel_in);
      ReadText(redis, "channel_out", s.channel_out);
      // The snapshot switch has no key of its own: a non-empty channel name means on. Without the
      // key the switch goes off but s.channel_snapshot keeps its earlier name; with an empty value
      // the name is cleared too.
      std::string snapshot;
      ReadText(redis, "channel_snapshot", snapshot);
      s.snapshot_enabled = !snapshot.empty();
      if (redis["channel_snapshot"].IsDefined()) s.channel_snapshot = snapshot;
      ReadText(redis, "key_account_snapshot", s.key_account_snapshot);
    }
    if (const YAML::Node mc = root["message_center"]; mc.IsMap()) {
      ReadSwitch(mc, "enabled", s.message_center_enabled);
      ReadText(mc, "server", s.message_center_server);
    }
    if (const YAML::Node sc = root["strategy_center"]; sc.IsMap()) {
      ReadSwitch(sc, "enabled", s.strategy_center_enabled);
      ReadText(sc, "server", s.strategy_center_server);
    }
  } catch (const YAML::Exception&) {
    return false;  // a value of the wrong kind: the file counts as unreadable
  }
  return true;
}

zov::Status SaveQmtSettings(const std::string& path, const QmtSettings& s) {
  // YAML::Node is a handle onto shared data, so assignments through router, redis, mc and sc land
  // in root. Keys not named here are left as root holds them.
  return SaveGatewaySettingsFile(path, "stock-gateway", "无法写入文件: " + path, [&s](YAML::Node& root) {
    YAML::Node router = root["strategy_router"];
    router["enabled"] = s.router_enabled;
    router["server"] = s.router_server;
    router["grpc_server"] = s.router_grpc_server;
    router["investor_id"] = s.investor_id;
    router["apikey"] = s.router_apikey;
    YAML::Node redis = root["redis"];
    redis["host"] = s.redis_host;
    redis["port"] = s.redis_port;
    redis["password"] = s.redis_password;
    redis["channel_in"] = s.channel_in;
    redis["channel_out"] = s.channel_out;
    redis["qmt_account_id"] = s.qmt_account_id;
    // A switched-off snapshot is stored as an empty name, which LoadQmtSettings reads back as off;
    // the channel name itself does not survive in the file.
    redis["channel_snapshot"] = s.snapshot_enabled ? s.channel_snapshot : std::string();
    redis["key_account_snapshot"] = s.key_account_snapshot;
    YAML::Node mc = root["message_center"];
    mc["enabled"] = s.message_center_enabled;
    mc["server"] = s.message_center_server;
    YAML::Node sc = root["strategy_center"];
    sc["enabled"] = s.strategy_center_enabled;
    sc["server"] = s.strategy_center_server;
  });
}

}  // namespace quorvel::gateway::qmt
