#pragma once
// Small helpers the agent's process and program tests share.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "zov/os/process.h"

namespace quorvel::agent::testing {

// An empty folder named after the running test; the caller removes it.
inline std::filesystem::path FreshTestDir(const std::string& prefix) {
  const auto dir = std::filesystem::temp_directory_path() /
                   (prefix + "_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Polls `done` every 5 ms for at most `ms`; false on time-out.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 15000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

struct ShellRun {
  std::string out;
  int status = -1;  // as waitpid reports it: WEXITSTATUS gives the exit code
};

// Words of a command's argument text: spaces split, single quotes group and
// are dropped, as the README's shell lines would give them.
inline std::vector<std::string> SplitArgs(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (char c : text) {
    if (c == '\'') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

// Runs a program from an argument vector with `input` on standard input
// ("\\n" in it stands for a line end) and collects its standard output
// (with its error output when `merge_errors`).
inline ShellRun RunProgram(std::vector<std::string> argv, const std::string& input,
                           std::map<std::string, std::string> env_set, bool merge_errors = false) {
  std::string text;
  for (size_t at = 0; at < input.size(); ++at) {
    if (input[at] == '\\' && at + 1 < input.size() && input[at + 1] == 'n') {
      text += '\n';
      ++at;
    } else {
      text += input[at];
    }
  }
  zov::os::SpawnOptions options;
  options.argv = std::move(argv);
  options.env_set = std::move(env_set);
  options.env_unset = {"XDG_CONFIG_HOME"};
  options.stdout_mode = zov::os::StdioMode::kPipe;
  options.stderr_mode = merge_errors ? zov::os::StdioMode::kPipe : zov::os::StdioMode::kInherit;
  options.stderr_to_stdout = merge_errors;
  ShellRun run;
  auto done = zov::os::Process::Run(std::move(options), text, 120'000);
  if (!done) return run;
  run.out = done->out;
  run.status = done->status.exited ? (done->status.exit_code & 0xff) << 8 : done->status.signal;
  return run;
}

}  // namespace quorvel::agent::testing
