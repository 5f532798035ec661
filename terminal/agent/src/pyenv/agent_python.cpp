/*
 * Finds a Python interpreter for the agent, checks whether it has the packages the agent needs,
 * and installs them into a virtual environment. Discovery runs the candidates as short child
 * processes and ranks those that work; GetAgentPython keeps the winner until SetPreferredPython
 * clears it. ProbeAgentEnvironment builds its report on that cached path, while
 * InstallAgentDependencies resolves afresh, runs its steps in order and, once they have all
 * succeeded, makes the new environment's interpreter the preferred one. The shared settings sit
 * behind one mutex, which is released before a child process starts.
 */
#include "agent/pyenv/agent_python.h"

#include <poll.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zov/os/process.h>
#include <zov/os/user_paths.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>

#include "zov/ascii_text.h"

#ifndef QUORVEL_AGENT_BUILD_PYTHON
#define QUORVEL_AGENT_BUILD_PYTHON "/usr/bin/python3"
#endif

namespace quorvel::agent {
namespace fs = std::filesystem;
namespace {

std::mutex g_mutex;  // guards the globals below, never held while a candidate runs
// Empty means no preference.
std::string g_preferred;
// Unset means not resolved yet. An empty string is a remembered "no Python found", so a failed
// search is not repeated until SetPreferredPython resets it.
std::optional<std::string> g_cached;
// When set, it is returned as it stands, without the executable check or the removal of
// duplicates.
std::optional<std::vector<std::string>> g_candidates_override;
std::string g_program_dir;
std::string g_venv_dir;

// Limits in milliseconds for one child run: the first for checks repeated over the candidates, the
// second for the probe of the one chosen.
constexpr int kCheckMs = 2500;
constexpr int kProbeMs = 8000;

// An absolute path to a regular file we may execute.
bool IsExecutableFile(const std::string& path) {
  // A bare name such as "python3" fails here. The test for empty comes first because front() on an
  // empty string is undefined.
  if (path.empty() || path.front() != '/') return false;
  struct stat st {};
  // stat follows symbolic links, so a link such as python3 to python3.12 counts as the regular
  // file it leads to.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::access(path.c_str(), X_OK) == 0;
}

std::string ProgramDir() {
  std::lock_guard lock(g_mutex);
  return g_program_dir.empty() ? zov::os::ExecutableDir() : g_program_dir;
}

// List order is priority. When none exists the caller chooses between an empty string, which
// signals absence, and the first candidate as a path that is not there; front() needs a list with
// at least one entry.
std::string FirstExisting(const std::vector<fs::path>& candidates, bool empty_when_none) {
  std::error_code ec;
  for (const auto& c : candidates) {
    // The error_code form makes a path that cannot be inspected count as absent instead of
    // throwing.
    if (fs::exists(c, ec)) return c.string();
  }
  return empty_when_none ? std::string() : candidates.front().string();
}

std::string Trim(const std::string& s) {
  return std::string(zov::Trim(s, zov::kBlanksAndLineEnds));
}

}  // namespace

// The interpreter with its arguments, output and errors on one pipe, in a group of its own.
static zov::os::SpawnOptions PythonSpawnOptions(const std::string& python,
                                                const std::vector<std::string>& args) {
  zov::os::SpawnOptions options;
  options.argv.push_back(python);
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.stdout_mode = zov::os::StdioMode::kPipe;
  // With both streams on one pipe, tracebacks and pip errors land in the same output, and
  // RunPythonStreaming has a single descriptor to poll.
  options.stderr_to_stdout = true;
  return options;
}

// Runs to completion or to the time limit. `started` is set only after the path passed the check
// and the run gave a result; a timeout or an end without a normal exit becomes exit code 1.
// Callers therefore test `started` together with `exit_code`.
PythonRun RunPython(const std::string& python, const std::vector<std::string>& args, int timeout_ms) {
  PythonRun run;
  if (!IsExecutableFile(python)) return run;
  auto out = zov::os::Process::Run(PythonSpawnOptions(python, args), "", timeout_ms);
  if (!out) return run;
  run.started = true;
  run.output = out->out + out->err;
  run.exit_code = out->timed_out ? 1 : (out->status.exited ? out->status.exit_code : 1);
  return run;
}

bool IsRunnablePython(const std::string& python) {
  const auto run = RunPython(python, {"-c", "import sys; print(sys.version)"}, kCheckMs);
  return run.started && run.exit_code == 0;
}

// Looks for a ._pth file beside the interpreter, which the embeddable Python packages carry, so no
// child process is needed.
bool IsEmbeddablePython(const std::string& python) {
  const fs::path dir = fs::path(python).parent_path();
  std::error_code ec;
  for (const char* marker : {"python310._pth", "python311._pth", "python312._pth", "python313._pth",
                             "python39._pth", "python3._pth"}) {
    if (fs::exists(dir / marker, ec)) return true;
  }
  return false;
}

// The order matters, since ResolveAgentPython takes the first match of each kind: the build-time
// interpreter, then /usr/bin from 3.14 down to 3.10, then /usr/local/bin likewise.
std::vector<std::string> ListPythonCandidates() {
  {
    std::lock_guard lock(g_mutex);
    if (g_candidates_override) return *g_candidates_override;
  }
  std::vector<std::string> raw{QUORVEL_AGENT_BUILD_PYTHON};
  for (const char* base : {"/usr/bin", "/usr/local/bin"}) {
    for (int minor = 14; minor >= 10; --minor)
      raw.push_back(std::string(base) + "/python3." + std::to_string(minor));
  }
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& p : raw) {
    if (!IsExecutableFile(p)) continue;
    std::error_code ec;
    // Compares real files, not names: if /usr/bin/python3 links to python3.12, both spellings
    // resolve to one file and only the first is kept. When resolving fails, the path itself is the
    // key.
    const auto real = fs::canonical(p, ec).string();
    if (!seen.insert(ec ? p : real).second) continue;
    out.push_back(p);
  }
  return out;
}

