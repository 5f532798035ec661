// The interpreter search, the environment check and the installation, with
// fake interpreters that print versions, record their arguments or hang.
#include "agent/pyenv/agent_python.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "agent/global/global_agent_manager.h"
#include "agent_test_support.h"

namespace quorvel::agent {
namespace {

namespace fs = std::filesystem;

// Records every argument vector in $FAKE_LOG, one line each.
constexpr const char* kFakePython = R"sh(#!/bin/sh
echo "$*" >> "$FAKE_LOG"
case "$*" in
  *"sys.version.split"*) echo 3.11.2; exit 0;;
  *"print(sys.version)"*) echo "3.11.2 (fake)"; exit 0;;
  *claude_agent_sdk*) echo "ModuleNotFoundError: No module named 'claude_agent_sdk'" >&2; exit 1;;
  *anyio*) echo "ModuleNotFoundError: No module named 'anyio'" >&2; exit 1;;
  "-m venv "*) mkdir -p "$3/bin"; cp "$0" "$3/bin/python3"; exit 0;;
  *"--no-build-isolation"*) exit 0;;
  *requirements-agent.txt*) echo "error: build failed" >&2; exit 1;;
  *) exit 0;;
esac
)sh";

// Gives each test a fresh directory holding a fake interpreter and an empty program folder. The
// program folder, the venv folder, the candidate list and the preferred interpreter are set
// through free functions, so they outlive a test object. TearDown therefore resets the four of
// them before it deletes the directory they point into.
class AgentPythonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::FreshTestDir("agent_python");
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "program");
    ::setenv("FAKE_LOG", (dir_ / "calls.log").c_str(), 1);
    fake_ = Executable("bin/python3.11", kFakePython);
    SetAgentProgramDirForTesting((dir_ / "program").string());
    SetAgentVenvDirForTesting((dir_ / "venv").string());
    // The fake is the sole candidate, so an interpreter installed on the machine running the tests
    // does not change the results.
    SetPythonCandidatesForTesting({fake_});
    SetPreferredPython("");
  }
  void TearDown() override {
    SetAgentProgramDirForTesting("");
    SetAgentVenvDirForTesting("");
    SetPythonCandidatesForTesting({});
    SetPreferredPython("");
    fs::remove_all(dir_);
  }

  // Writes a script below the test directory and returns its full path, replacing an older script
  // of the same name. The temporary stream closes at the end of its statement. That matters
  // because Linux refuses to execute a file that is still open for writing.
  std::string Executable(const std::string& rel, const std::string& text) {
    const auto path = dir_ / rel;
    std::ofstream(path) << text;
    ::chmod(path.c_str(), 0755);
    return path.string();
  }
  // Returns the argument lines logged so far, oldest first, or an empty list if nothing has run.
  // The fake joins its arguments with spaces, so the borders between arguments are lost. A copy of
  // the fake inside the venv inherits FAKE_LOG and writes to the same file.
  std::vector<std::string> Calls() {
    std::ifstream in(dir_ / "calls.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path dir_;
  std::string fake_;
};

TEST_F(AgentPythonTest, ProbeListsBothPackagesMissing) {
  // An empty file is enough here: the probe reports the runtime as found because the script
  // exists, without running it.
  std::ofstream(dir_ / "program" / "run_global_agent.py") << "";
  struct Row {
    const char* name;
    bool embeddable;
    const char* message;
  };
  const Row rows[] = {
      {"full interpreter", false, "缺少 Agent 依赖，请点击「安装依赖」。"},
      {"embeddable keeps its warning", true,
       "当前为嵌入式 Python，pip 安装源码包可能失败。建议使用完整 Python 3.10+。"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The marker file stays in place once written, so the row for the full interpreter has to run
    // first. With the marker there, the warning about the embeddable build replaces the message
    // about missing packages, although the same two packages are still listed as missing.
    if (row.embeddable) std::ofstream(dir_ / "bin" / "python3._pth") << "";
    const AgentEnvProbe probe = ProbeAgentEnvironment();
    EXPECT_TRUE(probe.python_found);
    EXPECT_EQ(probe.python_version, "3.11.2");
    EXPECT_EQ(probe.python_path, fake_);
    EXPECT_TRUE(probe.runtime_found);
    EXPECT_FALSE(probe.ready);
    EXPECT_EQ(probe.missing, (std::vector<std::string>{"claude-agent-sdk", "anyio"}));
    EXPECT_EQ(probe.message, row.message);
  }
}

// Answers each package import with $FAKE_SDK / $FAKE_ANYIO: a version, "ok"
// (a package without a version), or "missing".
constexpr const char* kProbePython = R"sh(#!/bin/sh
answer() {
  if [ "$1" = missing ]; then echo "ModuleNotFoundError: No module named '$2'" >&2; exit 1; fi
  echo "$1"; exit 0
}
case "$*" in
  *"sys.version.split"*) echo 3.12.1; exit 0;;
  *"print(sys.version)"*) echo "3.12.1 (fake)"; exit 0;;
  *claude_agent_sdk*) answer "$FAKE_SDK" claude_agent_sdk;;
  *anyio*) answer "$FAKE_ANYIO" anyio;;
  *) exit 0;;
