// The quorvel-sandbox program: starts, names its ports, answers on all of
// them, and stops cleanly on SIGTERM.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "datacenter.grpc.pb.h"
#include "sandbox/core/password_digest.h"
#include "sandbox/testing/session_channel.h"
#include "strategy.grpc.pb.h"
#include "strategy_center.grpc.pb.h"
#include "test_support.h"
#include "ticks.grpc.pb.h"
#include "zov/os/process.h"

// Handed to posix_spawn, which gives the child just the environment it is passed.
extern char** environ;

namespace sandbox {
namespace {

// The program's stdout, read until "ready" or the deadline.
struct Launched {
  // -1 means there is no process to signal or wait for; the helpers below keep to that.
  pid_t pid = -1;
  std::map<std::string, std::string> addresses;
  // Stays false when the program exits early as well as when the deadline passes, so a test of a
  // refused start can rely on it.
  bool ready = false;
  // Counted from just before the spawn, so process creation is included; 0 unless ready was seen.
  double start_ms = 0;
};

// Blocks until the program says it is ready, ends or runs out of time. A started program's pid is
// returned even when it is not ready, and the caller has to reap it.
Launched Launch(const std::vector<std::string>& extra = {}) {
  Launched out;
  int fds[2];
  if (pipe(fds) != 0) return out;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // Every service on a free port, so a sandbox already running here is no obstacle.
  std::vector<std::string> args = {QUORVEL_SANDBOX_PROGRAM, "--port", "*=0"};
  // Extra arguments follow the wildcard port.
  args.insert(args.end(), extra.begin(), extra.end());
  // The array borrows the strings' own buffers, so args has to be complete before this and outlive
  // the spawn.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto started = std::chrono::steady_clock::now();
  if (posix_spawn(&out.pid, QUORVEL_SANDBOX_PROGRAM, &actions, nullptr, argv.data(), environ) != 0)
    out.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // With this copy closed, the child's exit shows as end of file, and a start that is refused
  // returns at once instead of after 15 s.
  close(fds[1]);
  std::string text;
  char buffer[512];
  // Generous: the promise is about 2 s; a loaded CI box must not fail here.
  const auto deadline = started + std::chrono::seconds(15);
  while (out.pid > 0 && std::chrono::steady_clock::now() < deadline) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fds[0], &set);
    // A silent program wakes the loop ten times a second, so the deadline is kept without a
    // blocking read.
    timeval tv{0, 100000};
    if (select(fds[0] + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    // The search covers all the text so far, because one read may end in the middle of the word.
    if (text.find("ready\n") != std::string::npos) {
      out.ready = true;
      out.start_ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
      break;
    }
  }
  close(fds[0]);
  // Pairs of words are read until "ready", which has no partner and so ends the loop unstored.
  std::istringstream lines(text);
  std::string name, address;
  while (lines >> name >> address) out.addresses[name] = address;
  return out;
}

// A completed TCP connection is the whole test; the error_code form turns a refusal into false
// instead of an exception, and the socket closes on return.
bool Listening(int port) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
  return !ec;
}

// A sandbox that crashed left its redis-server child listening, and the next one reused it.
TEST(ProgramTest, AKilledSandboxTakesItsRedisServerAlong) {
  // This adds the program's redis server on a port of its own choosing, which it prints as
  // qmt_redis.
  Launched program = Launch({"--qmt-redis-port", "0"});
  ASSERT_GT(program.pid, 0);
  ASSERT_TRUE(program.ready) << "no \"ready\" line";
  const std::string address = program.addresses["qmt_redis"];
  const auto colon = address.rfind(':');
  ASSERT_NE(colon, std::string::npos) << address;
  const int port = std::stoi(address.substr(colon + 1));
  // Without this check a server that never listened would pass for one that had gone.
  ASSERT_TRUE(Listening(port));
  ::kill(program.pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(program.pid, &status, 0), program.pid);
  bool gone = false;
  // The server is not this test's child and cannot be waited for, so its port is tried for up to
  // 500 times 20 ms, about 10 s.
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = !Listening(port);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(gone) << "redis-server still listens on " << port;
}

// The demo user's login token at a running program.
std::string DemoLogin(const std::string& strategy_center) {
  // The login sends a digest made from the login id and the password, not the password itself. An
  // empty result stands for both a failed call and a refusal.
  auto stub = strategy_center::StrategyCenterService::NewStub(testing::OwnChannel(strategy_center));
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(3));
  strategy_center::UserLoginReq login;
  login.set_login_id("13800138000");
  login.set_password(PasswordDigest("13800138000", "quorvel123"));
  strategy_center::UserLoginRsp logged;
  // The call's status and the reply's code are separate: a refused login can arrive in a call that
  // succeeded.
  if (!stub->UserLogin(&context, login, &logged).ok() || logged.code() != 0) return {};
  return logged.session_token();
}

