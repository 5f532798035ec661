// The common procedure, the shared sections, and the CTP, QMT and SP documents.
#include "quorvel/launcher/gateway_config_writers.h"

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include <ctime>

#include "gateway_config_common.h"
#include "net/service_endpoints.h"
#include "yaml_doc_writer.h"
#include "zov/time_text.h"

namespace quorvel::launcher {

namespace {

std::string OrDefault(const std::string& value, const std::string& fallback) {
  return value.empty() ? fallback : value;
}

int TodayInChina() {
  const std::time_t now = std::time(nullptr) + zov::kExchangeUtcOffsetSeconds;
  std::tm parts{};
  gmtime_r(&now, &parts);
  return (parts.tm_year + 1900) * 10000 + (parts.tm_mon + 1) * 100 + parts.tm_mday;
}

}  // namespace

EndpointResolver MakeGatewayEndpointResolver(std::function<std::string()> saved_server_address) {
  return [saved = std::move(saved_server_address)] {
    std::string address = saved ? saved() : std::string();
    if (address.empty()) address = "127.0.0.1";
    const ServiceEndpoints resolved = ::ResolveEndpoints(address, 9080, 3);
    return GatewayEndpoints{resolved.strategy_center, resolved.data_center, resolved.quote_ws,
                            resolved.message_ws};
  };
}

GatewayConfigWriters::GatewayConfigWriters(GatewayConfigSettings settings, EndpointResolver resolve)
    : settings_(std::move(settings)), resolve_(std::move(resolve)) {
  if (!resolve_) resolve_ = [] { return GatewayEndpoints{}; };
}

std::string MakeStrategyRouterUrl(const GatewayEndpoints& endpoints) {
  if (!endpoints.strategy_router.empty()) return endpoints.strategy_router;
  std::string host = ::ExtractHostFromAddress(endpoints.strategy_center);
  if (host.empty()) host = "127.0.0.1";
  return fmt::format("ws://{}:8088", host);
}

std::vector<std::string> HkFuturesMonthSymbols(const std::vector<std::string>& products, int yyyymmdd) {
  static constexpr char kMonthLetters[] = "FGHJKMNQUVXZ";
  int year = yyyymmdd / 10000;
  int month = yyyymmdd / 100 % 100;
  if (yyyymmdd % 100 >= 28) {
    month = month % 12 + 1;
    if (month == 1) ++year;
  }
  std::vector<std::string> out;
  for (const auto& product : products)
    out.push_back(fmt::format("{}{}{}", product, kMonthLetters[month - 1], year % 10));
  return out;
}

int YamlGetInt(const YAML::Node& section, const std::string& key, int fallback) {
  if (!section || !section.IsMap() || !section[key]) return fallback;
  try {
    return section[key].as<int>();
  } catch (const YAML::Exception&) {
    return fallback;
  }
}

bool YamlGetBool(const YAML::Node& section, const std::string& key, bool fallback) {
  if (!section || !section.IsMap() || !section[key]) return fallback;
  try {
    return section[key].as<bool>();
  } catch (const YAML::Exception&) {
    return fallback;
  }
}

std::string YamlGetString(const YAML::Node& section, const std::string& key) {
  if (!section || !section.IsMap() || !section[key] || !section[key].IsScalar()) return {};
  return section[key].Scalar();
}

namespace detail {

bool WriteGatewayDocument(const ConfigKindTexts& texts, const std::filesystem::path& path,
                          std::string* message,
                          const std::function<std::string(const YAML::Node& previous)>& build,
                          bool read_previous) {
  try {
    std::filesystem::create_directories(path.parent_path());
    YAML::Node previous;
    if (read_previous && std::filesystem::exists(path)) {
      try {
        previous = YAML::LoadFile(path.string());
      } catch (const std::exception&) {
        previous = YAML::Node();  // an unreadable previous file only means defaults
      }
    }
    const std::string content = build(previous);
    const zov::Status written = WritePrivateFile(path, content);
    if (!written.ok()) {
      if (message) {
        *message = written.code() == kFileNotOpened
                       ? std::string(texts.cannot_write)
                       : fmt::format(fmt::runtime(texts.write_failed), written.message());
      }
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    if (message) *message = fmt::format(fmt::runtime(texts.write_failed), e.what());
    return false;
  }
}

void WriteHeader(YamlDocWriter& doc, const std::string& config_name, const GatewayInvestor& investor,
                 const GatewayConfigSettings& settings) {
  doc.Text("name", fmt::format("{}-{}", config_name, investor.investor_id));
  doc.Begin("brand").Text("display_name", settings.product_name).End();
}

void WriteRouterSection(YamlDocWriter& doc, const GatewayInvestor& investor,
                        const GatewayEndpoints& endpoints, const char* section) {
  doc.Begin(section)
      .Bool("enabled", true)
      .Text("server", MakeStrategyRouterUrl(endpoints))
      .Int("investor_id", investor.investor_id)
      .Text("apikey", OrDefault(investor.auth_code, "your_apikey"))
      .End();
}

void WriteServiceSections(YamlDocWriter& doc, const GatewayInvestor& investor,
                          const GatewayEndpoints& endpoints) {
  doc.Begin("message_center")
      .Text("server", endpoints.message_ws)
      .Bool("enabled", true)
      .Text("user_id", std::to_string(investor.user_id));
  if (!investor.auth_code.empty()) doc.Text("apikey", investor.auth_code);
  doc.End();
  doc.Begin("strategy_center").Text("server", endpoints.strategy_center).Bool("enabled", true).End();
}

std::string AccountText(const GatewayInvestor& investor) {
  return investor.trade_account.empty() ? std::to_string(investor.investor_id) : investor.trade_account;
}

}  // namespace detail

using namespace detail;

bool GatewayConfigWriters::WriteCtpGatewayConfig(const GatewayInvestor& investor,
                                                 const std::filesystem::path& path,
                                                 std::string* message) const {
  static const ConfigKindTexts kTexts{"无法写入 CTP 配置文件", "写入 CTP 配置失败: {}"};
  return WriteGatewayDocument(
      kTexts, path, message,
      [&](const YAML::Node&) {
        const GatewayEndpoints endpoints = resolve_();
        const std::string broker = OrDefault(investor.broker_id, "9999");
        YamlDocWriter doc;
        WriteHeader(doc, "ctp-gateway", investor, settings_);
        WriteRouterSection(doc, investor, endpoints);
        doc.Begin("ctp-trade").Text("flow_path", "./flow/");
        doc.Begin("brokers");
        doc.Begin("9999").Text("server", settings_.ctp_front_9999).End();
        doc.Begin("9999_724").Text("server", settings_.ctp_front_9999_724).End();
        doc.Begin("7090").Text("server", settings_.ctp_front_7090).End();
        doc.End();
        doc.Begin("default").Text("server", settings_.ctp_front_9999).End();
        doc.Text("broker_id", broker)
            .Text("broker_name", OrDefault(investor.broker_name, broker))
            .Text("user_id", AccountText(investor))
            .Text("password", investor.trade_password)
            .Text("product_info", OrDefault(investor.app_name, "ctp-varnel"))
            .Text("app_id", OrDefault(investor.app_id, settings_.ctp_default_app_id))
            .Text("auth_code", OrDefault(investor.auth_code, settings_.ctp_default_auth_code))
            .Text("ether_net", "")
            .Bool("ctp724", true)
            .End();
        // Market orders are priced from the quote feed and the futures list comes from the data
        // centre: both named here, so the gateway never falls back to a built-in address.
        doc.Begin("quote_server")
            .Bool("enabled", true)
            .Text("server", endpoints.quote_ws)
            .Text("user", settings_.quote_user)
            .Text("password", settings_.quote_password)
            .End();
        doc.Begin("data_center").Bool("enabled", true).Text("server", endpoints.data_center).End();
        WriteServiceSections(doc, investor, endpoints);
        return doc.Finish();
      },
      false);
}

bool GatewayConfigWriters::WriteQmtGatewayConfig(const GatewayInvestor& investor,
                                                 const std::filesystem::path& path,
                                                 std::string* message) const {
  static const ConfigKindTexts kTexts{"无法写入 QMT 配置文件", "写入 QMT 配置失败: {}"};
  return WriteGatewayDocument(
      kTexts, path, message,
      [&](const YAML::Node&) {
        const GatewayEndpoints endpoints = resolve_();
        YamlDocWriter doc;
        WriteHeader(doc, "stock-gateway", investor, settings_);
        WriteRouterSection(doc, investor, endpoints);
        doc.Begin("redis")
            .Text("host", settings_.qmt_redis_host)
            .Int("port", settings_.qmt_redis_port)
            .Text("password", "")
            .Text("channel_in", "strategy_order")
            .Text("channel_out", "order_status")
            .Text("channel_snapshot", "qmt:live:snapshot")
            .Text("key_account_snapshot", "qmt:live:snapshot")
            .Text("qmt_account_id", AccountText(investor))
            .End();
        WriteServiceSections(doc, investor, endpoints);
        return doc.Finish();
      },
      false);
}

bool GatewayConfigWriters::WriteSpGatewayConfig(const GatewayInvestor& investor,
                                                const std::filesystem::path& path,
                                                std::string* message) const {
  static const ConfigKindTexts kTexts{"无法写入 SP 配置文件", "写入 SP 配置失败: {}"};
  return WriteGatewayDocument(
      kTexts, path, message,
      [&](const YAML::Node&) {
        const GatewayEndpoints endpoints = resolve_();
        const std::string account = AccountText(investor);
        YamlDocWriter doc;
        WriteHeader(doc, "hk-futures-gateway", investor, settings_);
        doc.Begin("consul").Bool("enabled", false).End();
        // The SP gateway reads its router under "trading_center" only.
        WriteRouterSection(doc, investor, endpoints);
        WriteRouterSection(doc, investor, endpoints, "trading_center");
        doc.Begin("sp-trade")
            .Int("port", 8080)
            .Text("license_code", investor.auth_code)
            .Text("app_id", investor.app_id)
            .Text("user_id", account)
            .Text("password", investor.trade_password)
            .Bool("use_ssl", true);
        doc.BeginList("accounts")
            .BeginItem()
            .Text("account_no", account)
            .Text("ae_code", OrDefault(investor.broker_name, "AE001"))
            .Text("broker_id", OrDefault(investor.broker_id, "0001"))
            .End()
            .End();
        doc.End();
        doc.Begin("investor-server").Int("port", investor.investor_id % 5000 + 22000).End();
        doc.Begin("strategy-center").Text("server", endpoints.strategy_center).Bool("enabled", true).End();
        doc.Begin("message-center")
            .Text("server", endpoints.message_ws)
            .Bool("enabled", true)
            .Int("reconnect_interval", 5);
        if (!investor.auth_code.empty()) doc.Text("apikey", investor.auth_code);
        doc.End();
        // The gateway prefixes "ws://" itself: the quote feed's host and port.
        std::string quote_feed = endpoints.quote_ws;
        if (quote_feed.rfind("ws://", 0) == 0) quote_feed.erase(0, 5);
        while (!quote_feed.empty() && quote_feed.back() == '/') quote_feed.pop_back();
        const int date = settings_.sp_quote_date > 0 ? settings_.sp_quote_date : TodayInChina();
        doc.Begin("datafeed")
            .Text("server", quote_feed)
            .Bool("enabled", true)
            .TextList("symbols", HkFuturesMonthSymbols(settings_.sp_quote_products, date))
            .End();
        return doc.Finish();
      },
      false);
}

bool GatewayConfigWriters::WriteIbGatewayConfig(const GatewayInvestor& investor,
                                                const std::filesystem::path& path,
                                                std::string* message) const {
  static const ConfigKindTexts kTexts{"无法写入 IB 配置文件", "写入 IB 配置失败: {}"};
  return WriteGatewayDocument(
      kTexts, path, message,
      [&](const YAML::Node&) {
        const GatewayEndpoints endpoints = resolve_();
        YamlDocWriter doc;
        WriteHeader(doc, "ib-dorvan", investor, settings_);
        // The IB gateway reads its router under "trading_center" only.
        WriteRouterSection(doc, investor, endpoints);
        WriteRouterSection(doc, investor, endpoints, "trading_center");
        doc.Begin("ib-trade")
            .Text("host", settings_.ib_host)
            .Int("port", settings_.ib_port)
            .Int("client_id", settings_.ib_client_id)
            .Text("account", AccountText(investor))
            .End();
        doc.Begin("mysql-server")
            .Text("host", settings_.ib_mysql_host)
            .Int("port", settings_.ib_mysql_port)
            .Text("database", settings_.ib_mysql_database)
            .Text("user", settings_.ib_mysql_user)
            .Text("password", settings_.ib_mysql_password)
            .End();
        WriteServiceSections(doc, investor, endpoints);
        return doc.Finish();
      },
      false);
}

}  // namespace quorvel::launcher
