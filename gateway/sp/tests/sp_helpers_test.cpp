// Tables of the SP engine's pure helpers: text and time, configuration,
// login-server choice, product codes, positions and quotes.

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cstring>

#include "quorvel/gateway/sp/sp_config.h"
#include "quorvel/gateway/sp/sp_session.h"
#include "quorvel/gateway/sp/sp_stores.h"
#include "quorvel/gateway/sp/sp_text.h"
#include "quorvel/gateway/sp/strategy_center.h"
#include "quorvel/gateway/strategy_center_client.h"
#include "zov/testing/log_capture.h"
#include "zov/testing/zone_pin.h"

namespace quorvel::gateway::sp {
namespace {

// One number arrives in several forms. 93015 has lost its leading zero and means 09:30:15;
// 123015500 carries milliseconds, which are cut; 3725 is 1 x 3600 + 2 x 60 + 5, so 01:02:05; zero
// means no time and gives an empty text.
TEST(SpTextTest, FormatSpTime) {
  struct Row {
    const char* name;
    uint32_t time;
    const char* expected;
  } rows[] = {
      {"HHMMSS", 93015, "09:30:15"},
      {"HHMMSSmmm", 123015500, "12:30:15"},
      {"seconds of the day", 3725, "01:02:05"},
      {"zero", 0, ""},
      // 2024-01-02 01:02:03 UTC is 09:02:03 in Asia/Shanghai (the test main's zone).
      {"epoch seconds", 1704157323u, "09:02:03"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FormatSpTime(20240102, row.time), row.expected);
  }
}

// A trade time in epoch seconds is shown on Hong Kong's clock (UTC+8), the after-hours
// session's small hours included, on a machine in any zone.
TEST(SpTextTest, EpochTradeTimesAreHongKongTime) {
  struct Row {
    const char* name;
    uint32_t time;
    const char* expected;
  } rows[] = {
      {"morning, the evening before in UTC", 1704157323u, "09:02:03"},   // 2024-01-02 01:02:03 UTC
      {"after-hours session before midnight", 1704209400u, "23:30:00"},  // 2024-01-02 15:30 UTC
      {"after-hours session after midnight", 1704219300u, "02:15:00"},   // 2024-01-02 18:15 UTC
  };
  for (const char* zone : zov::testing::kZonesToCheck) {
    // The pin lives for one pass of the loop, so each zone is tried with every row. A conversion
    // through the machine's local time would fail in some of them.
    zov::testing::ZonePin pin(zone);
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(zone) + ": " + row.name);
      EXPECT_EQ(FormatSpTime(20240102, row.time), row.expected);
    }
  }
}

TEST(SpTextTest, RefNumbersAndFixedFields) {
  // Leading blanks and a sign are accepted and reading stops at the first other character, so
  // "+12x" is 12. Text without a number gives 0 instead of an error.
  EXPECT_EQ(ParseSpRefNumber("  +12x"), 12);
  EXPECT_EQ(ParseSpRefNumber("-7"), -7);
  EXPECT_EQ(ParseSpRefNumber("abc"), 0);
  char field[16];
  // memcpy is used because the field holds blanks followed by NUL bytes, the padding that
  // FixedSpText has to strip.
  std::memcpy(field, "HSIH6     \0\0\0\0\0\0", 16);
  EXPECT_EQ(FixedSpText(field), "HSIH6");
  char full[16];
  // All 16 bytes are in use and no NUL ends them, so the reader must stop at the array's size.
  std::memcpy(full, "ABCDEFGHIJKLMNOP", 16);
  EXPECT_EQ(FixedSpText(full), "ABCDEFGHIJKLMNOP");
  CopySpText(field, "0123456789ABCDEFGHIJ");
  // Twenty characters are cut to 15, because the last byte of the 16 is kept for the NUL.
  EXPECT_EQ(RawSpText(field), "0123456789ABCDE");
  EXPECT_EQ(SpApiErrorText(-1), "用户未登入或 UserID 不一致");
  // Positive codes mean that the request was submitted and a callback will follow; the unlisted
  // negative -11 gets the general text.
  EXPECT_EQ(SpApiErrorText(17), "请求已提交，等待回调");
  EXPECT_EQ(SpApiErrorText(-11), "未知错误");
  EXPECT_EQ(SpOrderStatusName(-3), "???");
  EXPECT_EQ(RouterStatusOfSpStatus(20), 3);
  // Three different SP states fall together into the router's state 5, so the mapping cannot be
  // reversed.
  for (int8_t finished : {21, 28, 29}) EXPECT_EQ(RouterStatusOfSpStatus(finished), 5);
}

