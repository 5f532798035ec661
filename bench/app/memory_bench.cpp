// What the terminal holds in memory once a trader has been everywhere:
//  - BM_EveryPageAndTwoEditors: the real `quorvel` under a private 1920x1080 Xvfb, logged in to a
//    sandbox on its fixed ports at a free loopback address, clicked (xdotool) through every top
//    page and every strategy page (the research and backtest pages show their code editors, so two
//    editors are open), back to the home page, then 10 s of settling. Reports `pss_mb` (the
//    proportional set size of the program and all its children, from smaps_rollup), `own_pss_mb`
//    (the program's alone), `children` (how many child processes) and `rss_mb` (the program's
//    resident memory); each child's name and PSS go to standard error.
// QUORVEL_MEMORY_SIZE=WxH changes the display (default 1920x1080); QUORVEL_MEMORY_LOG_COPY=FILE
// keeps the program's log.

#include <benchmark/benchmark.h>
#include <unistd.h>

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
#include <vector>

#include "program_test_support.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/live_services/live_services.h"
#include "zov/os/process.h"
#include "zov/testing/xvfb.h"

namespace {

using namespace std::chrono_literals;
using quorvel::app::testing::FindFreeLoopbackAddress;
using quorvel::app::testing::TempHome;
using quorvel::app::testing::WaitUntil;

// A "Key:   N kB" field of a /proc file, in kB; 0 when missing.
long ProcKb(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  }
  return 0;
}

// The process's children, grandchildren and so on, from every process's parent.
std::vector<pid_t> Descendants(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    children.emplace(parent, static_cast<pid_t>(std::atol(name.c_str())));
  }
  std::vector<pid_t> out;
  std::vector<pid_t> todo = {root};
  while (!todo.empty()) {
    const pid_t pid = todo.back();
    todo.pop_back();
    for (auto [it, end] = children.equal_range(pid); it != end; ++it) {
      out.push_back(it->second);
      todo.push_back(it->second);
    }
  }
  return out;
}

long PssKb(pid_t pid) {
  return ProcKb("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss:");
}

// The sandbox on its fixed ports at a free loopback address.
struct MemorySandbox {
  std::unique_ptr<sandbox::Sandbox> world;
  sandbox::LiveServices live;
  std::string host;
  bool Start() {
    for (int attempt = 0; attempt < 3; ++attempt) {
      host = FindFreeLoopbackAddress();
      if (host.empty()) return false;
      sandbox::SandboxOptions options;
      options.host = host;
      options.data_dir = std::string(std::getenv("QUORVEL_SOURCE_DIR")) + "/sandbox/data";
      world = std::make_unique<sandbox::Sandbox>(options);
      live = sandbox::AddLiveServices(*world, {});
      if (world->Start().ok()) return true;
      world.reset();
    }
    return false;
  }
};

// xdotool on the display; true when it ran and succeeded.
bool Xdo(const std::string& display, std::vector<std::string> args) {
  zov::os::SpawnOptions options;
  options.argv = {"/usr/bin/xdotool"};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.env_set = {{"DISPLAY", display}};
  options.stdout_mode = zov::os::StdioMode::kNull;
  options.stderr_mode = zov::os::StdioMode::kNull;
  auto ran = zov::os::Process::Run(std::move(options), "", 10'000);
  return ran.ok() && ran->status.ok();
}

// The menu options' middles in a window at the screen's top left, as the
// main window lays them out (top menu, then the strategy page's own).
struct Click {
  int x, y;
  bool strategy;  // a strategy page: the strategy top page first
};
const Click kPages[] = {{303, 21, false}, {375, 21, false}, {451, 21, false}, {527, 21, false},
                        {599, 21, false}, {675, 21, false}, {835, 21, false}, {991, 21, false},
                        {46, 57, true},   {140, 57, true},  {234, 57, true},  {328, 57, true},
                        {422, 57, true}};
constexpr Click kStrategyTop{755, 21, false};
constexpr Click kHome{303, 21, false};

void BM_EveryPageAndTwoEditors(benchmark::State& state) {
  if (std::getenv("QUORVEL_BINARY_DIR") == nullptr || std::getenv("QUORVEL_SOURCE_DIR") == nullptr) {
    state.SkipWithError("QUORVEL_BINARY_DIR and QUORVEL_SOURCE_DIR must be set");
    return;
  }
  const char* size = std::getenv("QUORVEL_MEMORY_SIZE");
  const std::string screen = size != nullptr ? size : "1920x1080";
  zov::testing::XvfbDisplay xvfb;
  if (!xvfb.Start(screen + "x24")) {
    state.SkipWithError("Xvfb is not available");
    return;
  }
  MemorySandbox sandbox;
  TempHome home;
  if (!sandbox.Start() || !home.Create("quorvel-memory-bench") || !home.InstallProgram("quorvel") ||
      !home.InstallWeb()) {
    state.SkipWithError("no sandbox or program");
    return;
  }
  home.WriteLogin("13800138000", "quorvel123", true, sandbox.host);
  for (auto _ : state) {
    auto process = home.Spawn("quorvel", xvfb.display());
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
    // The main window over the whole screen, at its top left.
    if (quorvel::app::testing::MaximizeProgramWindow("quorvel", xvfb.display(), std::atoi(screen.c_str()))
            .empty()) {
      process->Stop(5000);
      state.SkipWithError("the window was not maximized");
      break;
    }
    std::this_thread::sleep_for(3s);
    auto click = [&](const Click& c) {
      Xdo(xvfb.display(), {"mousemove", "--sync", std::to_string(c.x), std::to_string(c.y), "click", "1"});
      std::this_thread::sleep_for(2s);  // the page's loads and its editor's page
    };
    for (const Click& page : kPages) {
      if (page.strategy) click(kStrategyTop);
      click(page);
    }
    click(kHome);
    std::this_thread::sleep_for(10s);
    const std::vector<pid_t> children = Descendants(process->pid());
    const long own = PssKb(process->pid());
    long total = own;
    for (pid_t child : children) {
      const long pss = PssKb(child);
      total += pss;
      std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
      std::string name;
      std::getline(comm, name);
      std::fprintf(stderr, "child %d %s: %.1f MB PSS\n", static_cast<int>(child), name.c_str(),
                   static_cast<double>(pss) / 1024.0);
    }
    const long resident = ProcKb("/proc/" + std::to_string(process->pid()) + "/status", "VmRSS:");
    (void)process->Signal(SIGTERM);
    process->WaitFor(20'000);
    // QUORVEL_MEMORY_LOG_COPY=FILE keeps the program's log, to see where the clicks went.
    if (const char* copy = std::getenv("QUORVEL_MEMORY_LOG_COPY")) {
      std::error_code ec;
      std::filesystem::copy_file(home.app_dir + "/logs/quorvel.log", copy,
                                 std::filesystem::copy_options::overwrite_existing, ec);
    }
    if (own == 0) {
      state.SkipWithError("the program ended while measured");
      break;
    }
    state.counters["pss_mb"] = static_cast<double>(total) / 1024.0;
    state.counters["own_pss_mb"] = static_cast<double>(own) / 1024.0;
    state.counters["children"] = static_cast<double>(children.size());
    state.counters["rss_mb"] = static_cast<double>(resident) / 1024.0;
  }
}
BENCHMARK(BM_EveryPageAndTwoEditors)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
