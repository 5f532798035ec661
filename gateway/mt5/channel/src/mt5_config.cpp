/*
 * Reads the gateway's YAML file into a configuration struct, tolerating bad values but not a bad
 * file. The loader parses the file, resets the struct and fills it section by section through the
 * typed readers, which turn a missing or unconvertible value into a fallback. One wrong key
 * therefore costs only that key, while an unreadable file or a top level that is not a map makes
 * the load return false.
 */
#include "quorvel/gateway/mt5/mt5_config.h"

#include <spdlog/spdlog.h>
#include <yaml-cpp/yaml.h>

namespace quorvel::gateway::mt5 {
namespace {

// The node is const, so looking up a missing key does not add it to the document. An explicit null
// counts as missing.
template <class T>
T ReadAs(const YAML::Node& node, const std::string& key, const T& fallback) {
  try {
    if (!node.IsDefined() || !node.IsMap()) return fallback;
    const YAML::Node value = node[key];
    if (!value.IsDefined() || value.IsNull()) return fallback;
    return value.as<T>();
  } catch (const std::exception&) {
    return fallback;
  }
}

}  // namespace

bool YamlReadBool(const YAML::Node& node, const std::string& key, bool fallback) {
  return ReadAs<bool>(node, key, fallback);
}

int32_t YamlReadInt(const YAML::Node& node, const std::string& key, int32_t fallback) {
  return ReadAs<int32_t>(node, key, fallback);
}

int64_t YamlReadInt64(const YAML::Node& node, const std::string& key, int64_t fallback) {
  try {
    if (!node.IsDefined() || !node.IsMap() || !node[key].IsDefined()) return fallback;
    // Reading 64 bits lets account numbers above 2147483647 through.
    return node[key].as<int64_t>();
  } catch (const std::exception&) {
    return ReadAs<int32_t>(node, key, static_cast<int32_t>(fallback));
  }
}

std::string YamlReadString(const YAML::Node& node, const std::string& key, const std::string& fallback) {
  try {
    if (!node.IsDefined() || !node.IsMap()) return fallback;
    const YAML::Node value = node[key];
    // Only scalars count: null, lists and maps give the fallback, but a quoted empty string is a
    // scalar and gives an empty text. An unquoted password 00123 keeps its zeros.
    if (!value.IsDefined() || !value.IsScalar()) return fallback;
    return value.as<std::string>();
  } catch (const std::exception&) {
    return fallback;
  }
}

bool LoadMt5Config(Mt5ChannelConfig& config, const std::string& path) {
  try {
    const YAML::Node root = YAML::LoadFile(path);
    // An empty file parses to a null node, so it ends here and is reported like a parse error.
    if (!root.IsMap()) throw YAML::Exception(YAML::Mark::null_mark(), "top level is not a map");
    // The reset comes after the parse and the map check, so those failures leave the caller's
    // earlier configuration intact.
    config = Mt5ChannelConfig{};
    // One section is used whole and the two are not merged: a key absent from a "strategy_router"
    // map takes its default even if "trading_center" has it.
    const YAML::Node preferred = root["strategy_router"];
    // yaml-cpp assigns into a node, so the choice is made once, never by reassigning.
    const YAML::Node router =
        (preferred.IsDefined() && preferred.IsMap()) ? preferred : root["trading_center"];
    if (router.IsDefined() && router.IsMap()) {
      config.router_enabled = YamlReadBool(router, "enabled", false);
      config.router_server = YamlReadString(router, "server", config.router_server);
      config.investor_id = YamlReadInt(router, "investor_id", config.investor_id);
      config.router_apikey = YamlReadString(router, "apikey", "");
    }
    const YAML::Node mt5 = root["mt5"];
    if (mt5.IsDefined()) {
      config.terminal_path = YamlReadString(mt5, "terminal_path", "");
      config.login = YamlReadInt64(mt5, "login", 0);
      config.password = YamlReadString(mt5, "password", "");
      config.server = YamlReadString(mt5, "server", "");
      config.timeout_ms = YamlReadInt(mt5, "timeout_ms", 60000);
      config.poll_interval = YamlReadInt(mt5, "poll_interval", 2);
      config.python_executable = YamlReadString(mt5, "python_executable", "");
      // Indexing a scalar "mt5" would throw and fail the whole load; the null node simply yields
      // no symbols.
      const YAML::Node symbols = mt5.IsMap() ? mt5["symbols"] : YAML::Node();
      if (symbols.IsDefined() && symbols.IsSequence()) {
        for (const auto& item : symbols) {
          // Each item has its own try, so a nested map in the list is skipped and the symbols
          // around it are kept.
          try {
            std::string symbol = item.as<std::string>();
            if (!symbol.empty()) config.symbols.push_back(std::move(symbol));
          } catch (const std::exception&) {
          }
        }
      }
    }
    const YAML::Node centre = root["message_center"];
    if (centre.IsDefined()) {
      config.message_center_enabled = YamlReadBool(centre, "enabled", false);
      config.message_center_server = YamlReadString(centre, "server", "");
      config.message_center_user_id = YamlReadString(centre, "user_id", "");
      config.message_center_token = YamlReadString(centre, "apikey", "");
      // "apikey" wins and "token" is read only when it is absent or empty. If both are empty,
      // StartServiceClients falls back to the router's key.
      if (config.message_center_token.empty())
        config.message_center_token = YamlReadString(centre, "token", "");
    }
    const YAML::Node strategy = root["strategy_center"];
    if (strategy.IsDefined()) {
      config.strategy_center_enabled = YamlReadBool(strategy, "enabled", false);
      config.strategy_center_server = YamlReadString(strategy, "server", "");
    }
    return true;
  } catch (const std::exception& error) {
    spdlog::error("LoadConfig failed: {}", error.what());
    return false;
  }
}

}  // namespace quorvel::gateway::mt5
