/*
 * Checks Process from start to end of life with a helper program whose first argument picks its
 * behaviour. Run feeds input, gathers both output streams and enforces a deadline; Spawn returns a
 * handle to wait on, stop, detach or let go out of scope. Where a test depends on what the child
 * has already set up, it first reads a line from the child's stdout. Process ids are then probed
 * to see whether processes are really gone.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <zov/os/process.h>
#include <zov/os/process_table.h>
#include <zov/testing/temp_dir.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zov::os {
namespace {

const std::string kChild = OS_TEST_CHILD;

// The helper's path goes first as argv[0]; `args` follow it.
SpawnOptions ChildOptions(std::vector<std::string> args) {
  SpawnOptions options;
  options.argv = {kChild};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  return options;
}

// Reads one byte at a time, so nothing after the newline is taken from the pipe. End of file or an
// error also ends the line, and may leave it empty.
std::string ReadLine(int fd) {
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

TEST(ProcessRun, CollectsOutputAndExitCode) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    // In order: whether it exited by itself, the exit code, the signal. {true, 7, 0} is an exit
    // with code 7; {false, 0, SIGSEGV} is a death by signal.
    ExitStatus status;
    std::string out;
    std::string err;
  };
  // The helper's "echo" returns its input in capitals, which shows that the bytes really passed
  // through the child.
  const Case cases[] = {
      {"exit code", {"exit", "7"}, "", {true, 7, 0}, "", ""},
      {"stdin to stdout", {"echo"}, "abc\nxyz", {true, 0, 0}, "ABC\nXYZ", ""},
      {"both streams", {"out-err"}, "", {true, 3, 0}, "to-out", "to-err"},
      {"killed by a signal", {"segv"}, "", {false, 0, SIGSEGV}, "", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    auto run = Process::Run(ChildOptions(row.args), row.input, 5000);
    ASSERT_TRUE(run.ok()) << run.message();
    EXPECT_EQ(run->status, row.status);
    EXPECT_EQ(run->out, row.out);
    EXPECT_EQ(run->err, row.err);
    EXPECT_FALSE(run->timed_out);
  }
}

TEST(ProcessRun, LargeInputDoesNotDeadlock) {
  // 1 << 20 is 1,048,576 bytes, far more than a pipe holds by default. If the parent wrote
  // everything before reading, the child would block on its full output pipe and the parent on its
  // full input pipe.
  std::string input(1 << 20, 'q');
  auto run = Process::Run(ChildOptions({"echo"}), input, 5000);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->out, std::string(1 << 20, 'Q'));
}

TEST(ProcessRun, ChildThatIgnoresStdinDoesNotKillUs) {
  // Writing to a pipe nobody reads must not raise SIGPIPE in the parent.
  std::string input(1 << 20, 'q');
  auto run = Process::Run(ChildOptions({"exit", "0"}), input, 5000);
  ASSERT_TRUE(run.ok());
  // Input left unread is no failure: the child's own exit code decides.
  EXPECT_TRUE(run->status.ok());
}

TEST(ProcessRun, KillsAtTheDeadline) {
  // The child ignores SIGTERM, so after the 200 ms only SIGKILL can end it.
  auto run = Process::Run(ChildOptions({"ignore-term", "10000"}), "", 200);
  ASSERT_TRUE(run.ok());
  // A timeout is still a successful Run; it shows in this flag and in the signal, not as an error.
  EXPECT_TRUE(run->timed_out);
  EXPECT_EQ(run->status.signal, SIGKILL);
}

TEST(ProcessSpawn, EnvironmentAndWorkingFolder) {
  // Set in the test process itself, so the rows below can tell a passed-on variable from a removed
  // one.
  setenv("ZOV_INHERITED", "from-parent", 1);
  auto dir = std::filesystem::temp_directory_path();
  struct Case {
    const char* name;
    SpawnOptions options;
    std::string out;
  };
  SpawnOptions set = ChildOptions({"env", "ZOV_NEW"});
  set.env_set["ZOV_NEW"] = "new value with spaces";
  SpawnOptions inherit = ChildOptions({"env", "ZOV_INHERITED"});
  SpawnOptions unset = ChildOptions({"env", "ZOV_INHERITED"});
  unset.env_unset = {"ZOV_INHERITED"};
  SpawnOptions cleared = ChildOptions({"env", "ZOV_INHERITED"});
  cleared.clear_env = true;
  // The child reports its folder with symbolic links resolved, so the expected path is made
  // canonical as well.
  SpawnOptions cwd = ChildOptions({"cwd"});
  cwd.working_dir = dir.string();
  const Case cases[] = {
      {"set", set, "new value with spaces"},
      {"inherited", inherit, "from-parent"},
      {"unset", unset, "<unset>"},
      {"cleared", cleared, "<unset>"},
      {"working folder", cwd, std::filesystem::canonical(dir).string()},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    auto run = Process::Run(row.options, "", 5000);
    ASSERT_TRUE(run.ok()) << run.message();
    EXPECT_EQ(run->out, row.out);
  }
  // Later tests in this process would otherwise inherit the variable.
  unsetenv("ZOV_INHERITED");
}

TEST(ProcessSpawn, ArgumentsAreNeverInterpretedByAShell) {
  SpawnOptions options;
  // printf repeats its format for each argument, so every "|" marks where one argument ended. A
  // shell would have split or expanded these.
  options.argv = {"printf", "%s|", "a b", "$HOME", "; rm -rf /", "`id`"};
  auto run = Process::Run(options, "", 5000);
  ASSERT_TRUE(run.ok()) << run.message();
  EXPECT_EQ(run->out, "a b|$HOME|; rm -rf /|`id`|");
}

// A log kept across starts: each start's stderr goes to the file's end, and
// the path is a file name, whatever characters it has.
TEST(ProcessSpawn, StderrIsAppendedToItsFileAcrossStarts) {
  const zov::testing::TempDir dir("os_stderr_file");
  const std::string log = dir.File("a log; $(id) `x`.txt");
  for (int start = 0; start < 2; ++start) {
    SpawnOptions options = ChildOptions({"out-err"});
    // Only stderr is under test, so the helper's stdout text is thrown away.
    options.stdout_mode = StdioMode::kNull;
    options.stderr_append_file = log;
    auto spawned = Process::Spawn(options);
    ASSERT_TRUE(spawned.ok()) << spawned.message();
    const auto status = spawned->WaitFor(5000);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->exit_code, 3);
  }
  std::ifstream in(log);
  // The helper writes no newline, so two starts leave the text twice in a row. Truncating at each
  // start would leave it once.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "to-errto-err");
  EXPECT_EQ(std::filesystem::status(log).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // When the log's folder is missing, Spawn itself must fail instead of running the child with its
  // stderr lost.
  SpawnOptions nowhere = ChildOptions({"out-err"});
  nowhere.stderr_append_file = dir.File("no such folder/log");
  EXPECT_FALSE(Process::Spawn(nowhere).ok());
}

TEST(ProcessSpawn, ReportsWhyItCouldNotStart) {
  struct Case {
    const char* name;
    SpawnOptions options;
    std::string message_part;
  };
  SpawnOptions bad_dir = ChildOptions({"cwd"});
  bad_dir.working_dir = "/nonexistent/folder";
  // An ordinary text file without execute permission: it is found but cannot be run.
  SpawnOptions not_executable;
  not_executable.argv = {"/etc/hostname"};
  SpawnOptions missing;
  missing.argv = {"zov-no-such-program"};
  SpawnOptions empty;
  const Case cases[] = {
      {"missing folder", bad_dir, "cannot enter folder /nonexistent/folder"},
      {"not executable", not_executable, "cannot execute /etc/hostname"},
      {"not on PATH", missing, "program not found on PATH: zov-no-such-program"},
      {"no program", empty, "no program given"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    auto spawned = Process::Spawn(row.options);
    // The cause has to come back from Spawn itself, not as an exit code that some later wait would
    // see.
    ASSERT_FALSE(spawned.ok());
    EXPECT_NE(spawned.message().find(row.message_part), std::string::npos) << spawned.message();
  }
}

TEST(ProcessWait, TimesOutThenSeesTheExit) {
  SpawnOptions options = ChildOptions({"sleep", "300"});
  options.stdout_mode = StdioMode::kPipe;
  auto child = Process::Spawn(options);
  ASSERT_TRUE(child.ok());
  EXPECT_EQ(ReadLine(child->stdout_fd()), "ready");
  // Running out of time returns no value and leaves the child alone, so the longer wait below can
  // still collect its exit.
  EXPECT_FALSE(child->WaitFor(10).has_value());
  EXPECT_TRUE(child->running());
  auto status = child->WaitFor(5000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->ok());
  EXPECT_FALSE(child->running());
}

TEST(ProcessStop, PoliteThenForced) {
  struct Case {
    const char* name;
    const char* mode;
    int signal;
  };
  // SIGTERM ends the first child at once. The second ignores it, and so must be killed when the
  // grace time given to Stop is over.
  const Case cases[] = {{"obeys SIGTERM", "sleep", SIGTERM}, {"ignores SIGTERM", "ignore-term", SIGKILL}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    SpawnOptions options = ChildOptions({row.mode, "10000"});
    options.stdout_mode = StdioMode::kPipe;
    auto child = Process::Spawn(options);
    ASSERT_TRUE(child.ok());
    EXPECT_EQ(ReadLine(child->stdout_fd()), "ready");  // handler installed
    ExitStatus status = child->Stop(100);
    // Death by a signal is not an exit, even when the stop was polite.
    EXPECT_FALSE(status.exited);
    EXPECT_EQ(status.signal, row.signal);
  }
}

TEST(ProcessStop, StopsTheWholeGroup) {
  SpawnOptions options = ChildOptions({"grandchild", "10000"});
  options.stdout_mode = StdioMode::kPipe;
  auto child = Process::Spawn(options);
  ASSERT_TRUE(child.ok());
  // The child leads a process group of its own, so signals sent to that group reach its
  // descendants but not this test.
  EXPECT_EQ(child->pgid(), child->pid());
  pid_t grandchild = std::atoi(ReadLine(child->stdout_fd()).c_str());
  // atoi gives 0 for an empty or unreadable line, and 0 must not be used as a process id below.
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(IsProcessAlive(grandchild));
  child->Stop(1000);
  // The grandchild is not this process's own child, so another process has to reap it and that may
  // take a moment. Polls for at most 200 × 10 ms, two seconds.
  for (int tries = 0; tries < 200 && IsProcessAlive(grandchild); ++tries) usleep(10000);
  EXPECT_FALSE(IsProcessAlive(grandchild));
}

TEST(ProcessLifetime, DestructorKillsAndDetachLetsLive) {
  pid_t owned_pid, detached_pid;
  {
    auto owned = Process::Spawn(ChildOptions({"sleep", "10000"}));
    auto detached = Process::Spawn(ChildOptions({"sleep", "10000"}));
    ASSERT_TRUE(owned.ok() && detached.ok());
    // The ids are copied out because the handles are gone when they are checked.
    owned_pid = owned->pid();
    detached_pid = detached->pid();
    detached->Detach();
  }
  // Checked without polling: the destructor must have killed and reaped the child before it
  // returned.
  EXPECT_FALSE(IsProcessAlive(owned_pid));
  EXPECT_TRUE(IsProcessAlive(detached_pid));
  EXPECT_EQ(StopProcess(detached_pid, 1000), StopOutcome::kStopped);
  EXPECT_FALSE(IsProcessAlive(detached_pid));  // reaped, not left as a zombie
}

}  // namespace
}  // namespace zov::os