void SetPythonCandidatesForTesting(std::vector<std::string> candidates) {
  std::lock_guard lock(g_mutex);
  // An empty list brings the built-in search back. The cached path is left alone here.
  if (candidates.empty()) {
    g_candidates_override.reset();
  } else {
    g_candidates_override = std::move(candidates);
  }
}

void SetPreferredPython(const std::string& path) {
  std::lock_guard lock(g_mutex);
  g_preferred = path;
  // Without this reset GetAgentPython would go on returning the interpreter chosen under the old
  // preference.
  g_cached.reset();
}

// Ranks interpreters by running them, so it can block for up to two time-limited runs per
// candidate. A runnable preferred path wins outright, with no look at its packages; next comes the
// first full interpreter that already imports the SDK. After that the purpose decides, and the
// result is empty when nothing runs.
std::string ResolveAgentPython(bool for_installing) {
  std::string preferred;
  {
    // Copied out so the lock is free again: ListPythonCandidates takes the same non-recursive
    // mutex and would deadlock otherwise.
    std::lock_guard lock(g_mutex);
    preferred = g_preferred;
  }
  if (!preferred.empty()) {
    if (IsExecutableFile(preferred) && IsRunnablePython(preferred)) {
      spdlog::info("[AI Agent] using preferred python: {}", preferred);
      return preferred;
    }
    spdlog::warn("[AI Agent] preferred python not runnable: {}", preferred);
  }
  std::string first_runnable, first_full, first_embeddable_with_sdk;
  for (const auto& candidate : ListPythonCandidates()) {
    if (!IsRunnablePython(candidate)) continue;
    const bool embeddable = IsEmbeddablePython(candidate);
    if (first_runnable.empty()) first_runnable = candidate;
    if (!embeddable && first_full.empty()) first_full = candidate;
    const auto sdk = RunPython(candidate, {"-c", "import claude_agent_sdk"}, kCheckMs);
    if (sdk.started && sdk.exit_code == 0) {
      if (!embeddable) {
        spdlog::info("[AI Agent] prefer full python with sdk: {}", candidate);
        return candidate;
      }
      if (first_embeddable_with_sdk.empty()) first_embeddable_with_sdk = candidate;
    }
  }
  if (for_installing && !first_full.empty()) {
    spdlog::info("[AI Agent] install using full python: {}", first_full);
    return first_full;
  }
  // Suppose A is a full Python without the SDK and B an embeddable one with it. Installing picks
  // A, because pip needs a full Python; running picks B, because it can already import the SDK.
  if (!for_installing) {
    if (!first_embeddable_with_sdk.empty()) return first_embeddable_with_sdk;
    if (!first_full.empty()) return first_full;
  }
  // No full interpreter ran if control gets here, so what is left is an embeddable one or nothing.
  if (first_runnable.empty()) return {};
  spdlog::warn("[AI Agent] fallback python: {} (embeddable={})", first_runnable,
               IsEmbeddablePython(first_runnable) ? "yes" : "no");
  return first_runnable;
}

