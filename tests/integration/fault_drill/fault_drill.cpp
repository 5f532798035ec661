// quorvel-fault-drill: one gateway program takes a stream of strategy orders
// (orders that fill, resting limit orders, cancels) through the sandbox's
// trading centre while it is SIGKILLed and started again at random moments;
// then every order must end in exactly one final state and the broker's fills
// must equal the fills the trading centre booked. The order channel and the
// message centre are stopped and started again at random moments too.
//
//   quorvel-fault-drill --gateway ctp|mt5|qmt|sp|ib [--orders N] [--kills K] [--restarts R]
//                       [--host 127.0.0.1] [--seed S] [--dir DIR] [--settle-seconds S]
//   quorvel-fault-drill --gateway G --stop-probe [--stop-quick] [--stop-by-message] [--host ...]
//
// The sandbox's services, the simulated broker and an Xvfb display run in
// this process on free ports of the loopback address given; the investor id
// is the run's own. Prints the gateway's table, one tab-separated result row
// ("row\t...") and exits 0 when nothing was lost or doubled, 1 when
// something was, 2 when the drill could not run.
//
// --stop-probe instead times a remote stop (the owner's stop at the strategy
// centre, or with --stop-by-message INVESTOR_STOPPING at the message centre
// alone) of a fresh gateway and of one that reconnected after an order
// channel, message centre or strategy centre restart, or all three: one
// "stop\t..." row each; exits 1 when a stop is not an exit 0 within the
// launcher's 2.5 s.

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

#include "drill_brokers.h"
#include "message_push.pb.h"
#include "quorvel/gateway/order_journal.h"
#include "sandbox/core/password_digest.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/live_services/live_services.h"
#include "sandbox/testing/session_channel.h"
#include "strategy.grpc.pb.h"
#include "strategy_center.grpc.pb.h"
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
  int restarts = -1;         // order channel and message centre restarts; -1: as many as kills
  bool stop_probe = false;
  bool stop_by_message = false;  // the probe's stop as INVESTOR_STOPPING alone, not the owner's stop
  bool stop_quick = false;       // the probe's first and last rounds only (the suite's short form)
};

