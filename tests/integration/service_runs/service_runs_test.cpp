// The services run a trader's strategies: the sandbox's strategy centre starts
// quorvel-strategy-runner (the terminal's own engine) for each one the
// terminal's own client starts. A live strategy's order goes through the
// trading centre and the order channel to ctp-varnel (started as the
// launcher starts it) and the simulated CTP front, fills, and the fill comes
// back to the strategy as its log line; a paper strategy is filled by the
// trading centre's simulated account; a remote backtest stores the report
// quorvel-backtest prints for the same code and dates. Stopping ends each
// runner's process. A world that serves TLS runs them too: each runner
// trusts the world's authority, as the terminal does.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "message_push.pb.h"
#include "net/data_center_client.h"
#include "net/session_token.h"
#include "net/strategy_center_client.h"
#include "net/transport_security.h"
#include "net/user_context.h"
#include "quorvel/launcher/gateway_config_writers.h"
#include "quorvel/launcher/local_gateway_launcher.h"
#include "sandbox/core/tls_identity.h"
#include "sandbox/ctp/service/ctp_front_service.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/live_services/live_services.h"
#include "stderr_to_file.h"
#include "strategy/backtest_holidays.h"
#include "strategy/backtest_report.h"
#include "zov/os/process.h"
#include "zov/testing/xvfb.h"

