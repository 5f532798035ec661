#pragma once
// What start-up needs of the main window and of the strategy engine, so that
// the real main window and engine plug in later. Until then a stand-in
// window (brand block, user name, the 30-second connection timer) and no
// engine (quotes are only counted) take their place.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quorvel/net/data_feed_interfaces.h"
#include "quorvel/net/push_records.h"
#include "zov/uikit/ui_types.h"

class CDataFeedClient;
class CMessagePushClient;
class CTradeClient;

namespace quorvel::app {

// The run parameters start-up fills for the engine.
struct EngineStartParams {
  std::string ticks_server;    // host:port
  std::string quote_url;       // ws:// URL of the quote feed
  std::string trading_center;  // host:port
  std::string data_center;     // host:port
  std::string python_home;     // empty at start-up
  std::string trade_account;   // build setting
  std::string trade_password;  // build setting; never logged
};

// The strategy engine as start-up drives it.
class ITerminalEngine : public IDataFeedSpi {
 public:
  ~ITerminalEngine() override = default;
  virtual void SetDataFeed(IDataFeedReq* feed) = 0;
  virtual void SetTicksServerAddress(const std::string& address) = 0;
  virtual void SetDataCenterAddress(const std::string& address) = 0;
  virtual void SetPythonHome(const std::string& folder) = 0;
  virtual void SetTradeClient(std::shared_ptr<CTradeClient> client) = 0;
  virtual void SetTargetWindow(zov::uikit::HWND window) = 0;
  virtual void LoadUniverseInstruments(const std::vector<std::string>& symbols) = 0;
  virtual void Start(const EngineStartParams& params) = 0;
  // Never on the engine's own thread.
  virtual void Stop() = 0;
};

// Stand-in engine: counts what the quote feed delivers.
class CountingEngine final : public ITerminalEngine {
 public:
  void OnDepthMarketPush(const datafeed::DepthMarketPush&) override { ++quotes_; }
  void OnChangePushStatus(const datafeed::ChangePushStatus&) override {}
  void OnKLineDataRsp(const datafeed::KLineDataRsp&) override {}
  void SetDataFeed(IDataFeedReq*) override {}
  void SetTicksServerAddress(const std::string&) override {}
  void SetDataCenterAddress(const std::string&) override {}
  void SetPythonHome(const std::string&) override {}
  void SetTradeClient(std::shared_ptr<CTradeClient>) override {}
  void SetTargetWindow(zov::uikit::HWND) override {}
  void LoadUniverseInstruments(const std::vector<std::string>& symbols) override {
    universe_ = symbols.size();
  }
  void Start(const EngineStartParams&) override { started_ = true; }
  void Stop() override { started_ = false; }
  uint64_t quotes() const { return quotes_.load(); }
  size_t universe() const { return universe_; }
  bool started() const { return started_; }

 private:
  std::atomic<uint64_t> quotes_{0};
  size_t universe_ = 0;
  bool started_ = false;
};

// The main window as start-up drives it.
class IMainWindow {
 public:
  virtual ~IMainWindow() = default;
  // Creates the window with the desktop as parent and centres it; false when it could not.
  virtual bool CreateMainWindow(const std::string& title) = 0;
  virtual zov::uikit::HWND GetHWND() const = 0;
  virtual unsigned ShowModal() = 0;
  virtual void SetEngine(std::shared_ptr<ITerminalEngine> engine) = 0;
  virtual void SetDataFeed(std::shared_ptr<CDataFeedClient> feed) = 0;
  // Where the message-push client posts its records (the window).
  virtual std::shared_ptr<quorvel::net::IPushPoster> PushPoster() = 0;
};

// The stand-in main window ("main_standin.xml").
std::unique_ptr<IMainWindow> MakeStandInMainWindow(std::shared_ptr<CMessagePushClient> push_client);

using MainWindowFactory = std::function<std::unique_ptr<IMainWindow>()>;
using EngineFactory = std::function<std::shared_ptr<ITerminalEngine>()>;

}  // namespace quorvel::app
