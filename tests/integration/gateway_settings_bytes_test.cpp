// Each gateway's settings file, loaded as its dialog loads it and saved back,
// comes out byte for byte as the gateways wrote it before their savers became
// one: comments go, unknown keys and sections stay where they were, and the
// dialog's keys take the saver's layout.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "quorvel/gateway/ib/ib_settings.h"
#include "quorvel/gateway/mt5/mt5_settings_file.h"
#include "quorvel/gateway/qmt/qmt_settings.h"
#include "quorvel/gateway/sp/sp_settings_document.h"

namespace {

namespace fs = std::filesystem;

// One gateway's row. round_trip loads the file at path and saves it to the same path, and returns
// false when a step it checks fails.
struct SettingsCase {
  const char* gateway;
  const char* before;    // the file as a user left it
  const char* expected;  // what the earlier saver wrote for it
  std::function<bool(const std::string& path)> round_trip;
};

// Binary mode keeps line ends as they are on disk, which a byte comparison needs. A file that
// cannot be opened reads as an empty string, which matches no expected text here.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const SettingsCase kCases[] = {
    {"qmt",
     "# desk copy\nname: mine\nredis: {host: 10.0.0.5, port: 6380, extra: keep}\n"
     "strategy_router:\n  enabled: true\n  server: \"ws://127.0.0.1:8088\"\n  investor_id: 7\n"
     "notes: [a, b]\n",
     "name: mine\n"
     "redis: {host: 10.0.0.5, port: 6380, extra: keep, password: \"\", channel_in: \"\", channel_out: \"\", "
     "qmt_account_id: \"\", channel_snapshot: \"\", key_account_snapshot: \"\"}\n"
     "strategy_router:\n"
     "  enabled: true\n"
     "  server: ws://127.0.0.1:8088\n"
     "  investor_id: 7\n"
     "  grpc_server: \"\"\n"
     "  apikey: \"\"\n"
     "notes: [a, b]\n"
     "message_center:\n"
     "  enabled: true\n"
     "  server: \"\"\n"
     "strategy_center:\n"
     "  enabled: true\n"
     "  server: \"\"\n",
     [](const std::string& path) {
       // Starts from a default-constructed config, and keys the file lacks come out as empty
       // strings, while the added message_center and strategy_center sections come out enabled.
       quorvel::gateway::qmt::QmtChannelConfig settings;
       return quorvel::gateway::qmt::LoadQmtSettings(path, settings) &&
              quorvel::gateway::qmt::SaveQmtSettings(path, settings).ok();
     }},
    {"ib",
     "# desk copy\nname: desk\nib-trade:\n  host: 10.0.0.7\n  port: 4002\n  client_id: 3\n  extra: keep\n"
     "mysql-server: {host: db, port: 3306}\nnotes: [a, b]\n",
     "name: desk\n"
     "ib-trade:\n"
     "  host: 10.0.0.7\n"
     "  port: 4002\n"
     "  client_id: 3\n"
     "  extra: keep\n"
     "  account: DU123456\n"
     "mysql-server: {host: db, port: 3306, database: tavrino, user: root, password: \"\"}\n"
     "notes: [a, b]\n"
     "trading_center:\n"
     "  server: ws://127.0.0.1:8088\n"
     "  investor_id: 1\n"
     "  apikey: your_apikey\n"
     "message_center:\n"
     "  server: ws://127.0.0.1:8601/\n"
     "strategy_center:\n"
     "  server: 127.0.0.1:8400\n",
     [](const std::string& path) {
       // Starts from Example() instead of an empty config; the expected text holds values the file
       // never had, such as account DU123456 and user root.
       quorvel::gateway::ib::LoadedIbConfig settings = quorvel::gateway::ib::LoadedIbConfig::Example();
       return quorvel::gateway::ib::LoadIbSettings(path, settings) &&
              quorvel::gateway::ib::SaveIbSettings(path, settings).ok();
     }},
    {"mt5",
     "# desk copy\nmt5:\n  login: 5001\n  password: \"p: w\"\n  server: Demo\n  symbols: [EURUSD, XAUUSD]\n"
     "  extra: keep\ntrading_center: {enabled: true, server: \"ws://127.0.0.1:8088\", investor_id: 9}\n"
     "notes: [a, b]\n",
     "mt5:\n"
     "  login: 5001\n"
     "  password: \"p: w\"\n"
     "  server: Demo\n"
     "  symbols:\n"
     "    - EURUSD\n"
     "    - XAUUSD\n"
     "  extra: keep\n"
     "  terminal_path: C:\\Program Files\\MetaTrader 5\\terminal64.exe\n"
     "  poll_interval: 2\n"
     "  python_executable: \"\"\n"
     "  timeout_ms: 60000\n"
     "trading_center: {enabled: true, server: ws://127.0.0.1:8088, investor_id: 9}\n"
     "notes: [a, b]\n"
     "name: mt5-gateway\n"
     "strategy_router:\n"
     "  enabled: true\n"
     "  server: ws://127.0.0.1:8088\n"
     "  investor_id: 9\n"
     "  apikey: \"\"\n"
     "message_center:\n"
     "  enabled: false\n"
     "  server: ws://127.0.0.1:8601/\n"
     "  user_id: \"\"\n"
     "strategy_center:\n"
     "  enabled: false\n"
     "  server: 127.0.0.1:8400\n",
     [](const std::string& path) {
       // The file has no strategy_router, yet the expected one carries investor_id 9, the number
       // given under trading_center. The symbols list turns from [EURUSD, XAUUSD] into one line
       // per item, while notes, which the dialog does not own, keeps its brackets.
       quorvel::gateway::mt5::Mt5SettingsValues values = quorvel::gateway::mt5::DefaultMt5SettingsValues();
       return quorvel::gateway::mt5::LoadMt5Settings(path, values) &&
              quorvel::gateway::mt5::SaveMt5Settings(path, values);
     }},
    {"sp",
     "# desk copy\ntrading_center:\n  server: \"ws://127.0.0.1:8088\"\n  investor_id: 12\n  apikey: k\n"
     "sp_trade: {host: 10.0.0.9, port: 8080, accounts: [A1, A2], extra: keep}\n"
     "message-center: {enabled: true, server: \"ws://m/\", token: t}\n"
     "datafeed:\n  enabled: true\n  symbols: [HSIZ6, MHIZ6]\nnotes: [a, b]\n",
     "trading_center:\n"
     "  server: ws://127.0.0.1:8088\n"
     "  investor_id: 12\n"
     "  apikey: k\n"
     "message-center: {enabled: true, server: ws://m/, reconnect_interval: 5, apikey: t}\n"
     "datafeed:\n"
     "  enabled: true\n"
     "  symbols:\n"
     "    - HSIZ6\n"
     "    - MHIZ6\n"
     "  server: \"\"\n"
     "notes: [a, b]\n"
     "sp-trade:\n"
     "  host: 10.0.0.9\n"
     "  port: 8080\n"
     "  accounts: [A1, A2]\n"
     "  extra: keep\n"
     "  use_ssl: true\n"
     "strategy-center:\n"
     "  enabled: true\n"
     "  server: \"\"\n",
     [](const std::string& path) {
       // Here one document object holds the file between the steps, so Load, Apply and Write must
       // run in this order on the same object. Applying its own Values() stands for a dialog saved
       // without edits. The result still changes names: sp_trade moves to the end as sp-trade, and
       // token: t becomes apikey: t.
       quorvel::gateway::sp::SpSettingsDocument document;
       document.Load(path);
       return document.Apply(document.Values()) &&
              document.Write(path) == quorvel::gateway::sp::SpSettingsWrite::kOk;
     }},
};

// Runs each row through two saves: the first is held to the expected bytes and file mode, the
// second to the output of the first.
TEST(GatewaySettingsBytes, EveryGatewaySavesItsFileAsBefore) {
  // The process id keeps test processes running at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("gateway-settings-bytes-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const SettingsCase& c : kCases) {
    SCOPED_TRACE(c.gateway);
    const std::string path = (dir / (std::string(c.gateway) + ".yml")).string();
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // the file closed before round_trip opens it.
    std::ofstream(path, std::ios::binary) << c.before;
    ASSERT_TRUE(c.round_trip(path));
    const std::string written = ReadAll(path);
    EXPECT_EQ(written, c.expected);
    // Exactly mode 0600 is wanted, since these files hold passwords and API keys. Masking with
    // perms::all leaves just the nine read, write and execute bits to compare.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // A second save of the saved file changes nothing.
    ASSERT_TRUE(c.round_trip(path));
    // Compared with written, not c.expected, so a wrong first save does not also show up as an
    // unstable second one. It would catch a saver that appends its missing keys or sections again
    // on each save.
    EXPECT_EQ(ReadAll(path), written);
  }
  fs::remove_all(dir);
}

}  // namespace
