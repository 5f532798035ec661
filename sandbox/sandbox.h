#pragma once
// The outside world in one object: demo data, shared state and every
// service, started on loopback. Used by the `quorvel-sandbox` program (fixed
// ports) and by tests (port 0 everywhere, then read the bound ports).
//
//   sandbox::Sandbox world(sandbox::SandboxOptions::ForTests());
//   ASSERT_TRUE(world.Start().ok());
//   auto channel = grpc::CreateChannel(world.Address("strategy_center"), ...);
//
// Further services join through Add() before Start(); the catalogue lists
// every running service under its catalogue key.

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sandbox/catalog/catalog_server.h"
#include "sandbox/core/channel_bus.h"
#include "sandbox/core/sandbox_log.h"
#include "sandbox/core/sandbox_state.h"
#include "sandbox/demo/demo_data.h"
#include "sandbox/market/tick_generator.h"
#include "sandbox/services/data_center/data_center_service.h"
#include "sandbox/services/strategy_center/strategy_center_service.h"
#include "sandbox/services/ticks/ticks_service.h"
#include "zov/clock.h"

namespace sandbox {

struct SandboxOptions {
  std::string host = "127.0.0.1";  // loopback only
  std::string data_dir;            // empty = DemoData::DefaultDir()
  // Port per service name; a name not listed uses its fixed default.
  std::map<std::string, int> ports;
  zov::IClock* clock = &zov::SystemClock::Instance();
  StrategyCenterOptions strategy_center;
  // The demo user's investors and strategies (data/demo_accounts.json).
  bool demo_accounts = true;
  // Id of the first investor created (the demo ones, then any later); the
  // terminal's launcher finds a gateway machine-wide by program and --id.
  int first_investor_id = 201;
  // The credential of the writers of shared reference data ("x-operator-key");
  // empty: a random one made at Load (`state().EnsureOperatorKey()` reads it).
  std::string operator_key;
  // Folder of the file "ids" that keeps the ids issued (strategies, their orders and, with
  // keep_investor_ids, trade investors) across runs, and of the file "records" that keeps
  // the accounts, strategies, trade investors and each strategy's records; empty: all of it
  // lives in memory only.
  std::string state_dir;
  bool keep_investor_ids = true;

  // Every port 0: tests never collide with each other or a running sandbox.
  // The demo user starts without investors or strategies; set demo_accounts
  // to give it the program's. Investor ids are the process's own
  // (testing::TestInvestorIds()), so gateways two tests start never share an --id.
  static SandboxOptions ForTests();
  // The fixed ports the terminal falls back to.
  static const std::map<std::string, int>& DefaultPorts();
};

class Sandbox {
 public:
  explicit Sandbox(SandboxOptions options = {});
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Loads the demo data and creates the services (not yet listening).
  zov::Status Load();
  // Load() when needed, then starts every service; on failure stops those started.
  zov::Status Start();
  void Stop();

  // Adds a further service; its port comes from options.ports[name], else `default_port`.
  void Add(std::unique_ptr<SandboxService> service, int default_port);

  // "host:port" (or URL) of a running service by name; empty when not running.
  std::string Address(const std::string& name) const;
  int Port(const std::string& name) const;
  std::map<std::string, std::string> CatalogEndpoints() const;
  std::vector<SandboxService*> Services() const;

  SandboxState& state() { return *state_; }
  const DemoData& demo() const { return demo_; }
  ChannelBus& bus() { return bus_; }
  SandboxLog& log() { return log_; }
  const TickGenerator& generator() const { return generator_; }
  StrategyCenterService& strategy_center() { return *strategy_center_; }
  DataCenterService& data_center() { return *data_center_; }
  TicksService& ticks() { return *ticks_; }
  CatalogServer& catalog() { return *catalog_; }

 private:
  struct Entry {
    std::unique_ptr<SandboxService> service;
    int default_port = 0;
    // Read by the catalogue's thread while Stop ends the later services; held
    // apart so that the entry stays movable.
    std::unique_ptr<std::atomic<bool>> running = std::make_unique<std::atomic<bool>>(false);
  };

  SandboxOptions options_;
  bool loaded_ = false;
  DemoData demo_;
  std::unique_ptr<SandboxState> state_;
  ChannelBus bus_;
  SandboxLog log_;
  TickGenerator generator_;
  std::vector<Entry> entries_;  // catalogue first
  CatalogServer* catalog_ = nullptr;
  StrategyCenterService* strategy_center_ = nullptr;
  DataCenterService* data_center_ = nullptr;
  TicksService* ticks_ = nullptr;
};

}  // namespace sandbox
