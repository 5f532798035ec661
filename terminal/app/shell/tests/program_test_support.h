#pragma once
// Running the real terminal program against a sandbox: a sandbox on an
// unused loopback address with its fixed ports, a temporary HOME holding
// wt.dat, the program copied beside its skin, and an Xvfb display.

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "sandbox/core/sandbox_state.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/live_services/live_services.h"
#include "zov/clock.h"
#include "zov/os/process.h"
#include "zov/testing/xvfb.h"

namespace quorvel::app::testing {

// 127.0.0.N (N from 2) where the fixed ports are all free; empty when none.
std::string FindFreeLoopbackAddress();

// 10:30:00 exchange time of the last weekday up to today, in milliseconds:
// the sandbox's markets trade there whatever the hour a test runs.
int64_t LastWeekdayMorningMs();

struct FixedPortSandbox {
  // The services' clock when set before Start (the machine's otherwise).
  zov::IClock* clock = nullptr;
  std::unique_ptr<sandbox::Sandbox> world;
  sandbox::LiveServices live;
  std::string host;
  // False when no address is free or the services do not start.
  bool Start();
  // Kills the services and starts fresh ones on the same address, which
  // know none of the sessions of before; false when they do not start.
  bool Restart();
};

// A strategy record of the demo user (run type 1 backtest, 2 paper, 3 live)
// on one-minute bars with 1,000,000 of cash and `code` as its stored code.
sandbox::StrategyRecord DemoStrategyRecord(int run_type, const std::string& name,
                                           const std::string& code = "def on_init(context):\n    pass\n");

// A temporary HOME with wt.dat: login, password (protected with the
// HOME's own key), auto-login flag and server address.
struct TempHome {
  std::string root;     // the temporary folder
  std::string home;     // root/home
  std::string app_dir;  // root/app, holding the program and skin.zip
  bool Create(const std::string& name);
  void WriteLogin(const std::string& login, const std::string& password, bool auto_login,
                  const std::string& server);
  // More wt.dat entries: key, value and remark (e.g. {7, "6", "top_menu"}).
  using Setting = std::tuple<int, std::string, std::string>;
  void WriteSettings(const std::vector<Setting>& settings);
  // Copies the built program and the skin beside each other.
  bool InstallProgram(const std::string& program);
  // Copies the built web pages (the code editor's and the agent's) beside the program.
  bool InstallWeb() const;
  std::string ReadLog(const std::string& file) const;
  // Starts the installed program as the README does, on `display`.
  zov::Result<zov::os::Process> Spawn(const std::string& program, const std::string& display) const;
  ~TempHome();
};

// Polls `pred` every 50 ms until it holds or `limit` passes.
template <typename Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return pred();
}

// Runs `argv` on `display` and answers what it printed (empty on failure).
std::string RunTool(std::vector<std::string> argv, const std::string& display);

// xdotool against the display exported by the Xvfb fixture.
void Xdo(std::vector<std::string> args);

// Gives `window` the keyboard focus, waits until the display names it as the
// focused window (xdotool getwindowfocus), then presses `key` there. False,
// with no key pressed, when the focus does not arrive within `limit`.
bool PressKeyInWindow(const std::string& window, const std::string& display, const std::string& key,
                      std::chrono::milliseconds limit = std::chrono::seconds(5));

using zov::testing::HaveTool;

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Whether the log, from offset `from` on, tells of bars of `period` (" 5m ")
// for `symbol` handed to one chart or more.
bool ChartFilled(const std::string& log, const std::string& symbol, const std::string& period,
                 size_t from = 0);

// The ids `xdotool search --onlyvisible` finds for `args` (e.g. --name, a
// pattern), in its order.
std::vector<std::string> FindWindows(std::vector<std::string> args, const std::string& display);

struct WindowRect {
  int x = 0, y = 0, width = 0, height = 0;
};
// Where the window is on the screen, from `xdotool getwindowgeometry`.
WindowRect WindowGeometry(const std::string& window, const std::string& display);

// A visible window of the program's class named `name` ("" for the desktop's
// file dialogs and the kit's menus), at least `min_width` wide, that is not
// among `before` (ids from FindWindows); empty when none shows within
// `limit`. What a test waits for after a click that opens a menu or a
// dialog, before it types into it. The name keeps the main window out even
// when a search that raced a closing window listed nothing before.
std::string WaitForNewWindow(const std::string& window_class, const std::string& display,
                             const std::vector<std::string>& before, int min_width, const std::string& name,
                             std::chrono::milliseconds limit);

// The only visible window of the program's class, maximized with its title
// bar's button as a user would; empty when there is not exactly one or it
// does not fill the screen of `screen_width` within 10 s.
std::string MaximizeProgramWindow(const std::string& window_class, const std::string& display,
                                  int screen_width);

}  // namespace quorvel::app::testing
