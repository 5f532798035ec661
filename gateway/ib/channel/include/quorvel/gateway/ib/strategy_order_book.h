#pragma once
// CStrategyCenter: the IB gateway's strategy order book. The router's create
// and cancel requests are checked, placed through IbTradeSpiImpl, kept under
// two keys ("strategy.order" and the client order id), written to MySQL table
// `strategy_orders` and answered; IB's order updates come back through
// OnIbOrderUpdate and are pushed to the router. All work runs on one core
// thread; other threads only post to it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "quorvel/gateway/ib/ib_config.h"
#include "quorvel/gateway/ib/ib_records.h"
#include "quorvel/gateway/investor_client.h"

namespace investor {
class PushMessage;
}

namespace quorvel::gateway::ib {

class IbTradeSpiImpl;

// Where answers and pushes go (the router client, or a recorder in tests).
class IIbRouterLink {
 public:
  virtual ~IIbRouterLink() = default;
  virtual void Send(const investor::PushMessage& message) = 0;
};

// Contract fields a router symbol names: "AAPL", "AAPL.NASDAQ", "EUR.CASH".
struct SymbolContract {
  std::string symbol;
  std::string sec_type;
  std::string exchange;
  std::string currency;
};
SymbolContract ContractFromSymbol(const std::string& router_symbol);

// The router's status number for an IB status text.
int32_t OrderStatusNumber(const std::string& ib_status);

class CStrategyCenter : public IInvestorClientSpi, public std::enable_shared_from_this<CStrategyCenter> {
 public:
  CStrategyCenter();
  ~CStrategyCenter() override;

  void SetTradeApi(std::shared_ptr<IbTradeSpiImpl> trade_api);
  void SetInvestorClient(std::shared_ptr<CInvestorClient> client);
  void SetRouterLink(std::shared_ptr<IIbRouterLink> link);
  // Router connection state for the status strip (router client's thread).
  void SetServerStatusCallback(std::function<void(int index, int status)> callback);

  // Opens the MySQL store, creates the table when missing and starts the core thread.
  zov::Status OpenOrderStore(const IbGatewayConfig& config);
  void Stop();

  // IInvestorClientSpi (router client's I/O thread): copy and post.
  void PostServerStatus(int server_index, int status) override;
  void OnUserLoginRsp(zov::network::connection_hdl hdl, const investor::UserLoginRsp& reply) override;
  void OnCreateOrderReq(zov::network::connection_hdl hdl, const investor::CreateOrderReq& request) override;
  void OnCancelOrderReq(zov::network::connection_hdl hdl, const investor::CancelOrderReq& request) override;

  // From the IB callbacks, any thread.
  void OnIbOrderUpdate(std::shared_ptr<stIBOrder> order);

  // A copy of every distinct order in key order. False when the core thread
  // did not answer in time (a hung database) or the book is not running.
  bool GetOrdersSnapshot(std::vector<stStrategyOrder>& orders,
                         std::chrono::milliseconds timeout = std::chrono::seconds(2));

  // Core thread.
  void CreateOrder(const investor::CreateOrderReq& request);
  void CancelOrder(const investor::CancelOrderReq& request);
  void ApplyIbOrderUpdate(const std::shared_ptr<stIBOrder>& order);

 private:
  struct Core;
  void Post(std::function<void()> task);
  void ArmTimer();
  std::shared_ptr<stStrategyInfo> GetStrategyInfo(int32_t strategy_id);
  void CreateOrderTable();
  void SaveOrder(const stStrategyOrder& order);
  void PushOrder(const stStrategyOrder& order);
  void Send(const investor::PushMessage& message);

  std::unique_ptr<Core> core_;
  std::thread core_thread_;
  std::atomic<bool> stopping_{false};
  std::shared_ptr<IbTradeSpiImpl> trade_api_;
  std::shared_ptr<IIbRouterLink> router_;
  std::function<void(int, int)> status_callback_;
  std::map<int32_t, std::shared_ptr<stStrategyInfo>> strategies_;
  std::map<std::string, std::shared_ptr<stStrategyOrder>> orders_;
};

}  // namespace quorvel::gateway::ib
