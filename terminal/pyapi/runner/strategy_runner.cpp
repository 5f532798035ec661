// quorvel-strategy-runner: one strategy the operator's services run, as their
// child process. The engine is the local backtest's (LocalBacktestManager over
// the embedded interpreter), so a service-side backtest equals quorvel-backtest
// of the same code and dates; a paper or live run loads the script the same
// way and then feeds it the live quote feed, its orders going through the
// trading centre (simulated account or the investor's broker), whose order
// pushes come back as log lines.
//
// stdout, one record a line for the service: "L <level> <text>" (a strategy
// log line; "\\" and "\n" escaped) and, when the run fails, "F <reason>". The
// strategy's api key comes on stdin (never on the command line). A backtest
// writes its report to --report as the data centre's records (length-
// delimited: summary, returns, orders, closes). SIGTERM stops the run.
#include <fmt/format.h>
#include <google/protobuf/util/delimited_message_util.h>
#include <grpcpp/grpcpp.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <zov/time_text.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cwchar>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "datacenter.pb.h"
#include "net/channels.h"
#include "net/market_records.h"
#include "net/session_token.h"
#include "net/trade_client.h"
#include "net/transport_security.h"
#include "pyapi/python_script_host.h"
#include "pyapi/script_functions.h"
#include "quorvel/net/data_feed_client.h"
#include "recording_host.h"
#include "series/large_buffers.h"
#include "strategy.grpc.pb.h"
#include "strategy/backtest_report.h"
#include "strategy/feed_backlog.h"
#include "strategy/live_run.h"
#include "strategy/local_backtest_manager.h"
#include "strategy/script_host.h"
#include "strategy/strategy_context.h"
#include "strategy/strategy_core.h"
#include "strategy/strategy_log.h"
#include "strategy/strategy_portfolio.h"
#include "strategy/window_poster.h"
#include "zov/log_setup.h"

namespace {

namespace engine = quorvel::strategy;
namespace pyapi = quorvel::pyapi;

constexpr auto kStopLimit = std::chrono::seconds(10);
constexpr size_t kMaxQueuedQuotes = 8192;

std::atomic<bool> g_stop{false};

void OnStopSignal(int) {
  g_stop.store(true);
}

// ---- the line protocol on stdout

std::mutex g_out_mutex;

std::string Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}

void EmitLog(int32_t level, const std::string& text) {
  std::lock_guard lock(g_out_mutex);
  std::cout << "L " << level << ' ' << Escape(text) << '\n' << std::flush;
}

void EmitFailure(const std::string& reason) {
  std::lock_guard lock(g_out_mutex);
  std::cout << "F " << Escape(reason) << '\n' << std::flush;
}

// The engine's own log on stderr, without its copies of the strategy log lines.
class EngineLogSink final : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const std::string_view text(msg.payload.data(), msg.payload.size());
    if (text.rfind("[strategy_log L", 0) == 0) return;
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    std::cerr.write(formatted.data(), static_cast<std::streamsize>(formatted.size()));
  }
  void flush_() override { std::cerr.flush(); }
};

// The main window's part: strategy log lines to the service, the report kept.
class ServicePoster final : public engine::IMainWindowPoster {
 public:
  bool Post(uint32_t message, std::unique_ptr<engine::PostedPayload> payload) override {
    if (message == engine::kMsgBacktestFinished) {
      if (const auto* finished = engine::PayloadAs<engine::BacktestFinished>(payload.get())) {
        std::lock_guard lock(mutex_);
        report_ = finished->report;
      }
      return true;
    }
    if (message != engine::kMsgStrategyLog) return true;
    const auto* update = engine::PayloadAs<engine::T_UpdateStrategyLog>(payload.get());
    if (update == nullptr) return true;
    for (const auto& line : update->logs) EmitLog(line.level, line.text);
    return true;
  }
  bool Takes(uint32_t message) const override {
    return message == engine::kMsgBacktestFinished || message == engine::kMsgStrategyLog;
  }
  std::optional<engine::BacktestReport> Report() {
    std::lock_guard lock(mutex_);
    return report_;
  }

 private:
  std::mutex mutex_;
  std::optional<engine::BacktestReport> report_;
};

