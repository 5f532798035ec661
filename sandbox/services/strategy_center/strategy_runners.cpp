/*
 * Runs a strategy as a child process and reports its log lines and its end through two callbacks.
 * Start registers a Child under mu_ and launches a thread in Watch, which writes the run's files,
 * spawns the program, answers Start through a promise, then reads stdout until the process is
 * gone. Stop and the destructor send no signal themselves: they set the stop flag, which the
 * watching thread polls, and wait on changed_. A finished Child moves from children_ to ended_,
 * where a later Start or the destructor joins its thread.
 */
#include "sandbox/services/strategy_center/strategy_runners.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zov/os/process.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "sandbox/core/tls_identity.h"

namespace sandbox {
namespace {

// A stopping runner gets this long after SIGTERM before SIGKILL.
constexpr auto kStopGrace = std::chrono::seconds(5);
// One record line; a longer one is cut (a script printing a huge text).
constexpr size_t kMaxLine = 64 * 1024;
constexpr size_t kMaxLogText = 8 * 1024;
// A backtest report larger than this is refused rather than read.
constexpr std::uintmax_t kMaxReportBytes = 256u * 1024 * 1024;

// Turns backslash-n into a newline and drops the backslash before another character. Two
// backslashes followed by n give a backslash and an n, since the pair is consumed first. A lone
// backslash at the end stays.
std::string Unescape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
      out += text[i] == 'n' ? '\n' : text[i];
    } else {
      out += text[i];
    }
  }
  return out;
}

// Steps back from the limit while the first dropped byte is a UTF-8 continuation byte. With a
// three-byte character at 8190 to 8192, end goes from 8192 to 8190 and the whole character goes.
// The ellipsis is added on top of the limit.
std::string Cut(std::string text) {
  if (text.size() <= kMaxLogText) return text;
  size_t end = kMaxLogText;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // whole characters
  text.resize(end);
  return text + "…";
}

std::string HowItEnded(const zov::os::ExitStatus& status) {
  if (status.exited) return "策略运行程序退出，退出码 " + std::to_string(status.exit_code);
  return "策略运行程序被信号 " + std::to_string(status.signal) + " 结束";
}

}  // namespace

// Shared by the map or ended_, the watching thread and a waiting Stop, so it outlives its map
// entry. stop and pid are atomic because the watching thread uses them without mu_. started is set
// once on each path through Watch, or Start would not get its answer.
struct StrategyRunners::Child {
  int strategy_id = 0;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::atomic<int> pid{0};
  bool ending = false;  // under mu_: its end is being told; a new start waits for it
  bool done = false;    // under mu_
  std::promise<zov::Status> started;
};

StrategyRunners::StrategyRunners(std::string program, std::string python_home, LogSink log, EndSink end)
    : program_(std::move(program)),
      python_home_(std::move(python_home)),
      log_(std::move(log)),
      end_(std::move(end)) {}

// The watching threads use this object's members, so they must be finished and joined before those
// go.
StrategyRunners::~StrategyRunners() {
  {
    std::unique_lock lock(mu_);
    for (auto& [id, child] : children_) child->stop.store(true);
    // Every child gets SIGKILL at the latest after the grace: this ends.
    changed_.wait(lock, [this] { return children_.empty(); });
  }
  JoinEnded();
}

zov::Status StrategyRunners::Start(const RunnerLaunch& launch) {
  JoinEnded();
  std::future<zov::Status> started;
  {
    std::unique_lock lock(mu_);
    // A run whose end is being told (its report stored) is over: a start right after it waits.
    changed_.wait(lock, [&] {
      const auto it = children_.find(launch.strategy_id);
      return it == children_.end() || !it->second->ending;
    });
    if (children_.count(launch.strategy_id) != 0) return zov::Status::Fail(-1, "策略已在运行");
    auto child = std::make_shared<Child>();
    child->strategy_id = launch.strategy_id;
    started = child->started.get_future();
    // Registered before the thread exists, so a second Start for this strategy is refused while
    // the first is still spawning. Assigning the thread under mu_ also keeps JoinEnded from seeing
    // the Child before its thread is set, as finish needs mu_ to hand it over.
    children_[launch.strategy_id] = child;
    // The thread starts the child and lives as long as it: the child dies with the process.
    child->thread = std::thread([this, child, launch] { Watch(child, launch); });
  }
  // Waits without mu_, so a slow spawn does not hold up calls for other strategies.
  return started.get();
}

bool StrategyRunners::Stop(int strategy_id) {
  std::unique_lock lock(mu_);
  auto it = children_.find(strategy_id);
  if (it == children_.end()) return false;
  // finish erases the map entry before this wait ends, so the iterator cannot be used afterwards.
  // done is set after the end callback has returned, so by then the end has been told too.
  std::shared_ptr<Child> child = it->second;
  child->stop.store(true);
  changed_.wait(lock, [&child] { return child->done; });
  return true;
}

