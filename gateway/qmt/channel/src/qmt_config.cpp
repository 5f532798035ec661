#include "quorvel/gateway/qmt/qmt_config.h"

#include <yaml-cpp/yaml.h>

namespace quorvel::gateway::qmt {
namespace {

// A missing key of a const node is invalid, and asking an invalid node its kind throws.
bool IsMapping(const YAML::Node& node) {
  return node.IsDefined() && node.IsMap();
}

template <class T>
T Required(const YAML::Node& section, const char* section_name, const char* key) {
  if (!IsMapping(section) || !section[key].IsDefined() || section[key].IsNull()) {
    throw std::runtime_error(std::string("缺少配置项 ") + section_name + "." + key);
  }
  try {
    return section[key].as<T>();
  } catch (const YAML::Exception&) {
    throw std::runtime_error(std::string("配置项 ") + section_name + "." + key + " 的值无效");
  }
}

template <class T>
T Optional(const YAML::Node& section, const char* section_name, const char* key, T fallback) {
  if (!IsMapping(section) || !section[key].IsDefined() || section[key].IsNull()) return fallback;
  try {
    return section[key].as<T>();
  } catch (const YAML::Exception&) {
    throw std::runtime_error(std::string("配置项 ") + section_name + "." + key + " 的值无效");
  }
}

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

zov::Result<QmtChannelConfig> LoadQmtChannelConfig(const std::string& path) {
  try {
    const YAML::Node root = YAML::LoadFile(path);
    QmtChannelConfig config;
    const YAML::Node router = root["strategy_router"];
    config.router_server = Required<std::string>(router, "strategy_router", "server");
    config.investor_id = Required<int32_t>(router, "strategy_router", "investor_id");
    config.router_apikey = Required<std::string>(router, "strategy_router", "apikey");
    config.router_grpc_server = Optional<std::string>(router, "strategy_router", "grpc_server", "");
    config.router_enabled = Optional<bool>(router, "strategy_router", "enabled", true);
    const YAML::Node redis = root["redis"];
    config.redis_host = Required<std::string>(redis, "redis", "host");
    config.redis_port = Required<int32_t>(redis, "redis", "port");
    // An empty password is written as "" or left with no value.
    if (!IsMapping(redis) || !redis["password"].IsDefined())
      throw std::runtime_error("缺少配置项 redis.password");
    config.redis_password = Optional<std::string>(redis, "redis", "password", "");
    config.channel_in = Required<std::string>(redis, "redis", "channel_in");
    config.channel_out = Required<std::string>(redis, "redis", "channel_out");
    config.channel_snapshot = Optional<std::string>(redis, "redis", "channel_snapshot", "");
    config.key_account_snapshot = Optional<std::string>(redis, "redis", "key_account_snapshot", "");
    if (config.key_account_snapshot.empty()) config.key_account_snapshot = config.channel_snapshot;
    config.qmt_account_id = Optional<std::string>(redis, "redis", "qmt_account_id", "");
    const YAML::Node message_center = root["message_center"];
    config.message_center_server = Optional<std::string>(message_center, "message_center", "server", "");
    config.message_center_enabled = Optional<bool>(message_center, "message_center", "enabled", true);
    config.message_center_user_id = Optional<std::string>(message_center, "message_center", "user_id", "");
    config.message_center_token = Optional<std::string>(message_center, "message_center", "token", "");
    if (config.message_center_token.empty()) {
      config.message_center_token = Optional<std::string>(message_center, "message_center", "apikey", "");
    }
    const YAML::Node strategy_center = root["strategy_center"];
    config.strategy_center_server = Optional<std::string>(strategy_center, "strategy_center", "server", "");
    config.strategy_center_enabled = Optional<bool>(strategy_center, "strategy_center", "enabled", true);
    return config;
  } catch (const std::exception& e) {
    return zov::Result<QmtChannelConfig>::Fail(1, e.what());
  }
}

std::string ReadBrandDisplayName(const std::string& path) {
  const std::string name = TextOrEmpty(path, "brand", "display_name");
  return name.empty() ? "Quorvel" : name;
}

std::string ReadQmtAccountId(const std::string& path) {
  return TextOrEmpty(path, "redis", "qmt_account_id");
}

}  // namespace quorvel::gateway::qmt
