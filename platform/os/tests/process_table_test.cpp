/*
 * Checks how processes are listed, matched and stopped by way of /proc. One test builds a small
 * imitation of /proc and passes its root to ListProcesses and FindProcesses, so odd entries can be
 * made at will. The other starts a real child, finds it by its arguments in the system's own table
 * and then stops it by process id.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <zov/os/process.h>
#include <zov/os/process_table.h>

#include <filesystem>
#include <fstream>

namespace zov::os {
namespace {

namespace fs = std::filesystem;
const std::string kChild = OS_TEST_CHILD;

// A made-up /proc with the odd entries the real one has.
class FakeProc : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("zov_fake_proc_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  // Makes one process entry. An empty `exe` leaves the link out, as when it cannot be read; the
  // link's target need not exist.
  void Add(const std::string& pid, const std::string& exe, const std::string& cmdline) {
    fs::create_directories(root_ / pid);
    if (!exe.empty()) fs::create_symlink(exe, root_ / pid / "exe");
    // Written as a whole std::string in binary mode, so the NUL bytes between arguments are kept.
    std::ofstream(root_ / pid / "cmdline", std::ios::binary) << cmdline;
  }
  fs::path root_;
};

TEST_F(FakeProc, ListsAndFinds) {
  using namespace std::string_literals;
  // The s suffix keeps the text past its first NUL. "\0007" is the octal escape \000 followed by
  // the digit 7, because an octal escape takes at most three digits.
  Add("42", "/opt/q/bin/ctp-varnel", "/opt/q/bin/ctp-varnel\0--config\0a b.yaml\0--id\0007\0"s);
  Add("7", "/usr/bin/ctp-varnel (deleted)", "ctp-varnel\0--id\0007"s);  // no trailing NUL
  Add("9", "", "");                                                     // kernel thread
  Add("11", "", "/opt/other/CTP-VARNEL\0--id\0007\0"s);                 // exe unreadable
  Add("self", "/bin/true", "true\0"s);                                  // not a pid
  fs::create_directories(root_ / "55");                                 // vanished: no cmdline
  fs::create_directories(root_ / "56" / "cmdline");                     // read fails after open

  auto list = ListProcesses(root_.string());
  // Seven entries were made, but "self", 55 and 56 drop out. The rest come in numeric order 7, 9,
  // 11, 42; as text, 11 would come first.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].pid, 7);
  // The " (deleted)" that Linux adds once a running program's file is removed is cut off.
  EXPECT_EQ(list[0].exe_path, "/usr/bin/ctp-varnel");
  EXPECT_EQ(list[0].args, (std::vector<std::string>{"ctp-varnel", "--id", "7"}));
  EXPECT_TRUE(list[1].args.empty());
  // With no exe link the name comes from the first argument, without its folder.
  EXPECT_EQ(list[2].ExeName(), "CTP-VARNEL");
  EXPECT_EQ(list[3].pid, 42);
  EXPECT_EQ(list[3].args[2], "a b.yaml");

  struct Case {
    const char* name;
    std::string exe;
    // No value accepts any arguments, while an empty list asks for a process that has none. The
    // program's own name is not part of the list.
    std::optional<std::vector<std::string>> args;
    std::vector<pid_t> pids;
  };
  const Case cases[] = {
      {"by name, any arguments", "ctp-varnel", std::nullopt, {7, 42}},
      {"by full path", "/opt/q/bin/ctp-varnel", std::nullopt, {42}},
      {"exact arguments", "ctp-varnel", std::vector<std::string>{"--id", "7"}, {7}},
      {"arguments are not a prefix match", "ctp-varnel", std::vector<std::string>{"--config"}, {}},
      {"no arguments", "ctp-varnel", std::vector<std::string>{}, {}},
      {"unknown", "mt5-varnel", std::nullopt, {}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FindProcesses(row.exe, row.args, root_.string()), row.pids);
  }
  // Entry 11 is spelled in capitals, so it matches only when case is ignored.
  EXPECT_TRUE(RunsExecutable(list[2], "ctp-varnel", /*ignore_case=*/true));
  EXPECT_FALSE(RunsExecutable(list[2], "ctp-varnel"));
}

TEST(ProcessTable, FindsARealChildByItsArguments) {
  // The process id in the marker keeps children of other test runs from matching.
  std::string marker = "--marker=" + std::to_string(::getpid());
  SpawnOptions options;
  options.argv = {kChild, "sleep", "10001", marker};
  options.stdout_mode = StdioMode::kPipe;
  auto child = Process::Spawn(options);
  ASSERT_TRUE(child.ok());
  char c;
  // Waits for the child's first line, so that it is surely running its own program before its
  // arguments are read. End of file or an error ends the loop too.
  while (::read(child->stdout_fd(), &c, 1) == 1 && c != '\n') {
  }
  auto args = ReadProcessArguments(child->pid());
  ASSERT_TRUE(args.ok());
  EXPECT_EQ(*args, options.argv);
  EXPECT_EQ(FindProcesses("os_test_child", std::vector<std::string>{"sleep", "10001", marker}),
            std::vector<pid_t>{child->pid()});
  EXPECT_EQ(FindProcesses(kChild, std::vector<std::string>{"sleep", "10001", marker}),
            std::vector<pid_t>{child->pid()});
  // Leaving out the marker finds nothing: the whole list has to match.
  EXPECT_TRUE(FindProcesses("os_test_child", std::vector<std::string>{"sleep", "10001"}).empty());

  pid_t pid = child->pid();
  // From here the handle no longer owns the child, and it is stopped by its id alone.
  child->Detach();
  EXPECT_EQ(StopProcess(pid, 2000), StopOutcome::kStopped);
  EXPECT_EQ(StopProcess(pid, 100), StopOutcome::kNotRunning);
  // Far above the largest process id Linux gives out, so no such process can exist.
  EXPECT_FALSE(ReadProcessArguments(999999999).ok());
}

}  // namespace
}  // namespace zov::os
