#pragma once
// CStrategyCenter: the CTP gateway's order core. One worker thread (an
// io_context with a one-second tick) owns every order, table and queue;
// other threads hand work over by posting copies. It turns the strategy
// router's creates and cancels into CTP inserts and actions, books CTP's
// returns, keeps the position book and pushes each order's state back.
//
//   auto core = std::make_shared<CStrategyCenter>(&bus);
//   core->SetSharedLink(session); core->SetRouterLink(router);
//   core->Start(settings);

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ctp_api/trader_records.h"
#include "quorvel/gateway/ctp/core/core_records.h"
#include "quorvel/gateway/ctp/core/order_journal.h"
#include "quorvel/gateway/investor_client.h"
#include "tolmarx/event_bus/i_event_bus.h"

namespace investor {
class PushMessage;
}
namespace datafeed {
class DepthMarketPush;
}

namespace quorvel::gateway::ctp {

class CtpTradeSpiImpl;

// Where answers and order pushes go (the router client in the program).
class IRouterLink {
 public:
  virtual ~IRouterLink() = default;
  virtual bool SendPush(const investor::PushMessage& message) = 0;
};

// The quote-server client as the core uses it.
class IQuoteSubscriber {
 public:
  virtual ~IQuoteSubscriber() = default;
  virtual void Subscribe(const std::vector<std::string>& symbols) = 0;
};

struct CoreOptions {
  // Seconds since 1970 at Start; the core then counts its own ticks.
  std::function<int64_t()> now_seconds;
  // false: no timer; tests drive ticks with Tick().
  bool run_timer = true;
};

class CStrategyCenter : public IInvestorClientSpi, public std::enable_shared_from_this<CStrategyCenter> {
 public:
  explicit CStrategyCenter(tolmarx::event_bus::IEventBus* bus, CoreOptions options = {});
  ~CStrategyCenter() override;

  void SetSharedLink(std::shared_ptr<CtpTradeSpiImpl> session);
  void SetInvestorClient(std::shared_ptr<CInvestorClient> client);
  void SetRouterLink(std::shared_ptr<IRouterLink> link);
  void SetKeep7x24(bool keep);
  void SetMarketDataClient(std::shared_ptr<IQuoteSubscriber> client);
  void SetJournal(std::shared_ptr<IOrderJournal> journal);
  // Called once on the worker when the core can trade (contracts loaded, front logged in) and has
  // been through the front's orders once: the program logs in to the order channel only then, so
  // no order meets a core that must refuse it, and no order sent again at that login is placed a
  // second time beside the front's own.
  void SetReadyCallback(std::function<void()> ready);

  bool Start(const GatewaySettings& settings);
  // Joins the worker and drops the router and quote clients (they hold the centre).
  void Stop();

  // IInvestorClientSpi: called on the router client's thread; each posts a copy.
  void PostServerStatus(int index, int status) override;
  void OnUserLoginRsp(zov::network::connection_hdl hdl, const investor::UserLoginRsp& reply) override;
  void OnCreateOrderReq(zov::network::connection_hdl hdl, const investor::CreateOrderReq& request) override;
  void OnCancelOrderReq(zov::network::connection_hdl hdl, const investor::CancelOrderReq& request) override;

  void PlaceManualOrder(const std::string& symbol, char open_close, char buy_sell, double price, int volume);
  void SelectSymbol(const std::string& symbol);
  // A quote-server push (from the quote client's thread).
  void OnDepthMarketPush(const datafeed::DepthMarketPush& push);

  // Runs `task` on the worker, behind everything posted before.
  void Post(std::function<void()> task);
  // Appends a query to the deferred queue (from any thread).
  void PostDeferredQuery(std::function<void()> task);
  void PostRtnOrder(std::shared_ptr<CThostFtdcOrderField> order);
  void PostRtnTrade(std::shared_ptr<CThostFtdcTradeField> trade);
  void PostTransferReturn(std::shared_ptr<CThostFtdcRspTransferField> transfer);

