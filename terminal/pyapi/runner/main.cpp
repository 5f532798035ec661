// quorvel-backtest: one local backtest of a strategy file, on the console.
// Stands in for the backtest page: the engine's LocalBacktestManager runs the
// file through the embedded interpreter against the tick server and the data
// centre. Trade lines and the result go to stdout; the strategy log (as the
// log views render it) and the engine log go to stderr.
#include <fmt/format.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <iostream>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "net/ticks_history.h"
#include "pyapi/python_script_host.h"
#include "recording_host.h"
#include "series/large_buffers.h"
#include "strategy/backtest_report.h"
#include "strategy/local_backtest_manager.h"
#include "strategy/python_probe.h"
#include "strategy/strategy_context.h"
#include "strategy/strategy_core.h"
#include "strategy/strategy_log.h"
#include "strategy/strategy_portfolio.h"
#include "strategy/window_poster.h"
#include "zov/log_setup.h"

namespace {

using namespace quorvel;

// How long a stopping run may take before the program gives up on it.
constexpr auto kStopLimit = std::chrono::seconds(10);

std::atomic<int> g_interrupts{0};

void OnInterrupt(int) {
  g_interrupts.fetch_add(1);
}

// The engine log on stderr.
class EngineLogSink final : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    std::cerr.write(formatted.data(), static_cast<std::streamsize>(formatted.size()));
  }
  void flush_() override { std::cerr.flush(); }
};

// Drops the strategy log's copies ("[strategy_log L…]") before the repeat
// limit sees them: the console poster prints those lines as the log views
// render them, so each line, a traceback included, appears once, and a
// chatty strategy uses none of the engine log's budget.
class StrategyCopyFilter final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit StrategyCopyFilter(spdlog::sink_ptr next) : next_(std::move(next)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const std::string_view text(msg.payload.data(), msg.payload.size());
    if (text.rfind("[strategy_log L", 0) == 0) return;
    next_->log(msg);
  }
  void flush_() override { next_->flush(); }
  void set_pattern_(const std::string& pattern) override { next_->set_pattern(pattern); }
  void set_formatter_(std::unique_ptr<spdlog::formatter> formatter) override {
    next_->set_formatter(std::move(formatter));
  }

 private:
  spdlog::sink_ptr next_;
};

// Tells what the repeat limit has held back, one line per kind with its
// count, however the run ends: the limit tells its counts when its sink
// goes, and `_Exit` would skip that.
void TellSuppressedLines() {
  std::shared_ptr<spdlog::logger> limited = spdlog::default_logger();
  if (!limited) return;
  auto last = std::make_shared<spdlog::logger>("closing", std::make_shared<EngineLogSink>());
  last->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v", spdlog::pattern_time_type::local);
  spdlog::set_default_logger(last);
  spdlog::drop(limited->name());
  limited->flush();
  limited.reset();  // the last holder: the limit's sink tells its counts
  std::cerr.flush();
}

// The main window's part: strategy log lines to stderr, the rest dropped.
class ConsolePoster final : public strategy::IMainWindowPoster {
 public:
  bool Post(uint32_t message, std::unique_ptr<strategy::PostedPayload> payload) override {
    if (message == strategy::kMsgBacktestFinished) {
      if (const auto* finished = strategy::PayloadAs<strategy::BacktestFinished>(payload.get())) {
        std::lock_guard lock(mutex_);
        report_ = finished->report;
      }
      return true;
    }
    if (message != strategy::kMsgStrategyLog) return true;
    const auto* update = strategy::PayloadAs<strategy::T_UpdateStrategyLog>(payload.get());
    if (update == nullptr) return true;
    std::lock_guard lock(mutex_);
    for (const auto& line : update->logs) std::cerr << strategy::RenderStrategyLogLine(line) << '\n';
    std::cerr.flush();
    return true;
  }
  // The log and the report; no chart, ticks or holdings.
  bool Takes(uint32_t message) const override {
    return message == strategy::kMsgBacktestFinished || message == strategy::kMsgStrategyLog;
  }
  // The report the run ended with; none when it never ended.
  std::optional<strategy::BacktestReport> Report() {
    std::lock_guard lock(mutex_);
    return report_;
  }

