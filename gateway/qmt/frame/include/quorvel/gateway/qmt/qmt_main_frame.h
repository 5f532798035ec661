#pragma once
// QmtVarnelMainFrame: the QMT gateway's window. It owns the trade channel,
// starts it when a configuration file is found, shows the live account
// snapshot, the strategy orders (a 500 ms refresher) and the log, watches for
// a remote stop and reports the process exit on the way out.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quorvel/gateway/frame_steps/shutdown_watcher.h"
#include "quorvel/gateway/qmt/qmt_frame_base.h"
#include "quorvel/gateway/qmt/qmt_payloads.h"
#include "quorvel/gateway/qmt/qmt_trade_channel.h"
#include "quorvel/gateway/qmt/snapshot_mapping.h"
#include "tolmarx/event_bus/subscription.h"
#include "tolmarx/event_bus/wx_event_bus.h"

namespace quorvel::gateway {
class GatewayLogFeed;
}

namespace quorvel::gateway::qmt {

struct QmtFrameArgs {
  std::string config_path;  // UTF-8; empty without --config
  bool has_config = false;
  int32_t investor_id = -1;
};

class QmtVarnelMainFrame : public QmtVarnelFrameBase, public IQmtFrameHooks {
 public:
  explicit QmtVarnelMainFrame(const QmtFrameArgs& args);
  ~QmtVarnelMainFrame() override;

  // The configuration file search; "" when none exists.
  static std::string LoadGatewayConfig();

  bool StartChannel();
  void StopChannel();
  void StartDataThread();
  void EnsureDataThreadJoined();
  void OnRemoteStop();
  void BeginAsyncShutdown() override;
  void ReportProcessExited();

  void OnMenuCommand(int id) override;
  void ApplySnapshotJson(const std::string& json);
  void RefreshOrderLists();
  void UpdateTitle();
  void ShowAbout();
  void OpenSettings();
  void OnSyncAccount();

  // IQmtFrameHooks
  void PostToGuiThread(std::function<void()> call) override;
  bool CollectAccountPositions(int32_t strategy_id, const std::string& apikey, std::string& message,
                               int32_t& synced) override;

  bool channel_running() const { return channel_running_; }
  const std::string& config_path() const { return config_path_; }
  const std::string& last_snapshot() const { return last_snapshot_; }
  int order_list_refreshes() const { return order_list_refreshes_; }
  tolmarx::event_bus::IEventBus& bus() { return bus_; }
  QmtStockTradeChannel& channel() { return *channel_; }

 private:
  void RegisterEventBusSubscriptions();
  void OnOrders(const stockgw::stStockStrategyOrdersPayload& payload);
  void OnLinkStatus(const stockgw::stStockLinkStatusPayload& payload);
  void SetStatus(wxStaticText* field, const wxString& text, bool connected);
  void ApplyFunds(const FundsRow& row);
  void ApplyPositions(const std::vector<PositionRow>& rows);
  void SetWindowIcon();

  tolmarx::event_bus::wxEventBus bus_;
  std::vector<tolmarx::event_bus::Subscription> subscriptions_;
  std::unique_ptr<QmtStockTradeChannel> channel_;
  std::shared_ptr<std::condition_variable> shutdown_;
  std::thread data_thread_;
  std::atomic<bool> data_running_{false};
  std::mutex data_mutex_;
  std::condition_variable data_wake_;  // ends the refresher's wait when it stops
  GatewayShutdownWatcher watcher_;
  std::string config_path_;
  int32_t investor_id_override_ = -1;
  bool hosted_ = false;
  bool channel_running_ = false;
  std::atomic<bool> remote_stop_{false};
  std::atomic<bool> exit_reported_{false};
  std::unique_ptr<GatewayLogFeed> log_feed_;

  std::string last_snapshot_;
  std::vector<router_core::stQmtOrder> current_orders_;
  std::vector<router_core::stQmtOrder> recent_orders_;
  bool orders_shown_ = false;
  int order_list_refreshes_ = 0;
};

}  // namespace quorvel::gateway::qmt
