/*
 * Exercises the settings store against real files, from first creation through saving, reopening,
 * damage and refused writes. The SettingsStore fixture gives each of its tests an empty folder and
 * a path where no file exists yet, so a test begins by opening the store or by planting bytes
 * there. Persistence is checked by opening a second store on the same path, and user notices are
 * collected through a handler or taken afterwards. Password protection is tested on top of the
 * store, with separate key locations standing for separate users.
 */
#include "zov/settings/local_data_processor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/password_protection.h"
#include "app/setting_keys.h"
#include "zov/os/data_protector.h"
#include "zov/os/process.h"

namespace quorvel::app {
namespace {

using zov::settings::CLocalDataProcessor;

namespace fs = std::filesystem;

class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs that happen at the same time out of each other's
    // folders.
    root_ = fs::temp_directory_path() / ("zov_settings_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a crashed run with the same process id may have left, since TearDown would not
    // have run then.
    fs::remove_all(root_);
    // The spaces make each test also check that the path is passed on whole.
    fs::create_directories(root_ / "a folder with spaces");
    path_ = (root_ / "a folder with spaces" / "wt.dat").string();
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
  std::string path_;
};

// GetValue cannot tell an absent key from an empty one, as both give "". ReadValue can: it returns
// false for an absent key and leaves the caller's string as it was.
TEST_F(SettingsStore, FirstStartCreatesFileAndEveryKeyIsAbsent) {
  zov::settings::CLocalDataProcessor store;
  EXPECT_FALSE(store.is_open());
  ASSERT_TRUE(store.Open(path_));
  EXPECT_TRUE(fs::exists(path_));
  for (int key = kFirstSettingKey; key <= kLastSettingKey; ++key) {
    SCOPED_TRACE(key);
    EXPECT_EQ(store.GetValue(key), "");
    std::string kept = "caller's text";
    EXPECT_FALSE(store.ReadValue(key, kept));
    EXPECT_EQ(kept, "caller's text");
  }
}

// The terminal's store holds its account's settings: the owner's alone, new
// or found readable by others.
TEST_F(SettingsStore, TheFileIsTheOwnersAloneNewOrFoundOpen) {
  const fs::perms owner = fs::perms::owner_read | fs::perms::owner_write;
  {
    CLocalDataProcessor store;
    ASSERT_TRUE(store.Open(path_));
    EXPECT_TRUE(store.SetValue(kSettingSkinStyle, "1", "skin_style"));
  }
  // The mask keeps the nine permission bits, so the file must be exactly 0600.
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all, owner);
  // Opens the file up to 0644 once the first store is gone. The next Open has to narrow it again
  // without losing the saved value.
  fs::permissions(path_, owner | fs::perms::group_read | fs::perms::others_read);
  CLocalDataProcessor store;
  ASSERT_TRUE(store.Open(path_));
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all, owner);
  EXPECT_EQ(store.GetValue(kSettingSkinStyle), "1");
}

