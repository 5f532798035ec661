/*
 * Checks how strategy versions are saved, listed, restored and deleted on disk, how strategy names
 * become folder names, and how folders move from an old workspace root to the new one. The store
 * tests write real files in a temporary folder and often craft the manifest by hand, then compare
 * results, error texts and remaining files. The workspace root and the store's clock are settings
 * shared by the whole process, so tests that set them clear them again at the end. A manual clock
 * makes version ids predictable.
 */
#include "strategy/strategy_versions.h"

#include <gtest/gtest.h>
#include <zov/clock.h>
#include <zov/time_text.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "strategy/strategy_workspace.h"
#include "strategy/workspace_move.h"
#include "strategy_test_support.h"

namespace quorvel::strategy {
namespace {

namespace fs = std::filesystem;
using quorvel::strategy::testing::Wall;

// Wall() reads local time as if it were UTC; subtracting this offset gives the true UTC instant.
constexpr int64_t kUtcOffsetS = zov::kExchangeUtcOffsetSeconds;

// Binary mode keeps "\r\n" intact for byte comparisons. A file that cannot be opened reads as an
// empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A workspace root in a temporary folder and a manual clock at local
// 2025-03-14 09:30:05.
class VersionStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    SetStrategyWorkspaceRoot(root_);
    SetVersionStoreClock(&clock_);
  }
  // The store holds a pointer to clock_, a member of this fixture, so it must be cleared before
  // the fixture is destroyed.
  void TearDown() override {
    SetVersionStoreClock(nullptr);
    SetStrategyWorkspaceRoot({});
  }
  fs::path Dir() const { return GetStrategyVersionsDir(7, "双均线"); }
  // Saves under the fixed id and name with a known profit, which later checks look for in the
  // manifest and the listing. On failure the reason is left in error_.
  bool Save(const std::string& code, const std::string& note = "") {
    StrategyVersionSummary summary;
    summary.profit = 1234.5;
    summary.start_dt = "2025-01-02";
    return SaveStrategyVersion(7, "双均线", code, note, summary, error_);
  }

  // Must be declared before root_, which is initialised from its path.
  quorvel::strategy::testing::TempDir dir_{"strategy_ws"};
  const fs::path root_ = dir_.path();
  // The manual clock counts milliseconds, hence the factor of 1000.
  zov::ManualClock clock_{(Wall(2025, 3, 14, 9, 30, 5) - kUtcOffsetS) * 1000};
  std::string error_;
};

TEST_F(VersionStoreTest, FirstSaveCreatesTheFolderAndAOneEntryManifest) {
  // A strategy without a versions folder is an empty list, not an error.
  EXPECT_TRUE(ListStrategyVersions(7, "双均线", error_).empty());
  EXPECT_EQ(error_, "");
  ASSERT_TRUE(Save("print('v1')\r\n", "第一版")) << error_;
  EXPECT_EQ(Dir(), root_ / "7_双均线" / "versions");
  const auto manifest = nlohmann::json::parse(ReadAll(Dir() / "manifest.json"));
  ASSERT_EQ(manifest["versions"].size(), 1u);
  const auto& version = manifest["versions"][0];
  EXPECT_EQ(version["id"], "v20250314_093005");
  EXPECT_EQ(version["saved_at"], "2025-03-14 09:30:05");
  EXPECT_EQ(version["notes"], "第一版");
  EXPECT_EQ(version["code_file"], "v20250314_093005.py");
  EXPECT_EQ(version["profit"], 1234.5);
  EXPECT_EQ(ReadAll(Dir() / "v20250314_093005.py"), "print('v1')\r\n");  // bytes as given
  // No temporary manifest may remain after a successful save.
  EXPECT_FALSE(fs::exists(Dir() / "manifest.json.tmp"));
}

// Ids have a resolution of one second, so the second save at 09:30:05 gets the suffix "_2" and its
// own code file. The third, a minute later, needs none.
TEST_F(VersionStoreTest, TwoSavesInOneSecondKeepBothAndListNewestFirst) {
  ASSERT_TRUE(Save("one"));
  ASSERT_TRUE(Save("two"));
  clock_.Advance(60'000);
  ASSERT_TRUE(Save("three"));
  const auto entries = ListStrategyVersions(7, "双均线", error_);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].version_id, "v20250314_093105");
  // Within the same second the suffixed id counts as newer and comes first.
  EXPECT_EQ(entries[1].version_id, "v20250314_093005_2");
  EXPECT_EQ(entries[2].version_id, "v20250314_093005");
  EXPECT_EQ(entries[2].summary.profit, 1234.5);
  EXPECT_EQ(*RestoreStrategyVersion(7, "双均线", "v20250314_093005", error_), "one");
  EXPECT_EQ(*RestoreStrategyVersion(7, "双均线", "v20250314_093005_2", error_), "two");

  ASSERT_TRUE(DeleteStrategyVersion(7, "双均线", "v20250314_093005", error_)) << error_;
  // Deleting removes the code file along with the manifest entry, so a second delete of that id
  // finds nothing.
  EXPECT_FALSE(fs::exists(Dir() / "v20250314_093005.py"));
  EXPECT_EQ(ListStrategyVersions(7, "双均线", error_).size(), 2u);
  EXPECT_FALSE(DeleteStrategyVersion(7, "双均线", "v20250314_093005", error_));
  EXPECT_EQ(error_, "未找到指定版本");
}

