#include "stored_login.h"

#include <mutex>
#include <vector>

#include "app/shell/terminal_startup.h"
#include "net/data_center_client.h"
#include "net/entry_port_fetcher.h"
#include "net/login_settings.h"
#include "net/reference_data.h"
#include "net/service_endpoints.h"
#include "net/strategy_center_client.h"
#include "net/user_context.h"

namespace quorvel::app::tools {

using quorvel::net::ISettingsStore;
using quorvel::net::LoginSettings;
using quorvel::net::ReadLoginSettings;
using quorvel::net::TradeInvestorPtr;

bool LogInWithStoredAccount(ISettingsStore& settings, const std::string& server, std::string& why) {
  SecretProtectorAdapter protector;
  LoginSettings stored = ReadLoginSettings(settings, protector);
  if (stored.login_id.empty()) {
    why = "no stored login (log in with quorvel once, or give --login ACCOUNT)";
    return false;
  }
  return LogInWithAccount(settings, server, stored.login_id, stored.password, why);
}

bool LogInWithAccount(ISettingsStore& settings, const std::string& server, const std::string& account,
                      const std::string& password, std::string& why) {
  const std::string host = server.empty() ? settings.ReadValue(4) : server;
  quorvel::net::ApplyStoredTransportSecurity(settings);  // the servers the user turned TLS off for
  ServiceEndpoints endpoints;
  if (host.find(':') == std::string::npos) {
    endpoints = ResolveEndpoints(host, QuotePortOfAddress(settings.ReadValue(24)), 3);
  } else {
    // "HOST:PORT": the catalogue on that port (a sandbox on free ports).
    const std::string entry = NormalizeServerAddress(host);
    quorvel::net::EntryPortFetcher fetcher(entry.substr(entry.rfind(':') + 1));
    endpoints = ResolveEndpoints(entry, 9080, 3, fetcher);
  }
  CurrentServiceEndpoints() = endpoints;
  CDataCenterClient::Instance()->Connect(endpoints.data_center);
  auto strategy_center = CStrategyCenterClient::Instance();
  strategy_center->Connect(endpoints.strategy_center);
  std::string error;
  if (!strategy_center->UserLogin(account, password, error)) {
    why = "login failed: " + error;
    return false;
  }
  int user_id = 0;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    user_id = context->user_id;
  }
  strategy_center->QueryStrategyList(user_id);
  std::vector<TradeInvestorPtr> investors;
  strategy_center->QueryTradeInvestorList(user_id, investors);
  LoadReferenceData();
  return true;
}

}  // namespace quorvel::app::tools