// What the run leaves behind, read on the strategy thread before the core goes.
struct RunResult {
  bool loaded = false;
  bool completed = false;
  std::string failure;
  std::vector<engine::Py_StrategyOrder> orders;
};

// What a service run left: every order of the run.
class RunRecorder final : public pyapi::RecordingHost<RunResult> {
 public:
  explicit RunRecorder(engine::IScriptHost& inner) : RecordingHost(inner, outcome_) {}

  // A failure the run step saw itself (a callback of the live loop raised).
  void NoteFailure(const std::string& failure) {
    std::lock_guard lock(mutex_);
    if (result_.failure.empty()) result_.failure = failure;
  }

 private:
  void Record(engine::StrategyCore& core, bool returned) override {
    const auto& context = engine::StrategyContext::Instance();
    result_.loaded = true;
    result_.completed = returned && !context.AbortRequested();
    if (returned && context.AbortRequested() && result_.failure.empty()) {
      const std::string place = pyapi::PythonScriptHost::Instance().LastFailure();
      if (!place.empty()) result_.failure = "策略出错: " + place;
    }
    for (const engine::OrderPtr& order : core.Portfolio().orders) {
      if (order) result_.orders.push_back(*order);
    }
  }
  RunResult outcome_;
};

// ---- the backtest's report as the data centre's records

// The services speak TLS with the authority in `ca_file`: loopback hosts are
// plaintext unless declared, so each service's host is.
void TrustServices(const std::string& ca_file, std::initializer_list<std::string> addresses) {
  quorvel::net::TransportSecurity security;
  security.ca_file = ca_file;
  quorvel::net::SetTransportSecurity(security);
  for (const std::string& address : addresses) {
    if (!address.empty()) quorvel::net::DeclareTlsHost(quorvel::net::HostOfAddress(address));
  }
}

int64_t DayStartSeconds(const std::string& yyyymmdd) {
  if (yyyymmdd.size() != 8) return 0;
  using namespace std::chrono;
  const int y = std::atoi(yyyymmdd.substr(0, 4).c_str());
  const unsigned m = static_cast<unsigned>(std::atoi(yyyymmdd.substr(4, 2).c_str()));
  const unsigned d = static_cast<unsigned>(std::atoi(yyyymmdd.substr(6, 2).c_str()));
  const sys_days day{year_month_day{year(y), month(m), std::chrono::day(d)}};
  return static_cast<int64_t>(day.time_since_epoch().count()) * 86400;
}

std::string DashedDay(const std::string& yyyymmdd) {
  if (yyyymmdd.size() != 8) return yyyymmdd;
  return yyyymmdd.substr(0, 4) + "-" + yyyymmdd.substr(4, 2) + "-" + yyyymmdd.substr(6, 2);
}

