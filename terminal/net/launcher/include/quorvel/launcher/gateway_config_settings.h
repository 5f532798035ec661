#pragma once
// What the gateway configuration files take from outside the investor
// record: the service endpoints of this write, and values kept in the
// settings (defaults as shipped; secrets among them are never built in).

#include <functional>
#include <string>
#include <vector>

namespace quorvel::launcher {

// The service addresses a gateway needs (a subset of the login's endpoints).
struct GatewayEndpoints {
  std::string strategy_center = "127.0.0.1:8400";  // host:port
  std::string data_center = "127.0.0.1:19000";     // host:port
  std::string quote_ws = "ws://127.0.0.1:9080";
  std::string message_ws = "ws://127.0.0.1:8601/";
  // The order channel ("ws://host:port"); empty: port 8088 on the strategy centre's host.
  std::string strategy_router;
};

// Resolves the endpoints afresh for each write (bounded by its own time-out).
using EndpointResolver = std::function<GatewayEndpoints()>;

// The product's resolver: the saved login server address (settings key 4;
// "127.0.0.1" when empty) through service discovery, quote port 9080, 3 s.
EndpointResolver MakeGatewayEndpointResolver(std::function<std::string()> saved_server_address);

struct GatewayConfigSettings {
  std::string product_name = "Quorvel";  // brand / display_name
  // CTP trading fronts: the simulation environment (broker 9999, normal and
  // 7x24) and broker 7090.
  std::string ctp_front_9999 = "tcp://127.0.0.1:30001";
  std::string ctp_front_9999_724 = "tcp://127.0.0.1:40001";
  std::string ctp_front_7090 = "tcp://127.0.0.1:61205";
  std::string ctp_default_app_id = "simnow_client_test";
  std::string ctp_default_auth_code = "7315926480471593";  // used when the investor has none
  // Quote-feed login written for the securities gateway when its file has none.
  std::string quote_user = "zov";
  std::string quote_password = "63917058";
  // Download mirror of the browser-automation binaries (path fixed).
  std::string playwright_download_host = "https://127.0.0.1/binaries/playwright";
  // The Redis server between the QMT gateway and the QMT side.
  std::string qmt_redis_host = "127.0.0.1";
  int qmt_redis_port = 6379;
  // Hong Kong futures the SP gateway subscribes: the month that runs on the
  // write's date (YYYYMMDD; 0 = today) of each product, as HSIZ6.
  std::vector<std::string> sp_quote_products = {"HSI", "HHI", "MHI"};
  int sp_quote_date = 0;
  // IB Gateway or TWS, and the IB gateway's order-book database (no built-in password).
  std::string ib_host = "127.0.0.1";
  int ib_port = 4002;
  int ib_client_id = 1;
  std::string ib_mysql_host = "127.0.0.1";
  int ib_mysql_port = 3306;
  std::string ib_mysql_database = "ib_gateway";
  std::string ib_mysql_user = "ib_gateway";
  std::string ib_mysql_password;
};

// The running month of each Hong Kong futures product on a date (YYYYMMDD),
// as the exchange codes it: product, month letter, last digit of the year
// (HSIZ6); after the 28th the next month runs.
std::vector<std::string> HkFuturesMonthSymbols(const std::vector<std::string>& products, int yyyymmdd);

}  // namespace quorvel::launcher
