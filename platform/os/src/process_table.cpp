#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <zov/ascii_text.h>
#include <zov/os/process_table.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace zov::os {
namespace {

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string BaseName(std::string_view path) {
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool SameText(std::string_view a, std::string_view b, bool ignore_case) {
  return ignore_case ? EqualsIgnoreCase(a, b) : a == b;
}

std::string ReadExeLink(const std::string& proc_dir) {
  char buffer[4096];
  ssize_t n = ::readlink((proc_dir + "/exe").c_str(), buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  std::string path(buffer, static_cast<size_t>(n));
  // A replaced or removed binary shows with this suffix.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

std::optional<pid_t> ParsePid(const char* name) {
  if (!name || !*name) return std::nullopt;
  long value = 0;
  for (const char* p = name; *p; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    value = value * 10 + (*p - '0');
    if (value > 1 << 30) return std::nullopt;
  }
  return value > 0 ? std::optional<pid_t>(static_cast<pid_t>(value)) : std::nullopt;
}

// A /proc file read with plain system calls: the process behind it may vanish
// mid-read, which a stream turns into an exception.
std::optional<std::string> ReadProcFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof(buffer));
    if (got > 0) {
      text.append(buffer, static_cast<size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return text;
}

}  // namespace

std::string ProcessInfo::ExeName() const {
  if (!exe_path.empty()) return BaseName(exe_path);
  return args.empty() ? std::string() : BaseName(args[0]);
}

Result<std::vector<std::string>> ReadProcessArguments(pid_t pid, const std::string& proc_root) {
  std::string path = proc_root + "/" + std::to_string(pid) + "/cmdline";
  const auto contents = ReadProcFile(path);
  if (!contents) {
    return Result<std::vector<std::string>>::Fail(
        ESRCH, "cannot read the command line of process " + std::to_string(pid));
  }
  const std::string& raw = *contents;
  std::vector<std::string> args;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    args.emplace_back(raw, start, end - start);
    start = end + 1;
  }
  return args;
}

std::vector<ProcessInfo> ListProcesses(const std::string& proc_root) {
  std::vector<ProcessInfo> list;
  DIR* dir = ::opendir(proc_root.c_str());
  if (!dir) return list;
  while (dirent* entry = ::readdir(dir)) {
    auto pid = ParsePid(entry->d_name);
    if (!pid) continue;
    auto args = ReadProcessArguments(*pid, proc_root);
    if (!args) continue;
    ProcessInfo info;
    info.pid = *pid;
    info.exe_path = ReadExeLink(proc_root + "/" + entry->d_name);
    info.args = std::move(*args);
    list.push_back(std::move(info));
  }
  ::closedir(dir);
  std::sort(list.begin(), list.end(),
            [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
  return list;
}

bool RunsExecutable(const ProcessInfo& info, std::string_view executable, bool ignore_case) {
  if (executable.empty()) return false;
  bool whole_path = executable.find('/') != std::string_view::npos;
  auto matches = [&](std::string_view path) {
    return whole_path ? SameText(path, executable, ignore_case)
                      : SameText(BaseName(path), executable, ignore_case);
  };
  if (!info.exe_path.empty()) return matches(info.exe_path);
  return !info.args.empty() && matches(info.args[0]);
}

std::vector<pid_t> FindProcesses(std::string_view executable,
                                 const std::optional<std::vector<std::string>>& args,
                                 const std::string& proc_root) {
  std::vector<pid_t> found;
  for (const auto& info : ListProcesses(proc_root)) {
    if (!RunsExecutable(info, executable)) continue;
    if (args) {
      if (info.args.empty() || info.args.size() - 1 != args->size()) continue;
      if (!std::equal(args->begin(), args->end(), info.args.begin() + 1)) continue;
    }
    found.push_back(info.pid);
  }
  return found;
}

bool IsProcessAlive(pid_t pid) {
  if (pid <= 0) return false;
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  const auto contents = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
  if (!contents || contents->empty()) return false;
  const std::string text = contents->substr(0, contents->find('\n'));
  // The state follows the command name, which is in parentheses and may hold spaces.
  auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return true;
  char state = text[close + 2];
  return state != 'Z' && state != 'X';
}

StopOutcome StopProcess(pid_t pid, int grace_ms, int kill_wait_ms) {
  if (!IsProcessAlive(pid)) return StopOutcome::kNotRunning;
  auto wait_gone = [pid](int limit_ms) {
    const int64_t deadline = NowMs() + limit_ms;
    for (;;) {
      if (!IsProcessAlive(pid)) return true;
      if (NowMs() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  if (::kill(pid, SIGTERM) != 0 && errno == ESRCH) return StopOutcome::kNotRunning;
  if (wait_gone(grace_ms)) return StopOutcome::kStopped;
  if (::kill(pid, SIGKILL) != 0 && errno == ESRCH) return StopOutcome::kKilled;
  return wait_gone(kill_wait_ms) ? StopOutcome::kKilled : StopOutcome::kFailed;
}

}  // namespace zov::os
