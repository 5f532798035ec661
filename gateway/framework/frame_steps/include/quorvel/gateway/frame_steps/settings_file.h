#pragma once
// The one way a gateway's settings dialog saves its YAML file: the keys the
// dialog does not own (and the file's "name") stay as they were, and the file
// is written privately (it holds secrets).

#include <yaml-cpp/yaml.h>

#include <functional>
#include <string>

#include "zov/result.h"

namespace quorvel::gateway {

// Loads `path` (an unreadable or non-map file counts as empty), sets "name"
// to `name` when absent, lets `set_keys` set the dialog's keys, and writes
// the file. Fails with code 1 and `cannot_write` when the file cannot be
// written, with code 2 when the YAML cannot be produced.
zov::Status SaveGatewaySettingsFile(const std::string& path, const std::string& name,
                                    const std::string& cannot_write,
                                    const std::function<void(YAML::Node& root)>& set_keys);

// The write under it, for a dialog that holds the tree it loaded (SP): emits
// `root` in block style with a closing newline and writes it 0600 through a
// temporary file renamed over `path`. The same codes as above.
zov::Status WriteGatewaySettingsFile(const std::string& path, const YAML::Node& root,
                                     const std::string& cannot_write);

}  // namespace quorvel::gateway
