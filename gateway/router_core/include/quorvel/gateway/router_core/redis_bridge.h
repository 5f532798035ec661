#pragma once
// CRedisBridge: the QMT gateway's Redis side of the order core, on hiredis.
// A command connection publishes trade signals on the order channel and keeps
// the order-track document; a subscription connection, read by the bridge's
// worker thread, brings order states and live account snapshots back.
// Both connections reconnect after a drop (3 attempts, 1000 ms apart by
// default), authenticate again and, for the subscription, re-subscribe.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <thread>

#include "quorvel/gateway/router_core/qmt_order.h"
#include "zov/result.h"

struct redisContext;

namespace quorvel::gateway::router_core {

class CStrategyCenter;

struct RedisReconnectPolicy {
  int connect_timeout_ms = 5000;
  int attempts = 3;
  int interval_ms = 1000;
};

class CRedisBridge {
 public:
  using SnapshotCallback = std::function<void(const std::string& json)>;

  explicit CRedisBridge(std::shared_ptr<CStrategyCenter> core);
  ~CRedisBridge();
  CRedisBridge(const CRedisBridge&) = delete;
  CRedisBridge& operator=(const CRedisBridge&) = delete;

  void SetReconnectPolicy(const RedisReconnectPolicy& policy) { policy_ = policy; }

  // Connects both connections and authenticates them when a password is set.
  // A refused connection or password is an error; the password is never logged.
  zov::Status Init(const std::string& host, int port, const std::string& password,
                   const std::string& channel_in, const std::string& channel_out,
                   const std::string& channel_snapshot);
  void SetSnapshotCallback(SnapshotCallback callback);
  // Told when the subscription connection drops (false) and comes back (true); worker thread.
  void SetStateCallback(std::function<void(bool connected)> callback);
  // Subscribes the report (and snapshot) channel and starts the worker; false when running or not
  // initialised.
  bool Start();
  void Stop();
  bool running() const { return running_.load(); }

  // PUBLISH on "channel_in". An error, a time-out or no subscriber is a failure.
  zov::Status PublishOrder(const std::string& signal);
  // Merges the order into "ruze:order_track:{account}" and renews its one-day expiry.
  void SaveOrderTrackEntry(const stQmtOrder& order);
  // The stored order-track document, "" when there is none.
  zov::Result<std::string> ReadOrderTrack();
  // Highest external id named by the order-track document (0 when none).
  int32_t HighestTrackedExternalId();
  // True when the order-track document lists this external id for the same strategy and order.
  bool IsTrackedOrder(int32_t external_id, int32_t strategy_id, int32_t order_id);

  // One read of the account-snapshot key, handed to the snapshot callback.
  bool PullSnapshotFromRedisKey(const std::string& key);
  // The key's text ("" when unset); an error when Redis could not be asked.
  zov::Result<std::string> ReadKey(const std::string& key);
  void HandleRedisMessage(const std::string& channel, const std::string& message);
  static bool IsQmtLiveSnapshot(const nlohmann::json& value);

  const std::string& channel_in() const { return channel_in_; }
  const std::string& channel_out() const { return channel_out_; }
  // True while the subscription connection is up and subscribed.
  bool subscribed() const { return subscribed_.load(); }

 private:
  struct ContextDeleter {
    void operator()(redisContext* context) const;
  };
  using ContextPtr = std::unique_ptr<redisContext, ContextDeleter>;

  zov::Result<ContextPtr> Connect(const char* what) const;
  // Reconnects the command connection after a drop; false when every attempt failed.
  bool ReconnectClient();
  bool ReconnectSubscriber();
  bool SendSubscribe();
  void WorkerMain();
  // Waits up to ms, returning early (false) once the bridge stops.
  bool Pause(int ms) const;

  // The core owns its bridge (SetRedisBridge); a strong pointer back would keep both alive.
  std::weak_ptr<CStrategyCenter> core_;
  RedisReconnectPolicy policy_;
  std::string host_;
  int port_ = 0;
  std::string password_;  // kept for re-authentication only
  std::string channel_in_;
  std::string channel_out_;
  std::string channel_snapshot_;

  std::mutex mutex_;  // one command at a time on the command connection
  ContextPtr context_;
  bool client_stopped_ = false;  // every reconnection failed
  std::string track_written_;    // the order-track document as last written here

  ContextPtr subscriber_;  // the worker's alone once started
  std::thread worker_;
  std::atomic<bool> running_{false};
  std::atomic<bool> subscribed_{false};

  std::mutex callback_mutex_;
  SnapshotCallback snapshot_callback_;
  std::function<void(bool)> state_callback_;
  void ReportState(bool connected);
};

// Gives the core its bridge the QMT way: reports count only for orders this
// gateway issued (held, or listed in the order-track document), and external
// ids continue after the highest tracked one.
void AttachRedisBridge(CStrategyCenter& core, const std::shared_ptr<CRedisBridge>& bridge);

// After a restart: the core's unfinished orders against the QMT side's orders of
// the day (the "orders" list of the snapshot under `snapshot_key`, each entry an
// order-status message). An order the QMT side names takes its state (a fill
// made while down is booked once); one it does not name, and no report ends,
// within `grace` (the list read again meanwhile: an order may still be queued on
// the channel) is failed. Without a readable list the orders stay held. One
// "[恢复]" line per step.
void ReconcileWithQmtSide(CStrategyCenter& core, CRedisBridge& bridge, const std::string& snapshot_key,
                          std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

}  // namespace quorvel::gateway::router_core
