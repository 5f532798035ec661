#pragma once
// Mt5VarnelMainFrame: the MT5 gateway's one window and the owner of its
// bridge channel and event bus. It shows what the channel publishes, carries
// out manual trading and channel control, and closes the process in order
// (exit report, channel stop) on a close box, a remote stop or SIGTERM.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "quorvel/gateway/frame_steps/shutdown_watcher.h"
#include "quorvel/gateway/mt5/mt5_frame_base.h"
#include "quorvel/gateway/mt5/mt5_trade_channel.h"
#include "quorvel/gateway/mt5/snapshot_model.h"
#include "quorvel/gateway/mt5/ui_mailbox.h"
#include "tolmarx/event_bus/subscription.h"
#include "tolmarx/event_bus/wx_event_bus.h"

class wxCommandEvent;
class wxCloseEvent;
class wxListEvent;

namespace spdlog {
class logger;
}

namespace mt5gw {
struct stMt5BridgeStatusPayload;
struct stMt5OrderStatusPayload;
struct stMt5TickPayload;
}  // namespace mt5gw

namespace quorvel::gateway {
class GatewayLogFeed;
}

namespace quorvel::gateway::mt5 {

struct Mt5FrameOptions {
  std::string config_path;
  bool has_config = false;
  int32_t investor_id = -1;
  Mt5ChannelOptions channel;
};

class Mt5VarnelMainFrame : public Mt5VarnelFrameBase {
 public:
  // Reads the start-up values from the running Mt5VarnelApp.
  Mt5VarnelMainFrame();
  explicit Mt5VarnelMainFrame(const Mt5FrameOptions& options);
  ~Mt5VarnelMainFrame() override;

  void OnMenuCommand(int id) override;
  void BeginAsyncShutdown();
  void AppendLog(const wxString& text);

  bool StartChannel();
  void StopChannel();
  void OnStartChannel();
  void OnPlaceOrder(bool buy);
  void OnClosePosition();
  void OnCloseAllPositions();
  void OnCancelOrder();
  void OnCancelAllOrders();
  void OpenSettings();
  void CheckPythonEnvironment();
  void ReportProcessExited();
  void OnRemoteStop();
  double LookupOrderPrice(bool buy) const;

  // For tests and the program: what the window shows.
  bool channelRunning() const { return channelRunning_; }
  bool tradeAllowed() const { return tradeAllowed_; }
  bool closing() const { return closing_; }
  bool pythonCheckRunning() const { return pythonCheckBusy_.load(); }
  const Mt5SnapshotModel& model() const { return model_; }
  Mt5TradeChannel& channel() { return *channel_; }
  const std::string& configPath() const { return configPath_; }
  // Flushes the queued log lines into the view and returns its text.
  wxString LogText();

 private:
  friend struct Mt5FrameInspector;  // tests read the controls

 private:
  void Construct(const Mt5FrameOptions& options);
  void RegisterEventBusSubscriptions();
  void BindControls();
  void InitAccountGrid();
  void ApplySnapshot(const std::string& json);
  void OnBridgeStatus(const mt5gw::stMt5BridgeStatusPayload& status);
  void OnOrderStatus(const mt5gw::stMt5OrderStatusPayload& status);
  void OnTick(const mt5gw::stMt5TickPayload& tick);
  void RenderPositions(bool structure_changed);
  void RefreshPositionPrices(const std::string& symbol);
  void RefreshReportLists();
  void RefreshDealList();
  void UpdateTitle();
  void UpdateTradeButtons();
  void ShowAbout();
  void OnClose(wxCloseEvent& event);
  void OnPositionSelected(wxListEvent& event);
  void OnOrderSelected(wxListEvent& event);
  int CurrentOrderFilter() const;
  int PriceChoice() const;
  std::string InputSymbol() const;
  void SetStateLabel(wxStaticText* label, const std::string& text, bool connected);

  tolmarx::event_bus::wxEventBus eventBus_;
  std::vector<tolmarx::event_bus::Subscription> subscriptions_;
  std::unique_ptr<Mt5TradeChannel> channel_;
  std::shared_ptr<std::condition_variable> stopSignal_;
  GatewayShutdownWatcher watcher_;
  std::atomic<bool> remoteStopRequested_{false};
  std::string configPath_;
  int32_t investorId_ = -1;
  bool hosted_ = false;
  std::atomic<bool> exitReported_{false};
  bool channelRunning_ = false;
  bool closing_ = false;
  bool tradeAllowed_ = true;
  std::string selectedOrderTicket_;
  std::string selectedPositionTicket_;
  Mt5SnapshotModel model_;
  TickTable ticks_;
  std::atomic<bool> pythonCheckBusy_{false};
  std::unique_ptr<GatewayLogFeed> logFeed_;
  std::shared_ptr<spdlog::logger> uiLogger_;
  // Read and cleared on the GUI thread only: results of worker threads check it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // The Python check's result; closed by the destructor.
  std::shared_ptr<UiMailbox> mailbox_ = std::make_shared<UiMailbox>(this);
};

}  // namespace quorvel::gateway::mt5
