/*
 * Builds a small world of services around one SandboxState, one demo data set and one message bus,
 * then starts and stops them as a group. Load reads the data, fills the state, creates the four
 * built-in services and puts them ahead of those that came in through Add. Start calls Load when
 * needed, picks a port for each service and marks its entry as running; Stop walks the same list
 * backwards. The address queries and the catalogue look at that running mark, so they report what
 * is up at the moment of the call.
 */
#include "sandbox/sandbox.h"

#include <filesystem>

#include "sandbox/demo/demo_accounts.h"
#include "sandbox/testing/test_investor_ids.h"
#include "zov/time_text.h"

namespace sandbox {

SandboxOptions SandboxOptions::ForTests() {
  SandboxOptions options;
  // Port 0 lets the system pick a free port. The "*" entry below does the same for services that
  // joined through Add and have no name in DefaultPorts.
  for (const auto& [name, port] : DefaultPorts()) options.ports[name] = 0;
  options.ports["*"] = 0;
  options.demo_accounts = false;
  options.first_investor_id = testing::TestInvestorIds();
  return options;
}

const std::map<std::string, int>& SandboxOptions::DefaultPorts() {
  static const std::map<std::string, int> kPorts = {
      {"catalog", 18080}, {"strategy_center", 8400}, {"data_center", 19000}, {"ticks_server", 8090}};
  return kPorts;
}

Sandbox::Sandbox(SandboxOptions options) : options_(std::move(options)) {
  // The state exists from construction on, so state() works before Load, while the service
  // accessors need Load first because their pointers are still null.
  state_ = std::make_unique<SandboxState>(options_.clock);
  state_->SetNextInvestorId(options_.first_investor_id);
}

Sandbox::~Sandbox() {
  // Services hold raw pointers to the state, bus, log and generator, so they are stopped while
  // those members still exist.
  Stop();
}

zov::Status Sandbox::Load() {
  if (loaded_) return zov::Status::Ok();
  const std::string dir = options_.data_dir.empty() ? DemoData::DefaultDir() : options_.data_dir;
  auto demo = DemoData::Load(dir);
  if (!demo) return zov::Status::Fail(demo.code(), "sandbox data in " + dir + ": " + demo.message());
  // The offset is added before dividing by 86400, so the day changes at midnight in China: 20:00
  // UTC already counts as the next day.
  demo_ = std::move(*demo);
  // Contracts are listed relative to the world's today (China time).
  demo_.RollContracts(
      CivilFromDays((options_.clock->WallMs() / 1000 + zov::kExchangeUtcOffsetSeconds) / 86400));
  for (const auto& user : demo_.users) state_->AddUser(user);
  // A key given in the options has to be in place before EnsureOperatorKey, which makes a random
  // one when there is none.
  if (!options_.operator_key.empty()) state_->SetOperatorKey(options_.operator_key);
  state_->EnsureOperatorKey();
  if (options_.demo_accounts) {
    if (auto seeded = SeedDemoAccounts(*state_, demo_, generator_, dir); !seeded) return seeded;
  }
  if (!options_.state_dir.empty()) {
    std::string error;
    if (!state_->KeepIdsIn(std::filesystem::path(options_.state_dir) / "ids", options_.keep_investor_ids,
                           &error))
      return zov::Status::Fail(-1, "sandbox state: " + error);
    if (!state_->KeepRecordsIn(std::filesystem::path(options_.state_dir) / "records", &error))
      return zov::Status::Fail(-1, "sandbox state: " + error);
  }

  // The catalogue gets a callback instead of a list, so its answer follows services that start or
  // stop later.
  auto catalog = std::make_unique<CatalogServer>([this] { return CatalogEndpoints(); });
  // The raw pointer is taken before the move into entries_; the object stays at its address and
  // entries_ owns it.
  catalog_ = catalog.get();
  auto strategy_center = std::make_unique<StrategyCenterService>(state_.get(), &demo_, &generator_, &bus_,
                                                                 &log_, options_.strategy_center);
  strategy_center_ = strategy_center.get();
  // The strategy runners find the services of this world wherever they listen.
  strategy_center->SetServiceAddresses([this](const std::string& name) { return Address(name); });
  auto data_center = std::make_unique<DataCenterService>(state_.get(), &demo_, &generator_, &bus_);
  data_center_ = data_center.get();
  auto ticks = std::make_unique<TicksService>(&demo_, &generator_, &state_->clock());
  ticks_ = ticks.get();
  // Prepend so that the catalogue starts first and stops last.
  std::vector<Entry> added = std::move(entries_);
  // A moved-from vector has no guaranteed content, so it is emptied before being refilled.
  entries_.clear();
  entries_.push_back({std::move(catalog), 18080});
  entries_.push_back({std::move(strategy_center), 8400});
  entries_.push_back({std::move(data_center), 19000});
  entries_.push_back({std::move(ticks), 8090});
  for (auto& entry : added) entries_.push_back(std::move(entry));
  loaded_ = true;
  return zov::Status::Ok();
}

void Sandbox::Add(std::unique_ptr<SandboxService> service, int default_port) {
  entries_.push_back({std::move(service), default_port});
}

zov::Status Sandbox::Start() {
  if (auto loaded = Load(); !loaded) return loaded;
  for (auto& entry : entries_) {
    // A second Start leaves running services alone and starts only those added or stopped since.
    if (*entry.running) continue;
    const std::string name = entry.service->Name();
    int port = entry.default_port;
    // The service's own name wins, then "*", then the entry's default. With the options of
    // ForTests, a service added with default 9580 and not named there gets port 0 through "*".
    if (auto it = options_.ports.find(name); it != options_.ports.end()) {
      port = it->second;
    } else if (auto any = options_.ports.find("*"); any != options_.ports.end()) {
      port = any->second;
    }
    auto bound = entry.service->Start(options_.host, port);
    if (!bound) {
      // Also ends services that an earlier Start call had brought up, so a failure leaves no entry
      // marked as running.
      Stop();
      return zov::Status::Fail(bound.code(), bound.message());
    }
    *entry.running = true;
    log_.Info(name + " listens on " + entry.service->Address(options_.host));
  }
  return zov::Status::Ok();
}

void Sandbox::Stop() {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (!*it->running) continue;
    // The mark is cleared only after the service has ended, which is why CatalogEndpoints checks
    // the port as well.
    it->service->Stop();
    *it->running = false;
  }
}

std::string Sandbox::Address(const std::string& name) const {
  for (const auto& entry : entries_) {
    if (*entry.running && entry.service->Name() == name) return entry.service->Address(options_.host);
  }
  return "";
}

int Sandbox::Port(const std::string& name) const {
  for (const auto& entry : entries_) {
    if (*entry.running && entry.service->Name() == name) return entry.service->Port();
  }
  return 0;
}

std::map<std::string, std::string> Sandbox::CatalogEndpoints() const {
  std::map<std::string, std::string> out;
  for (const auto& entry : entries_) {
    // A service stopped on its own (a test's dead peer) leaves the catalogue too.
    if (!*entry.running || entry.service->Port() == 0 || entry.service->CatalogKey().empty()) continue;
    // Two running services with the same key share one slot, and the later entry wins.
    out[entry.service->CatalogKey()] = entry.service->Address(options_.host);
  }
  return out;
}

std::vector<SandboxService*> Sandbox::Services() const {
  std::vector<SandboxService*> out;
  for (const auto& entry : entries_) out.push_back(entry.service.get());
  return out;
}

}  // namespace sandbox
