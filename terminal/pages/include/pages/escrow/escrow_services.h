#pragma once
// What the trade-escrow investor list asks of the services: the strategy
// centre's investor list and deletion, and the local gateway launcher.

#include <memory>
#include <string>
#include <vector>

#include "net/user_context.h"

namespace quorvel::pages {

class IEscrowServices {
 public:
  virtual ~IEscrowServices() = default;
  virtual void QueryTradeInvestorList(int user_id, std::vector<quorvel::net::TradeInvestorPtr>& list) = 0;
  // False with the centre's text (possibly empty) when it refused.
  virtual bool DeleteTradeInvestor(int user_id, int investor_id, std::string& error) = 0;
  // Launches a local gateway where one applies; false with a message when it failed.
  virtual bool StartLocalGateway(const T_TradeInvestor& investor, std::string& message) = 0;
  // Stops the investor's local gateway, if one runs; with `remove_config` its
  // configuration (which holds its passwords) goes too.
  virtual void StopLocalGatewayAsync(const T_TradeInvestor& investor, bool remove_config) = 0;
};

// The strategy centre client; without a launcher no local gateway is started
// or stopped (a local start then reports that the launcher is missing).
class ILocalGatewayControl {
 public:
  virtual ~ILocalGatewayControl() = default;
  virtual bool Start(const T_TradeInvestor& investor, std::string& message) = 0;
  virtual void StopAsync(const T_TradeInvestor& investor, bool remove_config) = 0;
};
std::unique_ptr<IEscrowServices> MakeCentreEscrowServices(std::shared_ptr<ILocalGatewayControl> gateways);

// A local launch applies to these kinds only.
bool LocalLaunchApplies(const T_TradeInvestor& investor);

}  // namespace quorvel::pages