std::string GetAgentPython() {
  {
    std::lock_guard lock(g_mutex);
    if (g_cached) return *g_cached;
  }
  // Candidates run without the lock, so a slow one never blocks other callers.
  std::string resolved = ResolveAgentPython(false);
  std::lock_guard lock(g_mutex);
  // Two callers may resolve at the same time. The first to finish fills the cache and the other
  // returns that value, so both get the same path.
  if (!g_cached) g_cached = resolved;
  return *g_cached;
}

void SetAgentProgramDirForTesting(std::string dir) {
  std::lock_guard lock(g_mutex);
  g_program_dir = std::move(dir);
}

std::string LocateRunnerScript() {
  const fs::path exe = ProgramDir();
  const fs::path up = exe.parent_path();
  // With the program in /opt/q/bin this tries that directory, its scripts folder, then
  // /opt/q/scripts and /opt/q/selvane.
  return FirstExisting({exe / "ai_agent_runner.py", exe / "scripts" / "ai_agent_runner.py",
                        up / "scripts" / "ai_agent_runner.py", up / "selvane" / "ai_agent_runner.py"},
                       false);
}

std::string LocateGlobalRuntimeScript() {
  const fs::path exe = ProgramDir();
  return FirstExisting({exe / "run_global_agent.py", exe / "agent_runtime" / "__main__.py",
                        exe.parent_path() / "selvane" / "run_global_agent.py"},
                       false);
}

std::string LocateRequirementsFile() {
  const fs::path exe = ProgramDir();
  const fs::path up = exe.parent_path();
  return FirstExisting({exe / "requirements-agent.txt", up / "selvane" / "requirements-agent.txt",
                        up / "requirements-agent.txt"},
                       false);
}

std::string LocateAgentRuntime() {
  const fs::path exe = ProgramDir();
  // Asks for an empty result on absence, because ProbeAgentEnvironment derives runtime_found from
  // it.
  return FirstExisting({exe / "run_global_agent.py", exe / "agent_runtime" / "__main__.py"}, true);
}

namespace {

// A package's version as the probe printed it; "ok" is a package without one.
std::string PackageVersion(const PythonRun& run) {
  const std::string text = Trim(run.output);
  return text == "ok" ? std::string() : text;
}

}  // namespace

