/*
 * Runs a built program against an in-process sandbox of services and drives its windows from
 * outside with xdotool. FixedPortSandbox puts the services on a free loopback address, while
 * TempHome prepares the HOME folder, settings store and program copy that Spawn then starts.
 * TempHome::Create has to succeed first, because the other TempHome methods build their paths from
 * the fields it sets. The window helpers go through RunTool or Xdo, which give a tool at most ten
 * seconds; the state of a window is learned by asking again until it fits.
 */
#include "program_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "app/password_protection.h"
#include "zov/ascii_text.h"
#include "zov/os/data_protector.h"
#include "zov/settings/local_data_processor.h"
#include "zov/time_text.h"

namespace quorvel::app::testing {
namespace fs = std::filesystem;

namespace {

// Tries the port by binding a throwaway socket and closing it at once. The answer is a snapshot:
// another process can take the port before the sandbox binds it, which is why
// FixedPortSandbox::Start retries. When no socket can be made, the port counts as taken.
bool PortFree(const std::string& host, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
  bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return free;
}

}  // namespace

std::string FindFreeLoopbackAddress() {
  const int ports[] = {18080, 8400, 19000, 8090, 8601, 9080, 9180, 8310, 8088, 18090, 9580};
  // Start from a process-dependent place so that parallel test programs rarely meet.
  const int start = 2 + static_cast<int>(::getpid() % 200);
  for (int step = 0; step < 250; ++step) {
    std::string host = "127.0.0." + std::to_string(2 + (start + step) % 250);
    bool all_free = true;
    // The short circuit stops probing a host after its first busy port.
    for (int port : ports) all_free = all_free && PortFree(host, port);
    if (all_free) return host;
  }
  return {};
}

// Steps back a day at a time from today while the exchange calendar says Saturday (6) or Sunday
// (0). On a Sunday it passes Saturday and stops at Friday. On a weekday it stays on today, so
// before 10:30 the result lies in the future.
int64_t LastWeekdayMorningMs() {
  int64_t day = zov::SystemClock::Instance().WallMs() / 1000;
  std::tm calendar{};
  for (int back = 0; back < 7 && zov::ExchangeCalendar(day, calendar); ++back, day -= 86400) {
    if (calendar.tm_wday != 0 && calendar.tm_wday != 6) break;
  }
  // Only the date part of the text is kept and 10:30:00 is put behind it, so both the day and the
  // hour are read in exchange time, whatever the machine's zone.
  const std::string date = zov::FormatExchangeDateTime(day).substr(0, 10);
  return zov::ParseExchangeDateTime(date + " 10:30:00") * 1000;
}

// Makes up to three attempts, each with a new address search, since a port that was free when
// probed may be taken by the time the services bind it. A failed world is destroyed before the
// next try, so world is null after a false result.
bool FixedPortSandbox::Start() {
  for (int attempt = 0; attempt < 3; ++attempt) {
    host = FindFreeLoopbackAddress();
    if (host.empty()) return false;
    sandbox::SandboxOptions options;
    options.host = host;
    const char* src = std::getenv("QUORVEL_SOURCE_DIR");
    // Without the variable the options keep their own default data folder.
    if (src != nullptr) options.data_dir = std::string(src) + "/sandbox/data";
    if (clock != nullptr) options.clock = clock;
    world = std::make_unique<sandbox::Sandbox>(options);
    live = sandbox::AddLiveServices(*world);
    if (world->Start().ok()) return true;
    world.reset();
  }
  return false;
}

// Needs an earlier successful Start, because world is used without a null check. The host is kept,
// so a program already pointed at it can reconnect to the new services.
bool FixedPortSandbox::Restart() {
  world->Stop();
  world.reset();
  // The old listeners' ports are released as the services stop; a bind may still race it.
  for (int attempt = 0; attempt < 50; ++attempt) {
    sandbox::SandboxOptions options;
    options.host = host;
    const char* src = std::getenv("QUORVEL_SOURCE_DIR");
    if (src != nullptr) options.data_dir = std::string(src) + "/sandbox/data";
    if (clock != nullptr) options.clock = clock;
    world = std::make_unique<sandbox::Sandbox>(options);
    live = sandbox::AddLiveServices(*world);
    if (world->Start().ok()) return true;
    world.reset();
    // Fifty tries with this pause wait about five seconds in all for the old ports to come free.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

sandbox::StrategyRecord DemoStrategyRecord(int run_type, const std::string& name, const std::string& code) {
  sandbox::StrategyRecord record;
  record.user_id = 1001;
  record.run_type = run_type;
  record.name = name;
  record.freq_type = "1m";
  record.init_cash = 1000000;
  record.python_code = code;
  return record;
}

// mkdtemp replaces the six X characters in place, so pattern must be a writable string and holds
// the real path afterwards. On failure root stays empty, which tells the destructor that there is
// nothing to remove.
bool TempHome::Create(const std::string& name) {
  std::string pattern = fs::temp_directory_path().string() + "/" + name + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  root = pattern;
  home = root + "/home";
  app_dir = root + "/app";
  fs::create_directories(home + "/.config/quorvel");
  fs::create_directories(app_dir);
  return true;
}

void TempHome::WriteLogin(const std::string& login, const std::string& password, bool auto_login,
                          const std::string& server) {
  // The protector works on the same folder that holds wt.dat under this HOME, so the password is
  // protected with what the spawned program will find there, not with the tester's own profile.
  zov::os::DataProtector protector(home + "/.config/quorvel");
  zov::settings::CLocalDataProcessor store;
  store.Open(home + "/.config/quorvel/wt.dat");
  store.SetValue(1, login, "login_id");
  store.SetValue(2, quorvel::app::PasswordProtection(2, &protector).Protect(password), "password");
  store.SetValue(3, auto_login ? "1" : "0", "auto_login");
  store.SetValue(4, server, "server_address");
  store.Close();
}

void TempHome::WriteSettings(const std::vector<Setting>& settings) {
  // A local store object is used instead of the shared Instance, so a settings store the test
  // process has open itself is left alone.
  zov::settings::CLocalDataProcessor store;
  store.Open(home + "/.config/quorvel/wt.dat");
  for (const auto& [key, value, remark] : settings) store.SetValue(key, value, remark);
  store.Close();
}

// Copies the program first and the skin second; false when the variable is unset or either copy
// fails. Existing copies are overwritten, so it can be called again. The error_code overloads turn
// file errors into a return value instead of an exception.
bool TempHome::InstallProgram(const std::string& program) {
  const char* bin = std::getenv("QUORVEL_BINARY_DIR");
  if (bin == nullptr) return false;
  std::error_code ec;
  fs::copy_file(std::string(bin) + "/bin/" + program, app_dir + "/" + program,
                fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  fs::copy_file(std::string(bin) + "/bin/skin.zip", app_dir + "/skin.zip",
                fs::copy_options::overwrite_existing, ec);
  return !ec;
}

// Unlike InstallProgram this has no overwrite option, so a second call on the same home fails on
// the files already there.
bool TempHome::InstallWeb() const {
  const char* bin = std::getenv("QUORVEL_BINARY_DIR");
  if (bin == nullptr) return false;
  std::error_code ec;
  fs::copy(std::string(bin) + "/bin/web", app_dir + "/web", fs::copy_options::recursive, ec);
  return !ec;
}

// A log that does not exist yet reads as empty text, which lets a caller poll before the program
// has written anything.
std::string TempHome::ReadLog(const std::string& file) const {
  std::ifstream in(app_dir + "/logs/" + file);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

zov::Result<zov::os::Process> TempHome::Spawn(const std::string& program, const std::string& display) const {
  zov::os::SpawnOptions options;
  options.argv = {app_dir + "/" + program};
  // The program starts in root, not in the folder it is installed in, so it cannot find its skin
  // merely through the working directory.
  options.working_dir = root;
  // Debug lines on: the tests follow the program through its diagnostics.
  options.env_set = {{"HOME", home}, {"DISPLAY", display}, {"TZ", "Asia/Shanghai"}, {"QUORVEL_LOG", "debug"}};
  // By the XDG convention these folders take precedence over the ones below HOME, so a value
  // inherited from the tester's session would lead the program out of the temporary home. Without
  // WAYLAND_DISPLAY a toolkit has only the X display given above.
  options.env_unset = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                       "WAYLAND_DISPLAY"};
  options.stdout_mode = zov::os::StdioMode::kNull;
  // A test killed at its time-out takes the terminal with it.
  options.die_with_parent = true;
  return zov::os::Process::Spawn(options);
}

// Standard error is dropped, so warnings do not mix with the answer. The output keeps its trailing
// newline: callers trim it, split it into lines or compare with it included.
std::string RunTool(std::vector<std::string> argv, const std::string& display) {
  zov::os::SpawnOptions options;
  options.argv = std::move(argv);
  options.env_set = {{"DISPLAY", display}};
  options.stdout_mode = zov::os::StdioMode::kPipe;
  options.stderr_mode = zov::os::StdioMode::kNull;
  auto run = zov::os::Process::Run(std::move(options), "", 10'000);
  return run ? run->out : std::string();
}

// No display is set here, so the tool inherits DISPLAY from the test process; it must be the same
// display that is passed to the query helpers. The result is discarded, so a caller has to check
// the effect itself.
void Xdo(std::vector<std::string> args) {
  zov::os::SpawnOptions options;
  options.argv = {"xdotool"};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.stdout_mode = zov::os::StdioMode::kNull;
  options.stderr_mode = zov::os::StdioMode::kNull;
  (void)zov::os::Process::Run(std::move(options), "", 10'000);
}

// The key goes to whatever window has the focus, as xdotool gets no window id with it. Pressing
// before the focus has arrived would type into another window.
bool PressKeyInWindow(const std::string& window, const std::string& display, const std::string& key,
                      std::chrono::milliseconds limit) {
  Xdo({"windowfocus", "--sync", window});
  const bool focused = WaitUntil(
      [&] {
        return zov::Trim(RunTool({"xdotool", "getwindowfocus"}, display)) == window;
      },
      limit);
  if (focused) Xdo({"key", key});
  return focused;
}

bool ChartFilled(const std::string& log, const std::string& symbol, const std::string& period, size_t from) {
  // With symbol 600000 and period " 5m " the text sought is "K线数据: 600000 5m ".
  const std::string head = "K线数据: " + symbol + period;
  for (size_t at = log.find(head, from); at != std::string::npos; at = log.find(head, at + 1)) {
    const std::string line = log.substr(at, log.find('\n', at) - at);
    // The leading space matters: " 10 根" does not contain " 0 根", so ten bars are not taken for
    // none. A line with zero bars or zero charts is passed over and the search goes on to later
    // lines.
    if (!Contains(line, " 0 根") && !Contains(line, " 0 个图表")) return true;
  }
  return false;
}

std::vector<std::string> FindWindows(std::vector<std::string> args, const std::string& display) {
  std::vector<std::string> argv = {"xdotool", "search", "--onlyvisible"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::istringstream lines(RunTool(std::move(argv), display));
  std::vector<std::string> ids;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) ids.push_back(line);
  }
  return ids;
}

// Reads lines of the form WIDTH=1280 into a map. A field that was not printed comes out as 0, so a
// window that has vanished gives an all-zero rectangle.
WindowRect WindowGeometry(const std::string& window, const std::string& display) {
  std::map<std::string, int> fields;
  std::istringstream lines(RunTool({"xdotool", "getwindowgeometry", "--shell", window}, display));
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
  }
  return {fields["X"], fields["Y"], fields["WIDTH"], fields["HEIGHT"]};
}

std::string WaitForNewWindow(const std::string& window_class, const std::string& display,
                             const std::vector<std::string>& before, int min_width, const std::string& name,
                             std::chrono::milliseconds limit) {
  std::string found;
  WaitUntil(
      [&] {
        for (const std::string& id : FindWindows({"--class", window_class}, display)) {
          if (std::find(before.begin(), before.end(), id) != before.end()) continue;
          // A window that closed since the search has width 0 and usually drops out here. The
          // newline tells an unnamed window from a failed query: for an empty name the tool prints
          // just a newline, while a failure gives no text at all.
          if (WindowGeometry(id, display).width >= min_width &&
              RunTool({"xdotool", "getwindowname", id}, display) == name + "\n") {
            found = id;
            return true;
          }
        }
        return false;
      },
      limit);
  return found;
}

std::string MaximizeProgramWindow(const std::string& window_class, const std::string& display,
                                  int screen_width) {
  std::vector<std::string> windows;
  if (!WaitUntil(
          [&] {
            windows = FindWindows({"--class", window_class}, display);
            return windows.size() == 1;
          },
          std::chrono::seconds(10))) {
    return {};
  }
  // A window just shown may still be placed or sized by its program: the
  // button is aimed at a geometry that held still for a moment.
  auto settled = [&] {
    WindowRect last = WindowGeometry(windows[0], display);
    // Stops at the first two equal readings, 250 ms apart. A window that never rests is given up
    // on after twenty reads, about five seconds, and the latest reading is used.
    for (int read = 0; read < 20; ++read) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      const WindowRect now = WindowGeometry(windows[0], display);
      if (now.x == last.x && now.y == last.y && now.width == last.width && now.height == last.height) break;
      last = now;
    }
    return last;
  };
  // The maximize button is second from the right of the title bar: the
  // caption buttons are 44 wide, 2 apart, 4 from the window's right edge.
  // On a loaded machine a window may not take the first click yet; it is
  // clicked again only while it keeps the size it had, since a second click
  // on a maximized window would restore it.
  bool filled = false;
  WindowRect shown{};
  for (int attempt = 0; attempt < 3 && !filled; ++attempt) {
    const WindowRect before = settled();
    if (attempt > 0 && before.width != shown.width) break;
    shown = before;
    if (shown.width == screen_width) return windows[0];
    // For a window at x 100 and 1200 wide the right edge is 1300, the close button spans 1252 to
    // 1296 and the maximize button 1206 to 1250. The sum gives 1228, its middle.
    Xdo({"mousemove", "--sync", std::to_string(shown.x + shown.width - 4 - 44 - 2 - 22),
         std::to_string(shown.y + 20), "click", "1"});
    filled = WaitUntil([&] { return WindowGeometry(windows[0], display).width == screen_width; },
                       std::chrono::seconds(8));
  }
  if (!filled) {
    const WindowRect now = WindowGeometry(windows[0], display);
    std::fprintf(stderr, "window %s stays at %d,%d %dx%d (clicked at %d,%d %dx%d)\n", windows[0].c_str(),
                 now.x, now.y, now.width, now.height, shown.x, shown.y, shown.width, shown.height);
  }
  return filled ? windows[0] : std::string();
}

TempHome::~TempHome() {
  // Setting QUORVEL_KEEP_TEST_HOME leaves the folder in place for a look at its logs. The
  // error_code overload keeps a failed removal from throwing out of a destructor.
  if (!root.empty() && std::getenv("QUORVEL_KEEP_TEST_HOME") == nullptr) {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
}

}  // namespace quorvel::app::testing