bool WriteReport(const std::string& path, int32_t strategy_id, const engine::BacktestReport& report,
                 const std::vector<engine::Py_StrategyOrder>& orders) {
  const T_Balance& b = report.balance;
  datacenter::UpdateBacktestSummaryReq summary;
  summary.set_strategy_id(strategy_id);
  summary.set_init_cash(b.init_cash);
  summary.set_balance(b.balance);
  summary.set_equity(b.equity);
  summary.set_prev_equity(b.prev_equity);
  summary.set_prev_week_equity(b.prev_week_equity);
  summary.set_prev_month_equity(b.prev_month_equity);
  summary.set_margin(b.margin);
  summary.set_frozen(b.frozen);
  summary.set_float_pl(b.float_pl);
  summary.set_close_pl(b.close_pl);
  summary.set_commission(b.commission);
  summary.set_profit(b.profit);
  summary.set_trade_days(b.trade_days);
  summary.set_profit_days(b.profit_days);
  summary.set_loss_days(b.loss_days);
  summary.set_position(b.position);
  summary.set_start_dt(b.start_dt);
  summary.set_end_dt(b.end_dt);
  summary.set_long_count(b.long_count);
  summary.set_short_count(b.short_count);
  summary.set_backtest_times(b.backtest_times);
  summary.set_win_ratio(b.win_ratio);
  summary.set_annual_return(b.annual_return);
  summary.set_annual_volatility(b.annual_volatility);
  summary.set_sharpe_ratio(b.sharpe_ratio);
  summary.set_max_drawdown(b.max_drawdown);
  summary.set_profit_loss_ratio(b.profit_loss_ratio);
  summary.set_alpha(b.alpha);
  summary.set_beta(b.beta);
  summary.set_trade_count(b.trade_count);
  int32_t wins = 0;
  for (const T_Hold& close : report.closes) wins += close.profit > 1e-6 ? 1 : 0;
  summary.set_win_count(wins);

  datacenter::UpdateBacktestReturnsReq returns;
  returns.set_strategy_id(strategy_id);
  returns.set_init_cash(b.init_cash);
  double previous = b.init_cash;
  // The benchmark's returns go only with a benchmark that traded; a day
  // without its close keeps the day before's.
  const std::vector<double> benchmark = engine::BenchmarkDayReturns(report);
  double benchmark_return = 0;
  for (size_t day_idx = 0; day_idx < report.days.size(); ++day_idx) {
    const engine::BacktestDayTotal& day = report.days[day_idx];
    auto* pl = returns.add_daily_pl_list();
    pl->set_strategy_id(strategy_id);
    pl->set_trade_day(DashedDay(day.trade_day));
    pl->set_long_pl(day.total_value - previous);  // the day's net change of the account
    previous = day.total_value;
    returns.add_timestamps(DayStartSeconds(day.trade_day));
    returns.add_strategy_returns(b.init_cash > 1e-8 ? day.total_value / b.init_cash - 1 : 0);
    if (day_idx < benchmark.size() && std::isfinite(benchmark[day_idx]))
      benchmark_return = benchmark[day_idx];
    if (!benchmark.empty()) returns.add_benchmark_returns(benchmark_return);
  }

  datacenter::UpdateBacktestOrdersReq order_records;
  order_records.set_strategy_id(strategy_id);
  for (const engine::Py_StrategyOrder& order : orders) {
    auto* out = order_records.add_strategy_orders();
    out->set_strategy_id(strategy_id);
    out->set_order_id(order.orderid);
    out->set_symbol(order.symbol);
    out->set_multiplier(1);
    out->set_openclose(order.openclose == "O" ? 'O' : 'C');
    out->set_buysell(order.buysell == 0 ? 'B' : 'S');
    out->set_order_type(order.price > 1e-6 ? "LMT" : "MKT");
    out->set_price(order.price);
    out->set_volume(order.qty);
    out->set_submit_time(order.timestamp);
    out->set_status(order.status);
    out->set_trade_price(order.trade_price);
    out->set_trade_volume(order.traded_qty);
    out->set_trade_time(order.timestamp);
    out->set_status_msg(order.status_msg);
    out->set_remark(order.remark);
  }

  datacenter::UpdateBacktestCloseOrdersReq closes;
  closes.set_strategy_id(strategy_id);
  for (const T_Hold& close : report.closes) {
    auto* out = closes.add_strategy_close_orders();
    out->set_order_id(close.order_id);
    out->set_symbol(close.symbol);
    out->set_buysell(close.buysell);
    out->set_openclose('C');
    out->set_multiplier(close.multiplier);
    out->set_open_time(close.open_time);
    out->set_open_volume(close.open_volume);
    out->set_open_price(close.open_price);
    out->set_close_time(close.close_time);
    out->set_close_price(close.close_price);
    out->set_close_volume(close.close_volume);
    out->set_commission(close.commission);
    out->set_profit(close.profit);
  }

  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  for (const google::protobuf::MessageLite* message :
       std::initializer_list<const google::protobuf::MessageLite*>{&summary, &returns, &order_records,
                                                                   &closes}) {
    if (!google::protobuf::util::SerializeDelimitedToOstream(*message, &file)) return false;
  }
  file.flush();
  return static_cast<bool>(file);
}

// ---- the live run: quotes from the feed, orders to the trading centre

