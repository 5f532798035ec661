#include "quorvel/gateway/frame_steps/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <thread>

namespace quorvel::gateway {
namespace {

long ReadPid(int fd) {
  char text[32] = {};
  const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  if (got <= 0) return 0;
  return std::strtol(text, nullptr, 10);
}

// The value of `long_name`/`short_name` in argv ("--id 5", "--id=5", "-i 5", "-i5").
std::string OptionValue(int argc, char** argv, std::string_view long_name, std::string_view short_name) {
  std::string value;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == long_name || arg == short_name) && i + 1 < argc) {
      value = argv[++i];
    } else if (arg.size() > long_name.size() + 1 && arg.substr(0, long_name.size()) == long_name &&
               arg[long_name.size()] == '=') {
      value = std::string(arg.substr(long_name.size() + 1));
    } else if (arg.size() > short_name.size() && arg.substr(0, short_name.size()) == short_name &&
               arg[1] != '-') {
      value = std::string(arg.substr(short_name.size()));
    }
  }
  return value;
}

}  // namespace

std::string GatewayInstanceLockFolder() {
  return "/tmp/quorvel-gateway-" + std::to_string(::getuid());
}

std::string GatewayInstanceLockPath(const std::string& kind, int investor_id) {
  // Only the kind, the investor and the user name the file: every copy, whatever its
  // environment or settings file, meets the same lock.
  return GatewayInstanceLockFolder() + "/quorvel-" + kind + "-" + std::to_string(investor_id) + ".lock";
}

GatewayInstanceLock HoldGatewayInstanceLock(const std::string& path) {
  GatewayInstanceLock out;
  // The folder sits in a place every user writes: it must be this user's own, and private.
  const std::string folder = std::filesystem::path(path).parent_path().string();
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    out.error = folder + ": " + std::strerror(errno);
    return out;
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    out.error = folder + ": 不是本用户私有的文件夹";
    return out;
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    out.error = std::strerror(errno);
    return out;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err != EWOULDBLOCK) {
      out.error = std::strerror(err);
      ::close(fd);
      return out;
    }
    // The owner writes its pid right after it took the lock.
    for (int tries = 0; tries < 50 && out.owner_pid == 0; ++tries) {
      out.owner_pid = ReadPid(fd);
      if (out.owner_pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fd);
    if (out.owner_pid == 0) out.owner_pid = -1;
    return out;
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 ||
      ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    // Held all the same: a copy that finds no pid still stays out.
  }
  out.held = true;  // the descriptor stays open until the process ends
  return out;
}

int GatewayInstanceLockExitCode(const std::string& kind, int argc, char** argv) {
  const std::string id_text = OptionValue(argc, argv, "--id", "-i");
  char* end = nullptr;
  const long investor_id = std::strtol(id_text.c_str(), &end, 10);
  if (id_text.empty() || *end != '\0' || investor_id <= 0) return -1;
  const auto lock = HoldGatewayInstanceLock(GatewayInstanceLockPath(kind, static_cast<int>(investor_id)));
  if (lock.held) return -1;
  if (lock.owner_pid != 0) {
    std::fprintf(stderr, "投资者 %ld 的网关已在运行 (pid %ld)\n", investor_id, lock.owner_pid);
    return 2;
  }
  // A lock that cannot even be tried (no such folder, no rights) stops nothing.
  std::fprintf(stderr, "网关运行锁无法使用: %s\n", lock.error.c_str());
  return -1;
}

}  // namespace quorvel::gateway
