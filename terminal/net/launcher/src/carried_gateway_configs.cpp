// The securities (dfcf) and MT5 documents: settings the user tunes in the
// gateway's own file are read from the previous file and written again.
#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "gateway_config_common.h"
#include "quorvel/launcher/gateway_config_writers.h"
#include "yaml_doc_writer.h"

namespace quorvel::launcher {

using namespace detail;

namespace {

YAML::Node Section(const YAML::Node& previous, const char* name) {
  if (!previous || !previous.IsMap()) return YAML::Node();
  return previous[name];
}

std::string NonEmptyOr(std::string value, const std::string& fallback) {
  return value.empty() ? fallback : value;
}

// strtoll rules: leading blanks and a sign, digits up to the first non-digit;
// 0 when there is no digit or the number is out of range.
int64_t ParseLogin(const std::string& text) {
  if (text.empty()) return 0;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || errno == ERANGE) return 0;
  return value;
}

}  // namespace

bool GatewayConfigWriters::WriteDfcfGatewayConfig(const GatewayInvestor& investor,
                                                  const std::filesystem::path& path,
                                                  std::string* message) const {
  static const ConfigKindTexts kTexts{"无法写入 dfcf 配置文件", "写入 dfcf 配置失败: {}"};
  return WriteGatewayDocument(
      kTexts, path, message,
      [&](const YAML::Node& previous) {
        const GatewayEndpoints endpoints = resolve_();
        const std::string account = AccountText(investor);
        const YAML::Node jywg = Section(previous, "jywg");
        const YAML::Node quote = Section(previous, "quote_server");
        YamlDocWriter doc;
        WriteHeader(doc, "dfcf-gateway", investor, settings_);
        WriteRouterSection(doc, investor, endpoints);
        doc.Begin("redis")
            .Text("host", "127.0.0.1")
            .Int("port", 6379)
            .Text("password", "")
            .Text("channel_in", fmt::format("ruze_order:{}", account))
            .Text("channel_out", fmt::format("ruze_order_status:{}", account))
            .Text("channel_snapshot", fmt::format("ruze:snapshot:{}", account))
            .Text("key_account_snapshot", fmt::format("ruze:snapshot:{}", account))
            .End();
        doc.Begin("jywg")
            .Text("account", investor.trade_account)
            .Text("password", investor.trade_password)
            .Int("poll_interval", YamlGetInt(jywg, "poll_interval", 30))
            .Bool("visible_browser", YamlGetBool(jywg, "visible_browser", false))
            .Text("python_executable", YamlGetString(jywg, "python_executable"))
            .Bool("playwright_use_mirror", YamlGetBool(jywg, "playwright_use_mirror", true))
            .Text("playwright_download_host", NonEmptyOr(YamlGetString(jywg, "playwright_download_host"),
                                                         settings_.playwright_download_host))
            .End();
        WriteServiceSections(doc, investor, endpoints);
        doc.Begin("quote_server")
            .Bool("enabled", YamlGetBool(quote, "enabled", true))
            .Text("server", endpoints.quote_ws)
            .Text("user", NonEmptyOr(YamlGetString(quote, "user"), settings_.quote_user))
            .Text("password", NonEmptyOr(YamlGetString(quote, "password"), settings_.quote_password))
            .End();
        return doc.Finish();
      },
      true);
}

bool GatewayConfigWriters::WriteMt5GatewayConfig(const GatewayInvestor& investor,
                                                 const std::filesystem::path& path,
                                                 std::string* message) const {
  static const ConfigKindTexts kTexts{"无法写入 mt5 配置文件", "写入 mt5 配置失败: {}"};
  return WriteGatewayDocument(
      kTexts, path, message,
      [&](const YAML::Node& previous) {
        const GatewayEndpoints endpoints = resolve_();
        const YAML::Node mt5 = Section(previous, "mt5");

        std::string server = YamlGetString(mt5, "server");
        if (server.empty() && !investor.broker_id.empty() && investor.broker_id != "mt5")
          server = investor.broker_id;
        if (server.empty() && !investor.broker_name.empty() && investor.broker_name != "MetaTrader 5" &&
            investor.broker_name != "mt5") {
          server = investor.broker_name;
        }

        YamlDocWriter doc;
        WriteHeader(doc, "mt5-gateway", investor, settings_);
        WriteRouterSection(doc, investor, endpoints);
        doc.Begin("mt5")
            .Text("terminal_path", NonEmptyOr(YamlGetString(mt5, "terminal_path"),
                                              "C:\\Program Files\\MetaTrader 5\\terminal64.exe"))
            .Int("login", ParseLogin(investor.trade_account))
            .Text("password", investor.trade_password)
            .Text("server", server)
            .Int("timeout_ms", 60000)
            .Int("poll_interval", YamlGetInt(mt5, "poll_interval", 2))
            .Text("python_executable", YamlGetString(mt5, "python_executable"));
        const YAML::Node symbols = mt5 && mt5.IsMap() ? mt5["symbols"] : YAML::Node();
        if (symbols && symbols.IsSequence() && symbols.size() > 0) {
          doc.Node("symbols", symbols);
        } else {
          doc.TextList("symbols", {"EURUSD", "GBPUSD", "XAUUSD"});
        }
        doc.End();
        WriteServiceSections(doc, investor, endpoints);
        return doc.Finish();
      },
      true);
}

}  // namespace quorvel::launcher
