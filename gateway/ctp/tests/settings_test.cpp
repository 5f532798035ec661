// Settings store, hosted file and command line.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <wx/cmdline.h>

#include <filesystem>
#include <fstream>

#include "quorvel/gateway/ctp/command_line.h"
#include "quorvel/gateway/ctp/settings/hosted_config.h"
#include "quorvel/gateway/ctp/settings/local_database.h"
#include "zov/testing/log_capture.h"
#include "zov/testing/temp_dir.h"

namespace quorvel::gateway::ctp {
namespace {

namespace fs = std::filesystem;

// Checks the settings store against real SQLite files, the loading of a hosted YAML file into it,
// and the options that choose which database file is used. The fixture gives each of its tests a
// folder and an open store; a test writes YAML with Write, loads it through LoadHostedConfig and
// reads the outcome back by numeric key. The file-format tests go round the store instead:
// ReadStoredFile takes schema and rows with plain SQLite, so a mistake shared by the store's
// writing and reading cannot cancel itself out. The protector folder is set before Open wherever
// it is set at all.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ctp_settings_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids come round again, so a folder left by an aborted run may carry this very name;
    // its rows must not reach this test.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    db_ = CtpLocalDatabase();
    db_->SetProtectorDir((dir_ / "keys").string());
    ASSERT_TRUE(db_->Open(dir_ / "futuresgw.db"));
    db_->CreateTable();
  }
  void TearDown() override {
    // Closing comes first, so that the database and its side files are not deleted under an open
    // connection.
    db_->Close();
    fs::remove_all(dir_);
  }
  std::string Write(const std::string& yaml) {
    const auto path = dir_ / "x.yml";
    // The unnamed stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned. Each call overwrites the same x.yml.
    std::ofstream(path) << yaml;
    return path.string();
  }

  fs::path dir_;
  std::shared_ptr<CLocalDatabase> db_;
};

TEST_F(SettingsTest, FrontAddressFollowsServerThenBrokersThenDefault) {
  struct Case {
    const char* ctp;
    const char* front;
  } cases[] = {
      {"server: tcp://a:1\n  broker_id: '9999'\n  brokers: {'9999': tcp://b:2}\n  default: {host: c, port: "
       "3}",
       "tcp://a:1"},
      {"broker_id: '9999'\n  brokers: {'9999': tcp://b:2}\n  default: {host: c, port: 3}", "tcp://b:2"},
      {"broker_id: '1'\n  brokers: {'9999': tcp://b:2}\n  default: {host: c, port: 3}", "tcp://c:3"},
      {"broker_id: '1'\n  default: {host: 'udp://d:4', port: 5}", "udp://d:4"},
      {"broker_id: '1'\n  default: {host: e}", "tcp://e"},
  };
  for (const auto& c : cases) {
    std::string error;
    ASSERT_TRUE(
        LoadHostedConfig(Write(std::string("strategy_router: {server: ws://r}\nctp-trade:\n  ") + c.ctp), 7,
                         nullptr, &error, *db_))
        << error;
    EXPECT_EQ(db_->GetValue(22), c.front) << c.ctp;
  }
  EXPECT_EQ(db_->GetValue(1), "1");
  EXPECT_EQ(db_->GetValue(11), "7");
  EXPECT_EQ(db_->GetValue(23), "0");
}

