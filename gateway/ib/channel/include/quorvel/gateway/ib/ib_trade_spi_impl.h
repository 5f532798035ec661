#pragma once
// IbTradeSpiImpl: the gateway's one object on the IB side. Its request side
// connects, places and cancels; its callbacks keep the orders, account values
// and positions of the configured account and forward order changes to the
// strategy order book.
//
// Orders reach IB only through an order transport: the socket's own
// (WireTransport, what the channel sets) or a test's. Without one, orders and
// cancels are refused rather than reported as sent.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quorvel/gateway/ib/ib_socket_client.h"
#include "quorvel/gateway/ib/ib_wrapper.h"

namespace quorvel::gateway::ib {

class CStrategyCenter;

// Carries orders and cancels to IB. True when IB took the request.
class IIbOrderTransport {
 public:
  virtual ~IIbOrderTransport() = default;
  virtual bool PlaceOrder(const stIBOrder& order) = 0;
  virtual bool CancelOrder(int32_t order_id) = 0;
  // Asks IB for a contract's details under `request_id`; false when this road has no look-up.
  virtual bool RequestContract(int32_t /*request_id*/, const IbContract& /*contract*/) { return false; }
};

IbContract MakeIbContract(const std::string& symbol, const std::string& sec_type, const std::string& exchange,
                          const std::string& currency);

// The next client order id: the time in ms, or one past the last when the clock has not moved on.
int64_t NextClientOrderId(int64_t now_ms, int64_t last_id);

// One order IB lists in its answer to the open-order query, with its latest status.
struct IbBrokerOrder {
  int32_t order_id = 0;
  IbContract contract;
  IbOrderParams order;
  std::string status;
  double filled = 0;
  double remaining = 0;
  double avg_fill_price = 0;
};
// What IB holds at login: its working orders, the day's orders it no longer works (cancelled
// ones carry no execution) and the day's executions.
struct IbBrokerBook {
  std::vector<IbBrokerOrder> open_orders;
  std::vector<IbBrokerOrder> completed_orders;
  std::vector<IbExecution> executions;
};

class IbTradeSpiImpl : public EWrapperExtended {
 public:
  struct PositionInfo {
    IbContract contract;
    double position = 0;
    double avg_cost = 0;
  };

  explicit IbTradeSpiImpl(std::shared_ptr<CStrategyCenter> order_book);
  ~IbTradeSpiImpl() override;

  void SetConnectionParams(const std::string& host, int32_t port, int32_t client_id,
                           const std::string& account);
  void SetOrderTransport(std::shared_ptr<IIbOrderTransport> transport);
  // Told true on a good connect and false when the link closes (any thread).
  void SetLinkCallback(std::function<void(bool)> callback);
  bool ConnectIbGateway();
  void Disconnect();
  bool IsConnected() const { return connected_; }
  bool RequestAccountUpdates();
  bool RequestPositions();
  bool PlaceOrder(const std::string& symbol, const std::string& sec_type, const std::string& exchange,
                  const std::string& currency, const std::string& action, const std::string& order_type,
                  double price, double quantity, std::string& client_order_id, int32_t& order_id);
  // The same, with the gateway's order reference; `before_send` sees the order with its ids
  // before it leaves (the journal's write) and stops it by returning false.
  bool PlaceOrder(const std::string& symbol, const std::string& sec_type, const std::string& exchange,
                  const std::string& currency, const std::string& action, const std::string& order_type,
                  double price, double quantity, const std::string& order_ref,
                  const std::function<bool(const stIBOrder&)>& before_send, std::string& client_order_id,
                  int32_t& order_id);
  bool CancelOrder(int32_t order_id);
  // False only when IB answered the contract look-up with "no such contract" (error 200); a
  // road without look-ups, or no answer within `timeout`, lets the order go (IB refuses it then).
  bool ContractKnown(const IbContract& contract, std::chrono::milliseconds timeout);
  void GetAccountValues(std::map<std::string, std::string>& values) const;
  void GetPositions(std::vector<IbPositionRow>& rows) const;
  const std::string& account() const { return account_; }

