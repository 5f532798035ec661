#pragma once
// Login settings and saved accounts in the local settings store. The store
// and the data protection are reached through small interfaces; the settings
// database and the platform's protector implement them.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::net {

// The settings store as this code needs it: text values under integer keys.
class ISettingsStore {
 public:
  virtual ~ISettingsStore() = default;
  // Empty text for a missing or unreadable key.
  virtual std::string ReadValue(int key) = 0;
  virtual bool SetValue(int key, const std::string& value, const std::string& remark) = 0;
};

// Per-user data protection of the passwords stored under `setting_key`
// (a protected text may be bound to its key); an unprotect failure reads as empty.
class ISecretProtector {
 public:
  virtual ~ISecretProtector() = default;
  virtual std::string Protect(int setting_key, std::string_view plain) = 0;
  virtual std::string Unprotect(int setting_key, std::string_view protected_text) = 0;
  // Why a stored secret did not unprotect, as the login dialog says it.
  virtual std::string UnreadableReason() const { return "保存的密码无法解密"; }
};

// Settings keys of the login.
enum LoginSettingKey : int {
  kKeyLoginId = 1,
  kKeyPassword = 2,
  kKeyAutoLogin = 3,
  kKeyServerAddress = 4,
  kKeyLoginAccountList = 5,
  kKeyMarketServerAddress = 24,
  kKeyPlaintextServers = 43,  // the hosts the user turned TLS off for, one a line
};

struct SavedAccount {
  std::string login_name;
  std::string password;  // as stored: protected form
  bool operator==(const SavedAccount&) const = default;
};

inline constexpr size_t kMaxSavedAccounts = 10;

// Host used wherever the server address is empty. A build setting; loopback
// unless the build says otherwise.
std::string DefaultServerHost();

}  // namespace quorvel::net

std::vector<quorvel::net::SavedAccount> ParseSavedAccounts(std::string_view text);
std::string SerializeSavedAccounts(const std::vector<quorvel::net::SavedAccount>& accounts);

// Records a successful login at the front of the saved list (key 5); the
// password is given in clear and stored protected.
void SaveLoginAccountHistory(quorvel::net::ISettingsStore& store, quorvel::net::ISecretProtector& protector,
                             const std::string& login_name, const std::string& password);

namespace quorvel::net {

// The saved accounts of key 5 with their passwords unprotected (empty where
// a password does not unprotect), newest first.
std::vector<SavedAccount> ReadSavedAccounts(ISettingsStore& store, ISecretProtector& protector);

}  // namespace quorvel::net

std::string NormalizeQuoteServerAddress(std::string_view market_address, std::string_view server_address);
int PortOfAddress(std::string_view address);
// The quote server on the login server's host: "{host}:{port}". The server may
// be a host, host:port or a URL; empty gives the default host.
std::string QuoteServerOnHostOf(std::string_view server_address, int port);

namespace quorvel::net {

// What the login dialog stored (keys 1 to 4 and 24), password unprotected.
struct LoginSettings {
  std::string login_id;
  std::string password;
  bool auto_login = false;
  std::string server_address;
  std::string market_server_address;
  bool password_unreadable = false;  // one was stored but did not unprotect
};
LoginSettings ReadLoginSettings(ISettingsStore& store, ISecretProtector& protector);

// The per-server TLS switch (key 43). A server whose host is not loopback is
// reached over TLS unless the user turned it off here; its connections then
// show as unencrypted in the status bar.
bool IsServerPlaintext(ISettingsStore& store, std::string_view server_address);
// False when the address names no host.
bool SetServerPlaintext(ISettingsStore& store, std::string_view server_address, bool plaintext);
std::vector<std::string> ReadPlaintextServers(ISettingsStore& store);
// The transport policy of the stored switches (the environment's CA file and remote hosts kept);
// start-up installs it before the first connection.
void ApplyStoredTransportSecurity(ISettingsStore& store);
// Writes keys 1, 2, 3, 4, 24 in this order, the password protected.
void WriteLoginSettings(ISettingsStore& store, ISecretProtector& protector, const LoginSettings& settings);

}  // namespace quorvel::net
