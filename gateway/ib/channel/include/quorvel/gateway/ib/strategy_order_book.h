#pragma once
// CStrategyCenter: the IB gateway's strategy order book. The router's create
// and cancel requests are checked, placed through IbTradeSpiImpl, kept under
// two keys ("strategy.order" and the client order id), written to MySQL table
// `strategy_orders` and answered; IB's order updates come back through
// OnIbOrderUpdate and are pushed to the router. Each order is also kept in
// the framework's order journal before it leaves, so a gateway started again
// holds its unfinished orders and reconciles them with what IB lists at login.
// All work runs on one core thread; other threads only post to it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "quorvel/gateway/ib/ib_config.h"
#include "quorvel/gateway/ib/ib_records.h"
#include "quorvel/gateway/investor_client.h"
#include "quorvel/gateway/order_journal.h"

namespace investor {
class PushMessage;
}

namespace quorvel::gateway::ib {

class IbTradeSpiImpl;
struct IbBrokerBook;
struct IbBrokerOrder;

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

// The reference an order goes to IB under: the same for the investor's order in every life
// of the gateway, so the orders IB lists at login are found again.
std::string IbOrderRef(int32_t investor_id, int32_t strategy_id, int32_t order_id);
struct IbOrderRefIds {
  int32_t investor_id = 0;
  int32_t strategy_id = 0;
  int32_t order_id = 0;
};
// The ids an order reference of IbOrderRef's form names; none for any other text.
std::optional<IbOrderRefIds> ParseIbOrderRef(const std::string& ref);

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

  // Before the book starts. Every accepted order is saved in `journal` under `day` before it
  // leaves for IB and after each change; an order the journal cannot take is refused.
  void SetJournal(std::shared_ptr<OrderJournal> journal, int day);
  // A journal that cannot be opened or read: every order is refused, none leaves unrecorded.
  void RefuseOrdersWithoutJournal() { journal_unusable_ = true; }
  // A journal made afresh (first start, lost or cut to nothing): any id may be one an earlier
  // life placed, so none is placed before IB's books are read.
  void MarkJournalFresh() { journal_fresh_ = true; }
  // Names the order references (IbOrderRef).
  void SetInvestorId(int32_t investor_id) { investor_id_ = investor_id; }
  // Before the book starts: the journal's unfinished orders of its latest day are held again
  // (and the day's highest order ids, so a repeated id is refused). Returns how many are held.
  int RestoreFromJournal();
  // After each IB login: posts the reconciliation of the held orders with IB's open orders
  // and executions to the core thread.
  void ReconcileWithIb(std::chrono::milliseconds timeout = std::chrono::seconds(3));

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
  // The held orders against IB's book: one IB lists goes on (its cancel reaches IB and its
  // fills are booked); one with executions only takes them, once; one IB does not know is
  // failed with the reason. One "[恢复]" log line per step.
  void Reconcile(const IbBrokerBook& book);

 private:
  struct Core;
  void Post(std::function<void()> task);
  void ArmTimer();
  std::shared_ptr<stStrategyInfo> GetStrategyInfo(int32_t strategy_id);
  void CreateOrderTable();
  void SaveOrder(const stStrategyOrder& order);
  void PushOrder(const stStrategyOrder& order);
  void Send(const investor::PushMessage& message);
  // The request's id against what the book holds: false (with the refusal's code and text)
  // for a repeat, or for an id IB's unread books could hold; else taken as the strategy's.
  bool AdmitOrderId(const investor::CreateOrderReq& request, stStrategyInfo& info, int32_t& code,
                    std::string& message);
  // IB's books once more, when the start could not read them.
  void ReadIbBooksAgain();
  // An id at or below the strategy's highest that the book never held (`earlier`), or any id
  // of a journal made afresh: true when it may be placed.
  bool ResendMayGo(int32_t strategy_id, int32_t order_id, bool earlier) const;
  // False when a journal is set and could not take the order.
  bool Journal(const stStrategyOrder& order, int32_t status);
  // The investor's orders IB lists (open, completed, or by executions) that the book does not
  // hold: taken on, journalled and pushed. Returns how many.
  int AdoptUnjournalled(const std::map<std::string, const IbBrokerOrder*>& listed,
                        const std::map<std::string, const IbBrokerOrder*>& completed,
                        const std::map<std::string, std::vector<const IbExecution*>>& executions);

  std::unique_ptr<Core> core_;
  std::thread core_thread_;
  std::atomic<bool> stopping_{false};
  std::shared_ptr<IbTradeSpiImpl> trade_api_;
  std::shared_ptr<IIbRouterLink> router_;
  std::function<void(int, int)> status_callback_;
  std::map<int32_t, std::shared_ptr<stStrategyInfo>> strategies_;
  std::map<std::string, std::shared_ptr<stStrategyOrder>> orders_;
  std::shared_ptr<OrderJournal> journal_;
  int journal_day_ = 0;
  std::atomic<bool> journal_unusable_{false};
  int32_t investor_id_ = 0;
  std::map<std::string, JournalOrder> restored_;  // by order key 1, until reconciled
  std::set<std::string> seen_ids_;                // order key 1 of every request this life
  bool broker_book_read_ = false;                 // core thread: IB's books were reconciled
  bool journal_fresh_ = false;                    // before the book starts: see MarkJournalFresh
  std::chrono::milliseconds book_timeout_{3000};  // core thread: a reading of IB's books
};

// The book's journal, "ib-journal-<investor id>.db" beside the configuration file, opened and
// restored. Returns the line for the gateway's log (what was held, or why no journal opened).
std::string AttachIbJournal(CStrategyCenter& book, const std::string& config_path, int32_t investor_id);

}  // namespace quorvel::gateway::ib
