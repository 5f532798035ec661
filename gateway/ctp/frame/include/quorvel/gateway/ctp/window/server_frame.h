#pragma once
// ServerFrame: the CTP gateway's main window and the owner of its services
// (order core, CTP session, strategy-router and quote-server clients; the
// process-wide message-centre and strategy-centre clients are configured
// here). It draws the views, runs the manual commands and ends the process
// in order: services stopped off the GUI thread, the exit reported once.

#include <wx/timer.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quorvel/gateway/ctp/core/core_records.h"
#include "quorvel/gateway/ctp/settings/hosted_config.h"
#include "quorvel/gateway/ctp/views/trading_views.h"
#include "quorvel/gateway/ctp/window/ctp_varnel_frame_base.h"
#include "quorvel/gateway/frame_steps/shutdown_watcher.h"
#include "tolmarx/event_bus/subscription.h"

namespace spdlog {
class logger;
}
namespace tolmarx::event_bus {
class wxEventBus;
}

namespace quorvel::gateway {
class CInvestorClient;
class GatewayLogFeed;
}  // namespace quorvel::gateway

namespace quorvel::gateway::ctp {

class BankFuturesFrame;
class CMarketDataClient;
class CStrategyCenter;
class CtpTradeSpiImpl;

struct ServerFrameOptions {
  bool hosted = false;
  int investor_id = 0;
  std::string config_path;
};

class ServerFrame : public CtpVarnelFrameBase {
 public:
  ServerFrame(wxWindow* parent, ServerFrameOptions options);
  ~ServerFrame() override;

  void OnMenuCommand(int id) override;
  virtual void StartServer();
  // Blocking steps; from the stop or close thread (or the GUI thread in tests).
  virtual void StopServer();
  void RequestStopServer();
  void StartMessageCenter();
  void StartStrategyCenter();
  void UpdateTitle(const std::string& investor_name);

  void BeginAsyncShutdown();
  void OnRemoteStop();
  void ReportProcessExit();
  void ShowAbout();
  void CloseAllPositions();

  // Test access.
  bool running() const { return running_.load(); }
  bool shutting_down() const { return shutting_down_.load(); }
  tolmarx::event_bus::wxEventBus* bus() const { return bus_.get(); }
  std::shared_ptr<CStrategyCenter> core() const;
  std::shared_ptr<CtpTradeSpiImpl> session() const;
  OrderViews& order_views() { return *order_views_; }
  PositionViews& position_views() { return *position_views_; }
  BankFuturesFrame* transfer_window() const { return transfer_; }
  GatewayLogFeed* log_feed() const { return log_feed_.get(); }
  // Where a confirmation goes; tests answer it.
  std::function<bool(const wxString& title, const wxString& text)> ask;
  std::function<void(const wxString& title, const wxString& text)> tell;

 private:
  void OnClose(wxCloseEvent& event);
  void OnMenuExit();
  void Subscribe();
  void StopServerOnGuiThread();
  void StopServerServices();
  void FinishMenuStop();
  void ShowTransferWindow();
  std::string DisplayName() const;
  double TickOf(const std::string& instrument) const;

  // Views.
  void OnServerStatus(const stServerStatus& status);
  void OnTradingAccount(const CThostFtdcTradingAccountField& account);
  void OnPositionDetails(const std::vector<std::shared_ptr<CThostFtdcInvestorPositionDetailField>>& details);
  void OnFlushPositionDetailPL(const stFlushPositionDetailPL& flush);
  void FlushPositionDetailPL();
  void OnQuoteTimer();
  void ApplyPrice(const stChangeSymbolPrice& price);
  void WriteAccountCell(int column, const ViewCell& cell);
  void OnPositionSelected(wxListEvent& event);
  void OnOrderSelected(wxListEvent& event);
  void OnWorkingOrderSelected(wxListEvent& event);

  // Commands.
  void PlaceOpen(char direction);
  void OnBtnClosePosition();
  void OnBtnQueryBalance();
  void Cancel(const std::vector<std::shared_ptr<const CThostFtdcOrderField>>& orders);

  ServerFrameOptions options_;
  std::atomic<bool> running_{false};
  std::atomic<bool> shutting_down_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> start_after_stop_{false};
  std::atomic<bool> exit_reported_{false};
  std::atomic<bool> remote_stop_taken_{false};
  HostedRecord hosted_record_;
  std::shared_ptr<std::condition_variable> shutdown_cv_;
  GatewayShutdownWatcher watcher_;
  std::shared_ptr<spdlog::logger> logger_;
  std::unique_ptr<tolmarx::event_bus::wxEventBus> bus_;
  std::vector<tolmarx::event_bus::Subscription> subscriptions_;
  GatewaySettings settings_;
  mutable std::mutex services_mutex_;  // the service objects; held by the blocking stop
  // The order channel is logged in to only once the core can trade, and never after a stop began.
  std::mutex router_start_mutex_;
  bool router_may_start_ = false;
  std::shared_ptr<CStrategyCenter> core_;
  std::shared_ptr<CInvestorClient> router_;
  std::shared_ptr<CtpTradeSpiImpl> session_;
  std::shared_ptr<CMarketDataClient> quotes_;
  std::unique_ptr<GatewayLogFeed> log_feed_;
  // Their own owners (a timer with an owner sends its event there, past a handler bound on it).
  wxTimer pl_timer_;
  wxTimer quote_timer_;
  // A fill changes the funds: the account is asked again once a burst of fills is over.
  wxTimer funds_timer_;
  std::unique_ptr<MemoryRowList> shadow_;  // unused rows of views the window does not draw
  std::vector<std::unique_ptr<IRowList>> lists_;
  std::unique_ptr<OrderViews> order_views_;
  std::unique_ptr<PositionViews> position_views_;
  PriceFollower price_follower_;
  int price_type_ = kIdPriceLast;
  BankFuturesFrame* transfer_ = nullptr;
};

// Ends every modal dialog (as its cancel would): a stop signal or a remote stop never waits
// for someone to click a message box away.
void EndModalDialogs();

}  // namespace quorvel::gateway::ctp
