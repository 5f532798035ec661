/*
 * Checks the YAML files written for each kind of gateway by writing them into a temporary folder
 * and reading them back. The fixture supplies an investor with few fields set, fixed service
 * addresses and a writer that asks for those addresses through a callback; tests that need other
 * settings or addresses build their own writer. Most checks go through the parsed document, and
 * the raw text or file mode is read where parsing would hide the difference. Some tests put an
 * earlier file in place first, to show which of its values survive a rewrite.
 */
#include "quorvel/launcher/gateway_config_writers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <yaml-cpp/yaml.h>

#include "test_dir.h"

namespace {

using namespace quorvel::launcher;

class ConfigWritersTest : public ::testing::Test {
 protected:
  // Fields not set here stay at their defaults, so a test sees the writers' fallbacks unless it
  // fills them in. The user id 77 differs from the investor ids used, so a mix-up of the two shows
  // in the file.
  GatewayInvestor Investor(int32_t id, const std::string& kind) {
    GatewayInvestor inv;
    inv.investor_id = id;
    inv.user_id = 77;
    inv.gateway = kind;
    inv.remote_local = "local";
    return inv;
  }
  std::filesystem::path PathFor(const std::string& name) { return dir_.path() / "config" / name; }
  YAML::Node Load(const std::filesystem::path& path) { return YAML::LoadFile(path.string()); }

  TestDir dir_;
  // In order, these turn up as the strategy centre, data centre, quote and message centre servers.
  // No order channel is named, so the router address has to be derived from the first one's host.
  GatewayEndpoints endpoints_{"10.1.2.3:8400", "10.1.2.3:19000", "ws://10.1.2.3:9080", "ws://10.1.2.3:8601/"};
  // The callback reads endpoints_ through this, so that member is declared before the writers and
  // outlives them.
  GatewayConfigWriters writers_{GatewayConfigSettings{}, [this] { return endpoints_; }};
};

TEST_F(ConfigWritersTest, CtpWithEmptyFieldsGetsTheDefaults) {
  const auto path = PathFor("ctp-gateway-12.yml");
  std::string message;
  ASSERT_TRUE(writers_.WriteCtpGatewayConfig(Investor(12, "ctp"), path, &message)) << message;
  const auto doc = Load(path);
  EXPECT_EQ(doc["name"].as<std::string>(), "ctp-gateway-12");
  EXPECT_EQ(doc["brand"]["display_name"].as<std::string>(), "Quorvel");
  EXPECT_EQ(doc["strategy_router"]["server"].as<std::string>(), "ws://10.1.2.3:8088");
  // Without an auth_code the router section still gets a key, a placeholder text, while the
  // message centre section further down has no apikey at all. The default auth_code of the
  // ctp-trade section reaches neither of them.
  EXPECT_EQ(doc["strategy_router"]["apikey"].as<std::string>(), "your_apikey");
  EXPECT_EQ(doc["strategy_router"]["investor_id"].as<int>(), 12);
  const auto ctp = doc["ctp-trade"];
  EXPECT_EQ(ctp["broker_id"].as<std::string>(), "9999");
  EXPECT_EQ(ctp["broker_name"].as<std::string>(), "9999");
  // With no trade account set, the login is the investor id as text, not the 77 of user_id.
  EXPECT_EQ(ctp["user_id"].as<std::string>(), "12");
  EXPECT_EQ(ctp["product_info"].as<std::string>(), "ctp-varnel");
  EXPECT_EQ(ctp["app_id"].as<std::string>(), "simnow_client_test");
  EXPECT_EQ(ctp["auth_code"].as<std::string>(), "7315926480471593");
  EXPECT_EQ(ctp["brokers"]["9999_724"]["server"].as<std::string>(), "tcp://127.0.0.1:40001");
  // The default front must be the same as the entry of the default broker 9999, so the two are
  // compared with each other and no address is repeated.
  EXPECT_EQ(ctp["default"]["server"].as<std::string>(), ctp["brokers"]["9999"]["server"].as<std::string>());
  EXPECT_TRUE(ctp["ctp724"].as<bool>());
  EXPECT_FALSE(doc["message_center"]["apikey"]);
  EXPECT_EQ(doc["message_center"]["user_id"].as<std::string>(), "77");
  EXPECT_EQ(doc["strategy_center"]["server"].as<std::string>(), "10.1.2.3:8400");
  // Every service the gateway uses is named: none falls back to a built-in address.
  EXPECT_TRUE(doc["quote_server"]["enabled"].as<bool>());
  EXPECT_EQ(doc["quote_server"]["server"].as<std::string>(), "ws://10.1.2.3:9080");
  EXPECT_EQ(doc["quote_server"]["user"].as<std::string>(), "zov");
  EXPECT_TRUE(doc["data_center"]["enabled"].as<bool>());
  EXPECT_EQ(doc["data_center"]["server"].as<std::string>(), "10.1.2.3:19000");

  const std::string text = ReadFile(path);
  // Reading 9999 as a string gives the same result with or without quotes, so only the raw text
  // can show that the quotes were written.
  EXPECT_NE(text.find("broker_id: \"9999\"\r\n"), std::string::npos) << "numeric-looking texts stay texts";
  // Without the quotes an empty value would be read back as null.
  EXPECT_NE(text.find("ether_net: \"\"\r\n"), std::string::npos);
  // This looks at the first line end only: in "a\r\n" the LF is at 2 and the CR LF pair at 1. The
  // count below covers the rest of the file.
  EXPECT_EQ(text.find("\n"), text.find("\r\n") + 1) << "every line ends in CR LF";
  std::size_t lf = 0, crlf = 0;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] == '\n') ++lf;
    // A LF counts here only if a CR stands right before it, so equal totals mean that no bare LF
    // is left.
    if (text[pos] == '\n' && pos > 0 && text[pos - 1] == '\r') ++crlf;
  }
  EXPECT_EQ(lf, crlf);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// One code set on the investor replaces three different outcomes of the empty case: the router's
