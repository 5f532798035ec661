// quorvel-fault-drill: one gateway program takes a stream of strategy orders
// (orders that fill, resting limit orders, cancels) through the sandbox's
// trading centre while it is SIGKILLed and started again at random moments;
// then every order must end in exactly one final state and the broker's fills
// must equal the fills the trading centre booked.
//
//   quorvel-fault-drill --gateway ctp|mt5|qmt|sp|ib [--orders N] [--kills K] [--host 127.0.0.1]
//                       [--seed S] [--dir DIR] [--settle-seconds S]
//
// The sandbox's services, the simulated broker and an Xvfb display run in
// this process on free ports of the loopback address given; the investor id
// is the run's own. Prints one tab-separated result row ("row\t...") and
// exits 0 when nothing was lost or doubled, 1 when something was, 2 when the
// drill could not run.

#include <grpcpp/grpcpp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "drill_brokers.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/live_services/live_services.h"
#include "strategy.grpc.pb.h"
#include "zov/clock.h"
#include "zov/os/process.h"

namespace drill {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kNotFilled = 1;
constexpr int kFilled = 3;
constexpr int kCancelled = 5;
constexpr int kRejected = 6;
constexpr char kBuy = 'B';
constexpr char kOpen = 'O';
// 10:00 in Shanghai of today, or of the next weekday: every market the
// gateways trade is open then, and no contract listed is expired by the
// gateways' own wall clock.
int64_t MorningMs() {
  constexpr int64_t kDay = 86400;
  const int64_t shanghai = static_cast<int64_t>(std::time(nullptr)) + 8 * 3600;
  int64_t day = shanghai / kDay;
  while ((day + 4) % 7 == 0 || (day + 4) % 7 == 6) ++day;  // 1970-01-01 was a Thursday
  return (day * kDay + 10 * 3600 - 8 * 3600) * 1000;
}

bool Final(int status) {
  return status == kFilled || status == kCancelled || status == kRejected;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// An Xvfb display of the run's own: Xvfb picks a free number and tells it.
class Display {
 public:
  ~Display() {
    if (xvfb_) xvfb_->Stop(2000);
  }
  bool Start() {
    zov::os::SpawnOptions spawn;
    spawn.argv = {"Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
    spawn.stdout_mode = zov::os::StdioMode::kPipe;
    spawn.stderr_mode = zov::os::StdioMode::kNull;
    spawn.die_with_parent = true;
    auto started = zov::os::Process::Spawn(spawn);
    if (!started.ok()) return false;
    xvfb_.emplace(std::move(*started));
    std::string number;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{xvfb_->stdout_fd(), POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char c;
      if (::read(xvfb_->stdout_fd(), &c, 1) != 1) return false;
      if (c == '\n') break;
      number += c;
    }
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }
  const std::string& display() const { return display_; }

 private:
  std::optional<zov::os::Process> xvfb_;
  std::string display_;
};

struct Options {
  std::string gateway;
  int orders = 200;
  int kills = 3;
  std::string host = "127.0.0.1";
  uint32_t seed = 0;
  std::string dir;
  int settle_seconds = 120;  // at most this long for the orders to settle after the stream
};

// What the trading centre pushed for one order: the final states it reached
// (status and traded volume), in order.
struct Seen {
  std::vector<std::pair<int, int>> finals;
};

class Drill {
 public:
  explicit Drill(Options options) : options_(std::move(options)), random_(options_.seed) {}

  int Run() {
    if (!display_.Start()) return Fail("Xvfb will not start");
    if (!StartWorld()) return 2;
    const fs::path bin = fs::path(QUORVEL_BINARY_DIR) / "bin";
    broker_ = MakeBroker(options_.gateway, *world_, live_, bin, dir_, options_.host);
    if (!broker_) return Fail("unknown gateway \"" + options_.gateway + "\"");
    auto prepared = broker_->Prepare();
    if (!prepared.ok()) return Fail(prepared.message());
    CreateStrategy();
    if (!StartGateway() || !WaitForGateway(90s)) return Fail("the gateway never logged in\n" + Tail());
    Progress("logged in; streaming");
    Stream();
    Progress("stream sent; settling");
    Settle();
    return Report();
  }

 private:
  // Progress lines on stderr with QUORVEL_DRILL_VERBOSE set.
  void Progress(const std::string& what) const {
    if (std::getenv("QUORVEL_DRILL_VERBOSE"))
      std::cerr << "fault-drill " << options_.gateway << ": " << what << std::endl;
  }

  int Fail(const std::string& why) {
    std::cerr << "fault-drill " << options_.gateway << ": " << why << "\n";
    return 2;
  }

  bool StartWorld() {
    dir_ = options_.dir.empty() ? fs::temp_directory_path() / ("quorvel-fault-drill-" + options_.gateway +
                                                               "-" + std::to_string(::getpid()))
                                : fs::path(options_.dir);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    sandbox::SandboxOptions world_options = sandbox::SandboxOptions::ForTests();
    world_options.host = options_.host;
    world_options.clock = &clock_;
    world_ = std::make_unique<sandbox::Sandbox>(world_options);
    sandbox::LiveServicesOptions live_options;
    live_options.quote_feed.push_interval_ms = 0;
    live_options.trading.match_interval_ms = 0;
    live_ = sandbox::AddLiveServices(*world_, live_options);
    AddBrokerServices(options_.gateway, *world_, live_);
    auto started = world_->Start();
    if (!started.ok()) {
      Fail("the sandbox did not start: " + started.message());
      return false;
    }
    return true;
  }

  void CreateStrategy() {
    investor_id_ = broker_->investor_id();
    sandbox::StrategyRecord strategy;
    strategy.user_id = 1001;
    strategy.name = "fault drill";
    strategy.run_type = 3;
    strategy.init_cash = 1e12;
    strategy.investor_id = investor_id_;
    strategy_id_ = world_->state().CreateStrategy(strategy).strategy_id;
    live_.engine->AddPushSink([this](int strategy_id, const std::string& bytes) {
      if (strategy_id != strategy_id_) return;
      strategy::PushMessage frame;
      if (!frame.ParseFromString(bytes) || !frame.has_order_push()) return;
      std::lock_guard lock(seen_mu_);
      for (const auto& order : frame.order_push().strategy_orders()) {
        if (!Final(order.status())) continue;
        auto& finals = seen_[order.order_id()].finals;
        const std::pair<int, int> state{order.status(), order.trade_volume()};
        if (finals.empty() || finals.back() != state) finals.push_back(state);
      }
    });
    trading_ = strategy::StrategyService::NewStub(
        grpc::CreateChannel(world_->Address("trading_center"), grpc::InsecureChannelCredentials()));
  }

  bool StartGateway() {
    zov::os::SpawnOptions spawn = broker_->Command();
    spawn.env_set["DISPLAY"] = display_.display();
    spawn.env_set["QUORVEL_GATEWAY_LOG_STDERR"] = "1";
    spawn.env_set["XDG_CONFIG_HOME"] = (dir_ / "config-home").string();
    spawn.working_dir = broker_->home().string();
    spawn.stdout_mode = zov::os::StdioMode::kNull;
    spawn.stderr_mode = zov::os::StdioMode::kNull;
    // Restarts come from a short-lived thread: no parent-death signal tied to it.
    // Each life's output in a file of its own, for a failure's reader.
    const std::string log = LifeLog().string();
    spawn.argv.insert(spawn.argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" >" + log + " 2>&1"});
    auto started = zov::os::Process::Spawn(spawn);
    if (!started.ok()) {
      Fail("cannot start the gateway: " + started.message());
      return false;
    }
    gateway_.emplace(std::move(*started));
    return true;
  }

  fs::path LifeLog() const { return broker_->home() / ("life-" + std::to_string(kills_) + ".log"); }

  static std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  bool WaitForGateway(std::chrono::milliseconds limit) {
    const std::string ready = broker_->ReadyLine();
    return WaitFor(
        [&] {
          return live_.engine->GatewayConnected(investor_id_) &&
                 (ready.empty() || ReadAll(LifeLog()).find(ready) != std::string::npos);
        },
        limit);
  }

  // SIGKILL of the gateway alone, as a crash; then the same command again.
  void KillAndRestart() {
    ::kill(gateway_->pid(), SIGKILL);
    gateway_->WaitFor(5000);
    gateway_.reset();
    ++kills_;
    Progress("killed (" + std::to_string(kills_) + "), starting again");
    StartGateway();
  }

  std::optional<int> Send(bool fill) {
    const OrderShape shape = fill ? broker_->FillingOrder() : broker_->RestingOrder();
    strategy::CreateOrderReq req;
    req.set_strategy_id(strategy_id_);
    req.set_order_id(++next_order_id_);
    req.set_symbol(shape.symbol);
    req.set_openclose(kOpen);
    req.set_buysell(kBuy);
    req.set_order_type(shape.type);
    req.set_price(shape.price);
    req.set_volume(shape.volume);
    strategy::CreateOrderRsp rsp;
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + 10s);
    if (!trading_->CreateOrder(&context, req, &rsp).ok()) return std::nullopt;
    ++sent_;
    return rsp.order_id();
  }

  void Cancel(int order_id) {
    strategy::CancelOrderReq req;
    req.set_strategy_id(strategy_id_);
    req.set_order_id(order_id);
    strategy::CancelOrderRsp rsp;
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + 10s);
    trading_->CancelOrder(&context, req, &rsp);
  }

