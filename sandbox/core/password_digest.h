#pragma once
// Password digests as the terminal sends them: lowercase hex SHA-256 of
// "{login}:{password}". The sandbox stores only these, never a password.

#include <string>
#include <string_view>

namespace sandbox {

std::string Sha256Hex(std::string_view bytes);
std::string PasswordDigest(std::string_view login, std::string_view password);
// 64 lowercase hexadecimal characters.
bool IsDigestForm(std::string_view text);
// Constant-time comparison, so a refused login says nothing about how close it was.
bool DigestEquals(std::string_view a, std::string_view b);

}  // namespace sandbox
