/*
 * Runs the strategy core for the terminal and tracks whether it is started. The core receives the
 * trade client and the window posters as raw pointers, so this object holds the shared pointers
 * that own them. Start copies the connection settings into the core's run parameters, and the
 * destructor calls Stop, so a running core is stopped before those members are destroyed.
 */
#include "mainframe/services/strategy_engine.h"

#include <spdlog/spdlog.h>

#include "mainframe/services/window_posters.h"
#include "net/trade_client.h"
#include "zov/text_encoding.h"

namespace quorvel::mainframe {

StrategyCoreEngine::StrategyCoreEngine() = default;

StrategyCoreEngine::~StrategyCoreEngine() {
  Stop();
}

void StrategyCoreEngine::SetDataCenterAddress(const std::string& address) {
  // Start-up knows no data centre yet: the core's own default stays.
  if (!address.empty()) core_.SetDataCenterAddress(address);
}

void StrategyCoreEngine::SetPythonHome(const std::string& folder) {
  core_.SetPythonHome(zov::Utf8ToWide(folder));
}

void StrategyCoreEngine::SetTradeClient(std::shared_ptr<CTradeClient> client) {
  trade_client_ = std::move(client);
  core_.SetOrderClient(trade_client_.get());
}

void StrategyCoreEngine::SetTargetWindow(zov::uikit::HWND window) {
  if (window == nullptr) return;
  // The same window keeps its existing posters, so the core's pointer stays as it is.
  if (posters_ && posters_->window() == window) return;
  posters_ = std::make_shared<WindowPosters>(window);
  core_.SetMainWindow(posters_.get());
}

void StrategyCoreEngine::LoadUniverseInstruments(const std::vector<std::string>& symbols) {
  quorvel::strategy::StrategyCore::LoadUniverseInstruments(symbols);
}

// Does nothing when already started. A failed start is logged and leaves started_ false, so a
// later call can try again.
void StrategyCoreEngine::Start(const quorvel::app::EngineStartParams& params) {
  if (started_) return;
  quorvel::strategy::StrategyRunParams run;
  run.python_home = zov::Utf8ToWide(params.python_home);
  run.ticks_server_address = params.ticks_server;
  run.data_center_address = params.data_center;
  run.quote_feed_address = params.quote_url;
  run.trading_center_address = params.trading_center;
  run.trade_account_name = params.trade_account;
  run.trade_account_password = params.trade_password;
  const zov::Status started = core_.Start(run, nullptr);
  if (!started) {
    spdlog::error("策略引擎启动失败：{}", started.message());
    return;
  }
  started_ = true;
}

void StrategyCoreEngine::Stop() {
  if (!started_) return;
  started_ = false;
  core_.Stop();
}

}  // namespace quorvel::mainframe
