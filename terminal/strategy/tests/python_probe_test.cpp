/*
 * Runs the Python interpreter probe mostly against shell scripts that pose as interpreters, so
 * version checks, search order and timeouts do not depend on what the machine has installed. The
 * fixture gives each test its own temporary root and an environment telling the probe where the
 * program lives, what to search and how long to wait. A test writes its scripts first, then
 * probes, then compares the result's path, home, version and message. Good versions are built from
 * LinkedPythonVersion(). One test uses the system's python3 if present, and the last checks the
 * text helpers without starting a process.
 */
#include "strategy/python_probe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "strategy_test_support.h"

namespace quorvel::strategy {
namespace {

namespace fs = std::filesystem;

// A temporary folder of fake interpreters (shell scripts) and the probe
// environment pointing at it, with no system interpreter.
class PythonProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty root would turn every path below into one at the top of the file system, so stop
    // before creating anything.
    ASSERT_FALSE(root_.empty());
    // The program sits one level under the root, which makes the root itself the parent folder
    // that the search also looks in.
    env_.program_dir = root_ + "/app";
    // Short, so that the hanging interpreter costs little time; the test of the real interpreter
    // raises it.
    env_.timeout_ms = 500;
    fs::create_directories(env_.program_dir);
  }

  // A fake whose one-liner prints `version` and `prefix`.
  std::string Fake(const std::string& rel, const std::string& body) {
    const std::string path = root_ + "/" + rel;
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before anything starts it.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    // Without the execute bit the script could not be started by its path.
    chmod(path.c_str(), 0755);
    return path;
  }
  // Answers --version in Python's own form; any other call gets the version on the first line and
  // the prefix on the second.
  std::string Python(const std::string& rel, const std::string& version, const std::string& prefix) {
    return Fake(rel, "if [ \"$1\" = \"--version\" ]; then echo \"Python " + version +
                         "\"; exit 0; fi\necho " + version + "\necho " + prefix);
  }

  // Must stay above root_: members are initialised in declaration order, and root_ takes its path
  // from here.
  quorvel::strategy::testing::TempDir dir_{"python_probe"};
  const std::string root_ = dir_.path();
  PythonProbeEnvironment env_;
};

TEST_F(PythonProbeTest, ConfiguredExecutables) {
  struct Row {
    const char* name;
    std::string configured;
    bool ok;
    std::string message;
    std::string home;
    std::string version;
  };
  const std::string linked = LinkedPythonVersion();
  const std::string good = Python("good/bin/python3", linked + ".4", "/opt/good");
  const std::string old = Python("old/bin/python3", "3.10.11", "/opt/old");
  // Fails everything except --version. With no prefix printed, the expected home is the folder
  // above bin, and the version keeps the whole line, "Python " included.
  const std::string fallback =
      Fake("fallback/bin/python3",
           "if [ \"$1\" = \"--version\" ]; then echo \"Python " + linked + ".4\"; exit 0; fi\nexit 1");
  // Says the same to every call, --version too, so neither way of asking yields a version.
  const std::string garbled = Fake("garbled/bin/python3", "echo hello");
  const Row rows[] = {
      {"missing path is kept", root_ + "/nowhere/python3", false,
       "未找到产品内置 Python311，且 PATH 中没有可用的 Python 3.11。", "", ""},
      {"relative path is never run", "python3", false,
       "未找到产品内置 Python311，且 PATH 中没有可用的 Python 3.11。", "", ""},
      {"linked version", good, true, "", "/opt/good", linked + ".4"},
      {"wrong version names it, home kept", old, false,
       "当前为 Python 3.10, 本地回测需要 3.11.x（产品已内置 Python311）。", "/opt/old", "3.10.11"},
      {"one-liner fails, --version accepted", fallback, true, "", root_ + "/fallback",
       "Python " + linked + ".4"},
      {"unreadable version", garbled, false, "无法读取 Python 版本。", "", "hello"},
  };
  // The messages in the table spell out 3.11, so another linked version would fail here once
  // instead of in several rows.
  ASSERT_EQ(linked, "3.11");  // the texts above name the interpreter Debian 12 links
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh result for each row, so nothing left from the row before can satisfy a check.
    PythonProbeResult result;
    EXPECT_EQ(ProbePython310(row.configured, result, env_), row.ok);
    EXPECT_EQ(result.ok, row.ok);
    EXPECT_EQ(result.message, row.message);
    EXPECT_EQ(result.home, row.home);
    EXPECT_EQ(result.version, row.version);
    // The configured path is reported even when it was refused or never run.
    EXPECT_EQ(result.executable, row.configured);
  }
}

