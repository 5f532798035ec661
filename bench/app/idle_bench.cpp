// What a logged-in terminal costs while nobody uses it:
//  - BM_IdleMainWindow/ticks:1: the real `quorvel` under a private Xvfb, logged in to a sandbox on
//    its fixed ports (its live ticks flowing, one push a second), left on the home page. After the
//    main window shows and a 10 s settling pause, 60 s (QUORVEL_IDLE_SECONDS) are measured: the
//    program's CPU share of one core (all threads, from /proc), the growth of its log and its
//    resident memory at the end.
//  - BM_IdleMainWindow/ticks:0: the same with nothing ticking (the quote feeds push nothing).
//  - BM_IdleAfterEveryPage: the same program, ticks flowing, its window maximized, clicked through
//    every page a person reaches from the menus (each top page, each strategy page), each left to settle
//    (QUORVEL_IDLE_PAGE_SETTLE, default 5 s) and measured (QUORVEL_IDLE_PAGE_SECONDS, default 5 s), then back
//    on the home page, 120 s (QUORVEL_IDLE_SECONDS) measured: what a page leaves running once it is left. The
//    threads that used most are printed.
// QUORVEL_IDLE_SANDBOX_START=SECONDS starts the sandbox's clock at that epoch second and lets it
// run, so that ticks measured on a weekend or at night still move as in trading hours.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "program_test_support.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/live_services/live_services.h"
#include "window_capture.h"
#include "zov/clock.h"
#include "zov/os/process.h"
#include "zov/testing/xvfb.h"

namespace {

using namespace std::chrono_literals;
using quorvel::app::testing::FindFreeLoopbackAddress;
using quorvel::app::testing::MaximizeProgramWindow;
using quorvel::app::testing::TempHome;
using quorvel::app::testing::WaitForStillPixels;
using quorvel::app::testing::WaitUntil;
using quorvel::app::testing::Xdo;

// utime + stime from a stat file (a process's: all its threads), in clock ticks; -1 when unreadable.
long CpuTicksOf(const std::string& stat_path) {
  std::ifstream in(stat_path);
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

long CpuTicks(pid_t pid) {
  return CpuTicksOf("/proc/" + std::to_string(pid) + "/stat");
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

// The program as a user starts it, on the bench's display, with its log level as shipped.
zov::Result<zov::os::Process> SpawnProgram(const TempHome& home, const std::string& display) {
  zov::os::SpawnOptions options;
  options.argv = {home.app_dir + "/quorvel"};
  options.working_dir = home.root;
  options.env_set = {{"HOME", home.home}, {"DISPLAY", display}, {"TZ", "UTC"}};
  options.env_unset = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "WAYLAND_DISPLAY",
                       "QUORVEL_LOG"};
  options.stdout_mode = zov::os::StdioMode::kNull;
  options.stderr_mode = zov::os::StdioMode::kNull;
  options.die_with_parent = true;
  return zov::os::Process::Spawn(options);
}

// CPU clock ticks of each thread of `pid`, by "tid name".
std::map<std::string, long> ThreadTicks(pid_t pid) {
  std::map<std::string, long> ticks;
  std::error_code ec;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    std::getline(comm, name);
    const long used = CpuTicksOf((entry.path() / "stat").string());
    if (used >= 0) ticks[entry.path().filename().string() + " " + name] = used;
  }
  return ticks;
}

// The program's CPU share of one core over `seconds`, all threads; -1 when it ended meanwhile. With
// a `label` it prints that share and the threads that used most, to stderr.
double CpuPercentOver(pid_t pid, std::chrono::seconds seconds, const char* label = nullptr) {
  const auto threads_before = ThreadTicks(pid);
  const long ticks_before = CpuTicks(pid);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(seconds);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long ticks_after = CpuTicks(pid);
  if (ticks_before < 0 || ticks_after < 0) return -1;
  const double clock = static_cast<double>(sysconf(_SC_CLK_TCK));
  if (label != nullptr) {
    std::vector<std::pair<long, std::string>> used;
    for (const auto& [name, after] : ThreadTicks(pid)) {
      const auto before = threads_before.find(name);
      used.emplace_back(after - (before != threads_before.end() ? before->second : 0), name);
    }
    std::sort(used.rbegin(), used.rend());
    std::fprintf(stderr, "%-28s %5.2f %%:", label,
                 100.0 * static_cast<double>(ticks_after - ticks_before) / clock / took);
    for (size_t idx = 0; idx < used.size() && idx < 4 && used[idx].first > 0; ++idx)
      std::fprintf(stderr, "  %s %.2f %%", used[idx].second.c_str(),
                   100.0 * static_cast<double>(used[idx].first) / clock / took);
    std::fprintf(stderr, "\n");
  }
  return 100.0 * static_cast<double>(ticks_after - ticks_before) / clock / took;
}

std::chrono::seconds SecondsFromEnv(const char* name, int otherwise) {
  const char* wanted = std::getenv(name);
  return std::chrono::seconds(wanted != nullptr && std::atoi(wanted) > 0 ? std::atoi(wanted) : otherwise);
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
    auto process = SpawnProgram(home, xvfb.display());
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
    const uintmax_t log_before = FileSize(log);
    const auto start = std::chrono::steady_clock::now();
    const double cpu =
        CpuPercentOver(process->pid(), SecondsFromEnv("QUORVEL_IDLE_SECONDS", 60), "home page");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const uintmax_t log_after = FileSize(log);
    const long resident = ResidentKb(process->pid());
    (void)process->Signal(SIGTERM);
    process->WaitFor(20'000);
    // QUORVEL_IDLE_LOG_COPY=FILE keeps the program's log, to see what grew.
    if (const char* copy = std::getenv("QUORVEL_IDLE_LOG_COPY")) {
      std::error_code ec;
      std::filesystem::copy_file(log, copy, std::filesystem::copy_options::overwrite_existing, ec);
    }
    if (cpu < 0) {
      state.SkipWithError("the program ended while measured");
      break;
    }
    state.counters["cpu_percent"] = cpu;
    state.counters["log_bytes_per_min"] = static_cast<double>(log_after - log_before) * 60.0 / seconds;
    state.counters["rss_mb"] = static_cast<double>(resident) / 1024.0;
    state.counters["seconds"] = seconds;
  }
}
BENCHMARK(BM_IdleMainWindow)->ArgName("ticks")->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);

