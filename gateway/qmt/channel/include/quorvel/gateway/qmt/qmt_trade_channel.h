#pragma once
// QmtStockTradeChannel: the QMT gateway's services wired together: message
// centre, order core with its Redis bridge, strategy-router client, strategy
// centre and the account synchronisation to the strategy router over gRPC.
// No window code: the window reaches it through IQmtFrameHooks.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "quorvel/gateway/qmt/qmt_config.h"
#include "quorvel/gateway/qmt/snapshot_mapping.h"
#include "tolmarx/event_bus/i_event_bus.h"
#include "zov/result.h"

namespace quorvel::gateway {
class CInvestorClient;
namespace router_core {
class CStrategyCenter;
class CRedisBridge;
}  // namespace router_core
}  // namespace quorvel::gateway

namespace quorvel::gateway::qmt {

// What the channel needs of the main window.
class IQmtFrameHooks {
 public:
  virtual ~IQmtFrameHooks() = default;
  // Runs `call` later on the GUI thread.
  virtual void PostToGuiThread(std::function<void()> call) = 0;
  // The router's account-synchronisation request, on the GUI thread.
  virtual bool CollectAccountPositions(int32_t strategy_id, const std::string& apikey, std::string& message,
                                       int32_t& synced) = 0;
};

class IStockTradeChannel {
 public:
  virtual ~IStockTradeChannel() = default;
  virtual const char* Name() const = 0;
  virtual bool Start(IQmtFrameHooks* frame, tolmarx::event_bus::IEventBus& bus,
                     const std::string& config_path, std::shared_ptr<std::condition_variable> shutdown,
                     int32_t investor_id_override) = 0;
  virtual void Stop() = 0;
  virtual std::shared_ptr<router_core::CStrategyCenter> GetStrategyCenter() const = 0;
};

class QmtStockTradeChannel final : public IStockTradeChannel {
 public:
  QmtStockTradeChannel();
  ~QmtStockTradeChannel() override;

  const char* Name() const override { return "qmt"; }
  // False when already running, or when the configuration cannot be read or
  // Redis cannot be reached (then what was started is undone and the reason
  // published as a log line).
  bool Start(IQmtFrameHooks* frame, tolmarx::event_bus::IEventBus& bus, const std::string& config_path,
             std::shared_ptr<std::condition_variable> shutdown, int32_t investor_id_override) override;
  void Stop() override;
  std::shared_ptr<router_core::CStrategyCenter> GetStrategyCenter() const override;
  bool running() const { return running_.load(); }

  // "grpc_server", else the router URL's host with ":8310".
  std::string GetGrpcServerAddress() const;
  bool SyncAccountPositions(int32_t strategy_id, const std::string& apikey, double available_cash,
                            const std::vector<stSyncPositionEntry>& positions, bool reset,
                            std::string& message, int32_t& synced);
  const QmtChannelConfig& config() const { return config_; }

 private:
  void BusLine(const std::string& text);
  // Opens the strategy-centre stream and announces the investor.
  void OpenStrategyCentre();
  // A Redis that refuses the gateway (wrong password, nothing listening) is its failed broker login.
  void ReportRedisLoginFailure(const zov::Status& init);

  std::shared_ptr<std::condition_variable> shutdown_;
  std::shared_ptr<router_core::CStrategyCenter> core_;
  std::shared_ptr<CInvestorClient> router_client_;
  std::shared_ptr<router_core::CRedisBridge> bridge_;
  QmtChannelConfig config_;
  std::atomic<bool> running_{false};
  mutable std::mutex mutex_;  // guards the service pointers
  tolmarx::event_bus::IEventBus* bus_ = nullptr;
  bool message_center_started_ = false;
  bool strategy_center_started_ = false;
};

// "ws://host:8301/ws" -> "host:8310"; used when "grpc_server" is empty.
std::string DeriveGrpcAddress(const std::string& router_server);
// Appends "/" and falls back to "ws://127.0.0.1:8601/".
std::string QmtMessageCentreAddress(const std::string& configured);

}  // namespace quorvel::gateway::qmt