// What the program serves of one strategy and one investor: the strategy's name and key,
// the investor's account, the strategy's orders as "id:status:traded".
struct Served {
  // Name and key are joined by a space, so a change in either one shows in a single comparison.
  std::string strategy;
  std::string investor;
  // Kept in the order the service lists them, so a changed order counts as a difference.
  std::vector<std::string> orders;
  bool operator==(const Served&) const = default;
};

// Logs in afresh, so it works for a newly started process too. The map is taken by value because
// operator[] may insert. A call that fails leaves its field empty, and the comparison in the test
// shows it.
Served ServedAt(std::map<std::string, std::string> addresses, int strategy_id, int investor_id) {
  Served out;
  const std::string token = DemoLogin(addresses["strategy_center"]);
  if (token.empty()) return out;
  // A deadline is a point in time, not a length, so it is worked out anew for each call.
  auto deadline = [] { return std::chrono::system_clock::now() + std::chrono::seconds(3); };
  auto centre = strategy_center::StrategyCenterService::NewStub(
      testing::SessionChannel(addresses["strategy_center"], token));
  {
    // A ClientContext serves one call only, hence a scope with its own context for each query.
    grpc::ClientContext context;
    context.set_deadline(deadline());
    strategy_center::QueryStrategyListRsp list;
    centre->QueryStrategyList(&context, strategy_center::QueryStrategyListReq(), &list);
    for (const auto& info : list.strategy_info()) {
      if (info.strategy_id() == strategy_id) out.strategy = info.name() + " " + info.apikey();
    }
  }
  {
    grpc::ClientContext context;
    context.set_deadline(deadline());
    strategy_center::QueryTradeInvestorListReq query;
    query.set_user_id(1001);
    strategy_center::QueryTradeInvestorListRsp list;
    centre->QueryTradeInvestorList(&context, query, &list);
    for (const auto& investor : list.trade_investors()) {
      if (investor.investor_id() == investor_id) out.investor = investor.trade_account();
    }
  }
  grpc::ClientContext context;
  context.set_deadline(deadline());
  datacenter::GetStrategyOrdersReq query;
  query.set_strategy_id(strategy_id);
  datacenter::GetStrategyOrdersRsp orders;
  datacenter::DataCenter::NewStub(testing::SessionChannel(addresses["data_center"], token))
      ->GetStrategyOrders(&context, query, &orders);
  for (const auto& order : orders.strategy_orders()) {
    out.orders.push_back(std::to_string(order.order_id()) + ":" + std::to_string(order.status()) + ":" +
                         std::to_string(order.trade_volume()));
  }
  return out;
}

// Takes the pid by reference and sets it to -1 after reaping, so a second call does nothing and
// cannot hit a process that was later given the same number.
void KillHard(pid_t& pid) {
  // More than a shortcut: kill with -1 would signal every process the user may signal, and with 0
  // the test's own group.
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  pid = -1;
}

