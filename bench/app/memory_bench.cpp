// What the terminal holds in memory once a trader has been everywhere:
//  - BM_EveryPageAndTwoEditors: the real `quorvel` as a user starts it (its log level as shipped),
//    under a private 1920x1080 Xvfb, logged in to a sandbox on its fixed ports at a free loopback
//    address whose clock stands on a weekday morning (quotes flow), clicked (xdotool) through every
//    top page and every strategy page (the stock-selection, research, backtest, paper and live pages
//    show their code editors, the API document page its pane: all in one web process), back to the
//    home page, then 10 s of settling. Each page's figures go to standard error. Reports `pss_mb`
//    (the proportional set size of the program and all its children at the end, from
//    smaps_rollup), `own_pss_mb` (the program's alone), `anon_mb` (the anonymous part of the program and its
//    children, which other programs on the machine do not move), `login_pss_mb` (just logged in),
//    `page_max_pss_mb` (the most after any page), `children`, `web_processes` (most at once), `rss_mb`
//    and `unshared_mb` (their resident pages each counted once: PSS with nothing else running; root only).
// QUORVEL_MEMORY_SIZE=WxH changes the display (default 1920x1080); QUORVEL_MEMORY_PAGE_SETTLE=S the
// seconds each page is given (3); QUORVEL_MEMORY_LOG_COPY=FILE keeps the program's log;
// QUORVEL_MEMORY_HOLD=S keeps the program running after the measure; QUORVEL_MEMORY_WRAPPER runs it
// under a tool ("heaptrack -o FILE"). --rounds=N walks N fresh programs, one after another, and
// gives each figure's min, median and max over them (the shared libraries' pages a program is
// charged swing with what else runs on the machine).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "program_test_support.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/live_services/live_services.h"
#include "zov/clock.h"
#include "zov/os/process.h"
#include "zov/testing/xvfb.h"

