/*
 * Checks how the bridge turns its YAML config into state: the defaults written when there is no
 * file, the ranges forced on values, the cases where Start refuses, and the short list of recent
 * lines. Some tests call LoadConfig alone and read the parsed values back; others call Start and
 * look at the recording relay, the status text and the file on disk. The config file is written
 * before the bridge that reads it is made, so a new file goes with a new bridge.
 */
#include <sys/stat.h>
#include <yaml-cpp/yaml.h>

#include <regex>

#include "bridge_test_support.h"

namespace quorvel::remote::testing {
namespace {

TEST_F(BridgeTest, StartWithoutFileWritesDefaultsUnderTheHeader) {
  auto bridge = MakeBridge();
  ASSERT_TRUE(bridge->Start(&host_, "u1"));
  const std::string text = ReadFile(ConfigPath());
  // rfind from position 0 can match only at the very start, so this is a prefix test: the comment
  // header has to come ahead of the keys.
  EXPECT_EQ(text.rfind("# 手机端远程 Agent 会话配置\n# capability:", 0), 0u) << text;
  const YAML::Node root = YAML::Load(text);
  EXPECT_TRUE(root["enabled"].as<bool>());
  EXPECT_EQ(root["capability"].as<std::string>(), "develop");
  EXPECT_TRUE(std::regex_match(root["terminal_id"].as<std::string>(),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
  EXPECT_EQ(root["terminal_name"].as<std::string>(), "test-host");
  EXPECT_EQ(root["media_base_url"].as<std::string>(), "");
  EXPECT_EQ(root["confirm_timeout_sec"].as<int>(), 120);
  EXPECT_EQ(root["capability_grant_ttl_sec"].as<int>(), 1800);
  struct stat st {};
  ASSERT_EQ(::stat(ConfigPath().c_str(), &st), 0);
  // The mask keeps the nine permission bits. 0600 lets the owner read and write and gives group
  // and others nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600);
  EXPECT_EQ(relay_.subscribed, (std::vector<std::string>{"agentchat.u1", "agentpresence.u1"}));
  ASSERT_FALSE(relay_.published.empty());
  EXPECT_EQ(relay_.published[0].channel, "agentpresence.u1");
  EXPECT_EQ(relay_.published[0].ttl, 60);
  EXPECT_EQ(bridge->GetStatusText(), "待机");
  EXPECT_EQ(bridge->GetPanelState(), 2);
}

TEST_F(BridgeTest, ConfigValuesAreClamped) {
  // A row sets one key, and the other two expectations are the defaults 120, 1800 and develop, so
  // it also shows that absent keys keep theirs. A ttl of 0 selects the default 1800 instead of the
  // minimum, while 30 is raised to 60. Capability names are case sensitive: "Trade" is no known
  // name and falls back to develop.
  struct Row {
    const char* name;
    std::string yaml;
    int confirm;
    int ttl;
    CapabilityLevel level;
  } rows[] = {
      {"confirm 5 -> 15", "confirm_timeout_sec: 5\n", 15, 1800, CapabilityLevel::Develop},
      {"confirm 16 stays", "confirm_timeout_sec: 16\n", 16, 1800, CapabilityLevel::Develop},
      {"confirm capped at 150", "confirm_timeout_sec: 600\n", 150, 1800, CapabilityLevel::Develop},
      {"ttl 0 -> 1800", "capability_grant_ttl_sec: 0\n", 120, 1800, CapabilityLevel::Develop},
      {"ttl 30 -> 60", "capability_grant_ttl_sec: 30\n", 120, 60, CapabilityLevel::Develop},
      {"ttl 100000 -> 86400", "capability_grant_ttl_sec: 100000\n", 120, 86400, CapabilityLevel::Develop},
      {"Trade is develop", "capability: Trade\n", 120, 1800, CapabilityLevel::Develop},
      {"trade", "capability: trade\n", 120, 1800, CapabilityLevel::Trade},
      {"readonly", "capability: readonly\n", 120, 1800, CapabilityLevel::Readonly},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteConfig(row.yaml);
    auto bridge = MakeBridge();
    bridge->LoadConfig();
    EXPECT_EQ(bridge->confirm_timeout_sec(), row.confirm);
    EXPECT_EQ(bridge->grant_ttl_sec(), row.ttl);
    EXPECT_EQ(bridge->configured_capability(), row.level);
  }
}

TEST_F(BridgeTest, DisabledOrWithoutUserStaysOff) {
  WriteConfig("enabled: false\n");
  auto off = MakeBridge();
  EXPECT_FALSE(off->Start(&host_, "u1"));
  // A refused start must leave no trace on the relay, neither a subscription nor a presence
  // message.
  EXPECT_TRUE(relay_.subscribed.empty());
  EXPECT_TRUE(relay_.published.empty());
  EXPECT_EQ(off->GetStatusText(), "未启用");
  EXPECT_EQ(off->GetPanelState(), 0);

  WriteConfig("enabled: true\n");
  auto no_user = MakeBridge();
  EXPECT_FALSE(no_user->Start(&host_, ""));
  EXPECT_EQ(no_user->GetStatusText(), "未启用");
}

TEST_F(BridgeTest, BadValueKeepsEarlierKeys) {
  // Keys are applied one after another until a value fails to convert. Here trade is already taken
  // when "abc" fails, and the ttl of 100, though within range, is never reached.
  WriteConfig("capability: trade\nenabled_x: 1\nconfirm_timeout_sec: abc\ncapability_grant_ttl_sec: 100\n");
  auto bridge = MakeBridge();
  bridge->LoadConfig();
  EXPECT_EQ(bridge->configured_capability(), CapabilityLevel::Trade);
  EXPECT_EQ(bridge->confirm_timeout_sec(), 120);
  EXPECT_EQ(bridge->grant_ttl_sec(), 1800);  // read after the failing key: default
}

TEST_F(BridgeTest, RecentLinesAreCutAndBounded) {
  auto bridge = StartBridge();
  bridge->AddRecentLine(std::string(120, 'a'));
  // The limit is 120 bytes including the dots: 121 bytes become 117 plus "...".
  bridge->AddRecentLine(std::string(121, 'b'));
  // 40 three-byte characters plus one: cut on a character boundary.
  std::string chinese = "a";
  // This gives 1 + 41 * 3 = 124 bytes, over the limit. Of the 117 bytes left beside the dots, 1 +
  // 38 * 3 = 115 are used, because a 39th character would end at 118.
  for (int i = 0; i < 41; ++i) chinese += "中";
  bridge->AddRecentLine(chinese);
  auto lines = bridge->GetRecentLog();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string(120, 'a'));  // no time before any phone message
  EXPECT_EQ(lines[1], std::string(117, 'b') + "...");
  EXPECT_EQ(lines[2].size(), 115u + 3u);
  // Three lines are there already, so ten more make 13. The oldest three drop out and line0
  // becomes the first.
  for (int i = 0; i < 10; ++i) bridge->AddRecentLine("line" + std::to_string(i));
  lines = bridge->GetRecentLog();
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines.front(), "line0");
}

}  // namespace
}  // namespace quorvel::remote::testing
