/*
 * Passes calls straight on to the settings store and to password protection, adding no cache or
 * checks of its own.
 */
#pragma once
// The terminal's settings store and password protection as the login
// settings code reads them.

#include <string>
#include <string_view>

#include "app/local_data_processor.h"
#include "app/password_protection.h"
#include "net/login_settings.h"

namespace quorvel::agent::cli {

class SettingsStoreAdapter final : public ISettingsStore {
 public:
  explicit SettingsStoreAdapter(zov::app::CLocalDataProcessor& store) : store_(store) {}
  std::string ReadValue(int key) override { return store_.GetValue(key); }
  bool SetValue(int key, const std::string& value, const std::string& remark) override {
    return store_.SetValue(key, value, remark);
  }

 private:
  // Borrowed, so the store must outlive the adapter.
  zov::app::CLocalDataProcessor& store_;
};

// `protector` null: the user's default protector.
class ProtectorAdapter final : public ISecretProtector {
 public:
  explicit ProtectorAdapter(zov::os::DataProtector* protector = nullptr) : protector_(protector) {}
  std::string Protect(int key, std::string_view plain) override {
    // The PasswordProtection is made afresh for each call from the given key, so one adapter
    // serves different keys and holds no state per key.
    return zov::app::PasswordProtection(key, protector_).Protect(plain);
  }
  std::string Unprotect(int key, std::string_view text) override {
    return zov::app::PasswordProtection(key, protector_).Unprotect(text);
  }

 private:
  // Not owned; when not null it must outlive the adapter's last Protect or Unprotect call.
  zov::os::DataProtector* protector_;
};

}  // namespace quorvel::agent::cli
