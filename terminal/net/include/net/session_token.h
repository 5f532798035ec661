#pragma once
// The token the strategy centre's login returned. Every service call carries
// it as the "x-session-token" metadata, so the data centre and the trading
// centre can tell whose strategies a call may name; a peer that does not read
// it ignores it. It is never logged and never the password.
//
// A restarted service forgets its sessions: a call it refuses for that
// (UNAUTHENTICATED, or a reply code of 1401) logs in again through the
// renewer start-up installs, and is made once more with the new token.

#include <cstdint>
#include <functional>
#include <string>

namespace quorvel::net {

inline constexpr const char* kSessionTokenMetadata = "x-session-token";
// The reply code of a service that does not know the session.
inline constexpr int kCodeSessionUnknown = 1401;

// A program that acts for one strategy rather than a logged-in user (the
// services' strategy runner) proves itself with the strategy's key instead:
// every call then carries it as the "x-api-key" metadata. Empty: none.
inline constexpr const char* kApiKeyMetadata = "x-api-key";
std::string CallApiKey();
void SetCallApiKey(std::string key);

// Empty before a login and after ClearSessionToken.
std::string SessionToken();
void SetSessionToken(std::string token);
void ClearSessionToken();

// Logs in again with the stored credentials; false with the refusal's text.
// Start-up installs it after the first login; an empty one removes it.
using SessionRenewer = std::function<bool(std::string& error)>;
void SetSessionRenewer(SessionRenewer renewer);

// What the status bar and the pages read of the services' session.
enum class SessionHealth {
  kUnknown,   // no call has told yet
  kGood,      // the last call that carried the token went through
  kLost,      // a call could not reach a service, or a link dropped: unverified
  kRenewing,  // logging in again
  kRefused,   // logging in again was refused; `message` says why
};
struct SessionStatus {
  SessionHealth health = SessionHealth::kUnknown;
  std::string message;
  uint64_t renewals = 0;  // logins made again so far
};
SessionStatus CurrentSessionStatus();
// A websocket of the same services dropped: the next call has to prove the session.
void MarkSessionUnverified();
// Back to kUnknown with no renewer (tests).
void ResetSessionState();

// Called by the one call path. `refused_token` is what the refused call
// carried; true when a newer token is in place (logged in here, or by
// another thread meanwhile). After a refused renewal, another is tried only
// `kRenewRetryAfter` later; until then this answers false at once.
inline constexpr int64_t kRenewRetryAfterMs = 3'000;
bool RenewSession(const std::string& refused_token, std::string& error);
void NoteCallReached(bool carried_token);
void NoteCallUnreachable();

// Collects the first failure of the service calls this thread makes while
// it lives, so a page that loads with several calls can say once why it
// shows nothing. Scopes nest; the innermost collects.
class CallFailureScope {
 public:
  CallFailureScope();
  ~CallFailureScope();
  CallFailureScope(const CallFailureScope&) = delete;
  CallFailureScope& operator=(const CallFailureScope&) = delete;

  bool failed() const { return !text_.empty(); }
  // The user-facing reason ("无法连接服务器", a login refusal, ...).
  const std::string& text() const { return text_; }
  // Called by the call path.
  static void Note(const std::string& text);

 private:
  CallFailureScope* outer_;
  std::string text_;
};

}  // namespace quorvel::net
