#include "net/session_token.h"

#include <mutex>

namespace quorvel::net {
namespace {
std::mutex g_mutex;
std::string g_token;
}  // namespace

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

}  // namespace quorvel::net
