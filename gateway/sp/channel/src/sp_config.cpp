/*
 * Turns the parsed YAML tree, environment variables and login credentials into the values the
 * gateway connects with. ReadSpConfig runs first and fills both T_AppConfig and SpFileSettings.
 * SettleInvestorId, NormaliseRouterUrl and FallbackCredentials then work from what it stored, and
 * the two URL methods build addresses from the stored endpoints. ResolveSpHost picks the broker
 * host last, because it also needs the broker id from config.credentials. A key that is absent
 * leaves the earlier value in place, so defaults set beforehand survive a sparse file.
 */
#include "quorvel/gateway/sp/sp_config.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <yaml-cpp/yaml.h>

#include <cstdlib>

namespace quorvel::gateway::sp {

namespace {

// The truth test has to come first: yaml-cpp throws when an undefined node, such as the result of
// a failed lookup, is asked for its type.
bool IsMap(const YAML::Node& node) {
  return node && node.IsMap();
}

// The first section when it is a mapping, else the second (may be undefined).
YAML::Node Section(const YAML::Node& root, const char* first, const char* second) {
  YAML::Node a = root[first];
  // A scalar or null under the first name does not count, so a stub like "trading_center:" with
  // nothing below it still lets the second name supply the section.
  if (IsMap(a)) return a;
  return root[second];
}

// Overwrites out only when the key exists and is not null, so callers can preload a default. A
// value that cannot be converted to T, such as text for a numeric port, throws a YAML::Exception
// to the caller.
template <typename T>
void ReadKey(const YAML::Node& section, const char* key, T& out) {
  if (!IsMap(section)) return;
  YAML::Node value = section[key];
  if (value && !value.IsNull()) out = value.as<T>();
}

// Folds absent section, absent key, null and empty text into one empty string, which lets the
// endpoint code below test for empty alone.
std::string TextKey(const YAML::Node& section, const char* key) {
  std::string out;
  ReadKey(section, key, out);
  return out;
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

SpBrokerEndpoint ReadEndpoint(const YAML::Node& node) {
  SpBrokerEndpoint endpoint;
  ReadKey(node, "host", endpoint.host);
  ReadKey(node, "port", endpoint.port);
  return endpoint;
}

// A variable that is set but empty counts as unset, so it cannot blank out a default.
std::string Env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

}  // namespace

std::string SpFileSettings::MessageUrl() const {
  return (StartsWith(message_endpoint, "ws://") ? message_endpoint : "ws://" + message_endpoint) + "/";
}

std::string SpFileSettings::QuoteUrl() const {
  return "ws://" + quote_endpoint;
}

// Fills config and settings section by section. Apart from symbols, which is rebuilt on each call,
// fields without a matching key keep what the caller put there.
void ReadSpConfig(const YAML::Node& root, T_AppConfig& config, SpFileSettings& settings) {
  // The launcher writes "strategy_router"; older files "trading_center".
  const YAML::Node router = Section(root, "trading_center", "strategy_router");
  if (IsMap(router)) {
    settings.has_router_section = true;
    ReadKey(router, "server", config.router_url);
    ReadKey(router, "investor_id", settings.yaml_investor_id);
    // Provisional value; SettleInvestorId decides again once the command line is known, with
    // yaml_investor_id as its last choice.
    config.investor_id = settings.yaml_investor_id;
    ReadKey(router, "apikey", config.apikey);
  }

  const YAML::Node trade = Section(root, "sp-trade", "sp_trade");
  SpTradeConfig& st = config.sp_trade;
  if (IsMap(trade)) {
    ReadKey(trade, "host", st.host);
    ReadKey(trade, "port", st.port);
    const YAML::Node brokers = trade["brokers"];
    if (IsMap(brokers)) {
      for (const auto& entry : brokers) {
        // Entries are dropped one at a time when the key is unreadable, the value is not a mapping
        // or the host is missing, so the remaining brokers still load. This matters beyond the
        // entry itself: ResolveSpHost uses its built-in hosts only while this table is empty.
        std::string key;
        try {
          key = entry.first.as<std::string>();
        } catch (const YAML::Exception&) {
          continue;
        }
        if (!IsMap(entry.second)) continue;
        SpBrokerEndpoint endpoint = ReadEndpoint(entry.second);
        if (endpoint.host.empty()) continue;
        st.brokers[key] = endpoint;
      }
    }
    // The endpoint is replaced as a whole, not merged. A default with only a port gets whatever
    // host a new SpBrokerEndpoint starts with, and ResolveSpHost passes over the default when that
    // host is empty.
    if (IsMap(trade["default"])) st.default_broker = ReadEndpoint(trade["default"]);
    ReadKey(trade, "license_code", st.license_code);
    ReadKey(trade, "app_id", st.app_id);
    ReadKey(trade, "user_id", st.user_id);
    ReadKey(trade, "password", st.password);
    ReadKey(trade, "use_ssl", st.use_ssl);
    const YAML::Node symbol_map = trade["symbol_map"];
    if (IsMap(symbol_map)) {
      for (const auto& entry : symbol_map) {
        // Both conversions sit in one try, so a pair with a nested value is skipped and the loop
        // goes on.
        try {
          st.symbol_map[entry.first.as<std::string>()] = entry.second.as<std::string>();
        } catch (const YAML::Exception&) {
        }
      }
    }
    const YAML::Node accounts = trade["accounts"];
    if (accounts && accounts.IsSequence() && accounts.size() > 0) {
      const YAML::Node first = accounts[0];
      ReadKey(first, "account_no", settings.first_account_no);
      // Presence is recorded apart from the value, because FallbackCredentials copies broker_id
      // whenever the key was there, even if its text is empty.
      if (IsMap(first) && first["broker_id"]) {
        settings.first_account_has_broker_id = true;
        ReadKey(first, "broker_id", settings.first_account_broker_id);
      }
    }
  }

  const YAML::Node message = Section(root, "message_center", "message-center");
  ReadKey(message, "user_id", settings.message_user_id);
  // "token" wins when both keys exist. The name of the key that was used is kept beside the value.
  if (IsMap(message) && message["token"]) {
    ReadKey(message, "token", settings.message_token);
    settings.message_token_key = "token";
  } else if (IsMap(message) && message["apikey"]) {
    ReadKey(message, "apikey", settings.message_token);
    settings.message_token_key = "apikey";
  }

  // Endpoints.
  if (const std::string address = TextKey(router, "address"); !address.empty()) {
    settings.trading_endpoint = address;
  } else if (IsMap(router) && router["server"]) {
    settings.trading_endpoint = TextKey(router, "server");
  }
  if (const std::string address = TextKey(root["strategy_center"], "address"); !address.empty()) {
    settings.strategy_endpoint = address;
  } else if (IsMap(root["strategy-center"]) && root["strategy-center"]["server"]) {
    settings.strategy_endpoint = TextKey(root["strategy-center"], "server");
  }
  if (const std::string address = TextKey(root["message_center"], "address"); !address.empty()) {
    settings.message_endpoint = address;
  } else if (IsMap(root["message-center"]) && root["message-center"]["server"]) {
    std::string server = TextKey(root["message-center"], "server");
    if (StartsWith(server, "ws://")) server.erase(0, 5);
    if (StartsWith(server, "wss://")) server.erase(0, 6);
    if (const auto slash = server.find('/'); slash != std::string::npos) server.erase(slash);
    if (!server.empty()) settings.message_endpoint = server;
  }
  const YAML::Node datafeed = root["datafeed"];
  if (const std::string address = TextKey(datafeed, "address"); !address.empty()) {
    settings.quote_endpoint = address;
  } else if (IsMap(datafeed) && datafeed["server"]) {
    settings.quote_endpoint = TextKey(datafeed, "server");
  }

  const YAML::Node sc = Section(root, "strategy-center", "strategy_center");
  if (IsMap(sc) && sc["enabled"]) {
    // Text that is no boolean, for example "maybe", switches the centre on; only a value that
    // reads as false switches it off. Without the key the preset flag stands.
    try {
      settings.strategy_center_enabled = sc["enabled"].as<bool>();
    } catch (const YAML::Exception&) {
      settings.strategy_center_enabled = true;
    }
  }

  // Cleared first so that reading a second time does not append to the earlier list.
  settings.symbols.clear();
  if (IsMap(datafeed) && datafeed["symbols"] && datafeed["symbols"].IsSequence()) {
    for (const auto& element : datafeed["symbols"]) {
      try {
        settings.symbols.push_back(element.as<std::string>());
      } catch (const YAML::Exception&) {
      }
    }
  }
  // Also reached when a list is present but none of its entries could be read as text.
  if (settings.symbols.empty()) settings.symbols = {"THSIH6", "TMHIH6"};
}

// Precedence is options, then command line, then YAML. A negative options_id means not given,
// whereas the command line has its own flag, so a cli_id of 0 still counts. With options_id -1, no
// cli id and 12 in the file, the result is 12.
void SettleInvestorId(T_AppConfig& config, const SpFileSettings& settings, int32_t options_id,
                      bool has_cli_id, int32_t cli_id) {
  if (options_id >= 0) {
    config.investor_id = options_id;
  } else if (has_cli_id) {
    config.investor_id = cli_id;
  } else {
    config.investor_id = settings.yaml_investor_id;
  }
}

void NormaliseRouterUrl(T_AppConfig& config, const SpFileSettings& settings) {
  const auto has_scheme = [](const std::string& url) {
    return StartsWith(url, "ws://") || StartsWith(url, "wss://");
  };
  if (!config.router_url.empty() && has_scheme(config.router_url)) return;
  config.router_url =
      has_scheme(settings.trading_endpoint) ? settings.trading_endpoint : "ws://" + settings.trading_endpoint;
}

// Builds credentials from the local file alone. The first listed account number overrides
// sp-trade.user_id. A false return means no account was found, but out has been reset and the
// other fields filled all the same.
bool FallbackCredentials(const T_AppConfig& config, const SpFileSettings& settings,
                         SpInvestorCredentials& out) {
  out = {};
  out.account = config.sp_trade.user_id;
  out.password = config.sp_trade.password;
  out.app_id = config.sp_trade.app_id;
  out.auth_code = config.sp_trade.license_code;
  if (!settings.first_account_no.empty()) out.account = settings.first_account_no;
  if (settings.first_account_has_broker_id) out.broker_id = settings.first_account_broker_id;
  return !out.account.empty();
}

// The environment is read once, on the first call; later changes to the variables have no effect
// in this process. Initialisation of the local static is thread-safe in C++.
const SpDeploymentSettings& SpDeploymentSettings::Get() {
  static const SpDeploymentSettings settings = [] {
    SpDeploymentSettings s;
    s.fallback_host = Env("SPVARNEL_HOST_FALLBACK", s.fallback_host.c_str());
    s.srst_host = Env("SPVARNEL_HOST_SRST", s.srst_host.c_str());
    s.srft_host = Env("SPVARNEL_HOST_SRFT", s.srft_host.c_str());
    s.spst_demo_host = Env("SPVARNEL_HOST_SPST", s.spst_demo_host.c_str());
    s.demo_user_id = Env("SPVARNEL_DEMO_USER", s.demo_user_id.c_str());
    s.datafeed_login = Env("SPVARNEL_DATAFEED_LOGIN", s.datafeed_login.c_str());
    s.datafeed_password = Env("SPVARNEL_DATAFEED_PASSWORD", s.datafeed_password.c_str());
    return s;
  }();
  return settings;
}

// Later steps overwrite earlier ones, so the order of the blocks is the precedence: fallback, YAML
// default, built-in broker host, YAML broker entry, then sp-trade.host. A port of 0 or less
// becomes 8080. The source text is kept for the login log.
SpHostChoice ResolveSpHost(const T_AppConfig& config, const SpDeploymentSettings& hosts) {
  const SpTradeConfig& st = config.sp_trade;
  const std::string& broker = config.credentials.broker_id;
  SpHostChoice choice{hosts.fallback_host, 8080, "内置兜底"};
  if (!st.default_broker.host.empty()) {
    choice = {st.default_broker.host, st.default_broker.port > 0 ? st.default_broker.port : 8080,
              "YAML sp-trade.default"};
  }
  // Built-in hosts apply only if YAML lists no brokers. With broker "srst" and an empty table,
  // srst_host replaces even a configured default; with a table that lacks "srst", the default or
  // fallback stays.
  if (st.brokers.empty()) {
    if (broker == "srst") choice = {hosts.srst_host, 8080, "内置 broker_id=srst"};
    if (broker == "srft") choice = {hosts.srft_host, 8080, "内置 broker_id=srft"};
    if (broker == "spft") choice = {hosts.fallback_host, 8080, "内置 broker_id=spft"};
    if (broker == "spst") choice = {hosts.spst_demo_host, 7100, "内置 broker_id=spst"};
  }
  if (!broker.empty()) {
    auto it = st.brokers.find(broker);
    if (it != st.brokers.end() && !it->second.host.empty()) {
      choice = {it->second.host, it->second.port > 0 ? it->second.port : 8080,
                fmt::format("YAML sp-trade.brokers.{}", broker)};
    }
  }
  if (!st.host.empty()) {
    // A broker id in the host field could not be used as a host name, so the choice made above is
    // kept.
    if (st.host == "srst" || st.host == "srft" || st.host == "spft" || st.host == "spst") {
      spdlog::warn(
          "[SP交易柜台] sp-trade.host='{}' 为 broker_id 而非域名，已忽略；请删除该字段或填写真实 IP/域名",
          st.host);
    } else {
      choice = {st.host, st.port > 0 ? st.port : 8080, "YAML sp-trade.host（全局覆盖）"};
    }
  }
  return choice;
}

}  // namespace quorvel::gateway::sp