struct Loaded {
  T_AppConfig config;
  SpFileSettings settings;
};

// Starts from default-constructed structures, so a value that the YAML leaves out shows the
// built-in default. Exceptions of the YAML reader pass through to the test.
Loaded Load(const std::string& yaml) {
  Loaded out;
  ReadSpConfig(YAML::Load(yaml), out.config, out.settings);
  return out;
}

TEST(SpConfigTest, EdgeCases) {
  {
    SCOPED_TRACE("no router section");
    auto l = Load("sp-trade: {host: h}\n");
    // No source supplies an id here, neither the arguments nor the file, and the result is 0, not
    // the -1 that stands for an absent argument.
    SettleInvestorId(l.config, l.settings, -1, false, 0);
    NormaliseRouterUrl(l.config, l.settings);
    EXPECT_EQ(l.config.router_url, "ws://127.0.0.1:8310");
    EXPECT_EQ(l.config.investor_id, 0);
  }
  {
    SCOPED_TRACE("server without scheme");
    auto l = Load("trading_center: {server: 'host9:8310', investor_id: 7}\n");
    NormaliseRouterUrl(l.config, l.settings);
    EXPECT_EQ(l.config.router_url, "ws://host9:8310");
  }
  {
    SCOPED_TRACE("a wss:// router is kept");
    auto l = Load("strategy_router: {server: 'wss://router.example.net:8310', investor_id: 7}\n");
    NormaliseRouterUrl(l.config, l.settings);
    EXPECT_EQ(l.config.router_url, "wss://router.example.net:8310");
  }
  {
    SCOPED_TRACE("message-center server and address");
    auto l = Load("message-center: {server: 'ws://host:8601/'}\n");
    // The endpoint is stored without scheme and closing slash, and MessageUrl() puts both back.
    EXPECT_EQ(l.settings.message_endpoint, "host:8601");
    EXPECT_EQ(l.settings.MessageUrl(), "ws://host:8601/");
    auto a = Load("message_center: {address: 'ws://m:1/'}\n");
    EXPECT_EQ(a.settings.MessageUrl(), "ws://m:1//");
  }
  {
    SCOPED_TRACE("datafeed server with scheme still prefixed");
    auto l = Load("datafeed: {server: 'ws://q:9080'}\n");
    EXPECT_EQ(l.settings.QuoteUrl(), "ws://ws://q:9080");
  }
  {
    SCOPED_TRACE("sp_trade only when sp-trade is missing");
    // With both spellings present the hyphenated section wins, and the other is read only in its
    // absence.
    auto l = Load("sp-trade: {host: a}\nsp_trade: {host: b}\n");
    EXPECT_EQ(l.config.sp_trade.host, "a");
    auto m = Load("sp_trade: {host: b}\n");
    EXPECT_EQ(m.config.sp_trade.host, "b");
  }
  {
    SCOPED_TRACE("brokers");
    auto l = Load("sp-trade:\n  brokers:\n    srst: {host: h1}\n    x: {host: ''}\n    y: {port: 1}\n");
    // Entries without a usable host are dropped: x has an empty one and y has none. The remaining
    // srst names no port and gets 8080.
    ASSERT_EQ(l.config.sp_trade.brokers.size(), 1u);
    EXPECT_EQ(l.config.sp_trade.brokers["srst"].port, 8080);
  }
  {
    SCOPED_TRACE("enabled not a boolean");
    auto l = Load("strategy-center: {enabled: maybe}\n");
    // A value that is no boolean leaves the default of true in place, so only a real false
    // switches the feature off.
    EXPECT_TRUE(l.settings.strategy_center_enabled);
    auto off = Load("strategy_center: {enabled: false}\n");
    EXPECT_FALSE(off.settings.strategy_center_enabled);
  }
  {
    SCOPED_TRACE("symbols as a single string");
    auto l = Load("datafeed: {symbols: THSIH5}\n");
    // A single string is not taken as a list of one; the default symbols stay.
    EXPECT_EQ(l.settings.symbols, (std::vector<std::string>{"THSIH6", "TMHIH6"}));
  }
  {
    SCOPED_TRACE("fallback from accounts");
    // An account number alone is enough for fallback credentials, with the broker left empty.
    // Without any account the function returns false.
    auto l = Load("sp-trade:\n  accounts:\n    - {account_no: ACC1}\n");
    SpInvestorCredentials cred;
    EXPECT_TRUE(FallbackCredentials(l.config, l.settings, cred));
    EXPECT_EQ(cred.account, "ACC1");
    EXPECT_EQ(cred.broker_id, "");
    auto none = Load("sp-trade: {}\n");
    EXPECT_FALSE(FallbackCredentials(none.config, none.settings, cred));
  }
  {
    SCOPED_TRACE("investor id precedence");
    auto l = Load("trading_center: {investor_id: 9}\n");
    // A positive id in the third argument, flagged as present, beats the file's 9, and the id in
    // the second argument beats both.
    SettleInvestorId(l.config, l.settings, -1, true, 123);
    EXPECT_EQ(l.config.investor_id, 123);
    SettleInvestorId(l.config, l.settings, 45, true, 123);
    EXPECT_EQ(l.config.investor_id, 45);
    // Returns to 9 although the config now holds 45, because the file's own id is kept apart in
    // the settings and is not overwritten by settling.
    SettleInvestorId(l.config, l.settings, -1, false, 0);
    EXPECT_EQ(l.config.investor_id, 9);
  }
  // A port of the wrong type is an error for the caller, unlike the malformed boolean above, which
  // is passed over.
  EXPECT_THROW(Load("sp-trade: {port: notanumber}\n"), YAML::Exception);
}