// A load that fails has to leave the store as it was: key 22 keeps the value set beforehand, and
// key 1, which a successful load sets to "1", stays empty.
TEST_F(SettingsTest, AFailingFileChangesNoKey) {
  ASSERT_TRUE(db_->SetValue(22, "tcp://kept:1", "CTP交易地址"));
  struct Case {
    const char* yaml;
    const char* error;
  } cases[] = {
      {"ctp-trade: {server: tcp://x:1}\n", "缺少 strategy_router 配置"},
      {"strategy_router: {server: ws://r}\n", "缺少 ctp-trade 配置"},
      {"strategy_router: {server: ws://r}\nctp-trade: {server: tcp://x:1, ctp724: maybe}\n", ""},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(LoadHostedConfig(Write(c.yaml), 7, nullptr, &error, *db_));
    // A case without an expected text skips the exact match and only has to report some error.
    if (*c.error) {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(db_->GetValue(22), "tcp://kept:1");
    EXPECT_EQ(db_->GetValue(1), "");
  }
}

// GetValue must return the clear text while neither the database bytes nor the log contain it.
// Both sections carry an apikey: key 12 has to hold the router's key-123, not the message centre's
// "other".
TEST_F(SettingsTest, SecretsAreStoredProtectedAndOldClearValuesStillRead) {
  zov::testing::LogCapture log;
  ASSERT_TRUE(LoadHostedConfig(
      Write("strategy_router: {server: ws://r, apikey: key-123}\nctp-trade: {server: tcp://x:1, password: "
            "pw-456, "
            "auth_code: '7315926480471593'}\nmessage_center: {token: tok-789, apikey: other}\n"),
      7, nullptr, nullptr, *db_));
  EXPECT_EQ(db_->GetValue(5), "pw-456");
  EXPECT_EQ(db_->GetValue(12), "key-123");
  EXPECT_EQ(db_->GetValue(26), "tok-789");
  std::string raw;
  {
    std::ifstream in(dir_ / "futuresgw.db", std::ios::binary);
    raw.assign(std::istreambuf_iterator<char>(in), {});
  }
  for (const char* secret : {"pw-456", "key-123", "tok-789", "7315926480471593"}) {
    EXPECT_EQ(raw.find(secret), std::string::npos) << secret;
    EXPECT_FALSE(log.Contains(secret));
  }
  // Readable by its owner only, the database and its write-ahead files alike.
  for (const char* file : {"futuresgw.db", "futuresgw.db-wal", "futuresgw.db-shm"}) {
    // SQLite keeps the side files only while it needs them, so a missing one is no failure.
    if (!fs::exists(dir_ / file)) continue;
    EXPECT_EQ(fs::status(dir_ / file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << file;
  }
}

// The rows of a settings file read with SQLite alone: what any earlier or later build reads.
struct StoredRow {
  int key;
  std::string value;
  std::string remark;
  // Lets whole row vectors be compared with ==, so key, value and remark must all agree.
  bool operator==(const StoredRow&) const = default;
};

struct StoredFile {
  std::string schema;  // the table's statement as SQLite keeps it
  std::vector<StoredRow> rows;
};

// Opens read-only, so a wrong path is not created as an empty database and the fixture cannot
// change. A failed open marks the test as failed and returns an empty result.
StoredFile ReadStoredFile(const fs::path& path) {
  StoredFile file;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path;
    // SQLite usually hands out a handle even when opening fails, and it has to be released as
    // well.
    sqlite3_close(db);
    return file;
  }
  auto text = [](sqlite3_stmt* statement, int column) {
    const auto* bytes = sqlite3_column_text(statement, column);
    // A NULL column gives a null pointer and becomes an empty string. The length comes from
    // SQLite, so a zero byte inside the text does not cut it short.
    return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                               static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                 : std::string();
  };
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE name='wt_config';", -1, &statement, nullptr);
  if (sqlite3_step(statement) == SQLITE_ROW) file.schema = text(statement, 0);
  sqlite3_finalize(statement);
  // The fixed order makes the result independent of the order in which rows were written.
  sqlite3_prepare_v2(db, "SELECT `key`, `value`, `remark` FROM `wt_config` ORDER BY `key`;", -1, &statement,
                     nullptr);
  while (sqlite3_step(statement) == SQLITE_ROW)
    file.rows.push_back({sqlite3_column_int(statement, 0), text(statement, 1), text(statement, 2)});
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return file;
}

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// fixtures/futuresgw-written-by-ctp.db was written by the gateway's own settings store
// before it sat on the shared one; these are its rows.
std::vector<StoredRow> FixtureRows() {
  std::string long_value;
  // 200 of the 600 pieces are the two-character one and 400 are "abc": 1600 characters, or 2400
  // bytes in UTF-8.
  for (int i = 0; i < 600; ++i) long_value += (i % 3 == 0) ? "长值" : "abc";
  return {
      {1, "1", "是否设置交易账户"},
      {2, "SimNow 期货 ✓ 🚀 Ünïcödé", "券商名称"},
      {3, "", ""},
      {22, "tcp://180.168.146.187:10201", "CTP交易地址"},
      {30, long_value, Repeat("备注", 150)},  // past the declared VARCHAR lengths
      {31, "a\nb\t'c\"d;-- again", "quotes and breaks"},
      {2001, "/opt/网关/config/ctp-7.yml", "托管 YAML 路径"},
  };
}

// A file the gateway wrote reads the same through the store, and what the store writes,
// to that file or a new one, is the same file again: the format holds both ways.
TEST(SettingsFileTest, AFileWrittenEarlierReadsAndWritesBackUnchanged) {
  zov::testing::TempDir dir("ctp_settings_file");
  const fs::path fixture = fs::path(QUORVEL_CTP_FIXTURE_DIR) / "futuresgw-written-by-ctp.db";
  const StoredFile earlier = ReadStoredFile(fixture);
  ASSERT_EQ(earlier.rows, FixtureRows());
  const fs::path copy = fs::path(dir.path()) / "futuresgw.db";
  // The store works on a copy, since writing the rows back would alter the fixture itself.
  fs::copy_file(fixture, copy);
  const fs::path fresh = fs::path(dir.path()) / "futuresgw-7.db";

  auto db = CtpLocalDatabase();
  db->SetProtectorDir(dir.File("keys"));
  ASSERT_TRUE(db->Open(copy));
  db->CreateTable();
  std::vector<CLocalDatabase::Row> rows;
  for (const StoredRow& row : FixtureRows()) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(db->GetValue(row.key), row.value);
    rows.push_back({row.key, row.value, row.remark});
  }
  EXPECT_EQ(db->GetValue(4), "") << "a key never written";
  // The copy is written in one batch and the new file below row by row, so both ways of writing
  // are held to the same format.
  ASSERT_TRUE(db->SetValues(rows));
  // Closing the last connection lets SQLite bring a write-ahead log back into the main file before
  // it is read separately.
  db->Close();
  EXPECT_EQ(ReadStoredFile(copy).rows, earlier.rows);
  EXPECT_EQ(ReadStoredFile(copy).schema, earlier.schema);

  ASSERT_TRUE(db->Open(fresh));
  db->CreateTable();
  for (const StoredRow& row : FixtureRows()) ASSERT_TRUE(db->SetValue(row.key, row.value, row.remark));
  db->Close();
  const StoredFile written = ReadStoredFile(fresh);
  // SQLite keeps the text of the CREATE TABLE statement, so even a changed column length or
  // spacing in it fails here.
  EXPECT_EQ(written.schema, earlier.schema);
  EXPECT_EQ(written.rows, earlier.rows);
}

// A damaged page is said in SQLite's words for it, not by the heading of its check's report.
TEST(SettingsFileTest, ADamagedPageIsNamedAsMalformed) {
  zov::testing::TempDir dir("ctp_settings_damaged");
  const fs::path file = fs::path(dir.path()) / "futuresgw-7.db";
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "PRAGMA page_size=4096; CREATE TABLE t(v BLOB);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<400)"
                           " INSERT INTO t SELECT randomblob(200) FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
  }
  {
    // Garbage over the start of the third page: an index of cells no b-tree holds.
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    // Pages count from 1, so the third begins at byte 8192.
    out.seekp(2 * 4096);
    out << std::string(64, '\xff');
  }
  auto db = CtpLocalDatabase();
  // The file header is intact, so Open has to look beyond it to refuse this file.
  EXPECT_FALSE(db->Open(file));
  EXPECT_EQ(db->OpenError().find("***"), std::string::npos) << db->OpenError();
  EXPECT_NE(db->OpenError().find("malformed"), std::string::npos) << db->OpenError();
}

