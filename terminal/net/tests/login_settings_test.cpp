#include "net/login_settings.h"

#include <gtest/gtest.h>

#include <map>

#include "net/transport_security.h"

using quorvel::net::DefaultServerHost;
using quorvel::net::ISecretProtector;
using quorvel::net::ISettingsStore;
using quorvel::net::kKeyLoginAccountList;
using quorvel::net::kKeyPassword;
using quorvel::net::LoginSettings;
using quorvel::net::ReadLoginSettings;
using quorvel::net::ReadSavedAccounts;
using quorvel::net::SavedAccount;
using quorvel::net::WriteLoginSettings;

namespace {

class MemoryStore final : public ISettingsStore {
 public:
  std::string ReadValue(int key) override {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
  }
  bool SetValue(int key, const std::string& value, const std::string& remark) override {
    values[key] = value;
    remarks[key] = remark;
    writes.push_back(key);
    return true;
  }
  std::map<int, std::string> values;
  std::map<int, std::string> remarks;
  std::vector<int> writes;
};

// Stands in for the platform's protection: hex behind a prefix naming the
// key, so the stored form never holds the separators, never equals the clear
// text and does not unprotect under another key.
class HexProtector final : public ISecretProtector {
 public:
  std::string Protect(int key, std::string_view plain) override {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "v" + std::to_string(key) + ":";
    for (unsigned char c : plain) {
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
    return out;
  }
  std::string Unprotect(int key, std::string_view text) override {
    const std::string prefix = "v" + std::to_string(key) + ":";
    if (text.substr(0, prefix.size()) != prefix || (text.size() - prefix.size()) % 2 != 0) return {};
    std::string out;
    for (size_t idx = prefix.size(); idx + 1 < text.size(); idx += 2) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(idx, 2)), nullptr, 16)));
    }
    return out;
  }
};

TEST(SavedAccounts, DamagedPiecesAreSkipped) {
  const std::string text = std::string("a\x01p1") + "\x02" + "\x02" + "b" + "\x02" + "\x01x";
  const auto accounts = ParseSavedAccounts(text);
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts[0], (SavedAccount{"a", "p1"}));
  EXPECT_TRUE(ParseSavedAccounts("").empty());
}

TEST(SavedAccounts, PasswordKeepsFurtherSeparatorsAndRoundTrips) {
  const std::vector<SavedAccount> accounts = {{"a", "p\x01q"}, {"b", "r"}};
  EXPECT_EQ(ParseSavedAccounts(SerializeSavedAccounts(accounts)), accounts);
}

TEST(SaveLoginAccountHistory, NewestFirstNoDuplicatesAtMostTen) {
  MemoryStore store;
  HexProtector protector;
  for (int idx = 1; idx <= 11; ++idx) {
    SaveLoginAccountHistory(store, protector, "user" + std::to_string(idx), "pw");
  }
  auto accounts = ParseSavedAccounts(store.values[kKeyLoginAccountList]);
  ASSERT_EQ(accounts.size(), 10u);
  EXPECT_EQ(accounts.front().login_name, "user11");
  EXPECT_EQ(accounts.back().login_name, "user2");  // the eleventh dropped the oldest
  EXPECT_EQ(store.remarks[kKeyLoginAccountList], "login_account_list");

  SaveLoginAccountHistory(store, protector, "user5", "new\x01pw");
  accounts = ParseSavedAccounts(store.values[kKeyLoginAccountList]);
  ASSERT_EQ(accounts.size(), 10u);
  EXPECT_EQ(accounts.front().login_name, "user5");
  EXPECT_EQ(protector.Unprotect(kKeyLoginAccountList, accounts.front().password), "new\x01pw");
  EXPECT_EQ(std::count_if(accounts.begin(), accounts.end(), [](auto& a) { return a.login_name == "user5"; }),
            1);

  const auto clear = ReadSavedAccounts(store, protector);
  EXPECT_EQ(clear.front(), (SavedAccount{"user5", "new\x01pw"}));
  EXPECT_EQ(store.values[kKeyLoginAccountList].find("new"), std::string::npos);  // stored protected only

  SaveLoginAccountHistory(store, protector, "", "pw");  // an empty name changes nothing
  EXPECT_EQ(ParseSavedAccounts(store.values[kKeyLoginAccountList]).front().login_name, "user5");
}