TEST_F(VersionStoreTest, ManifestsOfOtherShapes) {
  struct Row {
    const char* name;
    std::string manifest;
    size_t listed;
    std::string note;  // of the first listed entry
  };
  // Valid JSON of an unexpected shape is tolerated. In the last row the number 5 is no note,
  // "many" is no profit, and the bare 7 is skipped as an entry, which leaves one version with an
  // empty note and zero profit.
  const Row rows[] = {
      {"an array lists nothing", "[1, 2]", 0, ""},
      {"an object without versions", "{\"owner\": \"me\"}", 0, ""},
      {"comments are allowed",
       "// saved\n{\"versions\": [{\"id\": \"v1\", \"notes\": \"n\", \"saved_at\": \"x\"}]}", 1, "n"},
      {"wrong types read as missing",
       "{\"versions\": [{\"id\": \"v1\", \"notes\": 5, \"profit\": \"many\"}, 7]}", 1, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::create_directories(Dir());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // listing reads it.
    std::ofstream(Dir() / "manifest.json", std::ios::trunc) << row.manifest;
    const auto entries = ListStrategyVersions(7, "双均线", error_);
    EXPECT_EQ(error_, "");
    ASSERT_EQ(entries.size(), row.listed);
    if (!entries.empty()) {
      EXPECT_EQ(entries[0].note, row.note);
      EXPECT_EQ(entries[0].summary.profit, 0);
    }
  }
  // The next save keeps the other top-level keys.
  std::ofstream(Dir() / "manifest.json", std::ios::trunc) << "{\"owner\": \"me\"}";
  // The manifest has no "versions" key yet; saving must add one beside "owner".
  ASSERT_TRUE(Save("code"));
  const auto manifest = nlohmann::json::parse(ReadAll(Dir() / "manifest.json"));
  EXPECT_EQ(manifest["owner"], "me");
  EXPECT_EQ(manifest["versions"].size(), 1u);
}

// Unlike an odd shape, a manifest that does not parse stops everything. Saving must not replace it
// with a fresh one, since that would discard whatever versions it still describes; the final check
// compares the bytes.
TEST_F(VersionStoreTest, InvalidJsonFailsEveryOperationAndLeavesTheFile) {
  fs::create_directories(Dir());
  std::ofstream(Dir() / "manifest.json") << "{\"versions\": [";
  EXPECT_FALSE(Save("code"));
  EXPECT_NE(error_.find("parse error"), std::string::npos) << error_;
  EXPECT_TRUE(ListStrategyVersions(7, "双均线", error_).empty());
  EXPECT_NE(error_.find("parse error"), std::string::npos);
  EXPECT_FALSE(RestoreStrategyVersion(7, "双均线", "v1", error_));
  EXPECT_FALSE(DeleteStrategyVersion(7, "双均线", "v1", error_));
  EXPECT_EQ(ReadAll(Dir() / "manifest.json"), "{\"versions\": [");
}

TEST_F(VersionStoreTest, CodeFilesOutsideTheVersionsFolderAreNeverRead) {
  fs::create_directories(Dir());
  std::ofstream(root_ / "x.py") << "secret";
  std::ofstream(Dir() / "manifest.json")
      << R"({"versions": [{"id": "a", "code_file": "../x.py"}, {"id": "b", "code_file": "/etc/x"},
                          {"id": "c", "code_file": "C:x"}, {"id": "d", "code_file": 3}, {"id": "e"}]})";
  // A parent path, an absolute path, a drive prefix, a non-string and an absent code_file all end
  // in the same message.
  for (const char* id : {"a", "b", "c", "d", "e"}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(RestoreStrategyVersion(7, "双均线", id, error_));
    EXPECT_EQ(error_, "版本代码文件不存在");
  }
  // With no code_file in the manifest, the name falls back to the id plus ".py", so entry "e"
  // becomes restorable once that file exists.
  std::ofstream(Dir() / "e.py") << "plain";
  EXPECT_EQ(*RestoreStrategyVersion(7, "双均线", "e", error_), "plain");
  // An entry whose code cannot be restored can still be deleted from the manifest.
  ASSERT_TRUE(DeleteStrategyVersion(7, "双均线", "a", error_));
  EXPECT_TRUE(fs::exists(root_ / "x.py"));
}

