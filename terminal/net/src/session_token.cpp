/*
 * Holds the process-wide login session: token, API key, health and the callback that logs in
 * again. Calls report how they went, and RenewSession replaces a refused token, one thread at a
 * time. Where both locks are needed, g_renew_mutex is taken before g_mutex. Failure texts travel
 * separately, through a per-thread chain of scopes.
 */
#include "net/session_token.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <mutex>

namespace quorvel::net {
namespace {

std::mutex g_mutex;  // guards everything below but the renewal's own lock
std::string g_token;
std::string g_api_key;
SessionRenewer g_renewer;
SessionStatus g_status;
std::chrono::steady_clock::time_point g_refused_at;
std::string g_last_warned;

// One renewal at a time; the others wait for it and then use its token.
std::mutex g_renew_mutex;
// Set while this thread runs the renewer, so a refused call inside it returns at once instead of
// locking g_renew_mutex twice.
thread_local bool t_renewing = false;
thread_local CallFailureScope* t_scope = nullptr;

}  // namespace

std::string CallApiKey() {
  std::lock_guard lock(g_mutex);
  return g_api_key;
}

void SetCallApiKey(std::string key) {
  std::lock_guard lock(g_mutex);
  g_api_key = std::move(key);
}

std::string SessionToken() {
  std::lock_guard lock(g_mutex);
  return g_token;
}

void SetSessionToken(std::string token) {
  std::lock_guard lock(g_mutex);
  g_token = std::move(token);
}

void ClearSessionToken() {
  SetSessionToken({});
}

void SetSessionRenewer(SessionRenewer renewer) {
  std::lock_guard lock(g_mutex);
  g_renewer = std::move(renewer);
}

SessionStatus CurrentSessionStatus() {
  std::lock_guard lock(g_mutex);
  return g_status;
}

void MarkSessionUnverified() {
  std::lock_guard lock(g_mutex);
  if (g_status.health == SessionHealth::kGood || g_status.health == SessionHealth::kUnknown)
    g_status.health = SessionHealth::kLost;
}

// Token and API key stay; they have their own setters.
void ResetSessionState() {
  std::lock_guard lock(g_mutex);
  g_renewer = nullptr;
  g_status = SessionStatus{};
  g_last_warned.clear();
}

void NoteCallReached(bool carried_token) {
  // The renewal's own login proves nothing about the data calls.
  if (!carried_token || t_renewing) return;
  std::lock_guard lock(g_mutex);
  g_status.health = SessionHealth::kGood;
  g_status.message.clear();
  g_last_warned.clear();
}

void NoteCallUnreachable() {
  if (t_renewing) return;
  std::lock_guard lock(g_mutex);
  // A refusal must survive, since it is what keeps RenewSession's waiting time in force.
  if (g_status.health != SessionHealth::kRefused) g_status.health = SessionHealth::kLost;
}

// Pass the token that was refused. If two calls fail with A and the first renews to B, the second
// waits, sees B and returns true without a login.
bool RenewSession(const std::string& refused_token, std::string& error) {
  if (t_renewing) return false;
  std::lock_guard renewal(g_renew_mutex);
  SessionRenewer renewer;
  {
    std::lock_guard lock(g_mutex);
    if (!g_token.empty() && g_token != refused_token) return true;  // renewed meanwhile
    if (!g_renewer) return false;
    if (g_status.health == SessionHealth::kRefused &&
        std::chrono::steady_clock::now() - g_refused_at < std::chrono::milliseconds(kRenewRetryAfterMs)) {
      error = g_status.message;
      return false;
    }
    // Copied so it can run without g_mutex, which SetSessionToken needs during the login.
    renewer = g_renewer;
    g_status.health = SessionHealth::kRenewing;
  }
  spdlog::info("服务会话已失效，正在重新登录");
  t_renewing = true;
  std::string why;
  const bool ok = renewer(why);
  t_renewing = false;
  std::lock_guard lock(g_mutex);
  if (ok) {
    ++g_status.renewals;
    // Good only once a data call goes through with the new token.
    g_status.health = SessionHealth::kLost;
    g_status.message.clear();
    spdlog::info("重新登录成功");
    return true;
  }
  if (why.empty()) why = "重新登录失败";
  g_status.health = SessionHealth::kRefused;
  g_status.message = why;
  g_refused_at = std::chrono::steady_clock::now();
  error = why;
  // The same reason is logged once, until a call gets through or the state is reset.
  if (g_last_warned != why) {
    spdlog::warn("重新登录失败: {}", why);
    g_last_warned = why;
  }
  return false;
}

CallFailureScope::CallFailureScope() : outer_(t_scope) {
  t_scope = this;
}

CallFailureScope::~CallFailureScope() {
  t_scope = outer_;
}

// The innermost scope keeps the first text it gets; without a scope the text is dropped.
void CallFailureScope::Note(const std::string& text) {
  if (t_scope != nullptr && t_scope->text_.empty()) t_scope->text_ = text.empty() ? "服务调用失败" : text;
}

}  // namespace quorvel::net
