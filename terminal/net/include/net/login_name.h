#pragma once
// Phone login names: the canonical digits the strategy centre knows.

#include <string>
#include <string_view>

namespace quorvel::net {

struct LoginNameResult {
  bool accepted = false;
  std::string digits;  // canonical digits; empty when the input had a bad character or no digit
};

}  // namespace quorvel::net

// Mainland China, Hong Kong and (unless `uae_rules` is false, as in the
// second brand) UAE mobile numbers.
quorvel::net::LoginNameResult NormalizeLoginName(std::string_view input, bool uae_rules = true);

// Lowercase hex SHA-256 of "{id}:{password}"; what the user operations send
// in place of a password.
namespace quorvel::net {
std::string PasswordDigest(std::string_view id, std::string_view password);
}  // namespace quorvel::net
