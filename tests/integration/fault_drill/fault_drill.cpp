// quorvel-fault-drill: one gateway program takes a stream of strategy orders
// (orders that fill, resting limit orders, cancels) through the sandbox's
// trading centre while it is SIGKILLed and started again at random moments;
// then every order must end in exactly one final state and the broker's fills
// must equal the fills the trading centre booked, order by order: each
// order's final state and filled quantity at the broker against the trading
// centre's (a final order still working at the broker is an orphan), the
// centre's as read back from its state folder, which must hold what the
// services serve. The order channel and the message centre are stopped and
// started again at random moments too; the stream mixes buys and sells, opens and closes,
// resting orders and (where the broker lets the drill) partial fills.
// Further faults, each as often as asked: --freeze (SIGSTOP, then SIGCONT
// once the trading centre noticed), --damage-journal (the journal's first
// bytes overwritten across a kill, then moved aside as an operator would),
// --double-start (a second copy for the investor, which must end with 2),
// --restart-sandbox (the services' process is SIGKILLed and started again on its
// ports and --state folder).
//
//   quorvel-fault-drill --gateway ctp|mt5|qmt|sp|ib [--orders N] [--kills K] [--restarts R]
//                       [--freeze N] [--damage-journal N] [--double-start N] [--restart-sandbox N]
//                       [--host 127.0.0.1] [--seed S] [--dir DIR] [--settle-seconds S]
//   quorvel-fault-drill --gateway G --stop-probe [--stop-quick] [--stop-by-message|--stop-by-signal]
//                       [--orders N] [--host ...]
//   quorvel-fault-drill --gateway G --new-life [--host ...]
//   quorvel-fault-drill --gateway G --lost-answer [--host ...]
//
// The operator's services run as `quorvel-sandbox --state --control` (see
// services_process.h), the simulated broker and an Xvfb display in this
// process, on free ports of the loopback address given; the investor id is
// the run's own. Prints the gateway's table, one tab-separated result row
// ("row\t...") and exits 0 when nothing was lost or doubled, 1 when
// something was, 2 when the drill could not run.
//
// --stop-probe instead times a remote stop (the owner's stop at the strategy
// centre, or with --stop-by-message INVESTOR_STOPPING at the message centre
// alone) of a fresh gateway and of one that reconnected after an order
// channel, message centre or strategy centre restart, or all three: one
// "stop\t..." row each; exits 1 when a stop is not an exit 0 within the
// launcher's 2.5 s. With --stop-by-signal the stop is the launcher's SIGTERM
// to a gateway that traded (--orders N, half of them left resting; default 2
// fills and 3 resting), which must end it within 1 s: one "stop\t..." row
// with the time, the exit reports and what the journal kept (the fills, the
// orders still open).
//
// --new-life instead kills the services' process with orders resting and starts
// it again on the same ports from its ids alone (its records file removed;
// every record and connection gone); a new strategy of the same investor
// trades, and its orders must get ids of their own with nothing of the last
// life booked onto them: one "newlife\t..." row, exit 1 when they do not.
//
// --lost-answer instead cuts the answer of an order the trading centre took (a relay in front of
// it holds the answer back, then drops the connection), as when the services die between the
// two: the drill's order must be counted once and not sent again. One "lostanswer\t..." row.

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
#include <deque>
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

#include "cut_relay.h"
#include "drill_brokers.h"
#include "message_push.pb.h"
#include "quorvel/gateway/order_journal.h"
#include "sandbox/core/password_digest.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/live_services/live_services.h"
#include "sandbox/testing/session_channel.h"
#include "services_process.h"
#include "strategy.grpc.pb.h"
#include "strategy_center.grpc.pb.h"
#include "zov/clock.h"
#include "zov/hex_text.h"
#include "zov/os/process.h"

namespace drill {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kFilled = 3;
constexpr int kCancelled = 5;
constexpr int kRejected = 6;
constexpr int kNotLoggedIn = 1401;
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

// True once `value` has stayed the same for `quiet` (read every 100 ms);
// false when it still changed at `limit`.
bool WaitForStill(const std::function<int64_t()>& value, std::chrono::milliseconds quiet,
                  std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  int64_t last = value();
  auto since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - since < quiet) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(100ms);
    if (const int64_t now = value(); now != last) {
      last = now;
      since = std::chrono::steady_clock::now();
    }
  }
  return true;
}

// Holds a fault for `duration`, then returns to lift it. How long a gateway
// stays frozen or a service stays down is part of the fault the drill
// injects, not a wait for the system under test.
void HoldFault(std::chrono::milliseconds duration) {
  std::this_thread::sleep_until(std::chrono::steady_clock::now() + duration);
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
  bool orders_given = false;
  int kills = 3;
  std::string host = "127.0.0.1";
  uint32_t seed = 0;
  std::string dir;
  int settle_seconds = 120;  // at most this long for the orders to settle after the stream
  int restarts = -1;         // order channel and message centre restarts; -1: as many as kills
  bool stop_probe = false;
  bool stop_by_message = false;  // the probe's stop as INVESTOR_STOPPING alone, not the owner's stop
  bool stop_quick = false;       // the probe's first and last rounds only (the suite's short form)
  bool stop_by_signal = false;   // the probe's stop as the launcher's SIGTERM, after some trading
  bool new_life = false;         // the services lose all they hold in memory; a new strategy trades
  bool lost_answer = false;      // an order the trading centre took, its answer cut on the way back
  int freezes = 0;
  int damaged_journals = 0;
  int double_starts = 0;
  int sandbox_restarts = 0;
};

// Texts of the trading centre's record for an order a restarted gateway
// failed because the broker never received it.
bool NeverSentText(const std::string& text) {
  for (const char* mark : {"未送达柜台", "经纪商无此订单", "QMT端无此订单", "报单未送达 IB"}) {
    if (text.find(mark) != std::string::npos) return true;
  }
  return false;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A log's last `count` lines, indented and cut to a readable width: a failure's reader
// often has only the test's output, the run's folder gone with the machine that ran it.
std::string LastLines(const fs::path& path, size_t count) {
  std::ifstream in(path);
  if (!in) return "    (no " + path.filename().string() + ")\n";
  std::deque<std::string> last;
  for (std::string line; std::getline(in, line);) {
    if (line.size() > 400) line = line.substr(0, 400) + " …";
    last.push_back(std::move(line));
    if (last.size() > count) last.pop_front();
  }
  std::string out;
  for (const auto& line : last) out += "    " + line + "\n";
  return out;
}

// The drill's start, for the progress lines' times.
const auto kDrillStart = std::chrono::steady_clock::now();

int64_t MsSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
      .count();
}

// "after N ms", marked when the wait came within a fifth of its limit: a slow machine
// turns such a wait into a failure first.
std::string TookText(int64_t took_ms, std::chrono::milliseconds limit) {
  std::string text = "after " + std::to_string(took_ms) + " ms";
  if (took_ms * 5 >= limit.count() * 4) text += " (NEAR its " + std::to_string(limit.count()) + " ms limit)";
  return text;
}

// A fault's count, how long each took, and how often it failed.
struct Tally {
  int count = 0;
  int failed = 0;
  std::vector<int> ms;
};

std::string Tallied(const Tally& tally, const std::string& timed) {
  std::string text = std::to_string(tally.count);
  if (!timed.empty() && !tally.ms.empty()) {
    text += " (" + timed + " " + std::to_string(*std::min_element(tally.ms.begin(), tally.ms.end())) + "-" +
            std::to_string(*std::max_element(tally.ms.begin(), tally.ms.end())) + " ms)";
  }
  if (tally.failed) text += ", " + std::to_string(tally.failed) + " FAILED";
  return text;
}

// A service's restarts: how many, how long the gateway took to come back, how often it did not.
struct Restarts {
  int restarts = 0;
  int not_back = 0;
  std::vector<int> back_ms;
};

std::string BackText(const Restarts& r) {
  std::string text = std::to_string(r.restarts);
  if (!r.back_ms.empty()) {
    text += " (back in " + std::to_string(*std::min_element(r.back_ms.begin(), r.back_ms.end())) + "-" +
            std::to_string(*std::max_element(r.back_ms.begin(), r.back_ms.end())) + " ms)";
  }
  if (r.not_back) text += ", " + std::to_string(r.not_back) + " NOT back";
  return text;
}

// What refused the refused orders, most frequent first: count and text.
std::vector<std::pair<int, std::string>> RefusalReasons(
    const std::map<int, datacenter::StrategyOrder>& orders) {
  std::map<std::string, int> reasons;
  for (const auto& [id, order] : orders) {
    if (order.status() == kRejected) ++reasons[order.status_msg().empty() ? "(none)" : order.status_msg()];
  }
  std::vector<std::pair<int, std::string>> by_count;
  for (const auto& [text, count] : reasons) by_count.emplace_back(count, text);
  std::sort(by_count.rbegin(), by_count.rend());
  return by_count;
}

// The orders the broker still works.
size_t WorkingAt(DrillBroker& broker) {
  size_t working = 0;
  for (const auto& order : broker.BrokerOrders()) working += order.working ? 1 : 0;
  return working;
}

// A strategy's orders as the services' state folder holds them, read back as a services
// process started again on it reads them (from a copy: the read writes the file anew).
std::map<int, datacenter::StrategyOrder> OrdersKeptIn(const fs::path& state_dir, int strategy_id,
                                                      const fs::path& scratch, std::string* error) {
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  fs::create_directories(scratch, ignored);
  fs::copy_file(state_dir / "records", scratch / "records", ignored);
  sandbox::SandboxState read;
  std::map<int, datacenter::StrategyOrder> out;
  if (!read.KeepRecordsIn(scratch / "records", error)) return out;
  for (const auto& order : read.Records(strategy_id).orders) out[order.order_id()] = order;
  return out;
}

