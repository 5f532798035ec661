#pragma once
// CStrategyCenter: the strategy-router order core of the MT5 and QMT
// gateways. It takes the router's create and cancel requests (through the
// framework's CInvestorClient), turns each into a trade signal for the
// trading adapter (the MT5 bridge's pipe, or Redis for QMT), follows the
// adapter's order-status reports and pushes every state back to the router.
//
// Records change only under orders_mutex_; pushes, answers and signals go out
// with no core lock held, from copies.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "quorvel/gateway/investor_client.h"
#include "quorvel/gateway/order_checks.h"
#include "quorvel/gateway/order_journal.h"
#include "quorvel/gateway/router_core/qmt_order.h"
#include "zov/result.h"

namespace investor {
class SyncAccountRsp;
}

namespace quorvel::gateway {
class OrderJournal;
}

namespace quorvel::gateway::router_core {

class CRedisBridge;

// Configuration record handed to Start; the core keeps it but does not act on it.
struct T_AppConfig {
  std::string router_server;
  int32_t investor_id = 0;
  std::string router_apikey;
  bool router_enabled = false;
  std::string message_center_server;
  bool message_center_enabled = false;
  std::string message_center_user_id;
  std::string message_center_token;
  std::string strategy_center_server;
  bool strategy_center_enabled = false;
  std::string redis_host;
  int redis_port = 0;
  std::string redis_password;
  std::string redis_channel_in;
  std::string redis_channel_out;
};

class CStrategyCenter : public IInvestorClientSpi {
 public:
  // Writes one signal to the adapter; the error text says why it was not written.
  using TradeSignalSink = std::function<zov::Status(const std::string& signal)>;
  // Sends one frame to the router (CInvestorClient::SendPush in the gateways).
  using PushSender = std::function<void(const investor::PushMessage& message)>;
  using SyncReply = std::function<void(const investor::SyncAccountRsp&)>;
  using SyncAccountHandler = std::function<void(const investor::SyncAccountReq&, SyncReply)>;

  static constexpr int32_t kFirstLocalOrderId = 900000001;
  static constexpr size_t kHistoryLimit = 4000;

  CStrategyCenter();
  ~CStrategyCenter() override;
  CStrategyCenter(const CStrategyCenter&) = delete;
  CStrategyCenter& operator=(const CStrategyCenter&) = delete;

  bool Start(const T_AppConfig& config);
  void Stop();

  void SetTradeSignalSink(TradeSignalSink sink);
  // Keeps a weak reference: the client owns the core, not the other way round.
  void SetSharedLink(const std::shared_ptr<CInvestorClient>& client);
  void SetPushSender(PushSender sender);
  void SetRedisBridge(std::shared_ptr<CRedisBridge> bridge);
  void SetSyncAccountHandler(SyncAccountHandler handler);
  // Told the outcome of every router login (true for code 0).
  void SetLoginCallback(std::function<void(bool logged_in)> callback);

  // Set by the QMT gateway: true when a report for an order the core does not hold
  // names one this gateway issued (the order-track document lists it).
  using ReportGuard = std::function<bool(int32_t external_id, int32_t strategy_id, int32_t order_id)>;
  void SetReportGuard(ReportGuard guard);
  // External ids continue from at least `next` (after a restart: past every tracked one).
  void SeedExternalIds(int32_t next);

  // Every router order is saved in the journal under `day` before its signal
  // leaves, and after each change. An order the journal cannot take is refused.
  void SetJournal(std::shared_ptr<OrderJournal> journal, int day);
  // A journal that cannot be opened or read: every order is refused, none leaves unrecorded.
  void RefuseOrdersWithoutJournal();
  // External ids come from (and are reserved in) the file beside the journal.
  void SetIdReserve(std::shared_ptr<ExternalIdReserve> reserve);
  // What the broker takes: an order beyond it is refused before it leaves.
  void SetOrderLimits(const OrderLimits& limits);
  // After a restart: the journal's orders of its latest day that had not ended
  // are held again (reports and cancels find them, a repeated order id is
  // refused) and external ids continue past every journalled one. Returns the
  // orders held again; one log line each.
  std::vector<stQmtOrder> RestoreFromJournal();
  // 0 when no id could be reserved (the order must then be refused).
  int32_t NextExternalId();

  // Router requests (router client's I/O thread). They act only after a
  // code-0 login on the connection they arrive on.
  void CreateOrder(zov::network::connection_hdl hdl, const investor::CreateOrderReq& request);
  void CancelOrder(zov::network::connection_hdl hdl, const investor::CancelOrderReq& request);
  void SyncAccountReq(zov::network::connection_hdl hdl, const investor::SyncAccountReq& request);

  // IInvestorClientSpi
  void PostServerStatus(int, int) override {}
  void OnUserLoginRsp(zov::network::connection_hdl hdl, const investor::UserLoginRsp& reply) override;
  void OnCreateOrderReq(zov::network::connection_hdl hdl, const investor::CreateOrderReq& request) override {
    CreateOrder(hdl, request);
  }
  void OnCancelOrderReq(zov::network::connection_hdl hdl, const investor::CancelOrderReq& request) override {
    CancelOrder(hdl, request);
  }
  void OnSyncAccountReq(zov::network::connection_hdl hdl, const investor::SyncAccountReq& request) override {
    SyncAccountReq(hdl, request);
  }

