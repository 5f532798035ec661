#pragma once
// The token the strategy centre's login returned. Every service call carries
// it as the "x-session-token" metadata, so the data centre and the trading
// centre can tell whose strategies a call may name; a peer that does not read
// it ignores it. It is never logged and never the password.

#include <string>

namespace quorvel::net {

inline constexpr const char* kSessionTokenMetadata = "x-session-token";

// Empty before a login and after ClearSessionToken.
std::string SessionToken();
void SetSessionToken(std::string token);
void ClearSessionToken();

}  // namespace quorvel::net