namespace {

using namespace std::chrono_literals;
using quorvel::app::testing::FixedPortSandbox;
using quorvel::app::testing::LastWeekdayMorningMs;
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

// Each process's PSS split as smaps_rollup gives it, in kB.
// anon: the process's own pages, which other programs on the machine do not move.
struct Footprint {
  long pss = 0, anon = 0, file = 0, shmem = 0;
};

Footprint FootprintOf(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/smaps_rollup";
  return {ProcKb(path, "Pss:"), ProcKb(path, "Pss_Anon:"), ProcKb(path, "Pss_File:"),
          ProcKb(path, "Pss_Shmem:")};
}

std::string CommandName(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

double Mb(long kb) {
  return static_cast<double>(kb) / 1024.0;
}

// The resident pages of `pids`, each counted once however many of them map it, in kB: what PSS
// would give with no other program on the machine sharing their libraries and fonts. Reads page
// frame numbers, which only root may; 0 without them.
long UnsharedKb(const std::vector<pid_t>& pids) {
  constexpr uint64_t kPresent = uint64_t{1} << 63, kFrame = (uint64_t{1} << 55) - 1;
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  std::unordered_set<uint64_t> frames;
  std::vector<uint64_t> entries(1 << 16);
  for (pid_t pid : pids) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const int pagemap = ::open((proc + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
    if (pagemap < 0) continue;
    std::ifstream smaps(proc + "/smaps");
    uint64_t begin = 0, end = 0;
    for (std::string line; std::getline(smaps, line);) {
      if (std::sscanf(line.c_str(), "%" SCNx64 "-%" SCNx64 " ", &begin, &end) == 2) continue;
      if (line.rfind("Rss:", 0) != 0) continue;
      // Only mappings with resident pages, and each only until all of them are found.
      uint64_t left = static_cast<uint64_t>(std::atol(line.c_str() + 4)) * 1024 / page;
      for (uint64_t at = begin / page; left > 0 && at < end / page; at += entries.size()) {
        const uint64_t count = std::min<uint64_t>(entries.size(), end / page - at);
        const ssize_t got = ::pread(pagemap, entries.data(), count * 8, static_cast<off_t>(at * 8));
        if (got <= 0) break;
        for (ssize_t k = 0; k < got / 8 && left > 0; ++k) {
          if ((entries[k] & kPresent) == 0) continue;
          --left;
          if ((entries[k] & kFrame) != 0) frames.insert(entries[k] & kFrame);
        }
      }
    }
    ::close(pagemap);
  }
  return static_cast<long>(frames.size() * page / 1024);
}

// The program and all its children at one moment; each line to standard error under `label`.
struct Measure {
  long own_kb = 0, total_kb = 0, anon_kb = 0;
  int children = 0, web_processes = 0;
};

Measure MeasureTree(pid_t root, const std::string& label) {
  Measure out;
  const Footprint own = FootprintOf(root);
  out.own_kb = own.pss;
  out.total_kb = own.pss;
  out.anon_kb = own.anon;
  std::fprintf(stderr, "%s: quorvel %.1f MB PSS (anon %.1f, file %.1f, shmem %.1f)\n", label.c_str(),
               Mb(own.pss), Mb(own.anon), Mb(own.file), Mb(own.shmem));
  for (pid_t child : Descendants(root)) {
    const Footprint used = FootprintOf(child);
    const std::string name = CommandName(child);
    out.total_kb += used.pss;
    out.anon_kb += used.anon;
    ++out.children;
    if (name.rfind("WebKitWebProces", 0) == 0) ++out.web_processes;
    std::fprintf(stderr, "%s:   child %d %s %.1f MB PSS (anon %.1f, file %.1f, shmem %.1f)\n", label.c_str(),
                 static_cast<int>(child), name.c_str(), Mb(used.pss), Mb(used.anon), Mb(used.file),
                 Mb(used.shmem));
  }
  std::fprintf(stderr, "%s: %.1f MB PSS in all (anon %.1f)\n", label.c_str(), Mb(out.total_kb),
               Mb(out.anon_kb));
  return out;
}

// The program as a user starts it: its log level as shipped, the exchange's time zone.
zov::Result<zov::os::Process> SpawnProgram(const TempHome& home, const std::string& display) {
  zov::os::SpawnOptions options;
  // QUORVEL_MEMORY_WRAPPER="heaptrack -o FILE" (words) runs the program under a tool.
  if (const char* wrapper = std::getenv("QUORVEL_MEMORY_WRAPPER")) {
    std::istringstream words(wrapper);
    for (std::string word; words >> word;) options.argv.push_back(word);
  }
  options.argv.push_back(home.app_dir + "/quorvel");
  options.working_dir = home.root;
  options.env_set = {{"HOME", home.home}, {"DISPLAY", display}, {"TZ", "Asia/Shanghai"}};
  options.env_unset = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME",  "XDG_DATA_HOME",
                       "XDG_STATE_HOME",  "WAYLAND_DISPLAY", "QUORVEL_LOG"};
  options.stdout_mode = zov::os::StdioMode::kNull;
  options.stderr_mode = zov::os::StdioMode::kNull;
  options.die_with_parent = true;
  return zov::os::Process::Spawn(options);
}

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
// main window lays them out at 1920x1080 (top menu, then the strategy page's own).
struct Click {
  const char* name;
  int x, y;
  bool strategy;  // a strategy page: the strategy top page first
};
const Click kPages[] = {
    {"home", 303, 21, false},           {"news", 375, 21, false},        {"my", 451, 21, false},
    {"market", 527, 21, false},         {"quantstocks", 599, 21, false}, {"zndp", 675, 21, false},
    {"stockselection", 835, 21, false}, {"apidoc", 915, 21, false},      {"community", 991, 21, false},
    {"research", 46, 57, true},         {"backtest", 140, 57, true},     {"papertrading", 234, 57, true},
    {"livetrading", 328, 57, true},     {"tradeescrow", 422, 57, true}};
constexpr Click kStrategyTop{"strategy", 755, 21, false};
constexpr Click kHome{"home", 303, 21, false};

void BM_EveryPageAndTwoEditors(benchmark::State& state) {
  if (std::getenv("QUORVEL_BINARY_DIR") == nullptr || std::getenv("QUORVEL_SOURCE_DIR") == nullptr) {
    state.SkipWithError("QUORVEL_BINARY_DIR and QUORVEL_SOURCE_DIR must be set");
    return;
  }
  const char* size = std::getenv("QUORVEL_MEMORY_SIZE");
  const std::string screen = size != nullptr ? size : "1920x1080";
  zov::testing::XvfbDisplay xvfb;
  if (!zov::testing::HaveTool("xdotool") || !xvfb.Start(screen + "x24")) {
    state.SkipWithError("Xvfb or xdotool is not available");
    return;
  }
  // A weekday morning on the sandbox's clock, so quotes flow whatever the hour.
  zov::ShiftedClock clock(LastWeekdayMorningMs());
  FixedPortSandbox sandbox;
  sandbox.clock = &clock;
  TempHome home;
  if (!sandbox.Start() || !home.Create("quorvel-memory-bench") || !home.InstallProgram("quorvel") ||
      !home.InstallWeb()) {
    state.SkipWithError("no sandbox or program");
    return;
  }
  home.WriteLogin("13800138000", "quorvel123", true, sandbox.host);
  const char* settle_text = std::getenv("QUORVEL_MEMORY_PAGE_SETTLE");
  const auto settle = std::chrono::seconds(settle_text != nullptr ? std::atoi(settle_text) : 3);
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
    // The main window over the whole screen, at its top left.
    if (quorvel::app::testing::MaximizeProgramWindow("quorvel", xvfb.display(), std::atoi(screen.c_str()))
            .empty()) {
      process->Stop(5000);
      state.SkipWithError("the window was not maximized");
      break;
    }
    std::this_thread::sleep_for(3s);
    const Measure start = MeasureTree(process->pid(), "logged in");
    auto click = [&](const Click& c) {
      Xdo(xvfb.display(), {"mousemove", "--sync", std::to_string(c.x), std::to_string(c.y), "click", "1"});
      std::this_thread::sleep_for(settle);  // the page's loads and its editor's page
    };
    long busiest_kb = 0;
    std::string busiest;
    int most_web_processes = 0;
    for (const Click& page : kPages) {
      if (page.strategy) click(kStrategyTop);
      click(page);
      const Measure on_page = MeasureTree(process->pid(), page.name);
      if (on_page.total_kb > busiest_kb) {
        busiest_kb = on_page.total_kb;
        busiest = page.name;
      }
      most_web_processes = std::max(most_web_processes, on_page.web_processes);
    }
    click(kHome);
    std::this_thread::sleep_for(10s);
    const Measure end = MeasureTree(process->pid(), "home again");
    std::vector<pid_t> tree = Descendants(process->pid());
    tree.push_back(process->pid());
    const long unshared = UnsharedKb(tree);
    std::fprintf(stderr, "home again: %.1f MB resident, each page once\n", Mb(unshared));
    const long resident = ProcKb("/proc/" + std::to_string(process->pid()) + "/status", "VmRSS:");
    // QUORVEL_MEMORY_HOLD=SECONDS keeps the program running after the measure, to look inside it.
    if (const char* hold = std::getenv("QUORVEL_MEMORY_HOLD"); hold != nullptr && std::atoi(hold) > 0) {
      std::fprintf(stderr, "holding quorvel %d on %s for %s s\n", static_cast<int>(process->pid()),
                   xvfb.display().c_str(), hold);
      std::this_thread::sleep_for(std::chrono::seconds(std::atoi(hold)));
    }
    (void)process->Signal(SIGTERM);
    process->WaitFor(20'000);
    // QUORVEL_MEMORY_LOG_COPY=FILE keeps the program's log, to see where the clicks went.
    if (const char* copy = std::getenv("QUORVEL_MEMORY_LOG_COPY")) {
      std::error_code ec;
      std::filesystem::copy_file(home.app_dir + "/logs/quorvel.log", copy,
                                 std::filesystem::copy_options::overwrite_existing, ec);
    }
    if (end.own_kb == 0) {
      state.SkipWithError("the program ended while measured");
      break;
    }
    std::fprintf(stderr, "most on a page: %.1f MB PSS (%s)\n", Mb(busiest_kb), busiest.c_str());
    state.counters["pss_mb"] = Mb(end.total_kb);
    state.counters["unshared_mb"] = Mb(unshared);
    state.counters["own_pss_mb"] = Mb(end.own_kb);
    state.counters["anon_mb"] = Mb(end.anon_kb);
    state.counters["login_pss_mb"] = Mb(start.total_kb);
    state.counters["page_max_pss_mb"] = Mb(busiest_kb);
    state.counters["children"] = end.children;
    state.counters["web_processes"] = most_web_processes;
    state.counters["rss_mb"] = Mb(resident);
  }
}
double MinOf(const std::vector<double>& values) {
  return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}
double MaxOf(const std::vector<double>& values) {
  return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 1;
  std::vector<char*> args;
  for (int k = 0; k < argc; ++k) {
    const std::string_view arg(argv[k]);
    if (arg.rfind("--rounds=", 0) == 0) {
      rounds = std::max(1, std::atoi(argv[k] + 9));
      continue;
    }
    args.push_back(argv[k]);
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  auto* bench = benchmark::RegisterBenchmark("BM_EveryPageAndTwoEditors", BM_EveryPageAndTwoEditors);
  bench->Unit(benchmark::kSecond)->Iterations(1);
  if (rounds > 1) {
    bench->Repetitions(rounds)->ComputeStatistics("min", MinOf)->ComputeStatistics("max", MaxOf);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
