// The headless runner and the quote-feed client against fake peers: websocket
// peers for the trading centre, message centre and quote feed, a gRPC
// strategy centre, and the simulated SP library.

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "datafeed.pb.h"
#include "fake_strategy_center.h"
#include "fake_ws_server.h"
#include "investor.pb.h"
#include "message_push.pb.h"
#include "quorvel/gateway/message_push_client.h"
#include "quorvel/gateway/sp/data_feed_client.h"
#include "quorvel/gateway/sp/run_sp_dorvan.h"
#include "quorvel/gateway/sp/sp_investor_client.h"
#include "quorvel/gateway/strategy_center_client.h"
#include "sp_sim_fixture.h"
#include "strategy_center.pb.h"
#include "zov/testing/log_capture.h"

namespace quorvel::gateway::sp {
namespace {

// Threads still bearing the program's name: ours. gRPC's name themselves,
// a moment after they start, and come and go on their own.
int OwnThreads() {
  // gRPC threads start under the program's name and change it shortly after; the pause keeps them
  // out of the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
      std::string name;
      std::getline(comm, name);
      // A thread takes its creator's name unless it sets its own, and Linux keeps at most 15
      // characters, which this name just fits. A thread that ended since it was listed leaves the
      // name empty and is not counted.
      count += name == "sp_runner_tests";
    }
    ::closedir(dir);
  }
  return count;
}

std::string HostPort(const std::string& url) {
  return url.substr(std::string("ws://").size());
}

class SpRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SPSIM_PRICE_INTERVAL_MS", "0", 1);
    // Set anew for each test because the engine instance is shared by the process, and one test
    // below points it at an empty folder.
    CStrategyCenter::Instance()->SetLibraryFolder(quorvel::gateway::sp::testing::FullLibraryFolder());
    // Only the login request is answered, with its own login id; a subscription, like a frame that
    // does not parse, gets no reply.
    quote_.SetResponder([](const std::string& frame) -> std::vector<std::string> {
      datafeed::DF_ApiRequest request;
      if (!request.ParseFromString(frame) || request.api() != datafeed::USER_LOGIN) return {};
      datafeed::DF_ApiReply reply;
      reply.set_api(datafeed::USER_LOGIN);
      reply.mutable_user_login()->set_login_id(request.user_login().login_id());
      return {reply.SerializeAsString()};
    });
    // The process id keeps test processes running side by side out of each other's folder; within
    // one process the tests reuse the path after TearDown has removed it.
    dir_ = std::filesystem::temp_directory_path() / ("sp-runner-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The centre's address is written in either case; the first flag only turns the connection on or
  // off. Without the second the file has no SP account, and a run has to ask the strategy centre
  // for one. The fake servers must have their addresses by now, as these go into the file.
  std::string WriteConfig(bool strategy_center, bool yaml_account) {
    std::ofstream out(dir_ / "gw.yml");
    out << "trading_center: {server: '" << router_.Url() << "', investor_id: 31, apikey: KEY31}\n";
    if (yaml_account) out << "sp-trade: {user_id: SPDEMO01, password: YAML-SECRET, app_id: APP}\n";
    out << "message_center: {address: '" << HostPort(message_.Url()) << "', user_id: '31', token: KEY31}\n";
    out << "strategy_center: {address: '" << centre_.Address() << "'}\n";
    out << "strategy-center: {enabled: " << (strategy_center ? "true" : "false") << "}\n";
    out << "datafeed: {address: '" << HostPort(quote_.Url()) << "', symbols: [THSIH5]}\n";
    return (dir_ / "gw.yml").string();
  }

  // The run holds options by reference, so options must outlive it. The future comes from
  // std::async, whose destructor waits for the run to end, so a test has to stop the run before
  // the future goes out of scope.
  std::future<int32_t> Run(SpDorvanRunOptions& options) {
    return std::async(std::launch::async, [&options] { return RunSpDorvanBlocking(options); });
  }

  zov::network::testing::FakeWsServer router_, message_, quote_;
  quorvel::gateway::testing::FakeStrategyCenter centre_;
  std::filesystem::path dir_;
  int host_ = 1;  // stands for a host window: no SIGINT handler
};

