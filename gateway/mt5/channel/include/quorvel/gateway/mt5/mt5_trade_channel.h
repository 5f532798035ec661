#pragma once
// Mt5TradeChannel: the MT5 gateway's channel to its Python bridge. It starts
// the bridge as a child (argument vector, own process group, dies with the
// gateway), writes one JSON command per line to its standard input, reads
// its output lines ("@MT5:" messages and log lines) and publishes them on the
// gateway event bus, and wires the router order core and the service clients.
//
// A bridge that dies (end of output, silence, a write stuck for 2 s) is
// reported and restarted with a growing delay; the order core and its orders
// live on, and orders the restarted bridge does not name again are failed at
// its first snapshot. Nothing is re-sent. The strategy router is logged in to
// only after the bridge's first snapshot: no order is taken before the broker
// answers and the earlier life's orders are reconciled.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "quorvel/gateway/mt5/mt5_config.h"
#include "zov/os/process.h"
#include "zov/os/unique_fd.h"

namespace tolmarx::event_bus {
class IEventBus;
}

namespace quorvel::gateway {
class CInvestorClient;
namespace router_core {
class CStrategyCenter;
struct T_AppConfig;
}  // namespace router_core
}  // namespace quorvel::gateway

namespace quorvel::gateway::mt5 {

class Mt5VarnelMainFrame;

struct Mt5ChannelTiming {
  std::chrono::milliseconds write_timeout{2000};
  // Silence limit: the larger of this and five poll intervals.
  std::chrono::milliseconds min_silence{15000};
  std::chrono::milliseconds restart_initial{1000};
  std::chrono::milliseconds restart_max{30000};
  int max_failed_starts = 5;
  std::chrono::milliseconds shutdown_grace{1500};
  std::chrono::milliseconds terminate_wait{2000};
};

struct Mt5ChannelOptions {
  // Where the bridge script is looked for; empty: the running program's folder.
  std::string executable_dir;
  Mt5ChannelTiming timing;
  // Added to the bridge's environment (tests: PYTHONPATH, the fake broker's folder).
  std::map<std::string, std::string> extra_env;
};

// The message centre's address: "ws://127.0.0.1:8601/" when empty, "ws://"
// put in front of a bare host and port, "/" at the end.
std::string MessageCentreAddress(const std::string& configured);

// Environment variable holding the tag of the broker comments: "q<investor id>"
// when the strategy router is on (the same across restarts), else one per start.
inline constexpr const char* kStartTagVariable = "QUORVEL_MT5_START_TAG";

class Mt5TradeChannel {
 public:
  explicit Mt5TradeChannel(Mt5ChannelOptions options = {});
  ~Mt5TradeChannel();
  Mt5TradeChannel(const Mt5TradeChannel&) = delete;
  Mt5TradeChannel& operator=(const Mt5TradeChannel&) = delete;

  bool Start(Mt5VarnelMainFrame* owner, tolmarx::event_bus::IEventBus* bus, const std::string& config_path,
             std::shared_ptr<std::condition_variable> shutdown, int32_t investor_id_override);
  void Stop();

  // One command line, whole, within the write time-out. Thread-safe.
  bool WriteBridgeLine(const std::string& line, std::string& error);
  bool SendOrder(bool buy, const std::string& symbol, double volume, double price,
                 const std::string& order_type, int32_t external_id, std::string& error,
                 double stop_loss = 0.0, double take_profit = 0.0);
  bool SendClose(const std::string& ticket, double volume, int32_t external_id, std::string& error);
  bool SendCancel(const std::string& ticket, int32_t external_id, std::string& error);
  bool CancelAll(std::string& error);
  bool CloseAll(std::string& error);
  void SendSubscribe(const std::vector<std::string>& symbols);
  void RefreshSnapshot();
  int32_t NextExternalId();

  bool running() const { return running_.load(); }
  bool IsStrategyRouterEnabled() const { return config_.router_enabled; }
  const Mt5ChannelConfig& config() const { return config_; }
  std::shared_ptr<router_core::CStrategyCenter> router_core() const;
  const std::string& start_tag() const { return start_tag_; }
  const std::string& bridge_script_path() const { return bridge_script_path_; }
  // Bridge processes started since construction (first start and restarts).
  int launches() const { return launches_.load(); }

  // The inbound half without a bridge (fuzzing): what lines carry goes to `bus`.
  void AttachBus(tolmarx::event_bus::IEventBus* bus) { bus_ = bus; }
  // Inbound half, public for tests: one complete output line, one "@MT5:" body.
  void HandleBridgeLine(std::string_view line);
  void ParseBridgeMessage(std::string_view json);
  bool LocateBridgeScript(std::string& path) const;
  void BuildCoreConfig(router_core::T_AppConfig& config) const;

 private:
  enum class ReadEnd { kEndOfOutput, kSilence, kStopped };

  bool LaunchBridgeProcess();
  void SupervisorMain();
  ReadEnd ReadUntilEnd(int fd);
  // Waits out the restart delay; false when the channel stopped meanwhile.
  bool WaitBeforeRestart(std::chrono::milliseconds delay);
  void ReapChild(bool kill_first);
  void CloseStdin();
  void StartServiceClients();
  void StopServiceClients();
  // The order core with its journal (beside the configuration file), the
  // journal's unfinished orders held and their reconciliation begun.
  void PrepareRouterCore();
  void StartStrategyRouterBridge();
  void StopStrategyRouterBridge();
  // At the bridge's first snapshot: the router login that Start held back.
  void StartRouterOnceReady();
  void TearDown();
  // The orders held now that the next bridge snapshot does not name fail with `reason`.
  void BeginReconciling(const std::string& reason);
  void Log(const std::string& text);
  void PublishStatus(int32_t state, const std::string& detail);
  // The bridge's failed broker login ("initialize failed: …") to the strategy centre.
  void ReportBrokerLoginFailure(const std::string& detail);

  Mt5ChannelOptions options_;
  Mt5VarnelMainFrame* owner_ = nullptr;
  tolmarx::event_bus::IEventBus* bus_ = nullptr;
  Mt5ChannelConfig config_;
  std::string config_path_;
  std::string bridge_script_path_;
  std::string interpreter_;
  std::string start_tag_;
  std::atomic<bool> running_{false};
  std::thread supervisor_;

  std::mutex child_mutex_;  // guards child_ and stdout_
  std::optional<zov::os::Process> child_;
  zov::os::UniqueFd stdout_;
  std::atomic<int> launches_{0};
  std::atomic<bool> login_failure_reported_{false};
  std::atomic<bool> saw_message_{false};  // the current bridge has sent a structured line

  std::mutex write_mutex_;  // every line whole; guards stdin_
  zov::os::UniqueFd stdin_;

  std::mutex stop_mutex_;
  std::condition_variable stop_cv_;

  mutable std::mutex router_mutex_;
  std::shared_ptr<router_core::CStrategyCenter> router_core_;
  std::shared_ptr<CInvestorClient> router_client_;
  std::shared_ptr<std::condition_variable> shutdown_;
  std::mutex router_start_mutex_;  // orders the held-back router login against Stop
  bool router_waiting_ = false;
  bool message_center_started_ = false;
  bool strategy_center_started_ = false;

  std::mutex reconcile_mutex_;
  bool reconciling_ = false;
  std::set<int32_t> earlier_orders_;
  std::set<int32_t> named_orders_;
  std::string reconcile_reason_;

  int32_t local_external_id_ = 1;
};

}  // namespace quorvel::gateway::mt5
