#pragma once
// Finds and checks the Python installation a local backtest embeds: only
// the major.minor the terminal links (Debian 12: 3.11) can serve as its home.
// Candidates are absolute paths to regular files, run from an argument
// vector (never a shell) and killed when they do not answer in time.
//
// The names keep the product's ("Python310" era) spelling; the texts name
// the linked version.

#include <string>

namespace quorvel::strategy {

struct PythonProbeResult {
  bool ok = false;                 // an executable of the linked version was found and read
  bool versionNotRejected = true;  // false when a found executable's version was unreadable or wrong
  std::string executable;          // the executable tested (the configured path when none was found)
  std::string home;                // its prefix (sys.prefix), set on success and on a wrong version
  std::string version;             // as the executable printed it
  std::string message;             // why it failed; empty on success
};

// Where the probe looks. Tests point it at fake executables.
struct PythonProbeEnvironment {
  std::string program_dir;             // the runtime folder "Python3xx" sits here or in the parent
  std::string path;                    // PATH, searched in-process
  std::string configured_interpreter;  // the build's own interpreter, tried first on the system
  int timeout_ms = 5000;               // a candidate that does not finish is killed: a failed attempt
};

// The running program's folder, $PATH and the build's interpreter.
PythonProbeEnvironment DefaultPythonProbeEnvironment();

// The linked version: "3.11", the runtime folder "Python311".
std::string LinkedPythonVersion();
std::string RuntimeFolderName();

// "<home>/lib/python3.11/os.py" exists: the folder can serve as the home.
bool HasPython310Dll(const std::string& home);

bool ProbePython310(const std::string& configured, PythonProbeResult& result);
bool ProbePython310(const std::string& configured, PythonProbeResult& result,
                    const PythonProbeEnvironment& env);
std::string FormatPythonProbeReport(const PythonProbeResult& result);

bool ResolvePythonExecutable(const std::string& configured, std::string& resolved,
                             const PythonProbeEnvironment& env);
std::string FindRuntimeFolderPython310(const PythonProbeEnvironment& env);
std::string FindSystemPython310(const PythonProbeEnvironment& env);
bool IsPython310Executable(const std::string& path, const PythonProbeEnvironment& env);
// The version (and, from the one-liner, sys.prefix into `prefix`; after the
// --version fallback, the executable folder's parent).
bool ReadPythonVersion(const std::string& executable, int& major, int& minor, std::string& version,
                       std::string& prefix, const PythonProbeEnvironment& env);
bool ParsePythonVersion(const std::string& text, int& major, int& minor, int* micro = nullptr);

std::string DirectoryOfPath(const std::string& path);
std::string JoinPath(const std::string& dir, const std::string& name);
std::string FirstLineTrimmed(const std::string& text);
std::string TrimWhitespace(const std::string& text);

}  // namespace quorvel::strategy