  // Worker-thread hand-overs from the callback layer.
  void OnOrderInsertRsp(std::shared_ptr<CThostFtdcInputOrderField> order, int error_id,
                        const std::string& text);
  void OnOrderInsertError(std::shared_ptr<CThostFtdcInputOrderField> order, int error_id,
                          const std::string& text);
  void OnOrderActionError(std::shared_ptr<CThostFtdcOrderActionField> action, int error_id,
                          const std::string& text);
  void StoreCommissionRates(
      const std::vector<std::shared_ptr<CThostFtdcInstrumentCommissionRateField>>& rates);
  void StoreInstruments(const std::vector<std::shared_ptr<CThostFtdcInstrumentField>>& instruments);
  void ApplyDepthMarketQuotes(const std::vector<std::shared_ptr<CThostFtdcDepthMarketDataField>>& quotes);
  void RebuildPositionBook(
      const std::vector<std::shared_ptr<CThostFtdcInvestorPositionDetailField>>& details);
  void EnsurePositionInstrumentData();
  void StoreInstrumentStatus(std::shared_ptr<CThostFtdcInstrumentStatusField> status) {
    instrument_status_[status->InstrumentID] = std::move(status);
  }
  void OnPositionDetailQueryFinished();
  void EnsureDepthMarketQuote(const std::string& instrument);
  void EnsureInstrumentCommissionRate(const std::string& instrument);
  void OnSessionLogin(int trading_day);
  // After the login's order and trade queries: the journal's orders against what the broker holds.
  void ReconcileWithBroker(const std::vector<std::shared_ptr<CThostFtdcOrderField>>& orders,
                           const std::vector<std::shared_ptr<CThostFtdcTradeField>>& trades);
  // A failed order or trade answer: before the login's pass the front is asked again (true),
  // since the order channel waits for that pass.
  bool AskAgainBeforeFirstPass();
  // The futures list from the data centre, on a thread of its own (10 s deadline).
  void LoadDataCenterInstruments();
  void OnDataCenterInstruments(std::vector<std::shared_ptr<CThostFtdcInstrumentField>> instruments);
  // CTP records travel as std::shared_ptr<Record>, each publication a copy of its own.
  template <class T>
  void PublishCopy(const T& record) {
    if (bus_) bus_->Publish(std::make_shared<T>(record));
  }
  // The gateway's own payloads (stServerStatus, prices) travel as themselves.
  template <class T>
  void PublishValue(const T& value) {
    if (bus_) bus_->Publish(value);
  }

  // Readable from any thread.
  std::shared_ptr<CThostFtdcInstrumentField> GetInstrument(const std::string& symbol);
  std::shared_ptr<CThostFtdcDepthMarketDataField> GetDepthMarketQuote(const std::string& symbol);

  // Tests: one tick on the worker; wait until everything posted so far ran.
  void Tick();
  void Drain();
  int64_t clock() const { return clock_; }
  // Tests: a copy of the order under `key` (any of its keys), read on the
  // worker while it runs: the worker alone writes the book.
  std::shared_ptr<stStrategyOrder> FindOrder(const std::string& key);
  size_t DeferredQueries() const;

 private:
  // Each order of the book once, at its state, to the order channel.
  void TellBook();
  // Why the order's price is refused (null: it is not); a market order gets the day's limit, and
  // the price its tick.
  const char* OrderPriceRefusal(const investor::CreateOrderReq& request, char direction, double tick,
                                double* price);
  void OnTick();
  void ArmTimer();
  void CreateOrder(const investor::CreateOrderReq& request);
  void CancelOrder(const investor::CancelOrderReq& request);
  void HandleRtnOrder(const std::shared_ptr<CThostFtdcOrderField>& order);
  void HandleRtnTrade(const std::shared_ptr<CThostFtdcTradeField>& trade);
  std::shared_ptr<stStrategyOrder> FindOrderByCtpOrder(const CThostFtdcOrderField& order) const;
  std::shared_ptr<stStrategyOrder> FindOrderByTrade(const CThostFtdcTradeField& trade) const;
  std::shared_ptr<stStrategyOrder> Lookup(const std::string& key) const;
  // A front order the book lacks whose tag names a strategy order: taken into the book.
  std::shared_ptr<stStrategyOrder> AdoptTagged(const CThostFtdcOrderField& order);
  void StrategyOrderPush(const std::shared_ptr<stStrategyOrder>& order);
  void MarkOrderFailed(const std::shared_ptr<stStrategyOrder>& order, const std::string& text);
  void Reply(bool create, int code, const std::string& text, int strategy_id, int order_id);
  bool Journal(const std::shared_ptr<stStrategyOrder>& order);
  void ExpireEarlierDay(int day);
  void LoadJournal();
  void TellIfReady();
  std::shared_ptr<CThostFtdcInstrumentCommissionRateField> RateOf(
      const CThostFtdcInstrumentField& instrument) const;
  // The offset a centre close ('C') goes out with; 0 (and the refusal's text) when no single
  // offset can close `qty`: one centre order stays one broker order, never split.
  char CentreCloseOffset(const CThostFtdcInstrumentField& instrument, char direction, int qty,
                         std::string* refusal) const;
  // A front order's close still resting there claims its part of the position (or no more).
  void NoteRestingClose(const CThostFtdcOrderField& order);
  // The details priced and filed, whatever told them.
  void PricePositionBook(const std::vector<std::shared_ptr<CThostFtdcInvestorPositionDetailField>>& details);
  // The hands a close trade took, out of the held details until the front's answer replaces them.
  void TakeClosedHands(const CThostFtdcTradeField& trade);