AgentEnvProbe ProbeAgentEnvironment() {
  AgentEnvProbe probe;
  probe.python_path = GetAgentPython();
  auto version = RunPython(probe.python_path, {"-c", "import sys; print(sys.version.split()[0])"}, kProbeMs);
  probe.python_found = version.started && version.exit_code == 0;
  // The remaining checks need a working interpreter, so the report ends here with "python" as the
  // one missing item.
  if (!probe.python_found) {
    probe.message = "未找到可用的 Python。请安装 Python 3.10+ 并加入 PATH。";
    probe.missing = {"python"};
    return probe;
  }
  probe.python_version = Trim(version.output);
  // This hint survives when packages are missing, as the last branch below fills in only an empty
  // message; the other two outcomes overwrite it.
  if (IsEmbeddablePython(probe.python_path))
    probe.message = "当前为嵌入式 Python，pip 安装源码包可能失败。建议使用完整 Python 3.10+。";
  auto sdk =
      RunPython(probe.python_path,
                {"-c", "import claude_agent_sdk as s; print(getattr(s,'__version__','') or 'ok')"}, kProbeMs);
  probe.sdk_ok = sdk.started && sdk.exit_code == 0;
  if (probe.sdk_ok) {
    probe.sdk_version = PackageVersion(sdk);
  } else {
    probe.missing.push_back("claude-agent-sdk");
  }
  auto anyio = RunPython(probe.python_path,
                         {"-c", "import anyio as a; print(getattr(a,'__version__','') or 'ok')"}, kProbeMs);
  probe.anyio_ok = anyio.started && anyio.exit_code == 0;
  if (probe.anyio_ok) {
    probe.anyio_version = PackageVersion(anyio);
  } else {
    probe.missing.push_back("anyio");
  }
  probe.runtime_path = LocateAgentRuntime();
  probe.runtime_found = !probe.runtime_path.empty();
  if (!probe.runtime_found) probe.missing.push_back("agent_runtime");
  // May name a file that does not exist, and has no part in `ready`.
  probe.requirements_path = LocateRequirementsFile();
  probe.ready = probe.sdk_ok && probe.anyio_ok && probe.runtime_found;
  if (probe.ready) {
    probe.message = "Python 环境就绪，可以启动 AI Agent。";
  } else if (probe.sdk_ok && probe.anyio_ok) {
    probe.message = "未找到 agent_runtime，请重新编译/部署程序。";
  } else if (probe.message.empty()) {
    probe.message = "缺少 Agent 依赖，请点击「安装依赖」。";
  }
  return probe;
}

std::string AgentVenvDir() {
  std::lock_guard lock(g_mutex);
  if (!g_venv_dir.empty()) return g_venv_dir;
  return (fs::path(zov::os::UserDataDir()) / "quorvel" / "agent-venv").string();
}

void SetAgentVenvDirForTesting(std::string dir) {
  std::lock_guard lock(g_mutex);
  g_venv_dir = std::move(dir);
}

namespace {
std::string VenvPython() {
  return (fs::path(AgentVenvDir()) / "bin" / "python3").string();
}
// Sits in the same directory as the requirements file that was located, so both come from one
// layout.
std::string PipRequirementsFile() {
  return (fs::path(LocateRequirementsFile()).parent_path() / "requirements-pip.txt").string();
}
// Runs the environment's own interpreter, so the environment must exist first. With
// --require-hashes pip refuses a package that has no matching hash, dependencies included, so both
// files must list them all with hashes.
std::vector<std::string> PipInstall(const std::string& requirements) {
  return {VenvPython(),       "-m", "pip",       "install", "--disable-pip-version-check",
          "--require-hashes", "-r", requirements};
}
}  // namespace

// The order is fixed: create the environment, install the pip tooling, then the agent's packages.
// InstallAgentDependencies pairs the steps with time limits by index, so a step added here needs a
// limit there.
std::vector<std::vector<std::string>> AgentInstallSteps(const std::string& python) {
  return {{python, "-m", "venv", AgentVenvDir()},
          PipInstall(PipRequirementsFile()),
          PipInstall(LocateRequirementsFile())};
}