// Saving gives separate messages for a zero strategy id and for empty code, while restore and
// delete share one message for a bad strategy or version id.
TEST_F(VersionStoreTest, RefusalsAndFilesystemErrors) {
  StrategyVersionSummary summary;
  EXPECT_FALSE(SaveStrategyVersion(0, "s", "code", "", summary, error_));
  EXPECT_EQ(error_, "无效的策略 ID");
  EXPECT_FALSE(SaveStrategyVersion(7, "s", "", "", summary, error_));
  EXPECT_EQ(error_, "策略代码为空，无法保存版本");
  EXPECT_FALSE(RestoreStrategyVersion(7, "s", "", error_));
  EXPECT_EQ(error_, "无效的版本参数");
  EXPECT_FALSE(DeleteStrategyVersion(0, "s", "v", error_));
  EXPECT_EQ(error_, "无效的版本参数");
  // The workspace root is a file: the system's message comes back.
  std::ofstream(root_ / "blocked") << "";
  // No folder can be created beneath a regular file, so saving fails in the filesystem. TearDown
  // clears this root again.
  SetStrategyWorkspaceRoot(root_ / "blocked");
  EXPECT_FALSE(SaveStrategyVersion(7, "s", "code", "", summary, error_));
  EXPECT_FALSE(error_.empty());
  EXPECT_TRUE(ListStrategyVersions(7, "s", error_).empty());
}