TEST_F(SettingsStore, SetValueReplacesTheKeyAsAWholeAndPersists) {
  {
    zov::settings::CLocalDataProcessor store;
    ASSERT_TRUE(store.Open(path_));
    EXPECT_TRUE(store.SetValue(kSettingSkinStyle, "1", "skin_style"));
    EXPECT_TRUE(store.SetValue(kSettingSkinStyle, "2", "skin_style_new"));
    EXPECT_TRUE(store.SetValue(kSettingLoginId, "", "login_id"));
    std::string value = "x";
    EXPECT_TRUE(store.ReadValue(kSettingLoginId, value));
    EXPECT_EQ(value, "") << "an empty value is a row, not an absent key";
    // A long value ending in Chinese text and control bytes shows that neither length nor content
    // is cut or altered on the way.
    std::string long_text(1500, 'k');
    long_text += "中文\x01\x02";
    EXPECT_TRUE(store.SetValue(kSettingLoginAccountList, long_text, "login_account_list"));
    EXPECT_EQ(store.GetValue(kSettingLoginAccountList), long_text);
    store.Close();
    EXPECT_FALSE(store.is_open());
    // A closed store reads like one without the key, even though the value was saved a moment ago.
    EXPECT_EQ(store.GetValue(kSettingSkinStyle), "");
  }
  // A new object can only get these values from the file, which proves they were written and not
  // just remembered.
  zov::settings::CLocalDataProcessor reopened;
  ASSERT_TRUE(reopened.Open(path_));
  EXPECT_EQ(reopened.GetValue(kSettingSkinStyle), "2");
  // 1500 letters, two Chinese characters of three UTF-8 bytes each, and two control bytes: 1508 in
  // all.
  EXPECT_EQ(reopened.GetValue(kSettingLoginAccountList).size(), 1500u + 6 + 2);

  // One row per key, with the latest remark.
  zov::settings::CLocalDataProcessor raw;
  // Opened while the other store still holds the file, so two stores must be able to read it side
  // by side.
  ASSERT_TRUE(raw.Open(path_));
  EXPECT_EQ(raw.GetValue(kSettingSkinStyle), "2");
}

TEST_F(SettingsStore, FailuresAreReportedNotSwallowed) {
  zov::settings::CLocalDataProcessor closed;
  EXPECT_FALSE(closed.SetValue(kSettingSkinStyle, "1", "skin_style"));

  zov::settings::CLocalDataProcessor nowhere;
  // Open creates the file but not the folders above it.
  EXPECT_FALSE(nowhere.Open((root_ / "missing" / "folder" / "wt.dat").string()));
  EXPECT_FALSE(nowhere.is_open());
  EXPECT_EQ(nowhere.GetValue(kSettingSkinStyle), "");

  std::string kept = "kept";
  EXPECT_FALSE(nowhere.ReadValue(kSettingSkinStyle, kept));
  EXPECT_EQ(kept, "kept");
  // With no handler set, the notice waits in the store until it is taken. The failed open leaves
  // one; the reads after it add none.
  const auto notices = nowhere.TakeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("无法创建设置文件"), std::string::npos) << notices[0];
}

// A damaged file is told to the user once, kept aside with the time it was
// found, and a fresh store takes its place.
TEST_F(SettingsStore, ADamagedFileIsMovedAsideAndTold) {
  struct Row {
    const char* name;
    std::string bytes;
  };
  std::string truncated;
  {
    zov::settings::CLocalDataProcessor good;
    ASSERT_TRUE(good.Open(path_));
    ASSERT_TRUE(good.SetValue(kSettingSkinStyle, "1", "skin_style"));
  }
  {
    std::ifstream in(path_, std::ios::binary);
    truncated.assign(std::istreambuf_iterator<char>(in), {});
    // Keeping the first third leaves a file that starts like a sound database and then breaks off,
    // unlike the other two rows, which are wrong from the first byte.
    truncated.resize(truncated.size() / 3);
  }
  std::string random(4096, '\0');
  // The bytes follow a formula, so a failure can be repeated: they begin 13, 151 and stay below
  // 251.
  for (size_t idx = 0; idx < random.size(); ++idx) random[idx] = static_cast<char>((idx * 7919 + 13) % 251);
  const Row rows[] = {
      {"text", "this is not a database file at all, just some text that is long enough"},
      {"truncated", truncated},
      {"random", random},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Empties the folder between rows; otherwise the file set aside for one row would be counted
    // again in the next.
    for (const auto& entry : fs::directory_iterator(path_.substr(0, path_.rfind('/'))))
      fs::remove(entry.path());
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the store opens it.
    std::ofstream(path_, std::ios::binary) << row.bytes;
    zov::settings::CLocalDataProcessor store;
    std::vector<std::string> told;
    // The handler has to be in place before Open, because the damage is found and told during that
    // call.
    store.SetNoticeHandler([&told](const std::string& text) { told.push_back(text); });
    // Open succeeds despite the damage, as an empty store has replaced the file by the time it
    // returns.
    ASSERT_TRUE(store.Open(path_));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("设置文件 " + path_ + " 已损坏，已移到 " + path_ + ".damaged-"), std::string::npos)
        << told[0];
    EXPECT_NE(told[0].find("已丢失"), std::string::npos) << "what is lost";
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(path_.substr(0, path_.rfind('/')))) {
      const std::string name = entry.path().filename().string();
      // Searching backwards from position 0 can match only at the start, so this keeps names with
      // that prefix.
      if (name.rfind("wt.dat.damaged-", 0) != 0) continue;
      ++aside;
      // The time itself cannot be predicted, so only the length of the name is compared: 15
      // characters before the stamp and 15 in it.
      EXPECT_EQ(name.size(), std::string("wt.dat.damaged-YYYYMMDD-HHMMSS").size()) << name;
      std::ifstream in(entry.path(), std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), row.bytes) << "moved as it was";
    }
    EXPECT_EQ(aside, 1);
    EXPECT_TRUE(store.SetValue(kSettingSkinStyle, "2", "skin_style"));
    EXPECT_EQ(store.GetValue(kSettingSkinStyle), "2");
  }
}

