/*
 * Turns a YAML file into rows for the settings store and a small record for the caller.
 * LoadHostedConfig gathers all rows in memory, reading sections through the helpers above it, and
 * writes them with a single SetValues call once parsing is done. A missing required section or a
 * bad value therefore leaves both the store and the record untouched. Text, Number and Flag return
 * the fallback for an absent or null key but throw on a value of the wrong type, and that
 * exception's message becomes the error text.
 */
#include "quorvel/gateway/ctp/settings/hosted_config.h"

#include <spdlog/spdlog.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <initializer_list>
#include <stdexcept>

#include "quorvel/gateway/ctp/settings/settings_keys.h"

namespace quorvel::gateway::ctp {
namespace {

// Spelling variants are tried in the order given, and a name that holds a scalar or null counts as
// absent. The undefined node returned at the end tests false, which is what the callers check.
YAML::Node FindSection(const YAML::Node& root, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const YAML::Node node = root[name];
    if (node && node.IsMap()) return node;
  }
  return YAML::Node(YAML::NodeType::Undefined);
}

// A key written with nothing after it is null in YAML and counts as absent, so the fallback
// applies. A quoted empty text is present and is kept as it is.
bool Present(const YAML::Node& section, const char* key) {
  return section && section.IsMap() && section[key] && !section[key].IsNull();
}

std::string Text(const YAML::Node& section, const char* key, const std::string& fallback = {}) {
  if (!Present(section, key)) return fallback;
  const YAML::Node node = section[key];
  if (!node.IsScalar()) throw std::runtime_error(std::string("配置项 ") + key + " 不是文本");
  return node.Scalar();
}

int Number(const YAML::Node& section, const char* key, int fallback) {
  if (!Present(section, key)) return fallback;
  return section[key].as<int>();
}

bool Flag(const YAML::Node& section, const char* key, bool fallback) {
  if (!Present(section, key)) return fallback;
  return section[key].as<bool>();
}

// Accepts plain text, a map with server, or a map with host and an optional port. Host h with port
// 9000 becomes the tcp scheme, then h, a colon and 9000. Other shapes give an empty string, which
// FrontAddress treats as no address.
std::string FrontEntry(const YAML::Node& entry) {
  if (!entry) return {};
  if (entry.IsScalar()) return entry.Scalar();
  if (!entry.IsMap()) return {};
  if (entry["server"] && entry["server"].IsScalar()) return entry["server"].Scalar();
  if (entry["host"] && entry["host"].IsScalar()) {
    const std::string host = entry["host"].Scalar();
    if (host.empty()) return {};
    // A host that already carries a scheme is returned as written, and its port key is not read.
    if (host.rfind("tcp://", 0) == 0 || host.rfind("udp://", 0) == 0) return host;
    if (entry["port"] && !entry["port"].IsNull())
      return "tcp://" + host + ":" + std::to_string(entry["port"].as<int>());
    return "tcp://" + host;
  }
  return {};
}

// The order of preference is a non-empty server, then the brokers entry whose key equals
// broker_id, then default. The result is empty when none of them gives an address.
std::string FrontAddress(const YAML::Node& ctp, const std::string& broker_id) {
  if (ctp["server"] && ctp["server"].IsScalar() && !ctp["server"].Scalar().empty())
    return ctp["server"].Scalar();
  if (!broker_id.empty() && ctp["brokers"] && ctp["brokers"].IsMap()) {
    for (const auto& item : ctp["brokers"]) {
      // An entry that throws, for instance over a port that is not a number, is passed over so
      // that the search can go on and still reach default.
      try {
        if (item.first.Scalar() != broker_id) continue;
        const std::string address = FrontEntry(item.second);
        if (!address.empty()) return address;
      } catch (const std::exception&) {
      }
    }
  }
  return FrontEntry(ctp["default"]);
}

const char* OnOff(bool on) {
  return on ? "1" : "0";
}

}  // namespace