 private:
  std::mutex mutex_;
  std::optional<strategy::BacktestReport> report_;
};

// What the run leaves behind, read on the strategy thread before the core goes.
struct RunResult {
  bool loaded = false;     // the script host's load ran
  bool completed = false;  // the load returned with no stop request or error
  std::string failure;     // why not
  int32_t trading_days = 0;
  double starting_cash = 0;
  double total_value = 0;
  double close_pnl = 0;
  double commission = 0;
  size_t orders = 0;
};

// What a console run left: its days and the account at the end.
class RunRecorder final : public pyapi::RecordingHost<RunResult> {
 public:
  using RecordingHost::RecordingHost;

 private:
  void Record(strategy::StrategyCore& core, bool returned) override {
    const auto& context = strategy::StrategyContext::Instance();
    const strategy::StrategyPortfolio& portfolio = core.Portfolio();
    result_.loaded = true;
    result_.completed = returned && !context.AbortRequested();
    if (returned && context.AbortRequested() && result_.failure.empty()) {
      const std::string place = pyapi::PythonScriptHost::Instance().LastFailure();
      result_.failure = g_interrupts.load() > 0 ? "回测被中断 (Ctrl-C)"
                        : !place.empty()        ? "策略出错: " + place
                                         : "回测未完成：策略出错或被停止（见标准错误输出）";
    }
    result_.trading_days = context.TradingDays();
    result_.starting_cash = portfolio.starting_cash;
    result_.total_value = portfolio.total_value;
    result_.close_pnl = portfolio.close_pnl;
    result_.commission = portfolio.commission;
    result_.orders = portfolio.orders.size();
  }
};

// Ends the program once its output is out: nothing is left to save, and the
// normal exit waits out gRPC's shutdown (back-off sleeps, some 25 ms). A
// sanitizer build returns from main instead, for its checks at exit.
int Finish(int status) {
  TellSuppressedLines();
  std::cout.flush();
  std::cerr.flush();
  if (spdlog::logger* logger = spdlog::default_logger_raw()) logger->flush();
  std::fflush(nullptr);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  std::_Exit(status);
#endif
  return status;
}