// A save that fails says so once, not once per key, until a save works again.
// A gateway's rules: a damaged file stays as it is for the user to see to, and the store
// stays closed; a sound one is made the owner's alone and takes several rows at once.
TEST_F(SettingsStore, UnderTheGatewaysRulesADamagedFileIsLeftInPlace) {
  CLocalDataProcessor::OpenRules rules;
  rules.move_damaged_aside = false;
  rules.owner_only = true;
  const std::string damaged = "this is not a database file at all, just some text that is long enough";
  std::ofstream(path_, std::ios::binary) << damaged;
  {
    CLocalDataProcessor store;
    std::vector<std::string> told;
    store.SetNoticeHandler([&told](const std::string& text) { told.push_back(text); });
    EXPECT_FALSE(store.Open(path_, rules));
    EXPECT_TRUE(store.damaged());
    EXPECT_FALSE(store.open_error().empty());
    EXPECT_FALSE(store.is_open());
    // Under these rules the caller learns of the damage from damaged() and open_error(), not from
    // a notice.
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(store.GetValue(kSettingSkinStyle), "");
  }
  // Read after the store is destroyed, so that closing it is also shown to leave the file alone.
  std::string kept;
  {
    std::ifstream in(path_, std::ios::binary);
    kept.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_EQ(kept, damaged);
  // A single entry means that no moved copy and no helper file was left beside the damaged one.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "a folder with spaces"), fs::directory_iterator()),
            1);

  fs::remove(path_);
  CLocalDataProcessor store;
  ASSERT_TRUE(store.Open(path_, rules));
  EXPECT_FALSE(store.damaged());
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(store.SetValues({{kSettingSkinStyle, "2", "skin_style"}, {kSettingTopMenu, "", "top_menu"}}));
  EXPECT_EQ(store.GetValue(kSettingSkinStyle), "2");
  // The starting text shows that ReadValue really wrote the empty value, and did not just leave an
  // empty string in place.
  std::string top = "unset";
  EXPECT_TRUE(store.ReadValue(kSettingTopMenu, top));
  EXPECT_EQ(top, "");
}

