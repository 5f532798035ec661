#pragma once
// The gateway's IB callback interface, shaped like the IB API's callbacks.
// Slots 5-7 are kept so the interface can grow into them; 11 and 12 end the
// open-order and execution queries; the completed-order query has its own pair.

#include <cstdint>
#include <string>

#include "quorvel/gateway/ib/ib_records.h"

namespace quorvel::gateway::ib {

class EWrapper {
 public:
  virtual ~EWrapper() = default;
  virtual void OnError(int32_t id, int32_t code, const std::string& message) = 0;
  virtual void OnConnectAck() = 0;
  virtual void OnConnectionClosed() = 0;
  virtual void OnTickPrice(int32_t ticker_id, int32_t field, double price, int32_t attributes) = 0;
  virtual void OnReserved5() {}
  virtual void OnReserved6() {}
  virtual void OnReserved7() {}
  virtual void OnNextValidId(int32_t order_id) = 0;
  virtual void OnContractDetails(int32_t request_id, const IbContractDetails& details) = 0;
  virtual void OnContractDetailsEnd(int32_t request_id) = 0;
  virtual void OnOpenOrderEnd() {}
  virtual void OnExecDetailsEnd(int32_t /*request_id*/) {}
  // An order IB no longer works today (filled, cancelled, refused), with what filled.
  virtual void OnCompletedOrder(const IbContract& /*contract*/, const IbOrderParams& /*order*/,
                                const IbOrderState& /*state*/, double /*filled*/) {}
  virtual void OnCompletedOrdersEnd() {}
  virtual void OnOpenOrder(int32_t order_id, const IbContract& contract, const IbOrderParams& order,
                           const IbOrderState& state) = 0;
  virtual void OnOrderStatus(int32_t order_id, const std::string& status, double filled, double remaining,
                             double avg_fill_price) = 0;
  virtual void OnExecDetails(int32_t request_id, const IbContract& contract,
                             const IbExecution& execution) = 0;
  virtual void OnUpdateAccountValue(const std::string& key, const std::string& value,
                                    const std::string& currency, const std::string& account) = 0;
  virtual void OnUpdatePortfolio(const IbContract& contract, double position, double market_price,
                                 double market_value, double avg_cost, double unrealized_pnl,
                                 double realized_pnl, const std::string& account) = 0;
  virtual void OnAccountSummary(int32_t request_id, const std::string& account, const std::string& tag,
                                const std::string& value, const std::string& currency) = 0;
  virtual void OnAccountSummaryEnd(int32_t request_id) = 0;
  virtual void OnPosition(const std::string& account, const IbContract& contract, double position,
                          double avg_cost) = 0;
  virtual void OnPositionEnd() = 0;
};

class EWrapperExtended : public EWrapper {};

}  // namespace quorvel::gateway::ib
