#pragma once
// Phone login names: the canonical digits the strategy centre knows.

#include <string>
#include <string_view>

struct LoginNameResult {
  bool accepted = false;
  std::string digits;  // canonical digits; empty when the input had a bad character or no digit
};

// Mainland China, Hong Kong and (unless `uae_rules` is false, as in the
// second brand) UAE mobile numbers.
LoginNameResult NormalizeLoginName(std::string_view input, bool uae_rules = true);

// Lowercase hex SHA-256 of "{id}:{password}"; what the user operations send
// in place of a password.
std::string PasswordDigest(std::string_view id, std::string_view password);
