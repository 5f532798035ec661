#pragma once
// The order client of strategies that trade live through the trading
// centre. Create and cancel return the service's code and text.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/service_records.h"

namespace grpc {
class Channel;
}

namespace quorvel::net {

class IStrategyLedger;

// Outcome of one order or cancel request.
struct [[nodiscard]] TradeReply {
  int32_t code = -1;    // the service's code; -1 when the call failed
  std::string message;  // the service's text, or the call's error text
  int32_t strategy_id = 0;
  int32_t order_id = 0;  // the id this client gave the order
  bool ok() const { return code == 0; }
};

// Wire codes of open/close and buy/sell.
inline constexpr int32_t kCodeOpen = 79;   // 'O'
inline constexpr int32_t kCodeClose = 67;  // 'C'
inline constexpr int32_t kCodeBuy = 66;    // 'B'
inline constexpr int32_t kCodeSell = 83;   // 'S'

}  // namespace quorvel::net

class IStrategyReq {
 public:
  virtual ~IStrategyReq() = default;
  virtual bool StrategyAuth(const std::string& apikey) = 0;
  virtual void SetSymbols(const std::vector<std::string>& symbols) = 0;
  virtual quorvel::net::TradeReply BuyOpen(int strategy_id, const std::string& symbol, double price,
                                           int volume, const std::string& order_type) = 0;
  virtual quorvel::net::TradeReply SellClose(int strategy_id, const std::string& symbol, double price,
                                             int volume, int unused, const std::string& order_type,
                                             int close_order_id) = 0;
  virtual quorvel::net::TradeReply SellOpen(int strategy_id, const std::string& symbol, double price,
                                            int volume, const std::string& order_type) = 0;
  virtual quorvel::net::TradeReply BuyClose(int strategy_id, const std::string& symbol, double price,
                                            int volume, int unused, const std::string& order_type,
                                            int close_order_id) = 0;
  virtual quorvel::net::TradeReply BuyOpenLimit(const std::string& symbol, double price, int volume) = 0;
  virtual quorvel::net::TradeReply SellCloseLimit(const std::string& symbol, double price, int volume) = 0;
  virtual quorvel::net::TradeReply CancelOrder(int strategy_id, int order_id, const std::string& symbol) = 0;
  virtual std::vector<OpenHoldInfo> QueryOpenHolds(int strategy_id, const std::string& symbol,
                                                   int buysell) = 0;
  virtual void OnConnected() = 0;
  virtual void OnDisconnected() = 0;
};

class CTradeClient final : public IStrategyReq {
 public:
  struct Link;  // channel and stub; defined in the source and in tests' detail header

  // `ledger` receives authorisations; it must outlive the client (may be null).
  CTradeClient(std::shared_ptr<grpc::Channel> channel, const std::string& trading_center_address,
               quorvel::net::IStrategyLedger* ledger);
  CTradeClient(std::shared_ptr<const Link> link, const std::string& trading_center_address,
               quorvel::net::IStrategyLedger* ledger);
  ~CTradeClient() override;

  void SetAccount(const std::string& name, const std::string& password);
  // The highest order id the services hold for a strategy (nullopt: unknown).
  // Asked once, at a strategy's first order when no authorisation set its
  // counter, so a restarted program never reuses an id.
  using HighestOrderIdLookup = std::function<std::optional<int32_t>(int32_t strategy_id)>;
  void SetHighestOrderIdLookup(HighestOrderIdLookup lookup);
  void SetCallTimeout(std::chrono::milliseconds timeout) { call_timeout_ = timeout; }

  bool StrategyAuth(const std::string& apikey) override;
  void SetSymbols(const std::vector<std::string>& symbols) override;
  quorvel::net::TradeReply BuyOpen(int strategy_id, const std::string& symbol, double price, int volume,
                                   const std::string& order_type) override;
  quorvel::net::TradeReply SellClose(int strategy_id, const std::string& symbol, double price, int volume,
                                     int unused, const std::string& order_type, int close_order_id) override;
  quorvel::net::TradeReply SellOpen(int strategy_id, const std::string& symbol, double price, int volume,
                                    const std::string& order_type) override;
  quorvel::net::TradeReply BuyClose(int strategy_id, const std::string& symbol, double price, int volume,
                                    int unused, const std::string& order_type, int close_order_id) override;
  quorvel::net::TradeReply BuyOpenLimit(const std::string& symbol, double price, int volume) override;
  quorvel::net::TradeReply SellCloseLimit(const std::string& symbol, double price, int volume) override;
  quorvel::net::TradeReply CancelOrder(int strategy_id, int order_id, const std::string& symbol) override;
  std::vector<OpenHoldInfo> QueryOpenHolds(int strategy_id, const std::string& symbol, int buysell) override;
  void OnConnected() override;
  void OnDisconnected() override;

  int32_t DefaultStrategyId() const;
  std::vector<std::string> Symbols() const;

 private:
  struct OrderSpec;
  quorvel::net::TradeReply PlaceOrder(const OrderSpec& spec);
  int32_t NextOrderId(int32_t strategy_id);

  std::shared_ptr<const Link> link_;
  std::string order_channel_url_;
  quorvel::net::IStrategyLedger* ledger_;
  std::chrono::milliseconds call_timeout_;

  mutable std::mutex mutex_;  // guards what follows
  std::vector<std::string> symbols_;
  std::string account_name_;
  std::string account_password_;
  int32_t strategy_id_ = 1;
  std::map<int32_t, int32_t> order_counters_;  // strategy id -> last order id given
  HighestOrderIdLookup highest_order_id_;
};

class CDataCenterClient;

namespace quorvel::net {
// The lookup over the data centre's stored orders of a strategy.
CTradeClient::HighestOrderIdLookup MakeStoredOrderIdLookup(CDataCenterClient& data_center);
}  // namespace quorvel::net