// Both days parse and the first is not after the last; otherwise one line
// on stderr says why.
bool RunDatesReadable(const std::string& start_day, const std::string& end_day) {
  const auto first = ::ParseTradingDate(start_day);
  const auto last = ::ParseTradingDate(end_day);
  if (!first.ok() || !last.ok()) {
    std::cerr << "日期无效: " << (first.ok() ? last.message() : first.message()) << std::endl;
    return false;
  }
  const auto digits = [](const net::TradingDate& date) {
    return fmt::format("{:04d}{:02d}{:02d}", date.year, date.month, date.day);
  };
  if (digits(*first) > digits(*last)) {
    std::cerr << fmt::format("回测开始日期 {} 晚于结束日期 {}，已拒绝", digits(*first), digits(*last))
              << std::endl;
    return false;
  }
  return true;
}

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  quorvel::series::KeepLargeBuffersInProcess();  // a backtest recomputes whole-history series
  CLI::App app{"quorvel-backtest: runs one strategy file as a local backtest"};
  std::string strategy_file;
  std::string start_day;
  std::string end_day;
  double cash = 1'000'000;
  int strategy_id = 1;
  int speed = 0;
  std::string ticks_server = strategy::kDefaultTicksServerAddress;
  std::string data_center = strategy::kDefaultDataCenterAddress;
  std::string python_home;
  bool probe = false;
  app.add_option("strategy", strategy_file, "strategy source file (Python, UTF-8)");
  app.add_option("--start", start_day, "first day, YYYYMMDD or YYYY-MM-DD");
  app.add_option("--end", end_day, "last day, YYYYMMDD or YYYY-MM-DD");
  app.add_option("--cash", cash, "starting cash")->capture_default_str();
  app.add_option("--strategy-id", strategy_id, "strategy id the log lines carry")->capture_default_str();
  app.add_option("--speed", speed, "ticks per second (0: no pause)")->capture_default_str();
  app.add_option("--ticks-server", ticks_server, "tick server host:port")->capture_default_str();
  app.add_option("--data-center", data_center, "data centre host:port")->capture_default_str();
  app.add_option("--python-home", python_home, "Python installation prefix (default: probed)");
  app.add_flag("--probe", probe, "check the Python installation and exit");
  CLI11_PARSE(app, argc, argv);

  // Every warning kind stays limited; lines of all levels are not, so a
  // console run keeps each day's progress lines ("回测日期 […]").
  zov::ProgramLogOptions log_options;
  log_options.rate_limited = false;
  zov::LogLimits limits;
  limits.lines_per_window = std::numeric_limits<int>::max();
  log_options.sinks = {std::make_shared<StrategyCopyFilter>(
      zov::MakeRateLimitedSink({std::make_shared<EngineLogSink>()}, zov::SystemClock::Instance(), limits))};
  zov::SetUpProgramLog(log_options);
  log_options.sinks.clear();  // the logger alone holds them, so they go with it

  if (probe) {
    strategy::PythonProbeResult result;
    strategy::ProbePython310(python_home, result);
    std::string report = strategy::FormatPythonProbeReport(result);
    while (!report.empty() && report.back() == '\n') report.pop_back();
    std::cout << report << '\n' << std::flush;  // exactly one newline at the end
    return result.ok ? 0 : 1;
  }
  if (strategy_file.empty() || start_day.empty() || end_day.empty()) {
    std::cerr << "需要策略文件、--start 和 --end（--help 查看用法）" << std::endl;
    return 2;
  }
  if (!RunDatesReadable(start_day, end_day)) return 2;
  std::string source;
  if (!ReadFile(strategy_file, source)) {
    std::cerr << "无法读取策略文件: " << strategy_file << std::endl;
    return 2;
  }

  std::signal(SIGINT, OnInterrupt);
  ConsolePoster console;
  RunResult recorded;
  RunRecorder host(pyapi::PythonScriptHost::Instance(), recorded);
  auto& manager = strategy::LocalBacktestManager::Instance();
  manager.SetScriptHost(&host);
  manager.SetSourceName(strategy_file);
  manager.SetMonitorPause(0);  // no window to take the run's last posts
  std::string error;
  std::setlocale(LC_CTYPE, "C.UTF-8");
  std::wstring home(python_home.size(), L'\0');
  home.resize(std::mbstowcs(home.data(), python_home.c_str(), home.size()) == static_cast<size_t>(-1)
                  ? 0
                  : std::wcslen(home.c_str()));
  if (!manager.Start(&console, strategy_id, source, cash, start_day, end_day, speed, false, ticks_server,
                     data_center, home, error)) {
    std::cerr << "回测未能启动: " << error << std::endl;
    return 1;
  }
  // Ctrl-C asks the run to stop (a strategy looping in Python is broken into);
  // a second Ctrl-C, or a run still going after the limit, ends the program.
  bool stop_asked = false;
  std::chrono::steady_clock::time_point stop_deadline;
  while (manager.IsRunning()) {
    const int interrupts = g_interrupts.load();
    if (interrupts > 0 && !stop_asked) {
      std::cerr << "正在停止回测…" << std::endl;
      manager.RequestStop();
      stop_asked = true;
      stop_deadline = std::chrono::steady_clock::now() + kStopLimit;
    }
    if (stop_asked && (interrupts > 1 || std::chrono::steady_clock::now() >= stop_deadline)) {
      std::cout.flush();
      std::cerr << "回测失败: 回测被中断 (Ctrl-C)，策略未在限时内停止，强制退出" << std::endl;
      std::_Exit(1);  // the interpreter is never finalised; nothing is left to save
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the report follows the run at once
  }

  const RunResult result = host.Outcome();
  std::cout.flush();
  if (!result.loaded || !result.completed) {
    std::cerr << "回测失败: " << (result.failure.empty() ? "策略未能加载（见上方日志）" : result.failure)
              << std::endl;
    return Finish(1);
  }
  // The report's cells in the texts the backtest page shows, then its closed trades.
  const std::optional<strategy::BacktestReport> report = console.Report();
  std::cout << "---- 回测结果 ----\n" << fmt::format("交易日数: {}\n", result.trading_days);
  if (report) std::cout << strategy::FormatBacktestReportBlock(*report);
  std::cout << fmt::format("委托笔数: {}\n", result.orders) << std::flush;
  return Finish(0);
}
