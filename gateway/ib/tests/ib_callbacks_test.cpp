// The callback sink: log levels, the account filter, position keys, unknown orders;
// and the pure helpers (contracts, status numbers, client order ids, configuration).
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <fstream>

#include "ib_test_support.h"
#include "quorvel/gateway/ib/ib_settings.h"
#include "zov/testing/log_capture.h"

namespace quorvel::gateway::ib {
namespace {

// Calls the callbacks directly, with no connection to IB. The account given to
// SetConnectionParams, DU123, is the one the filter lets through.
TEST(IbCallbacks, ErrorLevelsAccountFilterAndPositions) {
  zov::testing::LogCapture log;
  IbTradeSpiImpl api(nullptr);
  api.SetConnectionParams("127.0.0.1", 4001, 1, "DU123");

  // IB sends its notices through the error callback too: 2104 and 2106 report healthy data farms
  // and are logged as info, while 502 is a failed connection and stays an error.
  api.OnError(-1, 2104, "Market data farm connection is OK");
  api.OnError(-1, 2106, "HMDS OK");
  api.OnError(-1, 502, "Couldn't connect");
  EXPECT_TRUE(log.Contains("[info] IB 信息: id=-1, code=2104, msg=Market data farm connection is OK"));
  EXPECT_TRUE(log.Contains("[info] IB 信息: id=-1, code=2106, msg=HMDS OK"));
  EXPECT_TRUE(log.Contains("[error] IB 错误: id=-1, code=502, msg=Couldn't connect"));

  // DU999 is not the configured account, so neither its value nor its position may be stored.
  api.OnUpdateAccountValue("NetLiquidation", "1000", "USD", "DU999");
  api.OnPosition("DU999", MakeIbContract("MSFT", "STK", "", ""), 3, 1);
  std::map<std::string, std::string> values;
  std::vector<IbPositionRow> rows;
  api.GetAccountValues(values);
  api.GetPositions(rows);
  EXPECT_TRUE(values.empty());
  EXPECT_TRUE(rows.empty());

  // The count is taken first to prove that BuyingPower adds no line, while NetLiquidation, stored
  // the same way, is also logged.
  const auto lines_before = log.Lines().size();
  api.OnUpdateAccountValue("BuyingPower", "5000", "USD", "DU123");
  EXPECT_EQ(log.Lines().size(), lines_before);  // stored without a line
  api.OnUpdateAccountValue("NetLiquidation", "12.5", "USD", "DU123");
  EXPECT_TRUE(log.Contains("[info] 账户更新: NetLiquidation = 12.5 USD"));
  api.GetAccountValues(values);
  EXPECT_EQ(values,
            (std::map<std::string, std::string>{{"BuyingPower", "5000"}, {"NetLiquidation", "12.5"}}));

  api.OnPosition("DU123", MakeIbContract("AAPL", "STK", "SMART", "USD"), 10, 150);
  // A second report for the same contract replaces the first: 10 and then -5 gives -5 at cost 151,
  // not a sum of 5.
  api.OnPosition("DU123", MakeIbContract("AAPL", "STK", "SMART", "USD"), -5, 151);
  // Portfolio updates feed the same table as OnPosition, so EUR becomes the second row although
  // its position is 0.
  api.OnUpdatePortfolio(MakeIbContract("EUR", "CASH", "", ""), 0, 1, 0, 1.1, 0, 0, "DU123");
  api.GetPositions(rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].symbol, "AAPL");
  EXPECT_EQ(rows[0].position, -5);
  EXPECT_EQ(rows[0].avg_cost, 151);
  EXPECT_EQ(rows[1].symbol, "EUR");
  EXPECT_EQ(rows[1].position, 0);  // kept at zero, never removed
}

TEST(IbCallbacks, UpdatesForUnknownOrdersChangeNothing) {
  zov::testing::LogCapture log;
  IbTradeSpiImpl api(nullptr);
  // Order 42 was never placed through this object, so both reports about it must pass without a
  // log line.
  api.OnOrderStatus(42, "Filled", 1, 0, 1);
  api.OnOpenOrder(42, {}, {}, IbOrderState{"Filled"});
  EXPECT_FALSE(log.Contains("订单状态"));
  EXPECT_FALSE(log.Contains("订单更新"));
  // This line does get logged, which shows that the capture works and the two absences above mean
  // something.
  api.OnNextValidId(100);
  EXPECT_TRUE(log.Contains("[info] 下一个有效订单ID: 100"));
}

// The text is cut at the first dot only, so "BRK.B.NYSE" gives symbol BRK and exchange "B.NYSE".
// CASH and FUT after the dot choose the security type and leave the exchange empty; other endings
// are taken as the exchange. SMART and USD are filled in only when there is no dot.
TEST(IbOrderHelpers, ContractFromSymbol) {
  struct Case {
    std::string in, symbol, sec_type, exchange, currency;
  };
  const Case cases[] = {
      {"AAPL", "AAPL", "STK", "SMART", "USD"},    {"AAPL.NASDAQ", "AAPL", "STK", "NASDAQ", ""},
      {"EUR.CASH", "EUR", "CASH", "", ""},        {"ES.FUT", "ES", "FUT", "", ""},
      {"BRK.B.NYSE", "BRK", "STK", "B.NYSE", ""},
  };
  for (const auto& c : cases) {
    const auto contract = ContractFromSymbol(c.in);
    EXPECT_EQ(contract.symbol, c.symbol) << c.in;
    EXPECT_EQ(contract.sec_type, c.sec_type) << c.in;
    EXPECT_EQ(contract.exchange, c.exchange) << c.in;
    EXPECT_EQ(contract.currency, c.currency) << c.in;
  }
}

// Several spellings share one number, such as Cancelled, Canceled and ApiCancelled for 5. Empty or
// unknown text gives 0.
TEST(IbOrderHelpers, StatusNumbersAndClientOrderIds) {
  const std::pair<const char*, int> statuses[] = {
      {"Submitted", 1},       {"PreSubmitted", 1},
      {"PendingSubmit", 1},   {"ApiPending", 1},
      {"PartiallyFilled", 2}, {"PartialFilled", 2},
      {"Filled", 3},          {"PendingCancel", 4},
      {"Cancelled", 5},       {"Canceled", 5},
      {"ApiCancelled", 5},    {"Inactive", 6},
      {"Rejected", 6},        {"", 0},
      {"Whatever", 0},
  };
  for (const auto& [text, number] : statuses) EXPECT_EQ(OrderStatusNumber(text), number) << text;
  // The id is the clock in milliseconds unless that is not above the last id, in which case it is
  // the last id plus one. Ids therefore keep rising: clock 999 after id 1001 gives 1002.
  EXPECT_EQ(NextClientOrderId(1000, 0), 1000);
  EXPECT_EQ(NextClientOrderId(1000, 1000), 1001);  // same millisecond
  EXPECT_EQ(NextClientOrderId(999, 1001), 1002);   // clock stepped back
}

struct ConfigFile {
  explicit ConfigFile(const std::string& text) {
    // Process id and counter keep names apart between test processes running side by side and
    // between files within one test.
    path = std::filesystem::temp_directory_path() /
           ("ib-config-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".yml");
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // loader opens the file.
    std::ofstream(path) << text;
  }
  ~ConfigFile() { std::filesystem::remove(path); }
  std::filesystem::path path;
  static inline int counter = 0;
};

// Has no message_center or strategy_center section, so those two must come from defaults. The
// client id is 0 to show that zero is read as a value and not taken for a missing key.
constexpr const char* kFullConfig = R"(trading_center:
  server: ws://127.0.0.1:8088/
  investor_id: 3
  apikey: key-3
ib-trade:
  host: 127.0.0.1
  port: 4002
  client_id: 0
  account: DU123
mysql-server:
  host: 127.0.0.1
  port: 3306
  database: ib
  user: ibgw
  password: secret
)";

TEST(IbConfig, LoadsRequiredKeysAndDefaults) {
  ConfigFile file(kFullConfig);
  auto loaded = LoadIbConfig(file.path.string());
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_EQ(loaded.value().config.investor_id, 3);
  EXPECT_EQ(loaded.value().config.client_id, 0);
  EXPECT_EQ(loaded.value().config.db_password, "secret");
  EXPECT_EQ(loaded.value().message_centre_url, "ws://127.0.0.1:8601/");
  EXPECT_EQ(loaded.value().strategy_centre_address, "127.0.0.1:8400");

  ConfigFile with_servers(
      std::string(kFullConfig) +
      "message_center:\n  server: ws://127.0.0.1:9000\nstrategy_center:\n  server: 127.0.0.1:9400\n");
  loaded = LoadIbConfig(with_servers.path.string());
  ASSERT_TRUE(loaded.ok());
  // The message centre address was written without a closing slash and is read back with one; the
  // strategy centre address is returned as written.
  EXPECT_EQ(loaded.value().message_centre_url, "ws://127.0.0.1:9000/");
  EXPECT_EQ(loaded.value().strategy_centre_address, "127.0.0.1:9400");

  std::string without_account = kFullConfig;
  // 17 is the length of the searched text including its line break, so the whole line goes and the
  // rest stays valid YAML.
  without_account.erase(without_account.find("  account: DU123\n"), 17);
  ConfigFile missing(without_account);
  loaded = LoadIbConfig(missing.path.string());
  ASSERT_FALSE(loaded.ok());
  // The message has to name the missing key by its full path, so the user can find it in the file.
  EXPECT_NE(loaded.error().message.find("ib-trade.account"), std::string::npos);
  EXPECT_FALSE(LoadIbConfig("/nonexistent/ib-dorvan.yml").ok());
}

// The dialog and the gateway read one model: what the dialog saves, the
// gateway starts from, and each reads every key the other writes.
TEST(IbConfig, WhatTheSettingsSaveTheGatewayReadsBack) {
  // The file starts with a key the settings do not know, to show that saving merges into the file
  // and does not replace it.
  ConfigFile file("extra: kept\n");
  LoadedIbConfig saved = LoadedIbConfig::Example();
  saved.config.db_password = "pw";
  // Zero again, since a writer or reader that treats it as unset would lose it on the way.
  saved.config.client_id = 0;
  ASSERT_TRUE(SaveIbSettings(file.path.string(), saved).ok());

  auto loaded = LoadIbConfig(file.path.string());
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  LoadedIbConfig read;
  ASSERT_TRUE(LoadIbSettings(file.path.string(), read));
  // One set of expectations runs over both readers, so a key that only one of them understands
  // fails here, and the trace says which.
  for (const LoadedIbConfig* got : {&loaded.value(), &read}) {
    SCOPED_TRACE(got == &read ? "the dialog's reader" : "the gateway's reader");
    EXPECT_EQ(got->config.router_url, "ws://127.0.0.1:8088");
    EXPECT_EQ(got->config.api_key, "your_apikey");
    EXPECT_EQ(got->config.ib_port, 4001);
    EXPECT_EQ(got->config.client_id, 0);
    EXPECT_EQ(got->config.account, "DU123456");
    EXPECT_EQ(got->config.db_port, 3306);
    EXPECT_EQ(got->config.db_name, "tavrino");
    EXPECT_EQ(got->config.db_password, "pw");
    EXPECT_EQ(got->message_centre_url, "ws://127.0.0.1:8601/");
    EXPECT_EQ(got->strategy_centre_address, "127.0.0.1:8400");
  }
  EXPECT_EQ(YAML::LoadFile(file.path.string())["extra"].as<std::string>(), "kept");

  // The dialog's reader sets only what the file holds.
  ConfigFile partial("ib-trade:\n  port: 7497\n");
  // Starting from the example makes both effects visible: the port changes from 4001 to 7497 and
  // the account stays.
  LoadedIbConfig edited = LoadedIbConfig::Example();
  ASSERT_TRUE(LoadIbSettings(partial.path.string(), edited));
  EXPECT_EQ(edited.config.ib_port, 7497);
  EXPECT_EQ(edited.config.account, "DU123456");
}

TEST(IbConfig, ConnectionTextQuotesOrRefuses) {
  IbGatewayConfig config;
  config.db_host = "127.0.0.1";
  config.db_port = 3306;
  config.db_name = "ib";
  config.db_user = "ibgw";
  // Spaces and an equals sign are allowed: within the quotes "host=evil" remains part of the
  // password and does not become a second host setting.
  config.db_password = "p w host=evil";
  auto text = MySqlConnectionText(config);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text.value(),
            "host='127.0.0.1' port='3306' db='ib' user='ibgw' pass='p w host=evil' connect_timeout=5");
  // A single quote would end the quoted value early and turn the rest into a setting of its own,
  // so the text is refused, not escaped.
  config.db_password = "a' host='evil";
  text = MySqlConnectionText(config);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().message.find("evil"), std::string::npos);  // the value is never shown
}

}  // namespace
}  // namespace quorvel::gateway::ib
