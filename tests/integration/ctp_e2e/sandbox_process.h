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
// The demo login's digest of "13800138000:quorvel123" (the sandbox's demo
// account, for loopback only).
inline constexpr const char* kDemoPasswordDigest =
    "67e1524ad8d969723626d46a20a6bbce3f6d1821c0198f0e6508a445dddb8bb4";

inline std::string& HelperToken() {
  static std::string token;
  return token;
}

// The terminal's side (its own schema build) in a helper process; its standard output.
inline std::string RunHelper(const std::vector<std::string>& args) {
  zov::os::SpawnOptions options;
  options.argv = {(BinaryDir() / "tests" / "ctp_e2e_terminal_helper").string()};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  if (!HelperToken().empty()) options.env_set["QUORVEL_E2E_SESSION_TOKEN"] = HelperToken();
  options.stderr_mode = zov::os::StdioMode::kNull;
  auto out = zov::os::Process::Run(options, "", 20000);
  return out.ok() && out->status.ok() ? out->out : std::string();
}

// `extra` goes after the sandbox's own arguments (e.g. "--tls").
inline std::optional<zov::os::Process> StartSandbox(std::map<std::string, std::string>* address,
                                                    const std::vector<std::string>& extra = {}) {
  const std::filesystem::path source = std::getenv("QUORVEL_SOURCE_DIR");
  zov::os::SpawnOptions options;
  options.argv = {(BinaryDir() / "bin" / "quorvel-sandbox").string(),
                  "--data",
                  (source / "sandbox" / "data").string(),
                  "--port",
                  "*=0",
                  "--first-investor-id",
                  std::to_string(CtpInvestorId())};
  options.argv.insert(options.argv.end(), extra.begin(), extra.end());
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
  // The helper acts as the demo user: its calls carry that login's session token.
  HelperToken() = RunHelper({"login", (*address)["strategy_center"], "13800138000", kDemoPasswordDigest});
  HelperToken() = HelperToken().substr(0, HelperToken().find('\n'));
  return std::move(sandbox.value());
}

}  // namespace quorvel::gateway::ctp::e2e
