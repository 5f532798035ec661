/*
 * Starts child processes with chosen streams, environment and folder, and looks after them until
 * they are reaped. Spawn prepares the strings and descriptors before fork, hands over to RunChild
 * in the child, and learns through a close-on-exec pipe whether execve succeeded. Afterwards
 * status_ decides what may be done: WaitFor fills it when the child is reaped, and the signalling,
 * stopping and detaching code checks it so that a pid the system may have reused is left alone.
 * Run sits on top, feeding input and collecting both outputs under one deadline.
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zov/os/process.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "pipe_io.h"

extern char** environ;

namespace zov::os {
namespace {

constexpr unsigned kCloseRangeCloexec = 1U << 2;  // CLOSE_RANGE_CLOEXEC

// A steady clock keeps deadlines right when the wall clock is changed.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string Errno(int err) {
  return std::strerror(err);
}

// Removals come before additions, so a name in both env_unset and env_set ends up set. Inherited
// entries without '=' are dropped, and the first of duplicate names wins.
std::vector<std::string> BuildEnvironment(const SpawnOptions& options) {
  std::map<std::string, std::string> vars;
  if (!options.clear_env) {
    for (char** entry = environ; entry && *entry; ++entry) {
      std::string_view text(*entry);
      auto eq = text.find('=');
      if (eq == std::string_view::npos) continue;
      vars.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
    }
  }
  for (const auto& name : options.env_unset) vars.erase(name);
  for (const auto& [name, value] : options.env_set) vars[name] = value;
  std::vector<std::string> env;
  env.reserve(vars.size());
  for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
  return env;
}

// Finds a bare program name on PATH the way the child would see it.
std::string ResolveProgram(const std::string& program, const std::vector<std::string>& env) {
  if (program.find('/') != std::string::npos) return program;
  std::string path = "/usr/local/bin:/usr/bin:/bin";
  for (const auto& entry : env) {
    if (entry.rfind("PATH=", 0) == 0) {
      path = entry.substr(5);
      break;
    }
  }
  size_t start = 0;
  // The <= lets a trailing empty element count: for "/bin:" the second round starts at 5, equal to
  // the size, and searches ".".
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  // Empty means not found, which Spawn reports as ENOENT.
  return {};
}

// Both ends are close-on-exec; the copies that dup2 makes in the child lose that flag and so
// survive execve.
bool MakePipe(UniqueFd& read_end, UniqueFd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end.Reset(fds[0]);
  write_end.Reset(fds[1]);
  return true;
}

// What the child reports through the error pipe before it dies.
struct ChildFailure {
  int stage;  // kStage*
  int err;
};
constexpr int kStageChdir = 1;
constexpr int kStageExec = 2;
constexpr int kStageStdio = 3;

// Only async-signal-safe calls from here to execve: the parent may have
// other threads holding locks at the moment of fork.
[[noreturn]] void RunChild(const SpawnOptions& options, const char* program, char* const* argv,
                           char* const* envp, pid_t parent, int child_fds[3], int error_fd) {
  // Sends the stage and the current errno to the parent, so it must be called before anything else
  // can change errno.
  auto fail = [error_fd](int stage) {
    ChildFailure failure{stage, errno};
    ssize_t ignored = ::write(error_fd, &failure, sizeof failure);
    (void)ignored;
    ::_exit(127);
  };
  if (options.new_process_group) ::setpgid(0, 0);
  if (options.die_with_parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would come; a changed parent
    // pid reveals that case.
    if (::getppid() != parent) ::_exit(127);
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  // Ignored signals stay ignored across execve, so dispositions are reset explicitly. SIGKILL and
  // SIGSTOP cannot be changed.
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
  }
  for (int target = 0; target < 3; ++target) {
    int source = child_fds[target];
    // A negative source means the child inherits this stream as it is.
    if (source < 0) continue;
    if (source == target) {
      // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
      // cleared by hand.
      if (::fcntl(target, F_SETFD, 0) != 0) fail(kStageStdio);
    } else if (::dup2(source, target) < 0) {
      fail(kStageStdio);
    }
  }
  // Descriptors the parent forgot to mark close-on-exec must not leak.
  ::syscall(SYS_close_range, 3U, ~0U, kCloseRangeCloexec);
  // The call above marks descriptors instead of closing them, so error_fd can still report a
  // failure from here on.
  if (!options.working_dir.empty() && ::chdir(options.working_dir.c_str()) != 0) fail(kStageChdir);
  // Spawn blocked every signal before fork, and the mask survives execve; without this the new
  // program would start with signals blocked.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(program, argv, envp);
  fail(kStageExec);
  ::_exit(127);
}

}  // namespace

// Exactly one of exit_code or signal is filled in; a status that is neither an exit nor a kill
// leaves the defaults.
ExitStatus DecodeWaitStatus(int wait_status) {
  ExitStatus status;
  if (WIFEXITED(wait_status)) {
    status.exited = true;
    status.exit_code = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    status.signal = WTERMSIG(wait_status);
  }
  return status;
}

Result<Process> Process::Spawn(const SpawnOptions& options) {
  if (options.argv.empty() || options.argv[0].empty()) {
    return Result<Process>::Fail(EINVAL, "no program given to start");
  }
  std::vector<std::string> env = BuildEnvironment(options);
  std::string program = ResolveProgram(options.argv[0], env);
  if (program.empty()) {
    return Result<Process>::Fail(ENOENT, "program not found on PATH: " + options.argv[0]);
  }

  // These arrays point into options.argv and env, which must stay unchanged until the fork. They
  // are built here because the child must not allocate.
  std::vector<char*> argv;
  for (const auto& arg : options.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  Process process;
  UniqueFd child_ends[3];
  UniqueFd dev_null;
  StdioMode modes[3] = {options.stdin_mode, options.stdout_mode, options.stderr_mode};
  for (int stream = 0; stream < 3; ++stream) {
    if (stream == 2 && options.stderr_to_stdout) continue;
    // One /dev/null descriptor, opened read-write, serves all streams that need it.
    if (modes[stream] == StdioMode::kNull && !dev_null.valid()) {
      dev_null.Reset(::open("/dev/null", O_RDWR | O_CLOEXEC));
      if (!dev_null.valid()) return Result<Process>::Fail(errno, "cannot open /dev/null: " + Errno(errno));
    }
    if (modes[stream] != StdioMode::kPipe) continue;
    UniqueFd read_end, write_end;
    if (!MakePipe(read_end, write_end))
      return Result<Process>::Fail(errno, "cannot create a pipe: " + Errno(errno));
    if (stream == 0) {
      child_ends[0] = std::move(read_end);
      process.stdin_ = std::move(write_end);
    } else {
      child_ends[stream] = std::move(write_end);
      (stream == 1 ? process.stdout_ : process.stderr_) = std::move(read_end);
    }
  }
  int child_fds[3];
  for (int stream = 0; stream < 3; ++stream) {
    if (modes[stream] == StdioMode::kPipe)
      child_fds[stream] = child_ends[stream].get();
    else if (modes[stream] == StdioMode::kNull)
      child_fds[stream] = dev_null.get();
    else
      child_fds[stream] = -1;
  }
  // When stdout is inherited its entry is -1, so 1 is used and the child runs dup2(1, 2). With
  // stdout on descriptor 7, both 1 and 2 become copies of 7.
  if (options.stderr_to_stdout) child_fds[2] = child_fds[1] >= 0 ? child_fds[1] : 1;
  UniqueFd stderr_file;
  // Assigned last, so the append file takes precedence over stderr_mode and stderr_to_stdout.
  if (!options.stderr_append_file.empty()) {
    stderr_file.Reset(
        ::open(options.stderr_append_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (!stderr_file.valid())
      return Result<Process>::Fail(errno, "cannot open " + options.stderr_append_file + ": " + Errno(errno));
    child_fds[2] = stderr_file.get();
  }

  // A successful execve closes the write end, so the parent reads end of file; a failed start
  // delivers a ChildFailure instead.
  UniqueFd error_read, error_write;
  if (!MakePipe(error_read, error_write))
    return Result<Process>::Fail(errno, "cannot create a pipe: " + Errno(errno));

  // Block every signal across fork so that no handler of ours runs in the
  // child before it has reset the dispositions.
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) {
    RunChild(options, program.c_str(), argv.data(), envp.data(), parent, child_fds, error_write.get());
  }
  int fork_errno = errno;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0)
    return Result<Process>::Fail(fork_errno, "cannot start " + options.argv[0] + ": " + Errno(fork_errno));

  // Both sides set the group so that it exists whichever runs first.
  if (options.new_process_group) ::setpgid(pid, pid);
  process.pid_ = pid;
  // Without its own group the child shares ours, so pgid_ differs from pid_ and Signal targets the
  // single process.
  process.pgid_ = options.new_process_group ? pid : ::getpgid(0);
  // Our copy must be closed before the read below, which would otherwise never see end of file.
  error_write.Reset();
  // Likewise, the child's exit shows as end of file on its output pipes just when we hold no write
  // ends.
  for (auto& end : child_ends) end.Reset();

  ChildFailure failure{};
  ssize_t got;
  do {
    got = ::read(error_read.get(), &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The child is already reaped, so the destructor must not signal or wait for this pid.
    process.pid_ = -1;
    std::string what = failure.stage == kStageChdir ? "cannot enter folder " + options.working_dir
                       : failure.stage == kStageStdio
                           ? "cannot connect the standard streams of " + options.argv[0]
                           : "cannot execute " + program;
    return Result<Process>::Fail(failure.err, what + ": " + Errno(failure.err));
  }
  // If no pidfd is available, WaitFor falls back to short sleeps.
  process.pidfd_.Reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  return process;
}

// The source is left with pid_ -1, so its destructor does not kill the child that moved here.
Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pgid_(std::exchange(other.pgid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)),
      status_(std::exchange(other.status_, std::nullopt)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // Running the destructor first kills and reaps a child this object still owns before the new
    // one takes its place.
    this->~Process();
    new (this) Process(std::move(other));
  }
  return *this;
}

// A child still running is killed and reaped here; call Detach first to let it outlive the object.
Process::~Process() {
  if (pid_ > 0 && !status_) {
    (void)Signal(SIGKILL);
    Wait();
  }
}

// Can block while the pipe is full and the child is not reading.
Status Process::WriteStdin(const std::string& data) {
  if (!stdin_.valid()) return Status::Fail(EBADF, "the child's stdin is not a pipe");
  return WriteAllNoSigpipe(stdin_.get(), data);
}

std::optional<ExitStatus> Process::TryWait() {
  return WaitFor(0);
}

// A negative timeout waits without limit and 0 checks once. The result is kept in status_, since a
// child can be reaped just once. Without a child, a default ExitStatus is returned.
std::optional<ExitStatus> Process::WaitFor(int timeout_ms) {
  if (status_) return status_;
  if (pid_ <= 0) return ExitStatus{};
  auto reap = [this](int flags) -> bool {
    int status = 0;
    pid_t got;
    do {
      got = ::waitpid(pid_, &status, flags);
    } while (got < 0 && errno == EINTR);
    if (got == pid_) {
      status_ = DecodeWaitStatus(status);
      return true;
    }
    if (got < 0) {  // reaped elsewhere; nothing more can be learned
      status_ = ExitStatus{};
      return true;
    }
    // With WNOHANG, waitpid returns 0 while the child is still running.
    return false;
  };
  if (timeout_ms < 0) {
    reap(0);
    return status_;
  }
  if (reap(WNOHANG)) return status_;
  const int64_t deadline = NowMs() + timeout_ms;
  int backoff_ms = 1;
  for (;;) {
    int64_t left = deadline - NowMs();
    // One last check at the deadline catches an exit during the final wait.
    if (left <= 0) return reap(WNOHANG) ? status_ : std::nullopt;
    if (pidfd_.valid()) {
      // A pidfd turns readable when the process exits. The poll result is not needed, because reap
      // decides and the loop recomputes the time left.
      pollfd pfd{pidfd_.get(), POLLIN, 0};
      ::poll(&pfd, 1, static_cast<int>(left));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(backoff_ms, left)));
      // Sleeps grow 1, 2, 4, 8, 16 and then stay at 20 ms.
      backoff_ms = std::min(backoff_ms * 2, 20);
    }
    if (reap(WNOHANG)) return status_;
  }
}

Status Process::Signal(int signal) {
  if (pid_ <= 0 || status_) return Status::Ok();  // the pid may already belong to someone else
  // A negative pid signals the whole group, which is right just when the child leads its own.
  // ESRCH counts as success because the target is already gone.
  int rc = (pgid_ == pid_) ? ::kill(-pgid_, signal) : ::kill(pid_, signal);
  if (rc != 0 && errno != ESRCH)
    return Status::Fail(errno, "cannot signal process " + std::to_string(pid_) + ": " + Errno(errno));
  return Status::Ok();
}

// SIGTERM first, then SIGKILL once grace_ms has passed; a negative grace_ms waits for the SIGTERM
// to work without limit.
ExitStatus Process::Stop(int grace_ms) {
  if (status_) return *status_;
  (void)Signal(SIGTERM);
  if (auto status = WaitFor(grace_ms)) return *status;
  (void)Signal(SIGKILL);
  return Wait();
}

void Process::Detach() {
  if (pid_ > 0 && !status_) {
    // A background thread reaps the child so it does not stay a zombie. It copies the pid because
    // this object may be gone by then.
    std::thread([pid = pid_] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  pid_ = -1;
  pgid_ = -1;
  pidfd_.Reset();
}

// Replaces the caller's stream modes with pipes. On timeout the output gathered so far is still
// returned, with timed_out set.
Result<RunOutput> Process::Run(SpawnOptions options, const std::string& input, int timeout_ms) {
  options.stdin_mode = StdioMode::kPipe;
  options.stdout_mode = StdioMode::kPipe;
  options.stderr_mode = StdioMode::kPipe;
  options.stderr_to_stdout = false;
  auto spawned = Spawn(options);
  if (!spawned) return spawned.error();
  Process& child = *spawned;
  RunOutput output;
  UniqueFd in = child.TakeStdin(), out = child.TakeStdout(), err = child.TakeStderr();
  ::fcntl(in.get(), F_SETFL, O_NONBLOCK);
  // Stdin was made non-blocking so that a large input cannot stall us while the child is itself
  // stuck writing output we have yet to read.
  size_t written = 0;
  // With nothing to send, closing at once gives the child its end of file.
  if (input.empty()) in.Reset();
  const int64_t deadline = NowMs() + timeout_ms;
  char buffer[16384];
  // Ends when both outputs reach end of file, so a grandchild that keeps them open can hold the
  // loop until the deadline.
  while (out.valid() || err.valid()) {
    int64_t left = deadline - NowMs();
    if (left <= 0) {
      output.timed_out = true;
      break;
    }
    pollfd fds[3];
    int count = 0;
    if (in.valid()) fds[count++] = {in.get(), POLLOUT, 0};
    if (out.valid()) fds[count++] = {out.get(), POLLIN, 0};
    if (err.valid()) fds[count++] = {err.get(), POLLIN, 0};
    int ready = ::poll(fds, count, static_cast<int>(left));
    // After EINTR the revents are still 0 from the initializers, so the loop below skips every
    // entry.
    if (ready < 0 && errno != EINTR) break;
    for (int idx = 0; idx < count; ++idx) {
      if (fds[idx].revents == 0) continue;
      if (in.valid() && fds[idx].fd == in.get()) {
        ssize_t n = WriteSomeNoSigpipe(in.get(), input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<size_t>(n);
        if (n < 0 && errno != EAGAIN) in.Reset();  // the child closed its end
        if (written == input.size()) in.Reset();
        continue;
      }
      // A hangup also lands here without POLLIN; the read then returns 0 and closes this source.
      UniqueFd& source = (out.valid() && fds[idx].fd == out.get()) ? out : err;
      ssize_t n = ::read(source.get(), buffer, sizeof buffer);
      if (n > 0)
        (&source == &out ? output.out : output.err).append(buffer, static_cast<size_t>(n));
      else if (n == 0 || errno != EINTR)
        source.Reset();
    }
  }
  in.Reset();
  std::optional<ExitStatus> status;
  // Clamped to 0 because a negative timeout would wait forever: 30 ms past the deadline gives 0, a
  // single check.
  if (!output.timed_out) status = child.WaitFor(std::max<int64_t>(deadline - NowMs(), 0));
  if (!status) {
    output.timed_out = true;
    (void)child.Signal(SIGKILL);
    status = child.Wait();
  }
  output.status = *status;
  return output;
}

}  // namespace zov::os