// placeholder, the missing message centre key and the default trade code.
TEST_F(ConfigWritersTest, AuthCodeReachesEveryApiKey) {
  auto inv = Investor(12, "ctp");
  inv.auth_code = "K123";
  const auto path = PathFor("ctp-gateway-12.yml");
  // The message pointer is optional; a null one must be accepted.
  ASSERT_TRUE(writers_.WriteCtpGatewayConfig(inv, path, nullptr));
  const auto doc = Load(path);
  EXPECT_EQ(doc["strategy_router"]["apikey"].as<std::string>(), "K123");
  EXPECT_EQ(doc["message_center"]["apikey"].as<std::string>(), "K123");
  EXPECT_EQ(doc["ctp-trade"]["auth_code"].as<std::string>(), "K123");
}

TEST_F(ConfigWritersTest, OlderReadableFileIsTightenedTo0600) {
  const auto path = PathFor("stock-gateway-7.yml");
  // The old file is put in place before the writer runs, so the test has to make the folder
  // itself.
  std::filesystem::create_directories(path.parent_path());
  WriteFile(path, "old: 1\n");
  ::chmod(path.c_str(), 0644);
  // A mode passed to open counts only for a new file. One that already exists with 0644 keeps that
  // mode unless it is set explicitly, which is the case tested here.
  ASSERT_TRUE(writers_.WriteQmtGatewayConfig(Investor(7, "qmt"), path, nullptr));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The former key is gone, so the file was replaced and not merged with or appended to.
  EXPECT_FALSE(Load(path)["old"]);
}