// The menu options a person clicks to reach every page, in the order clicked: each top page, the
// strategy pages under the strategy page's own menu, then home again.
const char* const kPageClicks[] = {"top.menu.news",
                                   "top.menu.my",
                                   "top.menu.market",
                                   "top.menu.quantstocks",
                                   "top.menu.zndp",
                                   "top.menu.strategy",
                                   "strategy.menu.research",
                                   "strategy.menu.backtest",
                                   "strategy.menu.papertrading",
                                   "strategy.menu.livetrading",
                                   "strategy.menu.tradeescrow",
                                   "top.menu.stockselection",
                                   "top.menu.community",
                                   "top.menu.home"};

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Where the controls named by their last path part lie on the screens `quorvel-screens` lays out
// for this user at 1366x768 (window-relative, the window maximized).
std::map<std::string, Rect> ScreenRects(const TempHome& home, const std::string& host) {
  const std::string out = home.root + "/screens";
  zov::os::SpawnOptions options;
  options.argv = {std::string(std::getenv("QUORVEL_BINARY_DIR")) + "/bin/quorvel-screens",
                  "--server",
                  host,
                  "--size",
                  "1366x768",
                  "--skin",
                  "0",
                  "--out",
                  out};
  options.env_set = {{"HOME", home.home}, {"TZ", "UTC"}};
  options.env_unset = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"};
  options.stdout_mode = zov::os::StdioMode::kNull;
  options.stderr_mode = zov::os::StdioMode::kNull;
  std::map<std::string, Rect> rects;
  if (!zov::os::Process::Run(std::move(options), "", 120'000)) return rects;
  for (const char* screen : {"main.page0", "main.page6.strategy0"}) {
    std::ifstream dump(out + "/" + screen + ".txt");
    for (std::string line; std::getline(dump, line);) {
      std::istringstream fields(line);
      std::string path, cls, rect;
      if (!std::getline(fields, path, '\t') || !std::getline(fields, cls, '\t') ||
          !std::getline(fields, rect, '\t'))
        continue;
      Rect rc;
      if (std::sscanf(rect.c_str(), "%d,%d,%d,%d", &rc.left, &rc.top, &rc.right, &rc.bottom) != 4) continue;
      rects.emplace(path.substr(path.rfind('/') + 1), rc);
    }
  }
  return rects;
}

void Click(const std::string& window, const Rect& rc) {
  Xdo({"mousemove", "--sync", "--window", window, std::to_string((rc.left + rc.right) / 2),
       std::to_string((rc.top + rc.bottom) / 2), "click", "1"});
}

void BM_IdleAfterEveryPage(benchmark::State& state) {
  if (std::getenv("QUORVEL_BINARY_DIR") == nullptr || std::getenv("QUORVEL_SOURCE_DIR") == nullptr) {
    state.SkipWithError("QUORVEL_BINARY_DIR and QUORVEL_SOURCE_DIR must be set");
    return;
  }
  zov::testing::XvfbDisplay xvfb;
  if (!zov::testing::HaveTool("xdotool") || !xvfb.Start("1366x768x24")) {
    state.SkipWithError("Xvfb or xdotool is not available");
    return;
  }
  IdleSandbox sandbox;
  TempHome home;
  if (!sandbox.Start(true) || !home.Create("quorvel-idle-bench") || !home.InstallProgram("quorvel") ||
      !home.InstallWeb()) {
    state.SkipWithError("no sandbox or program");
    return;
  }
  home.WriteLogin("13800138000", "quorvel123", true, sandbox.host);
  const std::map<std::string, Rect> rects = ScreenRects(home, sandbox.host);
  for (const char* name : kPageClicks) {
    if (rects.count(name) == 0) {
      state.SkipWithError((std::string("the screens tool gave no ") + name).c_str());
      return;
    }
  }
  const std::string display = xvfb.display();
  for (auto _ : state) {
    auto process = SpawnProgram(home, display);
    if (!process.ok()) {
      state.SkipWithError("quorvel did not start");
      break;
    }
    const std::string window =
        WaitUntil([&] { return home.ReadLog("quorvel.log").find("主窗口已显示") != std::string::npos; }, 60s)
            ? MaximizeProgramWindow("quorvel", display, 1366)
            : std::string();
    if (window.empty()) {
      process->Stop(5000);
      state.SkipWithError("the main window never showed maximized");
      break;
    }
    (void)WaitForStillPixels(display, 0, 40, 1366, 728);
    double busiest = 0;
    for (const char* name : kPageClicks) {
      Click(window, rects.at(name));
      // The page has painted once two captures agree (a second's quotes may still change a row);
      // what it loads once shown settles for QUORVEL_IDLE_PAGE_SETTLE seconds (default 5).
      (void)WaitForStillPixels(display, 0, 40, 1366, 728);
      std::this_thread::sleep_for(SecondsFromEnv("QUORVEL_IDLE_PAGE_SETTLE", 5));
      busiest = std::max(
          busiest, CpuPercentOver(process->pid(), SecondsFromEnv("QUORVEL_IDLE_PAGE_SECONDS", 5), name));
    }
    const double cpu =
        CpuPercentOver(process->pid(), SecondsFromEnv("QUORVEL_IDLE_SECONDS", 120), "home page after all");
    const long resident = ResidentKb(process->pid());
    (void)process->Signal(SIGTERM);
    process->WaitFor(20'000);
    if (cpu < 0) {
      state.SkipWithError("the program ended while measured");
      break;
    }
    state.counters["cpu_percent"] = cpu;
    state.counters["busiest_page_percent"] = busiest;
    state.counters["rss_mb"] = static_cast<double>(resident) / 1024.0;
  }
}
BENCHMARK(BM_IdleAfterEveryPage)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