  std::map<int, datacenter::StrategyOrder> Orders() const {
    std::map<int, datacenter::StrategyOrder> out;
    for (const auto& order : world_->state().Records(strategy_id_).orders) out[order.order_id()] = order;
    return out;
  }

  // The orders in a steady stream; the kills fall at random orders, each
  // after a random few milliseconds, so orders and cancels are in flight.
  void Stream() {
    std::set<int> kill_at;
    std::uniform_int_distribution<int> where(1, std::max(1, options_.orders - 1));
    while (static_cast<int>(kill_at.size()) < std::min(options_.kills, options_.orders - 1))
      kill_at.insert(where(random_));
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> delay_ms(0, 40);
    std::vector<int> resting;
    std::optional<std::thread> killer;
    for (int i = 0; i < options_.orders; ++i) {
      if (kill_at.count(i)) {
        if (killer) killer->join();
        const int delay = delay_ms(random_);
        killer.emplace([this, delay] {
          std::this_thread::sleep_for(std::chrono::milliseconds(delay));
          KillAndRestart();
        });
      }
      // Once the gateway is away, the stream waits for it after a short burst,
      // so most orders meet a gateway rather than the centre's refusal.
      if (!live_.engine->GatewayConnected(investor_id_)) {
        if (++down_burst_ > 10) {
          if (killer) {
            killer->join();
            killer.reset();
          }
          WaitForGateway(std::chrono::seconds(options_.settle_seconds));
          down_burst_ = 0;
        }
      }
      const int roll = percent(random_);
      if (roll < 20 && !resting.empty()) {
        std::uniform_int_distribution<size_t> pick(0, resting.size() - 1);
        const size_t at = pick(random_);
        Cancel(resting[at]);
        resting.erase(resting.begin() + static_cast<long>(at));
      }
      const bool fill = !broker_->Rests() || roll % 2 == 0;
      if (auto id = Send(fill); id && !fill) resting.push_back(*id);
      std::this_thread::sleep_for(std::chrono::milliseconds(broker_->PaceMs()));
    }
    if (killer) killer->join();
  }