class LiveQuotes final : public IDataFeedSpi, public engine::ILiveQuoteSource {
 public:
  void OnDepthMarketPush(const datafeed::DepthMarketPush& push) override {
    OnDepthQuote(quorvel::net::DepthQuoteOf(push));
  }
  bool TakesDepthQuotes() const override { return true; }
  void OnDepthQuote(const quorvel::net::DepthQuote& read) override {
    if (!quorvel::net::CheckDepthQuote(read).ok()) return;
    engine::LiveQuote quote;
    quorvel::net::FillTickFromDepthQuote(read, quote.tick);
    quote.price = read.last_price;
    quote.volume = read.volume;
    quote.open_interest = read.open_interest;
    {
      std::lock_guard lock(mutex_);
      // A stuck strategy drops the oldest quotes, never the feed's memory.
      if (queue_.size() >= kMaxQueuedQuotes) queue_.pop_front();
      queue_.push_back(std::move(quote));
    }
    wake_.notify_one();
  }
  void OnChangePushStatus(const datafeed::ChangePushStatus&) override {}
  void OnKLineDataRsp(const datafeed::KLineDataRsp&) override {}

  bool Next(engine::LiveQuote& out, std::chrono::milliseconds wait) override {
    std::unique_lock lock(mutex_);
    if (!wake_.wait_for(lock, wait, [this] { return !queue_.empty(); })) return false;
    out = std::move(queue_.front());
    queue_.pop_front();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<engine::LiveQuote> queue_;
};

// The trading centre's order states.
const char* OrderStatusText(int32_t status) {
  switch (status) {
    case 1:
      return "未成交";
    case 2:
      return "部分成交";
    case 3:
      return "全部成交";
    case 4:
      return "撤单中";
    case 5:
      return "已撤单";
    case 6:
      return "已拒绝";
    default:
      return "已报";
  }
}

// The trading centre's pushes of this strategy: each order's state as a log line.
class OrderPushReader {
 public:
  OrderPushReader(std::shared_ptr<grpc::Channel> channel, int32_t strategy_id)
      : stub_(::strategy::StrategyService::NewStub(std::move(channel))), strategy_id_(strategy_id) {
    // The stream's pushes go to whoever its opening proves: the strategy's key.
    if (const std::string key = quorvel::net::CallApiKey(); !key.empty())
      context_.AddMetadata(quorvel::net::kApiKeyMetadata, key);
    stream_ = stub_->PushStream(&context_);
    thread_ = std::thread([this] { Read(); });
  }
  ~OrderPushReader() {
    context_.TryCancel();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Read() {
    ::strategy::PushMessage frame;
    while (stream_ && stream_->Read(&frame)) {
      if (!frame.has_order_push()) continue;
      for (const auto& order : frame.order_push().strategy_orders()) {
        if (order.strategy_id() != strategy_id_) continue;
        const bool filled = order.trade_volume() > 0;
        std::string text =
            fmt::format("订单 {} {} {}{} {} 手: {}", order.order_id(), order.symbol(),
                        order.buysell() == 'B' ? "买" : "卖", order.openclose() == 'O' ? "开" : "平",
                        order.volume(), OrderStatusText(order.status()));
        if (filled) text += fmt::format("，成交 {} 手 @ {}", order.trade_volume(), order.trade_price());
        engine::WriteStrategyLogLine(order.status() == 6 ? engine::kLogWarn : engine::kLogInfo,
                                     (filled ? "成交回报: " : "委托回报: ") + text);
      }
    }
  }

  std::unique_ptr<::strategy::StrategyService::Stub> stub_;
  int32_t strategy_id_;
  grpc::ClientContext context_;
  std::unique_ptr<grpc::ClientReaderWriter<::strategy::PushMessage, ::strategy::PushMessage>> stream_;
  std::thread thread_;
};

// The run step of a live load: the universe's quotes into the cache and the
// script, each symbol's day closed at its session end, until the run is
// stopped or a callback raises.
void RunLive(engine::StrategyCore& core, LiveQuotes& quotes, CDataFeedClient& feed, RunRecorder& host) {
  auto& context = engine::StrategyContext::Instance();
  const std::vector<std::string> universe = context.Universe();
  if (universe.empty()) {
    engine::WriteStrategyLogLine(engine::kLogWarn, "策略未设置股票池 (set_universe)，收不到行情");
  } else {
    std::string names;
    for (const std::string& symbol : universe) names += (names.empty() ? "" : ",") + symbol;
    engine::WriteStrategyLogLine(engine::kLogSystem, "订阅实时行情: " + names);
  }
  feed.SetSubscriptions(universe);
  try {
    engine::RunLiveLoop(core.Cache(), host, quotes, zov::SystemClock::Instance(),
                        [] { return g_stop.load(); });
  } catch (const engine::ScriptCallError& error) {
    engine::ReportScriptError("策略运行", error.error());
    const std::string place = pyapi::PythonScriptHost::Instance().LastFailure();
    host.NoteFailure(place.empty() ? "策略出错" : "策略出错: " + place);
  }
}

std::string TodayInChina() {
  const auto now = std::chrono::system_clock::now() + std::chrono::seconds(zov::kExchangeUtcOffsetSeconds);
  const auto day = std::chrono::floor<std::chrono::days>(now);
  const std::chrono::year_month_day ymd{day};
  return fmt::format("{:04}{:02}{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return true;
}

int Finish(int status) {
  std::cout.flush();
  std::cerr.flush();
  if (spdlog::logger* logger = spdlog::default_logger_raw()) logger->flush();
  std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
  // Judged here, as the release build ends here: after exit() starts, the RPC
  // library's threads still run and refill TLS state the crypto library has
  // already torn down, which is no leak of ours.
  __lsan_do_leak_check();
  std::_Exit(status);
#elif !defined(__SANITIZE_THREAD__)
  std::_Exit(status);  // the interpreter is never finalised; nothing is left to save
#endif
  return status;
}

// Until the run ends; a stop signal asks it to stop, and one still going after
// the limit ends the program. Whether a stop was asked.
bool WaitForTheRun(engine::LocalBacktestManager& manager) {
  bool stop_asked = false;
  std::chrono::steady_clock::time_point stop_deadline;
  while (manager.IsRunning()) {
    if (g_stop.load() && !stop_asked) {
      manager.RequestStop();
      stop_asked = true;
      stop_deadline = std::chrono::steady_clock::now() + kStopLimit;
    }
    if (stop_asked && std::chrono::steady_clock::now() >= stop_deadline) {
      EmitFailure("策略未在限时内停止，已强制结束");
      std::cout.flush();
      std::_Exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return stop_asked;
}

int Fail(const std::string& reason) {
  EmitFailure(reason);
  return Finish(1);
}

}  // namespace

int main(int argc, char** argv) {
  quorvel::series::KeepLargeBuffersInProcess();
  CLI::App app{"quorvel-strategy-runner: runs one strategy for the services"};
  std::string mode;
  std::string code_file;
  std::string start_day;
  std::string end_day;
  std::string report_file;
  double cash = 1'000'000;
  int strategy_id = 0;
  std::string ticks_server = engine::kDefaultTicksServerAddress;
  std::string data_center = engine::kDefaultDataCenterAddress;
  std::string quote_feed;
  std::string trading_center;
  std::string python_home;
  std::string tls_ca;
  app.add_option("--mode", mode, "backtest, paper or live")->required();
  app.add_option("--strategy-id", strategy_id, "the strategy's id")->required();
  app.add_option("--code", code_file, "strategy source file (Python, UTF-8)")->required();
  app.add_option("--start", start_day, "backtest: first day");
  app.add_option("--end", end_day, "backtest: last day");
  app.add_option("--cash", cash, "starting cash")->capture_default_str();
  app.add_option("--report", report_file, "backtest: where the report's records go");
  app.add_option("--ticks-server", ticks_server, "tick server host:port")->capture_default_str();
  app.add_option("--data-center", data_center, "data centre host:port")->capture_default_str();
  app.add_option("--quote-feed", quote_feed, "paper/live: quote feed ws://host:port");
  app.add_option("--trading-center", trading_center, "paper/live: trading centre host:port");
  app.add_option("--python-home", python_home, "Python installation prefix (default: probed)");
  app.add_option("--tls-ca", tls_ca, "the services speak TLS: trust the authority in this PEM file");
  CLI11_PARSE(app, argc, argv);

  zov::ProgramLogOptions log_options;
  log_options.sinks = {std::make_shared<EngineLogSink>()};
  zov::SetUpProgramLog(log_options);
  std::signal(SIGTERM, OnStopSignal);
  std::signal(SIGINT, OnStopSignal);

  const bool backtest = mode == "backtest";
  if (!backtest && mode != "paper" && mode != "live") return Fail("未知的运行方式: " + mode);
  if (backtest && (start_day.empty() || end_day.empty() || report_file.empty()))
    return Fail("回测需要 --start、--end 和 --report");
  if (!backtest && (quote_feed.empty() || trading_center.empty()))
    return Fail("模拟盘和实盘需要 --quote-feed 和 --trading-center");
  if (!tls_ca.empty()) TrustServices(tls_ca, {ticks_server, data_center, quote_feed, trading_center});
  std::string source;
  if (!ReadFile(code_file, source)) return Fail("无法读取策略代码: " + code_file);

  ServicePoster poster;
  RunRecorder host(pyapi::PythonScriptHost::Instance());
  auto& manager = engine::LocalBacktestManager::Instance();
  manager.SetScriptHost(&host);
  manager.SetSourceName(fmt::format("strategy_{}.py", strategy_id));
  manager.SetMonitorPause(0);

  // stdout is the service's: the ledger's trade lines go to stderr with the engine log.
  IStrategyReq* order_client = nullptr;
  manager.SetCoreSetup([&order_client](engine::StrategyCore& core) {
    core.Portfolio().SetTradeLineStream(&std::cerr, false);
    if (order_client != nullptr) core.SetOrderClient(order_client);
  });
  // Paper and live: the order client on the trading centre, proven by the key.
  std::shared_ptr<grpc::Channel> channel;
  std::unique_ptr<CTradeClient> trade;
  std::unique_ptr<OrderPushReader> pushes;
  LiveQuotes quotes;
  CDataFeedClient feed;
  if (!backtest) {
    std::string apikey;
    std::getline(std::cin, apikey);
    while (!apikey.empty() && (apikey.back() == '\r' || apikey.back() == ' ')) apikey.pop_back();
    channel = CreateServiceChannel(trading_center);
    trade = std::make_unique<CTradeClient>(channel, trading_center, nullptr);
    // Every later call proves itself with the key, as the services take no
    // identity from a connection.
    quorvel::net::SetCallApiKey(apikey);
    if (apikey.empty() || !trade->StrategyAuth(apikey)) return Fail("交易中心拒绝了策略的认证");
    pushes = std::make_unique<OrderPushReader>(channel, strategy_id);
    pyapi::SetOrdersToTradingCentre(true);
    order_client = trade.get();
    feed.SetServerUrl(quote_feed);
    feed.RegisterSpi(&quotes);
    feed.Start();
    feed.StartIoThread();
    pyapi::LoadSteps steps = pyapi::LoadSteps::Default();
    steps.run = [&quotes, &feed, &host](engine::StrategyCore& core) { RunLive(core, quotes, feed, host); };
    pyapi::PythonScriptHost::Instance().SetLoadSteps(std::move(steps));
    start_day = end_day = TodayInChina();
    EmitLog(engine::kLogSystem, mode == "paper" ? "模拟盘策略已在服务端启动" : "实盘策略已在服务端启动");
  }

  std::setlocale(LC_CTYPE, "C.UTF-8");
  std::wstring home(python_home.size(), L'\0');
  home.resize(std::mbstowcs(home.data(), python_home.c_str(), home.size()) == static_cast<size_t>(-1)
                  ? 0
                  : std::wcslen(home.c_str()));
  std::string error;
  if (!manager.Start(&poster, strategy_id, source, cash, start_day, end_day, 0, false, ticks_server,
                     data_center, home, error)) {
    return Fail("策略未能启动: " + error);
  }
  const bool stop_asked = WaitForTheRun(manager);
  feed.Stop();
  pushes.reset();

  const RunResult result = host.Outcome();
  if (!result.failure.empty()) return Fail(result.failure);
  if (stop_asked || !backtest) {
    EmitLog(engine::kLogSystem, "策略已停止");
    return Finish(0);
  }
  if (!result.loaded || !result.completed) return Fail("回测未完成（见策略日志）");
  const std::optional<engine::BacktestReport> report = poster.Report();
  if (!report) return Fail("回测结束但没有报告");
  if (!WriteReport(report_file, strategy_id, *report, result.orders))
    return Fail("无法写入回测报告: " + report_file);
  return Finish(0);
}