TEST_F(PythonProbeTest, AHangingInterpreterIsKilled) {
  // exec puts sleep in the shell's place, so killing the started process ends the sleep itself and
  // leaves no child behind.
  const std::string hang = Fake("hang/bin/python3", "exec sleep 30");
  PythonProbeResult result;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(ProbePython310(hang, result, env_));
  // Far above the 500 ms timeout to allow for a slow machine, yet well below the 30 seconds of the
  // sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(result.message, "无法读取 Python 版本。");
  // An interpreter that gave no readable version counts as rejected; when there was none to run,
  // the flag is true.
  EXPECT_FALSE(result.versionNotRejected);
}

TEST_F(PythonProbeTest, SearchOrderRuntimeFolderThenConfiguredThenPath) {
  const std::string linked = LinkedPythonVersion();
  // Comes first on the path but has the wrong version, so the search must go on to bin2.
  Python("bin1/python3", "3.10.2", "/opt/bin1");
  const std::string on_path = Python("bin2/python" + linked, linked + ".1", "/opt/bin2");
  env_.path = "relative:" + root_ + "/bin1:" + root_ + "/bin2";
  PythonProbeResult result;
  // An empty first argument asks for a search instead of a check of one given path.
  ASSERT_TRUE(ProbePython310("", result, env_));
  EXPECT_EQ(result.executable, on_path);

  const std::string configured = Python("conf/bin/python3", linked + ".2", "/opt/conf");
  // From here each step adds a candidate of higher rank and leaves the lower ones in place, so the
  // new winner proves the order.
  env_.configured_interpreter = configured;
  ASSERT_TRUE(ProbePython310("", result, env_));
  EXPECT_EQ(result.executable, configured);

  // The runtime folder in the parent, then the one beside the program wins.
  Python("Python311/bin/python3", linked + ".3", "/opt/parent");
  ASSERT_TRUE(ProbePython310("", result, env_));
  EXPECT_EQ(result.home, "/opt/parent");
  Python("app/Python311/bin/python3", linked + ".3", "/opt/beside");
  ASSERT_TRUE(ProbePython310("", result, env_));
  EXPECT_EQ(result.home, "/opt/beside");
}

