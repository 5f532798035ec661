#include <pwd.h>
#include <unistd.h>
#include <zov/os/user_paths.h>

#include <cstdlib>
#include <vector>

namespace zov::os {
namespace {

std::string XdgDir(const char* variable, const char* fallback_under_home) {
  const char* value = std::getenv(variable);
  // Relative values are invalid by the XDG rules and must be ignored.
  if (value && value[0] == '/') return value;
  std::string home = UserHomeDir();
  return home.empty() ? std::string() : home + "/" + fallback_under_home;
}

}  // namespace

std::string ExecutablePath() {
  std::vector<char> buffer(4096);
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
  return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string ExecutableDir() {
  std::string path = ExecutablePath();
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string UserHomeDir() {
  const char* home = std::getenv("HOME");
  if (home && home[0]) return home;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir) {
    return found->pw_dir;
  }
  return {};
}

std::string UserConfigDir() {
  return XdgDir("XDG_CONFIG_HOME", ".config");
}
std::string UserDataDir() {
  return XdgDir("XDG_DATA_HOME", ".local/share");
}
std::string UserCacheDir() {
  return XdgDir("XDG_CACHE_HOME", ".cache");
}
std::string UserStateDir() {
  return XdgDir("XDG_STATE_HOME", ".local/state");
}

}  // namespace zov::os