// Follows a complete run: the start, the first frames the strategy centre and the quote feed get,
// a stop sent by the strategy centre, and the order of the log lines from reading the
// configuration to the engine's end.
TEST_F(SpRunnerTest, StartsInOrderAndStopsOnStreamStopping) {
  zov::testing::LogCapture log;
  SpDorvanRunOptions options;
  options.config_path = WriteConfig(true, true);
  options.host_window = &host_;
  options.shutdown_cv = std::make_shared<std::condition_variable>();
  std::atomic<bool> ready{false};
  options.engine_ready = &ready;
  auto result = Run(options);
  ASSERT_TRUE(quorvel::gateway::sp::testing::WaitUntil([&] { return ready.load(); })) << log.text();

  // The router's key goes first on the stream; no empty key ever.
  ASSERT_TRUE(centre_.WaitForReceived(1));
  const auto received = centre_.AllReceived();
  ASSERT_TRUE(received[0].message.has_investor_auth());
  EXPECT_EQ(received[0].message.investor_auth().apikey(), "KEY31");
  for (const auto& r : received) {
    if (r.message.has_investor_auth()) {
      EXPECT_FALSE(r.message.investor_auth().apikey().empty());
    }
  }
  // The quote feed logs in as "zov" and subscribes.
  ASSERT_TRUE(quote_.WaitForFrames(2));
  datafeed::DF_ApiRequest login, subscribe;
  ASSERT_TRUE(login.ParseFromString(quote_.Frames()[0]));
  EXPECT_EQ(login.user_login().login_id(), "zov");
  ASSERT_TRUE(subscribe.ParseFromString(quote_.Frames()[1]));
  ASSERT_EQ(subscribe.depth_market().symbol_size(), 1);
  EXPECT_EQ(subscribe.depth_market().symbol(0), "THSIH5");

  strategy_center::PushMessage stopping;
  stopping.mutable_action_status()->set_status(strategy_center::STOPPING);
  ASSERT_TRUE(centre_.Push(stopping));
  // The run is given ten seconds; get() alone would wait without limit.
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), 0);
  EXPECT_FALSE(ready.load());

  const std::vector<std::string> order = {"[启动] 正在读取配置文件",
                                          "[启动] 配置文件读取完成，正在解析...",
                                          "[启动] 本地网关: 交易中心=ws://127.0.0.1:",
                                          "[启动] 正在初始化消息推送客户端",
                                          "[启动] 消息中心登录参数 user_id=31",
                                          "[启动] 消息推送客户端初始化完成",
                                          "[启动] 已使用本地 YAML sp-trade 凭证",
                                          "投资人信息：",
                                          "[启动] 消息中心 websocket 线程已启动",
                                          "[投资人] 启动成功。",
                                          "[退出] 主线程进入等待",
                                          "[退出] 唤醒原因: 策略中心 gRPC PushStream ActionStatus::STOPPING",
                                          "[退出] 开始清理资源...",
                                          "[退出] 行情 WebSocket 已 stop",
                                          "[退出] 交易中心 WebSocket 已 stop",
                                          "[退出] 消息中心 WebSocket 已 stop",
                                          "[投资人] 停止成功。",
                                          "[退出] 策略中心 gRPC 已 stop",
                                          "[退出] SP 交易线程已结束",
                                          "[退出] sp-dorvan 引擎正常退出"};
  const std::string text = log.text();
  // Each search starts where the last line was found, so the lines must come in this order while
  // others may stand between them. An entry need only be part of its line, as with the trading
  // centre's address, which stops before the port.
  std::size_t at = 0;
  for (const auto& line : order) {
    const auto found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line;
    at = found;
  }
  EXPECT_EQ(text.find("YAML-SECRET"), std::string::npos);
  EXPECT_EQ(text.find("KEY31"), std::string::npos);
}

