/*
 * Finds a Python interpreter whose major and minor version equal the build's linked ones, and
 * reports on it. A configured path is taken as given; otherwise the search tries the runtime
 * folder near the program, then the interpreter set at build time, then PATH. A version is learnt
 * by running the interpreter under a time limit and parsing what it prints. One probe shares a map
 * of these readings between its search and its final check, while the single-purpose public
 * helpers pass no map and start the interpreter anew. The report function turns the probe's result
 * into text.
 */
#include "strategy/python_probe.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zov/os/process.h>
#include <zov/os/user_paths.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

#include "zov/ascii_text.h"

namespace quorvel::strategy {
namespace {

constexpr int kLinkedMajor = QUORVEL_PYTHON_MAJOR;
constexpr int kLinkedMinor = QUORVEL_PYTHON_MINOR;

// stat follows symbolic links, so a python3 link to a real binary counts. A missing or unreadable
// path gives false, the same as a folder.
bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Only absolute paths to regular files are ever run.
bool IsCandidate(const std::string& path) {
  // The empty test must come first: front() on an empty string is undefined.
  return !path.empty() && path.front() == '/' && IsRegularFile(path);
}

// Runs a candidate with `args`; output of both streams, or false when it
// could not start, failed, or was killed at the time limit.
bool RunCandidate(const std::string& executable, std::vector<std::string> args,
                  const PythonProbeEnvironment& env, std::string& output) {
  if (!IsCandidate(executable)) return false;
  zov::os::SpawnOptions options;
  options.argv.push_back(executable);
  for (auto& arg : args) options.argv.push_back(std::move(arg));
  options.stdout_mode = zov::os::StdioMode::kPipe;
  // Python 2 prints its --version text to stderr, so both streams are read as one.
  options.stderr_to_stdout = true;
  auto run = zov::os::Process::Run(options, "", env.timeout_ms);
  // A start failure, a timeout and a bad exit status all end here, and `output` then keeps what it
  // held before.
  if (!run.ok() || run->timed_out || !run->status.ok()) return false;
  output = run->out;
  return true;
}

// Returns the first executable match in list order, or an empty string. With "/usr/bin::bin" only
// /usr/bin is searched, as the empty and the relative entry are skipped.
std::string SearchPath(const std::string& path_list, const std::string& name) {
  std::stringstream dirs(path_list);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty() || dir.front() != '/') continue;  // the current folder never counts
    const std::string candidate = JoinPath(dir, name);
    if (IsRegularFile(candidate) && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// What one probe read from each executable it ran: the interpreter a search
// found is not started again for the result.
struct VersionReading {
  // A failed reading is kept as well, so a later lookup repeats the failure without another run.
  bool ok = false;
  int major = 0;
  int minor = 0;
  std::string version;
  std::string prefix;
};
using VersionReadings = std::map<std::string, VersionReading>;

bool ReadVersionOf(const std::string& executable, int& major, int& minor, std::string& version,
                   std::string& prefix, const PythonProbeEnvironment& env, VersionReadings* readings);

bool IsLinkedVersion(const std::string& path, const PythonProbeEnvironment& env, VersionReadings* readings) {
  int major = 0;
  int minor = 0;
  std::string version;
  std::string prefix;
  return ReadVersionOf(path, major, minor, version, prefix, env, readings) && major == kLinkedMajor &&
         minor == kLinkedMinor;
}

std::string FindRuntimeFolderPython(const PythonProbeEnvironment& env, VersionReadings* readings);
std::string FindSystemPython(const PythonProbeEnvironment& env, VersionReadings* readings);

// A configured path has no fallback: if it is not a candidate the search is not tried, and
// `resolved` still names it. Its version is not checked here, whereas a searched path has already
// matched the linked version.
bool Resolve(const std::string& configured, std::string& resolved, const PythonProbeEnvironment& env,
             VersionReadings* readings) {
  if (!configured.empty()) {
    resolved = configured;
    return IsCandidate(configured);
  }
  resolved = FindRuntimeFolderPython(env, readings);
  if (resolved.empty()) resolved = FindSystemPython(env, readings);
  return !resolved.empty();
}

}  // namespace

std::string LinkedPythonVersion() {
  return fmt::format("{}.{}", kLinkedMajor, kLinkedMinor);
}
// Joins the numbers without a dot: 3 and 10 give "Python310".
std::string RuntimeFolderName() {
  return fmt::format("Python{}{}", kLinkedMajor, kLinkedMinor);
}

PythonProbeEnvironment DefaultPythonProbeEnvironment() {
  PythonProbeEnvironment env;
  env.program_dir = zov::os::ExecutableDir();
  // getenv returns null for an unset variable, and a std::string must not be assigned from null.
  if (const char* path = std::getenv("PATH")) env.path = path;
  env.configured_interpreter = QUORVEL_PYTHON_EXECUTABLE;
  return env;
}

// Recognises a Python home by the standard library's os.py in the folder of the linked version,
// such as lib/python3.10/os.py.
bool HasPython310Dll(const std::string& home) {
  if (home.empty()) return false;
  return IsRegularFile(JoinPath(home, fmt::format("lib/python{}/os.py", LinkedPythonVersion())));
}

// Cuts at the last slash of either kind, so "/usr/bin/python3" gives "/usr/bin". A bare name gives
// an empty string, and so does a file directly under the root.
std::string DirectoryOfPath(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/' || dir.back() == '\\') return dir + name;
  return dir + "/" + name;
}

std::string TrimWhitespace(const std::string& text) {
  return std::string(zov::Trim(text, zov::kBlanksAndLineEnds));
}

std::string FirstLineTrimmed(const std::string& text) {
  return std::string(zov::FirstLineTrimmed(text));
}

// Takes the first number in the text as major and needs a dot and a minor after it. "Python
// 3.10.12" is skipped up to index 7, then read as 3, 10 and 12. A missing micro is no failure and
// leaves `*micro` as it was; on false, `major` may already be overwritten.
bool ParsePythonVersion(const std::string& text, int& major, int& minor, int* micro) {
  size_t at = 0;
  while (at < text.size() && !std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
  // Reads digits from the shared position `at` and leaves it on the first character after them.
  // Without a digit there, `out` stays unchanged.
  auto read_number = [&](int& out) {
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return false;
    out = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
      out = out * 10 + (text[at] - '0');
      ++at;
    }
    return true;
  };
  if (!read_number(major)) return false;
  if (at >= text.size() || text[at] != '.') return false;
  ++at;
  if (!read_number(minor)) return false;
  if (micro != nullptr && at < text.size() && text[at] == '.') {
    ++at;
    read_number(*micro);
  }
  return true;
}

bool ReadPythonVersion(const std::string& executable, int& major, int& minor, std::string& version,
                       std::string& prefix, const PythonProbeEnvironment& env) {
  return ReadVersionOf(executable, major, minor, version, prefix, env, nullptr);
}

namespace {

// Asks twice if needed: first a script that prints version and prefix, then plain --version with a
// prefix derived from the path. The outputs are cleared first, so nothing from an earlier call
// survives a failure.
bool RunVersionOf(const std::string& executable, int& major, int& minor, std::string& version,
                  std::string& prefix, const PythonProbeEnvironment& env) {
  major = minor = 0;
  version.clear();
  prefix.clear();
  std::string output;
  if (RunCandidate(executable,
                   {"-c",
                    "import sys; print('%d.%d.%d' % (sys.version_info.major, sys.version_info.minor, "
                    "sys.version_info.micro)); print(sys.prefix)"},
                   env, output)) {
    version = FirstLineTrimmed(output);
    // Output "3.10.12\n/usr\n" gives version "3.10.12" and prefix "/usr". Without a line break the
    // prefix stays empty.
    const size_t second_line = output.find('\n');
    if (second_line != std::string::npos) prefix = FirstLineTrimmed(output.substr(second_line + 1));
    // A script that ran but printed no readable version also falls through to the second attempt.
    if (ParsePythonVersion(version, major, minor)) return true;
  }
  // Two folders up from the executable: "/usr/bin/python3" gives "/usr". It is set before the
  // second run, so it is filled even when that run fails.
  prefix = DirectoryOfPath(DirectoryOfPath(executable));
  if (!RunCandidate(executable, {"--version"}, env, output)) return false;
  version = TrimWhitespace(output);
  return ParsePythonVersion(version, major, minor);
}

bool ReadVersionOf(const std::string& executable, int& major, int& minor, std::string& version,
                   std::string& prefix, const PythonProbeEnvironment& env, VersionReadings* readings) {
  if (readings != nullptr) {
    // The key is the path text as given, so two spellings of one file are run separately.
    const auto read = readings->find(executable);
    if (read != readings->end()) {
      major = read->second.major;
      minor = read->second.minor;
      version = read->second.version;
      prefix = read->second.prefix;
      return read->second.ok;
    }
  }
  const bool ok = RunVersionOf(executable, major, minor, version, prefix, env);
  if (readings != nullptr) readings->emplace(executable, VersionReading{ok, major, minor, version, prefix});
  return ok;
}

std::string FindRuntimeFolderPython(const PythonProbeEnvironment& env, VersionReadings* readings) {
  if (env.program_dir.empty()) return {};
  // Looks beside the program first, then one level up: from /opt/app, first /opt/app/Python310,
  // then /opt/app/../Python310.
  for (const char* parent : {"", "../"}) {
    const std::string candidate =
        JoinPath(env.program_dir, std::string(parent) + RuntimeFolderName() + "/bin/python3");
    if (IsCandidate(candidate) && IsLinkedVersion(candidate, env, readings)) return candidate;
  }
  return {};
}

std::string FindSystemPython(const PythonProbeEnvironment& env, VersionReadings* readings) {
  if (IsCandidate(env.configured_interpreter) && IsLinkedVersion(env.configured_interpreter, env, readings)) {
    return env.configured_interpreter;
  }
  // Goes from the most specific name to the least. For each name only the first hit in PATH is
  // tested; if its version differs, the next name is tried, not the next folder.
  for (const std::string& name :
       {"python" + LinkedPythonVersion(), std::string("python3"), std::string("python")}) {
    const std::string candidate = SearchPath(env.path, name);
    if (!candidate.empty() && IsLinkedVersion(candidate, env, readings)) return candidate;
  }
  return {};
}

}  // namespace

bool IsPython310Executable(const std::string& path, const PythonProbeEnvironment& env) {
  return IsLinkedVersion(path, env, nullptr);
}

std::string FindRuntimeFolderPython310(const PythonProbeEnvironment& env) {
  return FindRuntimeFolderPython(env, nullptr);
}

std::string FindSystemPython310(const PythonProbeEnvironment& env) {
  return FindSystemPython(env, nullptr);
}

// True for a configured path means only that the file exists, not that its version fits.
bool ResolvePythonExecutable(const std::string& configured, std::string& resolved,
                             const PythonProbeEnvironment& env) {
  return Resolve(configured, resolved, env, nullptr);
}

bool ProbePython310(const std::string& configured, PythonProbeResult& result) {
  return ProbePython310(configured, result, DefaultPythonProbeEnvironment());
}

bool ProbePython310(const std::string& configured, PythonProbeResult& result,
                    const PythonProbeEnvironment& env) {
  result = PythonProbeResult{};
  VersionReadings readings;
  if (!Resolve(configured, result.executable, env, &readings)) {
    result.executable = configured;
    result.message = fmt::format("未找到产品内置 {}，且 PATH 中没有可用的 Python {}。", RuntimeFolderName(),
                                 LinkedPythonVersion());
    return false;
  }
  int major = 0;
  int minor = 0;
  std::string prefix;
  // A searched interpreter is answered from `readings`; a configured one is started here for the
  // first time.
  if (!ReadVersionOf(result.executable, major, minor, result.version, prefix, env, &readings)) {
    result.ok = false;
    result.versionNotRejected = false;
    result.message = "无法读取 Python 版本。";
    return false;
  }
  // Set before the version is compared, so a rejected interpreter still reports its home.
  result.home = prefix;
  if (major == kLinkedMajor && minor == kLinkedMinor) {
    result.ok = true;
    result.versionNotRejected = true;
    return true;
  }
  // Only a configured interpreter gets this far, as the search returns nothing but the linked
  // version.
  result.ok = false;
  result.versionNotRejected = false;
  result.message = fmt::format("当前为 Python {}.{}, 本地回测需要 {}.x（产品已内置 {}）。", major, minor,
                               LinkedPythonVersion(), RuntimeFolderName());
  return false;
}

std::string FormatPythonProbeReport(const PythonProbeResult& result) {
  const std::string linked = LinkedPythonVersion();
  std::string out;
  auto line = [&out](const std::string& text) { out += text + "\n"; };
  if (result.ok) {
    line("[Python] " + result.executable);
    if (!result.version.empty()) line("  版本: " + result.version);
    if (!result.home.empty()) line("  PYTHONHOME: " + result.home);
    line("");
    line(fmt::format("本地历史回测环境就绪（Python {}）。", linked));
    return out;
  }
  line(fmt::format("[Python] 未找到可用的 Python {} 环境", linked));
  if (!result.executable.empty()) line("  路径: " + result.executable);
  if (!result.version.empty()) line("  版本: " + result.version);
  // A specific message takes the place of the general hints below.
  if (!result.message.empty()) {
    line("  " + result.message);
  } else if (result.versionNotRejected) {
    line(
        fmt::format("  请使用产品目录下的 {}，或在系统设置中指定 python3 可执行文件。", RuntimeFolderName()));
    line(fmt::format("  也可点击「自动检测」（仅接受 {}.x）。", linked));
  } else {
    line(fmt::format("  本地回测嵌入引擎需要 Python {}.x（与 libpython{} ABI 一致）。", linked, linked));
    line(fmt::format("  请使用产品内置的 {}，或在设置中指定 {} 的 python3。", RuntimeFolderName(), linked));
    line(fmt::format("  系统上其他版本的 Python 无法用于本地回测。"));
  }
  return out;
}

}  // namespace quorvel::strategy
