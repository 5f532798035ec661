#pragma once
// The system's running processes as /proc shows them: listing, finding by
// executable and exact arguments, and stopping processes we did not start.

#include <sys/types.h>
#include <zov/result.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zov::os {

struct ProcessInfo {
  pid_t pid = 0;
  // Target of /proc/<pid>/exe; empty when it cannot be read (another
  // user's process, a kernel thread).
  std::string exe_path;
  // The command line as separate arguments, argv[0] first.
  std::vector<std::string> args;

  // Last element of exe_path, or of argv[0] when exe_path is unknown.
  std::string ExeName() const;
};

// Every process under proc_root that has a numeric folder, in pid order.
// Processes that vanish while being read are skipped.
std::vector<ProcessInfo> ListProcesses(const std::string& proc_root = "/proc");

// Reads one process's arguments from <proc_root>/<pid>/cmdline.
Result<std::vector<std::string>> ReadProcessArguments(pid_t pid, const std::string& proc_root = "/proc");

// True when `info` runs `executable`: a path with '/' is compared with the
// whole exe path, a bare name with its last element.
bool RunsExecutable(const ProcessInfo& info, std::string_view executable, bool ignore_case = false);

// Processes running `executable` whose arguments after argv[0] equal `args`
// exactly; with nullopt any arguments match.
std::vector<pid_t> FindProcesses(std::string_view executable,
                                 const std::optional<std::vector<std::string>>& args,
                                 const std::string& proc_root = "/proc");

// True while the process exists and is not a zombie.
bool IsProcessAlive(pid_t pid);

enum class StopOutcome {
  kNotRunning,  // there was nothing to stop
  kStopped,     // ended after SIGTERM within the grace time
  kKilled,      // ended after SIGKILL
  kFailed,      // still there (no permission, or stuck in the kernel)
};

// SIGTERM, then SIGKILL when the process is still alive after grace_ms;
// waits up to kill_wait_ms for it to disappear after the kill.
StopOutcome StopProcess(pid_t pid, int grace_ms, int kill_wait_ms = 2000);

}  // namespace zov::os
