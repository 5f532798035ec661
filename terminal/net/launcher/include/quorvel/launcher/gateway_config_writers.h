#pragma once
// Writers of the local gateways' YAML configuration files, one per kind.
// Each resolves the endpoints, builds the document, and writes it with CR LF
// line ends and mode 0600 (the files hold account passwords and API keys).
// The securities (dfcf) and MT5 writers carry some values over from the
// previous file at the same path.

#include <filesystem>
#include <string>

#include "quorvel/launcher/gateway_config_settings.h"
#include "quorvel/launcher/gateway_investor.h"

namespace YAML {
class Node;
}

namespace quorvel::launcher {

class GatewayConfigWriters {
 public:
  GatewayConfigWriters(GatewayConfigSettings settings, EndpointResolver resolve);

  // True when written; on failure `message` (when given) holds the user-facing text.
  bool WriteCtpGatewayConfig(const GatewayInvestor& investor, const std::filesystem::path& path,
                             std::string* message) const;
  bool WriteQmtGatewayConfig(const GatewayInvestor& investor, const std::filesystem::path& path,
                             std::string* message) const;
  bool WriteSpGatewayConfig(const GatewayInvestor& investor, const std::filesystem::path& path,
                            std::string* message) const;
  bool WriteDfcfGatewayConfig(const GatewayInvestor& investor, const std::filesystem::path& path,
                              std::string* message) const;
  bool WriteMt5GatewayConfig(const GatewayInvestor& investor, const std::filesystem::path& path,
                             std::string* message) const;
  bool WriteIbGatewayConfig(const GatewayInvestor& investor, const std::filesystem::path& path,
                            std::string* message) const;

  const GatewayConfigSettings& settings() const { return settings_; }

 private:
  GatewayConfigSettings settings_;
  EndpointResolver resolve_;
};

// A writer as the launcher's kind table holds it.
using GatewayConfigWriter = bool (GatewayConfigWriters::*)(const GatewayInvestor&,
                                                           const std::filesystem::path&, std::string*) const;

// The order channel's address: `strategy_router` when set, else
// "ws://{host}:8088" with the host of the strategy centre (127.0.0.1 when empty).
std::string MakeStrategyRouterUrl(const GatewayEndpoints& endpoints);

// Previous-file readers: the value when the section holds the key and it
// converts, else the fallback (texts: empty).
int YamlGetInt(const YAML::Node& section, const std::string& key, int fallback);
bool YamlGetBool(const YAML::Node& section, const std::string& key, bool fallback);
std::string YamlGetString(const YAML::Node& section, const std::string& key);

}  // namespace quorvel::launcher