// Runs `run` when it goes out of scope.
struct Teardown {
  // Must not be empty: calling an empty std::function throws, and an exception leaving a
  // destructor ends the process. A copy of the struct would run it a second time.
  std::function<void()> run;
  ~Teardown() { run(); }
};

// The window asks why the engine thread ended only after the run dropped its
// clients: a remote stop must still be known then (else the window stays open
// with its engine stopped), and a new run starts without it.
TEST_F(SpRunnerTest, ARemoteStopIsStillKnownAfterTheRunEnded) {
  enum class Source { kStream, kMessageCentre };
  // The order puts each kind of stop after the other, so the check for a left-over flag sees both;
  // the first pass has no earlier one in this test.
  for (const Source source : {Source::kStream, Source::kMessageCentre, Source::kStream}) {
    SCOPED_TRACE(source == Source::kStream ? "stream STOPPING" : "message centre INVESTOR_STOPPING");
    zov::testing::LogCapture log;
    SpDorvanRunOptions options;
    options.config_path = WriteConfig(true, true);
    options.host_window = &host_;
    options.shutdown_cv = std::make_shared<std::condition_variable>();
    std::atomic<bool> ready{false};
    options.engine_ready = &ready;
    // A failed check must not leave the run waiting: the future's end joins it.
    std::atomic<bool> stop{false};
    options.stop_requested = &stop;
    // The fake servers live through all three passes, so their counts are taken before the run
    // starts; waiting for one more then means this run's own connection.
    const int connections = message_.Connections();
    const int streams = centre_.Streams();
    auto result = Run(options);
    // Declared after the future, so destroyed before it: the stop is set and signalled first, and
    // then the future's destructor can join the run.
    const Teardown end_run{[&] {
      stop = true;
      options.shutdown_cv->notify_all();
    }};
    ASSERT_TRUE(quorvel::gateway::sp::testing::WaitUntil([&] { return ready.load(); })) << log.text();
    // From the second pass on, the flag was raised by the run before and must have been cleared by
    // the time this run is ready.
    EXPECT_FALSE(SpRemoteStopRequested()) << "left over from the run before";
    if (source == Source::kStream) {
      // This run's own stream, not the one the last run closed.
      ASSERT_TRUE(centre_.WaitForStreams(streams + 1));
      strategy_center::PushMessage stopping;
      stopping.mutable_action_status()->set_status(strategy_center::STOPPING);
      ASSERT_TRUE(centre_.Push(stopping));
    } else {
      ASSERT_TRUE(message_.WaitForConnections(connections + 1));
      message_push::PushMessage push;
      push.mutable_investor_status_push()->set_investor_id(31);
      push.mutable_investor_status_push()->set_status(message_push::INVESTOR_STOPPING);
      message_.SendToLatest(push.SerializeAsString());
    }
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(result.get(), 0);
    EXPECT_TRUE(SpRemoteStopRequested());
    // The runner's message centre speaks the SP gateway's own words.
    EXPECT_TRUE(log.Contains("[消息中心] 已注册主线程退出条件变量 shutdown_cv")) << log.text();
    if (source == Source::kMessageCentre) {
      EXPECT_TRUE(log.Contains(
          "[消息中心] 收到退出 sp-dorvan 交易托管通知(INVESTOR_STOPPING)，notify 主线程 shutdown_cv"))
          << log.text();
    }
  }
}

