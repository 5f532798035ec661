#include "stored_login.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "app/shell/terminal_startup.h"
#include "net/data_center_client.h"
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

bool LogInWithStoredAccount(ISettingsStore& settings, const std::string& server, const char* program) {
  SecretProtectorAdapter protector;
  LoginSettings stored = ReadLoginSettings(settings, protector);
  if (stored.login_id.empty()) {
    std::fprintf(stderr, "%s: no stored login (log in with quorvel once)\n", program);
    return false;
  }
  const std::string host = server.empty() ? settings.ReadValue(4) : server;
  quorvel::net::ApplyStoredTransportSecurity(settings);  // the servers the user turned TLS off for
  ServiceEndpoints endpoints = ResolveEndpoints(host, QuotePortOfAddress(settings.ReadValue(24)), 3);
  CurrentServiceEndpoints() = endpoints;
  CDataCenterClient::Instance()->Connect(endpoints.data_center);
  auto strategy_center = CStrategyCenterClient::Instance();
  strategy_center->Connect(endpoints.strategy_center);
  std::string error;
  if (!strategy_center->UserLogin(stored.login_id, stored.password, error)) {
    std::fprintf(stderr, "%s: login failed: %s\n", program, error.c_str());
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