  // A window order, so that the adapter's reports find a record.
  bool RegisterLocalOrder(int32_t external_id, bool buy, const std::string& symbol, int32_t quantity,
                          double price);
  // One adapter report (quantities in the core's units). `traded_price`, the price the broker
  // traded at, is what a fill is booked at; a report without one books `price`.
  void OnRedisOrderStatus(int32_t external_id, const std::string& status, int32_t filled_qty,
                          const std::string& qmt_order_id, int32_t strategy_id, int32_t order_id,
                          const std::string& symbol, double price, int32_t quantity,
                          const std::string& direction, const std::string& reason = "",
                          double traded_price = 0);
  // Ends an active order as "Failed" with the reason; false when it is not active.
  bool FailOrder(int32_t external_id, const std::string& reason);

  void OrderPush(const stQmtOrder& order);
  // The current state of every order held (and of the day's ended ones) to the router.
  void TellHeldOrders();
  void ArchiveOrder(const stQmtOrder& order);

  // Whether the core holds, ended or journalled the strategy order.
  bool KnowsOrder(int32_t strategy_id, int32_t order_id) const {
    return KnownState(OrderKey{strategy_id, order_id}).has_value();
  }

  // Copies, for windows and tests.
  std::vector<stQmtOrder> ActiveOrders() const;
  std::vector<int32_t> ActiveExternalIds() const;
  std::vector<stQmtOrder> History() const;
  void ForEachActiveOrder(const std::function<void(const stQmtOrder&)>& fn) const;
  void ForEachHistory(const std::function<void(const stQmtOrder&)>& fn) const;
  // The window's names: current orders in ascending order id, history oldest first.
  void ForEachOrder(const std::function<void(const stQmtOrder&)>& fn) const {
    if (fn) ForEachActiveOrder(fn);
  }
  void ForEachRecentOrder(const std::function<void(const stQmtOrder&)>& fn) const {
    if (fn) ForEachHistory(fn);
  }

 private:
  using OrderKey = std::pair<int32_t, int32_t>;  // strategy id, order id
  using OrderPtr = std::shared_ptr<stQmtOrder>;

  bool LoggedInOn(const zov::network::connection_hdl& hdl) const;
  bool HasAdapter() const;
  // Hands a signal to the sink, else Redis; ok when none is set.
  zov::Status SendSignal(const std::string& signal);
  void Send(const investor::PushMessage& message);
  void ReplyCreate(const investor::CreateOrderReq& request, int32_t code, const std::string& message);
  // The order's state as the book or the journal holds it, pushed again for an
  // order id sent twice: the first life's reports may have died with it.
  void PushKnownState(const OrderKey& key);
  // The order as held, archived or journalled (newest first); none when unknown.
  std::optional<stQmtOrder> KnownState(const OrderKey& key) const;
  // The held order a broker report names: by external id, then by order id, then by the
  // broker's own id (under orders_mutex_).
  OrderPtr FindReportedLocked(int32_t external_id, int32_t strategy_id, int32_t order_id,
                              const std::string& qmt_order_id, bool guarded, const std::string& status) const;
  // A finished order stays finished: this life's history, or the journal's final row.
  bool FinishedBefore(int32_t external_id, int32_t strategy_id, int32_t order_id) const;
  void ReplyCancel(const investor::CancelOrderReq& request, int32_t code, const std::string& message);
  void PostToWorker(std::function<void()> fn);
  void WorkerMain();
  // False when a journal is set and could not take the order.
  bool Journal(const stQmtOrder& order);
  // The order's row in the journal's newest day; none without a journal.
  std::optional<JournalOrder> Journaled(const OrderKey& key) const;

  // Worker: the keep-alive tick and account-synchronisation replies.
  std::thread worker_;
  std::mutex worker_mutex_;
  std::condition_variable worker_cv_;
  std::deque<std::function<void()>> worker_queue_;
  bool worker_running_ = false;
  bool worker_stopped_ = false;
  std::atomic<bool> stopping_{false};
  T_AppConfig config_;

  mutable std::mutex link_mutex_;  // guards the adapter and router links below
  PushSender push_sender_;
  TradeSignalSink trade_signal_sink_;
  std::shared_ptr<CRedisBridge> redis_bridge_;
  SyncAccountHandler sync_account_handler_;
  ReportGuard report_guard_;
  std::function<void(bool)> login_callback_;
  std::map<OrderKey, stQmtOrder> unpushed_;  // states reached while no push sender was set
  bool logged_in_ = false;
  zov::network::connection_hdl login_hdl_;

  std::mutex report_mutex_;  // orders a report's push against the request pushes it races
  mutable std::mutex orders_mutex_;
  std::map<OrderKey, OrderPtr> orders_;
  std::map<int32_t, OrderKey> external_ids_;
  std::set<OrderKey> seen_keys_;  // every router order ever taken: repeats are refused
  int32_t next_local_order_id_ = kFirstLocalOrderId;

  std::mutex id_mutex_;
  int32_t next_external_id_ = 1;
  std::shared_ptr<ExternalIdReserve> id_reserve_;
  std::atomic<bool> journal_unusable_{false};
  OrderLimits limits_;

  mutable std::mutex journal_mutex_;
  std::shared_ptr<OrderJournal> journal_;
  int journal_day_ = 0;
  // The journal's newest day as it stands, per order: a cancel or a repeated order id of a
  // finished order is answered without reading the whole day back.
  std::map<OrderKey, JournalOrder> journaled_;
  int journaled_day_ = 0;

  mutable std::mutex history_mutex_;
  std::deque<stQmtOrder> history_;
};

// The gateway's journal, "<name>-journal-<investor id>.db" beside its configuration file, given
// to `core` under today's local date with the unfinished orders of an earlier life held again.
// Returns the line for the gateway's log (what was held, or why no journal could be opened).
std::string AttachJournalBeside(CStrategyCenter& core, const std::string& config_path,
                                const std::string& name, int32_t investor_id);

}  // namespace quorvel::gateway::router_core