// Texts of the trading centre's record for an order a restarted gateway
// failed because the broker never received it.
bool NeverSentText(const std::string& text) {
  for (const char* mark : {"未送达柜台", "经纪商无此订单", "QMT端无此订单"}) {
    if (text.find(mark) != std::string::npos) return true;
  }
  return false;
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
    broker_ = MakeBroker(options_.gateway, *world_, live_, bin, dir_, options_.host);
    if (!broker_) return Fail("unknown gateway \"" + options_.gateway + "\"");
    auto prepared = broker_->Prepare();
    if (!prepared.ok()) return Fail(prepared.message());
    CreateStrategy();
    if (options_.stop_probe) return StopProbe();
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
    trading_ = strategy::StrategyService::NewStub(sandbox::testing::SessionChannel(
        world_->Address("trading_center"), world_->state().OpenSession(1001)));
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
    std::optional<std::chrono::steady_clock::time_point> since;
    return WaitFor([&] { return live_.engine->GatewayConnected(investor_id_) && Ready(since); }, limit);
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
    return WaitFor([&] { return live_.engine->GatewayLogin(investor_id_) > after && Ready(since); }, limit);
  }

  std::string StatusChannel() const { return "investorstatus." + std::to_string(investor_id_); }

  // SIGKILL of the gateway alone, as a crash; then the same command again,
  // and its login awaited, so that the next kill meets a gateway that trades.
  void KillAndRestart() {
    const int64_t before = live_.engine->GatewayLogin(investor_id_);
    ::kill(gateway_->pid(), SIGKILL);
    gateway_->WaitFor(5000);
    gateway_.reset();
    NoteInFlight();
    ++kills_;
    Progress("killed (" + std::to_string(kills_) + "), starting again");
    if (!StartGateway()) return;
    if (!WaitForLoginAfter(before, std::chrono::seconds(options_.settle_seconds)))
      Progress("life " + std::to_string(kills_) + " did not log in");
  }

  // The orders the killed life's journal holds unfinished: those a later life must reconcile.
  void NoteInFlight() {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(broker_->home(), ignored)) {
      const std::string name = entry.path().filename().string();
      const bool journal = name.size() > 3 && name.compare(name.size() - 3, 3, ".db") == 0 &&
                           (name.find("-journal-") != std::string::npos || name.rfind("futuresgw-", 0) == 0);
      if (!journal) continue;
      std::string error;
      auto opened = quorvel::gateway::OrderJournal::Open(entry.path(), &error);
      if (!opened) continue;
      const auto day = opened->Load(opened->LatestDay());
      std::lock_guard lock(seen_mu_);
      for (const auto& order : day.orders) {
        if (order.strategy_id == strategy_id_ && !order.Final()) in_flight_.insert(order.order_id);
      }
    }
  }

  enum class Service { kOrderChannel, kMessageCentre, kStrategyCentre };

  // Stops a service of the world and starts it again on its port after
  // `down`; then waits until the gateway is back with it.
  bool RestartService(Service which, std::chrono::milliseconds down) {
    sandbox::SandboxService* service =
        which == Service::kOrderChannel ? static_cast<sandbox::SandboxService*>(live_.order_channel)
        : which == Service::kMessageCentre
            ? static_cast<sandbox::SandboxService*>(live_.message_center)
            : static_cast<sandbox::SandboxService*>(&world_->strategy_center());
    const int64_t before = live_.engine->GatewayLogin(investor_id_);
    const int port = service->Port();
    service->Stop();
    std::this_thread::sleep_for(down);
    const auto started_at = std::chrono::steady_clock::now();
    for (int tries = 0;; ++tries) {
      if (service->Start(options_.host, port).ok()) break;
      if (tries == 50) {
        Progress("cannot start " + service->Name() + " again on its port");
        return false;
      }
      std::this_thread::sleep_for(100ms);
    }
    const bool back = WaitFor(
        [&] {
          switch (which) {
            case Service::kOrderChannel:
              return live_.engine->GatewayLogin(investor_id_) > before;
            case Service::kMessageCentre:
              return live_.message_center->SubscriberCount(StatusChannel()) > 0;
            case Service::kStrategyCentre:
              return world_->strategy_center().OpenInvestorStreams(investor_id_) > 0;
          }
          return false;
        },
        60s);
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
    Progress(service->Name() + " restarted; gateway " + (back ? "back" : "NOT back") + " after " +
             std::to_string(took.count()) + " ms");
    return back;
  }

  // The investor's owner stops it at the strategy centre, which sends both
  // stop routes (the stream's STOPPING and INVESTOR_STOPPING), as the terminal does.
  bool OwnerStops() {
    grpc::ChannelArguments args;
    args.SetInt("quorvel.own_connection", 1);
    auto centre = strategy_center::StrategyCenterService::NewStub(grpc::CreateCustomChannel(
        world_->Address("strategy_center"), grpc::InsecureChannelCredentials(), args));
    grpc::ClientContext login_context;
    login_context.set_deadline(std::chrono::system_clock::now() + 5s);
    strategy_center::UserLoginReq login;
    login.set_login_id("13800138000");
    login.set_password(sandbox::PasswordDigest("13800138000", "quorvel123"));
    strategy_center::UserLoginRsp logged_in;
    if (!centre->UserLogin(&login_context, login, &logged_in).ok() || logged_in.code() != 0) return false;
    grpc::ClientContext stop_context;
    stop_context.set_deadline(std::chrono::system_clock::now() + 5s);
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
      const int64_t before = live_.engine->GatewayLogin(investor_id_);
      if (!StartGateway() || !WaitForLoginAfter(before, 90s))
        return Fail("the gateway never logged in\n" + Tail());
      if (!WaitFor(
              [&] {
                return live_.message_center->SubscriberCount(StatusChannel()) > 0 &&
                       world_->strategy_center().OpenInvestorStreams(investor_id_) > 0;
              },
              60s))
        return Fail("the gateway never listened at both stop routes\n" + Tail());
      for (Service service : round.restart) {
        if (!RestartService(service, 300ms)) return Fail("the gateway did not come back\n" + Tail());
      }
      std::this_thread::sleep_for(1s);  // settled: whatever follows a login has run
      const auto sent = std::chrono::steady_clock::now();
      if (options_.stop_by_message) {
        message_push::PushMessage stop;
        stop.mutable_investor_status_push()->set_investor_id(investor_id_);
        stop.mutable_investor_status_push()->set_status(message_push::INVESTOR_STOPPING);
        world_->bus().Publish(StatusChannel(), stop.SerializeAsString());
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
    world_->Stop();
    if (ok && options_.dir.empty()) fs::remove_all(dir_);
    return ok ? 0 : 1;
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

  enum class Event { kKill, kOrderChannel, kMessageCentre };

  // Runs one kill or service restart on the worker thread; false while the
  // last one is still waiting for the gateway to come back.
  bool Fire(Event event, int delay_ms, int down_ms) {
    if (busy_.load()) return false;
    if (worker_) worker_->join();
    busy_ = true;
    worker_.emplace([this, event, delay_ms, down_ms] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      if (event == Event::kKill) {
        KillAndRestart();
      } else {
        RestartService(event == Event::kOrderChannel ? Service::kOrderChannel : Service::kMessageCentre,
                       std::chrono::milliseconds(down_ms));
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
    const int events = std::min(options_.kills + restarts, std::max(0, options_.orders - 2));
    // Moments in the first nine tenths of the stream, so that deferred ones still meet orders.
    std::uniform_int_distribution<int> where(1, std::max(1, options_.orders * 9 / 10));
    std::set<int> moments;
    while (static_cast<int>(moments.size()) < events) moments.insert(where(random_));
    std::vector<Event> kinds;
    for (int k = 0; k < std::min(options_.kills, events); ++k) kinds.push_back(Event::kKill);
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
      if (!live_.engine->GatewayConnected(investor_id_)) {
        if (++down_burst_ > 10) {
          JoinWorker();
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
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(options_.settle_seconds);
    WaitForGateway(std::chrono::seconds(options_.settle_seconds));
    // Each cancel brings the gateway work and frames: an order is cancelled again only when
    // its last cancel stayed unanswered this long (it may have died with a gateway's life).
    constexpr auto kCancelAgain = 15s;
    std::map<int, std::chrono::steady_clock::time_point> cancelled;
    while (std::chrono::steady_clock::now() < until) {
      std::vector<int> open;
      for (const auto& [id, order] : Orders()) {
        if (!Final(order.status())) open.push_back(id);
      }
      if (open.empty()) break;
      const auto now = std::chrono::steady_clock::now();
      for (int id : open) {
        auto last = cancelled.find(id);
        if (last != cancelled.end() && now - last->second < kCancelAgain) continue;
        Cancel(id);
        cancelled[id] = now;
      }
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
    const bool pass = without == 0 && doubled == 0 && lost_sends == 0 && booked == broker &&
                      static_cast<int>(orders.size()) == options_.orders && services_not_back == 0;
    const LogCounts logs = CountRecoveryLines();
    auto back = [](const Restarts& r) {
      std::string text = std::to_string(r.restarts);
      if (!r.back_ms.empty()) {
        text += " (back in " + std::to_string(*std::min_element(r.back_ms.begin(), r.back_ms.end())) + "-" +
                std::to_string(*std::max_element(r.back_ms.begin(), r.back_ms.end())) + " ms)";
      }
      if (r.not_back) text += ", " + std::to_string(r.not_back) + " NOT back";
      return text;
    };
    std::cout << "gateway " << options_.gateway << "\n"
              << "  orders                  " << orders.size() << "\n"
              << "  kills                   " << kills_ << "\n"
              << "  order channel restarts  " << back(order_channel_) << "\n"
              << "  message centre restarts " << back(message_centre_) << "\n"
              << "  reconciled              " << reconciled << " (of " << in_flight_.size()
              << " unfinished in a killed life's journal)\n"
              << "  failed as never sent    " << never_sent << "\n"
              << "  lost                    " << lost << "\n"
              << "  doubled                 " << doubled << "\n"
              << "  refused (all)           " << refused << "\n"
              << "  broker / booked fills   " << broker << " / " << booked << "\n"
              << "  [恢复] lines in logs     " << logs.lines << " in " << logs.lives_with_lines << " of "
              << logs.lives << " lives; 继续跟踪 " << logs.tracked_on << ", 置为失败 " << logs.failed << "\n"
              << "  result                  " << (pass ? "pass" : "FAIL") << std::endl;
    std::cout << "row\t" << options_.gateway << "\t" << orders.size() << "\t" << kills_ << "\t"
              << final_states << "\t" << without << "\t" << doubled << "\t" << refused << "\t" << broker
              << "\t" << booked << "\t" << (pass ? "pass" : "FAIL") << "\t" << order_channel_.restarts << "\t"
              << message_centre_.restarts << "\t" << reconciled << "\t" << never_sent << "\t" << lost
              << std::endl;
    if (!pass) {
      std::cerr << "fault-drill " << options_.gateway << ": " << detail.str();
      if (lost_sends != 0)
        std::cerr << "  " << lost_sends << " accepted orders are missing from the records\n";
      if (services_not_back != 0)
        std::cerr << "  " << services_not_back << " service restarts the gateway did not come back from\n";
      std::cerr << "  gateway files: " << broker_->home().string() << "\n";
    }
    // The push sink takes the lock on the order channel's thread, which the world's stop joins.
    lock.unlock();
    if (gateway_) gateway_->Stop(3000);
    world_->Stop();
    if (pass && options_.dir.empty()) fs::remove_all(dir_);
    return pass ? 0 : 1;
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
  std::optional<std::thread> worker_;  // the running kill or service restart
  std::atomic<bool> busy_{false};
  std::mutex seen_mu_;
  std::map<int, Seen> seen_;
  std::set<int> in_flight_;  // orders some killed life's journal held unfinished
  // A service's restarts: how many, how long the gateway took to come back, how often it did not.
  struct Restarts {
    int restarts = 0;
    int not_back = 0;
    std::vector<int> back_ms;
  };
  Restarts order_channel_;
  Restarts message_centre_;
  Restarts strategy_centre_;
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
      } else if (arg == "--restarts") {
        options.restarts = std::stoi(next());
      } else if (arg == "--stop-probe") {
        options.stop_probe = true;
      } else if (arg == "--stop-quick") {
        options.stop_quick = true;
      } else if (arg == "--stop-by-message") {
        options.stop_by_message = true;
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
                 "[--restarts R] [--host 127.x.y.z] [--seed S] [--dir DIR] [--settle-seconds S] "
                 "[--stop-probe [--stop-by-message]]\n";
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  return drill::Drill(options).Run();
}
