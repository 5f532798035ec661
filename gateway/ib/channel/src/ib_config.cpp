/*
 * Moves the gateway's settings between a YAML file and LoadedIbConfig, and builds the MySQL
 * connection text from them. Two tables pair a section and key with a member pointer, so both
 * loaders and the saver walk the same rows, and a new setting is one more row beside its field.
 * LoadIbConfig is strict and stops at the first missing required key with a message for the user,
 * while LoadIbSettings is lenient and fills in what it finds. Neither checks that a number lies in
 * a sensible range.
 */
#include "quorvel/gateway/ib/ib_config.h"

#include <yaml-cpp/yaml.h>

#include "quorvel/gateway/frame_steps/settings_file.h"
#include "quorvel/gateway/ib/ib_settings.h"

namespace quorvel::gateway::ib {

namespace {

using LoadResult = zov::Result<LoadedIbConfig>;

// The record's keys, in the order the dialog writes them; all are required by the gateway.
struct Key {
  const char* section;
  const char* key;
  // Each row sets one of text and number and leaves the other null; the null test picks the
  // conversion on reading and the member on saving.
  std::string IbGatewayConfig::*text = nullptr;
  int32_t IbGatewayConfig::*number = nullptr;
};
const Key kKeys[] = {
    {"trading_center", "server", &IbGatewayConfig::router_url},
    {"trading_center", "investor_id", nullptr, &IbGatewayConfig::investor_id},
    {"trading_center", "apikey", &IbGatewayConfig::api_key},
    {"ib-trade", "host", &IbGatewayConfig::ib_host},
    {"ib-trade", "port", nullptr, &IbGatewayConfig::ib_port},
    {"ib-trade", "client_id", nullptr, &IbGatewayConfig::client_id},
    {"ib-trade", "account", &IbGatewayConfig::account},
    {"mysql-server", "host", &IbGatewayConfig::db_host},
    {"mysql-server", "port", nullptr, &IbGatewayConfig::db_port},
    {"mysql-server", "database", &IbGatewayConfig::db_name},
    {"mysql-server", "user", &IbGatewayConfig::db_user},
    {"mysql-server", "password", &IbGatewayConfig::db_password},
};
// Read beside the record, each the "server" of its section, optional.
struct Address {
  const char* section;
  std::string LoadedIbConfig::*value;
};
const Address kAddresses[] = {
    {"message_center", &LoadedIbConfig::message_centre_url},
    {"strategy_center", &LoadedIbConfig::strategy_centre_address},
};

// Leaves the key loop of LoadIbConfig with the names for the message. It does not derive from
// std::exception, so it needs a catch of its own.
struct MissingKey {
  std::string section, key;
};

// as<> throws a YAML exception when the text does not convert, such as "abc" for a port; both
// callers turn that into a failed load.
void ReadKey(const YAML::Node& node, const Key& key, IbGatewayConfig& config) {
  if (key.text) config.*key.text = node.as<std::string>();
  if (key.number) config.*key.number = node.as<int32_t>();
}

}  // namespace

// Fills the fields of the kKeys table except db_password, which keeps its default, as do the two
// addresses.
LoadedIbConfig LoadedIbConfig::Example() {
  LoadedIbConfig example;
  auto& c = example.config;
  c.router_url = "ws://127.0.0.1:8088";
  c.investor_id = 1;
  c.api_key = "your_apikey";
  c.ib_host = "127.0.0.1";
  c.ib_port = 4001;
  c.client_id = 1;
  c.account = "DU123456";
  c.db_host = "127.0.0.1";
  c.db_port = 3306;
  c.db_name = "tavrino";
  c.db_user = "root";
  return example;
}

zov::Result<LoadedIbConfig> LoadIbConfig(const std::string& path) {
  LoadedIbConfig loaded;
  try {
    const YAML::Node root = YAML::LoadFile(path);
    for (const Key& key : kKeys) {
      // An absent section gives a default node, which is null, so the test below reports it just
      // like an absent key.
      const YAML::Node node = root[key.section] ? root[key.section][key.key] : YAML::Node();
      if (!node || node.IsNull()) throw MissingKey{key.section, key.key};
      ReadKey(node, key, loaded.config);
    }
    for (const Address& address : kAddresses) {
      if (root[address.section] && root[address.section]["server"]) {
        loaded.*address.value = root[address.section]["server"].as<std::string>();
      }
    }
    // An address that was not configured stays empty instead of turning into a lone "/".
    if (!loaded.message_centre_url.empty() && loaded.message_centre_url.back() != '/') {
      loaded.message_centre_url += '/';
    }
  } catch (const MissingKey& missing) {
    return LoadResult::Fail(1, "缺少配置项 " + missing.section + "." + missing.key);
  } catch (const YAML::BadFile&) {
    // BadFile derives from YAML::Exception, so its handler must stand before the general one for
    // an unreadable file to get this message.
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

// Keys that are absent or null leave the caller's values in settings as they were, so defaults can
// be put there first. A value that does not convert ends the load with false, and the keys read
// before it stay changed. Addresses are taken as written, without the slash LoadIbConfig adds.
bool LoadIbSettings(const std::string& path, LoadedIbConfig& settings) {
  if (path.empty()) return false;
  try {
    const YAML::Node root = YAML::LoadFile(path);
    // An empty file parses to a null node and ends here.
    if (!root.IsMap()) return false;
    for (const Key& key : kKeys) {
      const YAML::Node section = root[key.section];
      // Indexing a scalar section would throw and end the whole load; skipping it passes over just
      // its own keys.
      if (!section || !section.IsMap()) continue;
      if (const YAML::Node node = section[key.key]; node && !node.IsNull())
        ReadKey(node, key, settings.config);
    }
    for (const Address& address : kAddresses) {
      if (root[address.section]) {
        const YAML::Node node = root[address.section]["server"];
        if (node && !node.IsNull()) settings.*address.value = node.as<std::string>();
      }
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

zov::Status SaveIbSettings(const std::string& path, const LoadedIbConfig& settings) {
  return SaveGatewaySettingsFile(path, "ib-dorvan", "无法写入: " + path, [&settings](YAML::Node& root) {
    for (const Key& key : kKeys) {
      // A YAML::Node is a handle onto the tree, so assigning through section changes root, and a
      // section root lacks is created by it.
      YAML::Node section = root[key.section];
      if (key.text) section[key.key] = settings.config.*key.text;
      if (key.number) section[key.key] = settings.config.*key.number;
    }
    for (const Address& address : kAddresses) root[address.section]["server"] = settings.*address.value;
  });
}

}  // namespace quorvel::gateway::ib