// Checks a complete file in one go, where the cases above take one section at a time: the two
// structures share the result, and credentials come from the accounts list combined with the
// section's common fields.
TEST(SpConfigTest, LauncherFormFile) {
  // What the terminal's launcher writes for an SP investor.
  auto l = Load(R"(name: hk-futures-gateway-12
consul: {enabled: false}
strategy_router: {enabled: true, server: "ws://127.0.0.1:8088", investor_id: 12, apikey: KEY12}
sp-trade:
  port: 8080
  license_code: LIC
  app_id: APP
  user_id: U1
  password: PW
  use_ssl: false
  accounts: [{account_no: A1, ae_code: "", broker_id: spst}]
investor-server: {port: 22012}
strategy-center: {server: "127.0.0.1:8400", enabled: true}
message-center: {server: "ws://127.0.0.1:8601/", enabled: true, reconnect_interval: 5, apikey: MKEY}
datafeed: {server: "127.0.0.1:9080", enabled: true, symbols: [HSI, HHI, MCH]}
)");
  // The address already has its scheme, so this call must leave it as it is.
  NormaliseRouterUrl(l.config, l.settings);
  EXPECT_EQ(l.config.router_url, "ws://127.0.0.1:8088");
  EXPECT_EQ(l.config.apikey, "KEY12");
  // The id stays in the settings, since SettleInvestorId, which would carry it into the config, is
  // not called here.
  EXPECT_EQ(l.settings.yaml_investor_id, 12);
  EXPECT_EQ(l.settings.message_endpoint, "127.0.0.1:8601");
  EXPECT_EQ(l.settings.message_token, "MKEY");
  EXPECT_EQ(l.settings.strategy_endpoint, "127.0.0.1:8400");
  EXPECT_EQ(l.settings.symbols, (std::vector<std::string>{"HSI", "HHI", "MCH"}));
  EXPECT_FALSE(l.config.sp_trade.use_ssl);
  SpInvestorCredentials cred;
  ASSERT_TRUE(FallbackCredentials(l.config, l.settings, cred));
  EXPECT_EQ(cred.account, "A1");
  EXPECT_EQ(cred.broker_id, "spst");
  // The licence code sits beside the accounts list, not inside an entry, and still has to reach
  // the credentials.
  EXPECT_EQ(cred.auth_code, "LIC");
}

