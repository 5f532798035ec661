#pragma once
// quorvel-sandbox as a process on free ports, with the addresses it prints,
// and the terminal-side helper program, for the end-to-end tests.

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sandbox/testing/test_investor_ids.h"
#include "zov/os/process.h"

namespace quorvel::gateway::ctp::e2e {

inline std::string ReadLine(int fd, int timeout_ms) {
  std::string line;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char c;
    if (::read(fd, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  return line;
}

inline std::filesystem::path BinaryDir() {
  return std::getenv("QUORVEL_BINARY_DIR");
}

// The sandbox's demo "ctp" investor (its first), with the process's own id: a
// launcher anywhere on the machine finds gateways by program name and --id.
inline int CtpInvestorId() {
  return ::sandbox::testing::TestInvestorIds();
}

// The service name → address lines up to "ready"; empty when it did not come up.
inline std::optional<zov::os::Process> StartSandbox(std::map<std::string, std::string>* address) {
  const std::filesystem::path source = std::getenv("QUORVEL_SOURCE_DIR");
  zov::os::SpawnOptions options;
  options.argv = {(BinaryDir() / "bin" / "quorvel-sandbox").string(),
                  "--data",
                  (source / "sandbox" / "data").string(),
                  "--port",
                  "*=0",
                  "--first-investor-id",
                  std::to_string(CtpInvestorId())};
  options.stdout_mode = zov::os::StdioMode::kPipe;
  options.stderr_mode = zov::os::StdioMode::kNull;
  auto sandbox = zov::os::Process::Spawn(options);
  if (!sandbox.ok()) return std::nullopt;
  for (std::string line; (line = ReadLine(sandbox->stdout_fd(), 20000)) != "ready";) {
    if (line.empty()) return std::nullopt;
    std::istringstream in(line);
    std::string name, where;
    in >> name >> where;
    (*address)[name] = where;
  }
  return std::move(sandbox.value());
}

// The terminal's side (its own schema build) in a helper process; its standard output.
inline std::string RunHelper(const std::vector<std::string>& args) {
  zov::os::SpawnOptions options;
  options.argv = {(BinaryDir() / "tests" / "ctp_e2e_terminal_helper").string()};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.stderr_mode = zov::os::StdioMode::kNull;
  auto out = zov::os::Process::Run(options, "", 20000);
  return out.ok() && out->status.ok() ? out->out : std::string();
}

}  // namespace quorvel::gateway::ctp::e2e