// Frames queued while the trading centre's link was down go out after the
// next login, except refusals: the centre sends their requests again at that
// login, and an old refusal arriving after the new answer would fail an order
// the broker then fills.
TEST(SpInvestorClientTest, AfterALoginQueuedPushesGoOutButOldRefusalsDoNot) {
  zov::network::testing::FakeWsServer centre;
  centre.SetResponder([](const std::string& frame) -> std::vector<std::string> {
    investor::PushMessage in;
    if (!in.ParseFromString(frame) || !in.has_user_login_req()) return {};
    investor::PushMessage reply;
    reply.mutable_user_login_rsp()->set_investor_id(31);
    return {reply.SerializeAsString()};
  });
  auto client = std::make_shared<SpInvestorClient>(nullptr);
  client->SetInvestorId(31);
  client->SetApiKey("KEY31");
  // A code other than 0 makes the answer a refusal.
  auto answer = [](int order_id, int code) {
    investor::PushMessage m;
    m.mutable_create_order_rsp()->set_strategy_id(7);
    m.mutable_create_order_rsp()->set_order_id(order_id);
    m.mutable_create_order_rsp()->set_code(code);
    return m;
  };
  investor::PushMessage state;
  state.mutable_order_push()->set_strategy_id(7);
  state.mutable_order_push()->set_order_id(14);
  state.mutable_order_push()->set_order_status(3);
  // Queued before Connect, so there is no link to send them on yet: a refusal for order 12, an
  // acceptance for 13 and a state for 14.
  client->SendPush(answer(12, 6));
  client->SendPush(answer(13, 0));
  client->SendPush(state);
  ASSERT_TRUE(client->Connect(centre.Url(), 0));
  client->StartIoThread();
  // The login, order 13 and order 14 make three; the refusal for 12 would be a fourth.
  ASSERT_TRUE(centre.WaitForFrames(3));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a late frame would show now
  std::vector<std::string> seen;
  for (const std::string& frame : centre.Frames()) {
    investor::PushMessage m;
    ASSERT_TRUE(m.ParseFromString(frame));
    if (m.has_user_login_req()) seen.push_back("login");
    if (m.has_create_order_rsp()) seen.push_back("answer " + std::to_string(m.create_order_rsp().order_id()));
    if (m.has_order_push()) seen.push_back("push " + std::to_string(m.order_push().order_id()));
  }
  // What is left keeps the order in which it was queued, behind the login.
  EXPECT_EQ(seen, (std::vector<std::string>{"login", "answer 13", "push 14"}));
  client->Stop();
}

// A run whose centre was down leaves its login failure queued; the next run
// logs in, so that line must never reach its stream (the centre would take a
// good start for a failed one).
TEST_F(SpRunnerTest, ALoginFailureAnEarlierRunLeftNeverReachesTheCentre) {
  // Called before this test starts its run, which leaves the line in the queue as a failed earlier
  // run would.
  quorvel::gateway::CStrategyCenterClient::ReportLoginFailure("登录失败, 账号: SPDEMO01, 原因：earlier run");
  zov::testing::LogCapture log;
  SpDorvanRunOptions options;
  options.config_path = WriteConfig(true, true);
  options.host_window = &host_;
  options.shutdown_cv = std::make_shared<std::condition_variable>();
  std::atomic<bool> ready{false};
  options.engine_ready = &ready;
  std::atomic<bool> stop{false};
  options.stop_requested = &stop;
  auto result = Run(options);
  ASSERT_TRUE(quorvel::gateway::sp::testing::WaitUntil([&] { return ready.load(); })) << log.text();
  ASSERT_TRUE(centre_.WaitForReceived(1));
  // Lines go in order: one pushed now arrives after any line queued before it.
  quorvel::gateway::CStrategyCenterClient::Instance()->PushInvestorLog(1, "账号: SPDEMO01, 登录成功");
  // Two messages are enough: the key and the one line. Had the old line been sent, it would be
  // among those received by then, as it was queued earlier.
  ASSERT_TRUE(centre_.WaitForReceived(2));
  stop = true;
  options.shutdown_cv->notify_all();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), 0);
  std::vector<std::string> lines;
  for (const auto& received : centre_.AllReceived()) {
    // A message of another kind yields an empty default investor_log here, so its loop adds
    // nothing.
    for (const auto& line : received.message.investor_log().logs()) lines.push_back(line.log());
  }
  EXPECT_EQ(lines, std::vector<std::string>{"账号: SPDEMO01, 登录成功"});
}