esac
)sh";

TEST_F(AgentPythonTest, ProbeNamesWhatIsMissing) {
  struct Row {
    const char* name;
    bool python;
    bool runtime;
    const char* sdk;
    const char* anyio;
    std::vector<std::string> missing;
    const char* sdk_version;
    const char* anyio_version;
    const char* message;
  };
  // A package that answers "ok" is installed but has no version: it stays out of the missing list
  // and its version is empty. Without an interpreter only "python" is listed, because the packages
  // cannot be asked for. When packages and the runtime script are both missing, the list names
  // them in that order and the message speaks of the packages.
  const Row rows[] = {
      {"no python",
       false,
       true,
       "0.1.30",
       "4.4.0",
       {"python"},
       "",
       "",
       "未找到可用的 Python。请安装 Python 3.10+ 并加入 PATH。"},
      {"no runtime script",
       true,
       false,
       "0.1.30",
       "4.4.0",
       {"agent_runtime"},
       "0.1.30",
       "4.4.0",
       "未找到 agent_runtime，请重新编译/部署程序。"},
      {"no package",
       true,
       true,
       "missing",
       "ok",
       {"claude-agent-sdk"},
       "",
       "",
       "缺少 Agent 依赖，请点击「安装依赖」。"},
      {"nothing but python",
       true,
       false,
       "missing",
       "missing",
       {"claude-agent-sdk", "anyio", "agent_runtime"},
       "",
       "",
       "缺少 Agent 依赖，请点击「安装依赖」。"},
      {"all present", true, true, "ok", "4.4.0", {}, "", "4.4.0", "Python 环境就绪，可以启动 AI Agent。"},
  };
  const std::string python = Executable("bin/python3.12", kProbePython);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Clears what an earlier row may have left. Removing a file that does not exist returns false
    // and does not throw, so the first row passes through here as well.
    fs::remove(dir_ / "program" / "run_global_agent.py");
    if (row.runtime) std::ofstream(dir_ / "program" / "run_global_agent.py") << "";
    ::setenv("FAKE_SDK", row.sdk, 1);
    ::setenv("FAKE_ANYIO", row.anyio, 1);
    // For the row without Python the candidate is a path where no file was created, so the search
    // comes up empty while the script and the package answers are still in place.
    SetPythonCandidatesForTesting({row.python ? python : (dir_ / "bin" / "none").string()});
    SetPreferredPython("");
    const AgentEnvProbe probe = ProbeAgentEnvironment();
    EXPECT_EQ(probe.python_found, row.python);
    EXPECT_EQ(probe.missing, row.missing);
    EXPECT_EQ(probe.sdk_version, row.sdk_version);
    EXPECT_EQ(probe.anyio_version, row.anyio_version);
    EXPECT_EQ(probe.message, row.message);
    EXPECT_EQ(probe.ready, row.missing.empty());
    // The runtime counts as found only together with an interpreter. In the "no python" row the
    // script exists, yet runtime_found is false.
    EXPECT_EQ(probe.runtime_found, row.python && row.runtime);
    if (row.python) {
      EXPECT_EQ(probe.python_version, "3.12.1");
    }
    // The page shows the same record.
    const nlohmann::json status = AgentPythonStatus::ToJson(probe);
    // An empty vector converts to an empty JSON array, so for the "all present" row a null or
    // absent field would fail this comparison.
    EXPECT_EQ(status["missing"], nlohmann::json(row.missing));
    EXPECT_EQ(status["sdk_version"], row.sdk_version);
  }
  ::unsetenv("FAKE_SDK");
  ::unsetenv("FAKE_ANYIO");
}