namespace {

namespace fs = std::filesystem;

// A file that can't be opened gives the same empty text as an empty one. Pollers of the gateway
// log can therefore start before the file exists, and a test that needs the content has to assert
// that it isn't empty.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Polls on the steady clock in real seconds, so the world's shifted clock has no effect on the
// timeout. `done` runs on the test's thread about every 50 ms and may be called many times, so it
// should only look, not change anything.
bool WaitFor(const std::function<bool()>& done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One last look after the deadline: a condition that came true during the final sleep still
  // counts.
  return done();
}

// Signal 0 delivers nothing and just tests whether the pid exists. ESRCH is the one error that
// means gone; EPERM would mean a live process of another user. An ended child that its parent has
// not yet reaped still exists here, so true also means it was waited for.
bool ProcessGone(int pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// `since_midnight` China time on the mainland's last trading day before today.
int64_t LastTradingDayAtMs(std::chrono::seconds since_midnight) {
  using namespace std::chrono;
  // Adding eight hours before the floor gives the calendar date in China rather than in UTC. At
  // 20:00 UTC on Sunday 2024-01-07 it is already Monday the 8th there, so the search starts at
  // Sunday the 7th and steps back over the weekend to Friday the 5th.
  auto day = floor<days>(system_clock::now() + hours(8)) - days(1);
  while (!quorvel::strategy::MarketOpensOn(quorvel::strategy::MarketCalendar::kMainland, day)) day -= days(1);
  // Takes the eight hours off again to get a real UTC instant: 10:00 on 2024-01-05 in China is
  // 02:00 UTC, which returns 1704420000000.
  return duration_cast<milliseconds>((day + since_midnight - hours(8)).time_since_epoch()).count();
}

// 10:00: quotes move all along.
int64_t TradingMorningMs() {
  return LastTradingDayAtMs(std::chrono::hours(10));
}

// Buys one lot at the first tick, above the market so that it fills at once.
std::string OneBuyStrategy(const std::string& symbol) {
  // `g.sent` is set before the order goes out, so later ticks return early and one lot is the
  // whole trade. RunUntilFilled depends on this text: it waits for the printed 'first tick' and
  // then looks for a trade volume of 1.
  return "SYMBOL = '" + symbol +
         "'\n"
         "def init(context):\n"
         "    set_universe([SYMBOL])\n"
         "    g.sent = False\n"
         "def handle_tick(context, tick):\n"
         "    if g.sent:\n"
         "        return\n"
         "    g.sent = True\n"
         "    print('first tick %s' % tick.symbol)\n"
         "    buy_open(SYMBOL, round(tick.price) + 20, 1)\n";
}

// Builds a fresh sandbox world for each test and logs the terminal's client in to it. The clients
// are process-wide instances that outlive the world, so what SetUp connects TearDown has to undo.
class ServiceRunsTest : public ::testing::Test {
 protected:
  // Where the world's clock starts.
  virtual int64_t StartMs() const { return TradingMorningMs(); }
  void SetUp() override {
    const char* binary_dir = std::getenv("QUORVEL_BINARY_DIR");
    const char* source_dir = std::getenv("QUORVEL_SOURCE_DIR");
    // A skip leaves SetUp at once, with `world_` and `client_` still null. The test body is then
    // not run but TearDown is, so TearDown has to cope with both being null.
    if (binary_dir == nullptr || source_dir == nullptr) GTEST_SKIP() << "QUORVEL_BINARY_DIR not set";
    bin_ = fs::path(binary_dir) / "bin";
    source_ = source_dir;
    if (!fs::exists(bin_ / "quorvel-strategy-runner")) GTEST_SKIP() << "quorvel-strategy-runner not built";
    // The world gets a bare pointer to this clock, so the clock must outlive it.
    clock_ = std::make_unique<zov::ShiftedClock>(StartMs());
    sandbox::SandboxOptions options = sandbox::SandboxOptions::ForTests();
    options.demo_accounts = false;
    options.clock = clock_.get();
    options.strategy_center.runner_program = (bin_ / "quorvel-strategy-runner").string();
    world_ = std::make_unique<sandbox::Sandbox>(options);
    sandbox::LiveServicesOptions live_options;
    live_options.quote_feed.push_interval_ms = 300;
    // The live services and the CTP front are added before Start. `live_` is kept because the live
    // test later asks its order channel how many gateways have logged in.
    live_ = sandbox::AddLiveServices(*world_, live_options);
    sandbox::AddCtpFront(*world_, live_);
    ASSERT_TRUE(world_->Start().ok());
    client_ = CStrategyCenterClient::Instance();
    client_->Connect(world_->Address("strategy_center"));
    std::string error;
    ASSERT_TRUE(client_->UserLogin("13800138000", "quorvel123", error)) << error;
    // The login fills the user context, so the id can be read only after it has succeeded.
    user_id_ = T_UserContext::Instance()->user_id;
    // The backtest tests read the stored report through this second client.
    CDataCenterClient::Instance()->Connect(world_->Address("data_center"));
  }
  void TearDown() override {
    // Null when SetUp skipped. Otherwise the shared client drops its link and the session token is
    // cleared, so the next test does not begin with a login to a world that has ended.
    if (client_) client_->InstallLink(nullptr);
    quorvel::net::ClearSessionToken();
    world_.reset();  // every runner ends with the strategy centre
    // Set by the live test alone; elsewhere the path is empty and nothing is removed. The
    // error_code overload keeps a failed removal from throwing out of TearDown.
    if (!dir_.empty()) {
      std::error_code ignored;
      fs::remove_all(dir_, ignored);
    }
  }

  // Creates a strategy as the create dialogs do, then saves its code as the editor does.
  int CreateStrategy(const std::string& name, int run_type, int investor_id, const std::string& start,
                     const std::string& end, const std::string& code) {
    std::string error;
    EXPECT_TRUE(client_->CreateStrategy(name, run_type, 1'000'000, investor_id, start, end, error)) << error;
    // The create call hands back no id, so the id is looked up by name in the world's state. Names
    // must therefore be unique for the user within a test; with duplicates the last match would
    // win.
    EXPECT_TRUE(client_->QueryStrategyList(user_id_));
    int id = 0;
    for (const auto& record : world_->state().StrategiesOf(user_id_)) {
      if (record.name == name) id = record.strategy_id;
    }
    // 0 stands for not found. EXPECT is used because gtest's ASSERT macros can't be used in a
    // function that returns a value.
    EXPECT_NE(id, 0);
    EXPECT_TRUE(client_->ModifyCode(id, code, error)) << error;
    return id;
  }
  // Ends each log line with a newline, so a test can match up to the end of a line: "AT 2\n" does
  // not match "AT 20".
  std::string Logs(int strategy_id) {
    std::string text;
    for (const auto& line : world_->state().Records(strategy_id).logs) text += line.log() + "\n";
    return text;
  }
  bool LogHas(int strategy_id, const std::string& part) {
    return Logs(strategy_id).find(part) != std::string::npos;
  }
  // Starts the strategy, waits for its line, stops it; its runner is gone after the stop.
  void RunUntilFilled(int strategy_id) {
    // An ASSERT that fails in this helper returns from the helper alone, and the calling test goes
    // on with its own checks.
    std::string error;
    ASSERT_TRUE(client_->StartupStrategy(strategy_id, error)) << error;
    // No other runner may be up when this is called: exactly one pid is what makes entry 0 this
    // strategy's. It is noted now because the list is empty after the stop.
    ASSERT_EQ(world_->strategy_center().RunnerPids().size(), 1u);
    const int pid = world_->strategy_center().RunnerPids()[0];
    // The strategy prints its tick line before it buys, so two separate waits show whether quotes
    // or the fill failed to arrive.
    EXPECT_TRUE(WaitFor([&] { return LogHas(strategy_id, "first tick"); }, 60)) << Logs(strategy_id);
    EXPECT_TRUE(WaitFor([&] { return LogHas(strategy_id, "成交回报: 订单"); }, 60)) << Logs(strategy_id);
    // The fill on the channel the strategy pages' order lists read.
    bool pushed = false;
    // The history is read once, without waiting, so the push has to be on the bus by the time the
    // fill shows in the log.
    for (const auto& event : world_->bus().History()) {
      message_push::PushMessage frame;
      // The channel is compared first, so frames of other channels are not parsed at all.
      if (event.channel != "stgyorder." + std::to_string(strategy_id) || !frame.ParseFromString(event.frame))
        continue;
      pushed |= frame.strategy_order_push().trade_volume() == 1;
    }
    EXPECT_TRUE(pushed);
    int code = 0;
    std::string message;
    ASSERT_TRUE(client_->StopStrategy(strategy_id, code, message)) << message;
    // The centre must have dropped the runner from its list by the time the stop returns, while
    // the process itself gets up to ten seconds to disappear.
    EXPECT_TRUE(world_->strategy_center().RunnerPids().empty());
    EXPECT_TRUE(WaitFor([&] { return ProcessGone(pid); }, 10));
    EXPECT_EQ(world_->state().FindStrategy(strategy_id)->run_status, 0);
  }
  // The first main contract whose symbol starts with "rb", or empty text when there is none, which
  // callers assert against before they build a strategy around it.
  std::string MainContract() {
    for (const std::string& symbol : world_->demo().main_instruments) {
      if (symbol.rfind("rb", 0) == 0) return symbol;
    }
    return "";
  }

  fs::path bin_;
  fs::path source_;
  fs::path dir_;
  // Declared before `world_`, so it is also destroyed after the world that points to it.
  std::unique_ptr<zov::ShiftedClock> clock_;
  std::unique_ptr<sandbox::Sandbox> world_;
  sandbox::LiveServices live_;
  std::shared_ptr<CStrategyCenterClient> client_;
  int user_id_ = 0;
};

TEST_F(ServiceRunsTest, ALiveStrategysOrderFillsAtTheCtpFrontAndTheFillReachesIt) {
  // Handed to the gateway through DISPLAY further down. As a local of the test body, it stays up
  // until the test ends.
  zov::testing::XvfbDisplay display;
  if (!display.Start()) GTEST_SKIP() << "no Xvfb";
  // The pid keeps parallel runs apart; the removal clears what an earlier process with the same
  // pid may have left behind.
  dir_ = fs::temp_directory_path() / ("service_runs_" + std::to_string(::getpid()));
  fs::remove_all(dir_);
  fs::create_directories(dir_ / "gateways");
  for (const char* file : {"ctp-varnel", "ctp-varnel.deploy.yml", "libthosttraderapi_se.so"})
    fs::copy_file(bin_ / file, dir_ / "gateways" / file);

  // The investor as the escrow dialog creates it, started as the escrow list starts it.
  T_TradeInvestor investor;
  investor.user_id = user_id_;
  investor.broker_id = "9999";
  investor.broker_name = "模拟期货";
  // The suffix runs from 100 to 1099: pid 4321 gives 321 + 100, hence "882421".
  investor.trade_account = "882" + std::to_string(::getpid() % 1000 + 100);
  investor.trade_password = "runs-ctp-pass";
  investor.app_id = "quorvel_ctp_runs";
  investor.auth_code = "runs-ctp-apikey";
  investor.app_name = "quorvel";
  investor.gateway = "ctp";
  investor.remote_local = "local";
  ASSERT_TRUE(client_->CreateTradeInvestor(investor));
  std::vector<quorvel::net::TradeInvestorPtr> investors;
  // The centre assigns the investor id, so the record is read back and replaces the local one. The
  // start, the strategy and the process lookup below all use that id.
  client_->QueryTradeInvestorList(user_id_, investors);
  ASSERT_EQ(investors.size(), 1u);
  investor = *investors[0];
  std::string message;
  ASSERT_TRUE(client_->StartupTradeInvestor(user_id_, investor.investor_id, message)) << message;

  quorvel::launcher::GatewayConfigSettings settings;
  // Goes with broker id "9999" above, and sends the gateway to this world's simulated front.
  settings.ctp_front_9999 = world_->Address("ctp_front");
  quorvel::launcher::GatewayEndpoints endpoints;
  endpoints.strategy_center = world_->Address("strategy_center");
  endpoints.data_center = world_->Address("data_center");
  endpoints.quote_ws = world_->Address("quote_feed");
  endpoints.message_ws = world_->Address("message_center");
  endpoints.strategy_router = world_->Address("strategy_router");
  quorvel::launcher::LauncherOptions options;
  options.install_dir = dir_;
  options.gateway_dir = dir_ / "gateways";
  const quorvel::launcher::LocalGatewayLauncher launcher(
      options, std::make_shared<const quorvel::launcher::GatewayConfigWriters>(
                   settings, [endpoints] { return endpoints; }));
  ::setenv("DISPLAY", display.display().c_str(), 1);
  ::setenv("QUORVEL_GATEWAY_LOG_STDERR", "1", 1);
  ::setenv("XDG_CONFIG_HOME", (dir_ / "config-home").c_str(), 1);
  const fs::path gateway_log = dir_ / "gateway.log";
  {
    // Stderr is redirected just while the gateway is launched. The child inherits it and goes on
    // writing to the file after the test's own stderr is restored, which is why the log can be
    // polled below.
    quorvel::integration::StderrToFile capture(gateway_log);
    const auto started = launcher.StartLocalGateway(investor);
    ASSERT_TRUE(started.ok) << started.message;
  }
  auto gateway_says = [&](const std::string& part) {
    return ReadText(gateway_log).find(part) != std::string::npos;
  };
  // Two stages of readiness: the gateway has logged in to the order channel, then it has confirmed
  // the settlement with the front, which CTP requires before trading. The strategy starts after
  // both, because it sends its single order at the first tick and would not try again.
  ASSERT_TRUE(WaitFor([&] { return live_.order_channel->LoggedInCount() > 0; }, 30)) << ReadText(gateway_log);
  ASSERT_TRUE(WaitFor([&] { return gateway_says("确认成功, 投资者结算结果确认"); }, 30))
      << ReadText(gateway_log);

  const std::string symbol = MainContract();
  ASSERT_FALSE(symbol.empty());
  const int strategy_id = CreateStrategy("服务端实盘", quorvel::net::kRunLiveTrading, investor.investor_id,
                                         "", "", OneBuyStrategy(symbol));
  RunUntilFilled(strategy_id);
  // The fill went the whole road: the front traded it and the centre booked it.
  bool booked = false;
  // Checks the centre's own order record, apart from the push and the log line that RunUntilFilled
  // has already looked at.
  for (const auto& order : world_->state().Records(strategy_id).orders)
    booked |= order.symbol() == symbol && order.trade_volume() == 1;
  EXPECT_TRUE(booked) << Logs(strategy_id);

  // Stopping the investor at the centre and ending the local process are separate steps, as
  // starting them was. The lookup goes by program name and investor id, so the gateway of another
  // investor would not count.
  ASSERT_TRUE(client_->StopTradeInvestor(user_id_, investor.investor_id, message)) << message;
  (void)launcher.StopLocalGateway(quorvel::launcher::ToGatewayInvestor(investor));
  EXPECT_TRUE(
      WaitFor([&] { return launcher.FindGatewayProcesses("ctp-varnel", investor.investor_id).empty(); }, 10));
  ::unsetenv("QUORVEL_GATEWAY_LOG_STDERR");
}

TEST_F(ServiceRunsTest, APaperStrategyIsFilledByTheSimulatedAccount) {
  const std::string symbol = MainContract();
  ASSERT_FALSE(symbol.empty());
  // Investor id 0: a paper run has no trading account behind it, and no gateway is started in this
  // test.
  const int strategy_id =
      CreateStrategy("服务端模拟盘", quorvel::net::kRunPaperTrading, 0, "", "", OneBuyStrategy(symbol));
  RunUntilFilled(strategy_id);
  EXPECT_TRUE(LogHas(strategy_id, "全部成交")) << Logs(strategy_id);
}

TEST_F(ServiceRunsTest, AStrategyThatRaisesIsStoppedWithItsError) {
  const int strategy_id = CreateStrategy("服务端出错", quorvel::net::kRunPaperTrading, 0, "", "",
                                         "def init(context):\n    raise ValueError('boom at init')\n");
  std::string error;
  ASSERT_TRUE(client_->StartupStrategy(strategy_id, error)) << error;
  // Nobody calls StopStrategy here; the status has to fall to 0 because of the error itself. The
  // two log checks that follow do not wait, so both lines must be written by then.
  EXPECT_TRUE(WaitFor([&] { return world_->state().FindStrategy(strategy_id)->run_status == 0; }, 60))
      << Logs(strategy_id);
  EXPECT_TRUE(LogHas(strategy_id, "ValueError: boom at init")) << Logs(strategy_id);
  EXPECT_TRUE(LogHas(strategy_id, "策略已停止: 策略出错")) << Logs(strategy_id);
  EXPECT_TRUE(WaitFor([&] { return world_->strategy_center().RunnerPids().empty(); }, 10));
}

// A paper run's day ends at its symbols' close: handle_1d once per symbol
// with the finished day bar, which history_bars(…, '1d', …) already ends
// with, then after_trading once, without the next day's first quote.
class ServiceRunsAtTheCloseTest : public ServiceRunsTest {
 protected:
  int64_t StartMs() const override {
    // 14:59:30 leaves half a minute of quotes before the 15:00 close, enough for a first tick and
    // short enough to wait for in real time.
    return LastTradingDayAtMs(std::chrono::hours(14) + std::chrono::minutes(59) + std::chrono::seconds(30));
  }
};

TEST_F(ServiceRunsAtTheCloseTest, APaperRunGetsTheDayBarAtItsSymbolsClose) {
  const std::string symbol = MainContract();
  ASSERT_FALSE(symbol.empty());
  // `g.calls` counts the day bars, so the number after_trading prints tells how many came before
  // it: "AT 2" when both symbols had theirs, "AT 1" if one was missing. The last value on a D1
  // line is True when the newest bar in the history has the timestamp of the bar just delivered.
  const std::string code = "SYMBOLS = ['" + symbol +
                           "', 'sh600000']\n"
                           "def init(context):\n"
                           "    set_universe(SYMBOLS)\n"
                           "    g.calls = 0\n"
                           "    g.ticked = set()\n"
                           "def handle_tick(context, tick):\n"
                           "    if tick.symbol not in g.ticked:\n"
                           "        g.ticked.add(tick.symbol)\n"
                           "        print('first tick %s' % tick.symbol)\n"
                           "def handle_1d(context, bar):\n"
                           "    g.calls += 1\n"
                           "    last = int(history_bars(bar.symbol, 1, '1d', 'datetime')[-1])\n"
                           "    print('D1 %s %s %s' % (bar.symbol, bar.type, last == bar.kdata.timestamp))\n"
                           "def after_trading(context):\n"
                           "    print('AT %d' % g.calls)\n";
  const int strategy_id = CreateStrategy("服务端日线", quorvel::net::kRunPaperTrading, 0, "", "", code);
  std::string error;
  ASSERT_TRUE(client_->StartupStrategy(strategy_id, error)) << error;
  EXPECT_TRUE(WaitFor([&] { return LogHas(strategy_id, "first tick sh600000"); }, 30)) << Logs(strategy_id);
  // 15:00 and the few seconds its last quotes may still take.
  EXPECT_TRUE(WaitFor([&] { return LogHas(strategy_id, "AT "); }, 90)) << Logs(strategy_id);
  const std::string logs = Logs(strategy_id);
  const size_t after_trading = logs.find("AT 2\n");
  EXPECT_NE(after_trading, std::string::npos) << logs;
  for (const std::string& name : {symbol, std::string("sh600000")}) {
    // Matches the whole line, so the bar must be of type 1d and already be the last one in the
    // history.
    const size_t day_bar = logs.find("D1 " + name + " 1d True\n");
    EXPECT_NE(day_bar, std::string::npos) << name << "\n" << logs;
    EXPECT_LT(day_bar, after_trading) << logs;
    // Searches from just past the first match, without the line's ending, so a second day bar for
    // the symbol fails whatever its other values are.
    EXPECT_EQ(logs.find("D1 " + name, day_bar + 1), std::string::npos) << logs;
  }
  int code_back = 0;
  std::string message;
  // The run goes on after its day has ended, so it has to be stopped by hand.
  ASSERT_TRUE(client_->StopStrategy(strategy_id, code_back, message)) << message;
}

// The report the terminal reads back, in the texts the page and the console share.
std::string StoredReportBlock(int strategy_id) {
  std::shared_ptr<T_Balance> balance;
  // No stored balance gives empty text, which then fails the comparison with the printed report.
  if (!CDataCenterClient::Instance()->GetBacktestBalance(strategy_id, balance) || !balance) return "";
  std::vector<std::shared_ptr<T_Hold>> holds;
  CDataCenterClient::Instance()->GetBacktestCloseOrders(strategy_id, holds);
  quorvel::strategy::BacktestReport report;
  report.balance = *balance;
  for (const auto& hold : holds) report.closes.push_back(*hold);
  // The benchmark's figures from its stored day returns, as the page works them out.
  std::vector<DailyPlEntry> days;
  CDataCenterClient::Instance()->GetBacktestReturns(strategy_id, days);
  std::vector<double> benchmark;
  for (const DailyPlEntry& day : days) benchmark.push_back(day.benchmark_return);
  quorvel::strategy::SetBenchmarkFigures(report, benchmark, days.size());
  return quorvel::strategy::FormatBacktestReportBlock(report);
}

// The lines both sides know: the run's wall time and the last day's trade
// count are the run's own.
std::string ComparableLines(const std::string& block) {
  // Besides leaving lines out, this ends the last line with a newline, so a missing one at the end
  // of either text makes no difference.
  std::istringstream in(block);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("回测时间:", 0) == 0 || line.rfind("今日交易:", 0) == 0) continue;
    out += line + "\n";
  }
  return out;
}

