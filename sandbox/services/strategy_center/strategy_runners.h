#pragma once
// The strategies the strategy centre runs: one child process of the strategy
// runner program (quorvel-strategy-runner, the terminal's own engine) per
// started strategy, started from an argument vector. The child's stdout
// carries its strategy log lines ("L <level> <text>") and, when it fails, its
// reason ("F <text>"); its api key goes in on stdin. Each child is watched by
// a thread of its own that started it, so the child dies with that thread's
// process (no orphan when the sandbox is killed); Stop and the destructor
// end it with SIGTERM, then SIGKILL.

#include <zov/result.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zov::os {
class Process;
struct SpawnOptions;
struct ExitStatus;
}  // namespace zov::os

namespace sandbox {

struct RunnerLaunch {
  int strategy_id = 0;
  std::string mode;  // "backtest", "paper", "live"
  std::string code;  // the strategy's source, UTF-8
  std::string apikey;
  std::string start_day;  // backtest
  std::string end_day;
  double cash = 0;
  std::string ticks_server;  // host:port
  std::string data_center;
  std::string quote_feed;  // ws://host:port
  std::string trading_center;
};

struct RunnerEnd {
  int strategy_id = 0;
  std::string mode;
  bool stop_requested = false;  // ended by Stop (or the destructor)
  bool ok = false;              // exit 0
  std::string failure;          // the runner's reason, or how it died
  std::string report;           // backtest: the report file's bytes
};

class StrategyRunners {
 public:
  using LogSink = std::function<void(int strategy_id, int level, const std::string& text)>;
  using EndSink = std::function<void(const RunnerEnd& end)>;

  StrategyRunners(std::string program, std::string python_home, LogSink log, EndSink end);
  ~StrategyRunners();
  StrategyRunners(const StrategyRunners&) = delete;
  StrategyRunners& operator=(const StrategyRunners&) = delete;

  // Starts the strategy's runner; fails when one runs for it or the program cannot start.
  zov::Status Start(const RunnerLaunch& launch);
  // Ends the strategy's runner and waits until it is gone; false when none ran.
  bool Stop(int strategy_id);
  // Whether the strategy's runner runs; a run whose end is being told is waited for.
  bool Running(int strategy_id);
  // Process ids of the running children (tests).
  std::vector<int> Pids() const;

  const std::string& program() const { return program_; }

 private:
  struct Child;
  void Watch(const std::shared_ptr<Child>& child, const RunnerLaunch& launch);
  zov::os::SpawnOptions SpawnOptionsFor(const RunnerLaunch& launch, const std::string& code_path,
                                        const std::string& report_path, const std::string& ca_path) const;
  // The child's records until its output ends, then its exit (stopping it when asked).
  zov::os::ExitStatus ReadUntilExit(zov::os::Process& process, Child& child, int strategy_id, RunnerEnd& end);
  void JoinEnded();

  std::string program_;
  std::string python_home_;
  LogSink log_;
  EndSink end_;

  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::map<int, std::shared_ptr<Child>> children_;  // by strategy
  std::vector<std::shared_ptr<Child>> ended_;       // their threads still to join
};

// The runner program beside the running program, "" when there is none.
std::string RunnerBesideProgram();

}  // namespace sandbox
