/*
 * Starts the sandbox as a child process and collects the name and address pairs it prints, so that
 * tests can reach its services on whatever ports it got. The constructor blocks until the child
 * prints "ready", closes its output or 15 seconds pass; the lookups then read the finished map. A
 * failed start leaves the map empty, so both lookups return empty strings and a test should check
 * them before use. The destructor ends the child and reaps it.
 */
#pragma once
// quorvel-sandbox started as a program on free ports, with the addresses it
// prints; stopped with SIGTERM.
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

extern char** environ;

namespace quorvel::agent::testing {

class SandboxProgram {
 public:
  SandboxProgram() {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> args = {QUORVEL_SANDBOX_PROGRAM, "--port", "*=0"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, QUORVEL_SANDBOX_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up its copy of the write end; otherwise read would never report end of file
    // when the child exits.
    close(fds[1]);
    std::string text;
    char buffer[512];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // The marker is searched in the whole text collected so far, because one read may end in the
    // middle of it.
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline && text.find("ready\n") == std::string::npos) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(fds[0], &set);
      // Waits at most 100 ms at a time, so the deadline is checked even while the child prints
      // nothing.
      timeval tv{0, 100000};
      if (select(fds[0] + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    // Words are taken in pairs; a closing "ready" has no second word, so it ends the loop without
    // an entry.
    std::istringstream lines(text);
    std::string name, address;
    while (lines >> name >> address) addresses_[name] = address;
  }
  ~SandboxProgram() {
    // The guard matters: kill with pid -1 would signal every process the user may signal.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The address a service printed; empty when it did not.
  std::string Address(const std::string& name) const {
    auto it = addresses_.find(name);
    return it == addresses_.end() ? std::string() : it->second;
  }
  // "127.0.0.1:PORT" of the service catalogue.
  std::string CatalogEntry() const {
    auto it = addresses_.find("catalog");
    if (it == addresses_.end()) return {};
    std::string a = it->second;
    if (auto s = a.find("://"); s != std::string::npos) a = a.substr(s + 3);
    return a.substr(0, a.find('/'));
  }

 private:
  pid_t pid_ = -1;
  std::map<std::string, std::string> addresses_;
};

}  // namespace quorvel::agent::testing