TEST_F(ServiceRunsTest, ARemoteBacktestStoresTheReportTheConsoleRunnerPrints) {
  const fs::path code_file = source_ / "terminal" / "pyapi" / "examples" / "ma_crossover.py";
  const std::string code = ReadText(code_file);
  // Empty text would mean that the example was not found under the source directory.
  ASSERT_FALSE(code.empty());
  const int strategy_id =
      CreateStrategy("服务端回测", quorvel::net::kRunBacktest, 0, "2024-01-02", "2024-01-12", code);
  std::string error;
  ASSERT_TRUE(client_->StartupStrategy(strategy_id, error)) << error;
  // The end of the run as the terminal hears it, after the report is stored.
  auto finished = [&] {
    // Goes through the whole history on each poll, so an event published before the first look is
    // not missed.
    for (const auto& event : world_->bus().History()) {
      message_push::PushMessage frame;
      if (event.channel == "stgystatus." + std::to_string(strategy_id) &&
          frame.ParseFromString(event.frame) &&
          frame.strategy_status_push().status() == message_push::BACKTEST_FINISH)
        return true;
    }
    return false;
  };
  ASSERT_TRUE(WaitFor(finished, 120)) << Logs(strategy_id);
  EXPECT_EQ(world_->state().FindStrategy(strategy_id)->run_status, 0);
  EXPECT_TRUE(LogHas(strategy_id, "回测完成: 2024-01-02 ~ 2024-01-12")) << Logs(strategy_id);

  // quorvel-backtest of the same file and dates against the same services.
  zov::os::SpawnOptions console;
  console.argv = {(bin_ / "quorvel-backtest").string(),
                  code_file.string(),
                  "--start",
                  "2024-01-02",
                  "--end",
                  "2024-01-12",
                  "--ticks-server",
                  world_->Address("ticks_server"),
                  "--data-center",
                  world_->Address("data_center")};
  console.stdout_mode = zov::os::StdioMode::kPipe;
  console.stderr_mode = zov::os::StdioMode::kPipe;
  auto run = zov::os::Process::Run(console, "", 120000);
  ASSERT_TRUE(run.ok()) << run.message();
  ASSERT_TRUE(run->status.ok()) << run->err;
  // Drops whatever the console runner prints ahead of the result heading.
  const std::string printed = run->out.substr(run->out.find("---- 回测结果 ----"));
  std::string expected;
  std::istringstream lines(printed);
  // -1 means the line was never seen: the order count then fails the check for more than 0, and
  // the day count can't match the stored one.
  int orders = -1, days = -1;
  for (std::string line; std::getline(lines, line);) {
    // "交易日数: 9" leaves "9" after the prefix, so days becomes 9.
    if (line.rfind("交易日数: ", 0) == 0) days = std::stoi(line.substr(std::string("交易日数: ").size()));
    if (line.rfind("委托笔数: ", 0) == 0) orders = std::stoi(line.substr(std::string("委托笔数: ").size()));
    // Skips lines without a "label: value" form, such as the heading, and the two counts, which
    // are compared with the stored balance and orders below instead.
    if (line.find(": ") == std::string::npos || line.rfind("交易日数", 0) == 0 ||
        line.rfind("委托笔数", 0) == 0)
      continue;
    expected += line + "\n";
  }
  // A run without orders on both sides would give matching reports and prove little.
  ASSERT_GT(orders, 0) << printed;
  EXPECT_EQ(ComparableLines(StoredReportBlock(strategy_id)), ComparableLines(expected));
  std::shared_ptr<T_Balance> balance;
  ASSERT_TRUE(CDataCenterClient::Instance()->GetBacktestBalance(strategy_id, balance) && balance);
  EXPECT_EQ(balance->trade_days, days);
  std::vector<Py_StrategyOrderPtr> stored;
  CDataCenterClient::Instance()->GetBacktestOrders(strategy_id, stored);
  EXPECT_EQ(static_cast<int>(stored.size()), orders);
  // A backtest's runner ends by itself; no stop was sent.
  EXPECT_TRUE(world_->strategy_center().RunnerPids().empty());
}

