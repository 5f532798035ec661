#pragma once
// The simulated CTP trading front: the broker's side of the simulated trader
// API on loopback TCP. It keeps, per account and trading day, the orders,
// trades, position details and funds, and matches orders against the prices
// its market gives it. Prices, instruments and accounts come through
// interfaces, so tests can hand in fixed ones and the sandbox its quote board
// and investors.
//
//   auto front = std::make_unique<sandbox::ctp::SimFront>(market, accounts);
//   auto port = front->Start("127.0.0.1", 0);
//   front->SetAutoMatch(false);  // then front->Fill(...) by hand

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ctp_api/trader_records.h"
#include "simctp/wire_frames.h"
#include "zov/result.h"

namespace sandbox::ctp {

struct CtpInstrument {
  std::string id;
  std::string exchange;
  std::string product;
  std::string name;  // UTF-8
  int multiple = 10;
  double tick = 1;
  double long_margin_ratio = 0.1;
  double short_margin_ratio = 0.1;
  std::string expire_date;  // YYYYMMDD
};

struct CtpQuote {
  double last = 0;
  double pre_settlement = 0;  // limit prices are taken from it
  double pre_close = 0;
  double open = 0;
  double high = 0;
  double low = 0;
  double bid = 0;
  double ask = 0;
  int64_t volume = 0;
  double turnover = 0;
  double open_interest = 0;
  std::string update_time;  // HH:MM:SS
};

struct CtpRates {
  double open_by_money = 0.0001;
  double open_by_volume = 0;
  double close_by_money = 0.0001;
  double close_by_volume = 0;
  double close_today_by_money = 0.0001;
  double close_today_by_volume = 0;
};

// "HH:MM:SS" of a wall time on the exchange's clock (UTC+8), whatever zone the
// machine runs in: a real front stamps its orders and trades so.
std::string ExchangeClockText(int64_t wall_ms);

class ICtpMarket {
 public:
  virtual ~ICtpMarket() = default;
  virtual std::vector<CtpInstrument> Instruments() const = 0;
  virtual std::optional<CtpQuote> Quote(const std::string& instrument) const = 0;
  virtual CtpRates RatesOf(const std::string& /*product*/) const { return {}; }
  // Current trading day, YYYYMMDD, and wall time "HH:MM:SS".
  virtual int TradingDay() const = 0;
  virtual std::string TimeNow() const = 0;
};

struct CtpBankRegistration {
  std::string bank_id = "1";
  std::string branch_id = "0000";
  std::string bank_account;
  std::string bank_password;
  std::string customer_name;  // UTF-8
};

struct CtpAccountSpec {
  std::string broker_id;
  std::string user_id;
  std::string password;
  std::string app_id;
  std::string auth_code;
  std::string investor_name;  // UTF-8
  double cash = 1'000'000;
  std::vector<CtpBankRegistration> banks;
};

class ICtpAccounts {
 public:
  virtual ~ICtpAccounts() = default;
  virtual std::optional<CtpAccountSpec> Find(const std::string& broker_id,
                                             const std::string& user_id) const = 0;
};

struct SimFrontOptions {
  int front_id = 1;
  quorvel::simctp_wire::Hello limits;  // flow limits the API enforces
  int match_interval_ms = 500;         // resting orders re-matched; 0 = only on MatchNow and price hooks
  bool auto_match = true;              // false: fills only through Fill()
  // First OrderSysID and TradeID of the front's first trading day, less one. Below 0:
  // from the wall clock (seconds since midnight × 10000), so a front started again
  // the same day never repeats an id of its earlier life. Later days start at 1.
  int64_t first_ids_after = -1;
};

struct ReceivedRequest {
  quorvel::simctp_wire::Msg msg;
  int session_id = 0;
  int request_id = 0;
  std::string record;  // raw bytes
};

class SimFront {
 public:
  SimFront(std::shared_ptr<ICtpMarket> market, std::shared_ptr<ICtpAccounts> accounts,
           SimFrontOptions options = {});
  ~SimFront();
  SimFront(const SimFront&) = delete;
  SimFront& operator=(const SimFront&) = delete;

  zov::Result<int> Start(const std::string& host, int port);
  void Stop();
  int Port() const { return port_; }

