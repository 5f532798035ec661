// mt5-channel-run: the MT5 gateway's channel without its window, for the
// sandbox and for tests. Same command line as mt5-varnel; log lines and
// bridge states go to standard output; SIGINT, SIGTERM or a remote stop end it.
//
//   build/bin/mt5-channel-run --config mt5-gateway.yml --id 201

#include <signal.h>
#include <wx/init.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "quorvel/gateway/mt5/mt5_payloads.h"
#include "quorvel/gateway/mt5/mt5_trade_channel.h"
#include "quorvel/gateway/mt5/mt5_varnel_app.h"
#include "tolmarx/event_bus/queued_event_bus.h"
#include "zov/os/user_paths.h"

namespace {

using quorvel::gateway::mt5::Mt5CommandLineOutcome;

std::string DefaultConfigPath() {
  const std::string candidates[] = {"config/mt5-gateway.yml", "mt5-gateway.yml",
                                    zov::os::ExecutableDir() + "/config/mt5-gateway.yml"};
  for (const auto& candidate : candidates) {
    if (std::filesystem::is_regular_file(candidate)) return candidate;
  }
  return candidates[0];
}

}  // namespace

int main(int argc, char** argv) {
  wxInitializer wx;
  quorvel::gateway::mt5::Mt5StartupArgs args;
  switch (quorvel::gateway::mt5::ParseMt5CommandLine(argc, argv, args)) {
    case Mt5CommandLineOutcome::kRun:
      break;
    case Mt5CommandLineOutcome::kHelp:
      return 0;
    case Mt5CommandLineOutcome::kSyntaxError:
      return 2;
    case Mt5CommandLineOutcome::kNoInvestor:
      return 2;  // the usage is on stderr
  }
  // Signals are taken by one thread of our own; every other thread inherits the block.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  auto shutdown = std::make_shared<std::condition_variable>();
  std::mutex mutex;
  std::atomic<bool> stop{false};
  // Detached: it keeps its own share of the condition, which main's last
  // owner (the message client) may drop while this still notifies.
  std::thread signal_waiter([&, shutdown] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    stop = true;
    shutdown->notify_all();
  });
  signal_waiter.detach();

  tolmarx::event_bus::QueuedEventBus bus;
  auto log_lines = bus.Subscribe<mt5gw::stMt5GatewayLogLine>([](const mt5gw::stMt5GatewayLogLine& line) {
    std::printf("%s\n", line.text.c_str());
    std::fflush(stdout);
  });
  auto states =
      bus.Subscribe<mt5gw::stMt5BridgeStatusPayload>([](const mt5gw::stMt5BridgeStatusPayload& status) {
        std::printf("[状态] %d %s\n", status.state, status.detail.c_str());
        std::fflush(stdout);
      });

  const std::string config = args.has_config ? args.config_path : DefaultConfigPath();
  quorvel::gateway::mt5::Mt5TradeChannel channel;
  if (!channel.Start(nullptr, &bus, config, shutdown, args.investor_id)) {
    bus.Pump();
    return 1;
  }
  std::unique_lock lock(mutex);
  while (!stop) {
    // A remote stop (message centre, strategy centre) notifies the same condition.
    if (shutdown->wait_for(lock, std::chrono::milliseconds(100)) == std::cv_status::no_timeout) stop = true;
    lock.unlock();
    bus.Pump();
    lock.lock();
  }
  lock.unlock();
  channel.Stop();
  bus.Pump();
  return 0;
}
