#pragma once
// The QMT side of the QMT gateway's Redis road, for tests and local runs: it
// subscribes the order channel, answers buy/sell with "Submitted" (a QMT
// order number) and then, as set, "Filled", "Partial", "Rejected" or nothing;
// with a market price for the code, a limit buy below it or a sell above it
// rests (listed "Submitted", its cash or shares frozen) until the market
// reaches it or it is cancelled; answers cancels with "Canceled" (an order
// already over with its final state); keeps a small account and publishes its
// live snapshot (channel and key) after every fill. As a broker would, it
// refuses ("Rejected" with a "reason") unknown codes, buys beyond its cash and
// sells beyond its shares.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "zov/os/process.h"
#include "zov/result.h"

struct redisContext;

namespace sandbox::qmt {

enum class FillMode {
  kFill,        // Submitted, then Filled
  kPartial,     // Submitted, then Partial with half the quantity
  kReject,      // Rejected
  kSubmitOnly,  // Submitted and nothing more
  kSilent,      // no answer at all
};

struct StandInOptions {
  std::string host = "127.0.0.1";
  int port = 6379;
  std::string channel_in = "strategy_order";
  std::string channel_out = "order_status";
  std::string channel_snapshot = "qmt:live:snapshot";
  std::string key_account_snapshot = "qmt:live:snapshot";
  std::string account_id = "310000001";  // the sandbox demo QMT investor's account
  int64_t first_qmt_order_id = 555;
  double initial_cash = 1000000.0;
  // Codes that exist ("600000.SH"); empty: every six-digit code on SH, SZ or BJ.
  std::set<std::string> codes;
  // The market by code ("600000.SH" -> last price). A code without one fills every order at
  // once at its own price.
  std::map<std::string, double> last_prices;
  // A live market by code (the sandbox's quote board), read at each order and
  // twice a second for the resting ones; 0 or unset: `last_prices` alone.
  std::function<double(const std::string& code)> market;
};

// One order of the day as the QMT side holds it.
struct StandInOrder {
  int64_t external_id = 0;
  std::string status;  // the last status message's: "Submitted", "Filled", "Canceled", ...
  int64_t filled = 0;
  double traded_price = 0;  // what it traded at, once it has
  bool working = false;     // resting, or submitted and not yet over
};

class QmtStandIn {
 public:
  explicit QmtStandIn(StandInOptions options);
  ~QmtStandIn();
  QmtStandIn(const QmtStandIn&) = delete;
  QmtStandIn& operator=(const QmtStandIn&) = delete;

  // Connects, subscribes the order channel and publishes the first snapshot.
  zov::Status Start();
  void Stop();

  void SetFillMode(FillMode mode) { mode_ = mode; }
  // Every message received on the order channel, in order.
  std::vector<std::string> Received() const;
  // The snapshot as published last (without the day's orders, which only the key carries).
  std::string SnapshotJson() const;
  // Publishes a text on the report channel as the script would.
  zov::Status PublishStatus(const std::string& json);
  // Moves the market of a code; resting orders it reaches fill at their price.
  void SetLastPrice(const std::string& symbol, double price);
  // External ids of the orders resting now.
  std::vector<int64_t> Resting() const;
  // Every order of the day, by external id.
  std::vector<StandInOrder> Orders() const;

 private:
  struct Position {
    int64_t volume = 0;
    double cost = 0.0;
    double last = 0.0;
  };
  // An order that rests: its message as received and what it holds back.
  struct Working {
    nlohmann::json order;
    bool buy = true;
    std::string code;
    double price = 0.0;
    int64_t quantity = 0;
  };
  void Run();
  // Resting orders against the live market (Run's thread).
  void Reprice();
  std::chrono::steady_clock::time_point repriced_{};
  void Handle(const std::string& message);
  // Publishes the order's status message and keeps it as the order's last for the key.
  // `traded_price`: the average price of what traded, carried once anything has.
  void StatusLocked(const nlohmann::json& order, const std::string& state, int64_t filled,
                    const std::string& reason = "", double traded_price = 0.0);
  // Books a fill of `quantity` at `price` in the account.
  void BookFillLocked(bool buy, const std::string& code, double price, int64_t quantity);
  void PublishSnapshotLocked();
  // One order-channel message under the lock; true when it filled an order.
  bool HandleLocked(const std::string& message);
  void Publish(const std::string& channel, const std::string& text);
  void PublishSnapshot();
  // The account and positions; the day's orders too for the key a restarted gateway reads
  // (on the channel they would make every fill's message grow with the day).
  std::string BuildSnapshotLocked(bool with_orders) const;

  StandInOptions options_;
  std::atomic<FillMode> mode_{FillMode::kFill};
  std::atomic<bool> running_{false};
  std::thread thread_;
  redisContext* subscriber_ = nullptr;
  mutable std::mutex mutex_;
  redisContext* publisher_ = nullptr;
  std::vector<std::string> received_;
  int64_t next_qmt_order_id_ = 0;
  std::map<int64_t, std::string> qmt_ids_;  // external id -> QMT order number
  std::map<int64_t, int64_t> filled_;       // external id -> quantity filled
  std::map<int64_t, double> filled_price_;  // external id -> the price it traded at
  std::map<int64_t, Working> working_;      // external id -> resting order
  double cash_ = 0.0;
  double frozen_cash_ = 0.0;                      // held by resting buys
  std::map<std::string, int64_t> frozen_shares_;  // code -> held by resting sells
  std::map<std::string, Position> positions_;
  std::string snapshot_;
  // The day's orders by external id, as their last order-status message: the
  // snapshot's "orders" list, which a restarted gateway reads back.
  std::map<int64_t, nlohmann::json> orders_;
  bool key_stale_ = false;  // a message was handled since the key was written
  void SaveSnapshotKeyLocked(const std::string& snapshot);
  void SaveSnapshotKey();
};

// A loopback redis-server child with no persistence, for the stand-in.
class RedisServerChild {
 public:
  RedisServerChild() = default;
  ~RedisServerChild();
  // Port 0 picks a free one on `host` (a loopback address); a password makes
  // the server require it. Fails when the server did not answer within 5 s.
  zov::Status Start(int port, const std::string& password = "", const std::string& host = "127.0.0.1");
  void Stop();
  int port() const { return port_; }
  const std::string& host() const { return host_; }

 private:
  int port_ = 0;
  std::string host_ = "127.0.0.1";
  std::string dir_;
  std::optional<zov::os::Process> server_;
};

}  // namespace sandbox::qmt
