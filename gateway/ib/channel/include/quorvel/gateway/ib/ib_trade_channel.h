#pragma once
// IbTradeChannel: builds, starts and stops every service of the IB gateway in
// a fixed order. Called from the GUI thread only; what it starts runs on its
// own threads and reaches the window through the event bus.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "quorvel/gateway/ib/ib_config.h"
#include "tolmarx/event_bus/i_event_bus.h"

namespace quorvel::gateway {
class CInvestorClient;
}

namespace quorvel::gateway::ib {

class CStrategyCenter;
class IbTradeSpiImpl;
class IIbOrderTransport;
class IbVarnelMainFrame;  // the owner; the channel never calls it

class IIbTradeChannel {
 public:
  virtual ~IIbTradeChannel() = default;
  virtual bool Start(IbVarnelMainFrame* frame, tolmarx::event_bus::IEventBus& bus,
                     const std::string& config_path, std::shared_ptr<std::condition_variable> shutdown,
                     int32_t investor_id_override) = 0;
  virtual void Stop() = 0;
  virtual std::shared_ptr<CStrategyCenter> GetStrategyCenter() const = 0;
  virtual std::shared_ptr<IbTradeSpiImpl> GetTradeClient() const = 0;
  virtual const IbGatewayConfig& GetConfig() const = 0;
};

class IbTradeChannel : public IIbTradeChannel {
 public:
  IbTradeChannel();
  ~IbTradeChannel() override;

  // False on a bad configuration, a refused database, a failed IB connect or
  // when already running; a failed start leaves the channel idle.
  bool Start(IbVarnelMainFrame* frame, tolmarx::event_bus::IEventBus& bus, const std::string& config_path,
             std::shared_ptr<std::condition_variable> shutdown, int32_t investor_id_override) override;
  void Stop() override;
  std::shared_ptr<CStrategyCenter> GetStrategyCenter() const override;
  std::shared_ptr<IbTradeSpiImpl> GetTradeClient() const override;
  const IbGatewayConfig& GetConfig() const override { return config_; }
  const std::string& message_centre_url() const { return message_centre_url_; }
  const std::string& strategy_centre_address() const { return strategy_centre_address_; }
  bool running() const { return running_; }

  // Another road to IB for orders (tests); by default they go over the IB socket.
  void SetOrderTransport(std::shared_ptr<IIbOrderTransport> transport) { transport_ = std::move(transport); }

 private:
  void BusLine(const std::string& text);
  void PublishStatus(int index, int status);
  bool FailStart(const std::string& text);
  // Opens the strategy-centre stream and announces the investor.
  void OpenStrategyCentre();

  std::shared_ptr<std::condition_variable> shutdown_;
  tolmarx::event_bus::IEventBus* bus_ = nullptr;
  mutable std::mutex mutex_;
  std::shared_ptr<CStrategyCenter> order_book_;
  std::shared_ptr<CInvestorClient> router_client_;
  std::shared_ptr<IbTradeSpiImpl> trade_api_;
  std::shared_ptr<IIbOrderTransport> transport_;
  IbGatewayConfig config_;
  std::string message_centre_url_;
  std::string strategy_centre_address_;
  std::atomic<bool> running_{false};
  bool message_centre_started_ = false;
  bool strategy_centre_started_ = false;
};

}  // namespace quorvel::gateway::ib
