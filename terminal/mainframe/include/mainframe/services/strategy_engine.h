#pragma once
// The terminal's strategy engine as start-up drives it: one StrategyCore that
// takes the quote feed's pushes, builds live bars and posts WM_USER+101 and the
// other engine records to the main window.

#include <memory>
#include <string>
#include <vector>

#include "app/shell/main_window.h"
#include "strategy/strategy_core.h"

namespace quorvel::mainframe {

class WindowPosters;

class StrategyCoreEngine final : public quorvel::app::ITerminalEngine {
 public:
  StrategyCoreEngine();
  ~StrategyCoreEngine() override;

  // Quote feed I/O thread: handed to the core, which copies and posts.
  void OnDepthMarketPush(const datafeed::DepthMarketPush& quote) override { core_.OnDepthMarketPush(quote); }
  bool TakesDepthQuotes() const override { return true; }
  void OnDepthQuote(const quorvel::net::DepthQuote& quote) override { core_.OnDepthQuote(quote); }
  void OnChangePushStatus(const datafeed::ChangePushStatus& status) override {
    core_.OnChangePushStatus(status);
  }
  void OnKLineDataRsp(const datafeed::KLineDataRsp& reply) override { core_.OnKLineDataRsp(reply); }
  void OnFeedBatchEnd() override { core_.OnFeedBatchEnd(); }

  void SetDataFeed(IDataFeedReq* feed) override { core_.SetQuoteFeedRequests(feed); }
  void SetTicksServerAddress(const std::string& address) override { core_.SetTicksServerAddress(address); }
  void SetDataCenterAddress(const std::string& address) override;
  void SetPythonHome(const std::string& folder) override;
  void SetTradeClient(std::shared_ptr<CTradeClient> client) override;
  // A null window leaves the posters in place: posts to a closed window fail
  // and free their records, while the core may still be posting.
  void SetTargetWindow(zov::uikit::HWND window) override;
  void LoadUniverseInstruments(const std::vector<std::string>& symbols) override;
  void Start(const quorvel::app::EngineStartParams& params) override;
  void Stop() override;

  quorvel::strategy::StrategyCore& core() { return core_; }

 private:
  quorvel::strategy::StrategyCore core_;
  std::shared_ptr<CTradeClient> trade_client_;
  std::shared_ptr<WindowPosters> posters_;
  bool started_ = false;
};

}  // namespace quorvel::mainframe