namespace {

// Runs one installation step, handing each output line to `sink`; ends the
// step's process group when `stop` is set or the time limit passes.
PythonRun RunPythonStreaming(const std::string& python, const std::vector<std::string>& args, int timeout_ms,
                             const InstallLineSink& sink, const std::atomic<bool>& stop) {
  PythonRun run;
  if (!IsExecutableFile(python)) return run;
  auto child = zov::os::Process::Spawn(PythonSpawnOptions(python, args));
  if (!child) return run;
  run.started = true;
  // The steady clock keeps the limit right when the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string pending;
  // Moves complete lines out of `pending` and keeps the unfinished rest for the next read:
  // "ab\r\ncd" emits "ab" and leaves "cd". With `all` set the rest goes out too.
  auto emit = [&](bool all) {
    for (size_t lf = pending.find('\n'); lf != std::string::npos; lf = pending.find('\n')) {
      std::string line = pending.substr(0, lf);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      run.output += line + "\n";
      if (sink) sink(line);
      pending.erase(0, lf + 1);
    }
    if (all && !pending.empty()) {
      run.output += pending + "\n";
      if (sink) sink(pending);
      pending.clear();
    }
  };
  bool cut_short = false;
  const int fd = child->stdout_fd();
  while (true) {
    if (stop.load() || std::chrono::steady_clock::now() >= deadline) {
      cut_short = true;
      break;
    }
    pollfd pfd{fd, POLLIN, 0};
    // Wakes at least every 100 ms, so a stop request or the deadline is noticed even while the
    // step prints nothing.
    if (::poll(&pfd, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the writing end of the pipe is closed, which is the normal way out of the loop.
    if (n <= 0) break;
    pending.append(buf, static_cast<size_t>(n));
    emit(false);
  }
  // Comes before both exits, so a last line without a line end still reaches the sink when the
  // step is cut short.
  emit(true);
  if (cut_short) {
    child->Stop(500);
    // A step cut short counts as failed, whatever the child would have returned.
    run.exit_code = 1;
    return run;
  }
  const auto status = child->Wait();
  run.exit_code = status.exited ? status.exit_code : 1;
  return run;
}

}  // namespace

// Stops at the first failing step and returns its exit code; -1 stands for no interpreter or a
// step that could not be started, 0 for complete success.
int InstallAgentDependencies(const InstallLineSink& sink, const std::atomic<bool>& stop) {
  const std::string python = ResolveAgentPython(true);
  if (python.empty()) {
    if (sink) sink("未找到可用的 Python。请安装 Python 3.10+ 并加入 PATH。");
    return -1;
  }
  const auto steps = AgentInstallSteps(python);
  // Milliseconds, one entry per step: five minutes, five minutes, ten minutes.
  const int limits[] = {300'000, 300'000, 600'000};
  int exit_code = -1;
  for (size_t i = 0; i < steps.size(); ++i) {
    const auto& argv = steps[i];
    std::string line;
    for (const auto& a : argv) line += (line.empty() ? "" : " ") + a;
    if (sink) sink("> " + line);
    auto run = RunPythonStreaming(argv.front(), {argv.begin() + 1, argv.end()}, limits[i], sink, stop);
    // Only the last step gets a second try, and not after a stop request, which also shows up as
    // exit code 1. The retry has the full time limit again.
    if (run.exit_code != 0 && i + 1 == steps.size() && !stop.load()) {
      // Source packages sometimes build only against the installed tooling.
      if (sink) sink("> retry --no-build-isolation");
      std::vector<std::string> retry(argv.begin() + 1, argv.end());
      retry.push_back("--no-build-isolation");
      run = RunPythonStreaming(argv.front(), retry, limits[i], sink, stop);
    }
    exit_code = run.started ? run.exit_code : -1;
    if (exit_code != 0) return exit_code;
  }
  // Reached only after the last step succeeded. It also clears the cache, so the next
  // GetAgentPython tries the new environment first.
  SetPreferredPython(VenvPython());
  return exit_code;
}

// Collects the lines in the outcome's log. The sink may capture `outcome` by reference because the
// call returns before it goes out of scope; nothing sets `never`, so only the time limits can cut
// a step short.
InstallOutcome InstallAgentDependencies() {
  InstallOutcome outcome;
  const std::atomic<bool> never{false};
  outcome.exit_code =
      InstallAgentDependencies([&outcome](const std::string& line) { outcome.log += line + "\n"; }, never);
  if (outcome.exit_code == 0) outcome.venv_python = VenvPython();
  return outcome;
}

}  // namespace quorvel::agent
