// Settings store, hosted file and command line.
#include <gtest/gtest.h>
#include <wx/cmdline.h>

#include <filesystem>
#include <fstream>

#include "quorvel/gateway/ctp/command_line.h"
#include "quorvel/gateway/ctp/settings/hosted_config.h"
#include "quorvel/gateway/ctp/settings/local_database.h"
#include "zov/testing/log_capture.h"

namespace quorvel::gateway::ctp {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ctp_settings_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    db_ = CLocalDatabase::GetInstance();
    db_->SetProtectorDir((dir_ / "keys").string());
    ASSERT_TRUE(db_->Open(dir_ / "futuresgw.db"));
    db_->CreateTable();
  }
  void TearDown() override {
    db_->Close();
    fs::remove_all(dir_);
  }
  std::string Write(const std::string& yaml) {
    const auto path = dir_ / "x.yml";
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
    if (*c.error) {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(db_->GetValue(22), "tcp://kept:1");
    EXPECT_EQ(db_->GetValue(1), "");
  }
}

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
    if (!fs::exists(dir_ / file)) continue;
    EXPECT_EQ(fs::status(dir_ / file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << file;
  }
}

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