  tolmarx::event_bus::IEventBus* bus_;
  CoreOptions options_;
  std::shared_ptr<std::thread> worker_;
  // Shared with the worker: a centre freed by a task on its own worker stops
  // it, and the context lives on until the worker has left it.
  std::shared_ptr<boost::asio::io_context> io_ = std::make_shared<boost::asio::io_context>();
  boost::asio::steady_timer timer_;
  std::atomic<bool> stopping_{false};
  std::shared_ptr<CtpTradeSpiImpl> session_;
  int64_t clock_ = 0;
  bool trading_hours_ = false;
  bool keep_7x24_ = false;
  std::mutex queue_mutex_;
  std::deque<std::pair<int64_t, std::function<void()>>> deferred_;
  mutable std::mutex data_mutex_;
  std::map<std::string, std::shared_ptr<CThostFtdcInstrumentField>> instruments_;
  std::map<std::string, std::shared_ptr<CThostFtdcDepthMarketDataField>> quotes_;
  std::map<std::string, std::shared_ptr<CThostFtdcInstrumentStatusField>> instrument_status_;
  std::map<std::string, std::shared_ptr<CThostFtdcInstrumentCommissionRateField>> rates_;
  std::vector<std::shared_ptr<CThostFtdcInvestorPositionDetailField>> details_;
  std::map<std::string, std::vector<std::shared_ptr<CThostFtdcInvestorPositionDetailField>>>
      details_by_instrument_;
  std::set<std::string> position_instruments_;
  // The front has answered a position query: closes are sent by what is held.
  bool positions_known_ = false;
  struct RestingClose {
    std::string symbol;
    char direction = 0;  // the closing order's
    char offset = 0;
    int volume = 0;
    int front_id = 0, session_id = 0;
  };
  // Closes resting at the front or on their way there, by CTP key.
  std::map<std::string, RestingClose> resting_closes_;
  std::map<int32_t, std::shared_ptr<stStrategyInfo>> strategies_;
  std::map<std::string, std::shared_ptr<stStrategyOrder>> book_;
  std::set<std::string> processed_trades_;
  // Orders of an earlier login the broker's answer did not name yet: failed only if the next one
  // does not either.
  std::set<std::string> unseen_orders_;
  // The previous pass of this login: its connection and how many earlier orders the front listed.
  static constexpr int kMaxBacklogRequeries = 30;
  int listed_front_ = 0, listed_session_ = 0, earlier_listed_ = 0, requeries_ = 0;
  std::set<std::string> requested_quotes_;
  std::set<std::string> requested_rates_;
  bool data_center_enabled_ = false;
  std::string data_center_address_ = "127.0.0.1:19000";
  bool instruments_loaded_ = false;
  bool position_query_deferred_ = false;
  std::atomic<int> loader_running_{0};
  std::thread loader_;
  std::string watched_symbol_;
  std::shared_ptr<IRouterLink> router_;
  std::shared_ptr<IQuoteSubscriber> quotes_client_;
  std::shared_ptr<IOrderJournal> journal_;
  int journal_day_ = 0;
  bool journal_unusable_ = false;
  bool front_logged_in_ = false;
  bool passed_front_orders_ = false;  // over the front of the current login
  // An order-channel login came before that pass: the book is told once the pass is done.
  bool tell_after_pass_ = false;
  std::function<void()> ready_;
};

}  // namespace quorvel::gateway::ctp