TEST_F(SpRunnerTest, CredentialsFromTheCentreAfterItStopsRefusing) {
  strategy_center::TradeInvestor investor;
  investor.set_trade_account("SPDEMO01");
  investor.set_trade_password("CENTRE-SECRET");
  investor.set_app_id("APPC");
  investor.set_broker_id("spst");
  centre_.SetTradeInvestor(investor, 2);
  zov::testing::LogCapture log;
  SpDorvanRunOptions options;
  // No account in the YAML file, so the centre is the only source.
  options.config_path = WriteConfig(true, false);
  options.host_window = &host_;
  options.shutdown_cv = std::make_shared<std::condition_variable>();
  std::atomic<bool> ready{false};
  options.engine_ready = &ready;
  std::atomic<bool> stop{false};
  options.stop_requested = &stop;
  auto result = Run(options);
  ASSERT_TRUE(quorvel::gateway::sp::testing::WaitUntil([&] { return ready.load(); })) << log.text();
  // The centre was told to refuse two queries, so the third is the one that was answered.
  EXPECT_EQ(centre_.TradeInvestorQueries(), 3);
  EXPECT_TRUE(log.Contains("[启动] 策略中心已返回投资人 31 凭证 broker_id=spst account=SPDEMO01"));
  EXPECT_TRUE(log.Contains("来源=内置 broker_id=spst"));
  // The flag has to be set before the signal, or the waiting run could wake, find nothing and go
  // back to waiting.
  stop = true;
  options.shutdown_cv->notify_all();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), 0);
  EXPECT_TRUE(log.Contains("[退出] 唤醒原因: GUI 菜单停止"));
  EXPECT_FALSE(log.Contains("CENTRE-SECRET"));
}

// At the router login the trading centre sends again every order it never heard answered: the
// gateway logs in only once its journal is read and the broker's books are gone through, so the
// resend meets the order the broker holds instead of a second one or a refusal.
TEST_F(SpRunnerTest, TheRouterLoginWaitsForThePassOverTheBrokersBooks) {
  zov::testing::LogCapture log;
  std::atomic<int> logins{0};
  std::atomic<bool> journal_read{false}, passed{false};
  router_.SetResponder([&](const std::string& frame) -> std::vector<std::string> {
    investor::PushMessage in;
    if (!in.ParseFromString(frame) || !in.has_user_login_req()) return {};
    // Only the state of the log at the first login matters: a later login would find the lines
    // even if the first had come too early.
    if (logins++ == 0) {
      journal_read = log.Contains("[恢复] 订单日志");
      passed = log.Contains("[恢复] 对账完成");
    }
    investor::PushMessage reply;
    reply.mutable_user_login_rsp()->set_investor_id(31);
    return {reply.SerializeAsString()};
  });
  SpDorvanRunOptions options;
  options.config_path = WriteConfig(false, true);
  options.host_window = &host_;
  options.shutdown_cv = std::make_shared<std::condition_variable>();
  std::atomic<bool> ready{false};
  options.engine_ready = &ready;
  std::atomic<bool> stop{false};
  options.stop_requested = &stop;
  auto result = Run(options);
  ASSERT_TRUE(quorvel::gateway::sp::testing::WaitUntil([&] { return logins.load() > 0; })) << log.text();
  EXPECT_TRUE(journal_read.load()) << "logged in to the router before the journal was read";
  EXPECT_TRUE(passed.load()) << "logged in to the router before the pass over the broker's books";
  // The engine takes in the login reply some time after it was sent, so this is polled.
  ASSERT_TRUE(quorvel::gateway::sp::testing::WaitUntil(
      [&] { return CStrategyCenter::Instance()->RouterLogin() == 1; }));
  stop = true;
  options.shutdown_cv->notify_all();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), 0);
}

