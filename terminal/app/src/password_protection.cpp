/*
 * Turns passwords into protected text and back, binding each to its setting through a purpose
 * string such as "wt_config:2" for key 2. Text must be unprotected with the same key.
 */
#include <app/password_protection.h>
#include <spdlog/spdlog.h>
#include <zov/os/data_protector.h>

namespace quorvel::app {

zov::os::DataProtector& DefaultDataProtector() {
  static zov::os::DataProtector protector;
  return protector;
}

// A protector passed in is not owned and must outlive this object; null selects the shared one.
PasswordProtection::PasswordProtection(int setting_key, zov::os::DataProtector* protector)
    : purpose_("wt_config:" + std::to_string(setting_key)),
      protector_(protector ? protector : &DefaultDataProtector()) {}

std::string PasswordProtection::Protect(std::string_view password) const {
  auto text = protector_->Protect(password, purpose_);
  if (!text) {
    spdlog::error("cannot protect a password for {}: {}", purpose_, text.message());
    return {};
  }
  return *text;
}

std::string PasswordProtection::Unprotect(std::string_view protected_text) const {
  return protector_->Unprotect(protected_text, purpose_);
}

}  // namespace quorvel::app
