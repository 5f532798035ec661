/*
 * Forwards setting reads and writes to a local data store and password protection to a
 * PasswordProtection built for each call, and works out where the settings file lives.
 */
#include "app/shell/settings_adapters.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "app/password_protection.h"
#include "zov/os/user_paths.h"
#include "zov/settings/local_data_processor.h"

namespace quorvel::app {

SettingsStoreAdapter::SettingsStoreAdapter(std::shared_ptr<zov::settings::CLocalDataProcessor> store)
    : store_(std::move(store)) {}

std::string SettingsStoreAdapter::ReadValue(int key) {
  // Without a store, a read gives an empty string and a write reports false, so neither needs a
  // check by the caller.
  return store_ ? store_->GetValue(key) : std::string();
}

bool SettingsStoreAdapter::SetValue(int key, const std::string& value, const std::string& remark) {
  return store_ && store_->SetValue(key, value, remark);
}

std::string SecretProtectorAdapter::Protect(int setting_key, std::string_view plain) {
  return quorvel::app::PasswordProtection(setting_key, protector_).Protect(plain);
}

std::string SecretProtectorAdapter::Unprotect(int setting_key, std::string_view protected_text) {
  return quorvel::app::PasswordProtection(setting_key, protector_).Unprotect(protected_text);
}

std::string SecretProtectorAdapter::UnreadableReason() const {
  // Picks the message from the environment alone and does not query the keyring. An empty variable
  // counts the same as an unset one.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus == nullptr || *bus == '\0') return "没有可用的系统密钥环（Secret Service），解密密码的密钥无法读取";
  return "系统密钥环中没有解密密码的密钥（可能已被删除或更换）";
}

std::string DefaultSettingsPath() {
  namespace fs = std::filesystem;
  const std::string base = zov::os::UserConfigDir();
  if (base.empty()) return {};
  fs::path folder = fs::path(base) / "quorvel";
  std::error_code ec;
  // The error code keeps this from throwing. Its result is not used, because is_directory below
  // settles whether the folder exists, be it new or old.
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec)) return {};
  // Saved logins live here: only the user may list or read the folder.
  ::chmod(folder.c_str(), 0700);
  return (folder / "wt.dat").string();
}

}  // namespace quorvel::app
