#pragma once
// The gateways' shared command-line reader: "--config <file>" and
// "--id <investor>" from a parsed wxCmdLineParser.

#include <cstdint>
#include <string>

class wxCmdLineParser;

namespace quorvel::gateway {

// Clears the outputs first (empty path, has_config false, id -1); stores the
// "config" value as UTF-8. True only when "id" is present and above 0.
bool ReadGatewayCommandLine(const wxCmdLineParser& parser, std::string& config_path, bool& has_config,
                            int32_t& investor_id);

}  // namespace quorvel::gateway