  // Orders and cancels over the IB socket, as the IB API sends them.
  std::shared_ptr<IIbOrderTransport> WireTransport();
  // Asks IB for its open orders, its completed orders and the day's executions and waits for
  // all three answers;
  // none when not connected or IB did not finish within `timeout`.
  std::optional<IbBrokerBook> QueryBrokerBook(std::chrono::milliseconds timeout);
  // An earlier life's order that IB still works: its later reports find it again.
  void AdoptOrder(const stIBOrder& order);
  // Order ids go on from at least `floor` (past every journalled one), whatever IB says.
  void SeedNextOrderId(int32_t floor);

  // Callbacks (any thread).
  void OnError(int32_t id, int32_t code, const std::string& message) override;
  void OnConnectAck() override;
  void OnConnectionClosed() override;
  void OnTickPrice(int32_t, int32_t, double, int32_t) override {}
  void OnNextValidId(int32_t order_id) override;
  void OnContractDetails(int32_t request_id, const IbContractDetails& details) override;
  void OnContractDetailsEnd(int32_t request_id) override;
  void OnOpenOrder(int32_t order_id, const IbContract& contract, const IbOrderParams& order,
                   const IbOrderState& state) override;
  void OnOrderStatus(int32_t order_id, const std::string& status, double filled, double remaining,
                     double avg_fill_price) override;
  void OnExecDetails(int32_t request_id, const IbContract& contract, const IbExecution& execution) override;
  void OnUpdateAccountValue(const std::string& key, const std::string& value, const std::string& currency,
                            const std::string& account) override;
  void OnUpdatePortfolio(const IbContract& contract, double position, double market_price,
                         double market_value, double avg_cost, double unrealized_pnl, double realized_pnl,
                         const std::string& account) override;
  void OnAccountSummary(int32_t request_id, const std::string& account, const std::string& tag,
                        const std::string& value, const std::string& currency) override;
  void OnAccountSummaryEnd(int32_t request_id) override;
  void OnPosition(const std::string& account, const IbContract& contract, double position,
                  double avg_cost) override;
  void OnPositionEnd() override;
  void OnOpenOrderEnd() override;
  void OnExecDetailsEnd(int32_t request_id) override;
  void OnCompletedOrder(const IbContract& contract, const IbOrderParams& order, const IbOrderState& state,
                        double filled) override;
  void OnCompletedOrdersEnd() override;

 private:
  struct Query {
    bool active = false;
    bool orders_done = false;
    bool executions_done = false;
    bool completed_done = false;
    int32_t request_id = 0;
    IbBrokerBook book;
  };

  struct ContractLookUp {
    bool done = false;
    bool unknown = false;
    std::string answer;  // IB's words for an unknown one
  };

  void ReportLink(bool connected);
  bool EndContractLookUp(int32_t request_id, bool unknown, const std::string& answer);
  void StorePosition(const IbContract& contract, double position, double avg_cost);

  std::string host_;
  int32_t port_ = 4001;
  int32_t client_id_ = 1;
  std::string account_;
  std::atomic<bool> connected_{false};
  std::atomic<int32_t> next_order_id_{1};
  std::atomic<int32_t> order_id_floor_{0};
  int64_t last_client_order_id_ = 0;
  std::shared_ptr<CStrategyCenter> order_book_;
  std::shared_ptr<IIbOrderTransport> transport_;
  std::unique_ptr<IbSocketClient> socket_;
  std::mutex link_mutex_;
  std::function<void(bool)> link_callback_;
  std::mutex query_mutex_;
  std::condition_variable query_cv_;
  Query query_;
  int32_t next_request_id_ = 9000;
  // Look-ups far above IB's order ids, so that an error for either is never taken for the other.
  int32_t next_contract_request_ = 1'900'000'000;
  std::map<int32_t, ContractLookUp> contract_lookups_;
  std::set<std::string> known_contracts_;
  mutable std::mutex orders_mutex_;
  std::map<int32_t, std::shared_ptr<stIBOrder>> orders_;
  mutable std::mutex values_mutex_;
  std::map<std::string, std::string> account_values_;
  mutable std::mutex positions_mutex_;
  std::map<std::string, std::shared_ptr<PositionInfo>> positions_;
};

}  // namespace quorvel::gateway::ib