  // The stream is over: the gateway is back, every order still working is
  // cancelled (again, while a cancel is pending too long), and the orders
  // settle.
  void Settle() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(options_.settle_seconds);
    WaitForGateway(std::chrono::seconds(options_.settle_seconds));
    while (std::chrono::steady_clock::now() < until) {
      std::vector<int> open;
      for (const auto& [id, order] : Orders()) {
        if (!Final(order.status())) open.push_back(id);
      }
      if (open.empty()) break;
      for (int id : open) Cancel(id);
      std::this_thread::sleep_for(2s);
    }
    // Late reports of the broker still arrive: wait until the books stay still.
    int64_t last = -1;
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(500ms);
      const int64_t now = BookedFills() * 1000003 + broker_->BrokerFills();
      if (now == last) break;
      last = now;
    }
  }

  int64_t BookedFills() const {
    int64_t booked = 0;
    for (const auto& [id, order] : Orders()) booked += order.trade_volume();
    return booked;
  }

  int Report() {
    const auto orders = Orders();
    int final_states = 0, without = 0, doubled = 0, refused = 0;
    std::ostringstream detail;
    std::unique_lock lock(seen_mu_);
    for (const auto& [id, order] : orders) {
      const auto seen = seen_.find(id);
      const size_t finals = seen == seen_.end() ? 0 : seen->second.finals.size();
      if (!Final(order.status())) {
        ++without;
        detail << "  order " << id << " ends in status " << order.status() << " (" << order.status_msg()
               << "), traded " << order.trade_volume() << "\n";
      } else {
        ++final_states;
      }
      if (order.status() == kRejected) ++refused;
      if (finals > 1 || order.trade_volume() > order.volume()) {
        ++doubled;
        detail << "  order " << id << " reached " << finals << " final states:";
        for (const auto& [status, volume] : seen->second.finals) detail << " " << status << "/" << volume;
        detail << "\n";
      }
    }
    // What refused the refused orders, most frequent first.
    std::map<std::string, int> reasons;
    for (const auto& [id, order] : orders) {
      if (order.status() == kRejected) ++reasons[order.status_msg().empty() ? "(none)" : order.status_msg()];
    }
    std::vector<std::pair<int, std::string>> by_count;
    for (const auto& [text, count] : reasons) by_count.emplace_back(count, text);
    std::sort(by_count.rbegin(), by_count.rend());
    for (size_t i = 0; i < by_count.size() && i < 5; ++i) {
      Progress("refused " + std::to_string(by_count[i].first) + "×: " + by_count[i].second);
    }
    const int lost_sends = sent_ - static_cast<int>(orders.size());
    const int64_t booked = BookedFills();
    const int64_t broker = broker_->BrokerFills();
    const bool pass = without == 0 && doubled == 0 && lost_sends == 0 && booked == broker &&
                      static_cast<int>(orders.size()) == options_.orders;
    std::cout << "row\t" << options_.gateway << "\t" << orders.size() << "\t" << kills_ << "\t"
              << final_states << "\t" << without << "\t" << doubled << "\t" << refused << "\t" << broker
              << "\t" << booked << "\t" << (pass ? "pass" : "FAIL") << std::endl;
    if (!pass) {
      std::cerr << "fault-drill " << options_.gateway << ": " << detail.str();
      if (lost_sends != 0)
        std::cerr << "  " << lost_sends << " accepted orders are missing from the records\n";
      std::cerr << "  gateway files: " << broker_->home().string() << "\n";
    }
    // The push sink takes the lock on the order channel's thread, which the world's stop joins.
    lock.unlock();
    if (gateway_) gateway_->Stop(3000);
    world_->Stop();
    if (pass && options_.dir.empty()) fs::remove_all(dir_);
    return pass ? 0 : 1;
  }

  std::string Tail() const { return "  gateway files: " + broker_->home().string(); }

  Options options_;
  std::mt19937 random_;
  Display display_;
  zov::ManualClock clock_{MorningMs()};
  std::unique_ptr<sandbox::Sandbox> world_;
  sandbox::LiveServices live_;
  std::unique_ptr<DrillBroker> broker_;
  fs::path dir_;
  int investor_id_ = 0;
  int strategy_id_ = 0;
  std::unique_ptr<strategy::StrategyService::Stub> trading_;
  std::optional<zov::os::Process> gateway_;
  int next_order_id_ = 0;
  int sent_ = 0;
  std::atomic<int> kills_{0};
  int down_burst_ = 0;
  std::mutex seen_mu_;
  std::map<int, Seen> seen_;
};

}  // namespace
}  // namespace drill

