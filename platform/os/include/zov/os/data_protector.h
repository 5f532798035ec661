#pragma once
// Per-user protection of small secrets (stored passwords): AES-256-GCM with
// a random key kept in a 0600 file in the user's config folder. Protected
// text is "v1:" followed by Base64 of nonce, cipher text and tag. A purpose
// text is bound into each value, so a value copied to another purpose (or
// another user's key) does not unprotect.

#include <zov/result.h>

#include <mutex>
#include <string>
#include <string_view>

namespace zov::os {

class DataProtector {
 public:
  // Folder of the key file; empty means <UserConfigDir()>/quorvel.
  explicit DataProtector(std::string key_dir = {});
  ~DataProtector();
  DataProtector(const DataProtector&) = delete;
  DataProtector& operator=(const DataProtector&) = delete;

  // The protected text; "" for an empty secret. Creates the key file on
  // first use. Fails (never falling back to clear text) when no key can be
  // made or read.
  Result<std::string> Protect(std::string_view secret, std::string_view purpose = {});
  // The secret, or "" on any failure: damaged text, wrong purpose, another
  // key, a missing or unsafe key file. Never creates a key.
  std::string Unprotect(std::string_view text, std::string_view purpose = {});

  // Full path of the key file.
  const std::string& key_path() const { return key_path_; }

  static constexpr std::string_view kPrefix = "v1:";
  static constexpr const char* kKeyFileName = "protect.key";

 private:
  Status LoadKey(bool create);

  std::string key_dir_;
  std::string key_path_;
  std::mutex mutex_;
  unsigned char key_[32] = {};
  bool have_key_ = false;
};

}  // namespace zov::os