// Walks through the order in which the login server is chosen. An entry under brokers for the
// investor's own broker gives "yb" and 9000. The built-in broker hosts beat the default broker, a
// global host serves when no broker is named, and the fallback host comes last. The source text
// records which rule applied.
TEST(SpConfigTest, ResolveSpHost) {
  // The built-in hosts are passed in, so the expected values are plain names and do not depend on
  // a deployment.
  SpDeploymentSettings hosts;
  hosts.fallback_host = "fallback";
  hosts.srst_host = "srst-host";
  hosts.spst_demo_host = "demo-host";
  struct Row {
    const char* name;
    std::string broker;
    bool yaml_broker;
    std::string default_host;
    std::string global_host;
    int global_port;
    std::string host;
    int port;
    std::string source;
  } rows[] = {
      {"spst built in", "spst", false, "", "", 0, "demo-host", 7100, "内置 broker_id=spst"},
      {"brokers skip the table", "spst", true, "", "", 0, "fallback", 8080, "内置兜底"},
      {"srst beats default", "srst", false, "dflt", "", 0, "srst-host", 8080, "内置 broker_id=srst"},
      {"host srft ignored", "", false, "", "srft", 0, "fallback", 8080, "内置兜底"},
      {"global port 0", "", false, "", "real.host", 0, "real.host", 8080, "YAML sp-trade.host（全局覆盖）"},
      {"yaml broker", "other", true, "", "", 0, "yb", 9000, "YAML sp-trade.brokers.other"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    T_AppConfig config;
    config.credentials.broker_id = row.broker;
    // The entry is for "other" while the second row's broker is spst. A non-empty brokers table is
    // enough to bypass the built-in hosts, so that row ends at the fallback and not at demo-host.
    if (row.yaml_broker) config.sp_trade.brokers["other"] = {"yb", 9000};
    config.sp_trade.default_broker.host = row.default_host;
    config.sp_trade.host = row.global_host;
    config.sp_trade.port = row.global_port;
    const auto choice = ResolveSpHost(config, hosts);
    EXPECT_EQ(choice.host, row.host);
    // A global port of 0 counts as unset and becomes 8080; the built-in spst host brings its own
    // 7100.
    EXPECT_EQ(choice.port, row.port);
    EXPECT_EQ(choice.source, row.source);
  }
}

// The leading T of a strategy code is removed first and the rest is looked up in the session's
// map: TNQC0 becomes NQC0 and then NQM6. T alone leaves nothing, the case that order creation
// answers with code 1.
TEST(SpProductCodeTest, MapsStrategyCodes) {
  SpSession::Get().Reset();
  SpSession::Get().Update([](SpSessionValues& s) { s.symbolMap["NQC0"] = "NQM6"; });
  EXPECT_EQ(MapSpProductCode("THSIH6"), "HSIH6");
  EXPECT_EQ(MapSpProductCode("T"), "");
  EXPECT_EQ(MapSpProductCode("TNQC0"), "NQM6");
  EXPECT_EQ(MapSpProductCode("HSIH6"), "HSIH6");
}

// Qty counts in the direction of LongShort, and LongQty and ShortQty are added to it and taken
// from it to give the net position.
SPApiPos Pos(const char* prod, int qty, char side, int long_qty, int short_qty) {
  SPApiPos pos{};
  CopySpText(pos.ProdCode, prod);
  CopySpText(pos.AccNo, "ACC");
  pos.Qty = qty;
  pos.LongShort = side;
  pos.LongQty = long_qty;
  pos.ShortQty = short_qty;
  return pos;
}

TEST(SpPositionStoreTest, RowsCostAndRemoval) {
  // The store is shared by the process, so the test empties it before and after.
  ClearSpPositions();
  // The net is 1 + 2 - 0 = 3. The code arrives padded with blanks and must be stored trimmed, or
  // the later update for "HSIH6" would miss this row.
  SPApiPos cost = Pos("HSIH6     ", 1, 'B', 2, 0);
  cost.TotalAmt = 20000;
  cost.LongTotalAmt = 41000;
  EXPECT_DOUBLE_EQ(SpPositionCost(cost), 61000);  // 2 x 20500 + 20000
  ApplySpPosition(&cost);
  auto rows = SnapshotSpPositions();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].prod_code, "HSIH6");
  EXPECT_EQ(rows[0].net_qty, 3);
  EXPECT_DOUBLE_EQ(rows[0].multiplier, 50.0);

  // Here 2 + 1 - 3 = 0: a flat position is removed and not kept as a row of zero.
  SPApiPos flat = Pos("HSIH6", 2, 'B', 1, 3);  // net 0 removes the row
  ApplySpPosition(&flat);
  EXPECT_TRUE(SnapshotSpPositions().empty());

  // The net is -2 + 0 - 1 = -3, shown as side S with the quantity 3. The lower-case code still
  // finds its multiplier of 10.
  SPApiPos shorted = Pos("mhih6", 2, 'S', 0, 1);
  ApplySpPosition(&shorted);
  rows = SnapshotSpPositions();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].side, 'S');
  EXPECT_EQ(rows[0].net_qty, 3);
  EXPECT_DOUBLE_EQ(rows[0].multiplier, 10.0);
  ClearSpPositions();
}

