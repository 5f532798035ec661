#include "quorvel/gateway/ib/ib_config.h"

#include <yaml-cpp/yaml.h>

namespace quorvel::gateway::ib {

namespace {

using LoadResult = zov::Result<LoadedIbConfig>;

struct MissingKey {
  std::string section, key;
};

const YAML::Node Required(const YAML::Node& root, const char* section, const char* key) {
  const YAML::Node node = root[section] ? root[section][key] : YAML::Node();
  if (!node || node.IsNull()) throw MissingKey{section, key};
  return node;
}

std::string Text(const YAML::Node& root, const char* section, const char* key) {
  return Required(root, section, key).as<std::string>();
}

int32_t Number(const YAML::Node& root, const char* section, const char* key) {
  return Required(root, section, key).as<int32_t>();
}

std::string Optional(const YAML::Node& root, const char* section, const char* fallback) {
  if (root[section] && root[section]["server"]) return root[section]["server"].as<std::string>();
  return fallback;
}

}  // namespace

zov::Result<LoadedIbConfig> LoadIbConfig(const std::string& path) {
  LoadedIbConfig loaded;
  try {
    const YAML::Node root = YAML::LoadFile(path);
    auto& c = loaded.config;
    c.router_url = Text(root, "trading_center", "server");
    c.investor_id = Number(root, "trading_center", "investor_id");
    c.api_key = Text(root, "trading_center", "apikey");
    c.ib_host = Text(root, "ib-trade", "host");
    c.ib_port = Number(root, "ib-trade", "port");
    c.client_id = Number(root, "ib-trade", "client_id");
    c.account = Text(root, "ib-trade", "account");
    c.db_host = Text(root, "mysql-server", "host");
    c.db_port = Number(root, "mysql-server", "port");
    c.db_name = Text(root, "mysql-server", "database");
    c.db_user = Text(root, "mysql-server", "user");
    c.db_password = Text(root, "mysql-server", "password");
    loaded.message_centre_url = Optional(root, "message_center", kDefaultMessageCentreUrl);
    if (!loaded.message_centre_url.empty() && loaded.message_centre_url.back() != '/') {
      loaded.message_centre_url += '/';
    }
    loaded.strategy_centre_address = Optional(root, "strategy_center", kDefaultStrategyCentreAddress);
  } catch (const MissingKey& missing) {
    return LoadResult::Fail(1, "缺少配置项 " + missing.section + "." + missing.key);
  } catch (const YAML::BadFile&) {
    return LoadResult::Fail(1, "无法读取配置文件: " + path);
  } catch (const YAML::Exception& error) {
    return LoadResult::Fail(1, "配置文件格式错误: " + error.msg);
  }
  return loaded;
}

zov::Result<std::string> MySqlConnectionText(const IbGatewayConfig& config) {
  const std::pair<const char*, std::string> values[] = {{"host", config.db_host},
                                                        {"port", std::to_string(config.db_port)},
                                                        {"db", config.db_name},
                                                        {"user", config.db_user},
                                                        {"pass", config.db_password}};
  std::string text;
  for (const auto& [name, value] : values) {
    // SOCI reads a quoted value up to the next quote and has no escape: a
    // value holding the quote cannot be carried safely.
    if (value.find('\'') != std::string::npos || value.find('\0') != std::string::npos) {
      return zov::Result<std::string>::Fail(1, std::string("mysql-server 的 ") +
                                                   (std::string(name) == "pass" ? "password" : name) +
                                                   " 含有不支持的字符 '");
    }
    if (!text.empty()) text += ' ';
    text += std::string(name) + "='" + value + "'";
  }
  return text + " connect_timeout=5";
}

}  // namespace quorvel::gateway::ib
