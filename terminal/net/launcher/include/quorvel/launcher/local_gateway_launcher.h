#pragma once
// Starts and stops the broker gateways that run on the user's own computer.
// Starting writes the investor's configuration file, starts the gateway
// program from the install folder with an argument vector
// (--config <absolute path> --id <investor>) and watches it for 1.5 s.
// Stopping finds the gateway by its executable and the exact "--id N"
// arguments, asks it to end (SIGTERM) and kills it after 2.5 s.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quorvel/launcher/gateway_config_writers.h"
#include "quorvel/launcher/gateway_investor.h"

struct T_TradeInvestor;

namespace quorvel::launcher {

// The launcher's copy of an investor record (no references to window controls).
GatewayInvestor ToGatewayInvestor(const T_TradeInvestor& investor);

struct LocalGatewayResult {
  bool ok = true;
  std::string message;  // user-facing; empty on success
  static LocalGatewayResult Ok() { return {}; }
  static LocalGatewayResult Fail(std::string text) { return {false, std::move(text)}; }
};

// Posted to the main window (WM_USER+119) when a background stop fails.
struct LocalGatewayNotice {
  bool ok = false;
  std::string message;
};
inline constexpr uint32_t kMsgLocalGatewayNotice = 0x0400 + 119;

class ILocalGatewayNoticePoster {
 public:
  virtual ~ILocalGatewayNoticePoster() = default;
  // Thread-safe; takes the notice in every case; false when no window took it.
  virtual bool Post(std::unique_ptr<LocalGatewayNotice> notice) = 0;
};

// One row of the kind table.
struct GatewayKindEntry {
  const char* kind;          // investor's gateway, matched exactly
  const char* executable;    // file name in the install folder
  const char* config_name;   // "{config_name}-{id}.yml"
  const char* display_name;  // used in every message
  GatewayConfigWriter writer;
};

const std::vector<GatewayKindEntry>& GatewayKindTable();
const GatewayKindEntry* FindGatewayKind(const std::string& kind);

// Starts a gateway program from its argument vector in `working_dir` and
// watches it: Ok while it runs, a failure with the user-facing text when it
// could not start or ended during the watch. Tests put their own in place.
using GatewayProcessRunner = std::function<LocalGatewayResult(const std::vector<std::string>& argv,
                                                              const std::filesystem::path& working_dir)>;

struct LauncherOptions {
  // The terminal's own folder; empty means the folder of /proc/self/exe.
  std::filesystem::path install_dir;
  // Where the gateway programs are, when not in the install folder (a setting).
  std::filesystem::path gateway_dir;
  int watch_ms = 1500;       // a gateway that ends within this failed to start
  int stop_grace_ms = 2500;  // SIGTERM to SIGKILL
  int stop_poll_ms = 150;
  int kill_wait_ms = 2000;
  std::string proc_root = "/proc";
  GatewayProcessRunner run_gateway;  // empty: the program runs as a process of its own
};

class LocalGatewayLauncher {
 public:
  LocalGatewayLauncher(LauncherOptions options, std::shared_ptr<const GatewayConfigWriters> writers);

  // Blocks for the configuration write and the 1.5 s watch. Success without
  // doing anything when the investor is not local or of an unknown kind.
  LocalGatewayResult StartLocalGateway(const GatewayInvestor& investor) const;
  LocalGatewayResult StartLocalGateway(const T_TradeInvestor& investor) const;
  LocalGatewayResult StopLocalGateway(const GatewayInvestor& investor) const;
  // Stops on a detached thread; a failure with text reaches `poster`. With
  // `remove_config` (the investor is being deleted) its configuration files
  // are removed after the stop, since they hold its passwords.
  void StopLocalGatewayAsync(GatewayInvestor investor, std::shared_ptr<ILocalGatewayNoticePoster> poster,
                             bool remove_config = false) const;
  void StopLocalGatewayAsync(const T_TradeInvestor& investor,
                             std::shared_ptr<ILocalGatewayNoticePoster> poster,
                             bool remove_config = false) const;
  // Removes every kind's configuration file of the investor.
  void RemoveGatewayConfigs(int32_t investor_id) const;

  // The gateway program, only from the configured folder or else the install folder.
  std::filesystem::path FindGatewayExecutable(const std::string& executable) const;
  std::filesystem::path ConfigFilePath(const GatewayKindEntry& kind, int32_t investor_id) const;
  // Running processes of `executable` whose arguments hold "--id" followed by exactly the id.
  std::vector<pid_t> FindGatewayProcesses(const std::string& executable, int32_t investor_id) const;

  const std::filesystem::path& install_dir() const { return install_dir_; }

 private:
  LocalGatewayResult LaunchLocalGateway(const GatewayInvestor& investor, const GatewayKindEntry& kind) const;
  LocalGatewayResult RunGatewayProcess(const GatewayKindEntry& kind, const std::filesystem::path& exe,
                                       const std::vector<std::string>& args) const;
  LocalGatewayResult StopGatewayProcesses(const GatewayKindEntry& kind, int32_t investor_id) const;

  LauncherOptions options_;
  std::filesystem::path install_dir_;
  std::shared_ptr<const GatewayConfigWriters> writers_;
};

}  // namespace quorvel::launcher
