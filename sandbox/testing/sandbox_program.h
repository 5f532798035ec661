#pragma once
// quorvel-sandbox started as a program in tests: every port free-chosen
// ("--port *=0"), the addresses it prints before "ready" kept, stopped with
// SIGTERM (SIGKILL after 5 s). Tests that define QUORVEL_SANDBOX_PROGRAM (the
// program's path) may leave the path out.
#include <signal.h>
#include <spawn.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sandbox/testing/test_investor_ids.h"

extern char** environ;

namespace sandbox::testing {

// The demo investors in the order data/demo_accounts.json lists them.
enum class DemoInvestor { kCtp = 0, kMt5 = 1, kSp = 2, kQmt = 3, kIb = 4 };

class SandboxProgram {
 public:
#ifdef QUORVEL_SANDBOX_PROGRAM
  explicit SandboxProgram(std::vector<std::string> extra_args = {},
                          std::chrono::seconds wait = std::chrono::seconds(15))
      : SandboxProgram(QUORVEL_SANDBOX_PROGRAM, std::move(extra_args), wait) {}
#endif
  // Waits up to `wait` for the "ready" line; `extra_args` follow "--port *=0".
  SandboxProgram(const std::string& program, std::vector<std::string> extra_args, std::chrono::seconds wait) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> args = {program, "--port", "*=0", "--first-investor-id",
                                     std::to_string(first_investor_id_)};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string text;
    char buffer[512];
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline &&
           text.find("ready\n") == std::string::npos) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(fds[0], &set);
      timeval tv{0, 100000};
      if (select(fds[0] + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    ready_ = text.find("ready\n") != std::string::npos;
    text_ = text;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string name, address;
      if (words >> name >> address) addresses_[name] = address;
    }
  }
  ~SandboxProgram() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    pid_t done = 0;
    for (int tries = 0; tries < 100 && done == 0; ++tries) {
      done = waitpid(pid_, &status, WNOHANG);
      if (done == 0) usleep(50'000);
    }
    if (done != 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  SandboxProgram(const SandboxProgram&) = delete;
  SandboxProgram& operator=(const SandboxProgram&) = delete;

  // Whether it printed "ready" in time; what it printed until then.
  bool ready() const {
    return ready_;
  }
  const std::string& text() const {
    return text_;
  }
  // -1 when it could not start.
  pid_t pid() const {
    return pid_;
  }
  // The process is the caller's to stop from now on.
  pid_t Release() {
    const pid_t pid = pid_;
    pid_ = -1;
    return pid;
  }
  const std::map<std::string, std::string>& addresses() const {
    return addresses_;
  }
  // The address a service printed; empty when it did not.
  std::string Address(const std::string& name) const {
    auto it = addresses_.find(name);
    return it == addresses_.end() ? std::string() : it->second;
  }
  // "host:port" of a service's address ("ws://host:port/" and the like); empty when it printed none.
  std::string HostPort(const std::string& name) const {
    std::string a = Address(name);
    if (a.empty()) return {};
    if (auto s = a.find("://"); s != std::string::npos) a = a.substr(s + 3);
    return a.substr(0, a.find('/'));
  }
  int Port(const std::string& name) const {
    const std::string a = HostPort(name);
    return std::stoi(a.substr(a.rfind(':') + 1));
  }
  // The id of a demo investor of this sandbox (its demo investors start at the process's own ids).
  int InvestorId(DemoInvestor investor) const {
    return first_investor_id_ + static_cast<int>(investor);
  }
  // "127.0.0.1:PORT" of the service catalogue.
  std::string CatalogEntry() const {
    return HostPort("catalog");
  }

 private:
  int first_investor_id_ = TestInvestorIds();
  pid_t pid_ = -1;
  bool ready_ = false;
  std::string text_;
  std::map<std::string, std::string> addresses_;
};

}  // namespace sandbox::testing