// A search reads each candidate it runs once: the interpreter it found is
// not started again for the result, and a configured path is run once too.
TEST_F(PythonProbeTest, EachCandidateRunsOnce) {
  const std::string linked = LinkedPythonVersion();
  const std::string runs = root_ + "/runs.txt";
  // Each start appends the script's name to runs.txt before it answers, so the file shows which
  // candidates ran, how often and in what order.
  const auto counted = [&](const std::string& rel, const std::string& version) {
    return Fake(rel, "echo " + rel + " >> " + runs + "\necho " + version + "\necho /opt/" + rel);
  };
  // Ranks first but is refused for its version, so it must appear once in the list before the one
  // that is found.
  counted("app/Python311/bin/python3", "3.10.2");  // beside the program, of another version
  const std::string found = counted("bin2/python" + linked, linked + ".1");
  env_.path = root_ + "/bin2";
  const auto lines = [&] {
    std::ifstream in(runs);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  PythonProbeResult result;
  ASSERT_TRUE(ProbePython310("", result, env_));
  EXPECT_EQ(result.executable, found);
  EXPECT_EQ(result.home, "/opt/bin2/python" + linked);
  EXPECT_EQ(result.version, linked + ".1");
  EXPECT_EQ(lines(), (std::vector<std::string>{"app/Python311/bin/python3", "bin2/python" + linked}));

  // Starts the count afresh; otherwise the search's two lines would still be there.
  fs::remove(runs);
  ASSERT_TRUE(ProbePython310(found, result, env_));
  EXPECT_EQ(lines(), (std::vector<std::string>{"bin2/python" + linked}));
}

TEST_F(PythonProbeTest, NothingFoundOnTheSystem) {
  // This folder is never created, and no runtime folder or configured interpreter exists either.
  env_.path = root_ + "/empty";
  PythonProbeResult result;
  EXPECT_FALSE(ProbePython310("", result, env_));
  EXPECT_TRUE(result.executable.empty());
  EXPECT_TRUE(result.versionNotRejected);
  EXPECT_EQ(FormatPythonProbeReport(result),
            "[Python] 未找到可用的 Python 3.11 环境\n"
            "  未找到产品内置 Python311，且 PATH 中没有可用的 Python 3.11。\n");
}

TEST_F(PythonProbeTest, TheSystemInterpreter) {
  // A machine without this interpreter skips the test rather than failing it.
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  // A real interpreter may take longer to start than the small scripts.
  env_.timeout_ms = 5000;
  PythonProbeResult result;
  ASSERT_TRUE(ProbePython310("/usr/bin/python3", result, env_)) << result.message;
  EXPECT_EQ(result.home, "/usr");
  EXPECT_TRUE(HasPython310Dll(result.home));
  EXPECT_FALSE(HasPython310Dll(""));
  // The temporary root is an existing folder but holds no Python library, so existence alone is
  // not enough.
  EXPECT_FALSE(HasPython310Dll(root_));
  const std::string report = FormatPythonProbeReport(result);
  EXPECT_EQ(report, "[Python] /usr/bin/python3\n  版本: " + result.version +
                        "\n  PYTHONHOME: /usr\n\n本地历史回测环境就绪（Python 3.11）。\n");
}

TEST(PythonProbeText, Helpers) {
  int major = 0, minor = 0, micro = 0;
  EXPECT_TRUE(ParsePythonVersion("Python 3.10.11", major, minor, &micro));
  // Packs the three parts into one number: 3 x 10000 + 10 x 100 + 11 = 31011.
  EXPECT_EQ(major * 10000 + minor * 100 + micro, 31011);
  // A major number alone is not a version; the micro part is optional, as this call leaves its
  // pointer out.
  EXPECT_FALSE(ParsePythonVersion("Python 3", major, minor));
  EXPECT_FALSE(ParsePythonVersion("none", major, minor));
  // A bare name has no folder part, and the result is empty rather than ".".
  EXPECT_EQ(DirectoryOfPath("python3"), "");
  EXPECT_EQ(DirectoryOfPath("/usr/bin/python3"), "/usr/bin");
  EXPECT_EQ(JoinPath("/usr/", "bin"), "/usr/bin");
  EXPECT_EQ(JoinPath("", "bin"), "bin");
  // Cuts at the first line break and strips blanks and the carriage return on both sides.
  EXPECT_EQ(FirstLineTrimmed("  3.11.2 \r\n/usr\n"), "3.11.2");
  PythonProbeResult wrong;
  // Clearing this flag alone switches the report from the result's message to the fixed advice on
  // versions.
  wrong.versionNotRejected = false;
  EXPECT_EQ(FormatPythonProbeReport(wrong),
            "[Python] 未找到可用的 Python 3.11 环境\n"
            "  本地回测嵌入引擎需要 Python 3.11.x（与 libpython3.11 ABI 一致）。\n"
            "  请使用产品内置的 Python311，或在设置中指定 3.11 的 python3。\n"
            "  系统上其他版本的 Python 无法用于本地回测。\n");
}

}  // namespace
}  // namespace quorvel::strategy
