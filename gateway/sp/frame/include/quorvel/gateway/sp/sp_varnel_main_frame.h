#pragma once
// SpVarnelMainFrame: the SP gateway's main window and the owner of all that
// runs in it: the event bus and its five subscriptions, the engine store
// listeners, the engine thread (RunSpDorvanBlocking), the order poller, the
// shutdown watcher, the views, the commands and the process-exit report.
// Background threads never touch controls: they publish on the bus or queue
// a call, and queued calls look at the frame's flags again.

#include <wx/timer.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quorvel/gateway/frame_steps/shutdown_watcher.h"
#include "quorvel/gateway/sp/run_sp_dorvan.h"
#include "quorvel/gateway/sp/sp_close_all.h"
#include "quorvel/gateway/sp/sp_status.h"
#include "quorvel/gateway/sp/sp_stores.h"
#include "quorvel/gateway/sp/sp_varnel_frame_base.h"
#include "quorvel/gateway/sp/sp_widgets.h"
#include "quorvel/gateway/sp/strategy_center.h"
#include "tolmarx/event_bus/subscription.h"

namespace tolmarx::event_bus {
class wxEventBus;
}
namespace quorvel::gateway {
class GatewayLogFeed;
class GatewayReportListCtrl;
}  // namespace quorvel::gateway

namespace hkgw {
struct stSpVarnelEngineReady {};
// The trading centre refused the router login (-1), or the accepted link dropped (0).
struct stSpVarnelRouterDown {
  int state = 0;
};
struct stHkFuturesStrategyOrdersPayload {
  std::vector<quorvel::gateway::sp::stStrategyOrder> working;
  std::vector<quorvel::gateway::sp::stStrategyOrder> finished;
};
struct stSpVarnelLogLine {
  std::string text;  // UTF-8
};
struct stHkFuturesAccountFundsPayload {
  quorvel::gateway::sp::SpAccountFundsSnapshot funds;
};
struct stHkFuturesPositionsPayload {
  std::vector<quorvel::gateway::sp::SpPositionRow> rows;
};
}  // namespace hkgw

namespace quorvel::gateway::sp {

// What the program's command line gave the window.
struct SpLaunchInfo {
  bool has_app = false;
  std::string config_path;
  bool config_given = false;
  int32_t investor_id = -1;
};

// The frame's ties to the outside, replaceable in tests.
struct SpFrameHooks {
  std::function<int32_t(SpDorvanRunOptions&)> run = RunSpDorvanBlocking;
  // A stop asked for by the message centre or the strategy centre.
  std::function<bool()> remote_stop_requested = SpRemoteStopRequested;
  // The trading centre's answer to the router login (CStrategyCenter::RouterLogin).
  std::function<int()> router_login;
  // (investor, pid, host, gateway, address)
  std::function<void(int32_t, uint32_t, const std::string&, const std::string&, const std::string&)>
      report_exit;
  CloseAllSubmit submit_close;
  std::function<std::string()> current_account;
  std::function<bool(wxWindow*, const wxString&, const wxString&)> ask;
  std::function<void(wxWindow*, const wxString&, const wxString&)> message;
  // Shows the settings dialog for a path; the saved path on OK, nothing on cancel.
  std::function<std::optional<std::string>(wxWindow*, const std::string&)> settings;
  std::function<std::string()> stored_config_path;
  std::function<void(const std::string&)> store_config_path;
  std::string exe_folder;  // empty: the executable's folder
  bool change_working_folder = true;
  // The frame destroys itself at the end of an asynchronous shutdown; tests watch it here.
  std::function<void()> on_destroy;

  static SpFrameHooks Defaults();
};

class SpVarnelMainFrame : public SpVarnelFrameBase {
 public:
  SpVarnelMainFrame();  // launch info from the running SpVarnelApp
  SpVarnelMainFrame(const SpLaunchInfo& launch, SpFrameHooks hooks);
  ~SpVarnelMainFrame() override;

  void AppendLogLine(const wxString& line);
  void FlushLogBuffer();
  void OnMenuCommand(int id) override;

  // Views.
  void InitFundsGrid();
  void ApplyAccountFunds(const SpAccountFundsSnapshot& funds);
  // Columns grow to the width of their figures at the window's fonts.
  void FitFundsColumns();
  void FitPositionColumns();
  void ApplyPositions(const std::vector<SpPositionRow>& rows);
  void RefreshPositionList();
  void RefreshPositionQuotes(const std::string* symbol);
  void OnQuoteTimer();
  void RefreshOrderLists();
  void OnQueryAccount();
  void CloseAllPositions();

  // Run control.
  bool StartEngineThread();
  void StopGateway();
  void EnsureEngineThreadJoined();
  void OnGatewayStopped();
  void BeginAsyncShutdown();
  void StopOrderPoller();
  void OnEngineReady();
  void ShowStoppingStatus();

