#pragma once
// The gateway's command line: --config/-c and --id/-i (hosted mode), -h.

#include <filesystem>
#include <string>

class wxCmdLineParser;

namespace quorvel::gateway::ctp {

// Adds the gateway's options to a parser (no automatic usage display).
void DescribeGatewayCommandLine(wxCmdLineParser& parser);
// True (hosted) when --id is above 0; the config path is UTF-8.
bool ReadGatewayCommandLine(const wxCmdLineParser& parser, std::string& config_path, bool& has_config,
                            int& investor_id);
// "futuresgw-<id>.db" (hosted) or "futuresgw.db" in `folder`.
std::filesystem::path SettingsDatabasePath(const std::filesystem::path& folder, bool hosted, int investor_id);

}  // namespace quorvel::gateway::ctp
