// What a logged-in terminal costs while nobody uses it:
//  - BM_IdleMainWindow/ticks:1: the real `quorvel` under a private Xvfb, logged in to a sandbox on
//    its fixed ports (its live ticks flowing, one push a second), left on the home page. After the
//    main window shows and a 10 s settling pause, 60 s (QUORVEL_IDLE_SECONDS) are measured: the
//    program's CPU share of one core (all threads, from /proc), the growth of its log and its
//    resident memory at the end.
//  - BM_IdleMainWindow/ticks:0: the same with nothing ticking (the quote feeds push nothing).
// QUORVEL_IDLE_SANDBOX_START=SECONDS starts the sandbox's clock at that epoch second and lets it
// run, so that ticks measured on a weekend or at night still move as in trading hours.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "program_test_support.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/live_services/live_services.h"
#include "zov/clock.h"
#include "zov/os/process.h"
#include "zov/testing/xvfb.h"

namespace {

using namespace std::chrono_literals;
using quorvel::app::testing::FindFreeLoopbackAddress;
using quorvel::app::testing::TempHome;
using quorvel::app::testing::WaitUntil;

// utime + stime of the process (all its threads), in clock ticks; -1 when unreadable.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int n = 3; fields >> field; ++n) {
    if (n == 14) utime = std::stol(field);
    if (n == 15) {
      stime = std::stol(field);
      return utime + stime;
    }
  }
  return -1;
}

// VmRSS in kB; 0 when unreadable.
long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// The sandbox on its fixed ports at a free loopback address; `ticks` false: no quote pushes.
struct IdleSandbox {
  std::unique_ptr<zov::ShiftedClock> clock;
  std::unique_ptr<sandbox::Sandbox> world;
  sandbox::LiveServices live;
  std::string host;
  bool Start(bool ticks) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      host = FindFreeLoopbackAddress();
      if (host.empty()) return false;
      sandbox::SandboxOptions options;
      options.host = host;
      options.data_dir = std::string(std::getenv("QUORVEL_SOURCE_DIR")) + "/sandbox/data";
      if (const char* start = std::getenv("QUORVEL_IDLE_SANDBOX_START");
          start != nullptr && std::atoll(start) > 0) {
        clock = std::make_unique<zov::ShiftedClock>(std::atoll(start) * 1000);
        options.clock = clock.get();
      }
      world = std::make_unique<sandbox::Sandbox>(options);
      sandbox::LiveServicesOptions live_options;
      if (!ticks) live_options.quote_feed.push_interval_ms = 0;
      live = sandbox::AddLiveServices(*world, live_options);
      if (world->Start().ok()) return true;
      world.reset();
    }
    return false;
  }
};

uintmax_t FileSize(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

void BM_IdleMainWindow(benchmark::State& state) {
  if (std::getenv("QUORVEL_BINARY_DIR") == nullptr || std::getenv("QUORVEL_SOURCE_DIR") == nullptr) {
    state.SkipWithError("QUORVEL_BINARY_DIR and QUORVEL_SOURCE_DIR must be set");
    return;
  }
  zov::testing::XvfbDisplay xvfb;
  if (!xvfb.Start("1366x768x24")) {
    state.SkipWithError("Xvfb is not available");
    return;
  }
  IdleSandbox sandbox;
  TempHome home;
  if (!sandbox.Start(state.range(0) != 0) || !home.Create("quorvel-idle-bench") ||
      !home.InstallProgram("quorvel")) {
    state.SkipWithError("no sandbox or program");
    return;
  }
  home.WriteLogin("13800138000", "quorvel123", true, sandbox.host);
  const std::string log = home.app_dir + "/logs/quorvel.log";
  for (auto _ : state) {
    zov::os::SpawnOptions options;
    options.argv = {home.app_dir + "/quorvel"};
    options.working_dir = home.root;
    options.env_set = {{"HOME", home.home}, {"DISPLAY", xvfb.display()}, {"TZ", "UTC"}};
    options.env_unset = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "WAYLAND_DISPLAY",
                         "QUORVEL_LOG"};
    options.stdout_mode = zov::os::StdioMode::kNull;
    options.stderr_mode = zov::os::StdioMode::kNull;
    auto process = zov::os::Process::Spawn(options);
    if (!process.ok()) {
      state.SkipWithError("quorvel did not start");
      break;
    }
    if (!WaitUntil([&] { return home.ReadLog("quorvel.log").find("主窗口已显示") != std::string::npos; },
                   60s)) {
      process->Stop(5000);
      state.SkipWithError("the main window never showed");
      break;
    }
    std::this_thread::sleep_for(10s);
    const long ticks_before = CpuTicks(process->pid());
    const uintmax_t log_before = FileSize(log);
    const auto start = std::chrono::steady_clock::now();
    const char* wanted = std::getenv("QUORVEL_IDLE_SECONDS");
    std::this_thread::sleep_for(
        std::chrono::seconds(wanted != nullptr && std::atoi(wanted) > 0 ? std::atoi(wanted) : 60));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long ticks_after = CpuTicks(process->pid());
    const uintmax_t log_after = FileSize(log);
    const long resident = ResidentKb(process->pid());
    (void)process->Signal(SIGTERM);
    process->WaitFor(20'000);
    // QUORVEL_IDLE_LOG_COPY=FILE keeps the program's log, to see what grew.
    if (const char* copy = std::getenv("QUORVEL_IDLE_LOG_COPY")) {
      std::error_code ec;
      std::filesystem::copy_file(log, copy, std::filesystem::copy_options::overwrite_existing, ec);
    }
    if (ticks_before < 0 || ticks_after < 0) {
      state.SkipWithError("the program ended while measured");
      break;
    }
    state.counters["cpu_percent"] =
        100.0 * static_cast<double>(ticks_after - ticks_before) / sysconf(_SC_CLK_TCK) / seconds;
    state.counters["log_bytes_per_min"] = static_cast<double>(log_after - log_before) * 60.0 / seconds;
    state.counters["rss_mb"] = static_cast<double>(resident) / 1024.0;
    state.counters["seconds"] = seconds;
  }
}
BENCHMARK(BM_IdleMainWindow)->ArgName("ticks")->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