  // Configuration.
  std::string ResolveConfigPath() const;
  void LoadStatusInfo();
  void UpdateTitle();

  // Commands.
  void OnStart();
  void OnStop();
  void OnSettings();
  void OnAbout();
  void OnExit();
  void OnRemoteStop();
  void ReportProcessExited();

  GatewayStatusTipContent BuildTradingCentreTip() const;
  GatewayStatusTipContent BuildMessageCentreTip() const;
  GatewayStatusTipContent BuildStrategyCentreTip() const;

  // State, for tests and the views.
  tolmarx::event_bus::wxEventBus& bus() { return *bus_; }
  const std::string& config_path() const { return config_path_; }
  bool hosted() const { return hosted_; }
  bool running() const { return running_.load(); }
  bool stopping() const { return stopping_.load(); }
  bool shutting_down() const { return shutting_down_; }
  bool engine_ready() const { return engine_ready_.load(); }
  const SpStatusInfo& status_info() const { return status_info_; }
  int order_filter() const { return order_filter_; }
  GatewayStatusTipHover* tip_group(int index) const { return tips_[index].get(); }
  std::map<std::string, SpQuoteSnap>& displayed_quotes() { return displayed_quotes_; }
  void SetPendingQuote(const SpQuoteSnap& quote);

 private:
  void Construct();
  void LocateConfiguration();
  void RegisterEventBusSubscriptions();
  void InstallStatusBarHoverTips();
  void SetStatusTexts(const char* trading, const char* services, const char* gateway, const wxColour& colour);
  // Order rows (FillStrategyOrderRow) or trade rows (FillTradeList), from the row builder.
  void FillRows(quorvel::gateway::GatewayReportListCtrl* list, const std::vector<stStrategyOrder>& orders,
                SpListRowView (*build)(const stStrategyOrder&));
  void WritePositionRow(long index, const SpPositionRow& row, bool full);
  void RunEngineThread(std::string config_path, std::shared_ptr<std::condition_variable> stop_signal);
  void PollStrategyOrders();
  void OnEngineThreadEnded();
  void OnShutdownSignal();
  bool StopRequestedFromOutside() const;
  void StartDetached(std::function<void()> body);
  void WaitForDetachedThreads(int allowed);
  std::string ExeFolder() const;
  // Diagnostics: SPVARNEL_WINDOW_DUMP names a file that receives the strip,
  // the order rows and the log text every 300 ms (how the program test reads
  // a window it runs as a child).
  void DumpWindowState();
  std::string dump_path_;
  wxTimer dump_timer_;

  SpLaunchInfo launch_;
  SpFrameHooks hooks_;
  std::unique_ptr<tolmarx::event_bus::wxEventBus> bus_;
  std::vector<tolmarx::event_bus::Subscription> subscriptions_;
  std::unique_ptr<quorvel::gateway::GatewayLogFeed> log_feed_;
  wxTimer quote_timer_;

  // View caches (GUI thread).
  hkgw::stHkFuturesStrategyOrdersPayload orders_;
  std::vector<SpPositionRow> positions_;
  std::map<std::string, SpQuoteSnap> displayed_quotes_;
  int order_filter_ = 6012;
  std::mutex pending_quote_mutex_;
  std::map<std::string, SpQuoteSnap> pending_quotes_;
  // A quote arrived since the quote timer last applied them; the timer runs
  // once per burst of quotes, so an idle window is not woken.
  bool quotes_waiting_ = false;

  // Configuration.
  std::string config_path_;
  int32_t investor_id_ = -1;
  bool hosted_ = false;
  bool config_missing_ = false;  // the --config file is missing or unreadable: never started
  SpStatusInfo status_info_;
  std::unique_ptr<GatewayStatusTipHover> tips_[3];
  bool tips_installed_ = false;
  bool order_columns_built_ = false;
  bool position_columns_built_ = false;

  // Run.
  std::thread engine_thread_;
  std::thread poller_thread_;
  std::shared_ptr<std::condition_variable> stop_signal_;
  GatewayShutdownWatcher watcher_;
  std::mutex engine_mutex_;
  std::atomic<bool> running_{false};
  std::atomic<bool> poller_running_{false};
  std::atomic<bool> engine_ready_{false};
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> stopped_notice_{false};
  std::atomic<bool> joined_{true};
  std::atomic<bool> watcher_running_{false};
  std::atomic<bool> remote_stop_{false};
  std::atomic<bool> exit_reported_{false};
  bool shutting_down_ = false;
  // Detached stop and shutdown threads still using the frame.
  struct DetachedThreads {
    std::mutex mutex;
    std::condition_variable cv;
    int count = 0;
  };
  std::shared_ptr<DetachedThreads> detached_ = std::make_shared<DetachedThreads>();
};

}  // namespace quorvel::gateway::sp