// With the strategy centre off and no account in the file there is no source of credentials, so
// the run must give up by itself. It is called on the test thread, with nothing set up to stop it.
TEST_F(SpRunnerTest, NoCredentialsReturnsOneWithNothingLeftRunning) {
  zov::testing::LogCapture log;
  const int before = OwnThreads();
  SpDorvanRunOptions options;
  options.config_path = WriteConfig(false, false);
  options.host_window = &host_;
  options.shutdown_cv = std::make_shared<std::condition_variable>();
  EXPECT_EQ(RunSpDorvanBlocking(options), 1);
  EXPECT_TRUE(log.Contains("[启动] strategy-center.enabled=false，跳过 gRPC 连接"));
  EXPECT_TRUE(log.Contains("[启动] 无法获取投资人 SP 凭证: investor_id=31"));
  EXPECT_FALSE(log.Contains("启动成功。"));
  // The stopped message-centre client is replaced on its next use; its idle
  // resolver thread goes with it.
  quorvel::gateway::CMessagePushClient::Instance();
  // Fewer is fine, as a thread left by an earlier test may have ended in the meantime; more would
  // mean that one started since the first count is still there.
  EXPECT_LE(OwnThreads(), before);
}

// The account is in the file, so the start gets past the credentials and fails at the library,
// which the empty folder lacks.
TEST_F(SpRunnerTest, MissingLibraryReportsAndReturnsOne) {
  const auto empty = dir_ / "nolib";
  std::filesystem::create_directories(empty);
  // Overrides what SetUp chose; the next SetUp puts the full folder back.
  CStrategyCenter::Instance()->SetLibraryFolder(empty.string());
  zov::testing::LogCapture log;
  SpDorvanRunOptions options;
  options.config_path = WriteConfig(false, true);
  options.host_window = &host_;
  options.shutdown_cv = std::make_shared<std::condition_variable>();
  EXPECT_EQ(RunSpDorvanBlocking(options), 1);
  EXPECT_TRUE(log.Contains("[error] [投资人] SP 交易引擎启动失败"));
  EXPECT_FALSE(log.Contains("启动成功。"));
}

// Two reasons to stop arrive close together, and the one logged must be the signal, which came
// first.
TEST_F(SpRunnerTest, CtrlCWinsOverInvestorStopping) {
  zov::testing::LogCapture log;
  SpDorvanRunOptions options;
  options.config_path = WriteConfig(false, true);
  options.shutdown_cv = std::make_shared<std::condition_variable>();  // console run
  std::atomic<bool> ready{false};
  options.engine_ready = &ready;
  auto result = Run(options);
  // A SIGINT raised before the runner has its handler in place would by default end the test
  // process.
  ASSERT_TRUE(quorvel::gateway::sp::testing::WaitUntil([&] { return ready.load(); })) << log.text();
  ASSERT_TRUE(message_.WaitForConnections(1));
  // raise() returns only after the handler has run in this thread, so the signal comes before the
  // push.
  std::raise(SIGINT);
  message_push::PushMessage push;
  push.mutable_investor_status_push()->set_investor_id(31);
  push.mutable_investor_status_push()->set_status(message_push::INVESTOR_STOPPING);
  message_.SendToLatest(push.SerializeAsString());
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), 0);
  EXPECT_TRUE(log.Contains("[退出] 唤醒原因: Ctrl+C (SIGINT)"));
}

// Each row gives the arguments and the fields expected of the result. An unknown option or an id
// that is no number makes ok false; --version is ok but asks the caller to exit.
TEST(SpCommandLineTest, ConsoleParser) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    bool ok, exit_now, has_id;
    int32_t id;
  } rows[] = {
      {"id", {"sp-dorvan", "--id", "123"}, true, false, true, 123},
      {"short id", {"sp-dorvan", "-i", "7"}, true, false, true, 7},
      {"none", {"sp-dorvan"}, true, false, false, 0},
      {"version", {"sp-dorvan", "--version"}, true, true, false, 0},
      {"unknown", {"sp-dorvan", "--bogus"}, false, false, false, 0},
      {"not a number", {"sp-dorvan", "--id", "x"}, false, false, false, 0},
  };
  // Not const, because the parser takes char* and is handed the arguments' own buffers.
  for (auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<char*> argv;
    for (auto& a : row.args) argv.push_back(a.data());
    const auto cli = ParseSpDorvanCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(cli.ok, row.ok);
    EXPECT_EQ(cli.exit_now, row.exit_now);
    EXPECT_EQ(cli.has_id, row.has_id);
    if (row.has_id) {
      EXPECT_EQ(cli.id, row.id);
    }
    if (row.exit_now) {
      EXPECT_EQ(cli.output, "sp-varnel v1.0.1.287\n");
    }
  }
}

