/*
 * Joins login and password with a colon, hashes them with OpenSSL's SHA-256 and returns hex text;
 * two helpers check and compare such text.
 */
#include "sandbox/core/password_digest.h"

#include <openssl/evp.h>

#include "zov/hex_text.h"

namespace sandbox {

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  return zov::HexOf(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string PasswordDigest(std::string_view login, std::string_view password) {
  std::string text;
  text.reserve(login.size() + password.size() + 1);
  text.append(login).append(":").append(password);
  return Sha256Hex(text);
}

bool IsDigestForm(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    // Capital A to F are refused too.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool DigestEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Collects the differences of all positions, so the loop doesn't stop at the first mismatch.
  for (size_t idx = 0; idx < a.size(); ++idx) diff |= static_cast<unsigned char>(a[idx] ^ b[idx]);
  return diff == 0;
}

}  // namespace sandbox
