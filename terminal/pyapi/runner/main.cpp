// quorvel-backtest: one local backtest of a strategy file, on the console.
// Stands in for the backtest page: the engine's LocalBacktestManager runs the
// file through the embedded interpreter against the tick server and the data
// centre. Trade lines and the result go to stdout; the strategy log (as the
// log views render it) and the engine log go to stderr.
#include <fmt/format.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include "pyapi/python_script_host.h"
#include "series/large_buffers.h"
#include "strategy/local_backtest_manager.h"
#include "strategy/python_probe.h"
#include "strategy/strategy_context.h"
#include "strategy/strategy_core.h"
#include "strategy/strategy_log.h"
#include "strategy/strategy_portfolio.h"
#include "strategy/window_poster.h"

namespace {

using namespace quorvel;

std::atomic<bool> g_interrupted{false};

void OnInterrupt(int) {
  g_interrupted.store(true);
}

// The main window's part: strategy log lines to stderr, the rest dropped.
class ConsolePoster final : public strategy::IMainWindowPoster {
 public:
  bool Post(uint32_t message, std::unique_ptr<strategy::PostedPayload> payload) override {
    if (message != strategy::kMsgStrategyLog) return true;
    const auto* update = strategy::PayloadAs<strategy::T_UpdateStrategyLog>(payload.get());
    if (update == nullptr) return true;
    std::lock_guard lock(mutex_);
    for (const auto& line : update->logs) std::cerr << strategy::RenderStrategyLogLine(line) << '\n';
    std::cerr.flush();
    return true;
  }

 private:
  std::mutex mutex_;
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

// The interpreter host, with the run's outcome noted on the way out.
class RecordingHost final : public strategy::IScriptHost {
 public:
  RecordingHost(strategy::IScriptHost& inner, RunResult& result) : inner_(inner), result_(result) {}

  void StartInterpreter(const std::wstring& home) override {
    try {
      inner_.StartInterpreter(home);
    } catch (const std::exception& error) {
      std::lock_guard lock(mutex_);
      result_.failure = std::string("Python 启动失败: ") + error.what();
      throw;
    }
  }
  void LoadStrategy(strategy::StrategyCore& core) override {
    struct Note {
      RecordingHost& host;
      strategy::StrategyCore& core;
      bool returned = false;
      ~Note() { host.Record(core, returned); }
    } note{*this, core};
    try {
      inner_.LoadStrategy(core);
    } catch (const std::exception& error) {
      std::lock_guard lock(mutex_);
      result_.failure = error.what();
      throw;
    }
    note.returned = true;
  }
  void ReleaseScript() override { inner_.ReleaseScript(); }
  bool CallBeforeTrading() override { return inner_.CallBeforeTrading(); }
  bool CallOpenAuction() override { return inner_.CallOpenAuction(); }
  bool CallCloseAuction() override { return inner_.CallCloseAuction(); }
  bool CallHandleData() override { return inner_.CallHandleData(); }
  bool CallHandleTick(const strategy::T_TickData& tick) override { return inner_.CallHandleTick(tick); }
  bool CallAfterTrading() override { return inner_.CallAfterTrading(); }
  void CallBarHandlers(const strategy::Py_stKLineData& bar) override { inner_.CallBarHandlers(bar); }

  RunResult Result() {
    std::lock_guard lock(mutex_);
    return result_;
  }

 private:
  void Record(strategy::StrategyCore& core, bool returned) {
    const auto& context = strategy::StrategyContext::Instance();
    const strategy::StrategyPortfolio& portfolio = core.Portfolio();
    std::lock_guard lock(mutex_);
    result_.loaded = true;
    result_.completed = returned && !context.AbortRequested();
    if (returned && context.AbortRequested() && result_.failure.empty()) {
      result_.failure =
          g_interrupted.load() ? "回测被中断 (Ctrl-C)" : "回测未完成：策略出错或被停止（见标准错误输出）";
    }
    result_.trading_days = context.TradingDays();
    result_.starting_cash = portfolio.starting_cash;
    result_.total_value = portfolio.total_value;
    result_.close_pnl = portfolio.close_pnl;
    result_.commission = portfolio.commission;
    result_.orders = portfolio.orders.size();
  }

  strategy::IScriptHost& inner_;
  RunResult& result_;
  std::mutex mutex_;
};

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

  spdlog::set_default_logger(
      std::make_shared<spdlog::logger>("file_logger", std::make_shared<spdlog::sinks::stderr_sink_mt>()));
  spdlog::set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v");

  if (probe) {
    strategy::PythonProbeResult result;
    strategy::ProbePython310(python_home, result);
    std::cout << strategy::FormatPythonProbeReport(result) << std::endl;
    return result.ok ? 0 : 1;
  }
  if (strategy_file.empty() || start_day.empty() || end_day.empty()) {
    std::cerr << "需要策略文件、--start 和 --end（--help 查看用法）" << std::endl;
    return 2;
  }
  std::string source;
  if (!ReadFile(strategy_file, source)) {
    std::cerr << "无法读取策略文件: " << strategy_file << std::endl;
    return 2;
  }

  std::signal(SIGINT, OnInterrupt);
  ConsolePoster console;
  RunResult recorded;
  RecordingHost host(pyapi::PythonScriptHost::Instance(), recorded);
  auto& manager = strategy::LocalBacktestManager::Instance();
  manager.SetScriptHost(&host);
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
  bool stop_asked = false;
  while (manager.IsRunning()) {
    if (g_interrupted.load() && !stop_asked) {
      std::cerr << "正在停止回测…" << std::endl;
      manager.RequestStop();
      stop_asked = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  const RunResult result = host.Result();
  std::cout.flush();
  if (!result.loaded || !result.completed) {
    std::cerr << "回测失败: " << (result.failure.empty() ? "策略未能加载（见上方日志）" : result.failure)
              << std::endl;
    return 1;
  }
  std::cout << "---- 回测结果 ----\n"
            << fmt::format("交易日数: {}\n", result.trading_days)
            << fmt::format("初始资金: {:.2f}\n", result.starting_cash)
            << fmt::format("总资产: {:.2f}\n", result.total_value)
            << fmt::format("平仓盈亏: {:.2f}\n", result.close_pnl)
            << fmt::format("手续费: {:.2f}\n", result.commission)
            << fmt::format("委托笔数: {}\n", result.orders) << std::flush;
  return 0;
}
