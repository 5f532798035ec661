/*
 * Checks how a YAML file is turned into an Mt5ChannelConfig. Each table row writes a small
 * document, loads it over a config that already holds a symbol, and hands the result to the row's
 * own lambda, so one loop covers defaults, section precedence and badly typed values. A second
 * test passes in files that must make the load return false.
 */
#include "quorvel/gateway/mt5/mt5_config.h"

#include <gtest/gtest.h>

#include "test_files.h"

namespace quorvel::gateway::mt5 {
namespace {

TEST(Mt5Config, LoadsSectionsWithTheirFallbacks) {
  testing::TempDir dir;
  struct Row {
    const char* name;
    const char* yaml;
    std::function<void(const Mt5ChannelConfig&)> check;
  } rows[] = {
      {"defaults", "mt5: {}\n",
       [](const Mt5ChannelConfig& c) {
         EXPECT_EQ(c.router_server, "ws://127.0.0.1:8088");
         EXPECT_EQ(c.investor_id, 10040);
         EXPECT_EQ(c.poll_interval, 2);
         EXPECT_EQ(c.timeout_ms, 60000);
         EXPECT_FALSE(c.router_enabled);
       }},
      {"strategy_router wins over trading_center",
       "strategy_router: {enabled: true, server: ws://a, investor_id: 7, apikey: k}\n"
       "trading_center: {server: ws://b, investor_id: 8}\n",
       [](const Mt5ChannelConfig& c) {
         EXPECT_TRUE(c.router_enabled);
         EXPECT_EQ(c.router_server, "ws://a");
         EXPECT_EQ(c.investor_id, 7);
         EXPECT_EQ(c.router_apikey, "k");
       }},
      {"scalar strategy_router reads trading_center",
       "strategy_router: 3\ntrading_center: {server: ws://b}\n",
       [](const Mt5ChannelConfig& c) { EXPECT_EQ(c.router_server, "ws://b"); }},
      {"mt5 section", "mt5: {login: 4294967297, poll_interval: x, symbols: [EURUSD, '', [1], XAUUSD]}\n",
       [](const Mt5ChannelConfig& c) {
         // 4294967297 is 2^32 + 1, so a login squeezed through 32 bits would not survive. The
         // non-numeric poll_interval falls back to 2, and the empty and nested symbol entries are
         // dropped.
         EXPECT_EQ(c.login, 4294967297LL);
         EXPECT_EQ(c.poll_interval, 2);
         EXPECT_EQ(c.symbols, (std::vector<std::string>{"EURUSD", "XAUUSD"}));
       }},
      {"symbols as a text", "mt5: {symbols: EURUSD}\n",
       [](const Mt5ChannelConfig& c) { EXPECT_TRUE(c.symbols.empty()); }},
      {"message centre apikey then token", "message_center: {enabled: true, apikey: '', token: t}\n",
       [](const Mt5ChannelConfig& c) {
         EXPECT_TRUE(c.message_center_enabled);
         EXPECT_EQ(c.message_center_token, "t");
       }},
      {"message centre apikey first", "message_center: {apikey: a, token: t}\n",
       [](const Mt5ChannelConfig& c) { EXPECT_EQ(c.message_center_token, "a"); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Mt5ChannelConfig config;
    // A leftover symbol shows that loading replaces the list: the text-valued symbols row expects
    // it empty, not still holding this entry.
    config.symbols = {"stale"};
    ASSERT_TRUE(LoadMt5Config(config, dir.Write("c.yml", row.yaml)));
    row.check(config);
  }
}

TEST(Mt5Config, UnreadableFilesFail) {
  testing::TempDir dir;
  Mt5ChannelConfig config;
  EXPECT_FALSE(LoadMt5Config(config, dir.path() + "/missing.yml"));
  // This is valid YAML, but its root is a plain scalar and not a map of sections.
  EXPECT_FALSE(LoadMt5Config(config, dir.Write("scalar.yml", "just text\n")));
  EXPECT_FALSE(LoadMt5Config(config, dir.Write("broken.yml", "a: [1, 2\n")));
}

}  // namespace
}  // namespace quorvel::gateway::mt5
