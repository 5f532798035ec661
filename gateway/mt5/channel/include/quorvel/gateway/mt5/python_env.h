#pragma once
// Finding and checking the Python interpreter of the MT5 bridge, and
// installing its missing packages with pip. Every child runs from an
// argument vector (no shell), with a time limit; no routine throws.

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::gateway::mt5 {

struct PythonDependency {
  std::string display_name;  // also the module looked for, except "PyYAML" (module yaml)
  std::string package_name;  // for the version query and pip
  bool required = true;
  bool installed = false;
  std::string detail;  // "未安装", "已安装" or "v" + version
};

// The packages the bridge needs, a fresh copy for each caller.
std::vector<PythonDependency> PythonDependencyTable();

struct PythonProbeResult {
  bool interpreter_found = false;
  std::string interpreter_path;
  std::string version;
  std::vector<PythonDependency> dependencies;
};

inline constexpr int kProbeTimeoutMs = 15'000;
inline constexpr int kPipTimeoutMs = 10 * 60'000;

// Runs argv to its end with stdout and stderr in `output`; exit_code -1 when
// it could not start. A child still running at the limit is killed (with its
// group) and reported with exit code -1. True when the process started.
bool RunHiddenCommand(const std::vector<std::string>& argv, std::string& output, int32_t& exit_code,
                      int timeout_ms = kProbeTimeoutMs, bool* timed_out = nullptr);
// Shell-style quoting, for showing a command line in a log.
std::string QuoteCommandArgument(const std::string& text);
std::string FormatCommandLine(const std::vector<std::string>& argv);
bool RunPythonCommand(const std::string& interpreter, const std::vector<std::string>& args,
                      std::string& output, int32_t& exit_code, int timeout_ms = kProbeTimeoutMs,
                      bool* timed_out = nullptr);

// The first line with more than blanks, less its blanks (zov::Trim's).
std::string FirstNonEmptyLine(const std::string& text);

// An absolute path to an existing, executable regular file.
bool IsUsableInterpreter(const std::string& path);
// PATH search for "python", then "python3", then what python3 says sys.executable is.
std::string LocatePythonExecutable();
std::string LocatePythonExecutableOn(const std::string& path_list);
// A configured path is used as given (no search); an empty one is located.
bool ResolvePythonExecutable(const std::string& configured, std::string& resolved);

bool ProbePythonEnvironment(const std::string& configured, PythonProbeResult& result);
std::string FormatEnvironmentReport(const PythonProbeResult& result);
std::vector<std::string> MissingRequiredPackages(const PythonProbeResult& result);
bool InstallPythonPackages(const std::string& configured, const std::vector<std::string>& packages,
                           std::string& log, int timeout_ms = kPipTimeoutMs);

}  // namespace quorvel::gateway::mt5