// Records what the feed client calls back. The counter is raised after the symbol is stored, so a
// test that has seen it reach 3 finds three symbols. It can be polled without the lock, but
// reading the symbols needs the mutex.
struct CountingSpi : IDataFeedSpi {
  std::atomic<int> depth{0};
  std::vector<std::string> symbols;
  std::mutex mu;
  void OnDepthMarketPush(const datafeed::DepthMarketPush& push) override {
    std::lock_guard<std::mutex> lock(mu);
    symbols.push_back(push.symbol());
    ++depth;
  }
  void OnChangePushStatus(const datafeed::ChangePushStatus&) override {}
  void OnKLineData(const datafeed::KLineDataRsp&) override {}
};

// Covers three things on one connection: an empty subscription list still sends a request, one
// batch frame gives a callback for each symbol in it, and a frame that cannot be parsed is logged
// and gives no callback.
TEST(SpDataFeedClientTest, EmptyListSubscribesAndBatchGivesOneCallbackEach) {
  zov::network::testing::FakeWsServer server;
  server.SetResponder([](const std::string& frame) -> std::vector<std::string> {
    datafeed::DF_ApiRequest request;
    if (!request.ParseFromString(frame) || request.api() != datafeed::USER_LOGIN) return {};
    datafeed::DF_ApiReply reply;
    reply.set_api(datafeed::USER_LOGIN);
    return {reply.SerializeAsString()};
  });
  zov::testing::LogCapture log;
  // Declared before the client, so it is still there while the client is destroyed.
  CountingSpi spi;
  CDataFeedClient client("zov", "FEED-SECRET");
  client.SetUrl(server.Url());
  ASSERT_TRUE(client.Start());
  client.RegisterSpi(&spi);
  // Given before the I/O thread starts, so the list is in place when the login is answered.
  client.SetSubscriptions({});
  ASSERT_TRUE(client.StartIoThread());
  ASSERT_TRUE(server.WaitForFrames(2));
  datafeed::DF_ApiRequest subscribe;
  ASSERT_TRUE(subscribe.ParseFromString(server.Frames()[1]));
  EXPECT_EQ(subscribe.api(), datafeed::DEPTH_MARKET_PUSH);
  // No symbols, yet the request was sent: an empty list is not the same as no subscription.
  EXPECT_EQ(subscribe.depth_market().symbol_size(), 0);

  datafeed::DF_ApiReply batch;
  batch.set_api(datafeed::DEPTH_MARKET_BATCH);
  for (const char* symbol : {"A", "B", "C"}) batch.add_depth_market_batch()->set_symbol(symbol);
  server.SendToLatest(batch.SerializeAsString());
  // Three bytes and the seven letters of "garbage" make 10. The log line must give that count and
  // start its hex text with the first three bytes, fffe01.
  server.SendToLatest(std::string("\xff\xfe\x01garbage", 10));
  ASSERT_TRUE(quorvel::gateway::sp::testing::WaitUntil([&] { return spi.depth.load() == 3; }));
  ASSERT_TRUE(quorvel::gateway::sp::testing::WaitUntil([&] {
    return log.Contains("行情帧无法解析: 10 字节 fffe01");
  })) << log.text();
  {
    std::lock_guard<std::mutex> lock(spi.mu);
    EXPECT_EQ(spi.symbols, (std::vector<std::string>{"A", "B", "C"}));
  }
  client.Stop();
  EXPECT_FALSE(log.Contains("FEED-SECRET"));
}

}  // namespace
}  // namespace quorvel::gateway::sp