// The same world serving TLS only, the terminal's client trusting its authority.
class ServiceRunsTlsTest : public ServiceRunsTest {
 protected:
  // The order matters: the serving identity and the client's trust are process-wide settings and
  // have to be in place before the base SetUp starts the world and connects to it.
  void SetUp() override {
    // The names the certificate is valid for; the client connects to 127.0.0.1.
    auto identity = sandbox::MakeTlsIdentity({"127.0.0.1", "localhost"});
    ASSERT_TRUE(identity.ok()) << identity.message();
    ca_dir_ = fs::temp_directory_path() / ("service_runs_tls_" + std::to_string(::getpid()));
    fs::create_directories(ca_dir_);
    // The authority goes to disk because the client's security settings take a path. It must be
    // written before the identity is moved away on the next line.
    ASSERT_TRUE(sandbox::WriteCaFile(*identity, (ca_dir_ / "ca.pem").string()).ok());
    sandbox::SetServingTls(std::move(identity).value());
    quorvel::net::TransportSecurity security;
    security.ca_file = (ca_dir_ / "ca.pem").string();
    quorvel::net::SetTransportSecurity(security);
    quorvel::net::DeclareTlsHost("127.0.0.1");
    ServiceRunsTest::SetUp();
  }
  void TearDown() override {
    // The world goes down first, while its TLS settings still hold. They are then reset so that
    // later tests in this process serve and connect in plain text again.
    ServiceRunsTest::TearDown();
    sandbox::SetServingTls(std::nullopt);
    quorvel::net::SetTransportSecurity({});
    std::error_code ignored;
    fs::remove_all(ca_dir_, ignored);
  }
  fs::path ca_dir_;
};

