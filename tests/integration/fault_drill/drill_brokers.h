#pragma once
// The five gateways of the fault drill, each with its simulated broker: the
// investor and its gateway file, the command that starts the program, the
// orders it takes, and the fills its broker made.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "sandbox/sandbox.h"
#include "sandbox/services/live_services/live_services.h"
#include "zov/os/process.h"
#include "zov/result.h"

namespace drill {

struct OrderShape {
  std::string symbol;
  std::string type;  // "LMT" or "MKT"
  double price = 0;
  int volume = 1;
};

class DrillBroker {
 public:
  virtual ~DrillBroker() = default;
  // Creates the investor, writes the gateway's file and starts the broker's side.
  virtual zov::Status Prepare() = 0;
  virtual zov::os::SpawnOptions Command() const = 0;
  // An order the broker fills at once, and one it keeps resting.
  virtual OrderShape FillingOrder() const = 0;
  virtual OrderShape RestingOrder() const = 0;
  // Whether the broker rests limit orders at all.
  virtual bool Rests() const { return true; }
  // Milliseconds between two orders of the stream.
  virtual int PaceMs() const { return 5; }
  // Quantity the broker filled for the investor, in the strategy's units.
  virtual int64_t BrokerFills() = 0;
  // A line of the gateway's log that says it trades (beyond its order-channel login); empty: none needed.
  virtual std::string ReadyLine() const { return {}; }

  int investor_id() const { return investor_id_; }
  const std::filesystem::path& home() const { return home_; }

 protected:
  int investor_id_ = 0;
  std::filesystem::path home_;
};

// Services the broker needs in the world before it starts (the CTP front).
void AddBrokerServices(const std::string& kind, sandbox::Sandbox& world, const sandbox::LiveServices& live);

// Nullptr for an unknown kind.
std::unique_ptr<DrillBroker> MakeBroker(const std::string& kind, sandbox::Sandbox& world,
                                        const sandbox::LiveServices& live, const std::filesystem::path& bin,
                                        const std::filesystem::path& dir, const std::string& host);

}  // namespace drill
