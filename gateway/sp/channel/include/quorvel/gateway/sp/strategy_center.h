#pragma once
// CStrategyCenter: the SP gateway's trading engine. One per process. Keeps the
// order book, runs every order operation on its worker thread (an event loop
// with a one-second timer), binds the SP trading library by export name and
// logs in through it. Everything it sends to the strategy router goes through
// one sender (IOrderSender::SendPush).

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quorvel/gateway/investor_client.h"
#include "quorvel/gateway/sp/sp_api_binding.h"
#include "quorvel/gateway/sp/sp_config.h"
#include "zov/clock.h"

namespace investor {
class PushMessage;
}
namespace datafeed {
class DepthMarketPush;
class ChangePushStatus;
class KLineDataRsp;
}  // namespace datafeed

namespace quorvel::gateway {
class OrderJournal;
}

namespace quorvel::gateway::sp {

// The one way out to the strategy router.
class IOrderSender {
 public:
  virtual ~IOrderSender() = default;
  virtual void SendPush(const investor::PushMessage& message) = 0;
};

// Receiver of the quote feed's callbacks, in slot order.
class IDataFeedSpi {
 public:
  virtual ~IDataFeedSpi() = default;
  virtual void OnDepthMarketPush(const datafeed::DepthMarketPush& push) = 0;
  virtual void OnChangePushStatus(const datafeed::ChangePushStatus& status) = 0;
  virtual void OnKLineData(const datafeed::KLineDataRsp& data) = 0;
};

struct stStrategyOrder {
  int32_t strategy_id = 0;
  int32_t order_id = 0;
  int32_t sp_order_no = 0;
  std::string cl_order_id;
  std::string symbol;
  int32_t buy_sell = 0;
  int32_t open_close = 0;
  double price = 0;
  int32_t qty = 0;
  std::string client_ref;
  int32_t volume_traded = 0;
  int32_t volume_total = 0;
  uint8_t order_status = 0;
  std::string status_msg;
  double trade_price = 0;
  int32_t trade_qty = 0;
  std::string trade_date;
  std::string trade_time;
  int64_t create_time = 0;
  int64_t working_since = 0;
  int32_t timeout_seconds = 0;
  bool timeout_cancel_done = false;
  int32_t timeout_cancel_attempts = 0;
  bool timeout_warned = false;
  // Read back from the journal of an earlier process: the next login's
  // reconciliation decides whether it goes on or failed.
  bool restored = false;
};

struct SpDepthSnapshot {
  std::string symbol;
  int64_t timestamp = 0;
  float last_price = 0;
  uint32_t volume = 0;
  int32_t open_interest = 0;
  int ask_levels = 0;
  int bid_levels = 0;
  float ask_price[5] = {};
  uint32_t ask_volume[5] = {};
  float bid_price[5] = {};
  uint32_t bid_volume[5] = {};
  double open_price = 0, high_price = 0, low_price = 0, turnover = 0, avg_price = 0, pre_close_price = 0;
};

// What the callbacks take from an SP order record.
struct SpOrderReportRecord {
  int32_t strategy_id = 0;
  int32_t order_id = 0;
  int32_t int_order_no = 0;
  std::string cl_order_id;
  std::string prod_code;
  char open_close = 0;
  char buy_sell = 0;
  double price = 0;
  int32_t qty = 0;
  int32_t traded_qty = 0;
  int8_t status = 0;
  std::string ref_text;
  std::string ref2_text;
};
SpOrderReportRecord MakeSpOrderReportRecord(const SPApiOrder& order);

// Router order state of an SP order status.
uint8_t RouterStatusOfSpStatus(int8_t sp_status);

class CStrategyCenter : public quorvel::gateway::IInvestorClientSpi,
                        public IDataFeedSpi,
                        public std::enable_shared_from_this<CStrategyCenter> {
 public:
  static std::shared_ptr<CStrategyCenter> Instance();
  // The strategy id of the window's own orders (close-all), numbered by the engine.
  static constexpr int32_t kLocalStrategyId = 900001;

  CStrategyCenter();
  ~CStrategyCenter() override;

  // Starts worker and timer, loads and binds the library, runs the login step
  // on the worker. False when already running, when the library or a required
  // export is missing (LastStartError says which), or the worker never ran.
  bool Start(const T_AppConfig& config);
  void Stop();
  std::string LastStartError() const;

  void RunOnWorker(std::function<void()> task);
  // Always queued, even from the worker (PostToEngine).
  void RunOnWorkerQueued(std::function<void()> task);
  bool InWorker() const;
  bool WorkerRunning() const { return running_.load(); }

  void SetInvestorClient(std::shared_ptr<IOrderSender> sender);
  // Copies of every book record in key order; empty when the worker is down,
  // and given up after 2 s.
  void SnapshotOrders(std::vector<stStrategyOrder>& out);
  bool SubmitLocalOrder(const std::string& symbol, int32_t buy_sell, int32_t open_close, int32_t qty,
                        double price, std::string& error);

  // Every strategy order is saved in the journal under `day` before it is sent
  // and after every change; an order the journal cannot take is refused.
  void SetJournal(std::shared_ptr<quorvel::gateway::OrderJournal> journal, int day);
  // A journal that cannot be opened or read: every order is refused, none leaves unrecorded.
  void RefuseOrdersWithoutJournal() { journal_unusable_ = true; }
  // Before Start: the book becomes the journal's latest day (an earlier process's
  // orders, so a repeated order id is still refused). Returns how many had not ended.
  int RestoreFromJournal();
  // After each login (worker): the day's orders and trades from the library,
  // then Reconcile. Without the query exports, or when a query fails, the book stays
  // (a failed query before the first pass of this start is asked again a second later).
  void ReconcileWithBroker();
  // Called once per Start, on the worker, after the first pass over the broker's books (or
  // at the login of a library that cannot be asked): the program logs in to the router only
  // then, since the router login makes the trading centre send again every order it never
  // heard answered, and only the journal and that pass know which the broker holds already.
  // Set to nothing, no call is in flight when this returns.
  void SetRouterReady(std::function<void()> ready);
  // An order the broker names goes on at its state; a fill the book lacks is
  // booked once; a restored order the broker does not name is failed.
  void Reconcile(const std::vector<SPApiOrder>& orders, const std::vector<SPApiTrade>& trades);

  // Where libspapidllm64.so is looked for first (default: the executable's folder).
  void SetLibraryFolder(std::string folder);
  void SetClock(const zov::IClock* clock);

  // The trading centre's answer to the router login: 1 accepted, -1 refused, 0
  // none yet (or the link dropped after an acceptance; a refusal stays).
  int RouterLogin() const { return router_login_.load(); }

  // Router requests (router client's I/O thread). Status 0 of server 0: the router link dropped.
  void PostServerStatus(int server_index, int status) override;
  void OnUserLoginRsp(zov::network::connection_hdl hdl, const investor::UserLoginRsp& reply) override;
  void OnCreateOrderReq(zov::network::connection_hdl hdl, const investor::CreateOrderReq& request) override;
  void OnCancelOrderReq(zov::network::connection_hdl hdl, const investor::CancelOrderReq& request) override;

  // Quote feed (its I/O thread).
  void OnDepthMarketPush(const datafeed::DepthMarketPush& push) override;
  void OnChangePushStatus(const datafeed::ChangePushStatus&) override {}
  void OnKLineData(const datafeed::KLineDataRsp&) override {}

  // Worker operations.
  void CreateOrder(const investor::CreateOrderReq& request);
  void CancelOrder(const investor::CancelOrderReq& request);
  void CheckOrderTimeouts();
  void UpsertSpOrder(std::shared_ptr<stStrategyOrder> order);
  void OnOrderReport(int code, std::shared_ptr<stStrategyOrder> order);
  void OrderPush(const std::shared_ptr<stStrategyOrder>& order);
  // Each of the book's strategy orders pushed once at its state, the journal untouched
  // (worker; after every accepted router login).
  void TellKeptOrders();
  void HandleOrderReport(const SpOrderReportRecord& record);
  void HandleRequestFailed(char action, int32_t err_code, const std::string& reason, const std::string& line,
                           const SpOrderReportRecord& record);
  void HandleTrade(const SPApiTrade& trade);
  void OnDepthMarket(const SpDepthSnapshot& snapshot);
  std::map<std::string, SpDepthSnapshot> DepthSnapshots();  // worker or tests

  int64_t NowSeconds() const;

 private:
  void Send(const investor::PushMessage& message);
  // The order's push alone, for a state the journal holds already.
  void TellRouter(const stStrategyOrder& order);
  // False when a journal is set and could not take the order.
  bool Journal(const stStrategyOrder& order);
  void ArmTimer();
  void TellRouterReady();
  bool LoadLibrary();
  void WorkerMain();

  struct Loop;
  std::unique_ptr<Loop> loop_;
  std::shared_ptr<std::thread> worker_;
  std::atomic<std::thread::id> worker_id_{};
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<int> router_login_{0};
  bool stopped_ = false;
  void* library_ = nullptr;
  std::string library_folder_;
  const zov::IClock* clock_ = &zov::SystemClock::Instance();
  mutable std::mutex start_error_mu_;
  std::string start_error_;

  std::mutex sender_mu_;
  std::shared_ptr<IOrderSender> sender_;

  // Worker only.
  std::map<std::string, std::shared_ptr<stStrategyOrder>> orders_;
  std::map<std::string, SpDepthSnapshot> depth_;
  std::atomic<int32_t> local_order_counter_{0};
  std::shared_ptr<quorvel::gateway::OrderJournal> journal_;
  int journal_day_ = 0;
  std::atomic<bool> journal_unusable_{false};
  bool passed_books_ = false;
  bool pass_again_ = false;
  std::mutex router_ready_mu_;
  std::function<void()> router_ready_;
};

// Queues a task on the engine's worker, even from the worker.
void PostToEngine(std::function<void()> task);
// Contract code to SP product code: drops a leading 'T', then the symbol map.
std::string MapSpProductCode(const std::string& code);

// Login steps (Part of the engine; worker or the stopping thread).
int SpLogin(const T_AppConfig& config);
void SpAccountLogin(const std::string& user_id);
void SpLogout();
void SyncPriceSubscriptions();
// Queues the engine's reconciliation after a login (user and account level done).
void ReconcileAfterLogin();

// Opens "sp-journal-<investor id>.db" beside the configuration file and restores
// the engine's book from it; returns the line for the log (what was held, or why
// no journal could be opened).
std::string AttachSpJournal(CStrategyCenter& engine, const std::string& config_path, int32_t investor_id);

}  // namespace quorvel::gateway::sp
