/*
 * Turns a typed phone number into bare digits with a country code and matches them against the
 * accepted patterns; separately, hashes an id and password into one hex digest.
 */
#include "net/login_name.h"

#include <openssl/evp.h>

#include <regex>

#include "zov/hex_text.h"

using quorvel::net::LoginNameResult;

LoginNameResult NormalizeLoginName(std::string_view input, bool uae_rules) {
  LoginNameResult result;
  std::string digits;
  for (char c : input) {
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
    } else if (c == ' ' || c == '(' || c == ')' || c == '+' || c == '-') {
      continue;
    } else {
      return result;  // any other byte: not a phone number
    }
  }
  if (digits.empty()) return result;
  if (digits.size() == 8 && digits[0] >= '4' && digits[0] <= '9') {
    digits = "852" + digits;  // Hong Kong local form
  } else if (uae_rules && digits.size() == 10 && digits.compare(0, 2, "05") == 0) {
    // The country code replaces the leading 0: 0501234567 becomes 971501234567.
    digits = "971" + digits.substr(1);
  } else if (uae_rules && digits.size() == 9 && digits[0] == '5') {
    digits = "971" + digits;
  }
  static const std::regex kMainland("^1\\d{10}$");
  static const std::regex kHongKong("^852[456789]\\d{7}$");
  static const std::regex kUae("^9715\\d{8}$");
  result.accepted = std::regex_match(digits, kMainland) || std::regex_match(digits, kHongKong) ||
                    (uae_rules && std::regex_match(digits, kUae));
  // The digits go back even when no pattern matched; they stay empty only for input without digits
  // or with a foreign byte.
  result.digits = std::move(digits);
  return result;
}

std::string quorvel::net::PasswordDigest(std::string_view id, std::string_view password) {
  std::string text;
  text.reserve(id.size() + password.size() + 1);
  // The id is hashed in too, so one password gives different digests under different ids.
  text.append(id).append(":").append(password);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  return zov::HexOf(std::string_view(reinterpret_cast<const char*>(digest), length));
}