// The last price comes from the field called Open when that is set. Otherwise the middle of bid
// and ask is used, (100 + 102) / 2 = 101, or the one side that exists. With none of these has_last
// is false, so a 0 is not taken for a price.
TEST(SpQuoteStoreTest, Conversion) {
  struct Row {
    const char* name;
    double bid, ask, at968;
    uint8_t decimals;
    double last;
    bool has_last;
    int expected_decimals;
  } rows[] = {
      {"last from byte 968", 0, 0, 101.5, 2, 101.5, true, 2},
      {"bid and ask mid", 100, 102, 0, 0, 101, true, 0},
      {"ask alone", 0, 102, 0, 0, 102, true, 0},
      {"nothing", 0, 0, 0, 9, 0, false, 4},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SPApiPrice price{};
    CopySpText(price.ProdCode, "HSIH6");
    price.Bid[0] = row.bid;
    price.Ask[0] = row.ask;
    price.Open = row.at968;
    price.DecInPrice = row.decimals;
    const SpQuoteSnap snap = ConvertSpPrice(price);
    EXPECT_DOUBLE_EQ(snap.last_price, row.last);
    EXPECT_EQ(snap.has_last, row.has_last);
    // Nine decimals are out of range and come back as 4.
    EXPECT_EQ(snap.decimals, row.expected_decimals);
  }
  SPApiPrice blank{};
  CopySpText(blank.ProdCode, "   ");
  int calls = 0;
  SetSpQuoteListener([&](SpQuoteSnap) { ++calls; });
  // A code of blanks only names no product, so nothing may reach the listener.
  StoreSpPrice(blank);
  EXPECT_EQ(calls, 0);
  // The listener holds a reference to the local calls and has to go before the test returns.
  ResetSpQuoteListener();
}

// The fakes are passed as plain function pointers, which cannot capture, so their records and
// settings live in globals.
std::vector<std::string> g_subscribe_calls;
int g_fail_unsubscribe = 0;
// Mode 1 subscribes and mode 0 unsubscribes. Only the latter can be made to fail, which keeps the
// two paths apart in the resync test.
int FakeSubscribe(char*, char* prod, int mode) {
  g_subscribe_calls.push_back(std::string(prod) + ":" + std::to_string(mode));
  return mode == 0 ? g_fail_unsubscribe : 0;
}
int g_snapshots = 0;
// Sets only the code and one last price; the other fields, such as the decimals, keep what the
// caller passed in.
int FakeSnapshot(const std::string&, const std::string& prod, SPApiPrice* price) {
  ++g_snapshots;
  CopySpText(price->ProdCode, prod);
  price->Last[0] = 10;
  return 0;
}