TEST_F(ServiceRunsTlsTest, RunnersOfATlsWorldTradeAndBacktest) {
  // Without these two checks the test could pass over plain connections.
  ASSERT_TRUE(quorvel::net::UsesTls(world_->Address("trading_center")));
  ASSERT_EQ(world_->Address("quote_feed").rfind("wss://", 0), 0u) << world_->Address("quote_feed");
  const std::string symbol = MainContract();
  ASSERT_FALSE(symbol.empty());
  const int paper =
      CreateStrategy("加密模拟盘", quorvel::net::kRunPaperTrading, 0, "", "", OneBuyStrategy(symbol));
  // Stops the paper run too, so its runner is gone before the backtest starts.
  RunUntilFilled(paper);

  const std::string code = ReadText(source_ / "terminal" / "pyapi" / "examples" / "ma_crossover.py");
  const int backtest =
      CreateStrategy("加密回测", quorvel::net::kRunBacktest, 0, "2024-01-02", "2024-01-05", code);
  std::string error;
  ASSERT_TRUE(client_->StartupStrategy(backtest, error)) << error;
  // The backtest is not stopped by the test; it has to finish its four trading days and set its
  // own status back to 0.
  EXPECT_TRUE(WaitFor([&] { return LogHas(backtest, "回测完成: 2024-01-02 ~ 2024-01-05"); }, 120))
      << Logs(backtest);
  EXPECT_EQ(world_->state().FindStrategy(backtest)->run_status, 0);
}

}  // namespace
