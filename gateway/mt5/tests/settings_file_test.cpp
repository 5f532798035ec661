// The settings dialog's file handling and the exit-report settings, without a display.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <string>

#include "quorvel/gateway/mt5/mt5_settings_file.h"
#include "test_files.h"

namespace quorvel::gateway::mt5 {
namespace {

using testing::TempDir;

// Saves the defaults plus a password to a path that does not exist yet, then reads the file back
// with yaml-cpp, so the check does not depend on the project's own loader.
TEST(SettingsFileTest, SaveFromScratchWritesSeventeenKeysInOrderWithOwnerOnlyMode) {
  TempDir dir;
  const std::string path = dir.path() + "/mt5-gateway.yml";
  Mt5SettingsValues values = DefaultMt5SettingsValues();
  values.password = "secret";
  ASSERT_TRUE(SaveMt5Settings(path, values));
  EXPECT_EQ(values.terminal_path, kDefaultTerminalPath);

  const YAML::Node root = YAML::LoadFile(path);
  EXPECT_EQ(root["name"].as<std::string>(), "mt5-gateway");
  std::vector<std::string> order;
  for (const auto& section : root) {
    // The top-level name is a scalar with no keys below it, so it is checked separately and left
    // out of the order list.
    if (!section.second.IsMap()) continue;
    for (const auto& key : section.second)
      order.push_back(section.first.as<std::string>() + "." + key.first.as<std::string>());
  }
  // The comparison covers order as well as content: yaml-cpp iterates a map in document order, so
  // moving a key or section in the writer fails here.
  const std::vector<std::string> expected = {"mt5.terminal_path",
                                             "mt5.login",
                                             "mt5.password",
                                             "mt5.server",
                                             "mt5.poll_interval",
                                             "mt5.symbols",
                                             "mt5.python_executable",
                                             "mt5.timeout_ms",
                                             "strategy_router.enabled",
                                             "strategy_router.server",
                                             "strategy_router.investor_id",
                                             "strategy_router.apikey",
                                             "message_center.enabled",
                                             "message_center.server",
                                             "message_center.user_id",
                                             "strategy_center.enabled",
                                             "strategy_center.server"};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(root["mt5"]["symbols"].size(), 3u);
  EXPECT_EQ(root["mt5"]["timeout_ms"].as<int>(), 60000);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: 0600 keeps the stored password
  // and apikey from other users.
  EXPECT_EQ(info.st_mode & 0777, 0600);
}

// With strategy_router given as the scalar 5, loading takes the router values from trading_center.
// Saving then writes them to a proper strategy_router map, while trading_center and the unknown
// keys token and extra stay as they were.
TEST(SettingsFileTest, OtherKeysSurviveAndRouterMovesFromTradingCenter) {
  TempDir dir;
  const std::string path =
      dir.Write("g.yml",
                "trading_center: {enabled: true, server: 'ws://127.0.0.1:9', investor_id: 12, "
                "apikey: k}\nstrategy_router: 5\nmessage_center: {token: tok}\nmt5: {extra: 1, "
                "symbols: EURUSD, poll_interval: 0}\n");
  ::chmod(path.c_str(), 0644);
  Mt5SettingsValues values;
  ASSERT_TRUE(LoadMt5Settings(path, values));
  EXPECT_TRUE(values.router_enabled);
  EXPECT_EQ(values.investor_id, 12);
  EXPECT_EQ(values.symbols, "") << "a scalar is not a symbol list";
  EXPECT_EQ(values.poll_interval, 1) << "clamped like the spin input";
  // Blank entries and outer spaces must disappear on the way to the file, so this text reads back
  // as "EURUSD, XAUUSD".
  values.symbols = " EURUSD ,, XAUUSD ,";
  // Only the leading digits count, so 12345 is what reaches the file.
  values.login = "12345abc";
  ASSERT_TRUE(SaveMt5Settings(path, values));

  const YAML::Node root = YAML::LoadFile(path);
  EXPECT_EQ(root["message_center"]["token"].as<std::string>(), "tok");
  EXPECT_EQ(root["mt5"]["extra"].as<int>(), 1);
  EXPECT_EQ(root["trading_center"]["investor_id"].as<int>(), 12);
  EXPECT_EQ(root["strategy_router"]["investor_id"].as<int>(), 12);
  EXPECT_EQ(root["mt5"]["login"].as<int64_t>(), 12345);
  Mt5SettingsValues again;
  ASSERT_TRUE(LoadMt5Settings(path, again));
  EXPECT_EQ(again.symbols, "EURUSD, XAUUSD");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600) << "an existing file is tightened";
}

// A missing path fails, but an empty file loads and yields default values.
TEST(SettingsFileTest, MissingAndEmptyFiles) {
  TempDir dir;
  Mt5SettingsValues values;
  EXPECT_FALSE(LoadMt5Settings("", values));
  EXPECT_FALSE(LoadMt5Settings(dir.path() + "/none.yml", values));
  const std::string empty = dir.Write("empty.yml", "");
  ASSERT_TRUE(LoadMt5Settings(empty, values));
  EXPECT_EQ(values.terminal_path, kDefaultTerminalPath);
  EXPECT_EQ(values.investor_id, 10040);
  EXPECT_EQ(values.router_server, "");
}

TEST(SettingsFileTest, LoginAndSymbolHelpers) {
  // The twenty nines do not fit in int64_t and give 0, the same as text without leading digits,
  // not a clamped maximum. Leading blanks and a minus sign are accepted.
  const std::pair<std::string, int64_t> logins[] = {
      {"12345abc", 12345}, {"", 0}, {"abc", 0}, {" \t77 ", 77}, {"99999999999999999999", 0}, {"-5", -5}};
  for (const auto& [text, value] : logins) EXPECT_EQ(ParseLoginText(text), value) << text;
  // Items are trimmed, and both the empty string and the map are skipped, so no stray separator
  // appears.
  EXPECT_EQ(JoinYamlSequence(YAML::Load("[' EURUSD', '', {a: 1}, XAUUSD]")), "EURUSD, XAUUSD");
  EXPECT_EQ(SplitSymbolList("").size(), 0u);
}

TEST(SettingsFileTest, ConfigFileSearchPrefersTheConfigFolder) {
  TempDir dir;
  const auto previous = std::filesystem::current_path();
  // The search uses paths relative to the working directory, which belongs to the whole process,
  // so the test moves into its own folder and must move back for the tests that follow.
  std::filesystem::current_path(dir.path());
  const std::string none = LocateConfigFile();
  dir.Write("mt5-gateway.yml", "mt5: {}\n");
  const std::string plain = LocateConfigFile();
  dir.Write("config/mt5-gateway.yml", "mt5: {}\n");
  const std::string preferred = LocateConfigFile();
  // The three answers are collected first and the old folder is restored before they are checked.
  std::filesystem::current_path(previous);
  EXPECT_EQ(none, "") << "nothing beside the test program either";
  EXPECT_EQ(plain, "mt5-gateway.yml");
  EXPECT_EQ(preferred, "config/mt5-gateway.yml");
}

}  // namespace
}  // namespace quorvel::gateway::mt5