  // Hooks for tests.
  // The next `times` requests of this kind are answered with the error (UTF-8 text, sent as GBK).
  void ScriptError(quorvel::simctp_wire::Msg request, int error_id, const std::string& text, int times = 1);
  // Closes every connection; the APIs report 0x1001 and reconnect.
  void DropConnections();
  // While silent, requests are read and never answered.
  void SetSilent(bool silent);
  // While held, order inserts are read and kept; released, they are taken in the order they came,
  // as by a front slow to work through what a connection sent before it died.
  void HoldInserts(bool hold);
  // Takes the first `count` held inserts and keeps holding the rest.
  void ReleaseHeldInserts(size_t count);
  void SetAutoMatch(bool on);
  void SetLimits(const quorvel::simctp_wire::Hello& limits);  // for later connections
  // The account's references of the day are used up to `max_used` (its next login gets max_used + 1).
  bool SetUsedOrderRefs(const std::string& broker_id, const std::string& user_id, int max_used);
  // Fills a resting order (by OrderSysID, blanks ignored) by hand; false when none rests.
  bool Fill(const std::string& order_sys_id, int volume, double price);
  // Re-matches every resting order against the market now.
  void MatchNow();
  std::vector<ReceivedRequest> Received() const;
  template <typename T>
  std::vector<T> ReceivedAs(quorvel::simctp_wire::Msg msg) const {
    std::vector<T> out;
    for (const auto& r : Received()) {
      if (r.msg == msg && r.record.size() == sizeof(T)) {
        T value;
        std::memcpy(&value, r.record.data(), sizeof(T));
        out.push_back(value);
      }
    }
    return out;
  }
  std::vector<CThostFtdcOrderField> Orders(const std::string& user_id) const;
  std::vector<CThostFtdcTradeField> Trades(const std::string& user_id) const;
  int SessionsOpened() const;

 private:
  struct Session;
  struct Account;
  struct RestingOrder;

  void AcceptLoop();
  void ServeSession(std::shared_ptr<Session> session);
  void MatchLoop();
  void Handle(const std::shared_ptr<Session>& session, const quorvel::simctp_wire::Frame& frame);
  void WaitForEarlierRequests(const Session& asker);

  void OnAuthenticate(Session& s, const quorvel::simctp_wire::Frame& f);
  void OnLogin(Session& s, const quorvel::simctp_wire::Frame& f);
  void OnSettlementConfirm(Session& s, const quorvel::simctp_wire::Frame& f);
  void OnQuery(Session& s, const quorvel::simctp_wire::Frame& f);
  std::vector<CThostFtdcInstrumentField> InstrumentRecords() const;
  std::vector<CThostFtdcInstrumentCommissionRateField> CommissionRecords(const Account* account,
                                                                         const std::string& wanted) const;
  std::vector<CThostFtdcDepthMarketDataField> DepthRecords(const Account* account,
                                                           const std::string& wanted) const;
  void OnOrderInsert(Session& s, const quorvel::simctp_wire::Frame& f);
  void OnOrderAction(Session& s, const quorvel::simctp_wire::Frame& f);
  void OnTransfer(Session& s, const quorvel::simctp_wire::Frame& f, bool to_futures);

  // Under mutex_.
  Account* AccountOf(const Session& s);
  void SendTo(Session& s, const quorvel::simctp_wire::Frame& frame);
  void Broadcast(Account& account, const quorvel::simctp_wire::Frame& frame, bool keep_in_flow);
  void MatchOrder(Account& account, RestingOrder& order, std::optional<std::pair<int, double>> manual);
  void BookFill(Account& account, RestingOrder& order, int volume, double price);
  void RefreshProfit(Account& account, CThostFtdcTradingAccountField* out);
  int AvailableToClose(Account& account, const RestingOrder& order) const;
  int NextSessionId();
  std::optional<CtpInstrument> InstrumentOf(const std::string& id) const;

  std::shared_ptr<ICtpMarket> market_;
  std::shared_ptr<ICtpAccounts> accounts_;
  SimFrontOptions options_;

  mutable std::mutex mutex_;
  int listen_fd_ = -1;
  int port_ = 0;
  bool stopping_ = false;
  bool silent_ = false;
  bool hold_inserts_ = false;
  std::vector<std::pair<std::shared_ptr<Session>, quorvel::simctp_wire::Frame>> held_inserts_;
  std::thread accept_thread_;
  std::thread match_thread_;
  std::vector<std::shared_ptr<Session>> sessions_;
  std::vector<std::thread> session_threads_;
  std::map<std::string, std::unique_ptr<Account>> accounts_by_key_;        // "broker/user"
  std::map<uint16_t, std::vector<std::pair<int, std::string>>> scripted_;  // msg → {error id, GBK text}
  std::vector<ReceivedRequest> received_;
  int last_session_id_ = 0;
  int sessions_opened_ = 0;
  int64_t next_sys_id_ = 0;
  int64_t next_trade_id_ = 0;
  int ids_day_ = 0;  // trading day the id counters belong to
};

}  // namespace sandbox::ctp
