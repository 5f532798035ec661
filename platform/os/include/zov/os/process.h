#pragma once
// Child processes started from an argument vector (never through a shell),
// with optional pipes, their own process group and time-limited waits.

#include <sys/types.h>
#include <zov/os/unique_fd.h>
#include <zov/result.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zov::os {

// How one of the child's standard streams is connected.
enum class StdioMode {
  kInherit,  // share the parent's stream
  kNull,     // /dev/null
  kPipe,     // a pipe the parent reads or writes
};

struct SpawnOptions {
  // argv[0] is the program: a path, or a bare name looked up in PATH.
  std::vector<std::string> argv;
  // Folder the child starts in; empty keeps the parent's.
  std::string working_dir;
  // Start from an empty environment instead of the parent's.
  bool clear_env = false;
  // Variables set (or replaced) in the child's environment.
  std::map<std::string, std::string> env_set;
  // Variables removed from the child's environment.
  std::vector<std::string> env_unset;
  StdioMode stdin_mode = StdioMode::kNull;
  StdioMode stdout_mode = StdioMode::kInherit;
  StdioMode stderr_mode = StdioMode::kInherit;
  // Send stderr into the same place as stdout (pipe or not).
  bool stderr_to_stdout = false;
  // When set, stderr is appended to this file (made 0600 when new) and
  // stderr_mode is not read: a child's log kept across several starts.
  std::string stderr_append_file;
  // Put the child at the head of a new process group, so that stopping it
  // also stops whatever it started.
  bool new_process_group = true;
  // The child gets SIGKILL when its parent dies. Linux ties this to the
  // spawning thread: spawn from a thread that lives as long as the program.
  bool die_with_parent = false;
};

// How a child ended.
struct ExitStatus {
  bool exited = false;  // ended through exit(); exit_code is valid
  int exit_code = 0;
  int signal = 0;  // the signal that ended it, when !exited
  bool ok() const { return exited && exit_code == 0; }
  bool operator==(const ExitStatus&) const = default;
};

// Output of a process run to completion.
struct RunOutput {
  ExitStatus status;
  std::string out;
  std::string err;
  bool timed_out = false;  // the child was killed at the deadline
};

class Process {
 public:
  // Starts the child. Fails with the reason when the program cannot be found
  // or executed, or the working folder does not exist.
  static Result<Process> Spawn(const SpawnOptions& options);

  // Runs a program to its end with `input` on stdin and both outputs
  // collected; at `timeout_ms` the child's group is killed.
  static Result<RunOutput> Run(SpawnOptions options, const std::string& input, int timeout_ms);

  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // A child still owned and running is killed (with its group) and reaped,
  // so no test or caller leaves strays behind. Call Detach() to let it live.
  ~Process();

  pid_t pid() const { return pid_; }
  // Process group id; equal to pid() when new_process_group was set.
  pid_t pgid() const { return pgid_; }

  // Parent ends of the pipes; -1 when that stream is not a pipe.
  int stdin_fd() const { return stdin_.get(); }
  int stdout_fd() const { return stdout_.get(); }
  int stderr_fd() const { return stderr_.get(); }
  UniqueFd TakeStdin() { return std::move(stdin_); }
  UniqueFd TakeStdout() { return std::move(stdout_); }
  UniqueFd TakeStderr() { return std::move(stderr_); }
  void CloseStdin() { stdin_.Reset(); }

  // Writes all of `data` to the child's stdin pipe.
  Status WriteStdin(const std::string& data);

  // The exit status when the child has ended, without blocking.
  std::optional<ExitStatus> TryWait();
  // Waits at most timeout_ms (negative: forever); nullopt on time-out.
  std::optional<ExitStatus> WaitFor(int timeout_ms);
  ExitStatus Wait() { return *WaitFor(-1); }
  bool running() { return !TryWait().has_value(); }

  // Sends a signal to the child, or to its whole group when it leads one.
  Status Signal(int signal);
  // SIGTERM, then SIGKILL when it is still alive after grace_ms; reaps it.
  ExitStatus Stop(int grace_ms);

  // Gives up ownership: the child lives on and a background reaper collects
  // its exit so that no zombie remains.
  void Detach();

 private:
  Process() = default;

  pid_t pid_ = -1;
  pid_t pgid_ = -1;
  UniqueFd pidfd_;
  UniqueFd stdin_;
  UniqueFd stdout_;
  UniqueFd stderr_;
  std::optional<ExitStatus> status_;
};

// Parses a waitpid() status word.
ExitStatus DecodeWaitStatus(int wait_status);

}  // namespace zov::os
