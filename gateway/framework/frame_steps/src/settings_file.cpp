/*
 * Changes a YAML settings file by loading it, letting the caller's function set its keys and
 * writing the whole tree back, so keys the caller leaves alone keep their values. YAML errors come
 * back as code 2, a failed file write as code 1 with the caller's own text.
 */
#include "quorvel/gateway/frame_steps/settings_file.h"

#include "quorvel/gateway/frame_steps/private_file.h"

namespace quorvel::gateway {

zov::Status SaveGatewaySettingsFile(const std::string& path, const std::string& name,
                                    const std::string& cannot_write,
                                    const std::function<void(YAML::Node& root)>& set_keys) {
  YAML::Node root;
  try {
    try {
      root = YAML::LoadFile(path);
    } catch (const std::exception&) {
      // A missing or unparsable file starts from an empty map instead of failing the save.
      root = YAML::Node(YAML::NodeType::Map);
    }
    if (!root.IsMap()) root = YAML::Node(YAML::NodeType::Map);
    // A name already in the file wins over the argument.
    if (!root["name"].IsDefined()) root["name"] = name;
    set_keys(root);
  } catch (const std::exception& e) {
    return zov::Status::Fail(2, e.what());
  }
  return WriteGatewaySettingsFile(path, root, cannot_write);
}

zov::Status WriteGatewaySettingsFile(const std::string& path, const YAML::Node& root,
                                     const std::string& cannot_write) {
  std::string text;
  try {
    YAML::Emitter out;
    out << YAML::Block << root;
    if (!out.good()) return zov::Status::Fail(2, out.GetLastError());
    text = std::string(out.c_str()) + "\n";
  } catch (const std::exception& e) {
    return zov::Status::Fail(2, e.what());
  }
  // The file holds secrets: private from its first byte, and a failed write leaves the old one whole.
  if (!WritePrivateFileReplacing(path, text)) return zov::Status::Fail(1, cannot_write);
  return {};
}

}  // namespace quorvel::gateway
