#pragma once
// Pieces shared by the writers of every kind.

#include <filesystem>
#include <functional>
#include <string>

#include "quorvel/launcher/gateway_config_settings.h"
#include "quorvel/launcher/gateway_investor.h"

namespace YAML {
class Node;
}

namespace quorvel::launcher {

class YamlDocWriter;

namespace detail {

struct ConfigKindTexts {
  const char* cannot_write;  // the file could not be opened
  const char* write_failed;  // anything else; {} takes the error's text
};

// Folder, previous file (when asked), document, file; every failure becomes
// the kind's text in `message`.
bool WriteGatewayDocument(const ConfigKindTexts& texts, const std::filesystem::path& path,
                          std::string* message,
                          const std::function<std::string(const YAML::Node& previous)>& build,
                          bool read_previous);

// name and brand / display_name.
void WriteHeader(YamlDocWriter& doc, const std::string& config_name, const GatewayInvestor& investor,
                 const GatewayConfigSettings& settings);
// `section` (strategy_router unless named) with enabled, server, investor_id, apikey.
void WriteRouterSection(YamlDocWriter& doc, const GatewayInvestor& investor,
                        const GatewayEndpoints& endpoints, const char* section = "strategy_router");
// message_center and strategy_center.
void WriteServiceSections(YamlDocWriter& doc, const GatewayInvestor& investor,
                          const GatewayEndpoints& endpoints);
// trade_account, or the investor id when it is empty.
std::string AccountText(const GatewayInvestor& investor);

}  // namespace detail
}  // namespace quorvel::launcher
