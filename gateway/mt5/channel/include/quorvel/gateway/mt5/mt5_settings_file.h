#pragma once
// The settings dialog's keys of "mt5-gateway.yml", read and written without a
// display; the window's exit-report settings and its configuration search.

#include <cstdint>
#include <string>

namespace YAML {
class Node;
}

namespace quorvel::gateway::mt5 {

inline constexpr const char* kDefaultTerminalPath = "C:\\Program Files\\MetaTrader 5\\terminal64.exe";

// The seventeen keys the dialog edits, as its controls hold them.
struct Mt5SettingsValues {
  std::string terminal_path;
  std::string login;  // decimal text
  std::string password;
  std::string server;
  int poll_interval = 2;
  std::string symbols;  // "EURUSD, XAUUSD"
  std::string python_executable;
  int timeout_ms = 60000;
  bool router_enabled = false;
  std::string router_server;
  int investor_id = 10040;
  std::string apikey;
  bool message_enabled = false;
  std::string message_server;
  std::string message_user_id;
  bool strategy_enabled = false;
  std::string strategy_server;
};

// The dialog's values when no file was read.
Mt5SettingsValues DefaultMt5SettingsValues();

std::string TrimBlanksAndTabs(const std::string& text);
std::string JoinYamlSequence(const YAML::Node& node);
YAML::Node SplitSymbolList(const std::string& text);
// Base-10 from the start of the trimmed text; 0 when empty, not a number or out of range.
int64_t ParseLoginText(const std::string& text);

// False (values untouched) for an empty path or a file that does not read or parse.
bool LoadMt5Settings(const std::string& path, Mt5SettingsValues& values);
// Keeps every other key and section; an empty terminal path is written (and
// left in `values`) as the default one. The file gets mode 0600.
bool SaveMt5Settings(const std::string& path, Mt5SettingsValues& values);

// "config/mt5-gateway.yml", "mt5-gateway.yml" (working folder), then
// "config/mt5-gateway.yml" beside the executable; empty when none exists.
std::string LocateConfigFile();

// `mt5` / `python_executable` of the file; empty on any failure.
std::string ReadPythonExecutable(const std::string& config_path);

}  // namespace quorvel::gateway::mt5
