/*
 * Reads the deployment file found through the executable's directory and keeps the result for the
 * life of the process. Deployment loads it on the first call only, so later edits to the file show
 * after a restart. A file that cannot be read or parsed is logged instead of thrown, and callers
 * get the fields set up to that point.
 */
#include "quorvel/gateway/ctp/settings/settings_keys.h"

#include <spdlog/spdlog.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

namespace quorvel::gateway::ctp {

namespace {
// A missing section, missing key or null gives the fallback; a list or map throws and is caught by
// the loader.
std::string Text(const YAML::Node& section, const char* key, std::string fallback = {}) {
  if (!section || !section.IsMap() || !section[key] || section[key].IsNull()) return fallback;
  return section[key].as<std::string>();
}
}  // namespace

DeploymentSettings LoadDeploymentSettings(const std::filesystem::path& path) {
  DeploymentSettings out;
  try {
    const YAML::Node doc = YAML::LoadFile(path.string());
    const YAML::Node quote = doc["quote_server"], router = doc["strategy_router"], preset = doc["preset"];
    out.quote_server = Text(quote, "server");
    out.quote_user = Text(quote, "user", "zov");
    out.quote_password = Text(quote, "password");
    out.router_server = Text(router, "server");
    out.router_password = Text(router, "password");
    out.broker_name = Text(preset, "broker_name");
    out.broker_id = Text(preset, "broker_id");
    out.user_id = Text(preset, "user_id");
    out.password = Text(preset, "password");
    out.app_id = Text(preset, "app_id");
    out.auth_code = Text(preset, "auth_code");
    out.product_info = Text(preset, "product_info");
    out.ctp_front = Text(preset, "ctp_front");
    out.router_user = Text(preset, "router_user");
  } catch (const std::exception& e) {
    spdlog::error("[ctp-varnel] 读取部署配置失败 {}: {}", path.string(), e.what());
  }
  return out;
}

std::filesystem::path ExecutableDir() {
  // With an error code the call does not throw when the link cannot be read, and the current
  // directory is used instead.
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

const DeploymentSettings& Deployment() {
  static const DeploymentSettings settings = LoadDeploymentSettings(ExecutableDir() / kDeploymentFileName);
  return settings;
}

}  // namespace quorvel::gateway::ctp
