#include "quorvel/launcher/gateway_settings_file.h"

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include <system_error>

namespace quorvel::launcher {

namespace {

struct TextKey {
  const char* key;
  std::string GatewayConfigSettings::*field;
};
struct NumberKey {
  const char* key;
  int GatewayConfigSettings::*field;
};

// Passwords and authentication codes stay out: the file is not protected.
constexpr TextKey kTextKeys[] = {
    {"product_name", &GatewayConfigSettings::product_name},
    {"ctp_front_9999", &GatewayConfigSettings::ctp_front_9999},
    {"ctp_front_9999_724", &GatewayConfigSettings::ctp_front_9999_724},
    {"ctp_front_7090", &GatewayConfigSettings::ctp_front_7090},
    {"ctp_default_app_id", &GatewayConfigSettings::ctp_default_app_id},
    {"quote_user", &GatewayConfigSettings::quote_user},
    {"playwright_download_host", &GatewayConfigSettings::playwright_download_host},
    {"qmt_redis_host", &GatewayConfigSettings::qmt_redis_host},
    {"ib_host", &GatewayConfigSettings::ib_host},
    {"ib_mysql_host", &GatewayConfigSettings::ib_mysql_host},
    {"ib_mysql_database", &GatewayConfigSettings::ib_mysql_database},
    {"ib_mysql_user", &GatewayConfigSettings::ib_mysql_user},
};
constexpr NumberKey kNumberKeys[] = {
    {"qmt_redis_port", &GatewayConfigSettings::qmt_redis_port},
    {"ib_port", &GatewayConfigSettings::ib_port},
    {"ib_client_id", &GatewayConfigSettings::ib_client_id},
    {"ib_mysql_port", &GatewayConfigSettings::ib_mysql_port},
};

bool TakeText(const YAML::Node& value, std::string& out) {
  if (!value.IsScalar()) return false;
  out = value.Scalar();
  return true;
}

bool TakeNumber(const YAML::Node& value, int& out) {
  if (!value.IsScalar()) return false;
  try {
    out = value.as<int>();
    return true;
  } catch (const YAML::Exception&) {
    return false;
  }
}

}  // namespace

GatewaySettingsFile ReadGatewaySettingsFile(const std::filesystem::path& path) {
  GatewaySettingsFile out;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return out;
  YAML::Node root;
  try {
    root = YAML::LoadFile(path.string());
  } catch (const YAML::Exception& e) {
    out.problems.push_back(fmt::format("{}: {}", path.string(), e.what()));
    return out;
  }
  if (root.IsNull()) return out;
  if (!root.IsMap()) {
    out.problems.push_back(fmt::format("{}: 不是键值表", path.string()));
    return out;
  }
  for (const auto& entry : root) {
    const std::string key = entry.first.IsScalar() ? entry.first.Scalar() : std::string();
    const YAML::Node& value = entry.second;
    bool known = false;
    bool taken = false;
    if (key == "gateway_dir") {
      known = true;
      std::string folder;
      taken = TakeText(value, folder);
      if (taken) out.gateway_dir = folder;
    }
    for (const TextKey& text : kTextKeys) {
      if (key != text.key) continue;
      known = true;
      std::string read;
      taken = TakeText(value, read);
      if (taken) out.settings.*text.field = read;
    }
    for (const NumberKey& number : kNumberKeys) {
      if (key != number.key) continue;
      known = true;
      int read = 0;
      taken = TakeNumber(value, read);
      if (taken) out.settings.*number.field = read;
    }
    if (!known) {
      out.problems.push_back(fmt::format("{}: 未使用的键 {}", path.string(), key));
    } else if (!taken) {
      out.problems.push_back(fmt::format("{}: {} 的值无效", path.string(), key));
    }
  }
  return out;
}

}  // namespace quorvel::launcher