bool StrategyRunners::Running(int strategy_id) {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [&] {
    const auto it = children_.find(strategy_id);
    return it == children_.end() || !it->second->ending;
  });
  return children_.count(strategy_id) != 0;
}

std::vector<int> StrategyRunners::Pids() const {
  std::lock_guard lock(mu_);
  std::vector<int> pids;
  for (const auto& [id, child] : children_) {
    if (const int pid = child->pid.load(); pid > 0) pids.push_back(pid);
  }
  return pids;
}

void StrategyRunners::JoinEnded() {
  std::vector<std::shared_ptr<Child>> ended;
  {
    std::lock_guard lock(mu_);
    ended.swap(ended_);
  }
  // Joined outside mu_: a thread listed here may still be deleting its run folder. The swap gives
  // each thread to one caller, so none is joined twice.
  for (auto& child : ended) {
    if (child->thread.joinable()) child->thread.join();
  }
}

zov::os::SpawnOptions StrategyRunners::SpawnOptionsFor(const RunnerLaunch& launch,
                                                       const std::string& code_path,
                                                       const std::string& report_path,
                                                       const std::string& ca_path) const {
  zov::os::SpawnOptions options;
  // to_string writes the cash with six decimals, so 100000 is passed as 100000.000000.
  options.argv = {program_,
                  "--mode",
                  launch.mode,
                  "--strategy-id",
                  std::to_string(launch.strategy_id),
                  "--code",
                  code_path,
                  "--cash",
                  std::to_string(launch.cash),
                  "--ticks-server",
                  launch.ticks_server,
                  "--data-center",
                  launch.data_center};
  if (launch.mode == "backtest") {
    options.argv.insert(options.argv.end(),
                        {"--start", launch.start_day, "--end", launch.end_day, "--report", report_path});
  } else {
    options.argv.insert(options.argv.end(),
                        {"--quote-feed", launch.quote_feed, "--trading-center", launch.trading_center});
  }
  if (!python_home_.empty()) options.argv.insert(options.argv.end(), {"--python-home", python_home_});
  if (!ca_path.empty()) options.argv.insert(options.argv.end(), {"--tls-ca", ca_path});
  options.stdin_mode = zov::os::StdioMode::kPipe;
  options.stdout_mode = zov::os::StdioMode::kPipe;
  options.stderr_mode = zov::os::StdioMode::kInherit;  // the engine's own log, for the operator
  // Ctrl-C in the sandbox's terminal goes to the foreground process group, so the runner does not
  // receive it directly.
  options.new_process_group = true;
  options.die_with_parent = true;
  return options;
}

zov::os::ExitStatus StrategyRunners::ReadUntilExit(zov::os::Process& process, Child& child, int strategy_id,
                                                   RunnerEnd& end) {
  bool term_sent = false;
  bool kill_sent = false;
  std::chrono::steady_clock::time_point kill_at;
  // Called on every pass of both loops below, and sends each signal at most once. The grace counts
  // from the SIGTERM, not from the request: a silent child asked to stop at 0 s gets SIGTERM by
  // about 0.2 s and SIGKILL some five seconds later.
  auto enforce_stop = [&] {
    if (!child.stop.load()) return;
    const auto now = std::chrono::steady_clock::now();
    if (!term_sent) {
      (void)process.Signal(SIGTERM);
      term_sent = true;
      kill_at = now + kStopGrace;
    } else if (!kill_sent && now >= kill_at) {
      (void)process.Signal(SIGKILL);
      kill_sent = true;
    }
  };

  std::string pending;
  bool cut = false;
  // For "L 2 hello" the second space is at index 3, so the level is 2 and the text starts at index
  // 4. Lines of another form are ignored, and a later F line replaces an earlier one.
  auto take_line = [&](std::string line) {
    if (line.size() > 2 && line[0] == 'L' && line[1] == ' ') {
      const size_t space = line.find(' ', 2);
      if (space == std::string::npos) return;
      const int level = std::atoi(line.substr(2, space - 2).c_str());
      if (log_) log_(strategy_id, level, Cut(Unescape(line.substr(space + 1))));
    } else if (line.size() > 2 && line[0] == 'F' && line[1] == ' ') {
      end.failure = Cut(Unescape(line.substr(2)));
    }
  };
  const int fd = process.stdout_fd();
  char buffer[4096];
  for (;;) {
    enforce_stop();
    pollfd watched{fd, POLLIN, 0};
    // The timeout lets a stop request be noticed while the child prints nothing.
    const int ready = poll(&watched, 1, 200);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      // A read can end in the middle of a record, so pending and cut carry over to the next one. A
      // record counts once its newline arrives.
      if (buffer[i] == '\n') {
        if (!cut) take_line(std::move(pending));
        pending.clear();
        cut = false;
      } else if (pending.size() < kMaxLine) {
        pending += buffer[i];
      } else {
        cut = true;  // a runaway line is dropped whole
      }
    }
  }
  std::optional<zov::os::ExitStatus> status;
  while (!(status = process.WaitFor(200))) {
    child.stop.store(true);  // its output closed: it must go
    enforce_stop();
  }
  return *status;
}