TEST_F(AgentPythonTest, ChoiceSkipsWhatCannotRun) {
  // The first candidate does not exist and the second is a bare name without a folder, so the
  // search has to go past two entries before it reaches the fake.
  SetPythonCandidatesForTesting({(dir_ / "missing").string(), "python3", fake_});
  EXPECT_EQ(ResolveAgentPython(false), fake_);
  // A preferred interpreter that does not run is passed over; a bare name never runs.
  SetPreferredPython("python3");
  EXPECT_EQ(GetAgentPython(), fake_);
  SetPythonCandidatesForTesting({(dir_ / "missing").string()});
  SetPreferredPython("");
  // The call above returned the fake. An empty answer here shows that this earlier choice is not
  // kept once the candidates no longer offer it.
  EXPECT_EQ(GetAgentPython(), "");
}

TEST_F(AgentPythonTest, AHangingInterpreterIsKilled) {
  // The shell writes its own process id and then replaces itself with sleep through exec, which
  // keeps the id. The number in the file is therefore that of the process that hangs.
  const std::string hang =
      Executable("bin/python3.12", "#!/bin/sh\necho $$ > \"$FAKE_LOG.pid\"\nexec sleep 60\n");
  const auto before = std::chrono::steady_clock::now();
  const PythonRun run = RunPython(hang, {"-c", "pass"}, 200);
  // The limit lies far above the 200 ms allowed and far below the 60 seconds of sleep, so a slow
  // machine passes and a run that waits for the sleep does not.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  EXPECT_TRUE(run.started);
  EXPECT_EQ(run.exit_code, 1);
  int pid = 0;
  std::ifstream(dir_ / "calls.log.pid") >> pid;
  // Must hold before the next check: kill with process id 0 addresses the caller's own process
  // group and would succeed.
  ASSERT_GT(pid, 0);
  // Signal 0 delivers nothing and only tests whether the process exists. A killed child that has
  // not been waited for still exists as a zombie, so this also requires RunPython to have
  // collected it.
  EXPECT_NE(::kill(pid, 0), 0);
}

TEST_F(AgentPythonTest, InstallationUsesHashesAVenvAndOneRetry) {
  std::ofstream(dir_ / "program" / "requirements-agent.txt") << "anyio==4.4.0 --hash=sha256:00\n";
  std::ofstream(dir_ / "program" / "requirements-pip.txt") << "pip==24.0 --hash=sha256:00\n";
  // With the fake, the venv step copies the script to venv/bin/python3, the pip requirements
  // succeed, and the first attempt at the agent requirements exits with 1. Only the attempt with
  // --no-build-isolation exits with 0, so success here depends on the retry.
  const InstallOutcome outcome = InstallAgentDependencies();
  EXPECT_EQ(outcome.exit_code, 0) << outcome.log;
  const std::string venv = (dir_ / "venv").string();
  const std::string pip = "-m pip install --disable-pip-version-check --require-hashes -r ";
  const std::string program = (dir_ / "program").string();
  const auto calls = Calls();
  ASSERT_GE(calls.size(), 4u);
  // Compares only the last four calls, since looking for an interpreter may log version queries
  // first. The size check above keeps the iterator arithmetic inside the vector.
  const std::vector<std::string> tail(calls.end() - 4, calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"-m venv " + venv, pip + program + "/requirements-pip.txt",
                                            pip + program + "/requirements-agent.txt",
                                            pip + program + "/requirements-agent.txt --no-build-isolation"}));
  EXPECT_EQ(outcome.venv_python, venv + "/bin/python3");
  // The candidate list still names only the fake, so this shows that the venv's interpreter is
  // preferred once it exists.
  EXPECT_EQ(GetAgentPython(), venv + "/bin/python3");
}

}  // namespace
}  // namespace quorvel::agent
