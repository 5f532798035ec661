/*
 * Keeps the login form's data in the settings store: the last login, a list of recent accounts,
 * the server addresses and the hosts marked as plaintext. Passwords pass through the secret
 * protector on the way in and out, under the same settings key both times, while the other values
 * are stored as text. Lists are packed into a single string, so each has a parser and a writer
 * that must agree on the separators. The plaintext list takes effect on connections only once
 * ApplyStoredTransportSecurity copies it into the current transport security.
 */
#include "net/login_settings.h"

#include <fmt/format.h>
#include <zov/ascii_text.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "net/service_endpoints.h"
#include "net/transport_security.h"

using quorvel::net::DefaultServerHost;
using quorvel::net::ISecretProtector;
using quorvel::net::ISettingsStore;
using quorvel::net::kKeyAutoLogin;
using quorvel::net::kKeyLoginAccountList;
using quorvel::net::kKeyLoginId;
using quorvel::net::kKeyMarketServerAddress;
using quorvel::net::kKeyPassword;
using quorvel::net::kKeyPlaintextServers;
using quorvel::net::kKeyServerAddress;
using quorvel::net::kMaxSavedAccounts;
using quorvel::net::LoginSettings;
using quorvel::net::SavedAccount;

#ifndef QUORVEL_DEFAULT_SERVER_HOST
// Applies only when the build defines no host of its own.
#define QUORVEL_DEFAULT_SERVER_HOST "127.0.0.1"
#endif

namespace {
constexpr char kFieldSep = '\x01';
constexpr char kEntrySep = '\x02';

}  // namespace

std::string quorvel::net::DefaultServerHost() {
  return QUORVEL_DEFAULT_SERVER_HOST;
}

// Splits at kEntrySep, then each piece at its first kFieldSep: "a\x01p\x02b\x01q" gives a with p
// and b with q. Passwords come back as stored, still protected. Empty text is one empty piece,
// which is skipped, so the result is empty.
std::vector<SavedAccount> ParseSavedAccounts(std::string_view text) {
  std::vector<SavedAccount> accounts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(kEntrySep, start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    const size_t sep = piece.find(kFieldSep);
    // Pieces without a separator or without a login name are damage: skipped.
    if (sep != std::string_view::npos && sep > 0) {
      accounts.push_back({std::string(piece.substr(0, sep)), std::string(piece.substr(sep + 1))});
    }
    start = end + 1;
  }
  return accounts;
}

// The inverse of ParseSavedAccounts. Nothing is escaped, so no field may contain kEntrySep and no
// login name kFieldSep, or the list reads back split differently.
std::string SerializeSavedAccounts(const std::vector<SavedAccount>& accounts) {
  std::string text;
  for (size_t idx = 0; idx < accounts.size(); ++idx) {
    if (idx > 0) text.push_back(kEntrySep);
    text.append(accounts[idx].login_name).push_back(kFieldSep);
    text.append(accounts[idx].password);
  }
  return text;
}

// Moves the account to the front, so the list runs from the latest login to the oldest. The other
// entries are written back with their passwords still protected; only the new one goes through
// Protect.
void SaveLoginAccountHistory(ISettingsStore& store, ISecretProtector& protector,
                             const std::string& login_name, const std::string& password) {
  if (login_name.empty()) return;
  std::vector<SavedAccount> accounts = ParseSavedAccounts(store.ReadValue(kKeyLoginAccountList));
  for (auto it = accounts.begin(); it != accounts.end(); ++it) {
    if (it->login_name == login_name) {
      accounts.erase(it);
      break;
    }
  }
  accounts.insert(accounts.begin(),
                  SavedAccount{login_name, protector.Protect(kKeyLoginAccountList, password)});
  // The new entry is at the front, so the cut drops the account unused for longest.
  if (accounts.size() > kMaxSavedAccounts) accounts.resize(kMaxSavedAccounts);
  store.SetValue(kKeyLoginAccountList, SerializeSavedAccounts(accounts), "login_account_list");
}

std::vector<SavedAccount> quorvel::net::ReadSavedAccounts(ISettingsStore& store,
                                                          ISecretProtector& protector) {
  std::vector<SavedAccount> accounts = ParseSavedAccounts(store.ReadValue(kKeyLoginAccountList));
  for (SavedAccount& account : accounts)
    account.password = protector.Unprotect(kKeyLoginAccountList, account.password);
  return accounts;
}

std::string NormalizeQuoteServerAddress(std::string_view market_address, std::string_view server_address) {
  std::string_view text = zov::Trim(market_address);
  if (text.substr(0, 5) == "ws://") {
    text.remove_prefix(5);
  } else if (text.substr(0, 6) == "wss://") {
    text.remove_prefix(6);
  }
  if (text.empty()) return QuoteServerOnHostOf(server_address, 9080);
  if (text.find(':') != std::string_view::npos) return std::string(text);
  return fmt::format("{}:9080", text);
}

int PortOfAddress(std::string_view address) {
  const size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return 9080;
  const std::string tail(address.substr(colon + 1));
  // strtol sets errno on overflow but never clears it, so an old ERANGE would otherwise reject a
  // good port.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(tail.c_str(), &end, 10);
  // No number after the last colon, or one outside int, means the default port. Text after the
  // digits is ignored: "quote:8000/x" gives 8000.
  if (end == tail.c_str() || errno == ERANGE || value > INT_MAX || value < INT_MIN) return 9080;
  return static_cast<int>(value);
}

