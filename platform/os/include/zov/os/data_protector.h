#pragma once
// Per-user protection of small secrets (stored passwords): AES-256-GCM with
// a random key kept in the desktop keyring (a Secret Service) where one runs,
// else in a 0600 file in a folder of its own, never beside the secrets it
// protects. A key found in a file is moved into the keyring. Protected
// text is "v1:" followed by Base64 of nonce, cipher text and tag. A purpose
// text is bound into each value, so a value copied to another purpose (or
// another user's key) does not unprotect.

#include <zov/result.h>

#include <mutex>
#include <string>
#include <string_view>

namespace zov::os {

enum class KeyStore {
  kFile,         // the key file only
  kKeyringAuto,  // the keyring when a session bus is named, else the key file
};

class DataProtector {
 public:
  // Folder of the key file. Empty: the user's key, in the keyring where
  // usable, else in <UserConfigDir()>/quorvel-keys, to which a key file left
  // beside the secrets in <UserConfigDir()>/quorvel is moved. A key file in
  // `legacy_key_dir` is moved into `key_dir` the same way.
  explicit DataProtector(std::string key_dir = {}, KeyStore store = KeyStore::kFile,
                         std::string legacy_key_dir = {});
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

  // Full path of the key file; also the key's name in the keyring.
  const std::string& key_path() const { return key_path_; }
  // Where the loaded key came from: "keyring", "file", or "" before a key is loaded.
  std::string key_source() const;

  static constexpr std::string_view kPrefix = "v1:";
  static constexpr const char* kKeyFileName = "protect.key";

 private:
  Status LoadKey(bool create);
  Status LoadFileKey(bool create);
  Status LoadKeyringKey(bool create);

  std::string key_dir_;
  std::string key_path_;
  std::string legacy_key_path_;
  KeyStore store_ = KeyStore::kFile;
  bool from_keyring_ = false;
  mutable std::mutex mutex_;
  unsigned char key_[32] = {};
  bool have_key_ = false;
};

}  // namespace zov::os