TEST_F(ConfigWritersTest, QmtAccountText) {
  struct Row {
    const char* name;
    std::string trade_account;
    std::string want;
  };
  const Row rows[] = {{"empty account uses the id", "", "7"}, {"account kept", "8800123", "8800123"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto inv = Investor(7, "qmt");
    inv.trade_account = row.trade_account;
    const auto path = PathFor("stock-gateway-7.yml");
    ASSERT_TRUE(writers_.WriteQmtGatewayConfig(inv, path, nullptr));
    const auto doc = Load(path);
    // The fallback is the investor id 7, not user id 77. Both rows write to the same path, so the
    // second also replaces the file of the first.
    EXPECT_EQ(doc["redis"]["qmt_account_id"].as<std::string>(), row.want);
    EXPECT_EQ(doc["redis"]["port"].as<int>(), 6379);
    // The password key has to be there as an empty text; a missing key would make the conversion
    // throw.
    EXPECT_EQ(doc["redis"]["password"].as<std::string>(), "");
  }
}

TEST_F(ConfigWritersTest, SpPortsAndBrokerDefaults) {
  struct Row {
    int32_t id;
    int want_port;
  };
  // The ports fit 22000 plus the remainder of the id divided by 5000: 12345 leaves 2345 and gives
  // 24345, 5000 leaves 0, and 1 gives 22001. Ids with the same remainder therefore share a port.
  for (const Row row : {Row{12345, 24345}, Row{5000, 22000}, Row{1, 22001}}) {
    SCOPED_TRACE(row.id);
    const auto path = PathFor("hk-futures-gateway.yml");
    ASSERT_TRUE(writers_.WriteSpGatewayConfig(Investor(row.id, "sp"), path, nullptr));
    const auto doc = Load(path);
    EXPECT_EQ(doc["investor-server"]["port"].as<int>(), row.want_port);
    const auto account = doc["sp-trade"]["accounts"][0];
    EXPECT_EQ(account["broker_id"].as<std::string>(), "0001");
    EXPECT_EQ(account["ae_code"].as<std::string>(), "AE001");
    EXPECT_EQ(account["account_no"].as<std::string>(), std::to_string(row.id));
    EXPECT_FALSE(doc["consul"]["enabled"].as<bool>());
    EXPECT_EQ(doc["datafeed"]["server"].as<std::string>(), "10.1.2.3:9080");
    // No quote date is set in this test, so only the number of symbols is checked; the names are
    // compared where sp_quote_date is fixed.
    EXPECT_EQ(doc["datafeed"]["symbols"].size(), 3u);
    EXPECT_EQ(doc["message-center"]["reconnect_interval"].as<int>(), 5);
    // The investor does have user id 77, but this kind of file leaves it out.
    EXPECT_FALSE(doc["message-center"]["user_id"]);
  }
}

TEST_F(ConfigWritersTest, FailuresGiveTheKindsTexts) {
  // A folder in the way of the file: it cannot be opened for writing.
  const auto blocked = PathFor("ctp-gateway-3.yml");
  // A directory cannot be opened for writing whatever the rights of the user running the test, so
  // the failure does not depend on permissions.
  std::filesystem::create_directories(blocked);
  std::string message;
  EXPECT_FALSE(writers_.WriteCtpGatewayConfig(Investor(3, "ctp"), blocked, &message));
  EXPECT_EQ(message, "无法写入 CTP 配置文件");

  // A file where the config folder should be: the folder cannot be created.
  WriteFile(dir_.path() / "not-a-folder", "x");
  // Emptied so that the text of the first failure cannot be taken for the outcome of the second.
  message.clear();
  EXPECT_FALSE(
      writers_.WriteSpGatewayConfig(Investor(3, "sp"), dir_.path() / "not-a-folder" / "x.yml", &message));
  // Only the start is compared, because the rest carries the reason for the failure.
  EXPECT_EQ(message.rfind("写入 SP 配置失败: ", 0), 0u) << message;
}

TEST_F(ConfigWritersTest, RouterHostComesFromTheStrategyCentre) {
  struct Row {
    std::string strategy_center;
    std::string want;
  };
  const Row rows[] = {{"10.1.2.3:8400", "ws://10.1.2.3:8088"},
                      {"", "ws://127.0.0.1:8088"},
                      {"http://svc.local:9000/x", "ws://svc.local:8088"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.strategy_center);
    GatewayEndpoints e;
    e.strategy_center = row.strategy_center;
    EXPECT_EQ(MakeStrategyRouterUrl(e), row.want);
  }
  // A known order channel (a sandbox on free ports) wins.
  GatewayEndpoints sandbox;
  // The strategy centre is empty here, so deriving the address would give port 8088; 40123 shows
  // that the known channel is used as it stands.
  sandbox.strategy_router = "ws://127.0.0.1:40123";
  EXPECT_EQ(MakeStrategyRouterUrl(sandbox), "ws://127.0.0.1:40123");
}

TEST_F(ConfigWritersTest, IbFileIsTheTableOfItsKeys) {
  GatewayConfigSettings settings;
  settings.ib_mysql_password = "db-secret";
  GatewayEndpoints endpoints = endpoints_;
  endpoints.strategy_router = "ws://127.0.0.1:40123";
  // The callback refers to the local endpoints, which must stay alive as long as this writer is
  // used.
  GatewayConfigWriters writers(settings, [&] { return endpoints; });
  auto inv = Investor(31, "ib");
  inv.auth_code = "IB-KEY";
  inv.trade_account = "DU77";
  const auto path = PathFor("ib-dorvan-31.yml");
  std::string message;
  ASSERT_TRUE(writers.WriteIbGatewayConfig(inv, path, &message)) << message;
  const auto doc = Load(path);
  struct Row {
    const char* section;
    const char* key;
    std::string want;
  };
  // The wanted values are all texts, since any scalar can be read as a string: port 4002 compares
  // as "4002" and the flag as "true". A null section stands for a key at the top level.
  const Row rows[] = {
      {nullptr, "name", "ib-dorvan-31"},
      {"trading_center", "server", "ws://127.0.0.1:40123"},
      {"trading_center", "investor_id", "31"},
      {"trading_center", "apikey", "IB-KEY"},
      {"strategy_router", "server", "ws://127.0.0.1:40123"},
      {"strategy_router", "apikey", "IB-KEY"},
      {"ib-trade", "host", "127.0.0.1"},
      {"ib-trade", "port", "4002"},
      {"ib-trade", "client_id", "1"},
      {"ib-trade", "account", "DU77"},
      {"mysql-server", "host", "127.0.0.1"},
      {"mysql-server", "port", "3306"},
      {"mysql-server", "database", "ib_gateway"},
      {"mysql-server", "password", "db-secret"},
      {"message_center", "server", "ws://10.1.2.3:8601/"},
      {"message_center", "user_id", "77"},
      {"message_center", "apikey", "IB-KEY"},
      {"strategy_center", "server", "10.1.2.3:8400"},
      {"strategy_center", "enabled", "true"},
  };
  for (const auto& row : rows) {
    // A std::string must not be built from a null pointer, hence the empty text for top-level
    // keys.
    SCOPED_TRACE(std::string(row.section ? row.section : "") + "/" + row.key);
    const YAML::Node value = row.section ? doc[row.section][row.key] : doc[row.key];
    // Stops with a plain failure for a missing key, where the conversion below would throw.
    ASSERT_TRUE(value);
    EXPECT_EQ(value.as<std::string>(), row.want);
  }
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ConfigWritersTest, SpFileCarriesTheRouterUnderBothKeysAndTheQuoteFeed) {
  GatewayConfigSettings settings;
  // With a fixed date the contract months are the same on whatever day the test runs.
  settings.sp_quote_date = 20261217;
  GatewayEndpoints endpoints = endpoints_;
  endpoints.strategy_router = "ws://127.0.0.1:40123";
  endpoints.quote_ws = "ws://127.0.0.1:40124/";
  GatewayConfigWriters writers(settings, [&] { return endpoints; });
  auto inv = Investor(203, "sp");
  inv.auth_code = "SP-KEY";
  const auto path = PathFor("hk-futures-gateway-203.yml");
  ASSERT_TRUE(writers.WriteSpGatewayConfig(inv, path, nullptr));
  const auto doc = Load(path);
  // The same server, id and key must stand under both section names.
  for (const char* section : {"strategy_router", "trading_center"}) {
    SCOPED_TRACE(section);
    EXPECT_EQ(doc[section]["server"].as<std::string>(), "ws://127.0.0.1:40123");
    EXPECT_EQ(doc[section]["investor_id"].as<int>(), 203);
    EXPECT_EQ(doc[section]["apikey"].as<std::string>(), "SP-KEY");
  }
  EXPECT_EQ(doc["datafeed"]["server"].as<std::string>(), "127.0.0.1:40124");
  EXPECT_EQ(doc["datafeed"]["symbols"].as<std::vector<std::string>>(),
            (std::vector<std::string>{"HSIZ6", "HHIZ6", "MHIZ6"}));
}

TEST_F(ConfigWritersTest, HkFuturesMonthFollowsTheDate) {
  EXPECT_EQ(HkFuturesMonthSymbols({"HSI"}, 20261217), std::vector<std::string>{"HSIZ6"});
  // A symbol is the product, a month letter and the last digit of the year: Z6 is December 2026,
  // F7 January 2027 and H5 March 2025. On the 28th the December contract has already given way to
  // the next month, which also moves the year digit on.
  EXPECT_EQ(HkFuturesMonthSymbols({"HSI"}, 20261228), std::vector<std::string>{"HSIF7"});
  EXPECT_EQ(HkFuturesMonthSymbols({"HSI"}, 20250305), std::vector<std::string>{"HSIH5"});
}

TEST_F(ConfigWritersTest, QmtRedisAddressIsASetting) {
  GatewayConfigSettings settings;
  // Host and port differ from the defaults, 6379 being the usual port, so a writer that ignored
  // the settings would fail here.
  settings.qmt_redis_host = "127.0.0.2";
  settings.qmt_redis_port = 16379;
  GatewayConfigWriters writers(settings, [this] { return endpoints_; });
  const auto path = PathFor("stock-gateway-7.yml");
  ASSERT_TRUE(writers.WriteQmtGatewayConfig(Investor(7, "qmt"), path, nullptr));
  const auto doc = Load(path);
  EXPECT_EQ(doc["redis"]["host"].as<std::string>(), "127.0.0.2");
  EXPECT_EQ(doc["redis"]["port"].as<int>(), 16379);
}

TEST_F(ConfigWritersTest, DfcfCarriesUserSettingsOver) {
  const auto path = PathFor("dfcf-gateway-9.yml");
  // The first write finds no earlier file, so the values checked next are the plain defaults.
  ASSERT_TRUE(writers_.WriteDfcfGatewayConfig(Investor(9, "dfcf"), path, nullptr));
  auto doc = Load(path);
  EXPECT_EQ(doc["jywg"]["poll_interval"].as<int>(), 30);
  EXPECT_FALSE(doc["jywg"]["visible_browser"].as<bool>());
  EXPECT_TRUE(doc["jywg"]["playwright_use_mirror"].as<bool>());
  EXPECT_EQ(doc["jywg"]["playwright_download_host"].as<std::string>(),
            "https://127.0.0.1/binaries/playwright");
  EXPECT_EQ(doc["jywg"]["account"].as<std::string>(), "");
  // The investor id is part of the channel name, which keeps the orders of two investors apart.
  EXPECT_EQ(doc["redis"]["channel_in"].as<std::string>(), "ruze_order:9");
  EXPECT_EQ(doc["quote_server"]["user"].as<std::string>(), "zov");
  EXPECT_EQ(doc["quote_server"]["password"].as<std::string>(), "63917058");
  EXPECT_EQ(doc["quote_server"]["server"].as<std::string>(), "ws://10.1.2.3:9080");

  struct Row {
    const char* name;
    std::string previous;
    int want_poll;
    bool want_visible;
    std::string want_user;
  };
  // Each carried value is judged by itself: a usable one is kept, while a poll interval that is no
  // number or an empty user falls back to the default. Text that does not parse counts as no
  // earlier file, and the write still has to succeed.
  const Row rows[] = {
      {"tuned values kept",
       "jywg:\n  poll_interval: 10\n  visible_browser: yes\nquote_server:\n  user: bob\n", 10, true, "bob"},
      {"bad number and empty user", "jywg:\n  poll_interval: abc\nquote_server:\n  user: \"\"\n", 30, false,
       "zov"},
      {"not yaml at all", "jywg: [unclosed\n  : :", 30, false, "zov"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Replaces what the former row's write left, so each row starts from its own earlier file.
    WriteFile(path, row.previous);
    ASSERT_TRUE(writers_.WriteDfcfGatewayConfig(Investor(9, "dfcf"), path, nullptr));
    doc = Load(path);
    EXPECT_EQ(doc["jywg"]["poll_interval"].as<int>(), row.want_poll);
    EXPECT_EQ(doc["jywg"]["visible_browser"].as<bool>(), row.want_visible);
    EXPECT_EQ(doc["quote_server"]["user"].as<std::string>(), row.want_user);
  }
}

TEST_F(ConfigWritersTest, Mt5LoginServerAndCarriedValues) {
  struct Row {
    const char* name;
    std::string trade_account, broker_id, broker_name, previous;
    int64_t want_login;
    std::string want_server;
    std::vector<std::string> want_symbols;
    int want_poll;
  };
  const std::vector<std::string> defaults = {"EURUSD", "GBPUSD", "XAUUSD"};
  // The server is the broker id, then the broker name, then the one saved in the earlier file. The
  // id "mt5" and the name "MetaTrader 5" do not count as servers. An account without a usable
  // number gives login 0. Earlier symbols are kept only as a list with entries, so [] and the
  // plain text EURUSD both give the three defaults.
  const Row rows[] = {
      {"digits and broker id", "51234", "Broker-Live", "Other", "", 51234, "Broker-Live", defaults, 2},
      {"letters give 0; name when id is mt5", "demo", "mt5", "Broker-Demo", "", 0, "Broker-Demo", defaults,
       2},
      {"nothing usable", "", "", "MetaTrader 5", "", 0, "", defaults, 2},
      {"previous symbols and poll kept",
       "12",
       "",
       "",
       "mt5:\n  symbols: [USDJPY]\n  poll_interval: 5\n  server: Saved-Srv\n",
       12,
       "Saved-Srv",
       {"USDJPY"},
       5},
      {"empty list and bad poll", "12", "", "", "mt5:\n  symbols: []\n  poll_interval: fast\n", 12, "",
       defaults, 2},
      {"plain text symbols", "12", "", "", "mt5:\n  symbols: EURUSD\n", 12, "", defaults, 2},
  };
  const auto path = PathFor("mt5-gateway-4.yml");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::create_directories(path.parent_path());
    // The writer carries values over from a file it finds. Without this removal the "nothing
    // usable" row would pick up Broker-Demo from the row before it instead of an empty server.
    std::filesystem::remove(path);
    if (!row.previous.empty()) WriteFile(path, row.previous);
    auto inv = Investor(4, "mt5");
    inv.trade_account = row.trade_account;
    inv.broker_id = row.broker_id;
    inv.broker_name = row.broker_name;
    ASSERT_TRUE(writers_.WriteMt5GatewayConfig(inv, path, nullptr));
    const auto mt5 = Load(path)["mt5"];
    EXPECT_EQ(mt5["login"].as<int64_t>(), row.want_login);
    EXPECT_EQ(mt5["server"].as<std::string>(), row.want_server);
    EXPECT_EQ(mt5["symbols"].as<std::vector<std::string>>(), row.want_symbols);
    EXPECT_EQ(mt5["poll_interval"].as<int>(), row.want_poll);
    EXPECT_EQ(mt5["timeout_ms"].as<int>(), 60000);
  }
}

}  // namespace