TEST(VersionStoreText, WorkspaceNamesAndLabels) {
  SetStrategyWorkspaceRoot("/ws");
  struct Row {
    std::string name;
    std::string folder;
  };
  // Each forbidden character, tabs included, becomes one underscore, and trailing dots and spaces
  // are dropped. If nothing remains, as with "...", the name "strategy" is used.
  const Row rows[] = {
      {"a/b:c*?", "/ws/3_a_b_c__"},
      {"trend. . ", "/ws/3_trend"},
      {"...", "/ws/3_strategy"},
      {"均线\t策略", "/ws/3_均线_策略"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(MakeStrategyWorkspaceDirName(3, row.name).string(), row.folder) << row.name;
  SetStrategyWorkspaceRoot({});
  StrategyVersionSummary summary;
  summary.profit = -12.345;
  summary.init_cash = 100000;
  summary.equity = 105000;
  // With no stored return, the percentage comes from the balances: (105000 - 100000) / 100000 is
  // 5.00%.
  EXPECT_EQ(FormatVersionBacktestLabel(summary), "收益 5.00% | 盈亏 -12.35");
  // A stored return takes precedence over the one derived from the balances: 0.1 prints as 10.00%,
  // although they still give 5.00%.
  summary.strategy_returns = 0.1;
  EXPECT_EQ(FormatVersionBacktestLabel(summary), "收益 10.00% | 盈亏 -12.35");
  EXPECT_EQ(FormatVersionBacktestLabel(StrategyVersionSummary{}), "收益 0.00% | 盈亏 0.00");
}

// The one folder-name rule keeps every strategy's folder one level below
// the root, whatever its name; the versions live inside that folder.
TEST(StrategyWorkspace, FolderNamesStayOneLevelBelowTheRoot) {
  SetStrategyWorkspaceRoot("/ws");
  for (const char* name : {"均线策略", "../../etc", "a/b\\c", "tab\there", "", "..", "./x", "\xff\xfe/"}) {
    SCOPED_TRACE(name);
    const fs::path folder = MakeStrategyWorkspaceDirName(7, name);
    // lexically_normal() resolves ".." in the text alone, so a name that climbed out of the root
    // would show a different parent here.
    EXPECT_EQ(folder.lexically_normal().parent_path(), fs::path("/ws"));
    // rfind with position 0 tests for a prefix: the folder name must start with the strategy id.
    EXPECT_EQ(folder.filename().string().rfind("7_", 0), 0u);
    EXPECT_EQ(GetStrategyVersionsDir(7, name), folder / "versions");
  }
  const struct {
    const char* name;
    const char* folder;
  } rows[] = {{"均线策略", "7_均线策略"}, {"a/b", "7_a_b"},       {"", "7_strategy"},
              {"..", "7_strategy"},       {"Alpha. ", "7_Alpha"}, {"a\"b;c", "7_a_b;c"}};
  // A double quote is replaced but a semicolon is kept, and ".." is trimmed away entirely, which
  // leaves the fallback name.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(StrategyWorkspaceFolderName(7, row.name), row.folder);
  }
  SetStrategyWorkspaceRoot({});
  // "\r\n", a lone "\r" and "\n" count as the same line ending; any other difference still
  // matters.
  EXPECT_TRUE(WorkspaceCodeEquals("a\r\nb", "a\nb"));
  EXPECT_TRUE(WorkspaceCodeEquals("a\rb", "a\nb"));
  EXPECT_FALSE(WorkspaceCodeEquals("a\nb", "a\nc"));
}

// A long name gives a folder name well inside the system's limit; the id
// keeps two strategies whose names share their first 64 characters apart.
TEST(StrategyWorkspace, LongNamesGiveBoundedDistinctFolders) {
  std::string long_name;
  for (int i = 0; i < 300; ++i) long_name += "策";
  const std::string first = StrategyWorkspaceFolderName(5001, long_name);
  const std::string second = StrategyWorkspaceFolderName(5002, long_name + "另一个");
  EXPECT_NE(first, second);
  // The cut counts characters, not bytes: 64 characters of three UTF-8 bytes plus "5001_" make 197
  // bytes, under the limit of 255.
  std::string kept;
  for (size_t i = 0; i < kStrategyNameMaxChars; ++i) kept += "策";
  EXPECT_EQ(first, "5001_" + kept);
  EXPECT_LT(first.size(), 255u);
  // Trimming must follow the cut. The first 64 characters are 63 letters and a space, and that
  // space has to go as well.
  EXPECT_EQ(StrategyWorkspaceFolderName(9, std::string(63, 'a') + " ." + "b"), "9_" + std::string(63, 'a'));
  // Bytes that are not valid UTF-8 must not get round the length bound.
  EXPECT_LT(StrategyWorkspaceFolderName(9, std::string(5000, '\xff')).size(), 255u);
}

// An empty result means the name is acceptable. Names are rejected here with a reason, whereas the
// folder rule above accepts any of its inputs and rewrites them. The 64-character name of
// three-byte characters passes, so the limit is not in bytes; one more character fails.
TEST(StrategyWorkspace, StrategyNamesHaveBounds) {
  std::string longest;
  for (size_t i = 0; i < kStrategyNameMaxChars; ++i) longest += "名";
  const struct {
    std::string name;
    std::string problem;
  } rows[] = {
      {"均线策略", ""},
      {longest, ""},
      {longest + "x", "策略名称最多 64 个字符"},
      {std::string(300, 'a'), "策略名称最多 64 个字符"},
      {"", "策略名称不能为空"},
      {"a\n【模拟】", "策略名称不能含有换行或控制字符"},
      {"a\x1b[2J", "策略名称不能含有换行或控制字符"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(StrategyNameProblem(row.name), row.problem);
  }
}

// The editor's old root moves into the one workspace at the first start:
// folders move unless the new root has that name, links stay where they are.
TEST(WorkspaceMove, OldFoldersMoveIntoTheOneRootOnce) {
  quorvel::strategy::testing::TempDir dir{"strategy_ws_move"};
  const fs::path old_root = fs::path(dir.path()) / "workspace";
  const fs::path new_root = fs::path(dir.path()) / "strategy_workspace";
  fs::create_directories(old_root / "7_双均线");
  std::ofstream(old_root / "7_双均线" / "strategy.py") << "x = 1\n";
  fs::create_directories(old_root / "8_same");
  std::ofstream(old_root / "8_same" / "strategy.py") << "old\n";
  fs::create_directories(new_root / "8_same");
  std::ofstream(new_root / "8_same" / "strategy.py") << "new\n";
  // The link points at the temporary folder itself. It is neither moved nor named in the report.
  fs::create_directory_symlink(dir.path(), old_root / "9_link");

  const WorkspaceMoveReport report = MoveOldWorkspaceFolders(old_root, new_root);
  EXPECT_EQ(report.moved, (std::vector<std::string>{"7_双均线"}));
  EXPECT_EQ(report.kept, (std::vector<std::string>{"8_same"}));
  EXPECT_EQ(ReadAll(new_root / "7_双均线" / "strategy.py"), "x = 1\n");
  EXPECT_EQ(ReadAll(new_root / "8_same" / "strategy.py"), "new\n");
  EXPECT_EQ(ReadAll(old_root / "8_same" / "strategy.py"), "old\n") << "nothing is lost";
  // symlink_status looks at the link itself, so even a dangling link in the new root would be
  // noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(new_root / "9_link")));

  // Once the old root is gone, nothing more happens.
  fs::remove_all(old_root);
  // A missing old root gives an empty report, so the move can be called again at a later start.
  const WorkspaceMoveReport again = MoveOldWorkspaceFolders(old_root, new_root);
  EXPECT_TRUE(again.moved.empty());
  EXPECT_TRUE(again.kept.empty());
}

}  // namespace
}  // namespace quorvel::strategy