TEST_F(SettingsStore, AFailedSaveIsToldOnce) {
  zov::settings::CLocalDataProcessor store;
  ASSERT_TRUE(store.Open(path_));
  std::vector<std::string> told;
  store.SetNoticeHandler([&told](const std::string& text) { told.push_back(text); });
  {
    // The table goes from under the store (root writes read-only files, so no chmod).
    zov::settings::CLocalDataProcessor other;
    ASSERT_TRUE(other.Open(path_));
    other.Close();
    zov::os::SpawnOptions drop;
    // The table is dropped by the sqlite3 program in another process while the store stays open.
    // The test therefore needs that program at this path and stops at the assertion below without
    // it.
    drop.argv = {"/usr/bin/sqlite3", path_, "DROP TABLE wt_config;"};
    auto dropped = zov::os::Process::Run(drop, "", 10'000);
    ASSERT_TRUE(dropped.ok() && dropped.value().status.exit_code == 0) << dropped.message();
  }
  // Five different keys fail in a row, yet a single notice is expected: the limit covers the whole
  // run of failures, not each key.
  for (int key = 1; key <= 5; ++key) EXPECT_FALSE(store.SetValue(key, "v", "r"));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("设置无法保存到 " + path_ + "（设置文件缺少设置表）"), std::string::npos) << told[0];
  EXPECT_EQ(told[0].find("no such table"), std::string::npos) << "in words, not the library's: " << told[0];
  // Puts the table back through the same open store, so saving works again without a reopen.
  ASSERT_TRUE(store.CreateTables());
  EXPECT_TRUE(store.SetValue(1, "v", "r"));
  EXPECT_FALSE(told.size() > 1u);
}

TEST_F(SettingsStore, ReadOnlyFileRefusesWrites) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  {
    zov::settings::CLocalDataProcessor store;
    ASSERT_TRUE(store.Open(path_));
    ASSERT_TRUE(store.SetValue(kSettingSkinStyle, "1", "skin_style"));
  }
  ::chmod(path_.c_str(), 0400);
  zov::settings::CLocalDataProcessor store;
  // The result is not checked, because the test rests on what follows: the save must be refused
  // and the old value must still be readable.
  store.Open(path_);
  EXPECT_FALSE(store.SetValue(kSettingSkinStyle, "2", "skin_style"));
  EXPECT_EQ(store.GetValue(kSettingSkinStyle), "1");
}

TEST_F(SettingsStore, ProtectedPasswordsStayWithTheirKeyAndUser) {
  zov::os::DataProtector alice((root_ / "alice").string());
  zov::os::DataProtector bob((root_ / "bob").string());
  zov::settings::CLocalDataProcessor store;
  ASSERT_TRUE(store.Open(path_));

  // The two protections share a user and differ only in the setting key, which separates the
  // effect of the key from that of the user.
  PasswordProtection key2(kSettingPassword, &alice);
  PasswordProtection key5(kSettingLoginAccountList, &alice);
  std::string stored = key2.Protect("s3cret\x01密码");
  ASSERT_FALSE(stored.empty());
  ASSERT_TRUE(store.SetValue(kSettingPassword, stored, SettingRemark(kSettingPassword)));
  // The stored text must not contain the readable part of the password.
  EXPECT_EQ(store.GetValue(kSettingPassword).find("s3cret"), std::string::npos);

  struct Case {
    const char* name;
    PasswordProtection reader;
    std::string expected;
  };
  // Only the matching pair of key and user gets the text back. The other two get an empty string
  // rather than garbage or an exception.
  const Case cases[] = {
      {"same key, same user", key2, "s3cret\x01密码"},
      {"copied under another key", key5, ""},
      {"another user's key file", PasswordProtection(kSettingPassword, &bob), ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.reader.Unprotect(store.GetValue(kSettingPassword)), row.expected);
  }
  // Empty text stays empty in both directions, so an unset password needs no special handling.
  EXPECT_EQ(key2.Protect(""), "");
  EXPECT_EQ(key2.Unprotect(""), "");
}

// Instance hands out the same object each time and does not open it. The last check holds only
// while no earlier test in this process has opened the shared store.
TEST(SettingsInstance, OneSharedStore) {
  auto first = zov::settings::CLocalDataProcessor::Instance();
  auto second = zov::settings::CLocalDataProcessor::Instance();
  EXPECT_EQ(first.get(), second.get());
  EXPECT_FALSE(first->is_open());
}

}  // namespace
}  // namespace quorvel::app