// How the orders the services serve differ from those their state folder kept, said in `detail`.
int StateDifferences(const std::map<int, datacenter::StrategyOrder>& served,
                     const std::map<int, datacenter::StrategyOrder>& kept, const std::string& error,
                     std::ostream& detail) {
  int differences = 0;
  if (!error.empty()) {
    ++differences;
    detail << "  the state folder: " << error << "\n";
  }
  if (served.size() != kept.size()) {
    ++differences;
    detail << "  the services serve " << served.size() << " orders, the state folder keeps " << kept.size()
           << "\n";
  }
  for (const auto& [id, order] : served) {
    const auto it = kept.find(id);
    if (it != kept.end() && it->second.SerializeAsString() == order.SerializeAsString()) continue;
    ++differences;
    detail << "  order " << id << " served as status " << order.status() << ", traded "
           << order.trade_volume() << ", but "
           << (it == kept.end() ? std::string("missing from the state folder")
                                : "kept as status " + std::to_string(it->second.status()) + ", traded " +
                                      std::to_string(it->second.trade_volume()))
           << "\n";
  }
  return differences;
}

// The demo user's login at the strategy centre: its session token, nullopt when refused.
std::optional<std::string> DemoLogin(const std::string& strategy_center) {
  grpc::ChannelArguments args;
  args.SetInt("quorvel.own_connection", 1);
  auto centre = strategy_center::StrategyCenterService::NewStub(
      grpc::CreateCustomChannel(strategy_center, grpc::InsecureChannelCredentials(), args));
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + 5s);
  strategy_center::UserLoginReq login;
  login.set_login_id("13800138000");
  login.set_password(sandbox::PasswordDigest("13800138000", "quorvel123"));
  strategy_center::UserLoginRsp logged_in;
  if (!centre->UserLogin(&context, login, &logged_in).ok() || logged_in.code() != 0) return std::nullopt;
  return logged_in.session_token();
}

// What the services say of an investor's gateway.
struct GatewayView {
  bool connected = false;
  bool silent = false;
  int64_t login = 0;    // the token of its latest order-channel login
  int subscribers = 0;  // at its status channel of the message centre
  int streams = 0;      // its streams at the strategy centre
};

GatewayView GatewayOf(ServicesProcess& services, int investor_id) {
  GatewayView out;
  const auto answer = services.Ask("gateway " + std::to_string(investor_id));
  if (!answer) return out;
  std::istringstream in(*answer);
  int connected = 0, silent = 0;
  in >> connected >> silent >> out.login >> out.subscribers >> out.streams;
  out.connected = connected != 0;
  out.silent = silent != 0;
  return out;
}

std::vector<std::string> InvestorLogs(ServicesProcess& services, int investor_id) {
  const auto answer = services.Ask("logs " + std::to_string(investor_id));
  return answer ? ServicesProcess::Items(*answer) : std::vector<std::string>{};
}

// The gateway's exit reports in the investor's log.
int ExitReports(ServicesProcess& services, int investor_id) {
  int reports = 0;
  for (const auto& line : InvestorLogs(services, investor_id)) {
    if (line.find("网关进程已退出") != std::string::npos) ++reports;
  }
  return reports;
}

// The orders the trading centre serves; nullopt while the services do not answer.
std::optional<std::map<int, datacenter::StrategyOrder>> ServedOrders(ServicesProcess& services,
                                                                     int strategy_id) {
  const auto answer = services.Ask("orders " + std::to_string(strategy_id));
  if (!answer) return std::nullopt;
  std::map<int, datacenter::StrategyOrder> out;
  for (const auto& bytes : ServicesProcess::Items(*answer)) {
    datacenter::StrategyOrder order;
    if (order.ParseFromString(bytes)) out[order.order_id()] = order;
  }
  return out;
}

// Whether the services hold the strategy's order `order_id`, asked once they answer again
// (by `until`); nullopt when they never did.
std::optional<bool> HeldAfterFailedCall(ServicesProcess& services, int strategy_id, int order_id,
                                        std::chrono::steady_clock::time_point until) {
  for (;;) {
    if (const auto served = ServedOrders(services, strategy_id)) return served->count(order_id) > 0;
    if (std::chrono::steady_clock::now() > until) return std::nullopt;
    std::this_thread::sleep_for(100ms);
  }
}

