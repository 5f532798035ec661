#pragma once
// The CTP gateway's core, front session and order-channel client wired as
// ctp-varnel wires them, against a sandbox's addresses: shared by the
// end-to-end tests of the order road.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "quorvel/gateway/ctp/core/strategy_center.h"
#include "quorvel/gateway/ctp/session/ctp_trade_spi_impl.h"
#include "quorvel/gateway/investor_client.h"

namespace quorvel::gateway::ctp::e2e {

struct WiredGateway {
  std::shared_ptr<CStrategyCenter> core;
  std::shared_ptr<CtpTradeSpiImpl> session;
  std::shared_ptr<CInvestorClient> router;

  // Runs the core's timer work every 100 ms until `done`, for at most `seconds`.
  bool TickUntil(const std::function<bool()>& done, int seconds) const {
    for (int i = 0; i < seconds * 10; ++i) {
      if (done()) return true;
      core->Tick();
      core->Drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
  }
};

// The demo CTP investor's gateway, its order channel connected and its I/O
// running; none when the front login cannot be set or the channel not reached.
inline std::optional<WiredGateway> WireGateway(std::map<std::string, std::string>& address, int investor_id) {
  CoreOptions core_options;
  core_options.run_timer = false;
  WiredGateway wired;
  wired.core = std::make_shared<CStrategyCenter>(nullptr, core_options);
  wired.session = std::make_shared<CtpTradeSpiImpl>(wired.core);
  wired.session->SetConnection("", address["ctp_front"]);
  if (!wired.session->SetLoginInfo("9999", "880001", "demo-ctp-pass", "ctp-varnel", "quorvel_ctp_demo",
                                   "demo-ctp-apikey", ""))
    return std::nullopt;
  wired.router = std::make_shared<CInvestorClient>(wired.core);
  wired.router->SetInvestorId(investor_id);
  wired.router->SetApiKey("demo-ctp-apikey");
  if (!wired.router->Connect(address["strategy_router"], 0)) return std::nullopt;
  wired.router->StartIoThread();
  wired.core->SetSharedLink(wired.session);
  wired.core->SetInvestorClient(wired.router);
  wired.core->SetKeep7x24(true);
  return wired;
}

}  // namespace quorvel::gateway::ctp::e2e