int main(int argc, char** argv) {
  drill::Options options;
  options.seed = static_cast<uint32_t>(::getpid());
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "quorvel-fault-drill: " << arg << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    try {
      if (arg == "--gateway") {
        options.gateway = next();
      } else if (arg == "--orders") {
        options.orders = std::stoi(next());
      } else if (arg == "--kills") {
        options.kills = std::stoi(next());
      } else if (arg == "--host") {
        options.host = next();
      } else if (arg == "--seed") {
        options.seed = static_cast<uint32_t>(std::stoul(next()));
      } else if (arg == "--settle-seconds") {
        options.settle_seconds = std::stoi(next());
      } else if (arg == "--dir") {
        options.dir = next();
      } else {
        std::cerr << "quorvel-fault-drill: unknown argument \"" << arg << "\"\n";
        return 2;
      }
    } catch (const std::exception&) {
      std::cerr << "quorvel-fault-drill: bad value for " << arg << "\n";
      return 2;
    }
  }
  if (options.gateway.empty() || options.orders < 1 || options.kills < 0 ||
      options.host.rfind("127.", 0) != 0) {
    std::cerr << "usage: quorvel-fault-drill --gateway ctp|mt5|qmt|sp [--orders N] [--kills K] "
                 "[--host 127.x.y.z] [--seed S] [--dir DIR] [--settle-seconds S]\n";
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  return drill::Drill(options).Run();
}