void StrategyRunners::Watch(const std::shared_ptr<Child>& child, const RunnerLaunch& launch) {
  namespace fs = std::filesystem;
  RunnerEnd end;
  end.strategy_id = launch.strategy_id;
  end.mode = launch.mode;
  // `told`: the run began, so its end is the centre's to hear (a failed start is Start's answer).
  auto finish = [&](bool told) {
    end.stop_requested = child->stop.load();
    {
      std::lock_guard lock(mu_);
      // From here until the entry is erased, Start and Running for this strategy wait, so they see
      // the run's end already handled.
      child->ending = true;
    }
    // Called without mu_, on the watching thread. The callback must not call Start, Stop or
    // Running for this same strategy, since they would wait for this very thread.
    if (told && end_) end_(end);
    std::lock_guard lock(mu_);
    auto it = children_.find(child->strategy_id);
    if (it != children_.end() && it->second == child) children_.erase(it);
    child->done = true;
    ended_.push_back(child);
    changed_.notify_all();
  };

  // The code and the report in a folder of the run's own, removed at its end.
  char folder_template[] = "/tmp/quorvel-run-XXXXXX";
  // mkdtemp fills in the X characters in place, so the template must be a writable array. The
  // folder is accessible to its owner alone.
  const char* made = mkdtemp(folder_template);
  if (made == nullptr) {
    child->started.set_value(zov::Status::Fail(errno, "无法创建策略运行目录"));
    finish(false);
    return;
  }
  const fs::path folder(made);
  // Covers the early returns as well. At a normal end it runs after finish, when the report has
  // already been read into memory.
  struct RemoveFolder {
    fs::path path;
    ~RemoveFolder() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } remove_folder{folder};
  const std::string code_path = (folder / "strategy.py").string();
  const std::string report_path = (folder / "report.bin").string();
  {
    std::ofstream code(code_path, std::ios::binary | std::ios::trunc);
    code << launch.code;
    // Flushing here brings out a failed open or a full disk before the runner is spawned on an
    // incomplete file.
    if (!code.flush()) {
      child->started.set_value(zov::Status::Fail(-1, "无法写入策略代码"));
      finish(false);
      return;
    }
  }

  // A TLS world's runner trusts its authority, as the terminal is told to.
  std::string ca_path;
  if (const TlsIdentity* tls = ServingTls()) {
    ca_path = (folder / "ca.pem").string();
    std::ofstream ca(ca_path, std::ios::binary | std::ios::trunc);
    ca << tls->ca_pem;
    if (!ca.flush()) {
      child->started.set_value(zov::Status::Fail(-1, "无法写入证书颁发机构文件"));
      finish(false);
      return;
    }
  }
  auto spawned = zov::os::Process::Spawn(SpawnOptionsFor(launch, code_path, report_path, ca_path));
  if (!spawned) {
    child->started.set_value(zov::Status::Fail(spawned.code(), "策略运行程序未能启动: " + spawned.message()));
    finish(false);
    return;
  }
  zov::os::Process process = std::move(*spawned);
  child->pid.store(process.pid());
  // The key on stdin: never on a command line others can read.
  (void)process.WriteStdin(launch.apikey + "\n");
  process.CloseStdin();
  // Start returns from here on: the program was spawned, which says nothing yet about the
  // strategy's code. Later failures go to the end callback.
  child->started.set_value(zov::Status::Ok());

  const zov::os::ExitStatus status = ReadUntilExit(process, *child, launch.strategy_id, end);
  end.ok = status.ok();
  // The runner's own F text takes precedence over the exit code or signal.
  if (!end.ok && end.failure.empty()) end.failure = HowItEnded(status);
  if (end.ok && launch.mode == "backtest") {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(report_path, error);
    // A backtest that exits with 0 still counts as failed without a readable report. One of
    // exactly 256 MiB is accepted.
    if (error || size > kMaxReportBytes) {
      end.ok = false;
      end.failure = "回测报告缺失或过大";
    } else {
      std::ifstream in(report_path, std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      end.report = bytes.str();
    }
  }
  finish(true);
}

std::string RunnerBesideProgram() {
  std::error_code error;
  // The link names the running binary itself, whatever the working directory or argv[0]:
  // /opt/a/sandbox leads to /opt/a/quorvel-strategy-runner.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "";
  const auto runner = self.parent_path() / "quorvel-strategy-runner";
  if (access(runner.c_str(), X_OK) != 0) return "";
  return runner.string();
}

}  // namespace sandbox
