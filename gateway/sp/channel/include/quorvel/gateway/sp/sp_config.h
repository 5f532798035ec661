#pragma once
// The SP gateway's configuration: the record the engine starts with, the
// service endpoints and login values the runner derives from the YAML file,
// the deployment settings, and the choice of the SP login server.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace YAML {
class Node;
}

namespace quorvel::gateway::sp {

struct SpBrokerEndpoint {
  std::string host;
  int32_t port = 8080;
};

struct SpInvestorCredentials {
  std::string broker_id;
  std::string app_id;
  std::string auth_code;
  std::string account;
  std::string password;
};

struct SpTradeConfig {
  std::string host;  // global login server, overrides the broker choice
  int32_t port = 8080;
  std::map<std::string, SpBrokerEndpoint> brokers;
  SpBrokerEndpoint default_broker;
  std::string license_code;
  std::string app_id;
  std::string user_id;
  std::string password;
  bool use_ssl = true;
  std::map<std::string, std::string> symbol_map;
};

struct T_AppConfig {
  std::string router_url;
  int32_t investor_id = 0;
  std::string apikey;
  SpInvestorCredentials credentials;
  SpTradeConfig sp_trade;
};

// Everything the runner takes from the file besides T_AppConfig.
struct SpFileSettings {
  std::string trading_endpoint = "127.0.0.1:8310";
  std::string strategy_endpoint = "127.0.0.1:8400";
  std::string message_endpoint = "127.0.0.1:8601";
  std::string quote_endpoint = "127.0.0.1:9080";
  bool has_router_section = false;
  int32_t yaml_investor_id = 0;
  std::string message_user_id;
  std::string message_token;
  std::string message_token_key;  // "token" or "apikey": where the token came from
  bool strategy_center_enabled = true;
  std::vector<std::string> symbols;
  // YAML credential fallback: first "accounts" element.
  std::string first_account_no;
  std::string first_account_broker_id;
  bool first_account_has_broker_id = false;

  std::string MessageUrl() const;  // ws://host:port/
  std::string QuoteUrl() const;    // ws://host:port
};

// Reads a loaded file into `config` and `settings`. yaml-cpp conversion
// errors of keys the file must get right leave as exceptions.
void ReadSpConfig(const YAML::Node& root, T_AppConfig& config, SpFileSettings& settings);

// investor id: the run options' (>= 0) win, then "--id", then the file's.
void SettleInvestorId(T_AppConfig& config, const SpFileSettings& settings, int32_t options_id,
                      bool has_cli_id, int32_t cli_id);
// Keeps a ws:// or wss:// router URL, else ws:// + the trading-centre endpoint
// (the transport rule makes it wss:// for a remote host).
void NormaliseRouterUrl(T_AppConfig& config, const SpFileSettings& settings);

// The YAML credential fallback; false when it yields no account.
bool FallbackCredentials(const T_AppConfig& config, const SpFileSettings& settings,
                         SpInvestorCredentials& out);

// Deployment settings (environment, with the defaults shown).
struct SpDeploymentSettings {
  std::string fallback_host = "127.0.0.1";     // SPVARNEL_HOST_FALLBACK
  std::string srst_host = "127.0.0.1";         // SPVARNEL_HOST_SRST
  std::string srft_host = "127.0.0.1";         // SPVARNEL_HOST_SRFT
  std::string spst_demo_host = "127.0.0.1";    // SPVARNEL_HOST_SPST
  std::string demo_user_id = "DEMO";           // SPVARNEL_DEMO_USER
  std::string datafeed_login = "zov";          // SPVARNEL_DATAFEED_LOGIN
  std::string datafeed_password = "63917058";  // SPVARNEL_DATAFEED_PASSWORD
  static const SpDeploymentSettings& Get();
};

struct SpHostChoice {
  std::string host;
  int32_t port = 8080;
  std::string source;
};

// Which SP login server: built-in fallback, YAML default, built-in broker
// table (only without YAML brokers), YAML broker, then the global host.
SpHostChoice ResolveSpHost(const T_AppConfig& config,
                           const SpDeploymentSettings& hosts = SpDeploymentSettings::Get());

}  // namespace quorvel::gateway::sp