LoginSettings quorvel::net::ReadLoginSettings(ISettingsStore& store, ISecretProtector& protector) {
  LoginSettings settings;
  settings.login_id = store.ReadValue(kKeyLoginId);
  const std::string protected_password = store.ReadValue(kKeyPassword);
  settings.password =
      protected_password.empty() ? std::string() : protector.Unprotect(kKeyPassword, protected_password);
  // Tells a password that was stored but could not be recovered from one that was never stored;
  // both leave the password empty.
  settings.password_unreadable = !protected_password.empty() && settings.password.empty();
  settings.auto_login = std::atoi(store.ReadValue(kKeyAutoLogin).c_str()) != 0;
  settings.server_address = store.ReadValue(kKeyServerAddress);
  settings.market_server_address = store.ReadValue(kKeyMarketServerAddress);
  return settings;
}

void quorvel::net::WriteLoginSettings(ISettingsStore& store, ISecretProtector& protector,
                                      const LoginSettings& settings) {
  store.SetValue(kKeyLoginId, settings.login_id, "login_id");
  store.SetValue(kKeyPassword, protector.Protect(kKeyPassword, settings.password), "password");
  store.SetValue(kKeyAutoLogin, settings.auto_login ? "1" : "0", "auto_login");
  store.SetValue(kKeyServerAddress, settings.server_address, "server_address");
  store.SetValue(kKeyMarketServerAddress, settings.market_server_address, "market_server_address");
}

namespace {

constexpr size_t kMaxPlaintextServers = 32;
constexpr size_t kMaxHostLength = 253;

// The host of a server address in lower case; empty when it names none or holds a line break.
std::string PlaintextHostOf(std::string_view server_address) {
  std::string host = quorvel::net::HostOfAddress(NormalizeServerAddress(server_address));
  // The list is stored one host per line, so a host with a line break would read back as two.
  if (host.empty() || host.size() > kMaxHostLength || host.find_first_of("\r\n\x01\x02") != std::string::npos)
    return {};
  return host;
}

}  // namespace

// Every line goes through PlaintextHostOf again, so hand-edited or damaged entries are normalized
// or dropped. Duplicates keep their first place, and only accepted hosts count towards the limit.
std::vector<std::string> quorvel::net::ReadPlaintextServers(ISettingsStore& store) {
  std::vector<std::string> hosts;
  const std::string text = store.ReadValue(kKeyPlaintextServers);
  size_t begin = 0;
  while (begin < text.size() && hosts.size() < kMaxPlaintextServers) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string host = PlaintextHostOf(std::string_view(text).substr(begin, end - begin));
    if (!host.empty() && std::find(hosts.begin(), hosts.end(), host) == hosts.end())
      hosts.push_back(std::move(host));
    begin = end + 1;
  }
  return hosts;
}

bool quorvel::net::IsServerPlaintext(ISettingsStore& store, std::string_view server_address) {
  const std::string host = PlaintextHostOf(server_address);
  const auto hosts = ReadPlaintextServers(store);
  return !host.empty() && std::find(hosts.begin(), hosts.end(), host) != hosts.end();
}

// Returns false and writes nothing when the address names no host. Otherwise the list is
// rewritten, even if the host's state was already as asked.
bool quorvel::net::SetServerPlaintext(ISettingsStore& store, std::string_view server_address,
                                      bool plaintext) {
  const std::string host = PlaintextHostOf(server_address);
  if (host.empty()) return false;
  std::vector<std::string> hosts = ReadPlaintextServers(store);
  // Removing first serves both cases: it is the whole job for false, and for true it keeps the
  // host from being listed twice.
  hosts.erase(std::remove(hosts.begin(), hosts.end(), host), hosts.end());
  if (plaintext) {
    hosts.insert(hosts.begin(), host);
    // With 32 hosts stored, a new one makes 33 and the last in the list falls out.
    if (hosts.size() > kMaxPlaintextServers) hosts.resize(kMaxPlaintextServers);
  }
  std::string text;
  for (const auto& each : hosts) text += (text.empty() ? "" : "\n") + each;
  store.SetValue(kKeyPlaintextServers, text, "plaintext_servers");
  return true;
}

void quorvel::net::ApplyStoredTransportSecurity(ISettingsStore& store) {
  // Starts from the current settings so that only the host list changes and the other members
  // survive.
  TransportSecurity security = CurrentTransportSecurity();
  security.plaintext_hosts = ReadPlaintextServers(store);
  SetTransportSecurity(std::move(security));
}

std::string QuoteServerOnHostOf(std::string_view server_address, int port) {
  std::string host = quorvel::net::HostOfAddress(NormalizeServerAddress(server_address));
  // An empty address means the default host; a non-empty one from which no host could be taken is
  // used as typed.
  if (host.empty()) host = server_address.empty() ? DefaultServerHost() : std::string(server_address);
  // An IPv6 literal keeps its brackets, so the port stays apart from it.
  if (host.find(':') != std::string::npos) return fmt::format("[{}]:{}", host, port);
  return fmt::format("{}:{}", host, port);
}
