#pragma once
// The login code's view of the settings store and of password protection,
// over the terminal's store ("wt.dat") and its per-key password protection.

#include <memory>
#include <string>
#include <string_view>

#include "net/login_settings.h"

namespace zov::settings {
class CLocalDataProcessor;
}
namespace zov::os {
class DataProtector;
}

namespace quorvel::app {

class SettingsStoreAdapter final : public quorvel::net::ISettingsStore {
 public:
  explicit SettingsStoreAdapter(std::shared_ptr<zov::settings::CLocalDataProcessor> store);
  std::string ReadValue(int key) override;
  bool SetValue(int key, const std::string& value, const std::string& remark) override;

 private:
  std::shared_ptr<zov::settings::CLocalDataProcessor> store_;
};

class SecretProtectorAdapter final : public quorvel::net::ISecretProtector {
 public:
  // `protector` null means the current user's default protector.
  explicit SecretProtectorAdapter(zov::os::DataProtector* protector = nullptr) : protector_(protector) {}
  std::string Protect(int setting_key, std::string_view plain) override;
  std::string Unprotect(int setting_key, std::string_view protected_text) override;
  // No session bus means no Secret Service, where the key now lives.
  std::string UnreadableReason() const override;

 private:
  zov::os::DataProtector* protector_;
};

// Where the settings database lives: "wt.dat" in the user's config folder
// under "quorvel" (created 0700 when missing). Empty when no folder can be made.
std::string DefaultSettingsPath();

}  // namespace quorvel::app
