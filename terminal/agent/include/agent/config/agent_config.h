#pragma once
// The agent endpoint settings ("ai_agent.yml" in the terminal's config
// folder) and the one protected form of its two credentials.

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::agent {

struct ModelPreset {
  std::string id;
  std::string label;
  std::string base;
};

struct AgentConfig {
  std::string api_key;
  std::string auth_token;
  std::string base_url = DefaultBaseUrl();
  std::string model = DefaultModel();
  std::string permission_mode = "acceptEdits";
  int32_t max_turns = 40;
  std::string python_exe;                  // global agent manager only
  std::vector<ModelPreset> model_presets;  // global agent manager only

  bool IsConfigured() const { return !api_key.empty() || !auth_token.empty(); }
  // The defaults of the running brand (SetAgentDefaults).
  static std::string DefaultBaseUrl();
  static std::string DefaultModel();
};

// The endpoint and model a brand starts with. One build makes both programs,
// so each program sets its brand's defaults at start-up.
struct AgentDefaults {
  std::string base_url;
  std::string model;
};
// The build setting QUORVEL_AGENT_BASE_URL (the sandbox's model service on
// loopback unless the build names another) and "deepseek-v4-flash".
AgentDefaults QuorvelAgentDefaults();
// No endpoint and "claude-sonnet-4-5".
AgentDefaults TavrinoAgentDefaults();
// Process-wide; QuorvelAgentDefaults() until set.
void SetAgentDefaults(AgentDefaults defaults);

// "ai_agent.yml" in the terminal's configuration folder, the folder of
// "wt.dat" (~/.config/quorvel/).
std::string AgentConfigPath();
// Overrides the folder (tests); empty restores the default.
void SetAgentConfigDir(std::string dir);

// Reads the six keys into `config`; false when the file is missing or a
// value fails (keys read before it stay). Logs "[AI Agent] LoadConfig failed: {}".
bool LoadAgentConfig(const std::string& path, AgentConfig& config);
// Writes the six keys in their fixed order (credentials protected) followed
// by "python_exe" and "model_presets" carried over from the file; 0600,
// through a temporary file and a rename.
bool SaveAgentConfig(const std::string& path, const AgentConfig& config);

// The protected form of a credential: the platform data protector's value
// behind a prefix no clear key starts with, bound to the key's name.
class AgentSecretCodec {
 public:
  static constexpr const char* kPrefix = "qvprot:";
  // Folder of the protector's key; empty for the user's default.
  explicit AgentSecretCodec(std::string key_dir = {});
  // "" for an empty secret; "" and false when protection failed.
  bool Protect(const std::string& key_name, const std::string& secret, std::string& out) const;
  // A protected value is unprotected (damaged → ""); anything else is a clear value.
  std::string Reveal(const std::string& key_name, const std::string& stored) const;
  static bool IsProtected(const std::string& stored);
  // Process-wide key folder (tests).
  static void SetDefaultKeyDir(std::string dir);

 private:
  std::string key_dir_;
};

}  // namespace quorvel::agent
