/*
 * Finds a Python interpreter, checks through it whether the needed packages are there, and
 * installs missing ones with pip. The probe and the installer both begin with
 * ResolvePythonExecutable, and their commands pass through RunPythonCommand to RunHiddenCommand,
 * which keeps a failed launch apart from a failing exit code. A probe result can then be turned
 * into report text or into the package list that the installer takes.
 */
#include "quorvel/gateway/mt5/python_env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <sstream>

#include "zov/ascii_text.h"
#include "zov/os/process.h"

namespace quorvel::gateway::mt5 {

namespace {

struct DependencyRow {
  const char* display_name;
  const char* package_name;
  bool required;
};

// Plain constants: a check still running on a detached thread while the
// process exits never reads a table that exit has already destroyed.
constexpr DependencyRow kDependencies[] = {
    {"MetaTrader5", "MetaTrader5", true},
    {"PyYAML", "PyYAML", true},
};

}  // namespace

// Rows start as not installed with no detail; ProbePythonEnvironment fills these in on its own
// copy.
std::vector<PythonDependency> PythonDependencyTable() {
  std::vector<PythonDependency> table;
  table.reserve(std::size(kDependencies));
  for (const DependencyRow& row : kDependencies)
    table.push_back({row.display_name, row.package_name, row.required, false, ""});
  return table;
}

// The return value says whether the command ran, not whether it succeeded. An exit with 3 gives
// true and 3, an end by signal true and 1, a timeout true and -1, and a failed launch false and
// -1. Callers therefore have to test both.
bool RunHiddenCommand(const std::vector<std::string>& argv, std::string& output, int32_t& exit_code,
                      int timeout_ms, bool* timed_out) {
  output.clear();
  exit_code = -1;
  if (timed_out) *timed_out = false;
  if (argv.empty()) return false;
  zov::os::SpawnOptions options;
  options.argv = argv;
  auto run = zov::os::Process::Run(options, "", timeout_ms);
  if (!run.ok()) return false;
  // All of stdout comes before all of stderr, so the text does not show the order in which they
  // were written.
  output = run->out + run->err;
  if (run->timed_out) {
    if (timed_out) *timed_out = true;
    return true;
  }
  exit_code = run->status.exited ? run->status.exit_code : 1;
  return true;
}

// Quotes an argument for display: say "hi" becomes "say \"hi\"" and an empty argument becomes a
// pair of quotes. The process itself is started from the argv list and not from this text.
std::string QuoteCommandArgument(const std::string& text) {
  if (!text.empty() && text.find_first_of(" \t\"") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string FormatCommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& arg : argv) {
    if (!line.empty()) line += ' ';
    line += QuoteCommandArgument(arg);
  }
  return line;
}

bool RunPythonCommand(const std::string& interpreter, const std::vector<std::string>& args,
                      std::string& output, int32_t& exit_code, int timeout_ms, bool* timed_out) {
  std::vector<std::string> argv{interpreter};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunHiddenCommand(argv, output, exit_code, timeout_ms, timed_out);
}

// Lines holding only blanks are skipped and line ends are trimmed off, so a Windows style ending
// leaves no stray character.
std::string FirstNonEmptyLine(const std::string& text) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::string_view trimmed = zov::Trim(line, zov::kBlanksAndLineEnds);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return {};
}

