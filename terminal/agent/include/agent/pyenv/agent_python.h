#pragma once
// Which Python runs the agent runtime, where the runtime scripts lie, and the
// environment check and package installation the global agent page offers.
// Interpreters are absolute paths, never looked up on PATH.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace quorvel::agent {

struct PythonRun {
  bool started = false;
  int exit_code = -1;
  std::string output;  // standard output and error together
};

// Runs `python` with `args` for at most `timeout_ms`, killing its group then.
PythonRun RunPython(const std::string& python, const std::vector<std::string>& args, int timeout_ms);
bool IsRunnablePython(const std::string& python);
// Linux interpreters carry no "._pth" marker; kept for the message it selects.
bool IsEmbeddablePython(const std::string& python);

// Existing regular executables, each once: the build's interpreter, then
// python3.14 … python3.10 in /usr/bin and /usr/local/bin.
std::vector<std::string> ListPythonCandidates();
// Tests replace the list; empty restores it.
void SetPythonCandidatesForTesting(std::vector<std::string> candidates);

// The "python_exe" setting (empty: search again); clears the cached choice.
void SetPreferredPython(const std::string& path);
// Empty when nothing runs.
std::string ResolveAgentPython(bool for_installing);
// Resolved once and cached until SetPreferredPython; empty when nothing runs.
std::string GetAgentPython();

// Runtime scripts; the executable's folder is injectable for tests.
void SetAgentProgramDirForTesting(std::string dir);
std::string LocateRunnerScript();
std::string LocateGlobalRuntimeScript();
std::string LocateRequirementsFile();
std::string LocateAgentRuntime();  // empty when missing

struct AgentEnvProbe {
  bool python_found = false;
  bool sdk_ok = false;
  bool anyio_ok = false;
  bool runtime_found = false;
  bool ready = false;
  std::string python_path;
  std::string python_version;
  std::string sdk_version;
  std::string anyio_version;
  std::string runtime_path;
  std::string requirements_path;
  std::string message;
  std::vector<std::string> missing;
};
AgentEnvProbe ProbeAgentEnvironment();

// The virtual environment the installation fills ("agent-venv" in the user's
// data folder); its interpreter becomes the preferred one.
std::string AgentVenvDir();
void SetAgentVenvDirForTesting(std::string dir);

// The argument vectors of the installation steps, in order (venv creation,
// the pip/tooling upgrade, the packages), both pip steps from shipped
// requirement files pinned with --require-hashes.
std::vector<std::vector<std::string>> AgentInstallSteps(const std::string& python);
struct InstallOutcome {
  int exit_code = -1;
  std::string log;
  std::string venv_python;  // set when it succeeded
};
InstallOutcome InstallAgentDependencies();
// The same, each output line handed to `sink` as it comes (from the calling
// thread); setting `stop` ends the running step's process group. Returns the
// exit code, -1 when nothing could run.
using InstallLineSink = std::function<void(const std::string& line)>;
int InstallAgentDependencies(const InstallLineSink& sink, const std::atomic<bool>& stop);

}  // namespace quorvel::agent
