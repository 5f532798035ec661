/*
 * Tests the folder tree in which strategies are edited outside the program: folder names, guides,
 * code written out and read back, folder windows and the terminal opened in a strategy's folder.
 * The fixture points the process-wide workspace root at a temporary folder and replaces the
 * function that shows folders with one that records them, so no window opens. TearDown resets
 * both, because later tests in the process would otherwise inherit them. ConsoleTest adds a fake
 * terminal program found through PATH. Tests with planted links or blocked writes also check that
 * files outside the workspace keep their bytes.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "mainframe/main_frame_services.h"
#include "remote/remote_services.h"
#include "remote/workspace/folder_window.h"
#include "remote/workspace/strategy_workspace.h"
#include "remote/workspace/strategy_workspace_service.h"
#include "remote/workspace/workspace_console.h"
#include "strategy/strategy_workspace.h"

namespace quorvel::remote {
namespace {

namespace fs = std::filesystem;

// Gives the bytes unchanged, line endings included; a file that cannot be opened gives an empty
// string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class WorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("remote_ws_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Only the path is set. The root folder is not created here, which lets a test check that a
    // refused call left nothing on disk.
    SetStrategyWorkspaceRoot(dir_ / "strategy_workspace");
    // The function holds a pointer to this fixture, so TearDown has to replace it before the
    // fixture is destroyed.
    SetFolderShower([this](const WorkspacePath& folder) {
      shown_.push_back(folder.string());
      return true;
    });
  }
  void TearDown() override {
    // Child processes may have a strategy's folder as their working directory, so they are ended
    // before the tree is removed.
    ShutdownWorkspaceProcesses();
    SetFolderShower({});
    SetStrategyWorkspaceRoot({});
    fs::remove_all(dir_);
  }
  fs::path Root() const { return dir_ / "strategy_workspace"; }

  fs::path dir_;
  std::vector<std::string> shown_;
};

TEST_F(WorkspaceTest, FolderNames) {
  struct Row {
    int32_t id;
    const char* name;
    const char* folder;
  } rows[] = {{42, "均线/突破?", "42_均线_突破_"},
              {42, "Alpha ", "42_Alpha"},
              {1, "...", "1_strategy"},
              {1, "???", "1____"},
              {-7, "x", "-7_x"},
              {3, ". . ", "3_strategy"},
              {5, "a\"b;c", "5_a_b;c"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(MakeStrategyWorkspaceDirName(row.id, row.name), Root() / row.folder);
  }
}

TEST_F(WorkspaceTest, GuidesDocsAndCodeFiles) {
  std::string error;
  // The documents cannot be copied in this test, which is reported through the error text, yet the
  // guides are still written and the folder is still shown.
  ExportStrategyWorkspace(42, "Alpha", &error);
  EXPECT_NE(error.find("未能复制 API 文档"), std::string::npos);
  const fs::path folder = Root() / "42_Alpha";
  EXPECT_EQ(ReadFile(folder / "CLAUDE.md"),
            "# 策略：Alpha\n\n- 策略 ID：42\n- 编辑范围：本目录下的 `strategy.py`\n"
            "- 完成后在 Quorvel 对应策略版面点击「从工作区更新」同步回服务器\n");
  EXPECT_EQ(ReadFile(Root() / "CLAUDE.md").rfind("# Quorvel 策略工作区\n\n本目录下", 0), 0u);
  ASSERT_EQ(shown_.size(), 1u);
  // The recorded path is the resolved one, which differs from the plain path when the temporary
  // folder lies behind a link.
  EXPECT_EQ(shown_[0], fs::weakly_canonical(folder).string());
  // This export writes guides only; the code file comes from WriteWorkspaceStrategyFile.
  EXPECT_FALSE(fs::exists(folder / "strategy.py"));

  // An edited root guide survives; the strategy guide is rewritten; old docs move aside.
  std::ofstream(Root() / "CLAUDE.md") << "mine";
  std::ofstream(folder / "CLAUDE.md") << "old";
  fs::create_directories(folder / "docs");
  std::ofstream(folder / "docs" / "note.md") << "keep";
  ExportStrategyWorkspace(42, "Alpha");
  EXPECT_EQ(ReadFile(Root() / "CLAUDE.md"), "mine");
  EXPECT_EQ(ReadFile(folder / "CLAUDE.md").rfind("# 策略：Alpha", 0), 0u);
  EXPECT_FALSE(fs::exists(folder / "docs"));
  EXPECT_EQ(ReadFile(folder / "docs.old" / "note.md"), "keep");
  // "docs.old" is taken by now, so the second folder moves to "docs.old.1" and the kept note is
  // not overwritten.
  fs::create_directories(folder / "docs");
  ExportStrategyWorkspace(42, "Alpha");
  EXPECT_TRUE(fs::exists(folder / "docs.old.1"));

  // Line endings are stored and read back as given. Only the comparison treats \r\n, \r and \n as
  // equal; a missing last newline or an added space still counts as a difference.
  ASSERT_TRUE(WriteWorkspaceStrategyFile(folder, "a\r\nb\n", error));
  auto code = ImportStrategyFromWorkspace(folder, error);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, "a\r\nb\n");
  EXPECT_TRUE(WorkspaceCodeEquals(*code, "a\nb\n"));
  EXPECT_TRUE(WorkspaceCodeEquals("a\rb", "a\nb"));
  EXPECT_FALSE(WorkspaceCodeEquals(*code, "a\nb"));
  EXPECT_FALSE(WorkspaceCodeEquals("a\n", "a \n"));
  // An empty file is valid code and differs from a missing one, which is why the result is an
  // optional and not just a string.
  ASSERT_TRUE(WriteWorkspaceStrategyFile(folder, "", error));
  code = ImportStrategyFromWorkspace(folder, error);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, "");
  EXPECT_FALSE(ImportStrategyFromWorkspace(Root() / "9_none", error).has_value());
  EXPECT_EQ(error, "工作区中未找到 strategy.py，请先使用「打开工作区」导出代码");
}

TEST_F(WorkspaceTest, DocsAreCopiedOnlyWhenMissing) {
  // The program's folder is the test binary's; give it no docs: only the warning.
  std::string error;
  EXPECT_TRUE(CopyWorkspaceDocs(error));
  fs::create_directories(Root() / "docs");
  std::ofstream(Root() / "docs" / "SKILLS.md") << "skills";
  // The first call may have left its warning in the string, so it is cleared before the check that
  // the second call adds nothing.
  error.clear();
  EXPECT_TRUE(CopyWorkspaceDocs(error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(ReadFile(Root() / "docs" / "SKILLS.md"), "skills");
}

TEST_F(WorkspaceTest, OnlyDirectChildrenAreShown) {
  // The root itself, a folder two levels down and a path that leaves the root through ".." are all
  // ignored.
  OpenWorkspaceFolderWindow(Root());
  OpenWorkspaceFolderWindow(Root() / "a" / "b");
  OpenWorkspaceFolderWindow(Root() / ".." / "elsewhere");
  EXPECT_TRUE(shown_.empty());
  // The empty last part only adds a slash, so this still names a direct child; the folder is
  // created and then shown.
  OpenWorkspaceFolderWindow(Root() / "7_x" / "");
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_TRUE(fs::is_directory(Root() / "7_x"));
  // Percent escapes are decoded, names outside ASCII survive the way to a URL and back, and a URL
  // that is not a file URL gives an empty string.
  EXPECT_EQ(PathFromFileUrl("file:///tmp/a%20b"), "/tmp/a b");
  EXPECT_EQ(PathFromFileUrl(FileUrlFromPath("/tmp/均线 x")), "/tmp/均线 x");
  EXPECT_EQ(PathFromFileUrl("http://x/y"), "");
}

// The editor's export through the one interface, the remote workspace behind it.
TEST_F(WorkspaceTest, ServiceExportAsksOnlyWhenCodeDiffers) {
  StrategyWorkspaceService service;
  int asked = 0;
  auto yes = [&] {
    ++asked;
    return true;
  };
  // There is no strategy.py yet, so there is nothing to overwrite and `yes` is not called, as the
  // count of 0 below confirms.
  auto toast = strategy::ExportCodeToWorkspace(service, 42, "Alpha", "x = 1\n", yes);
  ASSERT_TRUE(toast.has_value());
  EXPECT_EQ(toast->rfind("策略【Alpha】已导出到工作区：\n" + (Root() / "42_Alpha").string(), 0), 0u);
  EXPECT_NE(toast->find("未能复制 API 文档"), std::string::npos) << "the refresh's errors follow";
  EXPECT_EQ(ReadFile(Root() / "42_Alpha" / "CLAUDE.md").rfind("# 策略：Alpha", 0), 0u);
  // The code differs only in its line ending, which counts as equal: no question and no message.
  EXPECT_EQ(strategy::ExportCodeToWorkspace(service, 42, "Alpha", "x = 1\r\n", yes), std::nullopt);
  EXPECT_EQ(asked, 0);
  auto no = [&] {
    ++asked;
    return false;
  };
  // A refusal also gives no message, and the file keeps its old code; the same export with `yes`
  // then replaces it.
  EXPECT_EQ(strategy::ExportCodeToWorkspace(service, 42, "Alpha", "x = 2\n", no), std::nullopt);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(ReadFile(Root() / "42_Alpha" / "strategy.py"), "x = 1\n");
  EXPECT_TRUE(strategy::ExportCodeToWorkspace(service, 42, "Alpha", "x = 2\n", yes).has_value());
  EXPECT_EQ(ReadFile(Root() / "42_Alpha" / "strategy.py"), "x = 2\n");
  EXPECT_EQ(shown_.size(), 4u) << "every export shows the folder";
  std::string error;
  EXPECT_EQ(service.ImportStrategyFromWorkspace(service.MakeStrategyWorkspaceDirName(42, "Alpha"), error),
            std::optional<std::string>("x = 2\n"));

  // A strategy.py planted as a link is neither read nor replaced: the reason is shown.
  const fs::path outside = dir_ / "outside.py";
  std::ofstream(outside) << "keep";
  fs::create_directories(Root() / "43_Beta");
  // A hard link is the same file under a second name, so a write in place would change the one
  // outside. The returned text is here the reason for the failure, not the success message.
  fs::create_hard_link(outside, Root() / "43_Beta" / "strategy.py");
  EXPECT_EQ(strategy::ExportCodeToWorkspace(service, 43, "Beta", "y = 1\n", yes),
            std::optional<std::string>("无法读取 strategy.py"));
  EXPECT_EQ(ReadFile(outside), "keep");
}

// The program's workspace (as InstallRemoteServices gives the main window):
// folders of the old root move into the default root beside it once; a root
// set elsewhere takes nothing.
TEST_F(WorkspaceTest, TheProgramsWorkspaceTakesInTheOldRootOnce) {
  // The value is copied because setenv may invalidate the pointer's text. The pointer itself is
  // later only compared with null, to tell a variable that was unset from one that was empty.
  const char* old_data = std::getenv("XDG_DATA_HOME");
  const std::string saved = old_data != nullptr ? old_data : "";
  ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
  const fs::path old_root = dir_ / "data" / "quorvel" / "workspace";
  fs::create_directories(old_root / "7_x");
  std::ofstream(old_root / "7_x" / "strategy.py") << "x = 1\n";

  ASSERT_NE(MakeProgramStrategyWorkspace(), nullptr);  // the root is set elsewhere
  EXPECT_TRUE(fs::exists(old_root / "7_x" / "strategy.py"));

  // Without a root of its own the workspace falls back to the default below XDG_DATA_HOME, which
  // now lies inside the test's folder.
  SetStrategyWorkspaceRoot({});
  mainframe::MainFrameServices services;
  InstallRemoteServices(services, "1.0");
  ASSERT_TRUE(services.make_strategy_workspace);
  const auto workspace = services.make_strategy_workspace();
  // The base pointer must hold the remote implementation, which shows that InstallRemoteServices
  // filled in the factory.
  ASSERT_NE(dynamic_cast<StrategyWorkspaceService*>(workspace.get()), nullptr);
  const fs::path root = dir_ / "data" / "quorvel" / "strategy_workspace";
  EXPECT_EQ(workspace->MakeStrategyWorkspaceDirName(7, "x"), root / "7_x");
  std::string error;
  EXPECT_EQ(workspace->ImportStrategyFromWorkspace(root / "7_x", error),
            std::optional<std::string>("x = 1\n"));
  // The old root itself is gone too, not only the strategy folder that moved.
  EXPECT_FALSE(fs::exists(old_root));
  EXPECT_NE(services.make_strategy_workspace(), nullptr) << "nothing left to move";

  if (old_data != nullptr) {
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

// Puts a script named x-terminal-emulator first in PATH, so opening a terminal starts the script,
// which records how it was called.
class ConsoleTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    bin_ = dir_ / "bin";
    fs::create_directories(bin_);
    record_ = dir_ / "record.txt";
    const fs::path script = bin_ / "x-terminal-emulator";
    // The script writes its working directory and then one argument per line to a temporary name,
    // and renames it when complete, so a reader that sees the record sees all of it. The sleep
    // keeps the process alive long enough to be counted, and exec makes it replace the shell
    // instead of being its child.
    std::ofstream(script) << "#!/bin/sh\npwd > '" << record_.string() << ".tmp'\n"
                          << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record_.string()
                          << ".tmp'; done\n"
                          << "mv '" << record_.string() << ".tmp' '" << record_.string()
                          << "'\nexec sleep 30\n";
    fs::permissions(script, fs::perms::owner_all);
    const char* old = std::getenv("PATH");
    old_path_ = old ? old : "";
    ::setenv("PATH", (bin_.string() + ":/usr/bin:/bin").c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    WorkspaceTest::TearDown();
  }
  std::string WaitRecord() {
    // Waits at most 500 times 10 ms, five seconds; without a record the result is empty and the
    // caller's comparison fails.
    for (int i = 0; i < 500 && !fs::exists(record_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ReadFile(record_);
  }
  fs::path bin_, record_;
  std::string old_path_;
};

TEST_F(ConsoleTest, StartsInTheFolderWithItsTitleAndStopsAtShutdown) {
  std::string error;
  ASSERT_TRUE(OpenStrategyWorkspaceTerminal(42, "Alpha ", error)) << error;
  const std::string folder = fs::weakly_canonical(Root() / "42_Alpha").string();
  // The record holds the folder as working directory, the folder's name as title and the command
  // to run. The space at the end of "Alpha " was cut when the name was made.
  EXPECT_EQ(WaitRecord(), folder + "\n-T\n42_Alpha\n-e\nclaude\n");
  EXPECT_TRUE(fs::exists(Root() / "42_Alpha" / "CLAUDE.md"));
  EXPECT_TRUE(shown_.empty());  // the console opens no folder window
  EXPECT_EQ(WorkspaceProcessCount(), 1u);
  // The script would sleep for 30 seconds, so the count drops to 0 because the shutdown ends it,
  // not because it finished by itself.
  ShutdownWorkspaceProcesses();
  EXPECT_EQ(WorkspaceProcessCount(), 0u);
}

TEST_F(ConsoleTest, HostileNameArrivesAsOneArgument) {
  std::string error;
  ASSERT_TRUE(OpenStrategyWorkspaceTerminal(5, "a\"b; touch pwned", error)) << error;
  // The quote became an underscore, but the semicolon and spaces are still in the title and must
  // arrive as one argument. Had a shell split the line, touch would have left a file "pwned" in
  // the folder, which the next check looks for.
  EXPECT_EQ(WaitRecord().find("-T\n5_a_b; touch pwned\n-e\nclaude\n") != std::string::npos, true);
  EXPECT_FALSE(fs::exists(Root() / "5_a_b; touch pwned" / "pwned"));
}

TEST_F(ConsoleTest, NoStrategyTouchesNoDisk) {
  std::string error;
  EXPECT_FALSE(OpenStrategyWorkspaceTerminal(0, "x", error));
  EXPECT_EQ(error, "请先选择一条实盘交易策略");
  // The id 0 is refused before any folder is made, so not even the root exists.
  EXPECT_FALSE(fs::exists(Root()));
}

TEST_F(ConsoleTest, NoTerminalProgramSaysSo) {
  ::setenv("PATH", dir_.string().c_str(), 1);
  std::string error;
  // PATH now holds only the test's folder; its "bin" subfolder with the script is not searched, so
  // no terminal program is found.
  EXPECT_FALSE(OpenStrategyWorkspaceTerminal(3, "x", error));
  EXPECT_EQ(error, "无法启动终端，请确认已安装 x-terminal-emulator 或 xterm，且 claude 在 PATH 中");
}

// Links planted in the workspace never lead the export out of it: a file
// link, a hard link or a folder link on the way is refused and the file
// outside keeps its bytes.
TEST_F(WorkspaceTest, ExportRefusesLinksPlantedInTheWorkspace) {
  const fs::path outside = dir_ / "outside.txt";
  std::ofstream(outside) << "keep";
  struct Row {
    const char* name;
    std::function<fs::path()> plant;  // the folder the export writes into
  };
  const Row rows[] = {
      {"file link",
       [&] {
         fs::create_directories(Root() / "1_a");
         fs::create_symlink(outside, Root() / "1_a" / "strategy.py");
         return Root() / "1_a";
       }},
      {"hard link",
       [&] {
         fs::create_directories(Root() / "2_b");
         fs::create_hard_link(outside, Root() / "2_b" / "strategy.py");
         return Root() / "2_b";
       }},
      {"folder link",
       [&] {
         fs::create_directories(Root());
         // The link leads to the test's own folder, so a write that followed it would create
         // strategy.py there; the check after the loop looks for exactly that file.
         fs::create_directory_symlink(dir_, Root() / "3_c");
         return Root() / "3_c";
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path folder = row.plant();
    std::string error;
    EXPECT_FALSE(WriteWorkspaceStrategyFile(folder, "print(1)\n", error));
    EXPECT_FALSE(error.empty());
    // Reading is refused as well as writing, so the outside file's text cannot come in as strategy
    // code.
    EXPECT_FALSE(ImportStrategyFromWorkspace(folder, error).has_value());
    EXPECT_EQ(ReadFile(outside), "keep");
  }
  EXPECT_FALSE(fs::exists(dir_ / "strategy.py"));
  std::string error;
  // An ordinary folder that does not exist yet is accepted and created by the write, so the
  // refusals above are due to the links.
  EXPECT_TRUE(WriteWorkspaceStrategyFile(Root() / "4_d", "print(2)\n", error)) << error;
  EXPECT_EQ(*ImportStrategyFromWorkspace(Root() / "4_d", error), "print(2)\n");
}

// "strategy.py" that cannot be opened and one that does not take all of the
// code (files may not grow past 4 bytes in the child that writes it).
TEST_F(WorkspaceTest, AStrategyFileThatDoesNotTakeTheCodeIsAFailedWrite) {
  fs::create_directories(Root() / "5_e" / "strategy.py");  // a folder where the file goes
  std::string error;
  EXPECT_FALSE(WriteWorkspaceStrategyFile(Root() / "5_e", "print(5)\n", error));
  EXPECT_EQ(error, "无法写入 strategy.py");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The size limit holds for a whole process, and an unprivileged one cannot raise its hard limit
  // again, so it is set in a child and the test process stays unlimited.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, writing past the limit fails with an error instead of killing the
    // child. "print(6)\n" has 9 bytes, of which 4 fit.
    const rlimit limit{4, 4};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string text;
    const bool ok = WriteWorkspaceStrategyFile(Root() / "6_f", "print(6)\n", text);
    // The outcome goes back through the pipe, to which the file size limit does not apply. The
    // child then leaves through _exit, so it does not run the fixture's TearDown on folders the
    // parent still uses.
    text = (ok ? "written " : "refused ") + text;
    (void)!::write(fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string seen;
  char buffer[256];
  // The parent has closed its own writing end, so read returns 0 once the child has exited, and
  // waitpid then collects the child.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    seen.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(seen, "refused 写入 strategy.py 失败");
}

}  // namespace
}  // namespace quorvel::remote