// Demands an absolute path to a regular file that this process may execute. stat follows links, so
// a symlink to an interpreter passes.
bool IsUsableInterpreter(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The outer loop runs over the names, so a "python" in the last folder is preferred to a "python3"
// in the first.
std::string LocatePythonExecutableOn(const std::string& path_list) {
  for (const char* name : {"python", "python3"}) {
    std::istringstream dirs(path_list);
    for (std::string dir; std::getline(dirs, dir, ':');) {
      if (dir.empty() || dir[0] != '/') continue;  // a relative PATH entry would mean the working folder
      const std::string candidate = dir + "/" + name;
      if (IsUsableInterpreter(candidate)) return candidate;
    }
  }
  return {};
}

std::string LocatePythonExecutable() {
  const char* path = std::getenv("PATH");
  std::string found = LocatePythonExecutableOn(path ? path : "");
  if (!found.empty()) return found;
  std::string output;
  int32_t exit_code = -1;
  // Reached only when the scan found nothing. Python reports its own full path, which still has to
  // pass the same test as the others.
  if (RunHiddenCommand({"python3", "-c", "import sys; print(sys.executable)"}, output, exit_code) &&
      exit_code == 0) {
    std::string candidate(zov::FirstLineTrimmed(output));
    if (IsUsableInterpreter(candidate)) return candidate;
  }
  return {};
}

// A configured path that does not work is not replaced by a search: the result is false and
// resolved still holds that path for messages. Only an empty setting starts the search.
bool ResolvePythonExecutable(const std::string& configured, std::string& resolved) {
  if (!configured.empty()) {
    resolved = configured;
    return IsUsableInterpreter(configured);
  }
  resolved = LocatePythonExecutable();
  return !resolved.empty();
}

// Returns true only when an interpreter was found and each required package is installed. The
// result is filled in either way; without an interpreter it lists the whole table as not
// installed.
bool ProbePythonEnvironment(const std::string& configured, PythonProbeResult& result) {
  result = PythonProbeResult{};
  result.dependencies.reserve(std::size(kDependencies));
  std::string interpreter;
  if (!ResolvePythonExecutable(configured, interpreter)) {
    result.interpreter_path = configured;
    result.dependencies = PythonDependencyTable();
    return false;
  }
  result.interpreter_found = true;
  result.interpreter_path = interpreter;
  std::string output;
  int32_t exit_code = -1;
  // A failed version query leaves the version empty but does not stop the probe.
  if (RunPythonCommand(interpreter, {"--version"}, output, exit_code) && exit_code == 0) {
    result.version = zov::Trim(output, zov::kBlanksAndLineEnds);
  }
  bool ready = true;
  for (PythonDependency row : PythonDependencyTable()) {
    // The package is installed as PyYAML but imported as yaml, so the lookup needs the module
    // name.
    const std::string module = row.display_name == "PyYAML" ? "yaml" : row.display_name;
    const std::string check =
        "import importlib.util, sys; sys.exit(0 if importlib.util.find_spec('" + module + "') else 1)";
    // find_spec looks for the module without importing it, except for parent packages of a dotted
    // name, so its own code does not run. Exit code 0 means found.
    if (!RunPythonCommand(interpreter, {"-c", check}, output, exit_code) || exit_code != 0) {
      row.installed = false;
      row.detail = "未安装";
    } else {
      row.installed = true;
      const std::string query =
          "import importlib.metadata as m; print(m.version('" + row.package_name + "'))";
      // If the metadata cannot be read, only the version is lost; the row still counts as
      // installed.
      if (RunPythonCommand(interpreter, {"-c", query}, output, exit_code) && exit_code == 0) {
        row.detail = "v" + std::string(zov::FirstLineTrimmed(output));
      } else {
        row.detail = "已安装";
      }
    }
    if (row.required && !row.installed) ready = false;
    result.dependencies.push_back(std::move(row));
  }
  return ready;
}

std::string FormatEnvironmentReport(const PythonProbeResult& result) {
  std::string text;
  if (!result.interpreter_found) {
    text = "[Python] 未找到或未配置可执行文件\n";
    if (!result.interpreter_path.empty()) text += "  路径: " + result.interpreter_path + "\n";
    text += "  请在上方指定 python.exe，或点击「自动检测」。\n";
    return text;
  }
  text = "[Python] " + result.interpreter_path + "\n";
  if (!result.version.empty()) text += "  版本: " + result.version + "\n";
  text += "\n[依赖库]\n";
  // Worked out again from the rows by the probe's rule, so the closing line always agrees with the
  // marks above it.
  bool ready = true;
  for (const auto& row : result.dependencies) {
    text += "  ";
    text += row.installed ? "✓" : "✗";
    text += " " + row.display_name;
    if (!row.required) text += " (可选)";
    if (!row.detail.empty()) text += " — " + row.detail;
    text += "\n";
    if (row.required && !row.installed) ready = false;
  }
  text += ready ? "\n环境就绪，可以启动 MT5 交易脚本。\n" : "\n仍有缺失项，可点击「安装缺失依赖」。\n";
  return text;
}

// Returns the names pip knows, not the display names. After a probe without an interpreter this is
// each required package.
std::vector<std::string> MissingRequiredPackages(const PythonProbeResult& result) {
  std::vector<std::string> names;
  for (const auto& row : result.dependencies) {
    if (row.required && !row.installed) names.push_back(row.package_name);
  }
  return names;
}

bool InstallPythonPackages(const std::string& configured, const std::vector<std::string>& packages,
                           std::string& log, int timeout_ms) {
  log.clear();
  // An empty list succeeds before an interpreter is even looked for.
  if (packages.empty()) {
    log = "没有需要安装的 pip 包。\n";
    return true;
  }
  std::string interpreter;
  if (!ResolvePythonExecutable(configured, interpreter)) {
    log = "Python 可执行文件无效: " + configured + "\n";
    return false;
  }
  // Running pip as a module of the resolved interpreter installs the packages where the probe will
  // look for them, which a separate pip command might not.
  std::vector<std::string> args{"-m", "pip", "install", "--upgrade"};
  args.insert(args.end(), packages.begin(), packages.end());
  int32_t exit_code = -1;
  bool timed_out = false;
  if (!RunPythonCommand(interpreter, args, log, exit_code, timeout_ms, &timed_out)) {
    log = "无法启动 pip 安装进程。\n";
    return false;
  }
  // Tested before the exit code, which is still -1 after a timeout and would be reported as a pip
  // failure. The output gathered so far stays in the log.
  if (timed_out) {
    log += "\n[pip] 超时，已终止\n";
    return false;
  }
  if (exit_code != 0) {
    log += "\n[pip] 退出码 " + std::to_string(exit_code) + "\n";
    return false;
  }
  log += "\n[pip] 安装完成。\n";
  return true;
}

}  // namespace quorvel::gateway::mt5
