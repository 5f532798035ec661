/*
 * Checks how the settings file is saved and read back, on real files in a folder of its own for
 * each test. Saving merges the model into whatever YAML is already there, and loading fills a
 * model the caller has prepared, so the tests look both at the file's text through yaml-cpp and at
 * the resulting fields. The dialog's reader and the channel's reader are run on the same file to
 * show that they agree.
 */
#include "quorvel/gateway/qmt/qmt_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <fstream>

namespace quorvel::gateway::qmt {
namespace {

// The process id and the test's name are both in the folder name, so tests running side by side do
// not share files. SetUp() only names the file without creating it, so a test starts with no file
// until it writes or saves one.
class QmtSettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("qmt-settings-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "stock-gateway.yml").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void Write(const std::string& text) { std::ofstream(path_) << text; }

  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(QmtSettingsFile, NewFileHasTheKeysInOrderAndIsPrivate) {
  ASSERT_TRUE(SaveQmtSettings(path_, QmtChannelConfig::Example()).ok());
  const YAML::Node root = YAML::LoadFile(path_);
  // Flattens the file into one list in file order, with a leading space for keys inside a section,
  // so a single comparison checks names, nesting and order.
  std::vector<std::string> keys;
  for (const auto& section : root) {
    keys.push_back(section.first.as<std::string>());
    if (section.second.IsMap()) {
      for (const auto& key : section.second) keys.push_back(" " + key.first.as<std::string>());
    }
  }
  const std::vector<std::string> expected{
      "name",           "strategy_router", " enabled",          " server",
      " grpc_server",   " investor_id",    " apikey",           "redis",
      " host",          " port",           " password",         " channel_in",
      " channel_out",   " qmt_account_id", " channel_snapshot", " key_account_snapshot",
      "message_center", " enabled",        " server",           "strategy_center",
      " enabled",       " server"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(root["name"].as<std::string>(), "stock-gateway");
  struct stat info {};
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  // The mask keeps just the permission bits; 0600 lets only the owner read and write the file,
  // which holds passwords and keys.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(QmtSettingsFile, UnknownKeysSurviveAndNullsReadEmpty) {
  Write(
      "name: mine\ntrading_center:\n  investor_id: 5\nredis:\n  host: ~\n  extra: keep\n  port: 70000\n"
      "strategy_router:\n  server: ws://x\n");
  // The dialog as built: its switches off, its numbers at their built values.
  QmtChannelConfig settings;
  settings.investor_id = 10000;
  settings.redis_port = 6379;
  settings.router_enabled = settings.message_center_enabled = settings.strategy_center_enabled = false;
  // Loading changes the prepared values by different rules: the null host becomes an empty string,
  // port 70000 is pulled down to 65535, a missing switch turns on, and a missing number stays as
  // it was.
  ASSERT_TRUE(LoadQmtSettings(path_, settings));
  EXPECT_EQ(settings.redis_host, "");
  EXPECT_EQ(settings.redis_port, 65535);
  EXPECT_TRUE(settings.router_enabled);          // "enabled" absent: ticked
  EXPECT_EQ(settings.investor_id, 10000);        // absent: as built
  EXPECT_TRUE(settings.message_center_enabled);  // no section: on, as the gateway reads it
  EXPECT_EQ(settings.channel_snapshot, "");
  settings.redis_host = "127.0.0.1";
  // Saves over the same file. Keys the model does not know, such as trading_center and
  // redis.extra, must remain, as must the name already there, while the known keys are written
  // even if they were absent.
  ASSERT_TRUE(SaveQmtSettings(path_, settings).ok());
  const YAML::Node root = YAML::LoadFile(path_);
  EXPECT_EQ(root["name"].as<std::string>(), "mine");
  EXPECT_EQ(root["trading_center"]["investor_id"].as<int>(), 5);
  EXPECT_EQ(root["redis"]["extra"].as<std::string>(), "keep");
  EXPECT_EQ(root["redis"]["host"].as<std::string>(), "127.0.0.1");
  EXPECT_EQ(root["redis"]["channel_snapshot"].as<std::string>(), "");
  EXPECT_TRUE(root["message_center"]["enabled"].as<bool>());
}

TEST_F(QmtSettingsFile, ReadOnlyFileIsLeftWholeWithAClearError) {
  Write("name: kept\n");
  ::chmod(path_.c_str(), 0444);
  // Replacing the file by a rename would need only a writable folder, so this holds the save to
  // the file's own permissions. The old content must still be whole after the refusal.
  const auto saved = SaveQmtSettings(path_, QmtChannelConfig::Example());
  EXPECT_FALSE(saved.ok());
  EXPECT_EQ(saved.message(), "无法写入文件: " + path_);
  EXPECT_EQ(YAML::LoadFile(path_)["name"].as<std::string>(), "kept");
  ::chmod(path_.c_str(), 0644);
  EXPECT_TRUE(SaveQmtSettings(path_, QmtChannelConfig::Example()).ok());
  // A missing folder is not created; it gives the same message as a refused write, with the full
  // path.
  const std::string missing_dir = (dir_ / "no" / "stock-gateway.yml").string();
  EXPECT_EQ(SaveQmtSettings(missing_dir, QmtChannelConfig::Example()).message(),
            "无法写入文件: " + missing_dir);
}

// The dialog and the channel read one model: what the dialog saves, the
// channel starts from, and the spellings only the channel's files use still read.
TEST_F(QmtSettingsFile, WhatTheDialogSavesTheChannelReadsBack) {
  // Neither key has a control in the dialog, so they can reach the channel only if the save leaves
  // them in the file.
  Write("message_center:\n  apikey: centre-key\n  user_id: u7\n");
  ASSERT_TRUE(SaveQmtSettings(path_, QmtChannelConfig::Example()).ok());
  const auto loaded = LoadQmtChannelConfig(path_);
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  const QmtChannelConfig& c = loaded.value();
  const QmtChannelConfig example = QmtChannelConfig::Example();
  EXPECT_EQ(c.router_server, example.router_server);
  EXPECT_EQ(c.router_grpc_server, example.router_grpc_server);
  EXPECT_EQ(c.investor_id, example.investor_id);
  EXPECT_EQ(c.redis_port, example.redis_port);
  // An empty password is a valid value for the channel, not a missing key.
  EXPECT_EQ(c.redis_password, "");
  EXPECT_EQ(c.channel_snapshot, example.channel_snapshot);
  EXPECT_EQ(c.qmt_account_id, example.qmt_account_id);
  EXPECT_TRUE(c.router_enabled && c.message_center_enabled && c.strategy_center_enabled);
  EXPECT_EQ(c.message_center_server, example.message_center_server);
  EXPECT_EQ(c.message_center_user_id, "u7");        // kept by the dialog's save
  EXPECT_EQ(c.message_center_token, "centre-key");  // "apikey" for "token"
  QmtChannelConfig read;
  // Reads the file again with the dialog's loader, for two fields not compared above.
  ASSERT_TRUE(LoadQmtSettings(path_, read));
  EXPECT_EQ(read.key_account_snapshot, example.key_account_snapshot);
  EXPECT_EQ(read.strategy_center_server, example.strategy_center_server);
}

// Each case must return false rather than throw: an empty path, a file that does not exist, valid
// YAML whose root is a list instead of a map, and text that does not parse.
TEST_F(QmtSettingsFile, UnreadableFilesAreReported) {
  QmtChannelConfig settings;
  EXPECT_FALSE(LoadQmtSettings("", settings));
  EXPECT_FALSE(LoadQmtSettings(path_, settings));  // missing
  Write("- a list\n");
  EXPECT_FALSE(LoadQmtSettings(path_, settings));
  Write("redis: [unclosed\n");
  EXPECT_FALSE(LoadQmtSettings(path_, settings));
}

}  // namespace
}  // namespace quorvel::gateway::qmt
