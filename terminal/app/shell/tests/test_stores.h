#pragma once
// In-memory settings and a visible protector for dialog tests.

#include <map>
#include <string>

#include "net/login_settings.h"

namespace quorvel::app::testing {

class MemorySettingsStore final : public quorvel::net::ISettingsStore {
 public:
  std::string ReadValue(int key) override {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
  }
  bool SetValue(int key, const std::string& value, const std::string&) override {
    values[key] = value;
    writes.push_back(key);
    return true;
  }
  std::map<int, std::string> values;
  std::vector<int> writes;
};

// "p<key>:" + text, so tests see that the password went through it.
class PrefixProtector final : public quorvel::net::ISecretProtector {
 public:
  std::string Protect(int key, std::string_view plain) override {
    return plain.empty() ? std::string() : "p" + std::to_string(key) + ":" + std::string(plain);
  }
  std::string Unprotect(int key, std::string_view text) override {
    std::string prefix = "p" + std::to_string(key) + ":";
    return text.rfind(prefix, 0) == 0 ? std::string(text.substr(prefix.size())) : std::string();
  }
};

}  // namespace quorvel::app::testing
