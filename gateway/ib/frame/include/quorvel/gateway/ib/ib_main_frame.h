#pragma once
// IbVarnelMainFrame: the IB gateway's window. It owns the trade channel,
// starts it when a configuration file is found, polls the order book, the
// account values and the positions every 500 ms onto its event bus, shows the
// log, watches for a remote stop and reports the process exit on the way out.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quorvel/gateway/frame_steps/shutdown_watcher.h"
#include "quorvel/gateway/ib/ib_frame_base.h"
#include "quorvel/gateway/ib/ib_payloads.h"
#include "quorvel/gateway/ib/ib_trade_channel.h"
#include "tolmarx/event_bus/subscription.h"
#include "tolmarx/event_bus/wx_event_bus.h"

namespace quorvel::gateway::ib {

struct IbFrameArgs {
  std::string config_path;  // UTF-8; empty without --config
  bool has_config = false;
  int32_t investor_id = -1;
};

// Notices (about, errors) go through this; tests replace it.
using IbNoticeShower = std::function<void(wxWindow*, const wxString& title, const wxString& text)>;
void SetIbNoticeShower(IbNoticeShower shower);
void ShowIbNotice(wxWindow* parent, const wxString& title, const wxString& text);

class IbVarnelMainFrame : public IbVarnelFrameBase {
 public:
  explicit IbVarnelMainFrame(const IbFrameArgs& args);
  ~IbVarnelMainFrame() override;

  // The configuration file search; "" when none exists.
  static std::string FindConfigFile();
  // `ib-trade` `account` of the file; "" on any failure.
  static std::string ReadConfiguredAccount(const std::string& path);
  // The product's name from "brand: display_name", "Quorvel" without one.
  static std::string ReadConfiguredBrand(const std::string& path);

  void OnMenuCommand(int id) override;
  bool StartChannel();
  void StopChannel();
  void StartSnapshotPoller();
  void StopSnapshotPoller();
  void BeginAsyncShutdown() override;
  void ReportProcessExited();
  void UpdateTitle();
  void ShowAbout();
  void OpenSettings();
  void OnRefreshClicked();
  void RefreshOrderLists();

  bool started() const { return started_; }
  const std::string& config_path() const { return config_path_; }
  IbTradeChannel& channel() { return *channel_; }
  tolmarx::event_bus::IEventBus& bus() { return bus_; }

 private:
  void RegisterEventBusSubscriptions();
  void InitAccountGrid();
  void ApplyAccountFunds();
  void FillPositionList();
  void SetStatus(wxStaticText* field, const wxString& text, bool green);
  void OnServerStatus(const ibgw::stIbServerStatus& status);
  void CollectChannelSnapshot();

  tolmarx::event_bus::wxEventBus bus_;
  std::vector<tolmarx::event_bus::Subscription> subscriptions_;
  std::unique_ptr<IbTradeChannel> channel_;
  std::shared_ptr<std::condition_variable> shutdown_;
  std::thread poller_;
  std::atomic<bool> poller_running_{false};
  std::mutex poller_mutex_;
  std::condition_variable poller_wake_;  // ends the poller's wait when it stops
  GatewayShutdownWatcher watcher_;
  std::vector<stStrategyOrder> cached_orders_;
  std::string cached_account_;
  std::map<std::string, std::string> cached_values_;
  bool funds_shown_ = false;
  std::vector<IbPositionRow> cached_positions_;
  bool started_ = false;
  bool managed_ = false;
  std::atomic<bool> exit_reported_{false};
  std::string config_path_;
  int32_t investor_id_override_ = -1;
};

}  // namespace quorvel::gateway::ib
