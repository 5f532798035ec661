// Login settings and saved accounts as the settings store hands them back:
// the input is split at NUL bytes into the values of the login keys.

#include <map>
#include <string>
#include <vector>

#include "app/password_protection.h"
#include "fuzz_support.h"
#include "net/login_settings.h"
#include "zov/os/data_protector.h"

using quorvel::net::ISecretProtector;
using quorvel::net::ISettingsStore;
using quorvel::net::kKeyAutoLogin;
using quorvel::net::kKeyLoginAccountList;
using quorvel::net::kKeyLoginId;
using quorvel::net::kKeyMarketServerAddress;
using quorvel::net::kKeyPassword;
using quorvel::net::kKeyServerAddress;
using quorvel::net::LoginSettings;
using quorvel::net::ReadLoginSettings;
using quorvel::net::ReadSavedAccounts;
using quorvel::net::WriteLoginSettings;

namespace {

// Backs the settings store with a map, so each fuzz run starts with no settings and touches no
// store file.
class MemoryStore final : public ISettingsStore {
 public:
  // Uses find rather than operator[], so reading a missing key adds no entry; a missing key and an
  // empty value look the same to the caller.
  std::string ReadValue(int key) override {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
  }
  // The unnamed third argument is dropped, and the constant true means a refused write is not
  // exercised here.
  bool SetValue(int key, const std::string& value, const std::string&) override {
    values[key] = value;
    return true;
  }
  std::map<int, std::string> values;
};

class Protector final : public ISecretProtector {
 public:
  // Builds a new PasswordProtection for each call; what lasts between calls is the key holder from
  // Keys(), which Unprotect shares.
  std::string Protect(int setting_key, std::string_view plain) override {
    return quorvel::app::PasswordProtection(setting_key, &Keys()).Protect(plain);
  }
  std::string Unprotect(int setting_key, std::string_view text) override {
    return quorvel::app::PasswordProtection(setting_key, &Keys()).Unprotect(text);
  }
  // The local static is built on first use and then serves every later input in the process, so
  // its key folder is not set up anew for each run.
  static zov::os::DataProtector& Keys() {
    static zov::os::DataProtector keys((quorvel::fuzz::ScratchDir() / "keys").string());
    return keys;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quorvel::fuzz::QuietProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Returning -1 tells libFuzzer to leave the input out of the corpus.
  if (size > 16384) return -1;
  const std::string_view text = quorvel::fuzz::AsText(data, size);
  MemoryStore store;
  // The order here is the input format: the first piece becomes the account list, the second the
  // login id, and so on. Reordering changes what existing corpus inputs mean.
  const int keys[] = {kKeyLoginAccountList, kKeyLoginId,       kKeyPassword,
                      kKeyAutoLogin,        kKeyServerAddress, kKeyMarketServerAddress};
  const auto values = quorvel::fuzz::SplitAtNul(text, std::size(keys));
  for (size_t idx = 0; idx < std::size(keys); ++idx) store.values[keys[idx]] = values[idx];

  const auto parsed = ParseSavedAccounts(store.values[kKeyLoginAccountList]);
  // Compares the two parsed results, not the raw text, so parsing may drop or tidy malformed
  // input, but whatever it kept must survive being written and parsed again. The trap turns a
  // mismatch into a crash the fuzzer records.
  if (ParseSavedAccounts(SerializeSavedAccounts(parsed)) != parsed) __builtin_trap();  // round trip holds

  Protector protector;
  LoginSettings settings = ReadLoginSettings(store, protector);
  ReadSavedAccounts(store, protector);
  NormalizeQuoteServerAddress(settings.market_server_address, settings.server_address);
  PortOfAddress(settings.server_address);
  WriteLoginSettings(store, protector, settings);
  SaveLoginAccountHistory(store, protector, settings.login_id, "pw");
  // Reads again after both writes, so this pass sees the store as the login code left it, not just
  // as the fuzz input filled it.
  ReadSavedAccounts(store, protector);
  return 0;
}
