#pragma once
// "ctp_front": the simulated CTP trading front as a sandbox service, over the
// live services' quote board and the world's trade investors of kind "ctp".
//
//   auto live = sandbox::AddLiveServices(world);
//   auto* front = sandbox::AddCtpFront(world, live);   // before world.Start()

#include <memory>
#include <string>

#include "ctp_front/sim_front.h"
#include "sandbox/core/sandbox_service.h"
#include "sandbox/services/live_services/live_services.h"

namespace sandbox {

// What an investor without its own app id or auth code authenticates with
// (the launcher writes the same defaults).
struct CtpFrontSettings {
  std::string default_app_id = "simnow_client_test";
  std::string default_auth_code = "7315926480471593";
  ctp::SimFrontOptions front;
};

class CtpFrontService final : public SandboxService {
 public:
  CtpFrontService(std::shared_ptr<ctp::ICtpMarket> market, std::shared_ptr<ctp::ICtpAccounts> accounts,
                  ctp::SimFrontOptions options);
  std::string Name() const override { return "ctp_front"; }
  std::string CatalogKey() const override { return {}; }
  zov::Result<int> Start(const std::string& host, int port) override { return front_.Start(host, port); }
  void Stop() override { front_.Stop(); }
  int Port() const override { return front_.Port(); }
  std::string Address(const std::string& host) const override {
    return "tcp://" + host + ":" + std::to_string(Port());
  }
  ctp::SimFront& front() { return front_; }

 private:
  ctp::SimFront front_;
};

inline constexpr int kCtpFrontPort = 30001;

// Adds the front to `world` (not yet started); the world owns it.
CtpFrontService* AddCtpFront(Sandbox& world, const LiveServices& live, CtpFrontSettings settings = {});

}  // namespace sandbox
