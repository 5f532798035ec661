#pragma once
// The trading centre's order handling, shared by its gRPC service and the
// gateways' order channel. A strategy's order either goes to the simulated
// market (matched against the quote board: a market order fills at once at
// the last price, a limit order when the last price reaches it) or, for a
// strategy bound to a trade investor, to the gateway logged in for that
// investor, whose answers and order pushes update the books.
//
// Every change is booked in the strategy's records of the shared state and
// published on the message centre's channels: the order on "stgyorder.{}",
// then after a fill the positions on "stgyposition.{}" and the funds on
// "stgybalance.{}", in that order.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "sandbox/core/channel_bus.h"
#include "sandbox/core/sandbox_log.h"
#include "sandbox/core/sandbox_state.h"
#include "sandbox/demo/demo_data.h"
#include "sandbox/services/quote_feed/quote_board.h"
#include "sandbox/services/trading_center/investor_account.h"
#include "sandbox/services/trading_center/strategy_account.h"
#include "strategy.pb.h"

namespace investor {
class CancelOrderRsp;
class OrderPush;
}  // namespace investor

namespace sandbox {

struct TradingEngineOptions {
  double default_init_cash = 1000000.0;  // for a strategy created without initial capital
  double stock_commission_rate = 0.0003;
  double futures_commission_rate = 0.0001;
  double futures_margin_rate = 0.1;     // when the instrument names none
  int match_interval_ms = 500;          // re-pricing of resting orders; 0 = on quote pins only
  int gateway_sync_timeout_ms = 20000;  // stays inside the terminal's 25 s deadline
  // Api key of an investor saved without an auth code (as the strategy centre has it).
  std::string default_investor_apikey = "your_apikey";
};

class TradingEngine {
 public:
  TradingEngine(SandboxState* state, const DemoData* demo, ChannelBus* bus, SandboxLog* log,
                std::shared_ptr<QuoteBoard> board, TradingEngineOptions options = {});
  ~TradingEngine();
  TradingEngine(const TradingEngine&) = delete;
  TradingEngine& operator=(const TradingEngine&) = delete;

  // Starts re-pricing resting orders (timer and quote pins); Stop ends it.
  void Start();
  void Stop();

  // --- strategy orders ---
  strategy::CreateOrderRsp CreateOrder(const strategy::CreateOrderReq& request);
  strategy::CancelOrderRsp CancelOrder(const strategy::CancelOrderReq& request);
  // Fills the resting simulated orders whose limit the market has reached.
  void MatchOpenOrders();

  // --- accounts ---
  // Fills `reply` for the strategy with this api key; false when none has it.
  bool Authorise(const std::string& apikey, strategy::StrategyAuthRsp* reply);
  strategy::QueryOpenHoldsRsp OpenHolds(const strategy::QueryOpenHoldsReq& request);
  strategy::SyncAccountPositionRsp SyncAccountPosition(const strategy::SyncAccountPositionReq& request);
  // Asks the investor's gateway to take over its account; waits for its answer.
  strategy::RequestInvestorSyncAccountRsp RequestInvestorSync(
      const strategy::RequestInvestorSyncAccountReq& request);

  // --- quick orders on a trade investor's simulated broker account ---
  strategy::SubmitQuickOrderRsp SubmitQuickOrder(const strategy::SubmitQuickOrderReq& request);
  strategy::GetQuickOrdersRsp QuickOrders(int investor_id) const;
  // The investor whose quick order this is; 0 when none is.
  int QuickOrderInvestor(int order_id) const;

  // --- the trading centre's own stream: serialized strategy.PushMessage per strategy ---
  using PushSink = std::function<void(int strategy_id, const std::string& frame)>;
  int64_t AddPushSink(PushSink sink);
  void RemovePushSink(int64_t token);

  // --- gateways ---
  // The investor's api key as a gateway presents it.
  std::string InvestorApiKey(const InvestorRecord& investor) const;
  using GatewaySend = std::function<bool(const std::string& frame)>;
  // The newest login of an investor's gateway takes its orders; returns a token for Detach.
  int64_t AttachGateway(int investor_id, GatewaySend send);
  void DetachGateway(int investor_id, int64_t token);
  // The investor's gateway stopped answering the heartbeat: detached, and its
  // orders refused "交易网关无响应" until it logs in again.
  void MarkGatewaySilent(int investor_id, int64_t token);
  bool GatewaySilent(int investor_id) const;
  bool GatewayConnected(int investor_id) const;
  // The token of the investor's current gateway login, 0 while none: each login has a larger one.
  int64_t GatewayLogin(int investor_id) const;
  // Sends again to the investor's newly logged-in gateway every working order
  // it never answered: the request may have died with the gateway's last life.
  void ResendUnanswered(int investor_id);
  // What a restart of the services process loses and its records keep: the
  // working set, the logged-in gateways, the silent marks (the drill's whole-services restart).
  void ForgetRunState();
  // A frame (serialized investor.PushMessage) from the gateway of `investor_id`.
  void OnGatewayFrame(int investor_id, const std::string& bytes);