bool LoadHostedConfig(const std::string& path, int command_line_id, HostedRecord* record, std::string* error,
                      CLocalDatabase& store) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  std::vector<CLocalDatabase::Row> rows;
  auto put = [&](int key, const std::string& value, const char* remark) {
    rows.push_back({key, value, remark});
  };
  // Used where the YAML leaves a section out: a value already in the store survives, while a
  // section that is present overwrites it.
  auto put_if_empty = [&](int key, const std::string& value, const char* remark) {
    if (store.GetValue(key).empty()) put(key, value, remark);
  };
  // Filled inside the try block but copied to the caller only after the store has accepted the
  // rows.
  HostedRecord staged;
  try {
    const YAML::Node root = YAML::LoadFile(path);
    const YAML::Node router = FindSection(root, {"strategy_router"});
    if (!router) return fail("缺少 strategy_router 配置");
    // The command-line id is the fallback, so a file without investor_id never triggers the
    // mismatch warning below.
    const int yaml_id = Number(router, "investor_id", command_line_id);
    if (command_line_id > 0 && yaml_id != command_line_id) {
      spdlog::warn("YAML investor_id={} 与命令行 --id={} 不一致，使用命令行值", yaml_id, command_line_id);
    }
    const YAML::Node ctp = FindSection(root, {"ctp-trade", "ctp_trade"});
    if (!ctp) return fail("缺少 ctp-trade 配置");
    const std::string broker_id = Text(ctp, "broker_id");
    const std::string broker_name = Text(ctp, "broker_name", broker_id);
    const std::string front = FrontAddress(ctp, broker_id);
    const bool ctp724 = Flag(ctp, "ctp724", true);
    put(kKeyAccountSet, "1", "是否设置交易账户");
    put(kKeyBrokerName, broker_name, "券商名称");
    put(kKeyBrokerId, broker_id, "券商ID");
    put(kKeyUserId, Text(ctp, "user_id"), "交易账号");
    put(kKeyPassword, Text(ctp, "password"), "交易密码");
    put(kKeyAppId, Text(ctp, "app_id"), "APPID");
    put(kKeyAuthCode, Text(ctp, "auth_code"), "授权码");
    put(kKeyProductInfo, Text(ctp, "product_info", "ctp-varnel"), "应用名称");
    put(kKeyCtp724, OnOff(ctp724), "CTP7x24");
    put(kKeyCtpFront, front, "CTP交易地址");
    // A command-line id of 1 or more wins, otherwise the YAML value is used. With --id=3 and
    // investor_id 7 the result is 3; with --id=0 it is 7.
    const int effective_id = command_line_id >= 1 ? command_line_id : yaml_id;

    const auto& deploy = Deployment();
    const YAML::Node quote = FindSection(root, {"market_server", "market-server", "quote_server"});
    if (quote) {
      put(kKeyQuoteEnabled, OnOff(Flag(quote, "enabled", false)), "行情服务启用");
      put(kKeyQuoteServer, Text(quote, "server", deploy.quote_server), "行情服务地址");
      put(kKeyQuoteUser, Text(quote, "user", "zov"), "行情服务用户");
      put(kKeyQuotePassword, Text(quote, "password", deploy.quote_password), "行情服务密码");
    } else {
      put_if_empty(kKeyQuoteEnabled, "0", "行情服务启用");
      put_if_empty(kKeyQuoteServer, deploy.quote_server, "行情服务地址");
      put_if_empty(kKeyQuoteUser, "zov", "行情服务用户");
      put_if_empty(kKeyQuotePassword, deploy.quote_password, "行情服务密码");
    }
    put(kKeyRouterEnabled, OnOff(Flag(router, "enabled", true)), "策略路由启用");
    put(kKeyRouterServer, Text(router, "server"), "策略路由地址");
    put(kKeyRouterInvestorId, std::to_string(effective_id), "策略路由投资人ID");
    put(kKeyRouterApiKey, Text(router, "apikey"), "策略路由密钥");

    const YAML::Node data = FindSection(root, {"data_center", "data-center"});
    if (data) {
      put(kKeyDataCenterEnabled, OnOff(Flag(data, "enabled", true)), "数据中心启用");
      put(kKeyDataCenterServer, Text(data, "server", kDefaultDataCenter), "数据中心地址");
    } else {
      put_if_empty(kKeyDataCenterEnabled, "1", "数据中心启用");
      put_if_empty(kKeyDataCenterServer, kDefaultDataCenter, "数据中心地址");
    }
    const YAML::Node message = FindSection(root, {"message_center", "message-center"});
    std::string token;
    // Presence decides, not content: apikey is read only when token is absent or null.
    if (message) token = Present(message, "token") ? Text(message, "token") : Text(message, "apikey");
    // Unlike the quote and data center sections, a missing message section overwrites what is
    // stored, so leaving it out switches messaging off.
    put(kKeyMessageEnabled, message ? OnOff(Flag(message, "enabled", false)) : "0", "消息中心启用");
    put(kKeyMessageServer, message ? Text(message, "server", kDefaultMessageServer) : kDefaultMessageServer,
        "消息中心地址");
    put(kKeyMessageUser, message ? Text(message, "user_id") : "", "消息中心用户");
    put(kKeyMessageToken, token, "消息中心Token");

    const YAML::Node centre = FindSection(root, {"strategy_center", "strategy-center"});
    staged.investor_id = effective_id;
    staged.strategy_center_enabled = centre ? Flag(centre, "enabled", false) : false;
    staged.strategy_center_address = centre ? Text(centre, "server") : "";
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  // Later rows of one key win, as the writes in order would.
  std::vector<CLocalDatabase::Row> unique;
  // Walking backwards meets the last row of each key first, and the reversal then restores the
  // order. Rows A1, B1, A2 end as B1, A2.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (std::none_of(unique.begin(), unique.end(), [&](const auto& r) { return r.key == it->key; }))
      unique.push_back(*it);
  }
  std::reverse(unique.begin(), unique.end());
  if (!store.SetValues(unique)) return fail("写入设置数据库失败");
  if (record) *record = staged;
  return true;
}

bool LoadHostedConfig(const std::string& path, int command_line_id, HostedRecord* record,
                      std::string* error) {
  return LoadHostedConfig(path, command_line_id, record, error, *CtpLocalDatabase());
}

}  // namespace quorvel::gateway::ctp
