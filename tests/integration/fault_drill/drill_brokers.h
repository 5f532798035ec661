#pragma once
// The five gateways of the fault drill, each with its simulated broker: the
// investor and its gateway file, the command that starts the program, the
// orders it takes, and the fills its broker made.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
  char buysell = 'B';
  char openclose = 'O';
};

// What the stream asks of a broker: a side, whether it trades at once, whether it closes.
struct OrderKind {
  bool sell = false;
  bool fill = true;
  bool close = false;
};

// One order as the broker holds it at the end of a run.
struct BrokerOrder {
  // "ref:<the gateway's own reference>" and "id:<the broker's id>", as the journals name them.
  std::vector<std::string> keys;
  bool working = false;
  int64_t filled = 0;    // in the strategy's units
  double avg_price = 0;  // the average price it traded at; 0: the broker does not say
  std::string state;     // the broker's own word for it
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
  // The order of a kind the broker takes in the stream; nullopt: not this broker's.
  virtual std::optional<OrderShape> Shape(const OrderKind& kind) const {
    if (kind.sell || kind.close) return std::nullopt;
    return kind.fill ? FillingOrder() : RestingOrder();
  }
  // Fills part of one resting order at the broker, as a market would; false when it cannot.
  virtual bool PartFill() { return false; }
  // Every order of the day at the broker.
  virtual std::vector<BrokerOrder> BrokerOrders() = 0;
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

// Services the broker needs in its own world before it starts (the CTP front); that world
// is not the services', so it outlives their restarts as a broker outlives the operator's.
void AddBrokerServices(const std::string& kind, sandbox::Sandbox& exchange,
                       const sandbox::LiveServices& live);

// Nullptr for an unknown kind. `world` holds the services, `exchange` the broker's own services.
std::unique_ptr<DrillBroker> MakeBroker(const std::string& kind, sandbox::Sandbox& world,
                                        sandbox::Sandbox& exchange,
                                        const sandbox::LiveServices& exchange_live,
                                        const std::filesystem::path& bin, const std::filesystem::path& dir,
                                        const std::string& host);

}  // namespace drill