  ContractTerms TermsOf(const std::string& symbol) const;

 private:
  struct Working {
    bool via_gateway = false;
    double frozen_cash = 0;  // held for a resting opening order
    int frozen_volume = 0;   // position volume held by a resting closing order
    int close_order_id = 0;
    int timeout_seconds = 0;
    bool answered = false;  // the gateway spoke of the order (answer or report)
    bool resent = false;
  };
  struct Gateway {
    int64_t token = 0;
    GatewaySend send;
  };
  struct SyncWait {
    bool done = false;
    int code = 0;
    std::string message;
    int synced = 0;
  };
  using Key = std::pair<int, int>;  // strategy id, order id

  // Books the order and tells the channels; all under mu_.
  void Reject(const StrategyRecord& strategy, datacenter::StrategyOrder order, const std::string& text);
  void FillLocked(const StrategyRecord& strategy, const Key& key, int qty, double price, int new_status,
                  const std::string& status_msg);
  void MatchLocked(const std::string& only_symbol);
  std::optional<StrategyRecord> BoundStrategy(int investor_id, int strategy_id) const;
  // A gateway's answer to a cancel and its order reports (under mu_).
  void OnCancelAnswerLocked(int investor_id, const investor::CancelOrderRsp& answer);
  void OnOrderPushLocked(int investor_id, const investor::OrderPush& push);
  // `bound`: the strategy is the investor's (a cancel of the order may go through the centre).
  void OnUnknownOrderPushLocked(int investor_id, const investor::OrderPush& push, int status, bool bound);
  bool ForeignReportLocked(int investor_id, const investor::OrderPush& push,
                           const datacenter::StrategyOrder& order);
  bool Marketable(const datacenter::StrategyOrder& order, double last) const;
  std::optional<datacenter::StrategyOrder> FindOrder(int strategy_id, int order_id) const;
  int64_t PositionVolume(int strategy_id, const std::string& symbol, int side) const;
  void StoreOrder(const datacenter::StrategyOrder& order);
  void PublishOrder(const datacenter::StrategyOrder& order);
  void PublishPositions(int strategy_id);
  void PublishBalance(int strategy_id);
  void ToSinks(int strategy_id, const strategy::PushMessage& frame);
  bool SendToGateway(int investor_id, const std::string& frame);
  static std::string CreateFrame(const datacenter::StrategyOrder& order, const Working& working);
  double InitCashOf(const StrategyRecord& strategy) const;
  InvestorAccount& BookOf(int investor_id);
  // Stores and publishes the investor account's snapshot on "accountsnapshot.{trade account}".
  void PublishSnapshot(int investor_id);
  std::optional<StrategyRecord> StrategyByKey(const std::string& apikey) const;
  int64_t NowS() const;

  SandboxState* state_;
  const DemoData* demo_;
  ChannelBus* bus_;
  SandboxLog* log_;
  std::shared_ptr<QuoteBoard> board_;
  TradingEngineOptions options_;

  mutable std::mutex mu_;
  std::condition_variable sync_cv_;
  std::map<Key, Working> working_;
  std::map<int, Gateway> gateways_;                   // by investor
  std::set<int> silent_;                              // investors whose gateway stopped answering
  std::set<std::tuple<int, int, int>> unknown_told_;  // investor, strategy, order: told once
  // Orders a gateway says still work at its broker that the records lack: their symbols, so
  // a cancel through the centre still reaches them.
  std::map<std::tuple<int, int, int>, std::string> orphans_;
  int64_t next_gateway_token_ = 1;
  std::map<int, SyncWait> sync_waits_;  // by request id
  int next_sync_request_ = 1;
  std::vector<QuickOrder> quick_orders_;
  std::map<int, InvestorAccount> investor_books_;  // by investor
  int next_quick_order_ = 1;
  std::map<int64_t, PushSink> sinks_;
  int64_t next_sink_ = 1;

  int64_t watch_token_ = 0;
  std::mutex timer_mu_;
  std::condition_variable timer_cv_;
  bool stopping_ = false;
  std::thread matcher_;
};

}  // namespace sandbox