// Whatever a failed assertion leaves behind: the program and its state folder.
struct Reaper {
  // A reference, so that after a relaunch into the same object the newer process is the one
  // killed.
  pid_t& pid;
  std::filesystem::path folder;
  ~Reaper() {
    KillHard(pid);
    // The error_code form does not throw on a file system error, which matters in a destructor
    // that may run during a failure.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

// A services process killed with SIGKILL and started again on its state folder serves the
// strategy, the investor and the orders (one filled, one resting) it served before; the
// resting one can still be cancelled, once.
TEST(ProgramTest, ASigkilledSandboxServesItsStrategiesInvestorsAndOrdersAgain) {
  // The test's own pid in the name keeps runs side by side out of each other's folder; the removal
  // below clears what an earlier run with the same pid left.
  const std::filesystem::path state =
      std::filesystem::temp_directory_path() / ("quorvel-program-state-" + std::to_string(::getpid()));
  std::filesystem::remove_all(state);
  // The clock is set to a Monday at 10:00, inside the A-share morning session, so the orders below
  // do not depend on when the test runs. The relaunches use the same arguments.
  const std::vector<std::string> args = {"--state", state.string(), "--clock", "2026-12-28 10:00:00"};
  Launched program = Launch(args);
  // Declared before the first assertion that could leave the test, and after program, so it is
  // destroyed while the pid it refers to still exists.
  Reaper reaper{program.pid, state};
  ASSERT_TRUE(program.ready) << "no \"ready\" line";
  const std::string token = DemoLogin(program.addresses["strategy_center"]);
  ASSERT_FALSE(token.empty());
  auto deadline = [] { return std::chrono::system_clock::now() + std::chrono::seconds(3); };
  auto centre = strategy_center::StrategyCenterService::NewStub(
      testing::SessionChannel(program.addresses["strategy_center"], token));
  {
    grpc::ClientContext context;
    context.set_deadline(deadline());
    strategy_center::CreateStrategyReq create;
    create.set_user_id(1001);
    create.set_run_type(2);
    create.set_name("留存模拟盘");
    create.set_init_cash(1000000);
    strategy_center::CreateStrategyRsp created;
    ASSERT_TRUE(centre->CreateStrategy(&context, create, &created).ok());
    ASSERT_EQ(created.code(), 0) << created.message();
  }
  {
    grpc::ClientContext context;
    context.set_deadline(deadline());
    strategy_center::CreateTradeInvestorReq create;
    create.set_user_id(1001);
    create.set_broker_id("9999");
    create.set_trade_account("kept-" + std::to_string(::getpid()));
    create.set_gateway("ctp");
    create.set_remote_local("local");
    strategy_center::CreateTradeInvestorRsp created;
    ASSERT_TRUE(centre->CreateTradeInvestor(&context, create, &created).ok());
    ASSERT_EQ(created.code(), 0) << created.message();
  }
  // The ids are looked up by the name and account just created. One that is not listed stays 0 and
  // is stopped by the assertions below.
  int strategy_id = 0, investor_id = 0;
  {
    grpc::ClientContext context;
    context.set_deadline(deadline());
    strategy_center::QueryStrategyListRsp list;
    ASSERT_TRUE(centre->QueryStrategyList(&context, strategy_center::QueryStrategyListReq(), &list).ok());
    for (const auto& info : list.strategy_info()) {
      if (info.name() == "留存模拟盘") strategy_id = info.strategy_id();
    }
    grpc::ClientContext investors_context;
    investors_context.set_deadline(deadline());
    strategy_center::QueryTradeInvestorListReq query;
    query.set_user_id(1001);
    strategy_center::QueryTradeInvestorListRsp investors;
    ASSERT_TRUE(centre->QueryTradeInvestorList(&investors_context, query, &investors).ok());
    for (const auto& investor : investors.trade_investors()) {
      if (investor.trade_account() == "kept-" + std::to_string(::getpid()))
        investor_id = investor.investor_id();
    }
  }
  ASSERT_GT(strategy_id, 0);
  ASSERT_GT(investor_id, 0);
  // Captures program by reference, so after the relaunch it dials the new process's port. The
  // token is a parameter because the second life needs a login of its own.
  auto trading = [&](const std::string& session) {
    return strategy::StrategyService::NewStub(
        testing::SessionChannel(program.addresses["trading_center"], session));
  };
  // The market order is expected to fill at once; a buy limit of 0.01 lies far below the price and
  // rests. That gives one order in each state to carry over the kill.
  for (const auto& [type, price] : {std::pair{"MKT", 0.0}, std::pair{"LMT", 0.01}}) {
    grpc::ClientContext context;
    context.set_deadline(deadline());
    strategy::CreateOrderReq order;
    order.set_strategy_id(strategy_id);
    order.set_symbol("sh600000");
    order.set_openclose('O');
    order.set_buysell('B');
    order.set_order_type(type);
    order.set_price(price);
    order.set_volume(100);
    strategy::CreateOrderRsp placed;
    ASSERT_TRUE(trading(token)->CreateOrder(&context, order, &placed).ok());
    ASSERT_EQ(placed.code(), 0) << placed.message();
  }
  const Served before = ServedAt(program.addresses, strategy_id, investor_id);
  // Read as id, status and traded volume: order 1 has status 3 with all 100 traded, and order 2
  // has status 1 with none. The exact match matters, since two empty lists would also compare
  // equal later.
  ASSERT_EQ(before.orders, (std::vector<std::string>{"1:3:100", "2:1:0"}));
  // SIGKILL cannot be caught, so nothing can be saved on the way out: what comes back must already
  // have been in the state folder.
  KillHard(program.pid);

  // Assigned into the same object, which keeps the reaper's reference good; the ports are chosen
  // anew, so addresses from the first life no longer hold.
  program = Launch(args);
  ASSERT_TRUE(program.ready) << "no \"ready\" line after the kill";
  const Served after = ServedAt(program.addresses, strategy_id, investor_id);
  EXPECT_EQ(after.strategy, before.strategy);
  EXPECT_EQ(after.investor, before.investor);
  EXPECT_EQ(after.orders, before.orders);
  // The resting order still rests in this life: its cancel ends it, and only once.
  const std::string again = DemoLogin(program.addresses["strategy_center"]);
  // The first cancel must give code 0 and the second, of the same order, code 3. Both calls
  // succeed as calls; the refusal is in the reply.
  for (int expected_code : {0, 3}) {
    grpc::ClientContext context;
    context.set_deadline(deadline());
    strategy::CancelOrderReq cancel;
    cancel.set_strategy_id(strategy_id);
    cancel.set_order_id(2);
    strategy::CancelOrderRsp cancelled;
    ASSERT_TRUE(trading(again)->CancelOrder(&context, cancel, &cancelled).ok());
    EXPECT_EQ(cancelled.code(), expected_code) << cancelled.message();
  }
  // The cancelled order moves from status 1 to 5 with nothing traded, and the filled one is left
  // as it was.
  EXPECT_EQ(ServedAt(program.addresses, strategy_id, investor_id).orders,
            (std::vector<std::string>{"1:3:100", "2:5:0"}));
  KillHard(program.pid);

  // A damaged state file is refused at start with the reason, never served half.
  {
    // Opening for both reading and writing keeps the contents, where writing alone would empty the
    // file. Twenty bytes from offset 40 are then overwritten in place. The program was killed
    // beforehand, so nothing else is writing, and the scope closes the file before the next start.
    std::fstream records(state / "records", std::ios::in | std::ios::out | std::ios::binary);
    records.seekp(40);
    records.write("XXXXXXXXXXXXXXXXXXXX", 20);
  }
  program = Launch(args);
  // Launch returns here when the program's output ends, normally well before its deadline.
  ASSERT_FALSE(program.ready) << "served a damaged state";
  int status = 0;
  ASSERT_EQ(waitpid(program.pid, &status, 0), program.pid);
  // Already reaped by the wait above, so the reaper must not signal this number again.
  program.pid = -1;
  // Exit status 1 is a refusal by the program itself; a crash would end it by a signal and fail
  // the first half.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

// The operator's key: made at start, in a file of the owner's alone, the only writer of shared data.
void ExpectTheOperatorKeyAlone(std::map<std::string, std::string> addresses) {
  // The fatal assertions need a void function, and they leave this function alone: the calling
  // test goes on to its SIGTERM steps.
  auto deadline = [] { return std::chrono::system_clock::now() + std::chrono::seconds(3); };
  // This printed entry carries a file path in place of an address.
  const std::string key_file = addresses["operator_key"];
  ASSERT_FALSE(key_file.empty());
  struct stat info {};
  ASSERT_EQ(::stat(key_file.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions; 0600 is reading and writing for
  // the owner and nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::string key;
  std::getline(std::ifstream(key_file), key);
  EXPECT_GE(key.size(), 32u);
  auto data = datacenter::DataCenter::NewStub(testing::OwnChannel(addresses["data_center"]));
  // The same update is sent twice, first with no key header at all and then with the key from the
  // file.
  for (const std::string& given : {std::string(), key}) {
    grpc::ClientContext context;
    context.set_deadline(deadline());
    if (!given.empty()) context.AddMetadata("x-operator-key", given);
    datacenter::UpdateHS300StocksReq update;
    update.add_symbols("sh600000");
    datacenter::UpdateHS300StocksRsp updated;
    const grpc::Status status = data->UpdateHS300Stocks(&context, update, &updated);
    // Success must match whether a key was given. A refusal may come as a call status or as an
    // error code in the reply; either makes the left side false.
    EXPECT_EQ(status.ok() && updated.error_code() == 0, !given.empty()) << status.error_message();
  }
}

TEST(ProgramTest, StartsAnswersOnEveryPortAndStopsOnSigterm) {
  Launched program = Launch();
  ASSERT_GT(program.pid, 0);
  ASSERT_TRUE(program.ready) << "no \"ready\" line";
  RecordProperty("start_ms", std::to_string(program.start_ms));
  std::printf("quorvel-sandbox ready after %.0f ms\n", program.start_ms);

  for (const char* name : {"catalog", "strategy_center", "data_center", "ticks_server"}) {
    // Checked before operator[] is used, which would add an empty entry for a missing name.
    ASSERT_TRUE(program.addresses.count(name)) << name;
    EXPECT_EQ(program.addresses[name].find("127.0.0.1:"),
              program.addresses[name].rfind("http://", 0) == 0 ? 7u : 0u);
  }
  auto deadline = [] { return std::chrono::system_clock::now() + std::chrono::seconds(3); };
  {
    grpc::ClientContext context;
    context.set_deadline(deadline());
    // An empty login is enough here, because the call's status is checked and not the reply's
    // code: the point is that the service answers.
    strategy_center::UserLoginRsp reply;
    EXPECT_TRUE(strategy_center::StrategyCenterService::NewStub(
                    testing::OwnChannel(program.addresses["strategy_center"]))
                    ->UserLogin(&context, strategy_center::UserLoginReq(), &reply)
                    .ok());
  }
  {
    grpc::ClientContext context;
    context.set_deadline(deadline());
    datacenter::StocksRsp reply;
    EXPECT_TRUE(datacenter::DataCenter::NewStub(testing::OwnChannel(program.addresses["data_center"]))
                    ->GetStocks(&context, datacenter::StocksReq(), &reply)
                    .ok());
    EXPECT_GE(reply.stocks_size(), 50);
  }
  {
    grpc::ClientContext context;
    context.set_deadline(deadline());
    ticks::KLineDataReq request;
    request.set_symbol("sh600000");
    request.set_ktype("1d");
    request.set_start_dt("20250101");
    request.set_end_dt("20250110");
    ticks::KLineDataRsp reply;
    EXPECT_TRUE(ticks::Ticks::NewStub(testing::OwnChannel(program.addresses["ticks_server"]))
                    ->GetKLineData(&context, request, &reply)
                    .ok());
  }
  {
    // A fresh program gives the demo user a filled strategy list and investor list.
    auto channel = testing::OwnChannel(program.addresses["strategy_center"]);
    auto stub = strategy_center::StrategyCenterService::NewStub(channel);
    grpc::ClientContext login_context;
    login_context.set_deadline(deadline());
    strategy_center::UserLoginReq login;
    login.set_login_id("13800138000");
    login.set_password(PasswordDigest("13800138000", "quorvel123"));
    strategy_center::UserLoginRsp logged;
    ASSERT_TRUE(stub->UserLogin(&login_context, login, &logged).ok());
    ASSERT_EQ(logged.code(), 0);

    grpc::ClientContext strategies_context;
    strategies_context.set_deadline(deadline());
    // The token goes into the metadata by hand here, since this stub's channel was opened before
    // there was one.
    strategies_context.AddMetadata("x-session-token", logged.session_token());
    strategy_center::QueryStrategyListRsp strategies;
    ASSERT_TRUE(
        stub->QueryStrategyList(&strategies_context, strategy_center::QueryStrategyListReq(), &strategies)
            .ok());
    // A set drops repeats, so the comparison asks for each of the five run types at least once and
    // no other, however many strategies there are.
    std::set<int> run_types;
    for (const auto& info : strategies.strategy_info()) run_types.insert(info.run_type());
    EXPECT_EQ(run_types, (std::set<int>{0, 1, 2, 3, 4}));

    grpc::ClientContext investors_context;
    investors_context.set_deadline(deadline());
    investors_context.AddMetadata("x-session-token", logged.session_token());
    strategy_center::QueryTradeInvestorListReq query;
    query.set_user_id(1001);
    strategy_center::QueryTradeInvestorListRsp investors;
    ASSERT_TRUE(stub->QueryTradeInvestorList(&investors_context, query, &investors).ok());
    std::set<std::string> gateways;
    for (const auto& investor : investors.trade_investors()) {
      gateways.insert(investor.gateway());
      EXPECT_EQ(investor.status(), 0) << investor.gateway();
      EXPECT_FALSE(investor.auth_code().empty()) << investor.gateway();
    }
    EXPECT_EQ(gateways, (std::set<std::string>{"ctp", "mt5", "sp", "qmt", "ib"}));
  }
  ExpectTheOperatorKeyAlone(program.addresses);
  {
    const std::string& url = program.addresses["catalog"];
    // stoi stops at the first character that is not a digit, so a path after the port does no
    // harm.
    const int port = std::stoi(url.substr(url.rfind(':') + 1));
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    boost::system::error_code ec;
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
    EXPECT_FALSE(ec) << ec.message();
  }

  ASSERT_EQ(kill(program.pid, SIGTERM), 0);
  int status = 0;
  pid_t done = 0;
  // Polling with WNOHANG for 100 times 50 ms bounds the stop at about 5 s; a blocking wait would
  // hang the test on a program that ignores the signal.
  for (int tries = 0; tries < 100 && done == 0; ++tries) {
    done = waitpid(program.pid, &status, WNOHANG);
    if (done == 0) usleep(50'000);
  }
  if (done == 0) {
    // The forced kill and the wait after it leave neither a running program nor a zombie behind
    // the failure.
    kill(program.pid, SIGKILL);
    waitpid(program.pid, &status, 0);
    FAIL() << "did not stop within 5 s of SIGTERM";
  }
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The lines of `fd` until one starting with `prefix` (returned), or empty at its end or after 15 s.
std::string LineStarting(int fd, const std::string& prefix, std::string& pending) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    // Lines already held are looked at before select, which would otherwise wait for output that
    // has come already.
    for (size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, eol);
      // Lines that do not match are dropped for good, so answers have to be asked for in the order
      // they arrive.
      pending.erase(0, eol + 1);
      if (line.rfind(prefix, 0) == 0) return line;
    }
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval tv{0, 100000};
    if (select(fd + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // At the end of the output a last line without its newline is not returned.
    if (n <= 0) return {};
    pending.append(buffer, static_cast<size_t>(n));
  }
  return {};
}

// A test that runs the services as a process asks them on the program's stdin alone, and the
// program never outlives that pipe.
TEST(ProgramTest, ControlAnswersOnItsPipeAndItsEndStopsTheSandbox) {
  zov::os::SpawnOptions spawn;
  spawn.argv = {QUORVEL_SANDBOX_PROGRAM, "--port", "*=0", "--control"};
  // Stdin must be a pipe: it carries the commands, and closing it is what ends the program.
  spawn.stdin_mode = zov::os::StdioMode::kPipe;
  spawn.stdout_mode = zov::os::StdioMode::kPipe;
  spawn.stderr_mode = zov::os::StdioMode::kNull;
  auto started = zov::os::Process::Spawn(spawn);
  ASSERT_TRUE(started.ok()) << started.message();
  zov::os::Process& program = *started;
  std::string pending;
  // The address lines printed before "ready" are skipped; this test needs none of them.
  ASSERT_EQ(LineStarting(program.stdout_fd(), "ready", pending), "ready");

  struct Case {
    std::string command;
    std::string answer_starts;
  };
  // The number in each expected answer is the row's position counted from 1, so a row put in the
  // middle means renumbering those after it. Failing commands are mixed in, and "unknown command"
  // must come back as an ordinary answer.
  const std::vector<Case> cases = {
      {"gateway 201", "= 1 0 0 0 0 0"},  // the demo CTP investor, no gateway running
      {"orders 5005", "= 2 ok "},        // the demo live strategy's filled round trip
      {"watch 5005", "= 3 ok"},
      {"restart strategy_router 0", "= 4 ok"},
      {"restart no_such_service 0", "= 5 failed no service no_such_service"},
      {"publish investorstatus.201 zz", "= 6 failed not hex"},
      {"rm -rf /", "= 7 failed unknown command"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string tag = std::to_string(i + 1);
    ASSERT_TRUE(program.WriteStdin(tag + " " + cases[i].command + "\n").ok());
    // The space after the tag keeps "= 1 " from matching an answer tagged 10. Each answer is read
    // before the next command goes out.
    const std::string answer = LineStarting(program.stdout_fd(), "= " + tag + " ", pending);
    EXPECT_EQ(answer.rfind(cases[i].answer_starts, 0), 0u) << cases[i].command << ": " << answer;
  }

  // No signal is sent: the end of stdin alone has to stop the program, within 10 s and with a
  // successful exit.
  program.CloseStdin();
  const auto status = program.WaitFor(10000);
  ASSERT_TRUE(status.has_value()) << "still running after its stdin ended";
  EXPECT_TRUE(status->ok());
}
}  // namespace
}  // namespace sandbox