TEST(LoginSettings, PasswordIsStoredProtectedAndKeysInOrder) {
  MemoryStore store;
  HexProtector protector;
  WriteLoginSettings(store, protector, {"138-0013-8000", "secret", true, "10.0.0.1", "10.0.0.1:9180"});
  EXPECT_EQ(store.writes, (std::vector<int>{1, 2, 3, 4, 24}));
  EXPECT_EQ(store.values[kKeyPassword].find("secret"), std::string::npos);
  const LoginSettings read = ReadLoginSettings(store, protector);
  EXPECT_EQ(read.password, "secret");
  EXPECT_TRUE(read.auto_login);
  EXPECT_EQ(read.market_server_address, "10.0.0.1:9180");

  store.values[kKeyPassword] = "damaged";
  EXPECT_EQ(ReadLoginSettings(store, protector).password, "");
}

TEST(QuoteServerAddress, NormalisedAndPorts) {
  EXPECT_EQ(NormalizeQuoteServerAddress("ws://10.0.0.8", ""), "10.0.0.8:9080");
  EXPECT_EQ(NormalizeQuoteServerAddress("  10.0.0.8:9180 ", ""), "10.0.0.8:9180");
  EXPECT_EQ(NormalizeQuoteServerAddress("", "10.0.0.1"), "10.0.0.1:9080");
  EXPECT_EQ(NormalizeQuoteServerAddress("", ""), DefaultServerHost() + ":9080");
  struct Row {
    const char* address;
    int port;
  } rows[] = {{"10.0.0.8:9180", 9180}, {"10.0.0.8", 9080},       {"10.0.0.8:", 9080},
              {"10.0.0.8:abc", 9080},  {"10.0.0.8:7000x", 7000}, {"h:99999999999", 9080}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.address);
    EXPECT_EQ(PortOfAddress(row.address), row.port);
  }
}

}  // namespace

namespace {

TEST(PlaintextServers, TheSwitchIsKeptPerHostAndBecomesThePolicy) {
  MemoryStore store;
  EXPECT_FALSE(quorvel::net::IsServerPlaintext(store, "203.0.113.7:18080"));
  EXPECT_TRUE(quorvel::net::SetServerPlaintext(store, "http://LAN.Example.net:18080/", true));
  EXPECT_TRUE(quorvel::net::SetServerPlaintext(store, "203.0.113.7", true));
  EXPECT_TRUE(quorvel::net::SetServerPlaintext(store, "203.0.113.7:9000", true));  // one host, once
  EXPECT_FALSE(quorvel::net::SetServerPlaintext(store, "  ", true));
  EXPECT_EQ(store.remarks[quorvel::net::kKeyPlaintextServers], "plaintext_servers");
  EXPECT_EQ(quorvel::net::ReadPlaintextServers(store),
            (std::vector<std::string>{"203.0.113.7", "lan.example.net"}));
  EXPECT_TRUE(quorvel::net::IsServerPlaintext(store, "lan.example.net"));

  quorvel::net::ApplyStoredTransportSecurity(store);
  EXPECT_FALSE(quorvel::net::UsesTls("lan.example.net:8400"));
  EXPECT_FALSE(quorvel::net::UsesTls("ws://203.0.113.7:8601/"));
  EXPECT_TRUE(quorvel::net::UsesTls("203.0.113.8:8400"));

  EXPECT_TRUE(quorvel::net::SetServerPlaintext(store, "lan.example.net", false));
  EXPECT_EQ(quorvel::net::ReadPlaintextServers(store), std::vector<std::string>{"203.0.113.7"});
  quorvel::net::ApplyStoredTransportSecurity(store);
  EXPECT_TRUE(quorvel::net::UsesTls("lan.example.net:8400"));
  quorvel::net::SetTransportSecurity({});
}

TEST(PlaintextServers, AStoredLineThatIsNoHostIsSkipped) {
  MemoryStore store;
  store.values[quorvel::net::kKeyPlaintextServers] =
      "\n\n203.0.113.7\n" + std::string(300, 'a') + "\nb.example";
  EXPECT_EQ(quorvel::net::ReadPlaintextServers(store),
            (std::vector<std::string>{"203.0.113.7", "b.example"}));
}

}  // namespace