// Only a non-zero id makes the run hosted: 7 selects futuresgw-7.db, while 0 or no id selects
// futuresgw.db. A hosted run is recognised without --config too.
TEST(CommandLineTest, HostedIdPicksThePerInvestorDatabase) {
  struct Case {
    std::vector<const char*> args;
    bool hosted;
    const char* db;
  } cases[] = {
      {{"ctp-varnel", "--id", "7", "--config", "x.yml"}, true, "futuresgw-7.db"},
      {{"ctp-varnel", "--id", "0", "--config", "a.yml"}, false, "futuresgw.db"},
      {{"ctp-varnel", "--config", "a.yml"}, false, "futuresgw.db"},
      {{"ctp-varnel", "-i", "7"}, true, "futuresgw-7.db"},
  };
  for (const auto& c : cases) {
    wxCmdLineParser parser(static_cast<int>(c.args.size()), const_cast<char**>(c.args.data()));
    DescribeGatewayCommandLine(parser);
    // Parse returns 0 on success and a positive number for a syntax error; false keeps it from
    // showing the usage text.
    ASSERT_EQ(parser.Parse(false), 0);
    std::string config;
    bool has_config = false;
    int id = -1;
    EXPECT_EQ(ReadGatewayCommandLine(parser, config, has_config, id), c.hosted);
    EXPECT_EQ(SettingsDatabasePath("/opt/gw", c.hosted, id), fs::path("/opt/gw") / c.db);
  }
  const char* bad[] = {"ctp-varnel", "--id", "abc"};
  wxCmdLineParser parser(3, const_cast<char**>(bad));
  DescribeGatewayCommandLine(parser);
  EXPECT_NE(parser.Parse(false), 0);
}

}  // namespace
}  // namespace quorvel::gateway::ctp