// How the orders the trading centre answered the drill with differ from those its records hold.
std::string AcceptedAgainstRecords(const std::set<int>& accepted,
                                   const std::map<int, datacenter::StrategyOrder>& orders) {
  std::ostringstream out;
  const int more = static_cast<int>(orders.size()) - static_cast<int>(accepted.size());
  if (more < 0) out << "  " << -more << " accepted orders are missing from the records\n";
  if (more > 0) out << "  the records hold " << more << " orders more than the trading centre accepted\n";
  for (const auto& [id, order] : orders) {
    if (!accepted.count(id))
      out << "  order " << id << " (status " << order.status() << " " << order.status_msg()
          << ") is in the records, but no call of the drill was answered with it\n";
  }
  for (int id : accepted) {
    if (!orders.count(id)) out << "  order " << id << " was accepted but is not in the records\n";
  }
  return out.str();
}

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
    broker_ =
        MakeBroker(options_.gateway, *world_, *exchange_.world, exchange_.live, bin, dir_, options_.host);
    if (!broker_) return Fail("unknown gateway \"" + options_.gateway + "\"");
    auto prepared = broker_->Prepare();
    if (!prepared.ok()) return Fail(prepared.message());
    CreateStrategy(*world_);
    investor_ = *world_->state().FindInvestor(investor_id_);
    if (!HandOver()) return 2;
    if (options_.stop_probe) return options_.stop_by_signal ? SignalProbe() : StopProbe();
    if (options_.new_life) return NewLife();
    if (options_.lost_answer) return LostAnswer();
    constexpr auto kFirstLoginLimit = 90s;
    const auto first_start = std::chrono::steady_clock::now();
    if (!StartGateway() || !WaitForGateway(kFirstLoginLimit))
      return Fail("the gateway never logged in\n" + Tail());
    Progress("logged in " + TookText(MsSince(first_start), kFirstLoginLimit) + "; streaming");
    Stream();
    Progress("stream sent; settling");
    Settle();
    return Report();
  }

 private:
  // Progress lines on stderr with QUORVEL_DRILL_VERBOSE set, each with the seconds since the
  // start; the stream's thread and the event worker both write them, a line at a time.
  void Progress(const std::string& what) const {
    if (!std::getenv("QUORVEL_DRILL_VERBOSE")) return;
    char at[32];
    std::snprintf(at, sizeof at, "+%.1f s", static_cast<double>(MsSince(kDrillStart)) / 1000);
    std::cerr << ("fault-drill " + options_.gateway + " " + at + ": " + what + "\n") << std::flush;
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
    fs::create_directories(dir_ / "runtime");
    // The services' first life runs here, long enough for the broker and the strategy to be
    // made in their state folder, as an operator provisions its database; then they run as
    // `quorvel-sandbox --state` on its ports (HandOver). The demo accounts as the program makes
    // them, the investor ids the drill's own.
    world_options_ = sandbox::SandboxOptions::ForTests();
    world_options_.host = options_.host;
    world_options_.clock = &clock_;
    world_options_.data_dir = (fs::path(QUORVEL_BINARY_DIR) / "bin" / "sandbox-data").string();
    world_options_.demo_accounts = true;
    world_options_.state_dir = (dir_ / "state").string();
    world_options_.keep_investor_ids = false;
    world_ = std::make_unique<sandbox::Sandbox>(world_options_);
    // The broker's own services (the CTP front) in a world of their own, on the same clock.
    sandbox::SandboxOptions exchange_options = sandbox::SandboxOptions::ForTests();
    exchange_options.host = options_.host;
    exchange_options.clock = &clock_;
    exchange_.world = std::make_unique<sandbox::Sandbox>(exchange_options);
    sandbox::LiveServicesOptions exchange_live;
    exchange_live.quote_feed.push_interval_ms = 0;
    exchange_live.trading.match_interval_ms = 0;
    exchange_.live = sandbox::AddLiveServices(*exchange_.world, exchange_live);
    AddBrokerServices(options_.gateway, *exchange_.world, exchange_.live);
    if (auto started = exchange_.world->Start(); !started.ok()) {
      Fail("the broker's services did not start: " + started.message());
      return false;
    }
    return FillWorld();
  }

  // The services (and a broker that is one of them) in the world, started.
  bool FillWorld() {
    sandbox::LiveServicesOptions live_options;
    live_options.quote_feed.push_interval_ms = 0;
    live_options.trading.match_interval_ms = 0;
    sandbox::AddLiveServices(*world_, live_options);
    auto started = world_->Start();
    if (!started.ok()) {
      Fail("the sandbox did not start: " + started.message());
      return false;
    }
    return true;
  }

  // The drill's strategy for the broker's investor, made in `seed`, a life of the services in
  // this process that writes their state folder.
  void CreateStrategy(sandbox::Sandbox& seed) {
    investor_id_ = broker_->investor_id();
    sandbox::StrategyRecord strategy;
    strategy.user_id = 1001;
    strategy.name = "fault drill";
    strategy.run_type = 3;
    strategy.init_cash = 1e12;
    strategy.investor_id = investor_id_;
    strategy_id_ = seed.state().CreateStrategy(strategy).strategy_id;
  }

  // The services' first life stops and they run on its ports as a process of their own.
  bool HandOver() {
    ServicesProcess::Options options;
    options.program = fs::path(QUORVEL_BINARY_DIR) / "bin" / "quorvel-sandbox";
    options.host = options_.host;
    options.data_dir = world_options_.data_dir;
    options.state_dir = world_options_.state_dir;
    options.key_file = dir_ / "operator.key";
    options.log = dir_ / "services.log";
    options.first_investor_id = world_options_.first_investor_id;
    options.clock_ms = clock_.WallMs();
    for (auto* service : world_->Services()) {
      if (service->Port() > 0) options.ports[service->Name()] = service->Port();
    }
    world_->Stop();
    // The final states the trading centre pushes for the drill's orders.
    services_ = std::make_unique<ServicesProcess>(options, [this](int strategy_id, const std::string& bytes) {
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
    if (auto started = services_->Start(); !started.ok()) {
      Fail(started.message());
      return false;
    }
    Attach();
    return true;
  }

  // The drill's view of a life of the services: the trading centre's pushes of the strategy,
  // and the user's login (it lives in their memory: a new life takes a new one).
  void Attach() {
    services_->Ask("watch " + std::to_string(strategy_id_));
    centre_.LogIn(services_->Address("strategy_center"));
    if (!centre_.trading) {
      centre_.trading = strategy::StrategyService::NewStub(
          sandbox::testing::SessionChannel(services_->Address("trading_center"), centre_.token));
    }
  }

  // The gateway's command as the drill starts it, its output in `log`.
  zov::os::SpawnOptions GatewaySpawn(const fs::path& log) const {
    zov::os::SpawnOptions spawn = broker_->Command();
    spawn.env_set["DISPLAY"] = display_.display();
    spawn.env_set["QUORVEL_GATEWAY_LOG_STDERR"] = "1";
    spawn.env_set["XDG_CONFIG_HOME"] = (dir_ / "config-home").string();
    spawn.env_set["XDG_RUNTIME_DIR"] = (dir_ / "runtime").string();
    spawn.working_dir = broker_->home().string();
    spawn.stdout_mode = zov::os::StdioMode::kNull;
    spawn.stderr_mode = zov::os::StdioMode::kNull;
    // Restarts come from a short-lived thread: no parent-death signal tied to it.
    spawn.argv.insert(spawn.argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" >" + log.string() + " 2>&1"});
    return spawn;
  }

  bool StartGateway() {
    // Each life's output in a file of its own, for a failure's reader.
    auto started = zov::os::Process::Spawn(GatewaySpawn(LifeLog()));
    if (!started.ok()) {
      Fail("cannot start the gateway: " + started.message());
      return false;
    }
    std::lock_guard lock(gateway_mu_);
    gateway_.emplace(std::move(*started));
    return true;
  }

  pid_t GatewayPid() {
    std::lock_guard lock(gateway_mu_);
    return gateway_ ? gateway_->pid() : 0;
  }

  // SIGKILL of the gateway alone, as a crash.
  void KillGateway() {
    std::lock_guard lock(gateway_mu_);
    if (!gateway_) return;
    ::kill(gateway_->pid(), SIGKILL);
    gateway_->WaitFor(5000);
    gateway_.reset();
  }

  fs::path LifeLog() const { return broker_->home() / ("life-" + std::to_string(kills_) + ".log"); }

  bool WaitForGateway(std::chrono::milliseconds limit) {
    std::optional<std::chrono::steady_clock::time_point> since;
    return WaitFor([&] { return Gateway().connected && Ready(since); }, limit);
  }

  // The broker's ready line is in the life's log; a gateway that writes no
  // log lines there counts as ready a few seconds after `since` (set at the
  // first call).
  bool Ready(std::optional<std::chrono::steady_clock::time_point>& since) const {
    const std::string ready = broker_->ReadyLine();
    if (ready.empty()) return true;
    const std::string log = ReadAll(LifeLog());
    if (log.find(ready) != std::string::npos) return true;
    const auto now = std::chrono::steady_clock::now();
    if (!since) since = now;
    return log.find("[info]") == std::string::npos && now - *since > 3s;
  }

  // A login of the investor's gateway later than `after` (a token of
  // TradingEngine::GatewayLogin), and the gateway ready.
  bool WaitForLoginAfter(int64_t after, std::chrono::milliseconds limit) {
    std::optional<std::chrono::steady_clock::time_point> since;
    return WaitFor([&] { return Gateway().login > after && Ready(since); }, limit);
  }

  std::string StatusChannel() const { return "investorstatus." + std::to_string(investor_id_); }

  // SIGKILL of the gateway alone, as a crash; then the same command again,
  // and its login awaited, so that the next kill meets a gateway that trades.
  void KillAndRestart() {
    const int64_t before = Gateway().login;
    KillGateway();
    NoteJournals(true);
    ++kills_;
    Progress("killed (" + std::to_string(kills_) + "), starting again");
    if (!StartGateway()) return;
    const auto started_at = std::chrono::steady_clock::now();
    const std::chrono::seconds limit(options_.settle_seconds);
    const bool back = WaitForLoginAfter(before, limit);
    Progress("life " + std::to_string(kills_) + (back ? " logged in and ready " : " did NOT log in ") +
             TookText(MsSince(started_at), limit));
  }

  // The gateway's journal files (its own, or the CTP gateway's settings database).
  std::vector<fs::path> JournalFiles() const {
    std::vector<fs::path> out;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(broker_->home(), ignored)) {
      const std::string name = entry.path().filename().string();
      const bool journal = name.size() > 3 && name.compare(name.size() - 3, 3, ".db") == 0 &&
                           (name.find("-journal-") != std::string::npos || name.rfind("futuresgw-", 0) == 0);
      if (journal) out.push_back(entry.path());
    }
    return out;
  }

  // What the journals say of the drill's orders: the broker's keys of each
  // (for the order-by-order comparison) and, after a kill, the orders a later
  // life must reconcile.
  void NoteJournals(bool in_flight) {
    for (const auto& path : JournalFiles()) {
      std::string error;
      auto opened = quorvel::gateway::OrderJournal::Open(path, &error);
      if (!opened) continue;
      const auto day = opened->Load(opened->LatestDay());
      std::lock_guard lock(seen_mu_);
      for (const auto& order : day.orders) {
        if (order.strategy_id != strategy_id_) continue;
        if (in_flight && !order.Final()) in_flight_.insert(order.order_id);
        if (!order.own_ref.empty()) broker_keys_["ref:" + order.own_ref].insert(order.order_id);
        if (!order.broker_id.empty()) broker_keys_["id:" + order.broker_id].insert(order.order_id);
      }
    }
  }

  // SIGSTOP of the gateway: the trading centre must notice within its
  // heartbeat deadline and refuse the investor's orders; after SIGCONT the
  // gateway logs in again and trades.
  void Freeze() {
    const int64_t before = Gateway().login;
    const pid_t pid = GatewayPid();
    if (pid == 0) return;
    ::kill(pid, SIGSTOP);
    const auto stopped = std::chrono::steady_clock::now();
    constexpr auto kNoticeLimit = 30s;
    const bool noticed = WaitFor([&] { return Gateway().silent; }, kNoticeLimit);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped);
    // An order now meets the refusal, not a queue; held on a little past the notice.
    bool refused = false;
    if (noticed) {
      if (const auto id = Send(broker_->RestingOrder())) {
        const auto record = Orders();
        const auto it = record.find(*id);
        refused = it != record.end() && it->second.status() == kRejected &&
                  it->second.status_msg() == "交易网关无响应";
      }
    }
    HoldFault(std::chrono::milliseconds(std::uniform_int_distribution<int>(200, 1500)(event_random_)));
    ::kill(pid, SIGCONT);
    const auto continued = std::chrono::steady_clock::now();
    const std::chrono::seconds back_limit(options_.settle_seconds);
    const bool back = WaitForLoginAfter(before, back_limit);
    const int64_t back_ms = MsSince(continued);
    std::lock_guard lock(seen_mu_);
    ++extra_.freezes.count;
    if (noticed) extra_.freezes.ms.push_back(static_cast<int>(took.count()));
    if (!noticed || !refused || !back) ++extra_.freezes.failed;
    Progress(std::string("frozen; ") +
             (noticed ? "noticed " + TookText(took.count(), kNoticeLimit) : "NOT noticed") +
             (refused ? ", its order refused" : ", its order NOT refused") +
             (back ? ", back " : ", NOT back ") + TookText(back_ms, back_limit));
  }

  // A second copy of the gateway for the same investor: it must end with 2,
  // naming the running copy, and leave it trading.
  void DoubleStart() {
    const pid_t first = GatewayPid();
    if (first == 0) return;
    const fs::path log = broker_->home() / ("double-" + std::to_string(extra_.double_starts.count) + ".log");
    auto started = zov::os::Process::Spawn(GatewaySpawn(log));
    const auto spawned_at = std::chrono::steady_clock::now();
    constexpr auto kEndLimit = 60s;
    bool good = false;
    if (started.ok()) {
      const auto status = started->WaitFor(static_cast<int>(std::chrono::milliseconds(kEndLimit).count()));
      const std::string text = ReadAll(log);
      good = status && status->exited && status->exit_code == 2 &&
             text.find("投资者 " + std::to_string(investor_id_) + " 的网关已在运行 (pid " +
                       std::to_string(first) + ")") != std::string::npos;
      if (!status) started->Stop(3000);
    }
    good = good && GatewayPid() == first && WaitForGateway(std::chrono::seconds(options_.settle_seconds));
    std::lock_guard lock(seen_mu_);
    ++extra_.double_starts.count;
    if (!good) ++extra_.double_starts.failed;
    Progress(std::string("second copy ") + (good ? "ended with 2" : "did NOT end with 2 naming the first") +
             ", its end and the first copy's check " + TookText(MsSince(spawned_at), kEndLimit));
  }

  // Across a kill the journal is damaged, in turn: its first bytes overwritten, garbage over
  // pages inside it, cut to half its length, cut to nothing. The life that starts on it meets
  // orders: a file it cannot open must refuse them (head); pages and a half file may be whole
  // again from the write-ahead log, and an empty one is a journal lost (the day comes from the
  // broker), so those may trade, and the comparison at the end tells whether anything was lost. Then the
  // operator's way out: the file moved aside, the gateway started again, and what the broker holds recovered.
  void DamageJournal() {
    const int64_t before = Gateway().login;
    KillGateway();
    NoteJournals(true);
    const auto files = JournalFiles();
    const int kind = extra_.damaged_journals.count % 4;
    static constexpr const char* kKinds[] = {"head", "pages", "truncated", "zero length"};
    for (const auto& path : files) {
      std::error_code ignored;
      const auto size = fs::file_size(path, ignored);
      if (kind == 2 || kind == 3) {
        fs::resize_file(path, kind == 2 ? size / 2 : 0, ignored);
        continue;
      }
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      const std::string junk(100, 'X');
      if (kind == 0) {
        file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        continue;
      }
      // Pages past the first, at places of the run's own choosing.
      const uint64_t pages = std::max<uint64_t>(2, size / 4096);
      for (int k = 0; k < 3; ++k) {
        file.seekp(static_cast<std::streamoff>((1 + event_random_() % (pages - 1)) * 4096));
        file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
      }
    }
    ++kills_;
    Progress(std::string("journal damaged (") + kKinds[kind] + "); starting on it");
    if (!StartGateway()) return;
    // The damaged life: a few orders meet it (or its absence) before it goes. They are sent
    // from here: the stream may be waiting for this event to end. One it logged in and took,
    // instead of refusing, is a failure.
    bool placed_blind = false;
    const auto damaged_start = std::chrono::steady_clock::now();
    constexpr auto kDamagedLoginLimit = 20s;
    const bool damaged_in = WaitForLoginAfter(before, kDamagedLoginLimit);
    Progress(std::string("the damaged life ") + (damaged_in ? "logged in " : "did not log in ") +
             TookText(MsSince(damaged_start), kDamagedLoginLimit));
    if (damaged_in) {
      for (int k = 0; k < 3; ++k) {
        const auto id = Send(broker_->RestingOrder());
        if (!id) continue;
        const bool refused = WaitFor(
            [&] {
              const auto record = Orders();
              const auto it = record.find(*id);
              return it != record.end() && it->second.status() == kRejected;
            },
            10s);
        placed_blind = placed_blind || (!refused && kind == 0);
      }
    }
    const int64_t damaged_login = Gateway().login;
    // A gateway whose journal lives in its settings store (CTP) stops at start on a damaged
    // one instead of refusing orders: the same refusal, counted apart.
    const bool refused_start = ReadAll(LifeLog()).find("设置数据库已损坏") != std::string::npos;
    KillGateway();
    ++kills_;
    for (const auto& path : files) {
      for (const char* tail : {"", "-wal", "-shm"}) {
        std::error_code ignored;
        const fs::path from = path.string() + tail;
        if (fs::exists(from, ignored))
          fs::rename(from, from.string() + ".damaged-" + std::to_string(extra_.damaged_journals.count),
                     ignored);
      }
    }
    Progress("damaged journal moved aside; starting again");
    const auto aside_start = std::chrono::steady_clock::now();
    const std::chrono::seconds back_limit(options_.settle_seconds);
    const bool back = StartGateway() && WaitForLoginAfter(std::max(before, damaged_login), back_limit);
    const int64_t back_ms = MsSince(aside_start);
    std::lock_guard lock(seen_mu_);
    ++extra_.damaged_journals.count;
    if (!back || placed_blind) ++extra_.damaged_journals.failed;
    Progress(std::string("damaged journal: ") +
             (placed_blind ? "an order was NOT refused" : "orders refused") +
             (back ? ", back " : ", NOT back ") + TookText(back_ms, back_limit));
    if (refused_start) ++extra_.refused_starts;
  }

  // The services' process is SIGKILLed and started again on the same ports and state folder
  // after `down`: whatever it held in memory (the working set, the logins, the connections,
  // the sessions) is gone; the records are what the folder kept.
  void RestartSandbox(std::chrono::milliseconds down) {
    services_->Kill();
    HoldFault(down);
    const auto restarted = services_->Start();
    if (!restarted.ok()) Progress("the services did not start again: " + restarted.message());
    Attach();
    const auto started_at = std::chrono::steady_clock::now();
    const std::chrono::seconds limit(options_.settle_seconds);
    const bool back = restarted.ok() && WaitForLoginAfter(0, limit);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_at);
    std::lock_guard lock(seen_mu_);
    ++extra_.sandbox_restarts.count;
    if (back) {
      extra_.sandbox_restarts.ms.push_back(static_cast<int>(took.count()));
    } else {
      ++extra_.sandbox_restarts.failed;
    }
    Progress(std::string("services' process killed and started again; gateway ") +
             (back ? "back " : "NOT back ") + TookText(took.count(), limit));
  }

  enum class Service { kOrderChannel, kMessageCentre, kStrategyCentre };

  // Stops a service of the world and starts it again on its port after
  // `down`; then waits until the gateway is back with it.
  bool RestartService(Service which, std::chrono::milliseconds down) {
    const std::string name = which == Service::kOrderChannel    ? "strategy_router"
                             : which == Service::kMessageCentre ? "message_center"
                                                                : "strategy_center";
    const int64_t before = Gateway().login;
    // The services stop it, hold it down and start it again on its port.
    const auto restarted = services_->Ask("restart " + name + " " + std::to_string(down.count()), 60s);
    if (restarted != "ok") {
      Progress("cannot start " + name + " again on its port: " + restarted.value_or("no answer"));
      return false;
    }
    const auto started_at = std::chrono::steady_clock::now();
    constexpr auto kBackLimit = 60s;
    const bool back = WaitFor(
        [&] {
          switch (which) {
            case Service::kOrderChannel:
              return Gateway().login > before;
            case Service::kMessageCentre:
              return Gateway().subscribers > 0;
            case Service::kStrategyCentre:
              return Gateway().streams > 0;
          }
          return false;
        },
        kBackLimit);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_at);
    std::lock_guard lock(seen_mu_);
    auto& tally = which == Service::kOrderChannel    ? order_channel_
                  : which == Service::kMessageCentre ? message_centre_
                                                     : strategy_centre_;
    ++tally.restarts;
    if (back) {
      tally.back_ms.push_back(static_cast<int>(took.count()));
    } else {
      ++tally.not_back;
    }
    Progress(name + " restarted; gateway " + (back ? "back " : "NOT back ") +
             TookText(took.count(), kBackLimit));
    return back;
  }

  // The investor's owner stops it at the strategy centre, which sends both
  // stop routes (the stream's STOPPING and INVESTOR_STOPPING), as the terminal does.
  bool OwnerStops() {
    const std::string address = services_->Address("strategy_center");
    const auto token = DemoLogin(address);
    if (!token) return false;
    auto centre = strategy_center::StrategyCenterService::NewStub(
        grpc::CreateChannel(address, grpc::InsecureChannelCredentials()));
    grpc::ClientContext stop_context;
    stop_context.set_deadline(std::chrono::system_clock::now() + 5s);
    stop_context.AddMetadata("x-session-token", *token);
    strategy_center::StopTradeInvestorReq stop;
    stop.set_user_id(1001);
    stop.set_investor_id(investor_id_);
    strategy_center::StopTradeInvestorRsp stopped;
    return centre->StopTradeInvestor(&stop_context, stop, &stopped).ok() && stopped.code() == 0;
  }

  // Remote stops, timed: a fresh gateway, then a new life after each kind of reconnect.
  int StopProbe() {
    struct Round {
      const char* name;
      std::vector<Service> restart;
    };
    const std::vector<Round> rounds = {
        {"fresh", {}},
        {"after order channel restart", {Service::kOrderChannel}},
        {"after message centre restart", {Service::kMessageCentre}},
        {"after strategy centre restart", {Service::kStrategyCentre}},
        {"after all three restarts",
         {Service::kOrderChannel, Service::kMessageCentre, Service::kStrategyCentre}}};
    bool ok = true;
    for (size_t round_idx = 0; round_idx < rounds.size(); ++round_idx) {
      if (options_.stop_quick && round_idx != 0 && round_idx + 1 != rounds.size()) continue;
      const Round& round = rounds[round_idx];
      const int64_t before = Gateway().login;
      if (!StartGateway() || !WaitForLoginAfter(before, 90s))
        return Fail("the gateway never logged in\n" + Tail());
      if (!WaitFor([&] { return Gateway().subscribers > 0 && Gateway().streams > 0; }, 60s))
        return Fail("the gateway never listened at both stop routes\n" + Tail());
      for (Service service : round.restart) {
        if (!RestartService(service, 300ms)) return Fail("the gateway did not come back\n" + Tail());
      }
      // Settled: back at every route, and whatever follows a login has run
      // (the gateway's log has gone quiet).
      if (!WaitFor([&] { return Gateway().connected && Gateway().subscribers > 0 && Gateway().streams > 0; },
                   60s))
        return Fail("the gateway did not come back at every route\n" + Tail());
      WaitForStill(
          [&] {
            std::error_code ec;
            const auto size = fs::file_size(LifeLog(), ec);
            return ec ? int64_t{-1} : static_cast<int64_t>(size);
          },
          300ms, 10s);
      const auto sent = std::chrono::steady_clock::now();
      if (options_.stop_by_message) {
        message_push::PushMessage stop;
        stop.mutable_investor_status_push()->set_investor_id(investor_id_);
        stop.mutable_investor_status_push()->set_status(message_push::INVESTOR_STOPPING);
        services_->Ask("publish " + StatusChannel() + " " + zov::HexOf(stop.SerializeAsString()));
      } else if (!OwnerStops()) {
        return Fail("the strategy centre refused the owner's stop");
      }
      const auto status = gateway_->WaitFor(10000);
      const auto took =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
      const bool good = status && status->ok() && took < 2500ms;
      ok = ok && good;
      std::cout << "stop\t" << options_.gateway << "\t" << round.name << "\t" << took.count() << " ms\t"
                << (status
                        ? (status->ok() ? std::string("exit 0") : "exit " + std::to_string(status->exit_code))
                        : std::string("still running"))
                << "\t" << (good ? "pass" : "FAIL") << std::endl;
      if (!status) gateway_->Stop(3000);
      gateway_.reset();
      ++kills_;  // the next life's log of its own
    }
    services_->Stop();
    if (ok && options_.dir.empty()) fs::remove_all(dir_);
    return ok ? 0 : 1;
  }

  // The launcher's SIGTERM, timed, to a gateway that traded and has orders
  // resting: exit 0 within 1 s (well inside the launcher's 2.5 s, so a slow disk or a busy
  // machine still leaves it its own exit), one exit report, and the journal left with the
  // fills and the resting orders still open.
  int SignalProbe() {
    // A little trading by default; --orders N for more (half of them resting).
    const int kResting = options_.orders_given ? options_.orders / 2 : 3;
    const int kFills = options_.orders_given ? options_.orders - kResting : 2;
    const int64_t before = Gateway().login;
    if (!StartGateway() || !WaitForLoginAfter(before, 90s))
      return Fail("the gateway never logged in\n" + Tail());
    std::vector<int> fills;
    std::vector<int> rests;
    if (!TradeAndRest(kFills, kResting, 0, fills, rests))
      return Fail("the orders did not fill and rest\n" + Tail());
    const size_t resting = rests.size();
    const int reports_before = ExitReports(*services_, investor_id_);
    const auto sent = std::chrono::steady_clock::now();
    ::kill(GatewayPid(), SIGTERM);
    const auto status = gateway_->WaitFor(10000);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    if (!status) gateway_->Stop(3000);
    gateway_.reset();
    // The exit report may land a moment after the process is gone.
    WaitFor([&] { return ExitReports(*services_, investor_id_) > reports_before; }, 3s);
    const int reports = ExitReports(*services_, investor_id_) - reports_before;
    NoteJournals(false);
    const auto journal = JournalState();
    const bool good = status && status->ok() && took <= 1000ms && reports == 1 &&
                      journal.first == static_cast<int>(fills.size()) &&
                      journal.second == static_cast<int>(resting);
    std::cout << "stop\t" << options_.gateway << "\tSIGTERM after trading\t" << took.count() << " ms\t"
              << (status
                      ? (status->ok() ? std::string("exit 0") : "exit " + std::to_string(status->exit_code))
                      : std::string("still running"))
              << "\t" << reports << " exit reports\tjournal " << journal.first << " filled " << journal.second
              << " open\t" << (good ? "pass" : "FAIL") << std::endl;
    services_->Stop();
    if (good && options_.dir.empty()) fs::remove_all(dir_);
    return good ? 0 : 1;
  }

  // `fills` orders that trade at once and `resting` limit orders (where the broker rests
  // them); true once the first are filled and the others work at the broker beside the
  // `working_before` it had.
  bool TradeAndRest(int fills, int resting, size_t working_before, std::vector<int>& filled,
                    std::vector<int>& rests) {
    for (int i = 0; i < fills; ++i) {
      if (auto id = Send(broker_->FillingOrder())) filled.push_back(*id);
    }
    for (int i = 0; i < resting && broker_->Rests(); ++i) {
      if (auto id = Send(broker_->RestingOrder())) rests.push_back(*id);
    }
    return WaitFor(
        [&] {
          const auto orders = Orders();
          for (int id : filled) {
            const auto it = orders.find(id);
            if (it == orders.end() || it->second.status() != kFilled) return false;
          }
          return WorkingAt(*broker_) >= working_before + rests.size();
        },
        60s);
  }

  // The services die with an order resting and start again from their folder alone (their
  // ids kept, every record and connection gone); a new strategy of the same investor trades:
  // its orders get ids of their own, and nothing of the last life is booked onto them.
  int NewLife() {
    const int64_t before = Gateway().login;
    if (!StartGateway() || !WaitForLoginAfter(before, 90s))
      return Fail("the gateway never logged in\n" + Tail());
    std::vector<int> fills, rests;
    if (!TradeAndRest(1, 2, 0, fills, rests))
      return Fail("the first life's orders did not fill and rest\n" + Tail());
    const int old_strategy = strategy_id_;
    // A life that lost its records and kept only its ids.
    services_->Kill();
    std::error_code ignored;
    fs::remove(fs::path(world_options_.state_dir) / "records", ignored);
    {
      // The operator's investor is in its database, not in the services' memory.
      sandbox::Sandbox seed(world_options_);
      if (auto loaded = seed.Load(); !loaded.ok()) return Fail("the new life's state: " + loaded.message());
      seed.state().SetNextInvestorId(investor_.investor_id);
      seed.state().CreateInvestor(investor_);
      next_order_id_ = 0;  // the new strategy's own ids, from 1 again
      CreateStrategy(seed);
    }
    if (auto started = services_->Start(); !started.ok()) return Fail(started.message());
    Attach();
    // Back at the order channel.
    const bool back = WaitFor([&] { return Gateway().connected; }, 90s);
    if (!back) return Fail("the gateway did not come back to the new services\n" + Tail());
    const size_t working_before = WorkingAt(*broker_);
    std::vector<int> new_fills, new_rests;
    const bool traded = TradeAndRest(2, 2, working_before, new_fills, new_rests);
    const std::string faults = NewLifeFaults(new_fills, new_rests);
    const bool good = traded && strategy_id_ > old_strategy && faults.empty();
    std::cout << "newlife\t" << options_.gateway << "\tstrategy " << old_strategy << " -> " << strategy_id_
              << "\t" << new_fills.size() << " filled " << new_rests.size() << " resting\t"
              << (traded ? "traded" : "did NOT trade") << "\t" << (faults.empty() ? "no faults" : faults)
              << "\t" << (good ? "pass" : "FAIL") << std::endl;
    ::kill(GatewayPid(), SIGTERM);
    if (!gateway_->WaitFor(10000)) gateway_->Stop(3000);
    gateway_.reset();
    services_->Stop();
    if (good && options_.dir.empty()) fs::remove_all(dir_);
    return good ? 0 : 1;
  }

  // The trading centre takes an order and its answer never comes back, as when the services die
  // between the two: the drill must count it once and not send it again, for the centre books
  // an id sent again as a new order. One "lostanswer\t..." row.
  int LostAnswer() {
    CutRelay relay;
    if (auto started = relay.Start(options_.host, services_->Address("trading_center")); !started.ok())
      return Fail(started.message());
    auto via_relay =
        strategy::StrategyService::NewStub(sandbox::testing::SessionChannel(relay.Address(), centre_.token));
    // One order answered first, so that the connection stands before the answers are held.
    if (!Send(broker_->RestingOrder(), via_relay.get()))
      return Fail("the trading centre took no order through the relay\n" + Tail());
    relay.HoldAnswers();
    const int lost_id = next_order_id_.load() + 1;
    bool went_in = false;
    std::thread cutter([&] {
      went_in = WaitFor([&] { return Orders().count(lost_id) > 0; }, 10s);
      relay.Cut();
    });
    const auto second = Send(broker_->RestingOrder(), via_relay.get());
    cutter.join();
    const auto orders = Orders();
    const bool good = went_in && second == lost_id && orders.size() == 2 && sent_.count == 2;
    std::cout << "lostanswer\t" << options_.gateway << "\t"
              << (went_in ? "taken, its answer cut" : "NOT taken before the cut") << "\t"
              << (second ? "counted as order " + std::to_string(*second)
                         : std::string("counted as not taken"))
              << "\t" << orders.size() << " orders in the records for 2 sent\t" << (good ? "pass" : "FAIL")
              << std::endl;
    if (!good) {
      for (const auto& [id, order] : orders)
        std::cerr << "  order " << id << " status " << order.status() << " " << order.status_msg() << "\n";
    }
    services_->Stop();
    if (good && options_.dir.empty()) fs::remove_all(dir_);
    return good ? 0 : 1;
  }

  // What the new life's books say that they must not: an old fill on a new order, an id
  // the gateway took for a repeat, a new order's fills other than its own.
  std::string NewLifeFaults(const std::vector<int>& fills, const std::vector<int>& rests) {
    std::string out;
    const auto orders = Orders();
    for (const auto& [id, order] : orders) {
      for (const char* fault : {"已失败的订单收到成交", "订单编号出现重复"}) {
        if (order.status_msg().find(fault) != std::string::npos)
          out += "order " + std::to_string(id) + ": " + order.status_msg() + "; ";
      }
    }
    for (int id : fills) {
      const auto it = orders.find(id);
      if (it != orders.end() && it->second.trade_volume() != it->second.volume())
        out += "order " + std::to_string(id) + " traded " + std::to_string(it->second.trade_volume()) + "; ";
    }
    for (int id : rests) {
      const auto it = orders.find(id);
      if (it == orders.end() || it->second.trade_volume() != 0 || Final(it->second.status()))
        out += "resting order " + std::to_string(id) + " not left working alone; ";
    }
    for (const auto& line : InvestorLogs(*services_, investor_id_)) {
      if (line.find("已失败的订单收到成交") != std::string::npos ||
          line.find("订单编号出现重复") != std::string::npos)
        out += "investor log: " + line + "; ";
    }
    if (ReadAll(LifeLog()).find("订单编号出现重复") != std::string::npos)
      out += "the gateway saw a repeated id; ";
    return out;
  }

  // The drill's orders in the gateway's journals: how many filled, how many still open.
  std::pair<int, int> JournalState() const {
    std::pair<int, int> out{0, 0};
    for (const auto& path : JournalFiles()) {
      std::string error;
      auto opened = quorvel::gateway::OrderJournal::Open(path, &error);
      if (!opened) continue;
      for (const auto& order : opened->Load(opened->LatestDay()).orders) {
        if (order.strategy_id != strategy_id_) continue;
        if (!order.Final())
          ++out.second;
        else if (order.filled_qty > 0)
          ++out.first;
      }
    }
    return out;
  }

  // An order of `shape` to the trading centre (through `trading`, the drill's own channel unless
  // given): the id it was answered with, nullopt when it was not taken.
  std::optional<int> Send(const OrderShape& shape, strategy::StrategyService::Stub* trading = nullptr) {
    strategy::CreateOrderReq req;
    req.set_strategy_id(strategy_id_);
    req.set_order_id(++next_order_id_);
    ++sent_.asked;
    req.set_symbol(shape.symbol);
    req.set_openclose(shape.openclose);
    req.set_buysell(shape.buysell);
    req.set_order_type(shape.type);
    req.set_price(shape.price);
    req.set_volume(shape.volume);
    strategy::CreateOrderRsp rsp;
    // A trading centre that is down (the services starting again) is asked again, as a
    // strategy would, unless the order went in before they died: an answer lost on the way is
    // not asked again, or one order would be booked twice.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(options_.settle_seconds);
    for (;;) {
      grpc::ClientContext context;
      context.set_deadline(std::chrono::system_clock::now() + 10s);
      const grpc::Status status = (trading ? *trading : *centre_.trading).CreateOrder(&context, req, &rsp);
      // A login from before the services started again is asked for again, as a strategy would.
      if (status.ok() && rsp.code() == kNotLoggedIn && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(100ms);
        centre_.LogIn(services_->Address("strategy_center"));
        continue;
      }
      if (status.ok()) break;
      // UNAVAILABLE is also what a call gets whose services died after they took it and before
      // their answer left: once they answer again, their records tell whether it went in.
      const std::optional<bool> held = HeldAfterFailedCall(*services_, strategy_id_, req.order_id(), until);
      if (held.value_or(false)) {
        Progress("order " + std::to_string(req.order_id()) +
                 " went in, its answer lost: " + status.error_message());
        return sent_.Add(req.order_id());
      }
      if (status.error_code() != grpc::StatusCode::UNAVAILABLE || !held ||
          std::chrono::steady_clock::now() > until) {
        Progress("order " + std::to_string(req.order_id()) + " not taken: " + status.error_message());
        return std::nullopt;
      }
      std::this_thread::sleep_for(100ms);
    }
    // The centre answers an id it gave before (in this life or, by its ids file, an earlier one)
    // with the next free one; the drill's ids go on past it, so that an id it asks about after a
    // failed call is never another order's.
    if (rsp.order_id() != req.order_id()) {
      Progress("order " + std::to_string(req.order_id()) + " answered as order " +
               std::to_string(rsp.order_id()));
      for (int next = next_order_id_.load();
           rsp.order_id() > next && !next_order_id_.compare_exchange_weak(next, rsp.order_id());) {
      }
    }
    return sent_.Add(rsp.order_id());
  }

  void Cancel(int order_id) {
    strategy::CancelOrderReq req;
    req.set_strategy_id(strategy_id_);
    req.set_order_id(order_id);
    strategy::CancelOrderRsp rsp;
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + 10s);
    centre_.trading->CancelOrder(&context, req, &rsp);
  }

  std::map<int, datacenter::StrategyOrder> Orders() const {
    return ServedOrders(*services_, strategy_id_).value_or(std::map<int, datacenter::StrategyOrder>{});
  }
  GatewayView Gateway() const { return GatewayOf(*services_, investor_id_); }

  enum class Event {
    kKill,
    kOrderChannel,
    kMessageCentre,
    kFreeze,
    kDamageJournal,
    kDoubleStart,
    kRestartSandbox
  };

  // Runs one kill or service restart on the worker thread; false while the
  // last one is still waiting for the gateway to come back.
  bool Fire(Event event, int delay_ms, int down_ms) {
    if (busy_.load()) return false;
    if (worker_) worker_->join();
    busy_ = true;
    worker_.emplace([this, event, delay_ms, down_ms] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      switch (event) {
        case Event::kKill:
          KillAndRestart();
          break;
        case Event::kOrderChannel:
        case Event::kMessageCentre:
          RestartService(event == Event::kOrderChannel ? Service::kOrderChannel : Service::kMessageCentre,
                         std::chrono::milliseconds(down_ms));
          break;
        case Event::kFreeze:
          Freeze();
          break;
        case Event::kDamageJournal:
          DamageJournal();
          break;
        case Event::kDoubleStart:
          DoubleStart();
          break;
        case Event::kRestartSandbox:
          RestartSandbox(std::chrono::milliseconds(down_ms));
          break;
      }
      busy_ = false;
    });
    return true;
  }

  void JoinWorker() {
    if (worker_) worker_->join();
    worker_.reset();
  }

  // The orders in a steady stream; the kills and the service restarts fall
  // at random orders, each after a random few milliseconds, so orders and
  // cancels are in flight. One runs at a time: an event whose moment comes
  // while the gateway is not yet back from the last one waits for it, the
  // orders going on.
  void Stream() {
    const int restarts = options_.restarts < 0 ? options_.kills : options_.restarts;
    std::vector<Event> extra;
    for (const auto& [event, count] : {std::pair{Event::kFreeze, options_.freezes},
                                       std::pair{Event::kDamageJournal, options_.damaged_journals},
                                       std::pair{Event::kDoubleStart, options_.double_starts},
                                       std::pair{Event::kRestartSandbox, options_.sandbox_restarts}}) {
      for (int k = 0; k < count; ++k) extra.push_back(event);
    }
    const int events = std::min(options_.kills + restarts + static_cast<int>(extra.size()),
                                std::max(0, options_.orders - 2));
    // Moments in the first nine tenths of the stream, so that deferred ones still meet orders.
    std::uniform_int_distribution<int> where(1, std::max(1, options_.orders * 9 / 10));
    std::set<int> moments;
    while (static_cast<int>(moments.size()) < events) moments.insert(where(random_));
    std::vector<Event> kinds;
    for (Event event : extra) {
      if (static_cast<int>(kinds.size()) < events) kinds.push_back(event);
    }
    for (int k = 0; k < options_.kills && static_cast<int>(kinds.size()) < events; ++k)
      kinds.push_back(Event::kKill);
    // The two services take turns, the first drawn.
    int turn = std::uniform_int_distribution<int>(0, 1)(random_);
    while (static_cast<int>(kinds.size()) < events)
      kinds.push_back(turn++ % 2 == 0 ? Event::kOrderChannel : Event::kMessageCentre);
    std::shuffle(kinds.begin(), kinds.end(), random_);
    std::map<int, Event> plan;
    auto kind = kinds.begin();
    for (int at : moments) plan.emplace(at, *kind++);

    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> delay_ms(0, 40);
    std::uniform_int_distribution<int> down_ms(20, 800);
    std::deque<Event> due;
    std::vector<int> resting;
    for (int i = 0; i < options_.orders; ++i) {
      if (const auto at = plan.find(i); at != plan.end()) due.push_back(at->second);
      if (!due.empty() && Fire(due.front(), delay_ms(random_), down_ms(random_))) due.pop_front();
      // Once the gateway is away, the stream waits for it after a short burst,
      // so most orders meet a gateway rather than the centre's refusal.
      if (!Gateway().connected) {
        if (++down_burst_ > 10) {
          const auto waited_from = std::chrono::steady_clock::now();
          JoinWorker();
          const std::chrono::seconds limit(options_.settle_seconds);
          const bool back = WaitForGateway(limit);
          Progress("order " + std::to_string(i) + " of the stream waited for the gateway: " +
                   (back ? "back " : "NOT back ") + TookText(MsSince(waited_from), limit));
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
      // Now and then the market takes part of a resting order.
      if (roll >= 95 && broker_->PartFill()) ++part_fills_;
      // Buys and sells, opens and closes, as far as the broker takes them.
      OrderKind kind;
      kind.fill = !broker_->Rests() || roll % 2 == 0;
      const int side = percent(random_);
      kind.sell = side < 40;
      kind.close = side < 15 || (side >= 40 && side < 50);
      const OrderShape shape =
          broker_->Shape(kind).value_or(kind.fill ? broker_->FillingOrder() : broker_->RestingOrder());
      if (auto id = Send(shape); id && !kind.fill) resting.push_back(*id);
      std::this_thread::sleep_for(std::chrono::milliseconds(broker_->PaceMs()));
    }
    // Events the stream outran: each still runs, with the last orders unsettled.
    for (Event event : due) {
      JoinWorker();
      Fire(event, delay_ms(random_), down_ms(random_));
    }
    JoinWorker();
  }

  // The stream is over: the gateway is back, every order still working is
  // cancelled (again, while a cancel is pending too long), and the orders
  // settle.
  void Settle() {
    const auto settle_start = std::chrono::steady_clock::now();
    const std::chrono::seconds limit(options_.settle_seconds);
    const auto until = settle_start + limit;
    const bool back = WaitForGateway(limit);
    Progress(std::string("settling: the gateway ") + (back ? "there " : "NOT there ") +
             TookText(MsSince(settle_start), limit));
    int cancels = 0, cancels_again = 0;
    bool settled = false;
    // Each cancel brings the gateway work and frames: an order is cancelled again only when
    // its last cancel stayed unanswered this long (it may have died with a gateway's life).
    constexpr auto kCancelAgain = 15s;
    std::map<int, std::chrono::steady_clock::time_point> cancelled;
    while (std::chrono::steady_clock::now() < until) {
      const auto served = ServedOrders(*services_, strategy_id_);
      std::vector<int> open;
      for (const auto& [id, order] : served.value_or(std::map<int, datacenter::StrategyOrder>{})) {
        if (!Final(order.status())) open.push_back(id);
      }
      if (served && open.empty()) {
        settled = true;
        break;
      }
      const auto now = std::chrono::steady_clock::now();
      for (int id : open) {
        auto last = cancelled.find(id);
        if (last != cancelled.end() && now - last->second < kCancelAgain) continue;
        ++(last == cancelled.end() ? cancels : cancels_again);
        Cancel(id);
        cancelled[id] = now;
      }
      // Until every order is final, looking again for cancels due every 2 s.
      WaitFor(
          [&] {
            for (const auto& [id, order] : Orders()) {
              if (!Final(order.status())) return false;
            }
            return true;
          },
          2s);
    }
    Progress(std::string("settling: every order ") + (settled ? "final " : "NOT final ") +
             TookText(MsSince(settle_start), limit) + "; " + std::to_string(cancels) + " cancelled, " +
             std::to_string(cancels_again) + " cancelled again");
    // Late reports of the broker still arrive: wait until the books stay still.
    constexpr auto kStillLimit = 10s;
    const auto still_start = std::chrono::steady_clock::now();
    const bool still =
        WaitForStill([&] { return BookedFills() * 1000003 + broker_->BrokerFills(); }, 500ms, kStillLimit);
    Progress(std::string("fills ") + (still ? "still " : "still changing ") +
             TookText(MsSince(still_start), kStillLimit));
  }

  int64_t BookedFills() const {
    int64_t booked = 0;
    for (const auto& [id, order] : Orders()) booked += order.trade_volume();
    return booked;
  }

  int Report() {
    // The booked orders are what the state folder kept; the services must serve the same.
    std::string state_error;
    const auto orders =
        OrdersKeptIn(world_options_.state_dir, strategy_id_, dir_ / "state-read-back", &state_error);
    std::ostringstream detail;
    const int state_differences = StateDifferences(Orders(), orders, state_error, detail);
    int final_states = 0, without = 0, doubled = 0, refused = 0;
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
    const auto by_count = RefusalReasons(orders);
    for (size_t i = 0; i < by_count.size() && i < 5; ++i) {
      Progress("refused " + std::to_string(by_count[i].first) + "×: " + by_count[i].second);
    }
    const int lost_sends = sent_.count - static_cast<int>(orders.size());
    int64_t booked = 0;
    for (const auto& [id, order] : orders) booked += order.trade_volume();
    const int64_t broker = broker_->BrokerFills();
    // Orders a killed life left unfinished: failed by a later one because the
    // broker never had them, or taken on (its cancel works, its fills booked).
    int never_sent = 0, reconciled = 0;
    for (const auto& [id, order] : orders) {
      const bool failed_unsent = order.status() == kRejected && NeverSentText(order.status_msg());
      if (failed_unsent) ++never_sent;
      if (in_flight_.count(id) && !failed_unsent) ++reconciled;
    }
    const int lost = without + std::max(0, lost_sends);
    const int services_not_back = order_channel_.not_back + message_centre_.not_back;
    lock.unlock();
    const Comparison compared = Compare(orders);
    lock.lock();
    int silent_refusals = 0, journal_refusals = 0;
    for (const auto& [id, order] : orders) {
      if (order.status() != kRejected) continue;
      silent_refusals += order.status_msg() == "交易网关无响应" ? 1 : 0;
      journal_refusals += order.status_msg().find("无法记录订单") != std::string::npos ? 1 : 0;
    }
    const int extra_failed = extra_.freezes.failed + extra_.double_starts.failed +
                             extra_.damaged_journals.failed + extra_.sandbox_restarts.failed;
    const bool pass = without == 0 && doubled == 0 && lost_sends == 0 && booked == broker &&
                      services_not_back == 0 && compared.differences == 0 && extra_failed == 0 &&
                      state_differences == 0;
    const LogCounts logs = CountRecoveryLines();
    std::cout << "gateway " << options_.gateway << "\n"
              << "  orders                  " << orders.size() << "\n"
              << "  kills                   " << kills_ << "\n"
              << "  order channel restarts  " << BackText(order_channel_) << "\n"
              << "  message centre restarts " << BackText(message_centre_) << "\n"
              << "  reconciled              " << reconciled << " (of " << in_flight_.size()
              << " unfinished in a killed life's journal)\n"
              << "  failed as never sent    " << never_sent << "\n"
              << "  lost                    " << lost << "\n"
              << "  doubled                 " << doubled << "\n"
              << "  refused (all)           " << refused << "\n"
              << "  broker / booked fills   " << broker << " / " << booked << "\n"
              << "  not taken (centre down) " << sent_.asked.load() - sent_.count.load() << "\n"
              << "  orders compared         " << compared.compared << " (" << compared.at_broker
              << " at the broker); differences " << compared.differences << ", orphans " << compared.orphans
              << ", unknown to the journals " << compared.unknown << "\n"
              << "  partial fills made      " << part_fills_ << "\n"
              << "  freezes                 " << Tallied(extra_.freezes, "noticed in")
              << "; refused 交易网关无响应 " << silent_refusals << "\n"
              << "  double starts           " << Tallied(extra_.double_starts, "") << "\n"
              << "  damaged journals        " << Tallied(extra_.damaged_journals, "")
              << "; refused 无法记录订单 " << journal_refusals << "; refused to start "
              << extra_.refused_starts << "\n"
              << "  sandbox restarts        " << Tallied(extra_.sandbox_restarts, "back in") << "\n"
              << "  state folder            " << orders.size() << " orders read back; differences "
              << state_differences << "\n"
              << "  [恢复] lines in logs     " << logs.lines << " in " << logs.lives_with_lines << " of "
              << logs.lives << " lives; 继续跟踪 " << logs.tracked_on << ", 置为失败 " << logs.failed << "\n"
              << "  result                  " << (pass ? "pass" : "FAIL") << std::endl;
    std::cout << "row\t" << options_.gateway << "\t" << orders.size() << "\t" << kills_ << "\t"
              << final_states << "\t" << without << "\t" << doubled << "\t" << refused << "\t" << broker
              << "\t" << booked << "\t" << (pass ? "pass" : "FAIL") << "\t" << order_channel_.restarts << "\t"
              << message_centre_.restarts << "\t" << reconciled << "\t" << never_sent << "\t" << lost << "\t"
              << extra_.freezes.count << "\t" << extra_.double_starts.count << "\t"
              << extra_.damaged_journals.count << "\t" << extra_.sandbox_restarts.count << "\t"
              << compared.compared << "\t" << compared.differences << "\t" << compared.orphans << std::endl;
    if (!pass) {
      std::cerr << "fault-drill " << options_.gateway << ": " << detail.str();
      std::cerr << AcceptedAgainstRecords(sent_.Ids(), orders);
      if (sent_.asked.load() != sent_.count.load())
        std::cerr << "  " << sent_.asked.load() - sent_.count.load()
                  << " orders the trading centre never took\n";
      if (services_not_back != 0)
        std::cerr << "  " << services_not_back << " service restarts the gateway did not come back from\n";
      if (extra_failed != 0)
        std::cerr << "  " << extra_failed
                  << " freezes, second copies, damaged journals or sandbox restarts failed\n";
      std::cerr << compared.detail;
      std::cerr << Tail();
    }
    // The push sink takes the lock on the services' reader thread, which their stop joins.
    lock.unlock();
    {
      std::lock_guard gateway_lock(gateway_mu_);
      if (gateway_) gateway_->Stop(3000);
    }
    services_->Stop();
    if (pass && options_.dir.empty()) fs::remove_all(dir_);
    return pass ? 0 : 1;
  }

  // Each order at the broker against the trading centre's record of it: the
  // broker's orders are found by the keys the journals gave them. A record
  // whose final state or filled quantity differs from the broker's, a final
  // record whose order still works at the broker (an orphan), two broker
  // orders for one record, and a broker order with fills or still working
  // that no journal names are differences. Every order is listed on stdout
  // ("order\t...": id, the centre's status and filled, the broker's state and filled).
  struct Comparison {
    int compared = 0;
    int at_broker = 0;
    int differences = 0;
    int orphans = 0;
    int unknown = 0;
    std::string detail;
  };
  Comparison Compare(const std::map<int, datacenter::StrategyOrder>& orders) {
    NoteJournals(false);
    Comparison out;
    std::ostringstream detail;
    struct AtBroker {
      int orders = 0;
      bool working = false;
      int64_t filled = 0;
      std::string state;
      double value = 0;  // price times quantity of the fills whose price the broker tells
      int64_t priced = 0;
    };
    std::map<int, AtBroker> by_order;
    std::map<std::string, std::set<int>> keys;
    {
      std::lock_guard lock(seen_mu_);
      keys = broker_keys_;
    }
    // A key two records carry would let one broker order stand for either of them.
    for (const auto& [key, ids] : keys) {
      if (ids.size() < 2) continue;
      ++out.differences;
      detail << "  key " << key << " is carried by " << ids.size() << " records:";
      for (int id : ids) detail << " " << id;
      detail << "\n";
    }
    for (const auto& held : broker_->BrokerOrders()) {
      std::optional<int> id;
      for (const auto& key : held.keys) {
        const auto found = keys.find(key);
        if (found != keys.end() && found->second.size() == 1) {
          id = *found->second.begin();
          break;
        }
      }
      if (!id) {
        if (held.working || held.filled > 0) {
          ++out.unknown;
          ++out.differences;
          detail << "  broker order " << (held.keys.empty() ? "?" : held.keys.front()) << " (" << held.state
                 << ", filled " << held.filled << (held.working ? ", working" : "")
                 << ") is no order any journal names\n";
        }
        continue;
      }
      auto& at = by_order[*id];
      ++at.orders;
      at.working = at.working || held.working;
      at.filled += held.filled;
      if (held.filled > 0 && held.avg_price > 0) {
        at.value += held.avg_price * static_cast<double>(held.filled);
        at.priced += held.filled;
      }
      at.state += (at.state.empty() ? "" : "+") + held.state;
    }
    out.at_broker = static_cast<int>(by_order.size());
    for (const auto& [id, order] : orders) {
      ++out.compared;
      const auto at = by_order.find(id);
      const AtBroker broker = at == by_order.end() ? AtBroker{0, false, 0, "none", 0, 0} : at->second;
      // The centre's price is that of its fills (the average the records keep).
      const double broker_price = broker.priced > 0 ? broker.value / static_cast<double>(broker.priced) : 0;
      std::cout << "order\t" << id << "\t" << order.status() << "\t" << order.trade_volume() << "\t"
                << broker.state << (broker.working ? " (working)" : "") << "\t" << broker.filled << "\n";
      std::string why;
      if (broker.orders > 1) {
        why = "placed " + std::to_string(broker.orders) + " times at the broker";
      } else if (broker.working && Final(order.status())) {
        ++out.orphans;
        why = "an orphan: final at the centre, still working at the broker";
      } else if (broker.filled != order.trade_volume()) {
        why = "filled " + std::to_string(broker.filled) + " at the broker, " +
              std::to_string(order.trade_volume()) + " booked";
      } else if (order.status() == kFilled && order.trade_volume() < order.volume()) {
        why = "filled at the centre with " + std::to_string(order.trade_volume()) + " of " +
              std::to_string(order.volume());
      } else if (order.status() == kCancelled && order.volume() > 0 &&
                 order.trade_volume() == order.volume()) {
        why = "cancelled at the centre with every lot traded";
      } else if (broker.priced == broker.filled && broker.filled > 0 &&
                 std::fabs(order.trade_price() - broker_price) > 1e-6 * std::max(1.0, broker_price)) {
        why = "traded at " + std::to_string(broker_price) + " at the broker, booked at " +
              std::to_string(order.trade_price());
      }
      if (!why.empty()) {
        ++out.differences;
        detail << "  order " << id << ": " << why << " (centre status " << order.status() << " "
               << order.status_msg() << ", broker " << broker.state << ")\n";
      }
    }
    for (const auto& [id, at] : by_order) {
      if (!orders.count(id)) {
        ++out.differences;
        detail << "  order " << id << " is at the broker (" << at.state
               << ") but not in the centre's records\n";
      }
    }
    std::cout.flush();
    out.detail = detail.str();
    return out;
  }

  // The gateway's own `[恢复]` lines in the lives' logs (a gateway that
  // does not write its log there leaves them empty).
  struct LogCounts {
    int lives = 0;
    int lives_with_lines = 0;
    int lines = 0;
    int tracked_on = 0;
    int failed = 0;
  };
  LogCounts CountRecoveryLines() const {
    LogCounts out;
    for (int life = 0; life <= kills_; ++life) {
      std::ifstream in(broker_->home() / ("life-" + std::to_string(life) + ".log"));
      if (!in) continue;
      ++out.lives;
      bool any = false;
      for (std::string line; std::getline(in, line);) {
        if (line.find("[恢复]") == std::string::npos) continue;
        any = true;
        ++out.lines;
        if (line.find("继续跟踪") != std::string::npos) ++out.tracked_on;
        if (line.find("置为失败") != std::string::npos && line.find("对账完成") == std::string::npos)
          ++out.failed;
      }
      if (any) ++out.lives_with_lines;
    }
    return out;
  }

  // Where the run's files are, and the ends of the gateway's last life's log and of the
  // services' log.
  std::string Tail() const {
    return "  gateway files: " + broker_->home().string() + "\n  the end of " + LifeLog().string() + ":\n" +
           LastLines(LifeLog(), 30) + "  the end of " + (dir_ / "services.log").string() + ":\n" +
           LastLines(dir_ / "services.log", 30);
  }

  Options options_;
  std::mt19937 random_;
  Display display_;
  zov::ManualClock clock_{MorningMs()};
  sandbox::SandboxOptions world_options_;
  // The broker's own services (the CTP front), which no restart of the services touches.
  struct Exchange {
    std::unique_ptr<sandbox::Sandbox> world;
    sandbox::LiveServices live;
  } exchange_;
  // The services' first life, in this process (see HandOver); then the services' process.
  std::unique_ptr<sandbox::Sandbox> world_;
  std::unique_ptr<ServicesProcess> services_;
  sandbox::InvestorRecord investor_;  // the broker's investor, as the services' database has it
  std::unique_ptr<DrillBroker> broker_;
  fs::path dir_;
  int investor_id_ = 0;
  int strategy_id_ = 0;
  // The drill's login at the trading centre: one channel, the token of the world's life.
  struct Centre {
    std::shared_ptr<sandbox::testing::SessionTokenHolder> token =
        std::make_shared<sandbox::testing::SessionTokenHolder>();
    std::unique_ptr<strategy::StrategyService::Stub> trading;
    void LogIn(const std::string& strategy_center) {
      if (auto logged_in = DemoLogin(strategy_center)) token->Set(*logged_in);
    }
  } centre_;
  std::mutex gateway_mu_;  // the stream's thread and the event worker both reach the process
  std::optional<zov::os::Process> gateway_;
  std::atomic<int> next_order_id_{0};
  // The ids the trading centre answered the drill's orders with.
  struct AcceptedOrders {
    std::atomic<int> asked{0};  // orders the drill sent, answered or not
    std::atomic<int> count{0};
    mutable std::mutex mu;
    std::set<int> ids;
    int Add(int id) {
      std::lock_guard lock(mu);
      ids.insert(id);
      ++count;
      return id;
    }
    std::set<int> Ids() const {
      std::lock_guard lock(mu);
      return ids;
    }
  } sent_;
  int part_fills_ = 0;
  std::mt19937 event_random_{options_.seed + 1};
  std::atomic<int> kills_{0};
  int down_burst_ = 0;
  std::optional<std::thread> worker_;  // the running kill or service restart
  std::atomic<bool> busy_{false};
  std::mutex seen_mu_;
  std::map<int, Seen> seen_;
  std::set<int> in_flight_;                           // orders some killed life's journal held unfinished
  std::map<std::string, std::set<int>> broker_keys_;  // the journals' keys of each order
  Restarts order_channel_;  // how long the gateway took to come back from each restart
  Restarts message_centre_;
  Restarts strategy_centre_;
  // The faults beyond kills and service restarts, each counted and timed.
  struct ExtraFaults {
    Tally freezes;
    Tally double_starts;
    Tally damaged_journals;
    int refused_starts = 0;  // lives that stopped at start on a damaged journal
    Tally sandbox_restarts;
  } extra_;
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
        options.orders_given = true;
      } else if (arg == "--kills") {
        options.kills = std::stoi(next());
      } else if (arg == "--host") {
        options.host = next();
      } else if (arg == "--seed") {
        options.seed = static_cast<uint32_t>(std::stoul(next()));
      } else if (arg == "--restarts") {
        options.restarts = std::stoi(next());
      } else if (arg == "--stop-probe") {
        options.stop_probe = true;
      } else if (arg == "--stop-quick") {
        options.stop_quick = true;
      } else if (arg == "--new-life") {
        options.new_life = true;
      } else if (arg == "--lost-answer") {
        options.lost_answer = true;
      } else if (arg == "--stop-by-signal") {
        options.stop_by_signal = true;
      } else if (arg == "--stop-by-message") {
        options.stop_by_message = true;
      } else if (arg == "--freeze") {
        options.freezes = std::stoi(next());
      } else if (arg == "--damage-journal") {
        options.damaged_journals = std::stoi(next());
      } else if (arg == "--double-start") {
        options.double_starts = std::stoi(next());
      } else if (arg == "--restart-sandbox") {
        options.sandbox_restarts = std::stoi(next());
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
                 "[--restarts R] [--freeze N] [--damage-journal N] [--double-start N] [--restart-sandbox N] "
                 "[--host 127.x.y.z] [--seed S] [--dir DIR] [--settle-seconds S] "
                 "[--stop-probe [--stop-by-message|--stop-by-signal]] [--new-life] [--lost-answer]\n";
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  return drill::Drill(options).Run();
}