TEST(SpQuoteStoreTest, ResyncAgainstTracked) {
  // Clears what earlier tests left in the tracking; with a null function no library call can be
  // made.
  UnsubscribeAllPrices("", nullptr);
  SyncSubscriptions({"B", "C"}, "U", &FakeSubscribe, nullptr);
  g_subscribe_calls.clear();
  g_fail_unsubscribe = -1;  // C leaves the tracking even when the call fails
  // Against the tracked B and C, the wanted list drops C and adds A. B needs no call and the empty
  // code is skipped. Dropping comes before adding, as the recorded order shows.
  SyncSubscriptions({"A", "B", ""}, "U", &FakeSubscribe, &FakeSnapshot);
  EXPECT_EQ(g_subscribe_calls, (std::vector<std::string>{"C:0", "A:1"}));
  EXPECT_EQ(TrackedSpSubscriptions(), (std::set<std::string>{"A", "B"}));
  // Only the newly added A is fetched, as B was already tracked.
  EXPECT_EQ(g_snapshots, 1);
  EXPECT_EQ(SnapshotSpQuotes().count("A"), 1u);
  // Starts at -1, so the 0 checked below proves that the value was written.
  int32_t decimals = -1;
  g_snapshots = 0;
  EXPECT_TRUE(EnsureSpQuote("A", "U", &FakeSnapshot, &decimals));
  EXPECT_EQ(g_snapshots, 0);  // known products need no library call
  EXPECT_EQ(decimals, 0);
  // The fake still fails each unsubscribe with -1, yet the stored quotes must be gone afterwards.
  UnsubscribeAllPrices("U", &FakeSubscribe);
  EXPECT_TRUE(SnapshotSpQuotes().empty());
}

TEST(SpFundsStoreTest, SnapshotsReachTheListener) {
  std::vector<SpAccountFundsSnapshot> seen;
  SetSpFundsListener([&](SpAccountFundsSnapshot s) { seen.push_back(std::move(s)); });
  // Expects that nothing in this process has stored funds before; the listener is then told of a
  // snapshot marked invalid, with zero amounts.
  NotifySpFunds();  // a balance push before any account information
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].info_valid);
  EXPECT_DOUBLE_EQ(seen[0].amounts[0], 0);
  SPApiAccInfo info{};
  info.Amounts[0] = 1000;
  // Fills the whole field without a terminator, so the account number must be read by size and not
  // as a C string.
  std::memcpy(info.AccNo, "ABCDEFGHIJKLMNOP", 16);  // 16 characters, no NUL
  // Storing alone informs nobody; the listener hears of it with the next NotifySpFunds(), which is
  // why three notifications give three entries.
  StoreSpFunds(info);
  NotifySpFunds();
  info.Amounts[0] = 2000;
  CopySpText(info.AccNo, "ACC7   ");
  StoreSpFunds(info);
  NotifySpFunds();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen[1].info_valid);
  EXPECT_EQ(seen[1].account_no, "ABCDEFGHIJKLMNOP");
  EXPECT_DOUBLE_EQ(seen[2].amounts[0], 2000);
  EXPECT_EQ(seen[2].account_no, "ACC7");
  // The listener refers to the local vector, so it is removed before the test ends, and the last
  // notification confirms that it is gone.
  ResetSpFundsListener();
  NotifySpFunds();
  EXPECT_EQ(seen.size(), 3u);
}

// Levels 1, 2 and 3 become info, warning and error, and each line carries the investor prefix.
// Comparing the full list also rules out extra lines.
TEST(SpReportTest, LevelsPickTheLogLevel) {
  zov::testing::LogCapture log;
  quorvel::gateway::CStrategyCenterClient::Report(1, "one");
  quorvel::gateway::CStrategyCenterClient::Report(2, "two");
  quorvel::gateway::CStrategyCenterClient::Report(3, "three");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"[info] [投资人] one", "[warning] [投资人] two",
                                                   "[error] [投资人] three"}));
}

}  // namespace
}  // namespace quorvel::gateway::sp
