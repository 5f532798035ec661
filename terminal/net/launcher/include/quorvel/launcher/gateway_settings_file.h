#pragma once
// The user's gateway settings: a YAML file whose keys (all optional) are the
// names of the `GatewayConfigSettings` fields that hold no secret, and
// "gateway_dir", the folder of the gateway programs. The CTP fronts of a
// sandbox on another loopback address, or of a broker, are set here.

#include <filesystem>
#include <string>
#include <vector>

#include "quorvel/launcher/gateway_config_settings.h"

namespace quorvel::launcher {

struct GatewaySettingsFile {
  GatewayConfigSettings settings;     // the shipped defaults where the file says nothing
  std::filesystem::path gateway_dir;  // empty: the terminal's own folder
  // One text per key that was not taken (unknown, a secret, or of the wrong
  // kind) or for a file that does not parse; its other keys still count.
  std::vector<std::string> problems;
};

// A missing file gives the defaults and no problem.
GatewaySettingsFile ReadGatewaySettingsFile(const std::filesystem::path& path);

}  // namespace quorvel::launcher
