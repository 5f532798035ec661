#pragma once
// Stored passwords (key 2 and the password part of each key-5 entry) go into
// the settings store only in protected form. Each value is bound to its
// setting key, so a protected text copied under another key, or read with
// another user's key file, comes back as "".

#include <memory>
#include <string>
#include <string_view>

namespace zov::os {
class DataProtector;
}

namespace quorvel::app {

// The protector of the current user (key file under the user's config folder).
zov::os::DataProtector& DefaultDataProtector();

class PasswordProtection {
 public:
  // `protector` defaults to DefaultDataProtector(); it must outlive this.
  explicit PasswordProtection(int setting_key, zov::os::DataProtector* protector = nullptr);

  // The protected text; "" for an empty password, and "" (logged, never the
  // clear text) when protection is impossible.
  std::string Protect(std::string_view password) const;
  // The password, or "" when the text does not unprotect.
  std::string Unprotect(std::string_view protected_text) const;

 private:
  std::string purpose_;
  zov::os::DataProtector* protector_;
};

}  // namespace quorvel::app
