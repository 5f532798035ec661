/*
 * Keeps the agent's settings in a YAML file and converts it to and from an AgentConfig. Loading
 * lays the keys found in the file over the caller's config and reveals the two stored credentials;
 * saving protects them first, then writes a temporary file and renames it over the target. The
 * default endpoint and model sit behind one mutex, the folder overrides behind another. An
 * override affects only paths and codecs asked for after it is set, so the folders belong first in
 * start-up.
 */
#include "agent/config/agent_config.h"

#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <yaml-cpp/yaml.h>
#include <zov/os/data_protector.h>
#include <zov/os/user_paths.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include "net/service_endpoints.h"

namespace quorvel::agent {

using quorvel::net::FollowLoginHost;

namespace {

namespace fs = std::filesystem;

// Guards the two overrides below. An empty g_config_dir selects UserConfigRoot(); an empty
// g_key_dir is handed to DataProtector as it is.
std::mutex g_paths_mutex;
std::string g_config_dir;
std::string g_key_dir;

// The folder of the settings store "wt.dat": the program's folder may be read-only.
std::string UserConfigRoot() {
  return (fs::path(zov::os::UserConfigDir()) / "quorvel").string();
}

// Text of a scalar; a null reads as empty, never "null".
std::string ScalarText(const YAML::Node& node) {
  if (node.IsNull()) return {};
  // Throws on a mapping or a sequence; LoadAgentConfig catches that and the load fails.
  return node.as<std::string>();
}

}  // namespace

AgentDefaults QuorvelAgentDefaults() {
#ifdef QUORVEL_AGENT_BASE_URL
  return {QUORVEL_AGENT_BASE_URL, "deepseek-v4-flash"};
#else
  return {"http://127.0.0.1:18120/anthropic", "deepseek-v4-flash"};
#endif
}

AgentDefaults TavrinoAgentDefaults() {
  return {"", "claude-sonnet-4-5"};
}

namespace {
std::mutex g_defaults_mutex;
AgentDefaults& CurrentDefaults() {
  // Built on the first call. The reference leads to shared state, so callers hold g_defaults_mutex
  // for as long as they use it.
  static AgentDefaults defaults = QuorvelAgentDefaults();
  return defaults;
}
}  // namespace

void SetAgentDefaults(AgentDefaults defaults) {
  std::lock_guard lock(g_defaults_mutex);
  CurrentDefaults() = std::move(defaults);
}

std::string AgentConfig::DefaultBaseUrl() {
  std::lock_guard lock(g_defaults_mutex);
  // A loopback default follows the server the login chose.
  return FollowLoginHost(CurrentDefaults().base_url);
}

std::string AgentConfig::DefaultModel() {
  std::lock_guard lock(g_defaults_mutex);
  return CurrentDefaults().model;
}

void SetAgentConfigDir(std::string dir) {
  std::lock_guard lock(g_paths_mutex);
  g_config_dir = std::move(dir);
}

std::string AgentConfigPath() {
  std::lock_guard lock(g_paths_mutex);
  // With an override of "/tmp/x" the result is "/tmp/x/ai_agent.yml".
  const fs::path dir = g_config_dir.empty() ? fs::path(UserConfigRoot()) : fs::path(g_config_dir);
  return (dir / "ai_agent.yml").string();
}

AgentSecretCodec::AgentSecretCodec(std::string key_dir) : key_dir_(std::move(key_dir)) {
  // A folder given by the caller wins. The default is copied here, so a later SetDefaultKeyDir
  // does not reach codecs that already exist.
  if (key_dir_.empty()) {
    std::lock_guard lock(g_paths_mutex);
    key_dir_ = g_key_dir;
  }
}

void AgentSecretCodec::SetDefaultKeyDir(std::string dir) {
  std::lock_guard lock(g_paths_mutex);
  g_key_dir = std::move(dir);
}

bool AgentSecretCodec::IsProtected(const std::string& stored) {
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  return stored.rfind(kPrefix, 0) == 0;
}

bool AgentSecretCodec::Protect(const std::string& key_name, const std::string& secret,
                               std::string& out) const {
  out.clear();
  // An empty secret is stored as empty text without the prefix, and Reveal returns it unchanged,
  // so "no credential" survives a round trip.
  if (secret.empty()) return true;
  zov::os::DataProtector protector(key_dir_);
  // The key name becomes part of the second argument, such as "ai_agent.api_key". Reveal builds
  // the same string, so both must change together.
  auto result = protector.Protect(secret, "ai_agent." + key_name);
  if (!result.ok()) return false;
  out = std::string(kPrefix) + result.value();
  return true;
}

std::string AgentSecretCodec::Reveal(const std::string& key_name, const std::string& stored) const {
  // Text without the prefix counts as clear text, so a key typed into the file by hand is
  // accepted.
  if (!IsProtected(stored)) return stored;
  zov::os::DataProtector protector(key_dir_);
  return protector.Unprotect(std::string_view(stored).substr(std::char_traits<char>::length(kPrefix)),
                             "ai_agent." + key_name);
}

bool LoadAgentConfig(const std::string& path, AgentConfig& config) {
  std::error_code ec;
  // The error_code overload does not throw, which matters because this line stands outside the try
  // block. A missing file gives false without a log line.
  if (!fs::exists(path, ec)) return false;
  try {
    const YAML::Node root = YAML::LoadFile(path);
    if (root.IsNull()) return true;  // an empty file changes nothing
    if (!root.IsMap()) throw YAML::Exception(YAML::Mark::null_mark(), "top level is not a mapping");
    const AgentSecretCodec codec;
    // A key that is absent leaves its field alone, so the values the caller put into `config` act
    // as the defaults.
    if (root["api_key"]) config.api_key = codec.Reveal("api_key", ScalarText(root["api_key"]));
    if (root["auth_token"]) config.auth_token = codec.Reveal("auth_token", ScalarText(root["auth_token"]));
    if (root["base_url"]) config.base_url = FollowLoginHost(ScalarText(root["base_url"]));
    if (root["model"]) config.model = ScalarText(root["model"]);
    if (root["permission_mode"]) config.permission_mode = ScalarText(root["permission_mode"]);
    if (root["max_turns"]) config.max_turns = root["max_turns"].as<int32_t>();
    // The global agent manager's two keys.
    if (root["python_exe"]) config.python_exe = ScalarText(root["python_exe"]);
    // Unlike the fields above, the list is emptied even when the file has no "model_presets" key.
    config.model_presets.clear();
    if (const YAML::Node presets = root["model_presets"]; presets && presets.IsSequence()) {
      for (const YAML::Node& item : presets) {
        // A plain scalar in the list fails the whole load, while a null or nested list is skipped
        // by the next line.
        if (item.IsScalar()) throw YAML::Exception(item.Mark(), "a model preset is not a mapping");
        if (!item.IsMap()) continue;
        ModelPreset preset;
        if (item["id"]) preset.id = ScalarText(item["id"]);
        // The id is required. The label falls back to it, so an entry with only the id "a" is also
        // shown as "a".
        if (preset.id.empty()) continue;
        preset.label = item["label"] ? ScalarText(item["label"]) : preset.id;
        if (item["base"]) preset.base = ScalarText(item["base"]);
        config.model_presets.push_back(std::move(preset));
      }
    }
  } catch (const std::exception& e) {
    spdlog::error("[AI Agent] LoadConfig failed: {}", e.what());
    return false;
  }
  return true;
}

bool SaveAgentConfig(const std::string& path, const AgentConfig& config) {
  try {
    const fs::path target(path);
    fs::create_directories(target.parent_path());
    // Holds the old file's content, because "python_exe" and "model_presets" are written back from
    // there and not from `config`.
    YAML::Node carried;
    std::error_code ec;
    if (fs::exists(target, ec)) {
      try {
        YAML::Node old = YAML::LoadFile(path);
        if (old.IsMap()) carried = old;
      } catch (const std::exception&) {
        // An unreadable file contributes nothing.
      }
    }
    // Both credentials are protected before any output is opened, so a failure here leaves the
    // existing file as it was.
    const AgentSecretCodec codec;
    std::string api_key, auth_token;
    // Never fall back to clear text.
    if (!codec.Protect("api_key", config.api_key, api_key) ||
        !codec.Protect("auth_token", config.auth_token, auth_token)) {
      spdlog::error("[AI Agent] SaveConfig failed: {}", "credentials could not be protected");
      return false;
    }
    YAML::Emitter out;
    out << YAML::BeginMap;
    out << YAML::Key << "api_key" << YAML::Value << api_key;
    out << YAML::Key << "auth_token" << YAML::Value << auth_token;
    out << YAML::Key << "base_url" << YAML::Value << config.base_url;
    out << YAML::Key << "model" << YAML::Value << config.model;
    out << YAML::Key << "permission_mode" << YAML::Value << config.permission_mode;
    out << YAML::Key << "max_turns" << YAML::Value << config.max_turns;
    if (carried.IsMap()) {
      if (carried["python_exe"]) out << YAML::Key << "python_exe" << YAML::Value << carried["python_exe"];
      if (carried["model_presets"])
        out << YAML::Key << "model_presets" << YAML::Value << carried["model_presets"];
    }
    out << YAML::EndMap;
    // The emitter records errors instead of throwing, so its state is checked before the disk is
    // touched.
    if (!out.good()) throw std::runtime_error(out.GetLastError());
    // Lies in the target's own folder, so the rename stays within one directory and replaces the
    // old file in a single step.
    const fs::path temp = target.string() + ".tmp";
    {
      // The enclosing block closes the stream before the rename.
      std::ofstream file(temp, std::ios::binary | std::ios::trunc);
      if (!file) return false;
      ::chmod(temp.c_str(), 0600);
      file << out.c_str();
      // Pushes buffered bytes out now, so that a write error shows in the check below and the old
      // file is kept.
      file.flush();
      if (!file) return false;
    }
    fs::rename(temp, target);
    return true;
  } catch (const std::exception& e) {
    spdlog::error("[AI Agent] SaveConfig failed: {}", e.what());
    return false;
  }
}

}  // namespace quorvel::agent
