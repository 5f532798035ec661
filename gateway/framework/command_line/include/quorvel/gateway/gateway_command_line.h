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

enum class GatewayCommandLineOutcome { kRun, kHelp, kSyntaxError, kNoInvestor };

// The whole command line of a window gateway ("-c/--config", "-i/--id", "-h/--help", "-" only):
// a syntax error, or no id above 0, prints the usage to stderr; kRun only with a positive id.
GatewayCommandLineOutcome ParseGatewayCommandLine(int argc, char** argv, std::string& config_path,
                                                  bool& has_config, int32_t& investor_id);

// Read in main before the toolkit starts (no display needed): -1 to go on, else the exit
// code: 0 after --help, 2 after a syntax error or without an id above 0 (usage printed).
int GatewayCommandLineExitCode(int argc, char** argv);

}  // namespace quorvel::gateway
