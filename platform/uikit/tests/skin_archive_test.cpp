// Skin members by name without regard to case, from a folder and from an
// archive, and the archive the build packs beside the programs.

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "zov/uikit/skin_resources.h"

namespace zov::uikit {
namespace {

namespace fs = std::filesystem;

// Failures come back as text instead of being asserted here, because gtest's ASSERT macros need a
// function returning void. The caller's ASSERT_EQ prints the text and stops the test. ZIP_TRUNCATE
// drops members left in the file by an earlier run.
std::string MakeArchive(const std::string& path,
                        const std::vector<std::pair<std::string, std::string>>& members) {
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (z == nullptr) return "cannot create " + path;
  for (const auto& [name, data] : members) {
    // libzip keeps (and frees) a copy; an empty member needs no buffer.
    char* copy = nullptr;
    if (!data.empty()) {
      copy = static_cast<char*>(std::malloc(data.size()));
      std::memcpy(copy, data.data(), data.size());
    }
    // The last argument hands the buffer to libzip, which releases it with free(), hence malloc
    // above. libzip reads sources only in zip_close, so the bytes must outlive this loop
    // iteration.
    zip_source_t* src = zip_source_buffer(z, copy, data.size(), copy != nullptr ? 1 : 0);
    // A successful add passes ownership of the source to the archive; after a failed one it is
    // still ours to free.
    if (zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(src);
      zip_discard(z);
      return "cannot add " + name;
    }
  }
  return zip_close(z) == 0 ? "" : "cannot write " + path;
}

TEST(SkinArchive, MemberNamesAreFoldedToOneSpelling) {
  // Backslashes become slashes, leading "./" and "/" runs go, and ASCII letters turn lower case:
  // "././/Image/Btn_OK.png" loses "./" twice, then "/", leaving "image/btn_ok.png".
  const std::pair<std::string_view, std::string> cases[] = {
      {"Skins\\Dark\\Main.XML", "skins/dark/main.xml"},
      {"././/Image/Btn_OK.png", "image/btn_ok.png"},
      {"/Lang/zh-CN.TXT", "lang/zh-cn.txt"},
      {"\xE5\x9B\xBE/A.png", "\xE5\x9B\xBE/a.png"},  // a UTF-8 folder name keeps its bytes
      {"", ""},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(NormalizeSkinMemberName(name), want) << name;
}

TEST(SkinArchive, MembersAreFoundWithoutRegardToCase) {
  std::string zip = ::testing::TempDir() + "uikit_skin_test.zip";
  ASSERT_EQ(
      MakeArchive(zip,
                  {{"Skin/Login.xml", "<Window/>"}, {"lang/zh-CN.json", "{\"a\":\"b\"}"}, {"empty.txt", ""}}),
      "");
  // The two non-empty members are 9 bytes each, 18 together, so a limit of 16 passes only if it
  // applies to each member and not to their sum.
  auto skin = OpenSkinArchive(zip, 16);
  ASSERT_TRUE(skin.ok()) << skin.message();
  struct Row {
    const char* name;
    bool found;
    const char* content;
  };
  const Row rows[] = {
      {"skin/login.xml", true, "<Window/>"},
      {"SKIN\\LOGIN.XML", true, "<Window/>"},  // backslashes as the old code wrote them
      {"./Skin/Login.xml", true, "<Window/>"},
      {"lang/zh-cn.json", true, "{\"a\":\"b\"}"},
      {"empty.txt", true, ""},
      {"skin/missing.xml", false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ((*skin)->Exists(row.name), row.found);
    auto text = (*skin)->ReadText(row.name);
    EXPECT_EQ(text.ok(), row.found);
    if (row.found) {
      EXPECT_EQ(*text, row.content);
    }
    if (!row.found) {
      // The error has to name the member that was asked for.
      EXPECT_NE(text.message().find(row.name), std::string::npos);
    }
  }
}

TEST(SkinArchive, OversizedMembersAndBrokenArchivesAreRefused) {
  std::string zip = ::testing::TempDir() + "uikit_skin_big.zip";
  ASSERT_EQ(MakeArchive(zip, {{"big.bin", std::string(100, 'x')}}), "");
  // Opening succeeds although the member holds 100 bytes against a limit of 50; the size is
  // refused only when that member is read.
  auto skin = OpenSkinArchive(zip, 50);
  ASSERT_TRUE(skin.ok());
  auto big = (*skin)->Read("BIG.BIN");
  ASSERT_FALSE(big.ok());
  EXPECT_NE(big.message().find("over the limit"), std::string::npos);

  std::string junk = ::testing::TempDir() + "uikit_not_a_zip.zip";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // open below.
  std::ofstream(junk) << "not a zip";
  auto broken = OpenSkinArchive(junk);
  ASSERT_FALSE(broken.ok());
  EXPECT_NE(broken.message().find(junk), std::string::npos);
}

TEST(SkinArchive, FolderSkinMatchesTheSameWay) {
  fs::path dir = fs::path(::testing::TempDir()) / "uikit_skin_folder";
  fs::create_directories(dir / "Lang");
  std::ofstream(dir / "Lang" / "en-US.json") << "{}";
  auto skin = OpenSkin(dir.string());
  ASSERT_TRUE(skin.ok());
  // Both parts of the name differ in case from the disk, so a plain path lookup on a
  // case-sensitive file system would miss it.
  EXPECT_TRUE((*skin)->Exists("lang/EN-us.json"));
  EXPECT_FALSE(OpenSkin((dir / "nope").string()).ok());
}

// Skipped, not failed, when the variable is unset or the archive has not been packed. The showcase
// layout looked up here is the one the render test opens from the source folder.
TEST(SkinArchive, BuildPacksTheSkinBesideThePrograms) {
  const char* bin = std::getenv("QUORVEL_BINARY_DIR");
  if (bin == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
  fs::path zip = fs::path(bin) / "bin" / "skin.zip";
  if (!fs::exists(zip)) GTEST_SKIP() << "skin archive not built: " << zip;
  auto skin = OpenSkinArchive(zip.string());
  ASSERT_TRUE(skin.ok()) << skin.message();
  EXPECT_TRUE((*skin)->Exists("KIT_SHOWCASE.XML"));
  EXPECT_TRUE((*skin)->Exists("lang/zh-cn.json"));
}

}  // namespace
}  // namespace zov::uikit
