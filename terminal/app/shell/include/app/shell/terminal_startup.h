#pragma once
// The terminal's start-up and shutdown after the skin and the loggers: the
// settings store, theme and language, the login dialog, the splash while the
// service clients connect and the login call runs, the user's data, the main
// window's modal loop, then the ordered teardown. Tests run it in-process on
// the headless host with their own settings file and main window.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/main_window.h"

namespace quorvel::app {

class IUpdateScheduler;

struct StartupOptions {
  std::string exe_dir;                 // language catalogues are looked up from here
  std::string settings_path;           // "wt.dat"; empty: DefaultSettingsPath()
  MainWindowFactory make_main_window;  // empty: the stand-in
  EngineFactory make_engine;           // empty: the counting stand-in
  // Arms the delayed update check for the main window and cleans up at the end (may be null).
  IUpdateScheduler* updates = nullptr;
  std::string trade_account;   // empty: the build setting
  std::string trade_password;  // empty: the build setting
};

// What happened, for tests and the program's exit.
struct StartupOutcome {
  int exit_code = 0;
  unsigned login_result = 0;  // the login dialog's result
  bool logged_in = false;
  bool main_window_shown = false;
  std::string login_error;  // the text shown when the login failed
  std::vector<std::string> startup_symbols;
};

StartupOutcome RunTerminal(const StartupOptions& options);

// Quote port from a market-server address: digits after the last ':', 9080
// when there are none or they are out of range.
int QuotePortOfAddress(const std::string& market_address);
// "HSI", "btcusdt", "ethusdt", then the reference data's main contracts,
// second main contracts, A-share stocks and market products.
std::vector<std::string> BuildStartupSymbols();

std::string DefaultTradeAccount();
std::string DefaultTradePassword();

}  // namespace quorvel::app
